// Small helpers for the Targa tests: hand-made files and decodes as RGBA.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/tga/tga_codec.h"
#include "support/test_support.h"

namespace velmora::test {

struct TgaFields {
  uint8_t imageType = 2;
  uint8_t colorMapType = 0;
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapBits = 0;
  uint16_t width = 1, height = 1;
  uint8_t bits = 24;
  uint8_t descriptor = 0;
  std::string id;
};

inline void PutLe16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// Header, identifier, then `rest` (colour map and pixel data) as given.
inline std::vector<uint8_t> MakeTga(const TgaFields& f, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> v;
  v.push_back(uint8_t(f.id.size()));
  v.push_back(f.colorMapType);
  v.push_back(f.imageType);
  PutLe16(v, f.mapFirst);
  PutLe16(v, f.mapLength);
  v.push_back(f.mapBits);
  PutLe16(v, 0);
  PutLe16(v, 0);
  PutLe16(v, f.width);
  PutLe16(v, f.height);
  v.push_back(f.bits);
  v.push_back(f.descriptor);
  v.insert(v.end(), f.id.begin(), f.id.end());
  v.insert(v.end(), rest.begin(), rest.end());
  return v;
}

struct TgaDecode {
  bool aborted = false;
  bool raised = false;
  std::string reason;  // the abort reason, or the message of what was raised
  bool hasAlpha = false;
  Rgba rgba;
};

// Decodes with ReadTga; the mask, when the file has one, becomes the alpha.
inline TgaDecode DecodeTga(TIEStream& stream, TIOParamsVals& params) {
  TgaDecode d;
  TIEBitmap image;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  try {
    ReadTga(stream, image, params, false, mask, false, progress.rec);
  } catch (const EIEException& e) {
    d.raised = true;
    d.reason = e.what();
  }
  d.aborted = progress.aborting;
  if (d.aborted) d.reason = progress.reason;
  if (d.aborted || d.raised || image.Width() <= 0) return d;
  d.rgba = ToRgba(image);
  if (mask) {
    d.hasAlpha = true;
    for (int y = 0; y < d.rgba.height; ++y)
      for (int x = 0; x < d.rgba.width; ++x) d.rgba.At(x, y)[3] = uint8_t(mask->GetMaskPixel(x, y));
  }
  return d;
}

inline TgaDecode DecodeTgaBytes(const std::vector<uint8_t>& bytes, TIOParamsVals& params) {
  TIEMemoryStream stream(bytes);
  return DecodeTga(stream, params);
}

inline TgaDecode DecodeTgaBytes(const std::vector<uint8_t>& bytes) {
  TIOParamsVals params;
  return DecodeTgaBytes(bytes, params);
}

}  // namespace velmora::test
