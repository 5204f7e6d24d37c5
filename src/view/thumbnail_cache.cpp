/*
 * Maps a picture's absolute path to a PNG entry below a cache root, then reads or writes that
 * entry. The path becomes a URI, and the URI's hash becomes the file name, so lookups need no
 * index. Thumbnails and failure marks share the same two helpers: ReadEntry accepts an entry only
 * if its stored URI and time match the picture, and WriteEntry builds a temporary file and renames
 * it into place. Nothing is kept in memory between calls; the file system is the only shared
 * state.
 */
#include "view/thumbnail_cache.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>

namespace velmora::thumbcache {

namespace {

constexpr char kUriKey[] = "Thumb::URI";
constexpr char kMTimeKey[] = "Thumb::MTime";

// Creates the missing folders of the path, each readable by the owner only.
bool MakePrivateDirs(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  if (QFileInfo(clean).isDir()) return true;
  const QString parent = QFileInfo(clean).path();
  // The recursion stops at the first folder that exists, or at a path that is its own parent, such
  // as "/".
  if (parent != clean && !MakePrivateDirs(parent)) return false;
  const QByteArray native = QFile::encodeName(clean);
  // EEXIST counts as success because another thread or process may create the same folder between
  // the isDir test and this call.
  return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

int MaxSide(SizeClass sizeClass) { return sizeClass == SizeClass::Normal ? 128 : 256; }

QString FolderName(SizeClass sizeClass) {
  return sizeClass == SizeClass::Normal ? QStringLiteral("normal") : QStringLiteral("large");
}

std::optional<SizeClass> ClassForCell(int width, int height) {
  const int side = std::max(width, height);
  // The longer side decides: a 96 x 96 cell gives Normal, 200 x 100 gives Large, and 300 x 50
  // gives nothing.
  if (side <= MaxSide(SizeClass::Normal)) return SizeClass::Normal;
  if (side <= MaxSide(SizeClass::Large)) return SizeClass::Large;
  return std::nullopt;
}

QString DefaultRoot() {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  // The XDG rule: a relative value is invalid and is ignored.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.cache";
  return QDir::cleanPath(base + "/thumbnails");
}

QString FileUri(const QString& absolutePath) {
  return QString::fromLatin1(QUrl::fromLocalFile(QDir::cleanPath(absolutePath)).toEncoded());
}

QString CacheFileName(const QString& uri) {
  const QByteArray digest = QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5);
  return QString::fromLatin1(digest.toHex()) + ".png";
}

QString CachePath(const QString& root, SizeClass sizeClass, const QString& absolutePath) {
  return root + "/" + FolderName(sizeClass) + "/" + CacheFileName(FileUri(absolutePath));
}

std::optional<qint64> FileMTime(const QString& absolutePath) {
  struct stat st {};
  // stat follows symbolic links, so a link gives the time of its target.
  if (::stat(QFile::encodeName(absolutePath).constData(), &st) != 0) return std::nullopt;
  return qint64(st.st_mtime);
}

bool IsInsideRoot(const QString& root, const QString& absolutePath) {
  if (root.isEmpty()) return false;
  // The trailing slash keeps a sibling such as "/c/thumbnails2/x" from matching the root
  // "/c/thumbnails".
  const QString cleanRoot = QDir::cleanPath(root) + "/";
  const QString cleanPath = QDir::cleanPath(absolutePath);
  if (cleanPath.startsWith(cleanRoot)) return true;
  // Also through symbolic links to or inside the root.
  const QString realRoot = QFileInfo(root).canonicalFilePath();
  const QString realPath = QFileInfo(absolutePath).canonicalFilePath();
  // canonicalFilePath returns an empty string for a path that does not exist. An empty root must
  // be ruled out first, since the prefix would shrink to "/" and match every absolute path.
  return !realRoot.isEmpty() && !realPath.isEmpty() && realPath.startsWith(realRoot + "/");
}

namespace {

constexpr char kFailFolder[] = "fail/velmora-0.1";

// The entry at `entryPath` if it is a PNG of at most maxSide x maxSide whose URI and MTime
// match the file.
std::optional<QImage> ReadEntry(const QString& entryPath, int maxSide, const QString& absolutePath) {
  const std::optional<qint64> mtime = FileMTime(absolutePath);
  if (!mtime) return std::nullopt;
  QImageReader reader(entryPath, "png");
  // An entry larger than its class is not one to trust (nor to allocate for).
  const QSize size = reader.size();
  // The size comes from the reader before any pixels are decoded, so an oversized entry is turned
  // down without the cost of reading it.
  if (!size.isValid() || size.width() > maxSide || size.height() > maxSide) return std::nullopt;
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (image.text(kUriKey) != FileUri(absolutePath)) return std::nullopt;
  bool ok = false;
  const qint64 stored = image.text(kMTimeKey).trimmed().toLongLong(&ok);
  // The times must be equal, not merely no older: a picture replaced by a copy with an earlier
  // time also makes the entry invalid.
  if (!ok || stored != *mtime) return std::nullopt;
  return image;
}

// Declared ahead because Write and WriteFailure call it before its definition at the end.
bool WriteEntry(const QString& folder, const QString& absolutePath, const QImage& thumbnail, qint64 mtime);

}  // namespace

std::optional<QImage> Read(const QString& root, SizeClass sizeClass, const QString& absolutePath) {
  if (root.isEmpty() || IsInsideRoot(root, absolutePath)) return std::nullopt;
  return ReadEntry(CachePath(root, sizeClass, absolutePath), MaxSide(sizeClass), absolutePath);
}

bool Write(const QString& root, SizeClass sizeClass, const QString& absolutePath,
           const QImage& thumbnail, qint64 mtime) {
  if (root.isEmpty() || thumbnail.isNull() || IsInsideRoot(root, absolutePath)) return false;
  return WriteEntry(root + "/" + FolderName(sizeClass), absolutePath, thumbnail, mtime);
}

QString FailurePath(const QString& root, const QString& absolutePath) {
  return root + "/" + kFailFolder + "/" + CacheFileName(FileUri(absolutePath));
}

bool IsKnownFailure(const QString& root, const QString& absolutePath) {
  if (root.isEmpty() || IsInsideRoot(root, absolutePath)) return false;
  // The limit of 1 fits the 1 x 1 mark from WriteFailure. The mark stops counting once the
  // picture's modification time changes, so the picture is then tried again.
  return ReadEntry(FailurePath(root, absolutePath), 1, absolutePath).has_value();
}

bool WriteFailure(const QString& root, const QString& absolutePath, qint64 mtime) {
  if (root.isEmpty() || IsInsideRoot(root, absolutePath)) return false;
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  return WriteEntry(root + "/" + kFailFolder, absolutePath, mark, mtime);
}

namespace {

bool WriteEntry(const QString& folder, const QString& absolutePath, const QImage& thumbnail, qint64 mtime) {
  if (!MakePrivateDirs(folder)) return false;
  const QString finalPath = folder + "/" + CacheFileName(FileUri(absolutePath));

  // The temporary file sits beside the entry because rename cannot cross file systems. Until
  // auto-removal is switched off below, every early return deletes the partial file.
  QTemporaryFile temp(finalPath + ".XXXXXX");  // created 0600
  temp.setAutoRemove(true);
  if (!temp.open()) return false;
  // The PNG writer stores the image's own text keys as text chunks.
  QImage tagged = thumbnail;
  tagged.setText(kUriKey, FileUri(absolutePath));
  tagged.setText(kMTimeKey, QString::number(mtime));
  tagged.setText("Software", "Velmora Picture Viewer");
  QImageWriter writer(&temp, "png");
  // The flush pushes buffered bytes out before the rename, so a failed write is noticed while the
  // old entry is still in place.
  if (!writer.write(tagged) || !temp.flush()) return false;
  QFile::setPermissions(temp.fileName(), QFile::ReadOwner | QFile::WriteOwner);
  const QByteArray from = QFile::encodeName(temp.fileName());
  const QByteArray to = QFile::encodeName(finalPath);
  temp.close();
  if (std::rename(from.constData(), to.constData()) != 0) return false;
  // The temporary name no longer exists after the rename, so there is nothing left for the
  // destructor to remove.
  temp.setAutoRemove(false);
  return true;
}

}  // namespace

}  // namespace velmora::thumbcache
