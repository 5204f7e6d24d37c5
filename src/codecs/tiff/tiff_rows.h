// Row helpers shared by the TIFF reader and writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codecs/tiff/tiff_format.h"
#include "imageio/ie_threads.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmora {

// Four pixels at a time through a small block, which the compiler turns into wide moves.
inline void SwapRedBluePortable(const uint8_t* __restrict src, uint8_t* __restrict dst, int64_t pixels) {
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

#if defined(__x86_64__)
// One byte shuffle turns four pixels around. Each 16-byte store also writes four bytes
// of the next pixels, which the next step (or the tail) writes again.
__attribute__((target("ssse3"))) inline void SwapRedBlueSsse3(const uint8_t* __restrict src,
                                                             uint8_t* __restrict dst, int64_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  int64_t x = 0;
  for (; x + 6 <= pixels; x += 4) {  // 16 bytes from 3x stay inside the row
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(v, order));
  }
  SwapRedBluePortable(src + 3 * x, dst + 3 * x, pixels - x);
}

// Byte i of 21 pixels comes from byte kVbmiOrder[i]; the 64th byte stays.
inline constexpr auto kVbmiOrder = [] {
  struct {
    uint8_t at[64];
  } order{};
  for (int i = 0; i < 63; ++i) order.at[i] = uint8_t(i - i % 3 + 2 - i % 3);
  order.at[63] = 63;
  return order;
}();

// 21 pixels per byte permutation, loaded and stored under a mask of 63 bytes; the tail
// under a shorter mask, so nothing past the row is read or written.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void SwapRedBlueVbmi(const uint8_t* __restrict src,
                                                                                  uint8_t* __restrict dst,
                                                                                  int64_t pixels) {
  const __m512i order = _mm512_loadu_si512(kVbmiOrder.at);
  constexpr __mmask64 kBlock = (__mmask64(1) << 63) - 1;
  int64_t x = 0;
  for (; x + 21 <= pixels; x += 21) {
    const __m512i v = _mm512_maskz_loadu_epi8(kBlock, src + 3 * x);
    _mm512_mask_storeu_epi8(dst + 3 * x, kBlock, _mm512_permutexvar_epi8(order, v));
  }
  if (x < pixels) {
    const __mmask64 tail = (__mmask64(1) << (3 * (pixels - x))) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(tail, src + 3 * x);
    _mm512_mask_storeu_epi8(dst + 3 * x, tail, _mm512_permutexvar_epi8(order, v));
  }
}
#endif

// Red, green, blue samples to blue, green, red (and back: the swap is its own inverse).
// Source and destination do not overlap.
inline void SwapRedBlue(const uint8_t* __restrict src, uint8_t* __restrict dst, int64_t pixels) {
#if defined(__x86_64__)
  static const bool kPermute = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  if (kPermute) {
    SwapRedBlueVbmi(src, dst, pixels);
    return;
  }
  static const bool kShuffle = __builtin_cpu_supports("ssse3");
  if (kShuffle) {
    SwapRedBlueSsse3(src, dst, pixels);
    return;
  }
#endif
  SwapRedBluePortable(src, dst, pixels);
}

// Threads for the strips of one page: several only for a page of at least 512 KB in
// several strips, and coders that keep all their state per strip (`ownLzw`: the LZW coder
// is ours; a replacement may keep shared state). Copying and run-length coding are
// faster than the fresh buffers more threads would fault in, so they get two at most.
inline unsigned StripThreads(int compression, bool ownLzw, int64_t strips, int64_t rasterBytes) {
  if (strips < 2 || rasterBytes < (int64_t(512) << 10)) return 1;
  switch (compression) {
    case kCompNone: case kCompPackBits: case kCompHuffman: case kCompG3: case kCompG4: break;
    case kCompDeflate: case kCompAdobeDeflate: break;
    case kCompLzw:
      if (!ownLzw) return 1;
      break;
    default: return 1;
  }
  const int64_t most = compression == kCompNone || compression == kCompPackBits ? 2 : 8;
  return unsigned(std::clamp<int64_t>(std::min<int64_t>(UsableCores(), strips), 1, most));
}

}  // namespace velmora
