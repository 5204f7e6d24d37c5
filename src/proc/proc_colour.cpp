// Colour operations sample by sample: negative, grey, equalization, red-eye removal.
//
// An indexed picture changes through its palette when the whole picture is meant; with a
// selection it becomes 24-bit first, since only some of the pixels sharing an entry
// change.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "proc/proc_ops.h"
#include "proc/proc_rows.h"

namespace velmora::proc {

namespace {

// Calls fn(row, selectionRow, y) for every row, bands on several threads where the rows
// allow it.
template <class Fn>
void EachRow(TIEBitmap& bitmap, const TIEMask* selection, Fn&& fn) {
  TRows rows(bitmap);
  ForBands(rows.Height(), rows.RowBytes(), rows.Shared(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* row = rows.Lock(y);
      fn(row, selection ? TSelectionRow(selection, y) : TSelectionRow(), y);
      rows.Release(row);
    }
  });
}

// Applies fn to every selected sample of a row of `count` samples of type T, `channels`
// samples to a pixel.
template <class T, class Fn>
void EachSample(uint8_t* row, int width, int channels, const TSelectionRow& sel, Fn&& fn) {
  T* s = reinterpret_cast<T*>(row);
  if (sel.Whole()) {
    const int64_t n = int64_t(width) * channels;
    for (int64_t i = 0; i < n; ++i) s[i] = fn(s[i]);
    return;
  }
  for (int x = 0; x < width; ++x) {
    if (!sel(x)) continue;
    for (int c = 0; c < channels; ++c) s[int64_t(x) * channels + c] = fn(s[int64_t(x) * channels + c]);
  }
}

// Prepares an indexed picture: true when the palette is to be changed (whole picture),
// false after a conversion to 24-bit (selection).
bool PaletteOrConvert(TIEBitmap& bitmap, const TIEMask* selection) {
  if (bitmap.PixelKind() != ie8Indexed) return false;
  if (!selection) return true;
  bitmap.ConvertTo(ie24Bgr);
  return false;
}

// Maps every palette entry through fn(TIEBgr) -> TIEBgr.
template <class Fn>
void MapPalette(TIEBitmap& bitmap, Fn&& fn) {
  for (int i = 0; i < bitmap.PaletteCount(); ++i) bitmap.SetPaletteEntry(i, fn(bitmap.Palette(i)));
}

// --- equalization -----------------------------------------------------------------------

// Level v goes to round((cdf(v) - cdf(lowest level present)) * top / (count - that)), so
// the lowest level present becomes 0 and the highest `top`; a histogram of one level
// (a flat picture) maps every level to itself.
std::vector<uint16_t> EqualizeTable(const std::vector<uint64_t>& histogram, int top) {
  const size_t levels = histogram.size();
  std::vector<uint16_t> map(levels);
  uint64_t total = 0;
  for (uint64_t n : histogram) total += n;
  size_t lowest = 0;
  while (lowest < levels && histogram[lowest] == 0) ++lowest;
  const uint64_t base = lowest < levels ? histogram[lowest] : 0;
  const uint64_t span = total - base;
  uint64_t cdf = 0;
  for (size_t v = 0; v < levels; ++v) {
    cdf += histogram[v];
    if (span == 0) map[v] = uint16_t(v);
    else map[v] = uint16_t(cdf <= base ? 0 : ((cdf - base) * uint64_t(top) * 2 + span) / (2 * span));
  }
  return map;
}

// Float samples are counted in 65536 bins over 0..1.
int FloatBin(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 65535;
  return int(std::lround(v * 65535.0f));
}

// Histograms of each channel over the selected pixels.
template <class T>
std::vector<std::vector<uint64_t>> Histograms(TIEBitmap& bitmap, const TIEMask* selection, int channels,
                                              size_t levels) {
  std::vector<std::vector<uint64_t>> total(static_cast<size_t>(channels), std::vector<uint64_t>(levels));
  std::mutex merge;
  TRows rows(bitmap);
  const int w = rows.Width();
  ForBands(rows.Height(), rows.RowBytes(), rows.Shared(), [&](int first, int last) {
    std::vector<std::vector<uint64_t>> local(static_cast<size_t>(channels), std::vector<uint64_t>(levels));
    for (int y = first; y < last; ++y) {
      uint8_t* row = rows.Lock(y);
      const T* s = reinterpret_cast<const T*>(row);
      const TSelectionRow sel = selection ? TSelectionRow(selection, y) : TSelectionRow();
      for (int x = 0; x < w; ++x) {
        if (!sel(x)) continue;
        for (int c = 0; c < channels; ++c) {
          const T v = s[int64_t(x) * channels + c];
          if constexpr (std::is_same_v<T, float>) ++local[size_t(c)][size_t(FloatBin(v))];
          else ++local[size_t(c)][size_t(v)];
        }
      }
      rows.Release(row);
    }
    std::lock_guard<std::mutex> hold(merge);
    for (int c = 0; c < channels; ++c)
      for (size_t v = 0; v < levels; ++v) total[size_t(c)][v] += local[size_t(c)][v];
  });
  return total;
}

template <class T>
void EqualizeSamples(TIEBitmap& bitmap, const TIEMask* selection, int channels, size_t levels, int top) {
  const auto histograms = Histograms<T>(bitmap, selection, channels, levels);
  std::vector<std::vector<uint16_t>> maps;
  for (const auto& h : histograms) maps.push_back(EqualizeTable(h, top));
  const int w = bitmap.Width();
  EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel, int) {
    T* s = reinterpret_cast<T*>(row);
    for (int x = 0; x < w; ++x) {
      if (!sel(x)) continue;
      for (int c = 0; c < channels; ++c) {
        T& v = s[int64_t(x) * channels + c];
        if constexpr (std::is_same_v<T, float>) v = float(maps[size_t(c)][size_t(FloatBin(v))]) / 65535.0f;
        else v = T(maps[size_t(c)][size_t(v)]);
      }
    }
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------

void NegativePicture(TIEBitmap& bitmap, const TIEMask* selection) {
  if (Empty(bitmap) || SelectsNothing(selection)) return;
  selection = WholeOrMask(selection, bitmap.Width(), bitmap.Height());
  if (PaletteOrConvert(bitmap, selection)) {
    MapPalette(bitmap, [](TIEBgr c) { return TIEBgr{uint8_t(255 - c.b), uint8_t(255 - c.g), uint8_t(255 - c.r)}; });
    return;
  }
  const int w = bitmap.Width();
  switch (bitmap.PixelKind()) {
    case ie1Bit:
      EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel, int) {
        for (int x = 0; x < w; ++x)
          if (sel(x)) SetBit(row, x, !GetBit(row, x));
      });
      break;
    case ie8Gray:
    case ie24Bgr: {
      const int channels = bitmap.PixelKind() == ie24Bgr ? 3 : 1;
      EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel, int) {
        EachSample<uint8_t>(row, w, channels, sel, [](uint8_t v) { return uint8_t(255 - v); });
      });
      break;
    }
    case ie16Gray:
      EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel, int) {
        EachSample<uint16_t>(row, w, 1, sel, [](uint16_t v) { return uint16_t(65535 - v); });
      });
      break;
    case ie32f:
      EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel, int) {
        EachSample<float>(row, w, 1, sel, [](float v) { return 1.0f - v; });
      });
      break;
    default:
      break;
  }
}

