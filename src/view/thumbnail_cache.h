// The freedesktop thumbnail cache (Thumbnail Managing Standard): PNG files named by the MD5
// of the file's URI under <root>/normal (128 pixels) and <root>/large (256 pixels), carrying
// the URI and the file's modification time in their Thumb::URI and Thumb::MTime text keys.
#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace velmora::thumbcache {

enum class SizeClass { Normal, Large };

// 128 or 256: the longest side a cached thumbnail of the class may have.
int MaxSide(SizeClass sizeClass);
QString FolderName(SizeClass sizeClass);
// The class whose thumbnails are at least as large as a cell of width x height, or nothing
// when a cell is larger than the large class.
std::optional<SizeClass> ClassForCell(int width, int height);

// $XDG_CACHE_HOME/thumbnails, else $HOME/.cache/thumbnails.
QString DefaultRoot();
// file:// URI of an absolute path, percent-encoded as the standard requires.
QString FileUri(const QString& absolutePath);
// The cache file name for a URI: 32 lowercase hex digits of its MD5, then ".png".
QString CacheFileName(const QString& uri);
QString CachePath(const QString& root, SizeClass sizeClass, const QString& absolutePath);
// Modification time in whole seconds since the epoch, as the cache records it; nothing
// when the file cannot be looked at.
std::optional<qint64> FileMTime(const QString& absolutePath);
// True for files inside the cache root itself: they never get cache entries.
bool IsInsideRoot(const QString& root, const QString& absolutePath);

// The cached thumbnail of the file, valid only when its URI and MTime match the file.
std::optional<QImage> Read(const QString& root, SizeClass sizeClass, const QString& absolutePath);
// Writes the thumbnail (already fitted to the class's size) atomically: a temporary file
// in the same folder, renamed over the entry. Files 0600, folders 0700. False on failure.
bool Write(const QString& root, SizeClass sizeClass, const QString& absolutePath,
           const QImage& thumbnail, qint64 mtime);

// Files the engine could not read are remembered under <root>/fail/<program-version>, the
// same way (a 1 x 1 PNG with the URI and MTime keys), so they are not read again on every
// visit; a new program version starts with an empty list.
QString FailurePath(const QString& root, const QString& absolutePath);
bool IsKnownFailure(const QString& root, const QString& absolutePath);
bool WriteFailure(const QString& root, const QString& absolutePath, qint64 mtime);

}  // namespace velmora::thumbcache
