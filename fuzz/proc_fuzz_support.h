// Shared by the processing fuzzers: a reader of the input bytes, a random small picture
// of any pixel kind (with or without an alpha plane) and a random selection made from
// them, and a picture's bytes as one string for comparing two runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "raster/iebitmap.h"

namespace velmora::fuzz {

struct Reader {
  const uint8_t* data;
  size_t size, pos = 0;
  bool More() const { return pos < size; }
  int Byte() { return pos < size ? data[pos++] : 0; }
  int Signed() { return int(int8_t(Byte())); }
};

inline constexpr TIEPixelKind kKinds[] = {ie1Bit, ie8Indexed, ie8Gray, ie16Gray, ie24Bgr, ie32f};

inline std::string Samples(TIEBitmap& image) {
  std::string all = std::to_string(image.Width()) + "x" + std::to_string(image.Height()) + ":" +
                    std::to_string(int(image.PixelKind()));
  const size_t bytes = size_t((int64_t(image.Width()) * image.BitsPerPixel()) / 8);
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.ScanLine(y);
    if (!row) return all + "no row";
    all.append(reinterpret_cast<const char*>(row), bytes);
  }
  for (int i = 0; i < image.PaletteCount(); ++i) {
    const TIEBgr c = image.Palette(i);
    all += {char(c.b), char(c.g), char(c.r)};
  }
  if (image.HasAlphaChannel()) all += "alpha" + Samples(image.AlphaChannel());
  return all;
}

// Floats compare by their bits, so a NaN equals itself.
inline void MakePicture(Reader& in, TIEBitmap& image) {
  const int w = in.Byte() % 41, h = in.Byte() % 31;
  const TIEPixelKind kind = kKinds[in.Byte() % 6];
  const bool alpha = in.Byte() & 1;
  const unsigned seed = unsigned(in.Byte());
  image.Allocate(w, h, kind);
  unsigned state = seed * 2654435761u + 1;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return uint8_t(state >> 16);
  };
  for (int i = 0; i < image.PaletteCount(); ++i) image.SetPaletteEntry(i, TIEBgr{next(), next(), next()});
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int i = 0; row && i < image.RowBytes(); ++i) row[i] = in.More() && (i % 5 == 0) ? uint8_t(in.Byte()) : next();
  }
  if (alpha && w > 0 && h > 0) {
    TIEBitmap& plane = image.AlphaChannel();
    for (int y = 0; y < plane.Height(); ++y) {
      uint8_t* row = plane.ScanLine(y);
      for (int x = 0; row && x < plane.Width(); ++x) row[x] = next();
    }
  }
}

inline void MakeSelection(Reader& in, int w, int h, TIEMask& mask) {
  switch (in.Byte() % 6) {
    case 0: mask.AllocateMask(0, 0, 1); return;
    case 1: {  // rectangle
      mask.AllocateMask(w, h, 1);
      const int x0 = w ? in.Byte() % w : 0, y0 = h ? in.Byte() % h : 0;
      const int x1 = x0 + in.Byte() % 20, y1 = y0 + in.Byte() % 20;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) mask.SetMaskPixel(x, y, 1);
      return;
    }
    case 2:
    case 3: {  // scattered pixels, 8 or 1 bit
      mask.AllocateMask(w, h, (in.Byte() & 1) ? 8 : 1);
      for (int y = 0; y < mask.Height(); ++y) std::memset(mask.MaskScanLine(y), in.Byte(), size_t(mask.RowBytes()));
      return;
    }
    case 4:  // not the picture's size
      mask.AllocateMask(in.Byte() % 50, in.Byte() % 40, 8);
      mask.FillMask(255);
      return;
    default:
      mask.AllocateMask(w, h, 8);
      mask.FillMask(255);
      return;
  }
}

}  // namespace velmora::fuzz
