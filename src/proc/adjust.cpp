// The adjustment operations (see adjust.h for their definitions).
//
// Per-sample corrections run through look-up tables on 8-bit and 16-bit samples and
// through the palette of an indexed picture. Equalization, the filters, morphology and FFT
// filtering of 8-bit grey and 24-bit pictures work on their bytes, giving what the float
// planes give. Everything else works on float planes, one per channel, in 8-bit units
// (0..255; 16-bit and float samples keep their precision as fractions), and stores the
// result back into the picture's own kind, rounded, for the selected pixels only.
#include "proc/adjust.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#include "proc/proc_ops.h"
#include "proc/proc_rows.h"

namespace velmora {

namespace {

using proc::GetBit;
using proc::SetBit;
using proc::TRows;
using proc::TSelectionRow;

constexpr double kPi = 3.14159265358979323846;

// The cancel flag of the operation running on this thread; bands started from it take
// the pointer along.
thread_local const std::atomic<bool>* tCancel = nullptr;

bool Cancelled() { return tCancel && tCancel->load(std::memory_order_relaxed); }

// Runs fn(y) for y in [0, count), in bands on several threads; stops early when the
// operation is cancelled.
template <class Fn>
void ParallelRows(int count, int64_t bytesPerRow, Fn&& fn) {
  const std::atomic<bool>* cancel = tCancel;
  proc::ForBands(count, bytesPerRow, true, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return;
      fn(y);
    }
  });
}

// Calls fn(row, selectionRow) for every row of the picture.
template <class Fn>
void EachRow(TIEBitmap& bitmap, const TIEMask* selection, Fn&& fn) {
  TRows rows(bitmap);
  const std::atomic<bool>* cancel = tCancel;
  proc::ForBands(rows.Height(), rows.RowBytes(), rows.Shared(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return;
      uint8_t* row = rows.Lock(y);
      fn(row, selection ? TSelectionRow(selection, y) : TSelectionRow());
      rows.Release(row);
    }
  });
}

// Common start: false when there is nothing to do; else the selection (null for all).
bool Start(TIEBitmap& bitmap, const TIEMask*& selection) {
  if (proc::Empty(bitmap) || proc::SelectsNothing(selection)) return false;
  selection = proc::WholeOrMask(selection, bitmap.Width(), bitmap.Height());
  return true;
}

// 1-bit pictures become 8-bit grey and indexed ones 24-bit, unless a 1-bit picture may
// stay two-level.
void WidenKind(TIEBitmap& bitmap, bool keepBinary = false) {
  if (bitmap.PixelKind() == ie1Bit && !keepBinary) bitmap.ConvertTo(ie8Gray);
  if (bitmap.PixelKind() == ie8Indexed) bitmap.ConvertTo(ie24Bgr);
}

// A sample that is not a number (a float picture may hold one) counts as 0.
inline double Clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
inline uint8_t To8(double v01) { return uint8_t(std::floor(Clamp01(v01) * 255.0 + 0.5)); }
inline uint16_t To16(double v01) { return uint16_t(std::floor(Clamp01(v01) * 65535.0 + 0.5)); }

// --- per-sample corrections ---------------------------------------------------------------

// map(channel, v): channel 2 red, 1 green, 0 blue (the raster's order), -1 a grey sample;
// v and the result in 0..1.
using TChannelMap = std::function<double(int channel, double v)>;

void PointOp(TIEBitmap& bitmap, const TIEMask* selection, const TChannelMap& map) {
  if (!Start(bitmap, selection)) return;
  if (bitmap.PixelKind() == ie1Bit) bitmap.ConvertTo(ie8Gray);
  if (bitmap.PixelKind() == ie8Indexed) {
    if (!selection) {
      for (int i = 0; i < bitmap.PaletteCount(); ++i) {
        const TIEBgr c = bitmap.Palette(i);
        bitmap.SetPaletteEntry(i, TIEBgr{To8(map(0, c.b / 255.0)), To8(map(1, c.g / 255.0)), To8(map(2, c.r / 255.0))});
      }
      return;
    }
    bitmap.ConvertTo(ie24Bgr);
  }
  const int w = bitmap.Width();
  switch (bitmap.PixelKind()) {
    case ie8Gray: {
      uint8_t lut[256];
      for (int v = 0; v < 256; ++v) lut[v] = To8(map(-1, v / 255.0));
      EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel) {
        for (int x = 0; x < w; ++x)
          if (sel(x)) row[x] = lut[row[x]];
      });
      break;
    }
    case ie24Bgr: {
      uint8_t lut[3][256];
      for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) lut[c][v] = To8(map(c, v / 255.0));
      EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel) {
        for (int x = 0; x < w; ++x) {
          if (!sel(x)) continue;
          uint8_t* p = row + int64_t(x) * 3;
          p[0] = lut[0][p[0]], p[1] = lut[1][p[1]], p[2] = lut[2][p[2]];
        }
      });
      break;
    }
    case ie16Gray: {
      std::vector<uint16_t> lut(65536);
      for (int v = 0; v < 65536; ++v) lut[size_t(v)] = To16(map(-1, v / 65535.0));
      EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel) {
        uint16_t* s = reinterpret_cast<uint16_t*>(row);
        for (int x = 0; x < w; ++x)
          if (sel(x)) s[x] = lut[s[x]];
      });
      break;
    }
    case ie32f:
      EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel) {
        float* s = reinterpret_cast<float*>(row);
        for (int x = 0; x < w; ++x)
          if (sel(x)) s[x] = float(Clamp01(map(-1, Clamp01(s[x]))));
      });
      break;
    default:
      break;
  }
}

// map(r, g, b) in place, 0..1 (a template, so the per-pixel call inlines). A grey sample
// goes in as r = g = b and comes out as the Rec. 601 luma of the result.
template <class TColourMap>
double GreyThrough(const TColourMap& map, double v) {
  double r = v, g = v, b = v;
  map(r, g, b);
  return Clamp01(0.298839 * r + 0.586811 * g + 0.114350 * b);
}

template <class TColourMap>
void ColourOp(TIEBitmap& bitmap, const TIEMask* selection, const TColourMap& map) {
  if (!Start(bitmap, selection)) return;
  if (bitmap.PixelKind() == ie1Bit) bitmap.ConvertTo(ie8Gray);
  const int w = bitmap.Width();
  if (bitmap.PixelKind() == ie8Indexed) {
    if (!selection) {
      for (int i = 0; i < bitmap.PaletteCount(); ++i) {
        const TIEBgr c = bitmap.Palette(i);
        double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
        map(r, g, b);
        bitmap.SetPaletteEntry(i, TIEBgr{To8(b), To8(g), To8(r)});
      }
      return;
    }
    bitmap.ConvertTo(ie24Bgr);
  }
  if (bitmap.PixelKind() == ie24Bgr) {
    EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel) {
      for (int x = 0; x < w; ++x) {
        if (!sel(x)) continue;
        uint8_t* p = row + int64_t(x) * 3;
        double r = p[2] / 255.0, g = p[1] / 255.0, b = p[0] / 255.0;
        map(r, g, b);
        p[0] = To8(b), p[1] = To8(g), p[2] = To8(r);
      }
    });
    return;
  }
  PointOp(bitmap, selection, [&](int, double v) { return GreyThrough(map, v); });
}

// Hexcone HSV; h in degrees 0..360.
void RgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  v = mx;
  s = mx > 0 ? d / mx : 0;
  if (d <= 0) h = 0;
  else if (mx == r) h = 60 * std::fmod((g - b) / d + 6, 6);
  else if (mx == g) h = 60 * ((b - r) / d + 2);
  else h = 60 * ((r - g) / d + 4);
}

void HsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
  const double c = v * s, hp = std::fmod(h / 60, 6), x = c * (1 - std::fabs(std::fmod(hp, 2) - 1)), m = v - c;
  double rr = 0, gg = 0, bb = 0;
  switch (int(hp)) {
    case 0: rr = c, gg = x; break;
    case 1: rr = x, gg = c; break;
    case 2: gg = c, bb = x; break;
    case 3: gg = x, bb = c; break;
    case 4: rr = x, bb = c; break;
    default: rr = c, bb = x; break;
  }
  r = rr + m, g = gg + m, b = bb + m;
}

// CSS Color 4 HSL.
void RgbToHsl(double r, double g, double b, double& h, double& s, double& l) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  l = (mx + mn) / 2;
  double hv, sv;
  RgbToHsv(r, g, b, hv, sv, s);  // the hue is the same
  h = hv;
  s = (l <= 0 || l >= 1 || d <= 0) ? 0 : (mx - l) / std::min(l, 1 - l);
}

void HslToRgb(double h, double s, double l, double& r, double& g, double& b) {
  const double a = s * std::min(l, 1 - l);
  auto f = [&](double n) {
    const double k = std::fmod(n + h / 30, 12);
    return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  r = f(0), g = f(8), b = f(4);
}

double WrapHue(double h) {
  h = std::fmod(h, 360);
  return h < 0 ? h + 360 : h;
}

// --- float planes -------------------------------------------------------------------------

struct TPlanes {
  int w = 0, h = 0, c = 0;
  int levels = 256;  // of the picture the planes came from: 256 or 65536
  std::vector<float> p[3];
  void Allocate(int width, int height, int channels) {
    w = width, h = height, c = channels;
    for (int i = 0; i < 3; ++i) p[i].assign(i < c ? size_t(w) * size_t(h) : 0, 0.0f);
  }
  float* Row(int ch, int y) { return p[ch].data() + size_t(y) * size_t(w); }
  const float* Row(int ch, int y) const { return p[ch].data() + size_t(y) * size_t(w); }
};

// Planes of a picture of kind 1-bit (0 or 255), 8/16-bit grey, float or 24-bit (red,
// green, blue).
void Load(TIEBitmap& bitmap, TPlanes& planes) {
  const TIEPixelKind kind = bitmap.PixelKind();
  planes.Allocate(bitmap.Width(), bitmap.Height(), kind == ie24Bgr ? 3 : 1);
  planes.levels = (kind == ie16Gray || kind == ie32f) ? 65536 : 256;
  const int w = planes.w;
  TRows rows(bitmap);
  proc::ForBands(rows.Height(), rows.RowBytes(), rows.Shared(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* row = rows.Lock(y);
      float* a = planes.Row(0, y);
      switch (kind) {
        case ie1Bit: for (int x = 0; x < w; ++x) a[x] = GetBit(row, x) ? 255.0f : 0.0f; break;
        case ie8Gray: for (int x = 0; x < w; ++x) a[x] = row[x]; break;
        case ie16Gray: {
          const uint16_t* s = reinterpret_cast<const uint16_t*>(row);
          for (int x = 0; x < w; ++x) a[x] = float(s[x] / 257.0);
          break;
        }
        case ie32f: {
          const float* s = reinterpret_cast<const float*>(row);
          for (int x = 0; x < w; ++x) a[x] = float(Clamp01(s[x]) * 255.0);
          break;
        }
        case ie24Bgr: {
          float* g = planes.Row(1, y);
          float* b = planes.Row(2, y);
          for (int x = 0; x < w; ++x) a[x] = row[3 * x + 2], g[x] = row[3 * x + 1], b[x] = row[3 * x];
          break;
        }
        default: break;
      }
      rows.Release(row);
    }
  });
}

