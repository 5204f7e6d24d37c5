#include "platform/qt/file_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/shell_formats.h"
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

QString FreeNameIn(const QString& folder, const QString& fileName, bool keepExtension) {
  const QDir dir(folder);
  if (!QFileInfo::exists(dir.filePath(fileName)) && !IsLink(dir.filePath(fileName))) return fileName;
  // The extension stays last: "photo.jpg" -> "photo (2).jpg"; a leading dot is no extension.
  const qsizetype dot = keepExtension ? fileName.lastIndexOf('.') : -1;
  const QString stem = dot > 0 ? fileName.left(dot) : fileName;
  const QString ext = dot > 0 ? fileName.mid(dot) : QString();
  for (int n = 2;; ++n) {
    const QString name = QString("%1 (%2)%3").arg(stem).arg(n).arg(ext);
    if (!QFileInfo::exists(dir.filePath(name)) && !IsLink(dir.filePath(name))) return name;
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

// --- folders and links ------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

fs::path FsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString QPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }
QString Why(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message().c_str()); }

struct TTreeCopy {
  const TCopyProgress& progress;
  qint64 done = 0;
  bool cancelled = false;
};

// Copies `source` to `target`, which does not exist yet.
TFileError CopyEntry(const fs::path& source, const fs::path& target, int depth, TTreeCopy& copy) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(source, ec);
  if (ec) return Failed(QPath(source), Why(ec));
  switch (status.type()) {
    case fs::file_type::symlink: {
      const fs::path text = fs::read_symlink(source, ec);
      if (ec) return Failed(QPath(source), Why(ec));
      fs::create_symlink(text, target, ec);
      if (ec) return Failed(QPath(target), Why(ec));
      return {};
    }
    case fs::file_type::regular: {
      const qint64 before = copy.done;
      TCopyProgress step;
      if (copy.progress) step = [&copy, before](qint64 done) { return copy.progress(before + done); };
      TFileError error = CopyFileSafely(QPath(source), QPath(target), step);
      if (!error.ok()) {
        copy.cancelled = error.reason == "cancelled";
        return error;
      }
      copy.done += qint64(fs::file_size(target, ec));
      return {};
    }
    case fs::file_type::directory: {
      if (depth >= kMaxFolderDepth) return Failed(QPath(source), QString("folders nested more than %1 deep").arg(kMaxFolderDepth));
      fs::create_directory(target, ec);
      if (ec) return Failed(QPath(target), Why(ec));
      // Writable for us while it fills; its own permissions and time come last.
      fs::permissions(target, fs::perms::owner_all, fs::perm_options::add, ec);
      fs::directory_iterator it(source, ec);
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        TFileError error = CopyEntry(it->path(), target / it->path().filename(), depth + 1, copy);
        if (!error.ok()) return error;
      }
      if (ec) return Failed(QPath(source), Why(ec));
      const auto time = fs::last_write_time(source, ec);
      if (!ec) fs::last_write_time(target, time, ec);
      fs::permissions(target, status.permissions() & fs::perms::mask, ec);
      return {};
    }
    default:
      return Failed(QPath(source), "a pipe, socket or device file, which is not copied");
  }
}

// Removes a tree of ours (the temporary folder, what was put aside), read-only folders in
// it included.
void RemoveTree(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      RemoveTree(it->path());
  }
  fs::remove(path, ec);
}

// A hidden folder beside `target` for the copy on its way and for what it replaces.
struct THolder {
  fs::path path;
  ~THolder() {
    if (!path.empty()) RemoveTree(path);
  }
};

TFileError MakeHolder(const fs::path& target, THolder& holder) {
  // A long name leaves room for the marks within the file system's 255 bytes.
  const std::string name = target.filename().native().substr(0, 200);
  QTemporaryDir dir(QPath(target.parent_path() / ("." + name + ".velmora-XXXXXX")));
  if (!dir.isValid()) return Failed(QPath(target), dir.errorString());
  dir.setAutoRemove(false);
  holder.path = FsPath(dir.path());
  return {};
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Renames `ready` to `target`; a target that exists is put aside into the holder first and
// comes back when the rename fails.
TFileError PutInPlace(const fs::path& ready, const fs::path& target, const THolder& holder) {
  std::error_code ec;
  if (!Exists(target)) {
    fs::rename(ready, target, ec);
    return ec ? Failed(QPath(target), Why(ec)) : TFileError{};
  }
  const fs::path aside = holder.path / ".replaced";
  fs::rename(target, aside, ec);
  if (ec) return Failed(QPath(target), Why(ec));
  fs::rename(ready, target, ec);
  if (ec) {
    std::error_code back;
    fs::rename(aside, target, back);
    return Failed(QPath(target), Why(ec));
  }
  return {};
}

}  // namespace

TFileError CopyTreeSafely(const QString& source, const QString& target, const TCopyProgress& progress) {
  const fs::path from = FsPath(source), to = FsPath(target);
  if (!Exists(from)) return Own(source, TText::FileOps_NoSuchFile);
  THolder holder;
  if (TFileError error = MakeHolder(to, holder); !error.ok()) return error;
  TTreeCopy copy{progress};
  const fs::path ready = holder.path / to.filename();
  if (TFileError error = CopyEntry(from, ready, 0, copy); !error.ok()) {
    if (copy.cancelled) return Own(target, TText::FileOps_Cancelled);
    return error;
  }
  return PutInPlace(ready, to, holder);
}

TFileError MoveTreeSafely(const QString& source, const QString& target, const TCopyProgress& progress) {
  const fs::path from = FsPath(source), to = FsPath(target);
  if (!Exists(from)) return Own(source, TText::FileOps_NoSuchFile);
  {
    THolder holder;
    if (TFileError error = MakeHolder(to, holder); !error.ok()) return error;
    std::error_code ec;
    if (!Exists(to)) {
      fs::rename(from, to, ec);
      if (!ec) return {};
    } else {
      const fs::path aside = holder.path / ".replaced";
      fs::rename(to, aside, ec);
      if (ec) return Failed(target, Why(ec));
      fs::rename(from, to, ec);
      if (!ec) return {};
      std::error_code back;
      fs::rename(aside, to, back);
    }
    if (ec != std::errc::cross_device_link) return Failed(source, Why(ec));
  }
  if (TFileError error = CopyTreeSafely(source, target, progress); !error.ok()) return error;
  std::error_code ec;
  fs::remove_all(from, ec);
  if (ec) return Own(source, TText::FileOps_OriginalKept, Why(ec));
  return {};
}

qint64 TreeBytes(const QString& path) {
  std::error_code ec;
  const fs::path root = FsPath(path);
  const fs::file_status status = fs::symlink_status(root, ec);
  if (fs::is_regular_file(status)) return qint64(fs::file_size(root, ec));
  if (!fs::is_directory(status)) return 0;
  qint64 total = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it.depth() > kMaxFolderDepth) break;
    std::error_code sizeError;
    if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError)) total += qint64(it->file_size(sizeError));
  }
  return total;
}

bool IsSameOrInside(const QString& folder, const QString& tree) {
  const QString inner = QFileInfo(folder).canonicalFilePath();
  const QString outer = QFileInfo(tree).canonicalFilePath();
  if (inner.isEmpty() || outer.isEmpty()) return false;
  return inner == outer || outer == "/" || inner.startsWith(outer + '/');
}

bool IsLink(const QString& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(FsPath(path), ec));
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
