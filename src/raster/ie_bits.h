// The bits of a 1-bit row: the most significant bit of a byte is the leftmost pixel.
#pragma once

#include <cstdint>

namespace velmora {

inline uint8_t RowBitMask(int64_t x) { return uint8_t(0x80u >> (x & 7)); }
inline bool RowBit(const uint8_t* row, int64_t x) { return (row[x >> 3] & RowBitMask(x)) != 0; }
inline void SetRowBit(uint8_t* row, int64_t x) { row[x >> 3] |= RowBitMask(x); }
inline void ClearRowBit(uint8_t* row, int64_t x) { row[x >> 3] &= uint8_t(~RowBitMask(x)); }
inline void PutRowBit(uint8_t* row, int64_t x, bool set) {
  if (set) SetRowBit(row, x);
  else ClearRowBit(row, x);
}

}  // namespace velmora