inline uint8_t Round8(float v) { return v <= 0 ? 0 : (v >= 255 ? 255 : uint8_t(v + 0.5f)); }

// Writes the planes back into the selected pixels of a picture of the same size.
void Store(const TPlanes& planes, TIEBitmap& bitmap, const TIEMask* selection) {
  const TIEPixelKind kind = bitmap.PixelKind();
  const int w = planes.w;
  TRows rows(bitmap);
  proc::ForBands(rows.Height(), rows.RowBytes(), rows.Shared(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* row = rows.Lock(y);
      const TSelectionRow sel = selection ? TSelectionRow(selection, y) : TSelectionRow();
      const float* a = planes.Row(0, y);
      switch (kind) {
        case ie1Bit:
          for (int x = 0; x < w; ++x)
            if (sel(x)) SetBit(row, x, a[x] >= 127.5f);
          break;
        case ie8Gray:
          for (int x = 0; x < w; ++x)
            if (sel(x)) row[x] = Round8(a[x]);
          break;
        case ie16Gray: {
          uint16_t* s = reinterpret_cast<uint16_t*>(row);
          for (int x = 0; x < w; ++x)
            if (sel(x)) s[x] = To16(a[x] / 255.0);
          break;
        }
        case ie32f: {
          float* s = reinterpret_cast<float*>(row);
          for (int x = 0; x < w; ++x)
            if (sel(x)) s[x] = float(Clamp01(a[x] / 255.0));
          break;
        }
        case ie24Bgr: {
          const float* g = planes.Row(1, y);
          const float* b = planes.Row(2, y);
          for (int x = 0; x < w; ++x)
            if (sel(x)) row[3 * x + 2] = Round8(a[x]), row[3 * x + 1] = Round8(g[x]), row[3 * x] = Round8(b[x]);
          break;
        }
        default: break;
      }
      rows.Release(row);
    }
  });
}

// Loads the (widened) picture, runs op(planes) and stores the result.
template <class Op>
void PlaneOp(TIEBitmap& bitmap, const TIEMask* selection, bool keepBinary, Op&& op) {
  if (!Start(bitmap, selection)) return;
  WidenKind(bitmap, keepBinary);
  TPlanes planes;
  Load(bitmap, planes);
  if (!op(planes) || Cancelled()) return;
  Store(planes, bitmap, selection);
}

inline int ClampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// Bilinear samples of every plane at (x, y), border pixels repeating outward, into pixel
// (ox, oy) of `out`.
inline void SampleAll(const TPlanes& pl, double x, double y, TPlanes& out, int ox, int oy) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int x0 = int(std::clamp(fx, -1.0, double(pl.w))), y0 = int(std::clamp(fy, -1.0, double(pl.h)));
  const float tx = float(x - fx), ty = float(y - fy);
  const int xa = ClampIndex(x0, pl.w), xb = ClampIndex(x0 + 1, pl.w), ya = ClampIndex(y0, pl.h),
            yb = ClampIndex(y0 + 1, pl.h);
  for (int c = 0; c < pl.c; ++c) {
    const float* r0 = pl.Row(c, ya);
    const float* r1 = pl.Row(c, yb);
    const float top = r0[xa] + (r0[xb] - r0[xa]) * tx, bottom = r1[xa] + (r1[xb] - r1[xa]) * tx;
    out.Row(c, oy)[ox] = top + (bottom - top) * ty;
  }
}

// Gaussian weights: radius ceil(3 sigma), summing to 1.
std::vector<float> GaussianWeights(double sigma) {
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<float> k(size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += (k[size_t(i + radius)] = float(std::exp(-i * i / (2 * sigma * sigma))));
  for (float& v : k) v = float(v / sum);
  return k;
}

// Gaussian blur of one plane (separable, border repeating).
void GaussianBlur(const std::vector<float>& in, std::vector<float>& out, int w, int h, double sigma) {
  const std::vector<float> k = GaussianWeights(sigma);
  const int radius = int(k.size() / 2);
  std::vector<float> tmp(in.size());
  ParallelRows(h, int64_t(w) * 4 * (2 * radius + 1), [&](int y) {
    const float* s = in.data() + size_t(y) * w;
    float* d = tmp.data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      if (x >= radius && x + radius < w) {
        for (int i = -radius; i <= radius; ++i) acc += k[size_t(i + radius)] * s[x + i];
      } else {
        for (int i = -radius; i <= radius; ++i) acc += k[size_t(i + radius)] * s[ClampIndex(x + i, w)];
      }
      d[x] = acc;
    }
  });
  out.assign(in.size(), 0.0f);
  ParallelRows(h, int64_t(w) * 4 * (2 * radius + 1), [&](int y) {
    float* d = out.data() + size_t(y) * w;
    for (int i = -radius; i <= radius; ++i) {
      const float* s = tmp.data() + size_t(ClampIndex(y + i, h)) * w;
      const float kv = k[size_t(i + radius)];
      for (int x = 0; x < w; ++x) d[x] += kv * s[x];
    }
  });
}

// --- filters straight on 8-bit rows ---------------------------------------------------------
// Grey (one byte a pixel), 24-bit (three) and alpha planes are filtered on their bytes
// without float planes; the loops run along the interleaved bytes, weights outside, so
// every sample sees the same sums in the same order as a pixel-by-pixel loop would.

// Whether a picture's samples are bytes the row filters can take.
bool ByteKind(const TIEBitmap& bitmap) {
  return bitmap.PixelKind() == ie8Gray || bitmap.PixelKind() == ie24Bgr;
}

// The alpha plane as 8-bit grey of the picture's size, or null when it has none.
TIEBitmap* AlphaPlane(TIEBitmap& bitmap) {
  if (!bitmap.HasAlphaChannel()) return nullptr;
  TIEBitmap& a = bitmap.AlphaChannel();
  if (a.Width() != bitmap.Width() || a.Height() != bitmap.Height() || a.PixelKind() == ieNoPixels) return nullptr;
  if (a.PixelKind() != ie8Gray) a.ConvertTo(ie8Gray);
  return &a;
}

// The rows of a byte picture copied into one block (the source of a filter that writes
// into the picture).
struct TByteCopy {
  int w = 0, h = 0, n = 0;
  size_t stride = 0;
  std::vector<uint8_t> bytes;
  explicit TByteCopy(TIEBitmap& bitmap) {
    w = bitmap.Width(), h = bitmap.Height(), n = bitmap.PixelKind() == ie24Bgr ? 3 : 1;
    stride = size_t(w) * size_t(n);
    bytes.resize(stride * size_t(h));
    TRows rows(bitmap);
    proc::ForBands(h, int64_t(stride), rows.Shared(), [&](int first, int last) {
      for (int y = first; y < last; ++y) {
        uint8_t* row = rows.Lock(y);
        std::memcpy(bytes.data() + size_t(y) * stride, row, stride);
        rows.Release(row);
      }
    });
  }
  const uint8_t* Row(int y) const { return bytes.data() + size_t(ClampIndex(y, h)) * stride; }
  // Writes the selected pixels back.
  void StoreInto(TIEBitmap& bitmap, const TIEMask* selection) const {
    TRows rows(bitmap);
    proc::ForBands(h, int64_t(stride), rows.Shared(), [&](int first, int last) {
      for (int y = first; y < last; ++y) {
        uint8_t* row = rows.Lock(y);
        const uint8_t* s = bytes.data() + size_t(y) * stride;
        const TSelectionRow sel = selection ? TSelectionRow(selection, y) : TSelectionRow();
        if (sel.Whole()) std::memcpy(row, s, stride);
        else
          for (int x = 0; x < w; ++x)
            if (sel(x)) std::memcpy(row + size_t(x) * n, s + size_t(x) * n, size_t(n));
        rows.Release(row);
      }
    });
  }
};

// round(s / d), halves away from zero, for |s| < 2^20 and 0 < |d| < 2^12, without a
// division: (2|s| + |d|) / (2|d|) as a multiply by ceil(2^40 / (2|d|)) and a shift, exact
// for numerators below 2^21 (Granlund and Montgomery, 1994).
class TRoundDivide {
 public:
  explicit TRoundDivide(int d) : d_(uint64_t(d < 0 ? -d : d)), negative_(d < 0) {
    magic_ = ((uint64_t(1) << 40) + 2 * d_ - 1) / (2 * d_);
  }
  int operator()(int s) const {
    const uint64_t q = ((2 * uint64_t(s < 0 ? -s : s) + d_) * magic_) >> 40;
    return ((s < 0) != negative_) ? -int(q) : int(q);
  }

 private:
  uint64_t d_, magic_;
  bool negative_;
};

// out = clamp(round(sum(k * p) / divisor) + bias) over a 5 x 5 window (kernel[0] top left),
// border pixels repeating, for the selected pixels of a byte picture. Sums stay exact in
// 32 bits: at most 25 * 100 * 255.
void ConvolveBytes(TIEBitmap& bitmap, const int kernel[25], int divisor, int bias, const TIEMask* selection) {
  const TByteCopy src(bitmap);
  const int w = src.w, n = src.n;
  const TRoundDivide divide(divisor);
  struct TTap {
    int j, dx, k;
  };
  std::vector<TTap> taps;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i)
      if (kernel[j * 5 + i]) taps.push_back(TTap{j, i - 2, kernel[j * 5 + i]});
  TRows rows(bitmap);
  const std::atomic<bool>* cancel = tCancel;
  proc::ForBands(src.h, int64_t(src.stride) * 40, rows.Shared(), [&](int first, int last) {
    std::vector<int32_t> acc(src.stride);
    for (int y = first; y < last; ++y) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return;
      const uint8_t* r[5];
      for (int j = 0; j < 5; ++j) r[j] = src.Row(y + j - 2);
      std::fill(acc.begin(), acc.end(), 0);
      // Pixels 2 .. w - 3 have their whole window inside the row.
      const int lo = 2 * n, hi = (w - 2) * n;
      int32_t* a = acc.data();
      for (const TTap& t : taps) {
        const uint8_t* s = r[t.j] + t.dx * n;
        // |weight * sample| <= 25500: the products fit 16 bits (eight at a time).
        const int16_t k = int16_t(t.k);
        for (int i = lo; i < hi; ++i) a[i] += int16_t(k * int16_t(s[i]));
      }
      for (int x = 0; x < w; ++x) {
        if (x == 2 && w > 4) x = w - 2;
        for (int c = 0; c < n; ++c) {
          int32_t sum = 0;
          for (const TTap& t : taps) sum += t.k * int32_t(r[t.j][ClampIndex(x + t.dx, w) * n + c]);
          a[x * n + c] = sum;
        }
      }
      uint8_t* row = rows.Lock(y);
      const TSelectionRow sel = selection ? TSelectionRow(selection, y) : TSelectionRow();
      if (divisor == 1 && sel.Whole()) {
        for (size_t i = 0; i < src.stride; ++i) row[i] = uint8_t(std::clamp(a[i] + bias, 0, 255));
      } else {
        for (int x = 0; x < w; ++x) {
          if (!sel(x)) continue;
          for (int c = 0; c < n; ++c) row[x * n + c] = uint8_t(std::clamp(divide(a[x * n + c]) + bias, 0, 255));
        }
      }
      rows.Release(row);
    }
  });
}

// Unsharp mask of a byte picture's selected pixels, the same float sums as GaussianBlur
// and Sharpen's plane loop: rows blurred across first, then down, then v + gain * (v - blur)
// where |v - blur| >= limit.
void SharpenBytes(TIEBitmap& bitmap, double sigma, float gain, float limit, const TIEMask* selection) {
  const TByteCopy src(bitmap);
  const int w = src.w, h = src.h, n = src.n;
  const size_t stride = src.stride;
  const std::vector<float> k = GaussianWeights(sigma);
  const int radius = int(k.size() / 2), taps = int(k.size());
  const std::atomic<bool>* cancel = tCancel;
  TRows rows(bitmap);
  proc::ForBands(h, int64_t(stride) * 4 * taps, rows.Shared(), [&](int first, int last) {
    // The rows blurred across that rows y - radius .. y + radius need, row q in slot
    // q mod taps: at most `taps` distinct rows at a time, so they stay in the cache.
    std::vector<float> ring(stride * size_t(taps)), line(stride), blur(stride);
    auto slot = [&](int q) { return ring.data() + size_t(q % taps) * stride; };
    auto across = [&](int q) {
      const uint8_t* s = src.Row(q);
      float* d = slot(q);
      const int lo = radius * n, hi = (w - radius) * n;
      if (lo < hi) {
        for (size_t j = 0; j < stride; ++j) line[j] = s[j];
        std::fill(d + lo, d + hi, 0.0f);
        for (int i = -radius; i <= radius; ++i) {
          const float kv = k[size_t(i + radius)];
          const float* si = line.data() + i * n;
          for (int j = lo; j < hi; ++j) d[j] += kv * si[j];
        }
      }
      for (int x = 0; x < w; ++x) {
        if (x == radius && radius < w - radius) x = w - radius;
        for (int c = 0; c < n; ++c) {
          float acc = 0;
          for (int i = -radius; i <= radius; ++i) acc += k[size_t(i + radius)] * float(s[ClampIndex(x + i, w) * n + c]);
          d[x * n + c] = acc;
        }
      }
    };
    int made = std::max(0, first - radius) - 1;  // the last row blurred across
    for (int y = first; y < last; ++y) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return;
      for (const int need = std::min(h - 1, y + radius); made < need;) across(++made);
      float* b = blur.data();
      std::fill(blur.begin(), blur.end(), 0.0f);
      for (int i = -radius; i <= radius; ++i) {
        const float kv = k[size_t(i + radius)];
        const float* a = slot(ClampIndex(y + i, h));
        for (size_t j = 0; j < stride; ++j) b[j] += kv * a[j];
      }
      const uint8_t* s = src.Row(y);
      uint8_t* row = rows.Lock(y);
      const TSelectionRow sel = selection ? TSelectionRow(selection, y) : TSelectionRow();
      if (sel.Whole()) {
        // Round8 without branches (v + 0 is v), so that the loop runs four samples at a time.
        for (size_t j = 0; j < stride; ++j) {
          const float v = s[j], d = v - b[j];
          const float sharp = v + (std::fabs(d) >= limit ? gain * d : 0.0f);
          row[j] = uint8_t(int(std::min(std::max(sharp, 0.0f), 255.0f) + 0.5f));
        }
      } else {
        for (int x = 0; x < w; ++x) {
          if (!sel(x)) continue;
          for (int c = 0; c < n; ++c) {
            const size_t j = size_t(x) * n + c;
            float v = s[j];
            const float d = v - b[j];
            if (std::fabs(d) >= limit) v += gain * d;
            row[j] = Round8(v);
          }
        }
      }
      rows.Release(row);
    }
  });
}

// --- morphology -----------------------------------------------------------------------------

// Minimum (erode) or maximum over windows of 2r + 1 along one line, border repeating, by
// van Herk / Gil-Werman: block-wise prefix and suffix extremes, two comparisons a sample.
template <bool Max>
void LineExtreme(const float* in, float* out, int n, int r, std::vector<float>& g, std::vector<float>& hbuf) {
  const int k = 2 * r + 1, padded = n + 2 * r;
  const int blocks = (padded + k - 1) / k;
  const int len = blocks * k;
  g.resize(size_t(len)), hbuf.resize(size_t(len));
  auto at = [&](int i) { return in[ClampIndex(i - r, n)]; };
  auto pick = [](float a, float b) { return Max ? std::max(a, b) : std::min(a, b); };
  for (int i = 0; i < len; ++i) g[size_t(i)] = (i % k == 0) ? at(i) : pick(g[size_t(i - 1)], at(i));
  for (int i = len - 1; i >= 0; --i)
    hbuf[size_t(i)] = (i % k == k - 1 || i == len - 1) ? at(i) : pick(hbuf[size_t(i + 1)], at(i));
  for (int x = 0; x < n; ++x) out[x] = pick(hbuf[size_t(x)], g[size_t(x + 2 * r)]);
}

template <bool Max>
void ExtremePlane(std::vector<float>& plane, int w, int h, int r) {
  std::vector<float> tmp(plane.size());
  ParallelRows(h, int64_t(w) * 16, [&](int y) {
    std::vector<float> g, hb;
    LineExtreme<Max>(plane.data() + size_t(y) * w, tmp.data() + size_t(y) * w, w, r, g, hb);
  });
  // Columns in strips of 256, the same van Herk / Gil-Werman passes running along them a
  // whole strip row at a time.
  const int k = 2 * r + 1, len = ((h + 2 * r + k - 1) / k) * k, strip = 256;
  const int strips = (w + strip - 1) / strip;
  auto pick = [](float a, float b) { return Max ? std::max(a, b) : std::min(a, b); };
  ParallelRows(strips, int64_t(h) * strip * 8, [&](int s) {
    const int x0 = s * strip, sw = std::min(w, x0 + strip) - x0;
    std::vector<float> g(size_t(len) * sw), hb(size_t(len) * sw);
    auto src = [&](int i) { return tmp.data() + size_t(ClampIndex(i - r, h)) * w + x0; };
    for (int i = 0; i < len; ++i) {
      float* gi = &g[size_t(i) * sw];
      const float* si = src(i);
      if (i % k == 0) {
        std::memcpy(gi, si, size_t(sw) * 4);
      } else {
        const float* prev = gi - sw;
        for (int x = 0; x < sw; ++x) gi[x] = pick(prev[x], si[x]);
      }
    }
    for (int i = len - 1; i >= 0; --i) {
      float* hi = &hb[size_t(i) * sw];
      const float* si = src(i);
      if (i % k == k - 1 || i == len - 1) {
        std::memcpy(hi, si, size_t(sw) * 4);
      } else {
        const float* next = hi + sw;
        for (int x = 0; x < sw; ++x) hi[x] = pick(next[x], si[x]);
      }
    }
    for (int y = 0; y < h; ++y) {
      float* d = plane.data() + size_t(y) * w + x0;
      const float* a = &hb[size_t(y) * sw];
      const float* b = &g[size_t(y + 2 * r) * sw];
      for (int x = 0; x < sw; ++x) d[x] = pick(a[x], b[x]);
    }
  });
}

