// 3 x 3 convolution and the preset filters.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "proc/proc_ops.h"
#include "proc/proc_rows.h"

namespace velmora {

namespace {

// The preset kernels, k[0] top-left, rows first. The high-pass kernels sharpen (they sum
// to 1), the low-pass kernels and blur smooth (weights over their sum); edge is the
// Laplacian (sums to 0), emboss a directional difference lifted to middle grey.
constexpr TIEConvolution kPresets[] = {
    {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0},          // 1 blur
    {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0},   // 2 edge
    {{-1, -1, 0, -1, 0, 1, 0, 1, 1}, 1, 128},      // 3 emboss
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0},   // 4 high-pass 1
    {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0},       // 5 high-pass 2
    {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1, 0},       // 6 high-pass 3
    {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},           // 7 low-pass 1
    {{1, 1, 1, 1, 2, 1, 1, 1, 1}, 10, 0},          // 8 low-pass 2
};

// floor(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The kernel with a positive divisor: a negative divisor turns the weights' signs.
struct TKernel {
  int k[9];
  int64_t divisor;
  int bias;
  explicit TKernel(const TIEConvolution& f) {
    // Weights are kept to +-2^20 and the bias to +-2^16, so no sum can wrap.
    const int sign = f.Divisor < 0 ? -1 : 1;
    for (int i = 0; i < 9; ++i) k[i] = std::clamp(f.Kernel[i], -kMaxWeight, kMaxWeight) * sign;
    divisor = f.Divisor == 0 ? 1 : std::abs(int64_t(f.Divisor));
    bias = std::clamp(f.Bias, -65536, 65536);
    for (int b = 0; b <= 14; ++b)
      if (divisor == int64_t(1) << b) shift = b;
  }
  int shift = -1;  // divisor == 1 << shift, for divisors up to 2^14
  static constexpr int kMaxWeight = 1 << 20;
  // The largest sum magnitude over samples up to `top`.
  int64_t Most(int64_t top) const {
    int64_t most = 0;
    for (int w : k) most += std::abs(int64_t(w)) * top;
    return most;
  }
  // round(sum / divisor) with halves upward, plus the bias scaled to `top`.
  int64_t Value(int64_t sum, int64_t top) const {
    return FloorDiv(2 * sum + divisor, 2 * divisor) + int64_t(bias) * top / 255;
  }
};

// Sums of weights times the three rows a, b, c (above, this, below) for samples
// [0, n) of rows with C samples to a pixel; the first and last pixel repeat outward.
// S is the narrowest of int16_t, int32_t and int64_t that holds every possible sum
// (16 bits for the presets: eight lanes to a vector register).
template <int C, class T, class S>
void KernelSums(const TKernel& kr, const T* a, const T* b, const T* c, int64_t n, S* out) {
  const S k0 = kr.k[0], k1 = kr.k[1], k2 = kr.k[2], k3 = kr.k[3], k4 = kr.k[4], k5 = kr.k[5], k6 = kr.k[6],
          k7 = kr.k[7], k8 = kr.k[8];
  auto at = [&](int64_t i, int64_t l, int64_t r) {
    return S(k0 * S(a[l]) + k1 * S(a[i]) + k2 * S(a[r]) + k3 * S(b[l]) + k4 * S(b[i]) + k5 * S(b[r]) +
             k6 * S(c[l]) + k7 * S(c[i]) + k8 * S(c[r]));
  };
  if (n <= C) {
    for (int64_t i = 0; i < n; ++i) out[i] = at(i, i, i);
    return;
  }
  for (int64_t i = 0; i < C; ++i) out[i] = at(i, i, i + C);
  {
    const T *al = a, *am = a + C, *ar = a + 2 * C, *bl = b, *bm = b + C, *br = b + 2 * C;
    const T *cl = c, *cm = c + C, *cr = c + 2 * C;
    S* o = out + C;
    const int64_t inner = n - 2 * C;
    for (int64_t i = 0; i < inner; ++i)
      o[i] = S(k0 * S(al[i]) + k1 * S(am[i]) + k2 * S(ar[i]) + k3 * S(bl[i]) + k4 * S(bm[i]) + k5 * S(br[i]) +
               k6 * S(cl[i]) + k7 * S(cm[i]) + k8 * S(cr[i]));
  }
  for (int64_t i = n - C; i < n; ++i) out[i] = at(i, i - C, i);
}

// One 8-bit filter: the sums' whole range maps through a table, when the table is small.
struct TByteTable {
  int32_t low = 0;
  std::vector<uint8_t> values;
  bool Build(const TKernel& kr) {
    int64_t pos = 0, neg = 0;
    for (int w : kr.k) (w > 0 ? pos : neg) += int64_t(w) * 255;
    if (pos - neg > (1 << 22)) return false;
    low = int32_t(neg);
    values.resize(size_t(pos - neg + 1));
    for (int64_t s = neg; s <= pos; ++s)
      values[size_t(s - neg)] = uint8_t(std::clamp<int64_t>(kr.Value(s, 255), 0, 255));
    return true;
  }
};

template <class T>
struct TSampleTraits;
template <>
struct TSampleTraits<uint8_t> {
  static constexpr int64_t kTop = 255;
};
template <>
struct TSampleTraits<uint16_t> {
  static constexpr int64_t kTop = 65535;
};

// Filters row y into `dest` from copies or live rows of the original above, at and below.
template <int C, class T, class S>
void FilterRow(const TKernel& kr, const TByteTable* table, const uint8_t* above, const uint8_t* at,
               const uint8_t* below, int width, std::vector<S>& sums, uint8_t* dest) {
  const int64_t n = int64_t(width) * C;
  if constexpr (std::is_same_v<T, float>) {
    const float* a = reinterpret_cast<const float*>(above);
    const float* b = reinterpret_cast<const float*>(at);
    const float* c = reinterpret_cast<const float*>(below);
    float* d = reinterpret_cast<float*>(dest);
    const int* k = kr.k;
    const float scale = 1.0f / float(kr.divisor), bias = float(kr.bias) / 255.0f;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t l = i > 0 ? i - 1 : i, r = i + 1 < n ? i + 1 : i;
      const float s = k[0] * a[l] + k[1] * a[i] + k[2] * a[r] + k[3] * b[l] + k[4] * b[i] + k[5] * b[r] +
                      k[6] * c[l] + k[7] * c[i] + k[8] * c[r];
      d[i] = std::clamp(s * scale + bias, 0.0f, 1.0f);
    }
  } else {
    KernelSums<C, T, S>(kr, reinterpret_cast<const T*>(above), reinterpret_cast<const T*>(at),
                  reinterpret_cast<const T*>(below), n, sums.data());
    T* d = reinterpret_cast<T*>(dest);
    constexpr bool kBytes = std::is_same_v<T, uint8_t> && std::is_same_v<S, int16_t>;
    if (kBytes && kr.shift >= 0) {
      // A divisor of 2^shift: rounding and dividing is adding half and shifting.
      const int half = (1 << kr.shift) >> 1, shift = kr.shift, bias = kr.bias;
      for (int64_t i = 0; i < n; ++i) d[i] = T(std::clamp(((int(sums[size_t(i)]) + half) >> shift) + bias, 0, 255));
    } else if (table) {
      const uint8_t* v = table->values.data();
      const int32_t low = table->low;
      for (int64_t i = 0; i < n; ++i) d[i] = v[int32_t(sums[size_t(i)]) - low];
    } else {
      constexpr int64_t top = TSampleTraits<T>::kTop;
      for (int64_t i = 0; i < n; ++i) d[i] = T(std::clamp<int64_t>(kr.Value(sums[size_t(i)], top), 0, top));
    }
  }
}

// Puts back the pixels a selection leaves out, from the row's original.
void KeepUnselected(uint8_t* row, const uint8_t* original, int width, int pixelBytes, const proc::TSelectionRow& sel) {
  for (int x = 0; x < width; ++x)
    if (!sel(x)) std::memcpy(row + int64_t(x) * pixelBytes, original + int64_t(x) * pixelBytes, size_t(pixelBytes));
}

template <int C, class T, class S>
void ConvolveRows(TIEBitmap& bitmap, const TKernel& kr, const TIEMask* selection) {
  proc::TRows rows(bitmap);
  const int w = rows.Width(), h = rows.Height();
  const size_t bytes = size_t(rows.RowBytes());
  const int pixelBytes = C * int(sizeof(T));
  TByteTable tableStore;
  const TByteTable* table = (std::is_same_v<T, uint8_t> && tableStore.Build(kr)) ? &tableStore : nullptr;
  // A band reads the row above its first and the row below its last, which the
  // neighbouring bands write: those are copied before any band starts.
  const std::vector<proc::TBand> bands = proc::Bands(h, int64_t(bytes), rows.Shared());
  std::vector<std::vector<uint8_t>> above(bands.size()), below(bands.size());
  auto copyRow = [&](int y, std::vector<uint8_t>& to) {
    to.resize(bytes);
    uint8_t* row = rows.Lock(y);
    std::memcpy(to.data(), row, bytes);
    rows.Release(row);
  };
  for (size_t i = 0; i < bands.size(); ++i) {
    if (bands[i].first > 0) copyRow(bands[i].first - 1, above[i]);
    if (bands[i].last < h) copyRow(bands[i].last, below[i]);
  }
  proc::RunBands(bands, [&](int band) {
    const int first = bands[size_t(band)].first, last = bands[size_t(band)].last;
    std::vector<uint8_t> prev = std::move(above[size_t(band)]), cur(bytes);
    prev.resize(bytes);
    std::vector<S> sums(size_t(w) * C);
    for (int y = first; y < last; ++y) {
      uint8_t* row = rows.Lock(y);
      std::memcpy(cur.data(), row, bytes);
      uint8_t* live = nullptr;
      const uint8_t* next = cur.data();
      if (y + 1 < last) next = live = rows.Lock(y + 1);
      else if (y + 1 < h) next = below[size_t(band)].data();
      const uint8_t* prevRow = y > 0 ? prev.data() : cur.data();
      FilterRow<C, T, S>(kr, table, prevRow, cur.data(), next, w, sums, row);
      if (selection) KeepUnselected(row, cur.data(), w, pixelBytes, proc::TSelectionRow(selection, y));
      if (live) rows.Release(live);
      rows.Release(row);
      std::swap(prev, cur);
    }
  });
}

}  // namespace

void Convolve3x3(TIEBitmap& bitmap, const TIEConvolution& filter, const TIEMask* selection) {
  if (proc::Empty(bitmap) || proc::SelectsNothing(selection)) return;
  selection = proc::WholeOrMask(selection, bitmap.Width(), bitmap.Height());
  // Filtering makes levels a 1-bit picture and colours a palette do not hold.
  if (bitmap.PixelKind() == ie1Bit) bitmap.ConvertTo(ie8Gray);
  if (bitmap.PixelKind() == ie8Indexed) bitmap.ConvertTo(ie24Bgr);
  const TKernel kernel(filter);
  const int64_t most8 = kernel.Most(255), most16 = kernel.Most(65535);
  switch (bitmap.PixelKind()) {
    case ie8Gray:
      if (most8 <= INT16_MAX) ConvolveRows<1, uint8_t, int16_t>(bitmap, kernel, selection);
      else if (most8 <= INT32_MAX) ConvolveRows<1, uint8_t, int32_t>(bitmap, kernel, selection);
      else ConvolveRows<1, uint8_t, int64_t>(bitmap, kernel, selection);
      break;
    case ie24Bgr:
      if (most8 <= INT16_MAX) ConvolveRows<3, uint8_t, int16_t>(bitmap, kernel, selection);
      else if (most8 <= INT32_MAX) ConvolveRows<3, uint8_t, int32_t>(bitmap, kernel, selection);
      else ConvolveRows<3, uint8_t, int64_t>(bitmap, kernel, selection);
      break;
    case ie16Gray:
      if (most16 <= INT32_MAX) ConvolveRows<1, uint16_t, int32_t>(bitmap, kernel, selection);
      else ConvolveRows<1, uint16_t, int64_t>(bitmap, kernel, selection);
      break;
    case ie32f: ConvolveRows<1, float, int32_t>(bitmap, kernel, selection); break;
    default: break;
  }
}

const TIEConvolution* PresetFilter(int preset) {
  if (preset < fpBlur || preset > fpLowPass2) return nullptr;
  return &kPresets[preset - fpBlur];
}

}  // namespace velmora
