/*
 * Converts the pixels of one raster into another raster of a different pixel kind. ConvertPixels
 * first builds lookup tables from the source palette, then takes one of three routes: thresholding
 * or dithering for a 1-bit target, colour quantizing for 24-bit to indexed, and otherwise one row
 * function chosen by target kind. The 8-bit gray conversion is shared, since the indexed and
 * bilevel routes build on it. Both rasters have their access mode changed for the work and put
 * back at the end.
 */
#include "raster/ie_convert.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/iequantizer.h"

namespace velmora {

// Ordered-dither thresholds, with 0 to 63 appearing once each. ToBilevel indexes it by column
// first, then row, and whitens a pixel whose level exceeds the entry. Gray 128 gives level 32, so
// entries 0 to 31 turn white, half of each 8 x 8 tile.
const uint8_t kDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

// Rounds half to even and clamps into [0, top]; NaN gives 0.
// The product is exact in double, so ties are real ties.
inline int RoundClamp(float v, double scale, int top) {
  const double x = double(v) * scale;
  // Negated on purpose: a comparison with NaN is false, so NaN leaves here along with zero and
  // negatives.
  if (!(x > 0.0)) return 0;
  // Must precede the cast, because converting infinity or a huge value to int is undefined.
  if (x >= double(top)) return top;
  // Half to even relies on the default floating-point rounding mode. With scale 255, 0.5 gives
  // 127.5 and becomes 128.
  return int(std::nearbyint(x));
}

inline float LoadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreFloat(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

inline bool Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The weights sum to 100, so equal channels come back unchanged. The division truncates: pure red
// is 5355 / 100 = 53.
inline int Lum100(int r, int g, int b) { return (r * 21 + g * 71 + b * 8) / 100; }
// The weights sum to 256000, so a gray colour v gives v * 256, the same as the 8-bit gray path in
// ToGray16. White is therefore 65280, not 65535.
inline int Lum16(int r, int g, int b) { return (r * 54272 + g * 182528 + b * 19200) / 1000; }
inline float LumF(int r, int g, int b) { return float((r * 0.2126 + g * 0.7152 + b * 0.0722) / 255.0); }

// Per-source tables built once per conversion.
struct Tables {
  TIEBgr palette[256];
  uint8_t lum8[256];
  uint16_t lum16[256];
  float lumF[256];
};

// Runs for any source kind, but only the ie8Indexed branches read the result. All 256 entries are
// filled so that any index byte has a value.
void BuildTables(TIEBitmap& source, Tables& t) {
  for (int i = 0; i < 256; ++i) {
    const TIEBgr c = source.Palette(i);
    t.palette[i] = c;
    t.lum8[i] = uint8_t(Lum100(c.r, c.g, c.b));
    t.lum16[i] = uint16_t(Lum16(c.r, c.g, c.b));
    t.lumF[i] = LumF(c.r, c.g, c.b);
  }
}

// 8-bit gray of every pixel: L100 of colours, the high byte of 16-bit gray,
// round(v * 255) of floats. The base of the 8-bit gray target and of bilevel rules.
void ToGray8(TIEPixelKind kind, const uint8_t* s, int w, const Tables& t, uint8_t* d) {
  switch (kind) {
    case ie1Bit:
      for (int x = 0; x < w; ++x) d[x] = Bit(s, x) ? 255 : 0;
      break;
    case ie8Indexed:
      for (int x = 0; x < w; ++x) d[x] = t.lum8[s[x]];
      break;
    case ie8Gray:
      std::memcpy(d, s, size_t(w));
      break;
    case ie16Gray:
      // Samples are stored low byte first, so the odd byte is the high one. The low byte is
      // dropped without rounding: 0x80FF gives 0x80.
      for (int x = 0; x < w; ++x) d[x] = s[x * 2 + 1];
      break;
    case ie24Bgr:
      for (int x = 0; x < w; ++x, s += 3) d[x] = uint8_t(Lum100(s[2], s[1], s[0]));
      break;
    case ie32f:
      for (int x = 0; x < w; ++x) d[x] = uint8_t(RoundClamp(LoadFloat(s + x * 4), 255.0, 255));
      break;
    default:
      break;
  }
}

void ToBgr(TIEPixelKind kind, const uint8_t* s, int w, const Tables& t, uint8_t* d) {
  switch (kind) {
    case ie1Bit:
      for (int x = 0; x < w; ++x, d += 3) std::memset(d, Bit(s, x) ? 255 : 0, 3);
      break;
    case ie8Indexed:
      for (int x = 0; x < w; ++x, d += 3) {
        const TIEBgr c = t.palette[s[x]];
        d[0] = c.b;
        d[1] = c.g;
        d[2] = c.r;
      }
      break;
    case ie8Gray:
      for (int x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = s[x];
      break;
    case ie16Gray:
      for (int x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = s[x * 2 + 1];
      break;
    case ie32f:
      for (int x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = uint8_t(RoundClamp(LoadFloat(s + x * 4), 255.0, 255));
      break;
    default:
      break;
  }
}

void ToGray16(TIEPixelKind kind, const uint8_t* s, int w, const Tables& t, uint8_t* d) {
  // Writes the low byte first whatever the host's byte order, matching how the other row functions
  // read 16-bit gray.
  auto put = [d](int x, int v) {
    d[x * 2] = uint8_t(v);
    d[x * 2 + 1] = uint8_t(v >> 8);
  };
  switch (kind) {
    case ie1Bit:
      for (int x = 0; x < w; ++x) put(x, Bit(s, x) ? 65535 : 0);
      break;
    case ie8Indexed:
      for (int x = 0; x < w; ++x) put(x, t.lum16[s[x]]);
      break;
    case ie8Gray:
      // Scaling by 256 puts the level in the high byte, so ToGray8 later recovers it exactly. A
      // 1-bit white becomes 65535 instead.
      for (int x = 0; x < w; ++x) put(x, s[x] * 256);
      break;
    case ie24Bgr:
      for (int x = 0; x < w; ++x, s += 3) put(x, Lum16(s[2], s[1], s[0]));
      break;
    case ie32f:
      for (int x = 0; x < w; ++x) put(x, RoundClamp(LoadFloat(s + x * 4), 65535.0, 65535));
      break;
    default:
      break;
  }
}

void ToFloat(TIEPixelKind kind, const uint8_t* s, int w, const Tables& t, uint8_t* d) {
  switch (kind) {
    case ie1Bit:
      for (int x = 0; x < w; ++x) StoreFloat(d + x * 4, Bit(s, x) ? 1.0f : 0.0f);
      break;
    case ie8Indexed:
      for (int x = 0; x < w; ++x) StoreFloat(d + x * 4, t.lumF[s[x]]);
      break;
    case ie8Gray:
      for (int x = 0; x < w; ++x) StoreFloat(d + x * 4, float(s[x] / 255.0));
      break;
    case ie16Gray:
      // Full scale here is 65535, so 8-bit white that went through 16-bit gray arrives as 65280 /
      // 65535, about 0.996, while the direct path gives 1.0.
      for (int x = 0; x < w; ++x) StoreFloat(d + x * 4, float((s[x * 2] | (s[x * 2 + 1] << 8)) / 65535.0));
      break;
    case ie24Bgr:
      for (int x = 0; x < w; ++x, s += 3) StoreFloat(d + x * 4, LumF(s[2], s[1], s[0]));
      break;
    default:
      break;
  }
}

// Indexes into a gray palette (entry i = i, i, i), or black/white for bilevel rows.
void ToGrayIndex(TIEPixelKind kind, const uint8_t* s, int w, const Tables& t, uint8_t* d) {
  // Bilevel pixels become indexes 0 and 1, not levels 0 and 255, to match the two-entry palette
  // ConvertPixels sets for this case.
  if (kind == ie1Bit) {
    for (int x = 0; x < w; ++x) d[x] = Bit(s, x) ? 1 : 0;
    return;
  }
  ToGray8(kind, s, w, t, d);
}

// Mean threshold over the whole image: per row sum div width, then the sum of the row
// means div height, for red, green and blue.
int MeanThreshold(TIEBitmap& source, const Tables& t, std::vector<uint8_t>& gray) {
  const TIEPixelKind kind = source.PixelKind();
  const int w = source.Width(), h = source.Height();
  if (w <= 0 || h <= 0) return 128;
  int64_t sumR = 0, sumG = 0, sumB = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    // One unavailable row abandons the mean and gives the middle level for the whole picture.
    if (!s) return 128;
    int64_t r = 0, g = 0, b = 0;
    if (kind == ie24Bgr) {
      for (int x = 0; x < w; ++x, s += 3) {
        b += s[0];
        g += s[1];
        r += s[2];
      }
    } else if (kind == ie8Indexed) {
      for (int x = 0; x < w; ++x) {
        const TIEBgr c = t.palette[s[x]];
        b += c.b;
        g += c.g;
        r += c.r;
      }
    } else {
      ToGray8(kind, s, w, t, gray.data());
      for (int x = 0; x < w; ++x) r += gray[size_t(x)];
      g = b = r;
    }
    // Truncating per row and again per picture can land below the plain mean. Gray rows 0, 1 and
    // 1, 2 have row means 0 and 1, so the result is 0 although the overall mean is 1.
    sumR += r / w;
    sumG += g / w;
    sumB += b / w;
  }
  return Lum100(int(sumR / h), int(sumG / h), int(sumB / h));
}

void ToBilevel(TIEBitmap& source, TIEBitmap& dest, const Tables& t, TIEBWConversion rule) {
  const TIEPixelKind kind = source.PixelKind();
  const int w = source.Width(), h = std::min(source.Height(), dest.Height());
  std::vector<uint8_t> gray(size_t(w) + 8);
  // Black stays black even when the mean is 0 (a black picture is not "at the mean").
  const int threshold = rule == ieBwThreshold ? MeanThreshold(source, t, gray) : 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    if (!s) continue;
    ToGray8(kind, s, w, t, gray.data());
    uint8_t* d = dest.ScanLine(y);
    if (!d) continue;
    // The loops below only set bits, so black pixels and the padding bits depend on this clearing.
    std::memset(d, 0, size_t(dest.RowBytes()));
    if (rule == ieBwThreshold) {
      for (int x = 0; x < w; ++x)
        if (gray[size_t(x)] >= threshold && gray[size_t(x)] > 0) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    } else {
      // Levels 0..63 against the matrix: the 8-bit gray of the pixel div 4, which is
      // (R*21+G*71+B*8) div 400 for colour, v div 1024 for 16-bit gray and, for floats,
      // round(v * 255) div 4 so that the whole matrix is reachable.
      for (int x = 0; x < w; ++x)
        if (kDitherMatrix[x & 7][y & 7] < (gray[size_t(x)] >> 2)) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
  }
}

// Reads three bytes per pixel, so the source must be 24-bit, which ConvertPixels checks before
// calling.
void Quantize(TIEBitmap& source, TIEBitmap& dest, int colors) {
  TIEBgr palette[256] = {};
  const TIEQuantizer quantizer(source, colors, -1, palette);
  for (int i = 0; i < 256; ++i) dest.SetPaletteEntry(i, palette[i]);
  const int w = source.Width(), h = std::min(source.Height(), dest.Height());
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = source.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    if (!p || !d) continue;
    for (int x = 0; x < w; ++x, p += 3) {
      // Packs blue into the lowest byte and red into the third: bytes 0x10, 0x20, 0x30 become
      // 0x302010.
      const int index = quantizer.ColorIndex(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
      // A negative index from the quantizer falls back to entry 0.
      d[x] = uint8_t(index < 0 ? 0 : index);
    }
  }
}

}  // namespace

// Null settings mean the mean threshold for 1-bit targets and 256 colours for quantizing.
void ConvertPixels(TIEBitmap& source, TIEBitmap& dest, const TIEBitmap* settings) {
  const TIEPixelKind from = source.PixelKind(), to = dest.PixelKind();
  if (from == ieNoPixels || to == ieNoPixels) return;
  auto tables = std::make_unique<Tables>();
  BuildTables(source, *tables);
  // Saved so that the callers' access modes can be restored once the rows are done.
  const unsigned srcAccess = source.Access(), dstAccess = dest.Access();
  source.SetAccess(iedRead);
  dest.SetAccess(iedWrite);
  const int w = std::min(source.Width(), dest.Width());
  const int h = std::min(source.Height(), dest.Height());

  if (to == ie1Bit) {
    ToBilevel(source, dest, *tables, settings ? settings->BWConversion : ieBwThreshold);
  } else if (to == ie8Indexed && from == ie24Bgr) {
    int colors = settings ? settings->QuantizeColors : 256;
    // The upper limit keeps indexes within one byte and within the 256-entry palette.
    colors = colors < 1 ? 1 : (colors > 256 ? 256 : colors);
    Quantize(source, dest, colors);
  } else {
    if (to == ie8Indexed) {
      // With entry i equal to gray i, ToGrayIndex can store a gray level directly as the index.
      for (int i = 0; i < 256; ++i) dest.SetPaletteEntry(i, TIEBgr{uint8_t(i), uint8_t(i), uint8_t(i)});
      if (from == ie1Bit) {
        dest.SetPaletteEntry(0, TIEBgr{0, 0, 0});
        dest.SetPaletteEntry(1, TIEBgr{255, 255, 255});
        // Clears the gray ramp written just above, since bilevel rows use only the first two
        // entries.
        for (int i = 2; i < 256; ++i) dest.SetPaletteEntry(i, TIEBgr{});
      }
    }
    using RowFn = void (*)(TIEPixelKind, const uint8_t*, int, const Tables&, uint8_t*);
    RowFn fn = nullptr;
    switch (to) {
      case ie8Indexed: fn = ToGrayIndex; break;
      case ie8Gray: fn = ToGray8; break;
      case ie16Gray: fn = ToGray16; break;
      case ie24Bgr: fn = ToBgr; break;
      case ie32f: fn = ToFloat; break;
      default: break;
    }
    // Equal kinds that reach this point have no pixels copied. A 1-bit pair never gets here,
    // because ToBilevel handles every 1-bit target.
    if (fn && from != to) {
      // Same-size rows of another image: the source row stays valid while writing.
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = source.ScanLine(y);
        uint8_t* d = dest.ScanLine(y);
        if (s && d) fn(from, s, w, *tables, d);
      }
    }
  }
  source.SetAccess(srcAccess);
  dest.SetAccess(dstAccess);
}

}  // namespace velmora
