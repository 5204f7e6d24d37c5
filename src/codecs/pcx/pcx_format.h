// PC Paintbrush files: a 128-byte little-endian header, one line per plane for every
// picture row, optional run-length coding, and for 256-colour files a trailing palette.
#pragma once

#include <cstdint>

namespace velmora::pcx {

inline constexpr int kHeaderSize = 128;
inline constexpr uint8_t kManufacturer = 10;
inline constexpr uint8_t kEncodingNone = 0;
inline constexpr uint8_t kEncodingRle = 1;

// Header field offsets.
inline constexpr int kOffManufacturer = 0;
inline constexpr int kOffVersion = 1;
inline constexpr int kOffEncoding = 2;
inline constexpr int kOffBitsPerPixel = 3;
inline constexpr int kOffXMin = 4, kOffYMin = 6, kOffXMax = 8, kOffYMax = 10;
inline constexpr int kOffHDpi = 12, kOffVDpi = 14;
inline constexpr int kOffPalette = 16;  // 16 entries of red, green, blue
inline constexpr int kOffPlanes = 65;
inline constexpr int kOffBytesPerLine = 66;
inline constexpr int kOffPaletteInfo = 68;

inline constexpr int kHeaderPaletteEntries = 16;
// 256-colour files end with this byte and 256 entries of red, green, blue.
inline constexpr uint8_t kPaletteMarker = 12;
inline constexpr int kTrailingPaletteBytes = 768;

// Run-length coding: a byte with both top bits set is a count (low 6 bits), the next
// byte the value repeated; any other byte stands for itself.
inline constexpr uint8_t kRunFlag = 0xC0;
inline constexpr int kMaxRun = 63;
// Two coded bytes give at most 63 decoded ones.
inline constexpr int64_t kRleExpansionNumerator = kMaxRun;
inline constexpr int64_t kRleExpansionDenominator = 2;

}  // namespace velmora::pcx