// Minimum (erode) or maximum over (2r + 1) square windows of a byte picture of n-byte
// pixels, border pixels repeating, in place. Each direction doubles the span of the
// extremes (1, 2, 4 ... pixels) in whole-row passes, then joins two overlapping spans:
// about log2(2r + 1) comparisons a sample, each pass one run along the bytes.
template <bool Max>
void ExtremeBytes(std::vector<uint8_t>& picture, int w, int h, int n, int r) {
  auto pick = [](uint8_t a, uint8_t b) { return Max ? std::max(a, b) : std::min(a, b); };
  const int k = 2 * r + 1;
  const size_t stride = size_t(w) * size_t(n);
  std::vector<uint8_t> across(picture.size());
  const std::atomic<bool>* cancel = tCancel;
  proc::ForBands(h, int64_t(stride) * 8, true, [&](int first, int last) {
    const size_t padded = size_t(w + 2 * r) * size_t(n);
    std::vector<uint8_t> a(padded), b(padded);
    for (int y = first; y < last; ++y) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return;
      const uint8_t* in = picture.data() + size_t(y) * stride;
      for (int x = -r; x < w + r; ++x) std::memcpy(&a[size_t(x + r) * n], in + size_t(ClampIndex(x, w)) * n, size_t(n));
      uint8_t* cur = a.data();
      uint8_t* next = b.data();
      size_t valid = padded;
      int span = 1;
      for (; 2 * span <= k; span *= 2) {
        const size_t step = size_t(span) * n;
        valid -= step;
        for (size_t i = 0; i < valid; ++i) next[i] = pick(cur[i], cur[i + step]);
        std::swap(cur, next);
      }
      const size_t join = size_t(k - span) * n;
      uint8_t* out = across.data() + size_t(y) * stride;
      for (size_t i = 0; i < stride; ++i) out[i] = pick(cur[i], cur[i + join]);
    }
  });
  if (Cancelled()) return;
  proc::ForBands(h, int64_t(stride) * 8, true, [&](int first, int last) {
    const int rows = last - first + 2 * r;
    std::vector<uint8_t> a(size_t(rows) * stride), b(size_t(rows) * stride);
    for (int j = 0; j < rows; ++j)
      std::memcpy(&a[size_t(j) * stride], across.data() + size_t(ClampIndex(first - r + j, h)) * stride, stride);
    uint8_t* cur = a.data();
    uint8_t* next = b.data();
    int valid = rows, span = 1;
    for (; 2 * span <= k; span *= 2) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return;
      valid -= span;
      const size_t count = size_t(valid) * stride, step = size_t(span) * stride;
      for (size_t i = 0; i < count; ++i) next[i] = pick(cur[i], cur[i + step]);
      std::swap(cur, next);
    }
    const size_t join = size_t(k - span) * stride;
    const size_t count = size_t(last - first) * stride;
    uint8_t* out = picture.data() + size_t(first) * stride;
    for (size_t i = 0; i < count; ++i) out[i] = pick(cur[i], cur[i + join]);
  });
}

// --- FFTW, loaded on first use ----------------------------------------------------------------
// The few entry points of libfftw3 (double precision) that the filter uses.

using fftw_complex = double[2];
using fftw_plan = struct fftw_plan_s*;
constexpr unsigned kFftwEstimate = 1U << 6;

struct TFftw {
  void* lib = nullptr;
  fftw_plan (*plan_r2c_1d)(int, double*, fftw_complex*, unsigned) = nullptr;
  fftw_plan (*plan_c2r_1d)(int, fftw_complex*, double*, unsigned) = nullptr;
  void (*execute_r2c)(fftw_plan, double*, fftw_complex*) = nullptr;
  void (*execute_c2r)(fftw_plan, fftw_complex*, double*) = nullptr;
  void (*destroy_plan)(fftw_plan) = nullptr;
  void* (*malloc_)(size_t) = nullptr;
  void (*free_)(void*) = nullptr;
};

std::mutex gFftLock;  // the planner is not thread-safe; executing a plan is
std::string gFftFile = "libfftw3.so.3";
std::string gFftLoadedFile;
TFftw gFftw;
bool gFftTried = false;

const TFftw* LoadFftw(std::string* why) {
  // Called with gFftLock held.
  if (!gFftTried || gFftLoadedFile != gFftFile) {
    gFftTried = true;
    gFftLoadedFile = gFftFile;
    gFftw = TFftw{};
    if (void* lib = dlopen(gFftFile.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      gFftw.lib = lib;
      gFftw.plan_r2c_1d = reinterpret_cast<decltype(gFftw.plan_r2c_1d)>(dlsym(lib, "fftw_plan_dft_r2c_1d"));
      gFftw.plan_c2r_1d = reinterpret_cast<decltype(gFftw.plan_c2r_1d)>(dlsym(lib, "fftw_plan_dft_c2r_1d"));
      gFftw.execute_r2c = reinterpret_cast<decltype(gFftw.execute_r2c)>(dlsym(lib, "fftw_execute_dft_r2c"));
      gFftw.execute_c2r = reinterpret_cast<decltype(gFftw.execute_c2r)>(dlsym(lib, "fftw_execute_dft_c2r"));
      gFftw.destroy_plan = reinterpret_cast<decltype(gFftw.destroy_plan)>(dlsym(lib, "fftw_destroy_plan"));
      gFftw.malloc_ = reinterpret_cast<decltype(gFftw.malloc_)>(dlsym(lib, "fftw_malloc"));
      gFftw.free_ = reinterpret_cast<decltype(gFftw.free_)>(dlsym(lib, "fftw_free"));
    }
  }
  if (gFftw.plan_r2c_1d && gFftw.plan_c2r_1d && gFftw.execute_r2c && gFftw.execute_c2r && gFftw.destroy_plan &&
      gFftw.malloc_ && gFftw.free_)
    return &gFftw;
  if (why) *why = "FFT filtering needs " + gFftFile + " (FFTW 3), which cannot be loaded";
  return nullptr;
}

// A forward (real to half-complex) and a backward transform of one length, made once and
// shared: a preview moved by a slider transforms the same lengths over and over. The
// plans run on any buffers from fftw_malloc (same alignment), on several threads at once.
struct TFftPlans {
  void* lib = nullptr;
  int n = 0;
  fftw_plan forward = nullptr, backward = nullptr;
  void (*destroy)(fftw_plan) = nullptr;
  ~TFftPlans() {
    std::lock_guard<std::mutex> hold(gFftLock);
    destroy(forward), destroy(backward);
  }
};

// Buffers from fftw_malloc, freed with the library's own free.
struct TFftBuffer {
  const TFftw& f;
  void* p;
  TFftBuffer(const TFftw& fftw, size_t bytes) : f(fftw), p(fftw.malloc_(bytes)) {
    if (!p) throw std::bad_alloc();
  }
  ~TFftBuffer() { f.free_(p); }
  TFftBuffer(const TFftBuffer&) = delete;
  TFftBuffer& operator=(const TFftBuffer&) = delete;
  double* Real() const { return static_cast<double*>(p); }
  fftw_complex* Complex() const { return static_cast<fftw_complex*>(p); }
};

std::vector<std::shared_ptr<TFftPlans>> gFftPlans;  // the latest lengths, newest last
constexpr size_t kFftPlansKept = 8;

// The plans for length n of the loaded library `f` (a copy of gFftw, which outlives
// every plan: the library is never unloaded).
std::shared_ptr<TFftPlans> FftPlans(const TFftw& f, int n) {
  std::shared_ptr<TFftPlans> dropped;  // destroyed after the lock is released
  std::lock_guard<std::mutex> hold(gFftLock);
  for (auto it = gFftPlans.begin(); it != gFftPlans.end(); ++it) {
    if ((*it)->lib == f.lib && (*it)->n == n) {
      std::shared_ptr<TFftPlans> found = *it;
      gFftPlans.erase(it);
      gFftPlans.push_back(found);
      return found;
    }
  }
  // Estimated plans leave the buffers untouched while planning.
  TFftBuffer real(f, sizeof(double) * size_t(n)), spectrum(f, sizeof(fftw_complex) * size_t(n / 2 + 1));
  fftw_plan forward = f.plan_r2c_1d(n, real.Real(), spectrum.Complex(), kFftwEstimate);
  fftw_plan backward = f.plan_c2r_1d(n, spectrum.Complex(), real.Real(), kFftwEstimate);
  if (!forward || !backward) {
    if (forward) f.destroy_plan(forward);
    if (backward) f.destroy_plan(backward);
    throw std::bad_alloc();
  }
  auto plans = std::make_shared<TFftPlans>();
  plans->lib = f.lib, plans->n = n, plans->destroy = f.destroy_plan;
  plans->forward = forward, plans->backward = backward;
  if (gFftPlans.size() >= kFftPlansKept) {
    dropped = gFftPlans.front();
    gFftPlans.erase(gFftPlans.begin());
  }
  gFftPlans.push_back(plans);
  return plans;
}

// The mapping of equalization from one channel's histogram: level v goes to
// low + (high - low) * (cdf(v) - cdf(lowest)) / (count - count(lowest)), rounded as the
// float planes are. False when the channel has no selected pixel.
bool EqualizeMap(const uint64_t hist[256], int low, int high, uint8_t map[256]) {
  uint64_t total = 0;
  for (int v = 0; v < 256; ++v) total += hist[v];
  int lowest = 0;
  while (lowest < 256 && hist[lowest] == 0) ++lowest;
  if (lowest == 256) return false;
  const uint64_t base = hist[lowest], span = total - base;
  uint64_t cdf = 0;
  for (int v = 0; v < 256; ++v) {
    cdf += hist[v];
    const double t = span == 0 ? 0.0 : double(cdf > base ? cdf - base : 0) / double(span);
    map[v] = Round8(float(low + (high - low) * t));
  }
  return true;
}

// Equalization of 8-bit grey and 24-bit pictures straight on their bytes: one pass for
// every channel's histogram, one through the look-up tables.
void EqualizeBytes(TIEBitmap& bitmap, int low, int high, bool red, bool green, bool blue, const TIEMask* selection) {
  const int n = bitmap.PixelKind() == ie24Bgr ? 3 : 1, w = bitmap.Width();
  // Byte b of a pixel is blue, green, red; a grey picture's one byte follows any choice.
  const bool chosen[3] = {n == 1 || blue, green, red};
  uint64_t hist[3][256] = {};
  {
    TRows rows(bitmap);
    for (int y = 0; y < rows.Height(); ++y) {
      uint8_t* row = rows.Lock(y);
      const TSelectionRow sel = selection ? TSelectionRow(selection, y) : TSelectionRow();
      if (sel.Whole()) {
        for (int i = 0; i < w * n; i += n)
          for (int c = 0; c < n; ++c) ++hist[c][row[i + c]];
      } else {
        for (int x = 0; x < w; ++x)
          if (sel(x))
            for (int c = 0; c < n; ++c) ++hist[c][row[x * n + c]];
      }
      rows.Release(row);
    }
  }
  uint8_t map[3][256];
  for (int c = 0; c < n; ++c) {
    const bool mapped = chosen[c] && EqualizeMap(hist[c], low, high, map[c]);
    for (int v = 0; v < 256 && !mapped; ++v) map[c][v] = uint8_t(v);
  }
  EachRow(bitmap, selection, [&](uint8_t* row, const TSelectionRow& sel) {
    for (int x = 0; x < w; ++x) {
      if (!sel(x)) continue;
      for (int c = 0; c < n; ++c) row[x * n + c] = map[c][row[x * n + c]];
    }
  });
}

}  // namespace

// --- the operations ---------------------------------------------------------------------------

void AdjustContrast(TIEBitmap& bitmap, double contrast, double brightness, const TIEMask* selection) {
  const double b = std::clamp(brightness, -100.0, 100.0) / 100;
  const double slope = std::tan((std::clamp(contrast, -100.0, 100.0) / 100 + 1) * kPi / 4);
  PointOp(bitmap, selection, [&](int, double v) {
    v = b < 0 ? v * (1 + b) : v + (1 - v) * b;
    return (v - 0.5) * slope + 0.5;
  });
}

void AdjustHsv(TIEBitmap& bitmap, double hue, double saturation, double value, const TIEMask* selection) {
  const double dh = std::clamp(hue, -180.0, 180.0), fs = (100 + std::clamp(saturation, -100.0, 100.0)) / 100,
               fv = (100 + std::clamp(value, -100.0, 100.0)) / 100;
  ColourOp(bitmap, selection, [&](double& r, double& g, double& b) {
    double h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    HsvToRgb(WrapHue(h + dh), Clamp01(s * fs), Clamp01(v * fv), r, g, b);
  });
}

void AdjustHsl(TIEBitmap& bitmap, double hue, double saturation, double lightness, const TIEMask* selection) {
  const double dh = std::clamp(hue, -180.0, 180.0), fs = (100 + std::clamp(saturation, -100.0, 100.0)) / 100,
               fl = (100 + std::clamp(lightness, -100.0, 100.0)) / 100;
  ColourOp(bitmap, selection, [&](double& r, double& g, double& b) {
    double h, s, l;
    RgbToHsl(r, g, b, h, s, l);
    HslToRgb(WrapHue(h + dh), Clamp01(s * fs), Clamp01(l * fl), r, g, b);
  });
}

void AdjustRgb(TIEBitmap& bitmap, int red, int green, int blue, const TIEMask* selection) {
  const double add[3] = {std::clamp(blue, -255, 255) / 255.0, std::clamp(green, -255, 255) / 255.0,
                         std::clamp(red, -255, 255) / 255.0};
  const double grey = (add[0] + add[1] + add[2]) / 3;
  PointOp(bitmap, selection, [&](int channel, double v) { return v + (channel < 0 ? grey : add[channel]); });
}

void AdjustGamma(TIEBitmap& bitmap, double gamma, const TIEMask* selection) {
  const double e = 1 / std::clamp(gamma, 0.1, 10.0);
  PointOp(bitmap, selection, [&](int, double v) { return std::pow(v, e); });
}

void EqualizeRange(TIEBitmap& bitmap, int low, int high, bool red, bool green, bool blue, const TIEMask* selection) {
  low = std::clamp(low, 0, 255), high = std::clamp(high, 0, 255);
  if (!red && !green && !blue) return;
  const TIEMask* sel = selection;
  if (!Start(bitmap, sel)) return;
  WidenKind(bitmap);
  if (bitmap.PixelKind() == ie24Bgr || bitmap.PixelKind() == ie8Gray) {
    EqualizeBytes(bitmap, low, high, red, green, blue, sel);
    return;
  }
  PlaneOp(bitmap, selection, false, [&](TPlanes& pl) {
    const size_t levels = size_t(pl.levels);
    const double toBin = (pl.levels - 1) / 255.0;
    const bool chosen[3] = {red, green, blue};  // planes: red, green, blue
    for (int c = 0; c < pl.c; ++c) {
      if (pl.c == 3 && !chosen[c]) continue;
      std::vector<uint64_t> hist(levels);
      for (int y = 0; y < pl.h; ++y) {
        const TSelectionRow s = sel ? TSelectionRow(sel, y) : TSelectionRow();
        const float* row = pl.Row(c, y);
        for (int x = 0; x < pl.w; ++x)
          if (s(x)) ++hist[size_t(row[x] * toBin + 0.5)];
      }
      uint64_t total = 0;
      for (uint64_t n : hist) total += n;
      size_t lowest = 0;
      while (lowest < levels && hist[lowest] == 0) ++lowest;
      if (lowest == levels) continue;
      const uint64_t base = hist[lowest], span = total - base;
      std::vector<float> map(levels);
      uint64_t cdf = 0;
      for (size_t v = 0; v < levels; ++v) {
        cdf += hist[v];
        const double t = span == 0 ? 0.0 : double(cdf > base ? cdf - base : 0) / double(span);
        map[v] = float(low + (high - low) * t);
      }
      ParallelRows(pl.h, int64_t(pl.w) * 4, [&](int y) {
        float* row = pl.Row(c, y);
        for (int x = 0; x < pl.w; ++x) row[x] = map[size_t(row[x] * toBin + 0.5)];
      });
    }
    return true;
  });
}

bool FftAvailable(std::string* why) {
  std::lock_guard<std::mutex> hold(gFftLock);
  return LoadFftw(why) != nullptr;
}

void SetFftLibrary(const std::string& file) {
  std::lock_guard<std::mutex> hold(gFftLock);
  gFftFile = file;
}

std::string FftLibrary() {
  std::lock_guard<std::mutex> hold(gFftLock);
  return gFftFile;
}

namespace {

// Gaussian low-pass of `channels` pictures of pw x ph samples: read(c, y, row) gives
// channel c's row y as pw doubles, write(c, y, x, low) takes the filtered sample.
//
// The transform runs on sides with no prime factor above 7 (FFTW's fast sizes), the
// picture's last row and column repeating into the margin, which is cut off again. The
// Gaussian is separable, H(fx, fy) = gx(fx) gy(fy), so the periodic 2-D filter is a 1-D
// filter along every row of the padded picture and then along every column; the gains
// carry the transforms' 1 / n.
template <class Read, class Write>
void FftLowPass(const TFftw& f, int pw, int ph, int channels, double sigma, Read&& read, Write&& write) {
  auto smooth = [](int n) {
    for (;; ++n) {
      int m = n;
      for (int p : {2, 3, 5, 7})
        while (m % p == 0) m /= p;
      if (m == 1) return n;
    }
  };
  const int w = smooth(pw), h = smooth(ph), cw = w / 2 + 1, ch = h / 2 + 1;
  const std::shared_ptr<TFftPlans> across = FftPlans(f, w), down = FftPlans(f, h);
  std::vector<double> gx(static_cast<size_t>(cw)), gy(static_cast<size_t>(ch));
  for (int kx = 0; kx < cw; ++kx) gx[size_t(kx)] = std::exp(-std::pow(double(kx) / w, 2) / (2 * sigma * sigma)) / w;
  for (int ky = 0; ky < ch; ++ky) gy[size_t(ky)] = std::exp(-std::pow(double(ky) / h, 2) / (2 * sigma * sigma)) / h;
  const std::atomic<bool>* cancel = tCancel;
  // Rows filtered across, kept in double; the padded rows below are copies of the last.
  std::vector<double> rows(size_t(pw) * size_t(ph));
  constexpr int kGroup = 8;  // columns gathered at a time, one cache line of doubles
  for (int c = 0; c < channels && !Cancelled(); ++c) {
    proc::ForBands(ph, int64_t(w) * 64, true, [&](int first, int last) {
      TFftBuffer line(f, sizeof(double) * size_t(w)), spectrum(f, sizeof(fftw_complex) * size_t(cw));
      double* d = line.Real();
      fftw_complex* z = spectrum.Complex();
      for (int y = first; y < last; ++y) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        read(c, y, d);
        for (int x = pw; x < w; ++x) d[x] = d[pw - 1];
        f.execute_r2c(across->forward, d, z);
        for (int k = 0; k < cw; ++k) z[k][0] *= gx[size_t(k)], z[k][1] *= gx[size_t(k)];
        f.execute_c2r(across->backward, z, d);
        std::memcpy(rows.data() + size_t(y) * pw, d, sizeof(double) * size_t(pw));
      }
    });
    if (Cancelled()) break;
    const int groups = (pw + kGroup - 1) / kGroup;
    proc::ForBands(groups, int64_t(h) * 64 * kGroup, true, [&](int first, int last) {
      // Each gathered column starts on a 64-byte boundary: a plan runs only on buffers
      // aligned as the ones it was made with.
      const size_t pitch = (size_t(h) + 7) & ~size_t(7);
      TFftBuffer lines(f, sizeof(double) * pitch * kGroup), spectrum(f, sizeof(fftw_complex) * size_t(ch));
      fftw_complex* z = spectrum.Complex();
      for (int g = first; g < last; ++g) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        const int x0 = g * kGroup, n = std::min(kGroup, pw - x0);
        // Column x0 + i goes to lines[i * pitch ..]; each is padded by repeating its last sample.
        for (int y = 0; y < ph; ++y) {
          const double* r = rows.data() + size_t(y) * pw + x0;
          for (int i = 0; i < n; ++i) lines.Real()[size_t(i) * pitch + y] = r[i];
        }
        for (int i = 0; i < n; ++i) {
          double* d = lines.Real() + size_t(i) * pitch;
          for (int y = ph; y < h; ++y) d[y] = d[ph - 1];
          f.execute_r2c(down->forward, d, z);
          for (int k = 0; k < ch; ++k) z[k][0] *= gy[size_t(k)], z[k][1] *= gy[size_t(k)];
          f.execute_c2r(down->backward, z, d);
        }
        for (int y = 0; y < ph; ++y)
          for (int i = 0; i < n; ++i) write(c, y, x0 + i, lines.Real()[size_t(i) * pitch + y]);
      }
    });
  }
}

}  // namespace

bool FftFilter(TIEBitmap& bitmap, TIEFftMode mode, double cutoff, const TIEMask* selection, std::string* why) {
  TFftw f;
  {
    std::lock_guard<std::mutex> hold(gFftLock);
    const TFftw* loaded = LoadFftw(why);
    if (!loaded) return false;
    f = *loaded;
  }
  const double sigma = std::clamp(cutoff, 1.0, 100.0) / 100 * 0.5;
  // The high-pass is the picture less its low-pass, on mid-grey.
  const bool high = mode == fftHighPass;
  try {
    if (!Start(bitmap, selection)) return true;
    WidenKind(bitmap);
    if (ByteKind(bitmap) && bitmap.Location() != ieTempFile) {
      // 8-bit samples straight from the rows and back into the selected pixels.
      const TByteCopy src(bitmap);
      const int n = src.n;
      std::vector<uint8_t*> out(static_cast<size_t>(src.h));
      for (int y = 0; y < src.h; ++y) out[size_t(y)] = bitmap.ScanLine(y);
      std::vector<TSelectionRow> sel(static_cast<size_t>(src.h));
      if (selection)
        for (int y = 0; y < src.h; ++y) sel[size_t(y)] = TSelectionRow(selection, y);
      // Channel c of the float planes (red, green, blue) is byte n - 1 - c of a pixel.
      FftLowPass(
          f, src.w, src.h, n, sigma,
          [&](int c, int y, double* row) {
            const uint8_t* s = src.Row(y) + (n - 1 - c);
            for (int x = 0; x < src.w; ++x) row[x] = s[x * n];
          },
          [&](int c, int y, int x, double low) {
            if (!sel[size_t(y)](x)) return;
            const size_t i = size_t(x) * n + size_t(n - 1 - c);
            out[size_t(y)][i] = Round8(float(high ? src.Row(y)[i] - low + 127.5 : low));
          });
      return true;
    }
    PlaneOp(bitmap, selection, false, [&](TPlanes& pl) {
      FftLowPass(
          f, pl.w, pl.h, pl.c, sigma,
          [&](int c, int y, double* row) {
            const float* s = pl.Row(c, y);
            for (int x = 0; x < pl.w; ++x) row[x] = s[x];
          },
          [&](int c, int y, int x, double low) {
            float& v = pl.Row(c, y)[x];
            v = float(high ? v - low + 127.5 : low);
          });
      return true;
    });
  } catch (const std::bad_alloc&) {  // as a cancelled run, the picture may be left part-done
    if (why) *why = "not enough memory for the FFT";
    return false;
  }
  return true;
}

void Sharpen(TIEBitmap& bitmap, double amount, double radius, int threshold, const TIEMask* selection) {
  amount = std::clamp(amount, 0.0, 5.0), radius = std::clamp(radius, 0.1, 10.0);
  const float limit = float(std::clamp(threshold, 0, 255));
  const float gain = float(amount);
  if (!Start(bitmap, selection)) return;
  WidenKind(bitmap);
  // The alpha plane is sharpened alike, so that it keeps to the colour's edges.
  if (TIEBitmap* alpha = AlphaPlane(bitmap)) SharpenBytes(*alpha, radius, gain, limit, selection);
  if (ByteKind(bitmap)) {
    SharpenBytes(bitmap, radius, gain, limit, selection);
    return;
  }
  PlaneOp(bitmap, selection, false, [&](TPlanes& pl) {
    std::vector<float> blurred;
    for (int c = 0; c < pl.c; ++c) {
      GaussianBlur(pl.p[c], blurred, pl.w, pl.h, radius);
      float* v = pl.p[c].data();
      for (size_t i = 0; i < pl.p[c].size(); ++i) {
        const float d = v[i] - blurred[i];
        if (std::fabs(d) >= limit) v[i] += gain * d;
      }
    }
    return true;
  });
}

void UserFilter(TIEBitmap& bitmap, const int kernel[25], int divisor, int bias, const TIEMask* selection) {
  int k[25];
  for (int i = 0; i < 25; ++i) k[i] = std::clamp(kernel[i], -100, 100);
  divisor = std::clamp(divisor, -1000, 1000);
  if (divisor == 0) divisor = 1;
  bias = std::clamp(bias, -255, 255);
  if (!Start(bitmap, selection)) return;
  WidenKind(bitmap);
  // The alpha plane follows the weights scaled to sum 1, so a shifted or blurred picture
  // keeps its shape's outline; weights summing to 0 (edge finders) leave it alone.
  int weightSum = 0;
  for (int v : k) weightSum += v;
  if (TIEBitmap* alpha = AlphaPlane(bitmap); alpha && weightSum != 0) ConvolveBytes(*alpha, k, weightSum, 0, selection);
  if (ByteKind(bitmap)) {
    ConvolveBytes(bitmap, k, divisor, bias, selection);
    return;
  }
  const double add = bias;
  // Only the non-zero weights are visited.
  struct TTap {
    int j, dx;
    double k;
  };
  std::vector<TTap> taps;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i)
      if (k[j * 5 + i]) taps.push_back(TTap{j, i - 2, double(k[j * 5 + i])});
  PlaneOp(bitmap, selection, false, [&](TPlanes& pl) {
    TPlanes out;
    out.Allocate(pl.w, pl.h, pl.c);
    for (int c = 0; c < pl.c; ++c) {
      ParallelRows(pl.h, int64_t(pl.w) * 100, [&](int y) {
        const float* rows[5];
        for (int j = 0; j < 5; ++j) rows[j] = pl.Row(c, ClampIndex(y + j - 2, pl.h));
        float* d = out.Row(c, y);
        auto pixel = [&](int x, bool inside) {
          double sum = 0;
          for (const TTap& t : taps) sum += t.k * double(rows[t.j][inside ? x + t.dx : ClampIndex(x + t.dx, pl.w)]);
          d[x] = float(std::round(sum / divisor) + add);
        };
        for (int x = 0; x < pl.w; ++x) {
          if (x == 2 && pl.w > 4) {
            for (; x < pl.w - 2; ++x) pixel(x, true);
            --x;
            continue;
          }
          pixel(x, false);
        }
      });
    }
    for (int c = 0; c < pl.c; ++c) pl.p[c].swap(out.p[c]);
    return true;
  });
}

void BumpMap(TIEBitmap& bitmap, double azimuth, double elevation, double depth, const TIEMask* selection) {
  const double az = std::clamp(azimuth, 0.0, 360.0) * kPi / 180, el = std::clamp(elevation, 1.0, 90.0) * kPi / 180;
  depth = std::clamp(depth, 1.0, 50.0);
  const double lx = std::cos(el) * std::cos(az), ly = -std::cos(el) * std::sin(az), lz = std::sin(el);
  // shade(x, y) of a height field of w x h.
  auto shading = [&](const std::vector<float>& height, int w, int h, int y, std::vector<double>& shade) {
    const float* up = height.data() + size_t(ClampIndex(y - 1, h)) * w;
    const float* mid = height.data() + size_t(y) * w;
    const float* down = height.data() + size_t(ClampIndex(y + 1, h)) * w;
    for (int x = 0; x < w; ++x) {
      const int l = ClampIndex(x - 1, w), r = ClampIndex(x + 1, w);
      const double gx = (up[r] + 2 * mid[r] + down[r] - up[l] - 2 * mid[l] - down[l]) / 8;
      const double gy = (down[l] + 2 * down[x] + down[r] - up[l] - 2 * up[x] - up[r]) / 8;
      const double nx = -depth * gx, ny = -depth * gy;
      shade[size_t(x)] = std::max(0.0, (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1)) / lz;
    }
  };
  if (!Start(bitmap, selection)) return;
  WidenKind(bitmap);
  if (ByteKind(bitmap)) {
    // Rec. 601 luma of the bytes as the height, then each selected byte shaded in place.
    const int w = bitmap.Width(), h = bitmap.Height(), n = bitmap.PixelKind() == ie24Bgr ? 3 : 1;
    std::vector<float> height(size_t(w) * size_t(h));
    TRows rows(bitmap);
    proc::ForBands(h, int64_t(w) * n, rows.Shared(), [&](int first, int last) {
      for (int y = first; y < last; ++y) {
        const uint8_t* row = rows.Lock(y);
        float* d = height.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
          d[x] = n == 3 ? float((0.298839 * row[3 * x + 2] + 0.586811 * row[3 * x + 1] + 0.114350 * row[3 * x]) / 255)
                        : float(row[x]) / 255.0f;
        rows.Release(const_cast<uint8_t*>(row));
      }
    });
    const std::atomic<bool>* cancel = tCancel;
    proc::ForBands(h, int64_t(w) * 40, rows.Shared(), [&](int first, int last) {
      std::vector<double> shade(static_cast<size_t>(w));
      for (int y = first; y < last; ++y) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        shading(height, w, h, y, shade);
        uint8_t* row = rows.Lock(y);
        const TSelectionRow sel = selection ? TSelectionRow(selection, y) : TSelectionRow();
        for (int x = 0; x < w; ++x) {
          if (!sel(x)) continue;
          for (int c = 0; c < n; ++c) row[x * n + c] = Round8(float(row[x * n + c] * shade[size_t(x)]));
        }
        rows.Release(row);
      }
    });
    return;
  }
  PlaneOp(bitmap, selection, false, [&](TPlanes& pl) {
    std::vector<float> height(size_t(pl.w) * size_t(pl.h));
    for (size_t i = 0; i < height.size(); ++i)
      height[i] = pl.c == 3 ? float((0.298839 * pl.p[0][i] + 0.586811 * pl.p[1][i] + 0.114350 * pl.p[2][i]) / 255)
                            : pl.p[0][i] / 255.0f;
    ParallelRows(pl.h, int64_t(pl.w) * 40, [&](int y) {
      std::vector<double> shade(static_cast<size_t>(pl.w));
      shading(height, pl.w, pl.h, y, shade);
      for (int x = 0; x < pl.w; ++x)
        for (int c = 0; c < pl.c; ++c) pl.Row(c, y)[x] = float(pl.Row(c, y)[x] * shade[size_t(x)]);
    });
    return true;
  });
}

namespace {

// Pixel (x, y) of a byte picture from the source at (x, y) with SampleAll's arithmetic.
inline void SampleBytes(const TByteCopy& src, double x, double y, uint8_t* out) {
  const int w = src.w, h = src.h, n = src.n;
  const double fx = std::floor(x), fy = std::floor(y);
  const int x0 = int(std::clamp(fx, -1.0, double(w))), y0 = int(std::clamp(fy, -1.0, double(h)));
  const float tx = float(x - fx), ty = float(y - fy);
  const int xa = ClampIndex(x0, w) * n, xb = ClampIndex(x0 + 1, w) * n;
  const uint8_t* r0 = src.Row(y0);
  const uint8_t* r1 = src.Row(y0 + 1);
  for (int c = 0; c < n; ++c) {
    const float a = r0[xa + c], b = r0[xb + c], d = r1[xa + c], e = r1[xb + c];
    const float top = a + (b - a) * tx, bottom = d + (e - d) * tx;
    out[c] = Round8(top + (bottom - top) * ty);
  }
}

// Moves the selected pixels: where(x, y, sx, sy) says whether pixel (x, y) shows the
// source at (sx, sy), bilinear with border pixels repeating; the others keep theirs. 8-bit
// pictures and the alpha plane are sampled on their bytes, other kinds on float planes.
template <class Where>
void Distort(TIEBitmap& bitmap, const TIEMask* selection, const Where& where) {
  if (!Start(bitmap, selection)) return;
  WidenKind(bitmap);
  auto bytes = [&](TIEBitmap& picture) {
    const TByteCopy src(picture);
    TRows rows(picture);
    const std::atomic<bool>* cancel = tCancel;
    proc::ForBands(src.h, int64_t(src.stride) * 40, rows.Shared(), [&](int first, int last) {
      for (int y = first; y < last; ++y) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        uint8_t* row = rows.Lock(y);
        const TSelectionRow sel = selection ? TSelectionRow(selection, y) : TSelectionRow();
        for (int x = 0; x < src.w; ++x) {
          double sx, sy;
          if (sel(x) && where(x, y, sx, sy)) SampleBytes(src, sx, sy, row + size_t(x) * src.n);
        }
        rows.Release(row);
      }
    });
  };
  if (ByteKind(bitmap)) {
    bytes(bitmap);
  } else {
    PlaneOp(bitmap, selection, false, [&](TPlanes& pl) {
      TPlanes out = pl;
      ParallelRows(pl.h, int64_t(pl.w) * 40, [&](int y) {
        for (int x = 0; x < pl.w; ++x) {
          double sx, sy;
          if (where(x, y, sx, sy)) SampleAll(pl, sx, sy, out, x, y);
        }
      });
      for (int c = 0; c < pl.c; ++c) pl.p[c].swap(out.p[c]);
      return true;
    });
  }
  if (Cancelled()) return;
  if (TIEBitmap* alpha = AlphaPlane(bitmap)) bytes(*alpha);
}

}  // namespace

void Lens(TIEBitmap& bitmap, double refraction, double radius, double cx, double cy, const TIEMask* selection) {
  refraction = std::clamp(refraction, 1.0, 5.0);
  const int w = bitmap.Width(), h = bitmap.Height();
  const double r = std::clamp(radius, 1.0, 100.0) / 100 * std::min(w, h) / 2;
  const double ox = std::clamp(cx, 0.0, 100.0) / 100 * (w - 1), oy = std::clamp(cy, 0.0, 100.0) / 100 * (h - 1);
  Distort(bitmap, selection, [&](int x, int y, double& sx, double& sy) {
    const double dx = x - ox, dy = y - oy, d = std::sqrt(dx * dx + dy * dy);
    if (d >= r || d <= 0) return false;
    const double f = std::pow(d / r, refraction) * r / d;
    sx = ox + dx * f, sy = oy + dy * f;
    return true;
  });
}

void Wave(TIEBitmap& bitmap, double amplitude, double wavelength, double phase, TIEWaveDir direction,
          const TIEMask* selection) {
  amplitude = std::clamp(amplitude, 0.0, 100.0), wavelength = std::clamp(wavelength, 2.0, 1000.0);
  const double ph = std::clamp(phase, 0.0, 360.0) * kPi / 180;
  // Horizontal waves move each row by shift[y], vertical ones each column by shift[x].
  const int along = direction == wvVertical ? bitmap.Width() : bitmap.Height();
  std::vector<double> shift(static_cast<size_t>(std::max(along, 0)));
  for (int i = 0; i < along; ++i) shift[size_t(i)] = amplitude * std::sin(2 * kPi * i / wavelength + ph);
  Distort(bitmap, selection, [&](int x, int y, double& sx, double& sy) {
    sx = x, sy = y;
    if (direction == wvVertical) sy += shift[size_t(x)];
    else sx += shift[size_t(y)];
    return true;
  });
}

void Morphology(TIEBitmap& bitmap, TIEMorphOp op, int radius, const TIEMask* selection) {
  radius = std::clamp(radius, 1, 25);
  if (!Start(bitmap, selection)) return;
  WidenKind(bitmap, true);
  if (ByteKind(bitmap)) {
    TByteCopy copy(bitmap);
    std::vector<uint8_t>& b = copy.bytes;
    switch (op) {
      case mpErode: ExtremeBytes<false>(b, copy.w, copy.h, copy.n, radius); break;
      case mpDilate: ExtremeBytes<true>(b, copy.w, copy.h, copy.n, radius); break;
      case mpOpen:
        ExtremeBytes<false>(b, copy.w, copy.h, copy.n, radius);
        ExtremeBytes<true>(b, copy.w, copy.h, copy.n, radius);
        break;
      case mpClose:
        ExtremeBytes<true>(b, copy.w, copy.h, copy.n, radius);
        ExtremeBytes<false>(b, copy.w, copy.h, copy.n, radius);
        break;
    }
    if (!Cancelled()) copy.StoreInto(bitmap, selection);
    return;
  }
  PlaneOp(bitmap, selection, true, [&](TPlanes& pl) {
    for (int c = 0; c < pl.c; ++c) {
      switch (op) {
        case mpErode: ExtremePlane<false>(pl.p[c], pl.w, pl.h, radius); break;
        case mpDilate: ExtremePlane<true>(pl.p[c], pl.w, pl.h, radius); break;
        case mpOpen:
          ExtremePlane<false>(pl.p[c], pl.w, pl.h, radius);
          ExtremePlane<true>(pl.p[c], pl.w, pl.h, radius);
          break;
        case mpClose:
          ExtremePlane<true>(pl.p[c], pl.w, pl.h, radius);
          ExtremePlane<false>(pl.p[c], pl.w, pl.h, radius);
          break;
      }
    }
    return true;
  });
}

void RotateFree(TIEBitmap& bitmap, double angle, TIERotateBackground background, bool smooth) {
  if (proc::Empty(bitmap) || !std::isfinite(angle)) return;
  angle = std::fmod(std::clamp(angle, -360.0, 360.0), 360.0);
  const double quarters = angle / 90;
  if (quarters == std::floor(quarters)) {
    const int k = ((int(quarters) % 4) + 4) % 4;
    if (k == 1) proc::RotatePicture(bitmap, true);
    if (k == 2) proc::RotatePicture(bitmap, true), proc::RotatePicture(bitmap, true);
    if (k == 3) proc::RotatePicture(bitmap, false);
    return;
  }
  WidenKind(bitmap, !smooth);
  const double t = angle * kPi / 180, cs = std::cos(t), sn = std::sin(t);
  const int w = bitmap.Width(), h = bitmap.Height();
  const int64_t nw64 = int64_t(std::floor(w * std::fabs(cs) + h * std::fabs(sn) + 0.5));
  const int64_t nh64 = int64_t(std::floor(w * std::fabs(sn) + h * std::fabs(cs) + 0.5));
  const int nw = int(std::clamp<int64_t>(nw64, 1, INT32_MAX / 4)), nh = int(std::clamp<int64_t>(nh64, 1, INT32_MAX / 4));
  const bool transparent = background == rbTransparent;
  const bool withAlpha = transparent || bitmap.HasAlphaChannel();
  const double scx = (w - 1) / 2.0, scy = (h - 1) / 2.0, dcx = (nw - 1) / 2.0, dcy = (nh - 1) / 2.0;
  const TIEPixelKind kind = bitmap.PixelKind();
  if (smooth && !withAlpha && (kind == ie24Bgr || kind == ie8Gray) && bitmap.Location() != ieTempFile) {
    // 8-bit samples straight from the rows: bilinear, neighbours outside taking the background.
    TIEBitmap source;
    source.Assign(bitmap);
    bitmap.Allocate(nw, nh, kind);
    const int n = kind == ie24Bgr ? 3 : 1;
    const float fill = background == rbWhite ? 255.0f : 0.0f;
    std::vector<const uint8_t*> in(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) in[size_t(y)] = source.ScanLine(y);
    std::vector<uint8_t*> out(static_cast<size_t>(nh));
    for (int y = 0; y < nh; ++y) out[size_t(y)] = bitmap.ScanLine(y);
    ParallelRows(nh, int64_t(nw) * 3 * 8, [&](int y) {
      uint8_t* d = out[size_t(y)];
      const double dy = y - dcy;
      for (int x = 0; x < nw; ++x) {
        const double dx = x - dcx;
        const double sx = scx + cs * dx - sn * dy, sy = scy + sn * dx + cs * dy;
        const double fx = std::floor(sx), fy = std::floor(sy);
        const int x0 = int(std::clamp(fx, -2.0, double(w))), y0 = int(std::clamp(fy, -2.0, double(h)));
        const float tx = float(sx - fx), ty = float(sy - fy);
        const float w00 = (1 - tx) * (1 - ty), w01 = tx * (1 - ty), w10 = (1 - tx) * ty, w11 = tx * ty;
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < w && y0 + 1 < h) {
          const uint8_t* a = in[size_t(y0)] + x0 * n;
          const uint8_t* b = in[size_t(y0 + 1)] + x0 * n;
          for (int c = 0; c < n; ++c)
            d[x * n + c] = uint8_t(w00 * a[c] + w01 * a[n + c] + w10 * b[c] + w11 * b[n + c] + 0.5f);
          continue;
        }
        auto at = [&](int xx, int yy, int c) {
          return (xx >= 0 && yy >= 0 && xx < w && yy < h) ? float(in[size_t(yy)][xx * n + c]) : fill;
        };
        for (int c = 0; c < n; ++c)
          d[x * n + c] = uint8_t(w00 * at(x0, y0, c) + w01 * at(x0 + 1, y0, c) + w10 * at(x0, y0 + 1, c) +
                                 w11 * at(x0 + 1, y0 + 1, c) + 0.5f);
      }
    });
    return;
  }
  TPlanes src, alpha;
  Load(bitmap, src);
  if (withAlpha) {
    TIEBitmap& a = bitmap.AlphaChannel();
    if (a.PixelKind() != ie8Gray) a.ConvertTo(ie8Gray);
    Load(a, alpha);
  }
  const float fill = background == rbWhite ? 255.0f : 0.0f;
  const float alphaFill = transparent ? 0.0f : 255.0f;
  TPlanes out, outAlpha;
  out.Allocate(nw, nh, src.c);
  if (withAlpha) outAlpha.Allocate(nw, nh, 1);
  ParallelRows(nh, int64_t(nw) * 40, [&](int y) {
    for (int x = 0; x < nw; ++x) {
      const double dx = x - dcx, dy = y - dcy;
      const double sx = scx + cs * dx - sn * dy, sy = scy + sn * dx + cs * dy;
      if (!smooth) {
        const int ix = int(std::floor(sx + 0.5)), iy = int(std::floor(sy + 0.5));
        const bool in = ix >= 0 && iy >= 0 && ix < w && iy < h;
        for (int c = 0; c < src.c; ++c) out.Row(c, y)[x] = in ? src.Row(c, iy)[ix] : fill;
        if (withAlpha) outAlpha.Row(0, y)[x] = in ? alpha.Row(0, iy)[ix] : alphaFill;
        continue;
      }
      // Bilinear, neighbours outside the picture taking the background.
      const double fx = std::floor(sx), fy = std::floor(sy);
      const int x0 = int(fx), y0 = int(fy);
      const double tx = sx - fx, ty = sy - fy;
      const double wts[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
      const int xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
      for (int c = 0; c < src.c + (withAlpha ? 1 : 0); ++c) {
        const bool isAlpha = c == src.c;
        double acc = 0;
        for (int i = 0; i < 4; ++i) {
          const bool in = xs[i] >= 0 && ys[i] >= 0 && xs[i] < w && ys[i] < h;
          const float v = in ? (isAlpha ? alpha.Row(0, ys[i])[xs[i]] : src.Row(c, ys[i])[xs[i]])
                             : (isAlpha ? alphaFill : fill);
          acc += wts[i] * v;
        }
        (isAlpha ? outAlpha.Row(0, y) : out.Row(c, y))[x] = float(acc);
      }
    }
  });
  if (Cancelled()) return;
  bitmap.RemoveAlphaChannel();
  bitmap.Allocate(nw, nh, kind);
  Store(out, bitmap, nullptr);
  if (withAlpha) {
    TIEBitmap& a = bitmap.AlphaChannel();
    if (a.PixelKind() != ie8Gray) a.ConvertTo(ie8Gray);
    Store(outAlpha, a, nullptr);
    bitmap.SetAlphaFull(false);
  }
}

