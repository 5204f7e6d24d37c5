// Row helpers shared by the TIFF reader and writer.
#pragma once

#include <cstdint>
#include <cstring>

namespace velmora {

// Red, green, blue samples to blue, green, red (and back: the swap is its own inverse).
// Four pixels at a time through a small block, which the compiler turns into wide moves.
inline void SwapRedBlue(const uint8_t* __restrict src, uint8_t* __restrict dst, int64_t pixels) {
  int64_t x = 0;
  for (; x + 4 <= pixels; x += 4, src += 12, dst += 12) {
    uint8_t t[12];
    for (int p = 0; p < 12; p += 3) {
      t[p] = src[p + 2];
      t[p + 1] = src[p + 1];
      t[p + 2] = src[p];
    }
    std::memcpy(dst, t, 12);
  }
  for (; x < pixels; ++x, src += 3, dst += 3) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
  }
}

}  // namespace velmora
