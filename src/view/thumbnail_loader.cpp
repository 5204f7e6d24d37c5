#include "view/thumbnail_loader.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <semaphore>
#include <string>

#include "imageio/pictureio.h"
#include "proc/orientation.h"
#include "view/thumbnail_cache.h"
#include "view/thumbnail_scale.h"

namespace velmora::thumbloader {

namespace {

uint8_t AlphaAt(TIEBitmap& plane, const uint8_t* row, int x) {
  if (plane.PixelKind() == ie1Bit) return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  return row[x];
}

// Pictures whose full-size raster is above this many pixels are read at most two at a
// time, so a folder of huge scans cannot make every worker hold one at once.
constexpr int64_t kLargePixels = int64_t(16) << 20;
std::counting_semaphore<2> largeDecodes(2);

// Full-size pixels the reader will allocate, from the header alone (-1 when unknown).
int64_t ExpectedPixels(const std::string& fileName, int side) {
  TPictureIO probe;
  try {
    probe.ParamsFromFile(fileName);
  } catch (...) {
    return -1;
  }
  if (probe.Aborting) return -1;
  int64_t w = probe.Params().Width, h = probe.Params().Height;
  if (probe.Params().FileType == ioJPEG) {
    for (int d : {8, 4, 2}) {  // the reduced size the reader will choose
      if (w / d >= side && h / d >= side) {
        w /= d;
        h /= d;
        break;
      }
    }
  }
  return w * h;
}

// Reads the file with the engine, asking the JPEG reader for a picture of at least
// side x side (it then decodes at 1/2, 1/4 or 1/8 directly).
QImage DecodeFile(const QString& fileName, int side, bool upright, bool* failed) {
  const std::string name = QFile::encodeName(fileName).toStdString();
  const bool large = ExpectedPixels(name, side) > kLargePixels;
  if (large) largeDecodes.acquire();
  struct Release {
    bool held;
    ~Release() { if (held) largeDecodes.release(); }
  } release{large};
  TPictureIO io;
  io.Params().JpegScale = 0;
  io.Params().Width = side;
  io.Params().Height = side;
  io.Params().WantedSide = side;  // readers with an embedded thumbnail or preview may use it
  try {
    io.LoadFromFile(name);
  } catch (...) {
    *failed = true;
    return {};
  }
  if (upright) OrientUpright(io.Bitmap(), io.Params());
  // A reader that stopped early keeps what it decoded; the view shows that part.
  QImage image = BitmapToImage(io.Bitmap());
  *failed = image.isNull() || io.Aborting;
  return image;
}

// True when the file's pixels are stored upright (or it tells no orientation).
bool StoredUpright(const QString& path) {
  TPictureIO probe;
  try {
    probe.ParamsFromFile(QFile::encodeName(path).toStdString());
  } catch (...) {
    return true;
  }
  return !OrientationChangesPixels(probe.Params().ExifOrientation());
}

}  // namespace

QImage BitmapToImage(TIEBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) return {};
  if (bitmap.PixelKind() != ie24Bgr) bitmap.ConvertTo(ie24Bgr);
  if (bitmap.PixelKind() != ie24Bgr) return {};
  TIEBitmap* alpha = nullptr;
  if (bitmap.HasAlphaChannel()) {
    TIEBitmap& plane = bitmap.AlphaChannel();
    const bool usable = plane.Width() == w && plane.Height() == h &&
                        (plane.PixelKind() == ie8Gray || plane.PixelKind() == ie1Bit);
    if (usable) alpha = &plane;
  }
  QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) dst[x] = qRgb(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
    if (alpha) {
      const uint8_t* a = alpha->ScanLine(y);
      for (int x = 0; x < w; ++x) dst[x] = (dst[x] & 0x00FFFFFFu) | (QRgb(AlphaAt(*alpha, a, x)) << 24);
    }
  }
  return image;
}

Result MakeThumbnail(const Request& request) {
  Result result;
  const QString path = QFileInfo(request.fileName).absoluteFilePath();
  const auto sizeClass = thumbcache::ClassForCell(request.cell.width(), request.cell.height());
  const bool useCache = sizeClass && !request.cacheRoot.isEmpty() &&
                        !thumbcache::IsInsideRoot(request.cacheRoot, path) &&
                        (request.upright || StoredUpright(path));
  if (useCache) {
    if (std::optional<QImage> cached = thumbcache::Read(request.cacheRoot, *sizeClass, path)) {
      result.image = thumbscale::Shrink(*cached, request.cell, request.filter);
      result.fromCache = true;
      return result;
    }
  }
  if (useCache && thumbcache::IsKnownFailure(request.cacheRoot, path)) {
    result.failed = true;
    return result;
  }
  // The time is taken before reading, so a file changed meanwhile gets a stale entry
  // that the next visit rejects, never a wrong one that looks valid.
  const std::optional<qint64> mtime = thumbcache::FileMTime(path);
  const int side = sizeClass ? thumbcache::MaxSide(*sizeClass)
                             : std::max(request.cell.width(), request.cell.height());
  bool failed = false;
  QImage picture = DecodeFile(path, side, request.upright, &failed);
  result.decoded = true;
  if (picture.isNull()) {
    // Only a file that could be opened is a known failure: permissions change no MTime.
    if (useCache && mtime && QFileInfo(path).isReadable()) {
      thumbcache::WriteFailure(request.cacheRoot, path, *mtime);
    }
    result.failed = true;
    return result;
  }
  QImage fitted = picture;
  if (sizeClass) {
    // Cache entries are shared with other programs: always filtered.
    const TResampleFilter cacheFilter = request.filter == rfHermite ? rfHermite : rfTriangle;
    fitted = thumbscale::Shrink(picture, QSize(side, side), cacheFilter);
    if (picture.format() == QImage::Format_RGB32) {  // opaque: smaller files
      fitted = fitted.convertToFormat(QImage::Format_RGB32);
    }
    // A picture that was read only in part is shown but not remembered.
    if (useCache && !failed && mtime) thumbcache::Write(request.cacheRoot, *sizeClass, path, fitted, *mtime);
  }
  result.image = thumbscale::Shrink(fitted, request.cell, request.filter);
  result.failed = false;
  return result;
}

}  // namespace velmora::thumbloader
