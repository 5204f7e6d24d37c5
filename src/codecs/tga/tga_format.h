// On-disk structures of Truevision Targa files (all numbers little-endian).
#pragma once

#include <cstdint>

#include "imageio/ie_endian.h"

namespace velmora::tga {

inline constexpr int kHeaderSize = 18;
inline constexpr int kFooterSize = 26;
inline constexpr int kExtensionSize = 495;
inline constexpr char kSignature[] = "TRUEVISION-XFILE.";  // followed by a zero byte
inline constexpr int kSignatureLength = 17;

// Image types; 8 added means run-length encoded.
enum ImageType : uint8_t {
  kColorMapped = 1,
  kTrueColor = 2,
  kGray = 3,
  kRleColorMapped = 9,
  kRleTrueColor = 10,
  kRleGray = 11,
};

// Descriptor byte.
inline constexpr uint8_t kAlphaBitsMask = 0x0F;
inline constexpr uint8_t kRightToLeft = 0x10;
inline constexpr uint8_t kTopToBottom = 0x20;
inline constexpr uint8_t kEightAlphaBits = 0x08;
inline constexpr uint8_t kAlphaBitsField = 0x0F;  // attribute (alpha) bits per pixel

// Run-length packets: high bit set repeats one pixel, else literal pixels follow;
// the low 7 bits hold the pixel count minus one.
inline constexpr uint8_t kRunFlag = 0x80;
inline constexpr int kMaxPacketPixels = 128;

struct Header {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t colorMapFirst = 0;
  uint16_t colorMapLength = 0;
  uint8_t colorMapEntryBits = 0;
  uint16_t xOrigin = 0, yOrigin = 0;
  uint16_t width = 0, height = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t descriptor = 0;
};

using velmora::Le16;
using velmora::Le32;
using velmora::PutLe16;
using velmora::PutLe32;

inline Header ParseHeader(const uint8_t* b) {
  Header h;
  h.idLength = b[0];
  h.colorMapType = b[1];
  h.imageType = b[2];
  h.colorMapFirst = Le16(b + 3);
  h.colorMapLength = Le16(b + 5);
  h.colorMapEntryBits = b[7];
  h.xOrigin = Le16(b + 8);
  h.yOrigin = Le16(b + 10);
  h.width = Le16(b + 12);
  h.height = Le16(b + 14);
  h.bitsPerPixel = b[16];
  h.descriptor = b[17];
  return h;
}

inline void FormatHeader(const Header& h, uint8_t* b) {
  b[0] = h.idLength;
  b[1] = h.colorMapType;
  b[2] = h.imageType;
  PutLe16(b + 3, h.colorMapFirst);
  PutLe16(b + 5, h.colorMapLength);
  b[7] = h.colorMapEntryBits;
  PutLe16(b + 8, h.xOrigin);
  PutLe16(b + 10, h.yOrigin);
  PutLe16(b + 12, h.width);
  PutLe16(b + 14, h.height);
  b[16] = h.bitsPerPixel;
  b[17] = h.descriptor;
}

// Offsets inside the 495-byte extension area.
namespace ext {
inline constexpr int kSize = 0;
inline constexpr int kAuthor = 2;
inline constexpr int kTextField = 41;  // author and job name, zero-terminated
inline constexpr int kDate = 367;      // month, day, year, hour, minute, second
inline constexpr int kJobName = 379;
inline constexpr int kKeyColor = 470;  // 0, red, green, blue
inline constexpr int kAspect = 474;    // numerator, denominator
inline constexpr int kGamma = 478;     // numerator, denominator
}  // namespace ext

// Offsets inside the 26-byte footer.
namespace footer {
inline constexpr int kExtensionOffset = 0;
inline constexpr int kDeveloperOffset = 4;
inline constexpr int kSignature = 8;
}  // namespace footer

}  // namespace velmora::tga
