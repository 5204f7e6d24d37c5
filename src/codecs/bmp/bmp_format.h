// On-disk structures of device-independent bitmaps. All values are little-endian.
#pragma once

#include <cstdint>
#include <cstring>

#include "imageio/ie_endian.h"

namespace velmora::bmp {

inline constexpr int kFileHeaderSize = 14;  // "BM", file size, 2 reserved words, pixel offset
inline constexpr int kCoreHeaderSize = 12;  // OS/2 version 1
inline constexpr int kInfoHeaderSize = 40;  // Windows version 3
inline constexpr int kOs2V2HeaderSize = 64;
// Windows headers longer than this are read up to here and the rest skipped.
inline constexpr int kMaxHeaderRead = 64;
// A Windows header needs at least size, width, height, planes and bits.
inline constexpr int kMinInfoHeaderSize = 16;
// Headers from this size on carry the bit-field masks themselves (offsets 40, 44, 48).
inline constexpr int kHeaderWithMasks = 52;
// From this size on (version 3 with alpha, 4 and 5) the alpha mask follows, at offset 52.
inline constexpr int kHeaderWithAlphaMask = 56;

inline constexpr uint8_t kMagic0 = 'B', kMagic1 = 'M';

// File header field offsets.
inline constexpr int kFileSizeAt = 2;
inline constexpr int kPixelOffsetAt = 10;

// Windows info header field offsets (from the start of the header).
inline constexpr int kWidthAt = 4;
inline constexpr int kHeightAt = 8;
inline constexpr int kPlanesAt = 12;
inline constexpr int kBitCountAt = 14;
inline constexpr int kCompressionAt = 16;
inline constexpr int kImageSizeAt = 20;
inline constexpr int kXPelsPerMeterAt = 24;
inline constexpr int kYPelsPerMeterAt = 28;
inline constexpr int kColorsUsedAt = 32;
inline constexpr int kColorsImportantAt = 36;
inline constexpr int kRedMaskAt = 40;
inline constexpr int kGreenMaskAt = 44;
inline constexpr int kBlueMaskAt = 48;
inline constexpr int kAlphaMaskAt = 52;

// OS/2 version 1 header field offsets.
inline constexpr int kCoreWidthAt = 4;
inline constexpr int kCoreHeightAt = 6;
inline constexpr int kCorePlanesAt = 8;
inline constexpr int kCoreBitCountAt = 10;

enum Compression : uint32_t {
  kBiRgb = 0,
  kBiRle8 = 1,
  kBiRle4 = 2,
  kBiBitFields = 3,
  kBiJpeg = 4,  // a JPEG or PNG file stands in for the rows (OS/2 headers: RLE24)
  kBiPng = 5,
  kBiAlphaBitFields = 6,  // four masks after a 40-byte header, the fourth for alpha
};

// BmpVersion values of the parameters record.
inline constexpr uint8_t kVersionOther = 0;  // Windows headers other than 40 and 64 bytes
inline constexpr uint8_t kVersion3 = 1;      // 40-byte Windows header
inline constexpr uint8_t kVersionOs2V1 = 2;  // 12-byte OS/2 header
inline constexpr uint8_t kVersionOs2V2 = 3;  // 64-byte header

// 16-bit pixels without bit fields are 5-5-5.
inline constexpr uint32_t kDefault16Red = 0x7C00, kDefault16Green = 0x03E0, kDefault16Blue = 0x001F;
inline constexpr uint32_t kDefault32Red = 0xFF0000, kDefault32Green = 0xFF00, kDefault32Blue = 0xFF;
inline constexpr uint32_t kDefault32Alpha = 0xFF000000;

// Run-length escape codes (second byte after a zero count).
inline constexpr uint8_t kRleEndOfLine = 0;
inline constexpr uint8_t kRleEndOfBitmap = 1;
inline constexpr uint8_t kRleDelta = 2;
inline constexpr int kRleMaxRun = 255;

using velmora::Le16;
using velmora::Le32;
using velmora::PutLe16;
using velmora::PutLe32;
inline int32_t GetS32(const uint8_t* p) { return int32_t(Le32(p)); }

}  // namespace velmora::bmp
