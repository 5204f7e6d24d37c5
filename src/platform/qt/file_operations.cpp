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

#include "platform/shell_formats.h"

namespace velmora {
namespace {

constexpr char kGnomeCopied[] = "x-special/gnome-copied-files";
constexpr qint64 kCopyChunk = 1 << 20;

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QMimeData* FileClipboardData(const QStringList& paths, bool cut) {
  auto* data = new QMimeData;
  std::vector<std::string> absolute;
  for (const QString& path : paths) absolute.push_back(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
  data->setData("text/uri-list", QByteArray::fromStdString(UriListText(absolute)));
  data->setData(kGnomeCopied, QByteArray::fromStdString(GnomeCopiedFilesText(absolute, cut)));
  data->setText(paths.join('\n'));
  return data;
}

std::optional<TClipboardFiles> ClipboardFiles(const QMimeData* data) {
  if (!data) return std::nullopt;
  auto text = [data](const char* type) { return data->data(type).toStdString(); };
  TFileListText list;
  if (data->hasFormat(kGnomeCopied)) list = ParseGnomeCopiedFiles(text(kGnomeCopied));
  // A plain uri-list is a copy.
  if (list.paths.empty()) {
    list.cut = false;
    for (const std::string& uri : UriListEntries(text("text/uri-list")))
      if (auto path = LocalPathOfUri(uri)) list.paths.push_back(std::move(*path));
  }
  TClipboardFiles files;
  files.cut = list.cut;
  for (const std::string& path : list.paths) files.paths << QDir::cleanPath(QFile::decodeName(path.c_str()));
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
  if (!in.open(QIODevice::ReadOnly)) return {source, in.errorString()};
  if (QFileInfo(source).isDir()) return {source, "is a folder"};
  // QSaveFile writes a temporary file beside the target and renames it over the target
  // on commit; it never falls back to writing the target itself.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) return {target, out.errorString()};
  std::vector<char> buffer(kCopyChunk);
  qint64 done = 0;
  for (;;) {
    const qint64 got = in.read(buffer.data(), qint64(buffer.size()));
    if (got < 0) {
      out.cancelWriting();
      return {source, in.errorString()};
    }
    if (got == 0) break;
    if (out.write(buffer.data(), got) != got) {
      const QString why = out.errorString();
      out.cancelWriting();
      out.commit();  // removes the temporary file
      return {target, why};
    }
    done += got;
    if (progress && !progress(done)) {
      out.cancelWriting();
      out.commit();
      return {target, "cancelled"};
    }
  }
  if (!out.commit()) return {target, out.errorString()};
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
  if (error != EXDEV) return {source, ErrnoText(error)};
  TFileError copied = CopyFileSafely(source, target, progress);
  if (!copied.ok()) return copied;
  QFile original(source);
  if (!original.remove()) return {source, "copied, but the original could not be removed: " + original.errorString()};
  return {};
}

TFileError MoveToTrash(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {path, "no such file"};
  // Without the user's data folder Qt's trash falls back to "files" and "info" folders in
  // the working folder: make sure the home trash can be set up, and check where the file
  // went.
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty()) data = QDir::homePath() + "/.local/share";
  if (!QDir().mkpath(data)) return {path, "the trash folder " + data + "/Trash cannot be made"};
  QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QString inTrash;
  if (!QFile::moveToTrash(path, &inTrash))
    return {path, file.errorString().isEmpty() ? "the trash refused it" : file.errorString()};
  const QString trashFolder = QFileInfo(QFileInfo(inTrash).absolutePath()).absolutePath();
  const QString trashName = QFileInfo(trashFolder).fileName();
  if (trashName != "Trash" && !trashName.startsWith(".Trash")) {
    std::rename(QFile::encodeName(inTrash).constData(), QFile::encodeName(path).constData());
    return {path, "no trash folder could be found for it"};
  }
  return {};
}

TFileError DeletePermanently(const QString& path) {
  QFile file(path);
  if (!file.remove()) return {path, file.errorString()};
  return {};
}

bool IsValidFileName(const QString& name) {
  return !name.trimmed().isEmpty() && !name.contains('/') && !name.contains(QChar(0)) && name != "." && name != "..";
}

}  // namespace velmora
