// Small helpers for the icon tests: hand-made icon files and decodes as RGBA.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ico/ico_codec.h"
#include "support/test_support.h"

namespace velmora::test {

inline void Le16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void Le32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A bitmap information header as icons store it (height counts both row sets).
inline std::vector<uint8_t> InfoHeader(int width, int height2, int bits, int ppmX = 0, int ppmY = 0) {
  std::vector<uint8_t> v;
  Le32(v, 40);
  Le32(v, uint32_t(width));
  Le32(v, uint32_t(height2));
  Le16(v, 1);
  Le16(v, unsigned(bits));
  Le32(v, 0);
  Le32(v, 0);
  Le32(v, uint32_t(ppmX));
  Le32(v, uint32_t(ppmY));
  Le32(v, 0);
  Le32(v, 0);
  return v;
}

// Rows given top to bottom, stored bottom-up and padded to 32 bits.
inline std::vector<uint8_t> BottomUpRows(const std::vector<std::vector<uint8_t>>& rows, size_t rowBytes) {
  std::vector<uint8_t> v;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    std::vector<uint8_t> row = *it;
    row.resize(rowBytes, 0);
    v.insert(v.end(), row.begin(), row.end());
  }
  return v;
}

struct IconEntry {
  uint8_t width = 0, height = 0, colorCount = 0, reserved = 0;
  uint16_t planes = 0, bitCount = 0;  // cursors: hot spot
  std::vector<uint8_t> data;
  int64_t offsetOverride = -1;
  int64_t sizeOverride = -1;
};

inline std::vector<uint8_t> MakeIconFile(uint16_t type, const std::vector<IconEntry>& entries) {
  std::vector<uint8_t> v;
  Le16(v, 0);
  Le16(v, type);
  Le16(v, unsigned(entries.size()));
  size_t offset = 6 + 16 * entries.size();
  for (const IconEntry& e : entries) {
    v.push_back(e.width);
    v.push_back(e.height);
    v.push_back(e.colorCount);
    v.push_back(e.reserved);
    Le16(v, e.planes);
    Le16(v, e.bitCount);
    Le32(v, uint32_t(e.sizeOverride >= 0 ? e.sizeOverride : int64_t(e.data.size())));
    Le32(v, uint32_t(e.offsetOverride >= 0 ? e.offsetOverride : int64_t(offset)));
    offset += e.data.size();
  }
  for (const IconEntry& e : entries) v.insert(v.end(), e.data.begin(), e.data.end());
  return v;
}

struct IconDecode {
  bool aborted = false;
  std::string reason;  // why the reader stopped, when aborted
  bool hasMask = false;
  TIEPixelKind kind = ieNoPixels;
  Rgba rgba;
};

// Reads with ReadIco or ReadCur asking for the mask; the mask becomes the alpha.
inline IconDecode DecodeIcon(const std::vector<uint8_t>& bytes, TIOParamsVals& params, bool cursor = false) {
  IconDecode d;
  TIEMemoryStream stream(bytes);
  TIEBitmap image;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  if (cursor) ReadCur(stream, image, params, false, true, mask, progress.rec);
  else ReadIco(stream, image, params, false, true, mask, progress.rec);
  d.aborted = progress.aborting;
  d.reason = progress.reason;
  d.kind = image.PixelKind();
  if (image.Width() <= 0) return d;
  d.rgba = ToRgba(image);
  if (mask) {
    d.hasMask = true;
    for (int y = 0; y < d.rgba.height; ++y)
      for (int x = 0; x < d.rgba.width; ++x) d.rgba.At(x, y)[3] = uint8_t(mask->GetMaskPixel(x, y));
  }
  return d;
}

inline IconDecode DecodeIcon(const std::vector<uint8_t>& bytes, bool cursor = false) {
  TIOParamsVals params;
  return DecodeIcon(bytes, params, cursor);
}

}  // namespace velmora::test
