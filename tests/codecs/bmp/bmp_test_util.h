// Small helpers for the BMP tests: a builder of bitmap files from readable parts, and
// shortcuts to read and write through the codec.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"
#include "support/test_support.h"

namespace velmora::bmptest {

// Stores the low 16 bits, low byte first, and drops the rest: 0x1234 becomes 34 12.
inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A bitmap file described field by field; Build lays it out the way writers do.
struct BmpSpec {
  // Also selects the layout: 12 gives 16-bit dimensions and three-byte palette entries, other
  // sizes 32-bit dimensions and four-byte entries.
  uint32_t headerSize = 40;  // 12 = OS/2 version 1
  int32_t width = 1;
  int32_t height = 1;        // negative: top-down
  uint16_t bits = 24;
  uint32_t compression = 0;
  int32_t xPelsPerMeter = 2835, yPelsPerMeter = 2835;
  // Written as given and not derived from the palette, so a test can make the two disagree.
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> masks;           // written after a 40-byte header, or inside a longer one
  std::vector<uint32_t> palette;         // 0x00RRGGBB entries
  // Build neither pads nor reorders rows, so the test must supply the row padding and the stored
  // row order itself.
  std::vector<uint8_t> pixels;           // the pixel data exactly as stored
  bool omitFileHeader = false;           // header-less (as inside icons)
  // A larger offset leaves a zero-filled gap before the pixels. A smaller one changes only the
  // header field, since the resize in Build never shortens the file.
  int64_t pixelOffsetOverride = -1;      // -1: right after the colour table
  uint32_t imageSizeField = 0;

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> info;
    Put32(info, headerSize);
    if (headerSize == 12) {
      Put16(info, uint32_t(width));
      Put16(info, uint32_t(height));
      Put16(info, 1);
      Put16(info, bits);
    } else {
      Put32(info, uint32_t(width));
      // A negative height is stored as its two's complement, so -2 becomes FE FF FF FF.
      Put32(info, uint32_t(height));
      Put16(info, 1);
      Put16(info, bits);
      Put32(info, compression);
      Put32(info, imageSizeField);
      Put32(info, uint32_t(xPelsPerMeter));
      Put32(info, uint32_t(yPelsPerMeter));
      Put32(info, colorsUsed);
      Put32(info, 0);
      if (headerSize > 40)
        for (uint32_t m : masks) Put32(info, m);
      // The fields above fill exactly 40 bytes. In a longer header the masks must come before this
      // resize, which zero-fills what remains; after a 40-byte header they must come later, or the
      // resize would cut them off.
      info.resize(headerSize, 0);
      if (headerSize == 40)
        for (uint32_t m : masks) Put32(info, m);
    }
    for (uint32_t c : palette) {
      // Entries are stored blue, green, red, so 0x00112233 becomes 33 22 11, plus a zero byte
      // except with the 12-byte header.
      info.push_back(uint8_t(c));
      info.push_back(uint8_t(c >> 8));
      info.push_back(uint8_t(c >> 16));
      if (headerSize != 12) info.push_back(0);
    }
    std::vector<uint8_t> file;
    if (!omitFileHeader) {
      // Masks and palette are already part of info, so the default points just past them: 14 + 40
      // = 54 for a plain 24-bit file.
      const uint32_t offset = pixelOffsetOverride >= 0 ? uint32_t(pixelOffsetOverride)
                                                        : uint32_t(14 + info.size());
      file = {'B', 'M'};
      Put32(file, uint32_t(14 + info.size() + pixels.size()));
      Put32(file, 0);
      Put32(file, offset);
      file.insert(file.end(), info.begin(), info.end());
      file.resize(std::max<size_t>(file.size(), offset), 0);
    } else {
      // Without a file header there is no offset field, and pixelOffsetOverride has no effect.
      file = info;
    }
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
  }
};

// Image and params are created up front, so a test can look at them even after an aborted read.
struct ReadResult {
  std::unique_ptr<TIEBitmap> image = std::make_unique<TIEBitmap>();
  std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>();
  bool aborted = false;
  std::string reason;  // why the reader stopped, when aborted
};