// Rec. 601 luma of the stored (gamma-encoded) values, 0.298839 R + 0.586811 G +
// 0.114350 B rounded to the nearest level, in integers (see Luma601). Only 24-bit
// pixels and palettes hold colour; grey and 1-bit pictures are grey already.
void GrayPicture(TIEBitmap& bitmap, const TIEMask* selection) {
  if (Empty(bitmap) || SelectsNothing(selection)) return;
  selection = WholeOrMask(selection, bitmap.Width(), bitmap.Height());
  if (PaletteOrConvert(bitmap, selection)) {
    MapPalette(bitmap, [](TIEBgr c) {
      const uint8_t y = uint8_t(Luma601(c.r, c.g, c.b));
      return TIEBgr{y, y, y};
    });
    return;
  }
  if (bitmap.PixelKind() != ie24Bgr) return;
  const int w = bitmap.Width();
  EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel, int) {
    for (int x = 0; x < w; ++x) {
      if (!sel(x)) continue;
      uint8_t* p = row + int64_t(x) * 3;
      const uint8_t y = uint8_t(Luma601(p[2], p[1], p[0]));
      p[0] = p[1] = p[2] = y;
    }
  });
}

// Each channel separately over the selected pixels. 1-bit pictures hold two levels,
// which equalization maps to themselves.
void EqualizePicture(TIEBitmap& bitmap, const TIEMask* selection) {
  if (Empty(bitmap) || SelectsNothing(selection)) return;
  selection = WholeOrMask(selection, bitmap.Width(), bitmap.Height());
  if (PaletteOrConvert(bitmap, selection)) {
    // The palette's histograms count each entry as often as the pixels use it.
    std::vector<uint64_t> uses(256);
    const int w = bitmap.Width();
    TRows rows(bitmap);
    for (int y = 0; y < rows.Height(); ++y) {
      uint8_t* row = rows.Lock(y);
      for (int x = 0; x < w; ++x) ++uses[row[x]];
      rows.Release(row);
    }
    std::array<std::vector<uint64_t>, 3> histograms;
    for (auto& h : histograms) h.assign(256, 0);
    for (int i = 0; i < 256; ++i) {
      const TIEBgr c = bitmap.Palette(i);
      histograms[0][c.b] += uses[size_t(i)];
      histograms[1][c.g] += uses[size_t(i)];
      histograms[2][c.r] += uses[size_t(i)];
    }
    const auto b = EqualizeTable(histograms[0], 255), g = EqualizeTable(histograms[1], 255),
               r = EqualizeTable(histograms[2], 255);
    MapPalette(bitmap, [&](TIEBgr c) { return TIEBgr{uint8_t(b[c.b]), uint8_t(g[c.g]), uint8_t(r[c.r])}; });
    return;
  }
  switch (bitmap.PixelKind()) {
    case ie8Gray: EqualizeSamples<uint8_t>(bitmap, selection, 1, 256, 255); break;
    case ie24Bgr: EqualizeSamples<uint8_t>(bitmap, selection, 3, 256, 255); break;
    case ie16Gray: EqualizeSamples<uint16_t>(bitmap, selection, 1, 65536, 65535); break;
    case ie32f: EqualizeSamples<float>(bitmap, selection, 1, 65536, 65535); break;
    default: break;
  }
}

// A pixel counts as red-eye when its red exceeds one and a half times the mean m of its
// green and blue and is at least 64; its red becomes m. Grey and 1-bit pictures have
// no red.
void RedEyePicture(TIEBitmap& bitmap, const TIEMask* selection) {
  if (Empty(bitmap) || SelectsNothing(selection)) return;
  selection = WholeOrMask(selection, bitmap.Width(), bitmap.Height());
  auto fix = [](uint8_t& r, uint8_t g, uint8_t b) {
    const int m = (g + b) / 2;
    if (r >= 64 && 2 * r > 3 * m) r = uint8_t(m);
  };
  if (PaletteOrConvert(bitmap, selection)) {
    MapPalette(bitmap, [&](TIEBgr c) {
      fix(c.r, c.g, c.b);
      return c;
    });
    return;
  }
  if (bitmap.PixelKind() != ie24Bgr) return;
  const int w = bitmap.Width();
  EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel, int) {
    for (int x = 0; x < w; ++x) {
      if (!sel(x)) continue;
      uint8_t* p = row + int64_t(x) * 3;
      fix(p[2], p[1], p[0]);
    }
  });
}

}  // namespace velmora::proc
