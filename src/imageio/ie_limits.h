// One checked-size helper for every reader: no wrap-around in width x height x bytes,
// and no allocation that the data could not possibly fill.
#pragma once

#include <cstdint>

namespace velmora {

// Largest side a reader accepts; anything larger is corrupt for every format we read.
inline constexpr int64_t kMaxImageSide = 1 << 20;
// Largest raster (bytes) any reader will allocate, temporary-file storage included.
inline constexpr int64_t kMaxImageBytes = int64_t(1) << 36;  // 64 GiB

// Computes the padded row size and the total size of a width x height raster of the
// given depth. False when a side is not positive, too large, or the product overflows.
bool CheckedImageSize(int64_t width, int64_t height, int bitsPerPixel, int64_t* rowBytes,
                      int64_t* totalBytes);

// True when `available` bytes of coded data can expand to `neededBytes` of pixels given
// the coding's largest expansion ratio (1 for uncompressed data). Codings without a
// useful bound (fax) pass ratio 0, which always fits.
bool DataCanHold(int64_t neededBytes, int64_t available, int64_t maxRatio);

}  // namespace velmora
