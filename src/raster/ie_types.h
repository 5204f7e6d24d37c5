// Basic types shared by the raster model, the parameters record and every codec.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

// The numbers are stored in parameters and used in tables, keep them.
enum TIEPixelKind : int {
  ieNoPixels = 0,
  ie1Bit = 1,      // bit set = white; most significant bit is the leftmost pixel
  ie8Indexed = 2,  // index into the 256-entry palette
  ie8Gray = 3,
  ie16Gray = 4,    // little-endian words
  ie24Bgr = 5,     // blue, green, red
  ie32f = 6,       // float 0.0 (black) .. 1.0 (white)
};

enum TIEStorageLocation : int { ieInMemory = 0, ieTempFile = 1, ieTBitmap = 2 };

enum TIEBWConversion : int { ieBwOrderedDither = 0, ieBwThreshold = 1 };

#pragma pack(push, 1)
struct TIEBgr {
  uint8_t b = 0, g = 0, r = 0;
  friend bool operator==(const TIEBgr&, const TIEBgr&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TIEBgr) == 3);

inline TIEBgr MakeBgr(uint8_t r, uint8_t g, uint8_t b) { return TIEBgr{b, g, r}; }

// Packed colour inside the imaging library: blue bits 0-7, green 8-15, red 16-23.
inline uint32_t PackBgr(TIEBgr c) { return uint32_t(c.b) | (uint32_t(c.g) << 8) | (uint32_t(c.r) << 16); }
inline TIEBgr UnpackBgr(uint32_t v) { return TIEBgr{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)}; }

// Platform colour value 0x00BBGGRR (red in the low byte).
using TColor = uint32_t;
inline TIEBgr TColorToBgr(TColor c) { return TIEBgr{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }
inline TColor BgrToTColor(TIEBgr c) { return TColor(c.r) | (TColor(c.g) << 8) | (TColor(c.b) << 16); }

// Luminance used throughout the engine: (R*21 + G*71 + B*8) div 100.
inline int Luminance100(int r, int g, int b) { return (r * 21 + g * 71 + b * 8) / 100; }

inline int BitsPerPixelOf(TIEPixelKind kind) {
  static constexpr int kBits[] = {0, 1, 8, 8, 16, 24, 32};
  return (kind >= ieNoPixels && kind <= ie32f) ? kBits[kind] : 0;
}

// Row length padded to 32 bits, as in device-independent bitmaps.
inline int64_t RowBytesFor(int64_t width, int bitsPerPixel) {
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

// Base of the engine's own exceptions; what() is the user-visible message.
class EIEException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora
