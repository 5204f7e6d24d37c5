/*
 * Stretches a raster and its alpha plane to a new size, by picking nearest pixels or by a triangle
 * filter applied to rows and then columns. StretchBitmap first makes a private copy where one is
 * needed, stretches alpha into a raster of its own, then stretches the colour. Alpha is installed
 * last because allocating the destination discards its plane. Both filter passes read fixed-point
 * weights from TriangleTaps and meet in an intermediate raster that has the new width and the old
 * height.
 */
#include "raster/ie_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/ie_bits.h"

namespace velmora {

namespace {

// What the stretched plane holds decides its flag, whatever the source's said.
bool EveryPixelOpaque(TIEBitmap& plane) {
  // Stops at the first pixel that is not opaque; a plane without pixels counts as opaque.
  const int w = plane.Width(), h = plane.Height();
  const bool bits = plane.PixelKind() == ie1Bit;
  bool opaque = true;
  for (int y = 0; opaque && y < h; ++y) {
    const uint8_t* row = plane.ScanLine(y);
    for (int x = 0; opaque && x < w; ++x) opaque = bits ? RowBit(row, x) : row[x] == 255;
  }
  return opaque;
}

// Source index of each destination index, sampling at pixel centres.
std::vector<int> NearestMap(int from, int to) {
  // Shrinking 4 to 2 gives indices 1 and 3; enlarging 2 to 4 gives 0, 0, 1, 1.
  std::vector<int> map(size_t(std::max(to, 0)));
  for (int i = 0; i < to; ++i)
    map[size_t(i)] = int(std::min<int64_t>((int64_t(2 * i + 1) * from) / (int64_t(2) * to), from - 1));
  return map;
}

void StretchNearest(TIEBitmap& source, TIEBitmap& dest, int w, int h) {
  const TIEPixelKind kind = source.PixelKind();
  dest.Allocate(w, h, kind);
  if (source.Width() <= 0 || source.Height() <= 0) return;
  for (int i = 0; i < source.PaletteCount() && i < dest.PaletteCount(); ++i) dest.SetPaletteEntry(i, source.Palette(i));
  const std::vector<int> xs = NearestMap(source.Width(), w), ys = NearestMap(source.Height(), h);
  const int bytes = BitsPerPixelOf(kind) / 8;
  std::vector<uint8_t> row(size_t(source.RowBytes()));
  int loaded = -1;
  for (int y = 0; y < h; ++y) {
    // Neighbouring output rows often share a source row when enlarging, so the copy in row is
    // refreshed just when the source index changes.
    if (ys[size_t(y)] != loaded) {
      const uint8_t* s = source.ScanLine(ys[size_t(y)]);
      if (!s) continue;
      std::memcpy(row.data(), s, row.size());
      loaded = ys[size_t(y)];
    }
    uint8_t* d = dest.ScanLine(y);
    if (!d) continue;
    if (kind == ie1Bit) {
      // The loop below only sets bits, so the row has to start out black.
      std::memset(d, 0, size_t(dest.RowBytes()));
      for (int x = 0; x < w; ++x) {
        const int sx = xs[size_t(x)];
        if ((row[size_t(sx >> 3)] >> (7 - (sx & 7))) & 1) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    } else {
      for (int x = 0; x < w; ++x) std::memcpy(d + int64_t(x) * bytes, &row[size_t(xs[size_t(x)]) * bytes], size_t(bytes));
    }
  }
}

// Triangle-filter taps of one axis in 14-bit fixed point; the support widens when
// shrinking so that every source pixel contributes.
struct Taps {
  std::vector<int> first, count, weights;
  int maxCount = 0;
};
constexpr int kWeightBits = 14;

// Shrinking 4 to 2 gives scale and support 2. Output 0 has its centre at 0.5 and takes source
// pixels 0, 1 and 2 with raw weights 0.75, 0.75 and 0.25. Scaled they round to 7022, 7022 and
// 2341, one more than 16384, so the last becomes 2340.
Taps TriangleTaps(int from, int to) {
  Taps t;
  const double scale = double(from) / to;
  // Support never falls below 1, so enlarging blends between neighbouring source pixels.
  const double support = std::max(1.0, scale);
  t.first.resize(size_t(to));
  t.count.resize(size_t(to));
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    const int lo = std::max(0, int(std::floor(centre - support)) + 1);
    const int hi = std::min(from - 1, int(std::ceil(centre + support)) - 1);
    std::vector<double> w;
    double sum = 0;
    for (int s = lo; s <= hi; ++s) {
      const double v = std::max(0.0, 1.0 - std::abs(s - centre) / support);
      w.push_back(v);
      sum += v;
    }
    int start = lo;
    // With no usable weight the nearest source pixel is taken at full weight, which also avoids a
    // division by zero.
    if (w.empty() || sum <= 0) {
      start = std::clamp(int(std::lround(centre)), 0, from - 1);
      w.assign(1, 1.0);
      sum = 1;
    }
    t.first[size_t(i)] = start;
    t.count[size_t(i)] = int(w.size());
    t.maxCount = std::max(t.maxCount, int(w.size()));
    int total = 0;
    for (size_t k = 0; k < w.size(); ++k) {
      const int q = int(std::lround(w[k] / sum * (1 << kWeightBits)));
      t.weights.push_back(q);
      total += q;
    }
    t.weights.back() += (1 << kWeightBits) - total;  // weights sum to exactly one
  }
  return t;
}

inline uint8_t Clamp8(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Filtered stretch of 8-bit samples with `channels` per pixel (3 for colour, 1 for alpha).
void StretchFiltered(TIEBitmap& source, TIEBitmap& dest, int w, int h, int channels) {
  const int sw = source.Width(), sh = source.Height();
  if (sw <= 0 || sh <= 0) {
    dest.Allocate(w, h, channels == 3 ? ie24Bgr : ie8Gray);
    return;
  }
  const Taps tx = TriangleTaps(sw, w), ty = TriangleTaps(sh, h);
  // Horizontal pass into a raster of its own (it may live in a temporary file too).
  TIEBitmap middle;
  middle.Allocate(w, sh, channels == 3 ? ie24Bgr : ie8Gray);
  for (int y = 0; y < sh; ++y) {
    const uint8_t* s = source.ScanLine(y);
    uint8_t* d = middle.ScanLine(y);
    if (!s || !d) continue;
    size_t k = 0;
    for (int x = 0; x < w; ++x) {
      const int first = tx.first[size_t(x)], n = tx.count[size_t(x)];
      for (int c = 0; c < channels; ++c) {
        int acc = 0;
        for (int j = 0; j < n; ++j) acc += tx.weights[k + size_t(j)] * s[(first + j) * channels + c];
        // Adding half a unit before the shift rounds to nearest. Because the weights total 16384,
        // a flat area keeps its value: 255 * 16384 + 8192 shifted right by 14 is 255 again.
        d[x * channels + c] = Clamp8((acc + (1 << (kWeightBits - 1))) >> kWeightBits);
      }
      k += size_t(n);
    }
  }
  dest.Allocate(w, h, channels == 3 ? ie24Bgr : ie8Gray);
  std::vector<int> acc(size_t(w) * channels);
  std::vector<uint8_t*> rows(size_t(ty.maxCount));
  size_t k = 0;
  for (int y = 0; y < h; ++y) {
    const int first = ty.first[size_t(y)], n = ty.count[size_t(y)];
    std::fill(acc.begin(), acc.end(), 0);
    for (int j = 0; j < n; ++j) {
      // Source rows are summed one at a time, because a row from a temporary file is valid only
      // until the next ScanLine call on that raster.
      const uint8_t* m = middle.ScanLine(first + j);
      if (!m) continue;
      const int weight = ty.weights[k + size_t(j)];
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += weight * m[i];
    }
    // The weights of all output rows lie end to end, so k must advance even when the destination
    // row is unavailable and skipped.
    k += size_t(n);
    uint8_t* d = dest.ScanLine(y);
    if (!d) continue;
    for (size_t i = 0; i < acc.size(); ++i) d[i] = Clamp8((acc[i] + (1 << (kWeightBits - 1))) >> kWeightBits);
  }
}

}  // namespace

void StretchBitmap(TIEBitmap& source, TIEBitmap& dest, int newWidth, int newHeight, bool filtered) {
  if (source.PixelKind() == ieNoPixels || source.Width() <= 0 || source.Height() <= 0 || newWidth <= 0 ||
      newHeight <= 0)
    return;
  // Work from a copy when the destination is the source or the filter needs colour.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* from = &source;
  // Allocating the destination frees its pixels, so stretching in place needs a copy. The filter
  // reads three bytes per pixel, which is why other kinds are converted first.
  if (&dest == &source || (filtered && source.PixelKind() != ie24Bgr)) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(source);
    if (filtered) copy->ConvertTo(ie24Bgr);
    from = copy.get();
  }
  // A plane that a mask left empty, or of a kind other than 1 or 8 bits, says nothing.
  const bool hasAlpha = from->HasAlphaChannel() && from->AlphaChannel().Width() > 0 &&
                        from->AlphaChannel().Height() > 0 &&
                        (from->AlphaChannel().PixelKind() == ie8Gray || from->AlphaChannel().PixelKind() == ie1Bit);
  std::unique_ptr<TIEBitmap> alpha;
  if (hasAlpha) {
    alpha = std::make_unique<TIEBitmap>();
    TIEBitmap& plane = from->AlphaChannel();
    // A 1-bit plane takes the nearest-pixel path even in a filtered stretch and so stays 1-bit.
    if (filtered && plane.PixelKind() == ie8Gray) StretchFiltered(plane, *alpha, newWidth, newHeight, 1);
    else StretchNearest(plane, *alpha, newWidth, newHeight);
  }
  const TIEBWConversion bw = from->BWConversion;
  if (filtered) StretchFiltered(*from, dest, newWidth, newHeight, 3);
  else StretchNearest(*from, dest, newWidth, newHeight);
  dest.BWConversion = bw;
  if (alpha) {
    TIEBitmap& plane = dest.AlphaChannel();
    plane.Assign(*alpha);
    plane.SetAlphaFull(EveryPixelOpaque(plane));
  } else {
    dest.RemoveAlphaChannel();
  }
}

}  // namespace velmora
