#include "platform/qt/file_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/lang/languages.h"

namespace velmora {
namespace {

constexpr char kGnomeCopied[] = "x-special/gnome-copied-files";
constexpr qint64 kCopyChunk = 1 << 20;

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A reason in the system's own words.
TFileError Failed(const QString& file, const QString& reason) {
  TFileError error;
  error.file = file;
  error.reason = reason;
  return error;
}

// A reason of our own, by its entry.
TFileError Own(const QString& file, TText reason, const QString& detail = {}) {
  TFileError error = Failed(file, Tr(reason, TLanguage::English));
  if (!detail.isNull()) error.reason = error.reason.arg(detail);
  error.reasonText = reason;
  error.detail = detail;
  return error;
}

}  // namespace

QString TFileError::Reason(const std::string& language) const {
  if (reasonText == kRunTimeText || !KnownLanguage(language)) return reason;
  const QString text = Tr(reasonText, language);
  return detail.isNull() ? text : text.arg(detail);
}

QMimeData* FileClipboardData(const QStringList& paths, bool cut) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  QByteArray gnome = cut ? "cut" : "copy";
  for (const QString& path : paths) {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    urls << url;
    gnome += '\n' + url.toEncoded();
  }
  data->setUrls(urls);  // text/uri-list
  data->setData(kGnomeCopied, gnome);
  data->setText(paths.join('\n'));
  return data;
}

std::optional<TClipboardFiles> ClipboardFiles(const QMimeData* data) {
  if (!data) return std::nullopt;
  TClipboardFiles files;
  QList<QUrl> urls;
  if (data->hasFormat(kGnomeCopied)) {
    // First line the operation, then one URI a line.
    const QList<QByteArray> lines = data->data(kGnomeCopied).split('\n');
    if (!lines.isEmpty()) files.cut = lines.front().trimmed() == "cut";
    for (qsizetype i = 1; i < lines.size(); ++i)
      if (!lines[i].trimmed().isEmpty()) urls << QUrl::fromEncoded(lines[i].trimmed());
  }
  if (urls.isEmpty()) urls = data->urls();
  for (const QUrl& url : urls)
    if (url.isLocalFile()) files.paths << QDir::cleanPath(url.toLocalFile());
  if (files.paths.isEmpty()) return std::nullopt;
  return files;
}

QString FreeNameIn(const QString& folder, const QString& fileName) {
  const QDir dir(folder);
  if (!QFileInfo::exists(dir.filePath(fileName))) return fileName;
  // The extension stays last: "photo.jpg" -> "photo (2).jpg"; a leading dot is no extension.
  const qsizetype dot = fileName.lastIndexOf('.');
  const QString stem = dot > 0 ? fileName.left(dot) : fileName;
  const QString ext = dot > 0 ? fileName.mid(dot) : QString();
  for (int n = 2;; ++n) {
    const QString name = QString("%1 (%2)%3").arg(stem).arg(n).arg(ext);
    if (!QFileInfo::exists(dir.filePath(name))) return name;
  }
}

TFileError CopyFileSafely(const QString& source, const QString& target, const TCopyProgress& progress) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return Failed(source, in.errorString());
  if (QFileInfo(source).isDir()) return Own(source, TText::FileOps_IsAFolder);
  // QSaveFile writes a temporary file beside the target and renames it over the target
  // on commit; it never falls back to writing the target itself.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) return Failed(target, out.errorString());
  std::vector<char> buffer(kCopyChunk);
  qint64 done = 0;
  for (;;) {
    const qint64 got = in.read(buffer.data(), qint64(buffer.size()));
    if (got < 0) {
      out.cancelWriting();
      return Failed(source, in.errorString());
    }
    if (got == 0) break;
    if (out.write(buffer.data(), got) != got) {
      const QString why = out.errorString();
      out.cancelWriting();
      out.commit();  // removes the temporary file
      return Failed(target, why);
    }
    done += got;
    if (progress && !progress(done)) {
      out.cancelWriting();
      out.commit();
      return Own(target, TText::FileOps_Cancelled);
    }
  }
  if (!out.commit()) return Failed(target, out.errorString());
  // The time first: a read-only source's permissions would keep the copy from being opened.
  QFile copied(target);
  if (copied.open(QIODevice::ReadWrite)) {
    copied.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    copied.close();
  }
  // Owner, group and other bits only: Qt's "user" bits say what the current user may do
  // (root may write anything) and would be written as the owner's.
  const auto modeBits = QFileDevice::Permissions::fromInt(0x7077);
  QFile::setPermissions(target, in.permissions() & modeBits);
  return {};
}

TFileError MoveFileSafely(const QString& source, const QString& target, const TCopyProgress& progress) {
  // rename(2) replaces the target atomically; across file systems it fails with EXDEV.
  if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) return {};
  const int error = errno;
  if (error != EXDEV) return Failed(source, ErrnoText(error));
  TFileError copied = CopyFileSafely(source, target, progress);
  if (!copied.ok()) return copied;
  QFile original(source);
  if (!original.remove()) return Own(source, TText::FileOps_OriginalKept, original.errorString());
  return {};
}

TFileError MoveToTrash(const QString& path) {
  QFile file(path);
  if (!file.exists()) return Own(path, TText::FileOps_NoSuchFile);
  // Without the user's data folder Qt's trash falls back to "files" and "info" folders in
  // the working folder: make sure the home trash can be set up, and check where the file
  // went.
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty()) data = QDir::homePath() + "/.local/share";
  if (!QDir().mkpath(data)) return Own(path, TText::FileOps_TrashNotMade, data + "/Trash");
  QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QString inTrash;
  if (!QFile::moveToTrash(path, &inTrash))
    return file.errorString().isEmpty() ? Own(path, TText::FileOps_TrashRefused) : Failed(path, file.errorString());
  const QString trashFolder = QFileInfo(QFileInfo(inTrash).absolutePath()).absolutePath();
  const QString trashName = QFileInfo(trashFolder).fileName();
  if (trashName != "Trash" && !trashName.startsWith(".Trash")) {
    std::rename(QFile::encodeName(inTrash).constData(), QFile::encodeName(path).constData());
    return Own(path, TText::FileOps_NoTrash);
  }
  return {};
}

TFileError DeletePermanently(const QString& path) {
  QFile file(path);
  if (!file.remove()) return Failed(path, file.errorString());
  return {};
}

bool IsValidFileName(const QString& name) {
  return !name.trimmed().isEmpty() && !name.contains('/') && !name.contains(QChar(0)) && name != "." && name != "..";
}

}  // namespace velmora
