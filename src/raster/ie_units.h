// Resolution units: the raster and the parameters record count dots per inch; BMP, icons
// and PNG store pixels per metre.
#pragma once

#include <cmath>
#include <cstdint>

namespace velmora {

// Rounded to the nearest dot per inch; the caller decides what a result below 2 means.
inline int DpiFromPixelsPerMetre(int64_t pixelsPerMetre) {
  return int(std::lround(double(pixelsPerMetre) / 100.0 * 2.54));
}

inline int32_t PixelsPerMetreFromDpi(int dpi) {
  return int32_t(std::lround(double(dpi) / 2.54 * 100.0));
}

}  // namespace velmora
