// Red and blue trading places in rows of three-byte pixels, for the PPM reader and writer.
// `in` and `out` may be the same row: each 16 bytes are loaded before they are stored.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velmora::pnmswap {

// The first and third byte of each of `pixels` three-byte pixels trade places.
inline void SwapPlain(const uint8_t* in, uint8_t* out, size_t pixels) {
  for (size_t i = 0; i < pixels * 3; i += 3) {
    const uint8_t first = in[i], third = in[i + 2];
    out[i] = third;
    out[i + 1] = in[i + 1];
    out[i + 2] = first;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels per shuffle: each 16-byte load holds pixels 0..4 (15 bytes) and one byte
// of the next pixel, which the shuffle leaves in place and the next store covers. The
// next block is loaded before the current one is stored, so in place no load waits on
// the store that overlaps it.
__attribute__((target("ssse3"))) inline void SwapShuffle(const uint8_t* in, uint8_t* out, size_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t p = 0;
  if (pixels >= 6) {  // a load reads 16 bytes: one past the five pixels
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    for (; p + 11 <= pixels; p += 5) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (p + 5) * 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p * 3), _mm_shuffle_epi8(block, order));
      block = next;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p * 3), _mm_shuffle_epi8(block, order));
    p += 5;
  }
  SwapPlain(in + p * 3, out + p * 3, pixels - p);
}

inline void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels) {
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (shuffle) SwapShuffle(in, out, pixels);
  else SwapPlain(in, out, pixels);
}
#else
inline void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels) { SwapPlain(in, out, pixels); }
#endif

}  // namespace velmora::pnmswap
