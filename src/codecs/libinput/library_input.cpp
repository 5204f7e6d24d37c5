/*
 * Stands between picture streams and the codec libraries. For reading, coded bytes are pulled into
 * one buffer and declared dimensions are checked, a refusal giving both an Abort with its reason
 * and a false return. For writing, the alpha plane is scanned to see whether it is worth storing.
 * Nothing is remembered between calls, and the switch that disables libraries looks at the
 * environment each time it is asked.
 */
#include "codecs/libinput/library_input.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

#include "imageio/ie_limits.h"
#include "raster/iebitmap.h"

namespace velmora {

bool LibraryDisabled(const char* name) {
  const char* list = std::getenv("VELMORA_DISABLE_LIBS");
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    // Names match exactly, without trimming: "webp, jxl" yields "webp" and " jxl", and the latter
    // does not equal "jxl". With no comma left, substr takes the whole rest.
    if (rest.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

bool ReadCodedFile(TIEStream& stream, int64_t dataSize, const char* format, std::vector<uint8_t>& out,
                   TIEProgressRecord& progress) {
  const int64_t left = std::max<int64_t>(0, stream.Size() - stream.Position());
  // A dataSize beyond the end is cut to what is left: 500 with 300 left reads 300.
  const int64_t size = dataSize > 0 ? std::min(dataSize, left) : left;
  if (size <= 0) {
    progress.Abort("the %s file is empty", format);
    return false;
  }
  if (size > kMaxCodedFileBytes) {
    progress.Abort("the %s file holds %lld bytes, more than %lld that are read", format,
                   static_cast<long long>(size), static_cast<long long>(kMaxCodedFileBytes));
    return false;
  }
  try {
    out.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot hold the %lld bytes of the %s file", static_cast<long long>(size), format);
    return false;
  }
  if (stream.ReadFully(out.data(), size) != size) {
    progress.Abort("the %s file cannot be read to its end", format);
    return false;
  }
  return true;
}

bool AcceptPictureSize(int64_t width, int64_t height, const char* format, TIEProgressRecord& progress) {
  if (width <= 0 || height <= 0) {
    progress.Abort("the %s header declares an empty picture of %lld x %lld pixels", format,
                   static_cast<long long>(width), static_cast<long long>(height));
    return false;
  }
  int64_t rowBytes = 0, total = 0;
  // The product is formed only once CheckedImageSize has accepted the sizes. 16384 x 16384 equals
  // kMaxLibraryPixels, which this comparison still lets through.
  if (!CheckedImageSize(width, height, 32, &rowBytes, &total) || width * height > kMaxLibraryPixels) {
    progress.Abort("the %s header declares %lld x %lld pixels, more than the %lld a picture may have",
                   format, static_cast<long long>(width), static_cast<long long>(height),
                   static_cast<long long>(kMaxLibraryPixels));
    return false;
  }
  return true;
}

// Stops at the first pixel that is not opaque, so a fully opaque plane costs a complete scan.
bool HasTransparency(TIEBitmap& image) {
  if (!image.HasAlphaChannel()) return false;
  TIEMask mask;
  image.AlphaChannel().AlphaToMask(mask);
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x)
      if (mask.BitsPerPixel() == 1 ? mask.GetMaskPixel(x, y) == 0 : mask.GetMaskPixel(x, y) != 255) return true;
  return false;
}

}  // namespace velmora