// --- the pages ---------------------------------------------------------------------------------

namespace {

constexpr const char* kOffOn[] = {"off", "on"};
constexpr const char* kFftModes[] = {"lowpass", "highpass"};
constexpr const char* kWaveDirs[] = {"horizontal", "vertical"};
constexpr const char* kMorphOps[] = {"erode", "dilate", "open", "close"};
constexpr const char* kBackgrounds[] = {"black", "white", "transparent"};
constexpr const char* kSmoothing[] = {"none", "bilinear"};

constexpr TIEAdjustParam kContrast[] = {{"contrast", -100, 100, 0, 0, {}}, {"brightness", -100, 100, 0, 0, {}}};
constexpr TIEAdjustParam kHsv[] = {
    {"hue", -180, 180, 0, 0, {}}, {"saturation", -100, 100, 0, 0, {}}, {"value", -100, 100, 0, 0, {}}};
constexpr TIEAdjustParam kHsl[] = {
    {"hue", -180, 180, 0, 0, {}}, {"saturation", -100, 100, 0, 0, {}}, {"lightness", -100, 100, 0, 0, {}}};
constexpr TIEAdjustParam kRgb[] = {
    {"red", -255, 255, 0, 0, {}}, {"green", -255, 255, 0, 0, {}}, {"blue", -255, 255, 0, 0, {}}};
constexpr TIEAdjustParam kEqualize[] = {{"low", 0, 255, 0, 0, {}},
                                        {"high", 0, 255, 255, 0, {}},
                                        {"red", 0, 1, 1, 0, kOffOn},
                                        {"green", 0, 1, 1, 0, kOffOn},
                                        {"blue", 0, 1, 1, 0, kOffOn}};
constexpr TIEAdjustParam kFft[] = {{"mode", 0, 1, 0, 0, kFftModes}, {"cutoff", 1, 100, 20, 0, {}}};
constexpr TIEAdjustParam kGamma[] = {{"gamma", 0.1, 10, 1, 2, {}}};
constexpr TIEAdjustParam kSharpen[] = {
    {"amount", 0, 5, 1, 2, {}}, {"radius", 0.1, 10, 2, 1, {}}, {"threshold", 0, 255, 0, 0, {}}};
#define VELMORA_K(n) {"k" #n, -100, 100, 0, 0, {}}
constexpr TIEAdjustParam kUser[] = {
    VELMORA_K(11), VELMORA_K(12), VELMORA_K(13), VELMORA_K(14), VELMORA_K(15),
    VELMORA_K(21), VELMORA_K(22), VELMORA_K(23), VELMORA_K(24), VELMORA_K(25),
    VELMORA_K(31), VELMORA_K(32), {"k33", -100, 100, 1, 0, {}}, VELMORA_K(34), VELMORA_K(35),
    VELMORA_K(41), VELMORA_K(42), VELMORA_K(43), VELMORA_K(44), VELMORA_K(45),
    VELMORA_K(51), VELMORA_K(52), VELMORA_K(53), VELMORA_K(54), VELMORA_K(55),
    {"divisor", -1000, 1000, 1, 0, {}}, {"bias", -255, 255, 0, 0, {}}};
#undef VELMORA_K
constexpr TIEAdjustParam kBump[] = {
    {"azimuth", 0, 360, 135, 0, {}}, {"elevation", 1, 90, 45, 0, {}}, {"depth", 1, 50, 3, 0, {}}};
constexpr TIEAdjustParam kLens[] = {{"refraction", 1, 5, 1.8, 2, {}},
                                    {"radius", 1, 100, 80, 0, {}},
                                    {"x", 0, 100, 50, 0, {}},
                                    {"y", 0, 100, 50, 0, {}}};
constexpr TIEAdjustParam kWave[] = {{"amplitude", 0, 100, 5, 1, {}},
                                    {"wavelength", 2, 1000, 40, 0, {}},
                                    {"phase", 0, 360, 0, 0, {}},
                                    {"direction", 0, 1, 0, 0, kWaveDirs}};
constexpr TIEAdjustParam kMorph[] = {{"operation", 0, 3, 0, 0, kMorphOps}, {"radius", 1, 25, 1, 0, {}}};
constexpr TIEAdjustParam kRotate[] = {
    {"angle", -360, 360, 0, 2, {}}, {"background", 0, 2, 0, 0, kBackgrounds}, {"smoothing", 0, 1, 1, 0, kSmoothing}};

constexpr TIEAdjustPage kPages[] = {
    {aoContrast, "contrast", "Contrast and brightness", kContrast},
    {aoHsv, "hsv", "Hue, saturation, value", kHsv},
    {aoHsl, "hsl", "Hue, saturation, lightness", kHsl},
    {aoRgb, "rgb", "Red, green, blue", kRgb},
    {aoEqualize, "equalize-range", "Equalization", kEqualize},
    {aoFft, "fft", "FFT filter", kFft},
    {aoGamma, "gamma", "Gamma correction", kGamma},
    {aoSharpen, "sharpen", "Sharpen", kSharpen},
    {aoUserFilter, "userfilter", "User filter", kUser},
    {aoBumpMap, "bumpmap", "Bump map", kBump},
    {aoLens, "lens", "Lens", kLens},
    {aoWave, "wave", "Wave", kWave},
    {aoMorph, "morph", "Morphological filter", kMorph},
    {aoRotate, "rotate", "Rotate", kRotate},
};

}  // namespace

std::span<const TIEAdjustPage> AdjustPages() { return kPages; }

const TIEAdjustPage* FindAdjustPage(std::string_view name) {
  for (const TIEAdjustPage& page : kPages)
    if (name == page.Name) return &page;
  return nullptr;
}

const TIEAdjustPage& AdjustPage(TIEAdjustOp op) {
  for (const TIEAdjustPage& page : kPages)
    if (page.Op == op) return page;
  return kPages[0];
}

std::vector<double> AdjustDefaults(const TIEAdjustPage& page) {
  std::vector<double> values;
  for (const TIEAdjustParam& p : page.Params) values.push_back(p.Default);
  return values;
}

bool ApplyAdjustment(TIEBitmap& bitmap, TIEAdjustOp op, std::span<const double> given, const TIEMask* selection,
                     std::string* why, const std::atomic<bool>* cancel) {
  const TIEAdjustPage& page = AdjustPage(op);
  std::vector<double> v;
  for (size_t i = 0; i < page.Params.size(); ++i) {
    const TIEAdjustParam& p = page.Params[i];
    double x = i < given.size() && std::isfinite(given[i]) ? given[i] : p.Default;
    x = std::clamp(x, p.Min, p.Max);
    if (p.Decimals == 0) x = std::round(x);
    v.push_back(x);
  }
  const std::atomic<bool>* outer = tCancel;
  tCancel = cancel;
  bool ok = true;
  auto on = [](double x) { return x != 0; };
  switch (op) {
    case aoContrast: AdjustContrast(bitmap, v[0], v[1], selection); break;
    case aoHsv: AdjustHsv(bitmap, v[0], v[1], v[2], selection); break;
    case aoHsl: AdjustHsl(bitmap, v[0], v[1], v[2], selection); break;
    case aoRgb: AdjustRgb(bitmap, int(v[0]), int(v[1]), int(v[2]), selection); break;
    case aoEqualize: EqualizeRange(bitmap, int(v[0]), int(v[1]), on(v[2]), on(v[3]), on(v[4]), selection); break;
    case aoFft: ok = FftFilter(bitmap, TIEFftMode(int(v[0])), v[1], selection, why); break;
    case aoGamma: AdjustGamma(bitmap, v[0], selection); break;
    case aoSharpen: Sharpen(bitmap, v[0], v[1], int(v[2]), selection); break;
    case aoUserFilter: {
      int k[25];
      for (int i = 0; i < 25; ++i) k[i] = int(v[size_t(i)]);
      UserFilter(bitmap, k, int(v[25]), int(v[26]), selection);
      break;
    }
    case aoBumpMap: BumpMap(bitmap, v[0], v[1], v[2], selection); break;
    case aoLens: Lens(bitmap, v[0], v[1], v[2], v[3], selection); break;
    case aoWave: Wave(bitmap, v[0], v[1], v[2], TIEWaveDir(int(v[3])), selection); break;
    case aoMorph: Morphology(bitmap, TIEMorphOp(int(v[0])), int(v[1]), selection); break;
    case aoRotate: RotateFree(bitmap, v[0], TIERotateBackground(int(v[1])), v[2] != 0); break;
  }
  const bool cancelled = Cancelled();
  tCancel = outer;
  if (cancelled) {
    if (why) *why = "cancelled";
    return false;
  }
  return ok;
}

}  // namespace velmora
