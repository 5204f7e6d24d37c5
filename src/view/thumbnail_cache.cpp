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
  if (parent != clean && !MakePrivateDirs(parent)) return false;
  const QByteArray native = QFile::encodeName(clean);
  return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

int MaxSide(SizeClass sizeClass) { return sizeClass == SizeClass::Normal ? 128 : 256; }

QString FolderName(SizeClass sizeClass) {
  return sizeClass == SizeClass::Normal ? QStringLiteral("normal") : QStringLiteral("large");
}

std::optional<SizeClass> ClassForCell(int width, int height) {
  const int side = std::max(width, height);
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
  if (::stat(QFile::encodeName(absolutePath).constData(), &st) != 0) return std::nullopt;
  return qint64(st.st_mtime);
}

bool IsInsideRoot(const QString& root, const QString& absolutePath) {
  if (root.isEmpty()) return false;
  const QString cleanRoot = QDir::cleanPath(root) + "/";
  const QString cleanPath = QDir::cleanPath(absolutePath);
  if (cleanPath.startsWith(cleanRoot)) return true;
  // Also through symbolic links to or inside the root.
  const QString realRoot = QFileInfo(root).canonicalFilePath();
  const QString realPath = QFileInfo(absolutePath).canonicalFilePath();
  return !realRoot.isEmpty() && !realPath.isEmpty() && realPath.startsWith(realRoot + "/");
}

std::optional<QImage> Read(const QString& root, SizeClass sizeClass, const QString& absolutePath) {
  if (root.isEmpty() || IsInsideRoot(root, absolutePath)) return std::nullopt;
  const std::optional<qint64> mtime = FileMTime(absolutePath);
  if (!mtime) return std::nullopt;
  QImageReader reader(CachePath(root, sizeClass, absolutePath), "png");
  // A cache entry larger than its class is not one of ours to trust.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > MaxSide(sizeClass) || size.height() > MaxSide(sizeClass)) {
    return std::nullopt;
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (image.text(kUriKey) != FileUri(absolutePath)) return std::nullopt;
  bool ok = false;
  const qint64 stored = image.text(kMTimeKey).trimmed().toLongLong(&ok);
  if (!ok || stored != *mtime) return std::nullopt;
  return image;
}

bool Write(const QString& root, SizeClass sizeClass, const QString& absolutePath,
           const QImage& thumbnail, qint64 mtime) {
  if (root.isEmpty() || thumbnail.isNull() || IsInsideRoot(root, absolutePath)) return false;
  const QString folder = root + "/" + FolderName(sizeClass);
  if (!MakePrivateDirs(folder)) return false;
  const QString finalPath = folder + "/" + CacheFileName(FileUri(absolutePath));

  QTemporaryFile temp(finalPath + ".XXXXXX");  // created 0600
  temp.setAutoRemove(true);
  if (!temp.open()) return false;
  // The PNG writer stores the image's own text keys as text chunks.
  QImage tagged = thumbnail;
  tagged.setText(kUriKey, FileUri(absolutePath));
  tagged.setText(kMTimeKey, QString::number(mtime));
  tagged.setText("Software", "Velmora Picture Viewer");
  QImageWriter writer(&temp, "png");
  if (!writer.write(tagged) || !temp.flush()) return false;
  QFile::setPermissions(temp.fileName(), QFile::ReadOwner | QFile::WriteOwner);
  const QByteArray from = QFile::encodeName(temp.fileName());
  const QByteArray to = QFile::encodeName(finalPath);
  temp.close();
  if (std::rename(from.constData(), to.constData()) != 0) return false;
  temp.setAutoRemove(false);
  return true;
}

}  // namespace velmora::thumbcache
