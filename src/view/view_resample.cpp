#include "view/view_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::view {

namespace {

double Kernel(TResampleFilter filter, double distance) {
  distance = std::fabs(distance);
  if (distance >= 1.0) return 0.0;
  if (filter == rfHermite) return (2.0 * distance - 3.0) * distance * distance + 1.0;
  return 1.0 - distance;  // triangle
}

// Scales the weights of one output pixel to integers that add up to exactly 256.
void StoreWeights(const double* w, int n, uint16_t* out) {
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += w[k];
  if (sum <= 0) {
    for (int k = 0; k < n; ++k) out[k] = 0;
    out[0] = 256;
    return;
  }
  int total = 0, largest = 0;
  for (int k = 0; k < n; ++k) {
    out[k] = uint16_t(std::lround(w[k] / sum * 256.0));
    total += out[k];
    if (out[k] > out[largest]) largest = k;
  }
  out[largest] = uint16_t(out[largest] + 256 - total);
}

inline uint32_t Premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
}

// Pixel x of a raster row as opaque 0xFFRRGGBB.
inline uint32_t FetchPixel(TIEPixelKind kind, const TIEBitmap& image, const uint8_t* row, int x) {
  switch (kind) {
    case ie1Bit:
      return (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
    case ie8Indexed: {
      const TIEBgr c = image.Palette(row[x]);
      return 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    }
    case ie8Gray: {
      const uint32_t v = row[x];
      return 0xFF000000u | (v << 16) | (v << 8) | v;
    }
    case ie16Gray: {
      const uint32_t v = row[x * 2 + 1];  // high byte of the little-endian word
      return 0xFF000000u | (v << 16) | (v << 8) | v;
    }
    case ie24Bgr: {
      const uint8_t* p = row + x * 3;
      return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    case ie32f: {
      float f;
      std::memcpy(&f, row + x * 4, 4);
      if (!(f >= 0.0f)) f = 0.0f;  // also NaN
      const uint32_t v = uint32_t(std::lround(std::min(f, 1.0f) * 255.0f));
      return 0xFF000000u | (v << 16) | (v << 8) | v;
    }
    default:
      return 0xFF000000u;
  }
}

inline int AlphaAt(const TIEBitmap& plane, const uint8_t* row, int x) {
  if (plane.PixelKind() == ie1Bit) return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  return row[x];
}

// The distinct source columns of a set of taps, and each tap's place among them.
struct ColumnSet {
  std::vector<int> columns;
  std::vector<int> slot;  // per tap
};

ColumnSet Compact(const AxisTaps& taps) {
  ColumnSet set;
  set.columns = taps.index;
  std::sort(set.columns.begin(), set.columns.end());
  set.columns.erase(std::unique(set.columns.begin(), set.columns.end()), set.columns.end());
  set.slot.resize(taps.index.size());
  for (size_t i = 0; i < taps.index.size(); ++i)
    set.slot[i] = int(std::lower_bound(set.columns.begin(), set.columns.end(), taps.index[i]) -
                      set.columns.begin());
  return set;
}

// Reads the needed columns of one source row as premultiplied ARGB.
class RowReader {
 public:
  RowReader(TIEBitmap& image, bool useAlpha, const std::vector<int>& columns)
      : image_(image), kind_(image.PixelKind()), columns_(columns),
        alpha_(useAlpha ? &image.AlphaChannel() : nullptr) {
    contiguous_ = !columns.empty() && columns.back() - columns.front() + 1 == int(columns.size());
    alphaRow_.resize(columns.size());
  }

  void Read(int row, uint32_t* out) {
    const size_t n = columns_.size();
    if (alpha_) {
      // The alpha plane is read before the pixels: a temporary-file raster hands out one
      // mapped row at a time.
      const uint8_t* arow = alpha_->ScanLine(row);
      for (size_t i = 0; i < n; ++i) alphaRow_[i] = uint8_t(AlphaAt(*alpha_, arow, columns_[i]));
    }
    const uint8_t* src = image_.ScanLine(row);
    if (contiguous_ && kind_ == ie24Bgr) {
      const uint8_t* p = src + columns_.front() * 3;
      for (size_t i = 0; i < n; ++i, p += 3)
        out[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    } else {
      for (size_t i = 0; i < n; ++i) out[i] = FetchPixel(kind_, image_, src, columns_[i]);
    }
    if (alpha_) {
      for (size_t i = 0; i < n; ++i) {
        const uint32_t p = out[i];
        out[i] = Premultiply((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, alphaRow_[i]);
      }
    }
  }

 private:
  TIEBitmap& image_;
  TIEPixelKind kind_;
  const std::vector<int>& columns_;
  TIEBitmap* alpha_;
  bool contiguous_ = false;
  std::vector<uint8_t> alphaRow_;
};

// A few recently used rows, each computed once: later output rows need rows at or after
// the ones kept. The least recently used slot is reused, never one used for the current
// output row (the cache has more slots than one row has taps).
template <typename T>
class RowCache {
 public:
  RowCache(int slots, size_t width)
      : rows_(size_t(slots), -1), used_(size_t(slots), 0), data_(size_t(slots) * width), width_(width) {}
  // Returns the buffer of `row` and whether it already holds the row.
  std::pair<T*, bool> Get(int row, uint64_t stamp) {
    size_t victim = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i] == row) {
        used_[i] = stamp;
        return {data_.data() + i * width_, true};
      }
      if (used_[i] < used_[victim]) victim = i;
    }
    rows_[victim] = row;
    used_[victim] = stamp;
    return {data_.data() + victim * width_, false};
  }

 private:
  std::vector<int> rows_;
  std::vector<uint64_t> used_;
  std::vector<T> data_;
  size_t width_;
};

void RenderNearest(TIEBitmap& image, bool useAlpha, const AxisTaps& columns, const AxisTaps& rows,
                   uint32_t* dst, int stride) {
  const ColumnSet set = Compact(columns);
  RowReader reader(image, useAlpha, set.columns);
  std::vector<uint32_t> line(set.columns.size());
  const int w = columns.Count(), h = rows.Count();
  const bool direct = int(set.columns.size()) == w;  // one source column per output column
  int previous = -1;
  for (int j = 0; j < h; ++j) {
    uint32_t* out = dst + size_t(j) * size_t(stride);
    const int row = rows.index[size_t(j)];
    if (row == previous) {
      std::memcpy(out, out - stride, size_t(w) * 4);
      continue;
    }
    previous = row;
    if (direct) {
      reader.Read(row, out);
    } else {
      reader.Read(row, line.data());
      for (int i = 0; i < w; ++i) out[i] = line[size_t(set.slot[size_t(i)])];
    }
  }
}

// Channels of a premultiplied pixel in four 16-bit lanes (a, r, g, b from the top), so one
// multiply weighs all four: a lane never exceeds 255 x 256.
inline uint64_t Spread(uint32_t p) {
  return (uint64_t(p >> 24) << 48) | (uint64_t((p >> 16) & 0xFF) << 32) | (uint64_t((p >> 8) & 0xFF) << 16) |
         uint64_t(p & 0xFF);
}

constexpr uint64_t kEvenLanes = 0x0000FFFF0000FFFFull;  // r and b as 32-bit lanes
constexpr uint64_t kLaneRounding = 0x0000800000008000ull;

void RenderFiltered(TIEBitmap& image, bool useAlpha, const AxisTaps& columns, const AxisTaps& rows,
                    uint32_t* dst, int stride) {
  const ColumnSet set = Compact(columns);
  RowReader reader(image, useAlpha, set.columns);
  const int w = columns.Count(), h = rows.Count();
  const int tx = columns.taps, ty = rows.taps;
  std::vector<uint32_t> line(set.columns.size());
  std::vector<uint64_t> spread(set.columns.size());
  // Horizontally resampled rows, in 16-bit lanes (the weights add up to 256).
  RowCache<uint64_t> cache(2 * ty + 2, size_t(w));
  std::vector<const uint64_t*> taps(static_cast<size_t>(ty), nullptr);
  const int* slots = set.slot.data();
  const uint16_t* xWeights = columns.weight.data();
  for (int j = 0; j < h; ++j) {
    for (int k = 0; k < ty; ++k) {
      const int row = rows.index[size_t(j * ty + k)];
      auto [buf, ready] = cache.Get(row, uint64_t(j) + 1);
      if (!ready) {
        reader.Read(row, line.data());
        for (size_t i = 0; i < line.size(); ++i) spread[i] = Spread(line[i]);
        for (int i = 0; i < w; ++i) {
          uint64_t acc = 0;
          const size_t first = size_t(i) * size_t(tx);
          for (int t = 0; t < tx; ++t) acc += uint64_t(xWeights[first + t]) * spread[size_t(slots[first + t])];
          buf[i] = acc;
        }
      }
      taps[size_t(k)] = buf;
    }
    uint32_t* out = dst + size_t(j) * size_t(stride);
    const uint16_t* weights = rows.weight.data() + size_t(j * ty);
    for (int i = 0; i < w; ++i) {
      uint64_t even = kLaneRounding, odd = kLaneRounding;  // r, b and a, g in 32-bit lanes
      for (int k = 0; k < ty; ++k) {
        const uint64_t p = taps[size_t(k)][i];
        const uint64_t wt = weights[k];
        even += wt * (p & kEvenLanes);
        odd += wt * ((p >> 16) & kEvenLanes);
      }
      const uint32_t a = std::min<uint32_t>(uint32_t(odd >> 48), 255);
      // Premultiplied channels never exceed alpha.
      const uint32_t r = std::min(uint32_t(even >> 48), a);
      const uint32_t g = std::min(uint32_t((odd & 0xFFFFFFFFu) >> 16), a);
      const uint32_t b = std::min(uint32_t((even & 0xFFFFFFFFu) >> 16), a);
      out[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
}

}  // namespace

AxisTaps BuildAxisTaps(int sourceLength, double scale, int first, int count, TResampleFilter filter) {
  AxisTaps axis;
  if (sourceLength <= 0 || count <= 0 || !(scale > 0)) {
    axis.taps = 1;
    return axis;
  }
  const int last = sourceLength - 1;
  auto clampIndex = [last](double v) {
    if (!(v > 0)) return 0;
    return v >= last ? last : int(v);
  };
  if (filter == rfNone) {
    axis.taps = 1;
    axis.index.resize(size_t(count));
    axis.weight.assign(size_t(count), 256);
    for (int i = 0; i < count; ++i) axis.index[size_t(i)] = clampIndex(std::floor((first + i + 0.5) / scale));
    return axis;
  }
  const bool shrink = scale < 1.0;
  const double radius = shrink ? 1.0 / scale : 1.0;  // filter reach in source pixels
  axis.taps = shrink ? std::clamp(int(std::ceil(2.0 * radius)), 2, kMaxShrinkTaps) : 2;
  axis.index.resize(size_t(count) * size_t(axis.taps));
  axis.weight.resize(axis.index.size());
  double w[kMaxShrinkTaps];
  for (int i = 0; i < count; ++i) {
    const double centre = (first + i + 0.5) / scale - 0.5;  // in source pixel centres
    int* idx = axis.index.data() + size_t(i) * size_t(axis.taps);
    if (!shrink) {
      const double base = std::floor(centre);
      const double t = centre - base;
      idx[0] = clampIndex(base);
      idx[1] = clampIndex(base + 1);
      w[0] = Kernel(filter, t);
      w[1] = Kernel(filter, 1.0 - t);
    } else {
      // Samples spread evenly over the footprint, weighted by the kernel stretched to it.
      for (int k = 0; k < axis.taps; ++k) {
        const double offset = radius * (-1.0 + (2.0 * k + 1.0) / axis.taps);
        idx[k] = clampIndex(std::floor(centre + offset + 0.5));
        w[k] = Kernel(filter, offset / radius);
      }
    }
    StoreWeights(w, axis.taps, axis.weight.data() + size_t(i) * size_t(axis.taps));
  }
  return axis;
}

void RenderZoomed(TIEBitmap& image, bool useAlpha, const AxisTaps& columns, const AxisTaps& rows,
                  uint32_t* dst, int stride) {
  if (columns.Count() <= 0 || rows.Count() <= 0 || image.PixelKind() == ieNoPixels) return;
  // Drawing only reads: a temporary-file raster then need not write rows back.
  TIEBitmap* alpha = useAlpha ? &image.AlphaChannel() : nullptr;
  const unsigned access = image.Access(), alphaAccess = alpha ? alpha->Access() : 0;
  image.SetAccess(iedRead);
  if (alpha) alpha->SetAccess(iedRead);
  if (columns.taps == 1 && rows.taps == 1) {
    RenderNearest(image, useAlpha, columns, rows, dst, stride);
  } else {
    RenderFiltered(image, useAlpha, columns, rows, dst, stride);
  }
  image.SetAccess(access);
  if (alpha) alpha->SetAccess(alphaAccess);
}

}  // namespace velmora::view

namespace velmora::view {
void ReadRow(TIEBitmap& image, int row, uint32_t* out) {
  const TIEPixelKind kind = image.PixelKind();
  const int w = image.Width();
  if (kind == ieNoPixels || row < 0 || row >= image.Height()) return;
  const uint8_t* src = image.ScanLine(row);
  for (int x = 0; x < w; ++x) out[x] = FetchPixel(kind, image, src, x);
}
}  // namespace velmora::view