inline ReadResult ReadBytes(TIEStream& stream, bool native = false, bool headerless = false,
                            bool paramsOnly = false) {
  ReadResult r;
  TIEOwnProgress progress;
  TBmpReadOptions options;
  options.headerless = headerless;
  options.paramsOnly = paramsOnly;
  options.nativePixelFormat = native;
  ReadBmp(stream, *r.image, 0, options, progress.rec, *r.params);
  // The progress object ends with this function, so its outcome is copied into the result.
  r.aborted = progress.aborting;
  r.reason = progress.reason;
  return r;
}

inline ReadResult ReadBytes(const std::vector<uint8_t>& bytes, bool native = false,
                            bool headerless = false, bool paramsOnly = false) {
  TIEMemoryStream stream(bytes);
  return ReadBytes(stream, native, headerless, paramsOnly);
}

// Works only for images with three bytes per pixel, and x and y must lie inside the image as
// nothing checks them.
inline TIEBgr Pixel(TIEBitmap& image, int x, int y) {
  const uint8_t* p = image.ScanLine(y) + 3 * x;
  return TIEBgr{p[0], p[1], p[2]};
}

// The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
inline bool BitAt(TIEBitmap& image, int x, int y) {
  return (image.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1;
}

// Writes `image` with the given options into memory.
struct WriteOptions {
  int bitsPerSample = 8, samplesPerPixel = 3;
  int version = 1, compression = 0;
  int dpiX = 300, dpiY = 300;
};

// The three pointers are optional outputs. Whatever bytes were written are returned even after an
// abort, so pass aborted when failure matters.
inline std::vector<uint8_t> WriteBytes(TIEBitmap& image, const WriteOptions& o,
                                       std::vector<TIEBgr>* colorMap = nullptr,
                                       bool* aborted = nullptr, std::string* reason = nullptr) {
  TIOParamsVals params;
  params.BitsPerSample = o.bitsPerSample;
  params.SamplesPerPixel = o.samplesPerPixel;
  params.BmpVersion = uint8_t(o.version);
  params.BmpCompression = uint8_t(o.compression);
  params.SetDpiX(o.dpiX);
  params.SetDpiY(o.dpiY);
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WriteBmp(stream, image, params, progress.rec);
  // Must follow WriteBmp, so that the test sees the colour map as it stands after the write.
  if (colorMap) *colorMap = params.ColorMap;
  if (aborted) *aborted = progress.aborting;
  if (reason) *reason = progress.reason;
  return stream.Data();
}

inline uint32_t U32At(const std::vector<uint8_t>& v, size_t at) {
  // Each byte is widened before shifting, because a plain int shifted by 24 could reach the sign
  // bit. All four bytes from at must exist.
  return uint32_t(v[at]) | (uint32_t(v[at + 1]) << 8) | (uint32_t(v[at + 2]) << 16) |
         (uint32_t(v[at + 3]) << 24);
}
inline uint16_t U16At(const std::vector<uint8_t>& v, size_t at) {
  return uint16_t(v[at] | (v[at + 1] << 8));
}

// The reference keeps a channel's top `bits` bits (or, for wider fields, lies within 1).
inline bool FieldsMatch(const test::Rgba& ours, const test::Rgba& ref, const int bits[3], std::string* why) {
  // Comes first because the loops use our size to index both images.
  if (ours.width != ref.width || ours.height != ref.height) {
    *why = "sizes differ";
    return false;
  }
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int a = ours.At(x, y)[c], b = ref.At(x, y)[c];
        // Our low bits must be zero: with 5 bits the mask is 0xF8, so a reference of 255 requires
        // exactly 248. With 0 bits the mask is 0 and our channel must be 0.
        const bool ok = bits[c] >= 8 ? std::abs(a - b) <= 1
                                     : a == (b & (0xFF << (8 - bits[c]) & 0xFF));
        if (!ok) {
          *why = "channel " + std::to_string(c) + " at (" + std::to_string(x) + "," + std::to_string(y) +
                 "): ours " + std::to_string(a) + ", reference " + std::to_string(b);
          return false;
        }
      }
  return true;
}

}  // namespace velmora::bmptest
