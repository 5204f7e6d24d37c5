/*
 * Decides by integer arithmetic alone whether a raster or its coded data is plausible, dividing
 * before it multiplies so that no check can overflow.
 */
#include "imageio/ie_limits.h"

namespace velmora {

bool CheckedImageSize(int64_t width, int64_t height, int bitsPerPixel, int64_t* rowBytes,
                      int64_t* totalBytes) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return false;
  if (width > kMaxImageSide || height > kMaxImageSide) return false;
  // Rows pad to 4 bytes: 10 pixels of 24 bits give (240 + 31) / 32 = 8 words, 32 bytes.
  const int64_t row = ((width * bitsPerPixel + 31) / 32) * 4;  // both factors < 2^26
  if (row > kMaxImageBytes / height) return false;
  if (rowBytes) *rowBytes = row;
  if (totalBytes) *totalBytes = row * height;
  return true;
}

bool DataCanHold(int64_t neededBytes, int64_t available, int64_t maxRatio) {
  if (maxRatio <= 0) return true;
  if (available < 0) return false;
  if (available > INT64_MAX / maxRatio) return true;
  return neededBytes <= available * maxRatio;
}

}  // namespace velmora
