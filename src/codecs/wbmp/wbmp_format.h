// Wireless bitmap (type 0): type and fixed-header bytes, then width and height as
// multi-byte integers (7 bits per byte, most significant first, bit 7 = more follows),
// then the rows: ceil(width / 8) bytes each, a set bit white, padding bits clear.
#pragma once

#include <cstdint>

namespace velmora::wbmp {

inline constexpr uint8_t kType = 0;
inline constexpr uint8_t kFixedHeader = 0;

inline constexpr uint8_t kContinuation = 0x80;
// Enough 7-bit groups for any side we accept; a longer integer is corrupt.
inline constexpr int kMaxIntegerBytes = 4;

// The writer keeps pictures within this many pixels per side.
inline constexpr int kMaxWrittenSide = 255;

}  // namespace velmora::wbmp
