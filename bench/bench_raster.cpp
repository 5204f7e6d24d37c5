// Pixel-kind conversions and the 256-colour quantizer on a 4000 x 3000 photo-like picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "raster/iebitmap.h"
#include "raster/iequantizer.h"

namespace velmora {
namespace {

// Measures how fast a bitmap changes from one pixel kind to another, and how long building a
// 256-colour palette takes. A single generated photo is the common source: ConvertBench copies it,
// brings the copy to the starting kind and then times only the second conversion. The quantizer
// benchmark reads the shared photo directly.
constexpr int kWidth = 4000, kHeight = 3000;

// Smooth gradients with a few soft blobs and deterministic noise, like a photo.
const TIEBitmap& Photo() {
  static TIEBitmap* photo = [] {
    auto* image = new TIEBitmap(kWidth, kHeight, ie24Bgr);
    uint32_t seed = 2463534242u;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = image->ScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Gives noise from -6 to 6; with the fixed nonzero seed it is the same on each run.
        const int noise = int(seed % 13) - 6;
        const double fx = double(x) / kWidth, fy = double(y) / kHeight;
        // A soft bump that is 60 high at x = 1200, y = 1800 and fades with the squared distance:
        // half a picture away, 0.25 * 12 = 3, it is down to about 3.
        const double blob = 60 * std::exp(-((fx - 0.3) * (fx - 0.3) + (fy - 0.6) * (fy - 0.6)) * 12);
        row[x * 3 + 0] = uint8_t(std::clamp(int(40 + 150 * fy + blob) + noise, 0, 255));
        row[x * 3 + 1] = uint8_t(std::clamp(int(90 + 100 * std::sin(fx * 3.1) + noise), 0, 255));
        // The bump is subtracted here, so the hue shifts as well as the brightness. At the origin
        // the base is 0 and noise of -6 would go negative without the clamp.
        row[x * 3 + 2] = uint8_t(std::clamp(int(200 * fx + 30 * fy - blob / 2) + noise, 0, 255));
      }
    }
    return image;
  }();
  return *photo;
}

// Converts a fresh copy of the photo, first brought to `from`, into `to`.
void ConvertBench(benchmark::State& state, TIEPixelKind from, TIEPixelKind to, TIEBWConversion bw = ieBwThreshold) {
  TIEBitmap source;
  source.Assign(const_cast<TIEBitmap&>(Photo()));
  // ConvertTo works in place, hence the private copy; the shared photo has to stay 24-bit for the
  // other benchmarks. For an indexed start, this untimed step also picks the palette.
  source.ConvertTo(from);
  TIEBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Assign(source);
    // Set after Assign, so the requested method is in force for ConvertTo whatever Assign does to
    // this field.
    work.BWConversion = bw;
    state.ResumeTiming();
    work.ConvertTo(to);
    benchmark::DoNotOptimize(work.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_RasterBgrToGray(benchmark::State& s) { ConvertBench(s, ie24Bgr, ie8Gray); }
void BM_RasterGrayToBgr(benchmark::State& s) { ConvertBench(s, ie8Gray, ie24Bgr); }
void BM_RasterBgrToBitThreshold(benchmark::State& s) { ConvertBench(s, ie24Bgr, ie1Bit); }
// Passes the dither explicitly; the threshold benchmark above relies on the default argument.
void BM_RasterBgrToBitDither(benchmark::State& s) { ConvertBench(s, ie24Bgr, ie1Bit, ieBwOrderedDither); }
void BM_RasterBgrToIndexed256(benchmark::State& s) { ConvertBench(s, ie24Bgr, ie8Indexed); }
void BM_RasterIndexedToBgr(benchmark::State& s) { ConvertBench(s, ie8Indexed, ie24Bgr); }
void BM_RasterBgrToGray16(benchmark::State& s) { ConvertBench(s, ie24Bgr, ie16Gray); }

void BM_RasterQuantizer256(benchmark::State& state) {
  TIEBitmap& photo = const_cast<TIEBitmap&>(Photo());
  for (auto _ : state) {
    TIEBgr palette[256];
    // All the measured work happens in the constructor and destructor, as no other method is
    // called. The palette is local to the pass, so no result is carried over.
    TIEQuantizer quantizer(photo, 256, -1, palette);
    benchmark::DoNotOptimize(palette[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_RasterBgrToGray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterGrayToBgr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterBgrToGray16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterBgrToBitThreshold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterBgrToBitDither)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterBgrToIndexed256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterIndexedToBgr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterQuantizer256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
