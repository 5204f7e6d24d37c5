// On-disk structures of Windows icon and cursor files (all numbers little-endian).
#pragma once

#include <cstdint>

#include "codecs/bmp/bmp_format.h"
#include "imageio/ie_endian.h"

namespace velmora::ico {

inline constexpr int kFileHeaderSize = 6;   // reserved 0, type, count
inline constexpr int kEntrySize = 16;
inline constexpr int kInfoHeaderSize = bmp::kInfoHeaderSize;  // Windows bitmap information header
inline constexpr int kMinDirectoryStream = 23;
inline constexpr int kMaxSizes = 16;

enum ResourceType : uint16_t { kIcon = 1, kCursor = 2 };

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

using velmora::Le16;
using velmora::Le32;
using velmora::PutLe16;
using velmora::PutLe32;

// Directory entry. For cursors the planes and bit-count words hold the hot spot.
struct Entry {
  uint8_t width = 0;       // 0: take the bitmap header's
  uint8_t height = 0;      // 0: take the bitmap header's
  uint8_t colorCount = 0;  // 0: not given (cursors: 255 means 256)
  uint8_t reserved = 0;
  uint16_t planes = 0;     // cursor: hot spot x
  uint16_t bitCount = 0;   // cursor: hot spot y
  uint32_t dataSize = 0;
  uint32_t dataOffset = 0;  // from the start of the file
};

inline Entry ParseEntry(const uint8_t* b) {
  Entry e;
  e.width = b[0];
  e.height = b[1];
  e.colorCount = b[2];
  e.reserved = b[3];
  e.planes = Le16(b + 4);
  e.bitCount = Le16(b + 6);
  e.dataSize = Le32(b + 8);
  e.dataOffset = Le32(b + 12);
  return e;
}

inline void FormatEntry(const Entry& e, uint8_t* b) {
  b[0] = e.width;
  b[1] = e.height;
  b[2] = e.colorCount;
  b[3] = e.reserved;
  PutLe16(b + 4, e.planes);
  PutLe16(b + 6, e.bitCount);
  PutLe32(b + 8, e.dataSize);
  PutLe32(b + 12, e.dataOffset);
}

// The fields of the bitmap information header (the BMP structure) that icons use. The
// height counts the colour rows and the mask rows together.
struct InfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
};

inline InfoHeader ParseInfoHeader(const uint8_t* b) {
  InfoHeader h;
  h.size = Le32(b);
  h.width = int32_t(Le32(b + bmp::kWidthAt));
  h.height = int32_t(Le32(b + bmp::kHeightAt));
  h.planes = Le16(b + bmp::kPlanesAt);
  h.bitCount = Le16(b + bmp::kBitCountAt);
  h.compression = Le32(b + bmp::kCompressionAt);
  h.imageSize = Le32(b + bmp::kImageSizeAt);
  h.xPelsPerMeter = int32_t(Le32(b + bmp::kXPelsPerMeterAt));
  h.yPelsPerMeter = int32_t(Le32(b + bmp::kYPelsPerMeterAt));
  return h;
}

inline void FormatInfoHeader(const InfoHeader& h, uint8_t* b) {
  for (int i = 0; i < kInfoHeaderSize; ++i) b[i] = 0;
  PutLe32(b, h.size);
  PutLe32(b + bmp::kWidthAt, uint32_t(h.width));
  PutLe32(b + bmp::kHeightAt, uint32_t(h.height));
  PutLe16(b + bmp::kPlanesAt, h.planes);
  PutLe16(b + bmp::kBitCountAt, h.bitCount);
  PutLe32(b + bmp::kCompressionAt, h.compression);
  PutLe32(b + bmp::kImageSizeAt, h.imageSize);
  PutLe32(b + bmp::kXPelsPerMeterAt, uint32_t(h.xPelsPerMeter));
  PutLe32(b + bmp::kYPelsPerMeterAt, uint32_t(h.yPelsPerMeter));
}

// Colour rows are padded to 32 bits; mask rows are 1 bit a pixel, padded likewise.
inline int64_t ColorRowBytes(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }
inline int64_t MaskRowBytes(int64_t width) { return ((width + 31) / 32) * 4; }

}  // namespace velmora::ico
