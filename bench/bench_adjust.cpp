// The adjustment operations: each page's preview on a 1-megapixel copy (what the dialog
// computes while a slider moves) and the full operation on a 4000 x 3000 24-bit picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "proc/adjust.h"
#include "raster/iebitmap.h"

namespace velmora {
namespace {

// Smooth colour with some noise, as a photograph has.
TIEBitmap* MakePicture(int w, int h) {
  auto* image = new TIEBitmap(w, h, ie24Bgr);
  uint32_t seed = 2463534242u;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // The seed is fixed, so each run times the same picture. It must not be 0, since xorshift
      // would then yield 0 for ever. The low four bits less 8 give noise from -8 to 7.
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      const int n = int(seed & 15) - 8;
      row[3 * x] = uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.003 + y * 0.001)) + n, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(int(128 + 90 * std::cos(y * 0.002)) + n, 0, 255));
      // The clamp matters here. At the origin 0 - 8 would go below zero, and at the far corner of
      // the 4000 x 3000 picture 6998 * 255 / 7000 = 254, plus 7, would pass 255.
      row[3 * x + 2] = uint8_t(std::clamp((x + y) * 255 / (w + h) + n, 0, 255));
    }
  }
  return image;
}

TIEBitmap& Preview() {
  // Built on the first call and kept until the process ends, so the pages share one source and its
  // making stays outside the timed loop.
  static TIEBitmap* picture = MakePicture(1155, 866);  // 1.0 megapixels, 4:3
  return *picture;
}
TIEBitmap& Full() {
  static TIEBitmap* picture = MakePicture(4000, 3000);
  return *picture;
}

// Values a user would set on each page.
std::vector<double> Setting(TIEAdjustOp op) {
  switch (op) {
    case aoContrast: return {20, 10};
    case aoHsv: return {30, 10, 0};
    case aoHsl: return {30, -20, 10};
    case aoRgb: return {10, 0, -10};
    case aoEqualize: return {10, 240, 1, 1, 1};
    case aoFft: return {0, 20};
    case aoGamma: return {1.8};
    case aoSharpen: return {1, 2, 0};
    case aoUserFilter: {
      // The first 25 values stay 1 and v[25] holds 25, which is their sum.
      std::vector<double> v(27, 1.0);
      v[25] = 25, v[26] = 0;
      return v;
    }
    case aoBumpMap: return {135, 45, 3};
    case aoLens: return {1.8, 80, 50, 50};
    case aoWave: return {5, 40, 0, 0};
    case aoMorph: return {1, 3};
    case aoRotate: return {12.5, 0, 1};
  }
  return {};
}

void Run(benchmark::State& state, TIEBitmap& source, TIEAdjustOp op) {
  const std::vector<double> values = Setting(op);
  TIEBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    // ApplyAdjustment works in place, so without a fresh copy the second pass would adjust an
    // already adjusted picture. The copy is made while the clock is paused.
    work.Assign(source);
    state.ResumeTiming();
    ApplyAdjustment(work, op, values);
    benchmark::DoNotOptimize(work.ScanLine(0));
  }
  // Pixels are counted from source, so the rate does not depend on the size the operation leaves
  // in work.
  state.SetItemsProcessed(int64_t(state.iterations()) * source.Width() * source.Height());
}

void PreviewBench(benchmark::State& state, TIEAdjustOp op) { Run(state, Preview(), op); }
void FullBench(benchmark::State& state, TIEAdjustOp op) { Run(state, Full(), op); }

// The enumerator is passed twice, first as the label (PreviewBench/aoContrast) and then as the
// argument. Wall-clock time is used, so work done on other threads would still count.
#define VELMORA_PREVIEW(op) BENCHMARK_CAPTURE(PreviewBench, op, op)->Unit(benchmark::kMillisecond)->UseRealTime()
VELMORA_PREVIEW(aoContrast);
VELMORA_PREVIEW(aoHsv);
VELMORA_PREVIEW(aoHsl);
VELMORA_PREVIEW(aoRgb);
VELMORA_PREVIEW(aoEqualize);
VELMORA_PREVIEW(aoFft);
VELMORA_PREVIEW(aoGamma);
VELMORA_PREVIEW(aoSharpen);
VELMORA_PREVIEW(aoUserFilter);
VELMORA_PREVIEW(aoBumpMap);
VELMORA_PREVIEW(aoLens);
VELMORA_PREVIEW(aoWave);
VELMORA_PREVIEW(aoMorph);
VELMORA_PREVIEW(aoRotate);
#undef VELMORA_PREVIEW

#define VELMORA_FULL(op) BENCHMARK_CAPTURE(FullBench, op, op)->Unit(benchmark::kMillisecond)->UseRealTime()
VELMORA_FULL(aoGamma);
VELMORA_FULL(aoHsl);
VELMORA_FULL(aoRotate);
VELMORA_FULL(aoSharpen);
VELMORA_FULL(aoMorph);
#undef VELMORA_FULL

}  // namespace
}  // namespace velmora
