// Processing operations on a 4000 x 3000 24-bit picture, in process (no file reading or
// writing): the part of `velmora-cli convert --effect` the peers compete with.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "proc/picture_proc.h"
#include "raster/iebitmap.h"

namespace velmora {
namespace {

// Runs named effects from the effect table on a picture of pure noise and reports their speed. The
// noise is made once and kept unchanged, and EffectBench copies it into a work bitmap before a
// pass, wraps that in a TPictureProc and applies the effect.
constexpr int kWidth = 4000, kHeight = 3000;

const TIEBitmap& Noise() {
  static TIEBitmap* noise = [] {
    auto* image = new TIEBitmap(kWidth, kHeight, ie24Bgr);
    uint32_t seed = 2463534242u;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = image->ScanLine(y);
      // The generator steps once per byte, 12,000 times a row, so neighbouring channels are
      // unrelated and there are no flat areas for an operation to profit from.
      for (int i = 0; i < kWidth * 3; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        row[i] = uint8_t(seed);
      }
    }
    return image;
  }();
  return *noise;
}

void EffectBench(benchmark::State& state, const char* name) {
  // The name must be one that FindEffect knows, because the result is dereferenced in the loop.
  const TIEEffectRow* effect = FindEffect(name);
  TIEBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    // Effects change work, and some may change its size, so it is refilled with the clock paused.
    // The cast is there because Assign takes a non-const reference.
    work.Assign(const_cast<TIEBitmap&>(Noise()));
    state.ResumeTiming();
    // Made after the refill, so it starts on the fresh picture; its construction is within the
    // timed part.
    TPictureProc proc(work);
    effect->Apply(proc);
    benchmark::DoNotOptimize(work.ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

BENCHMARK_CAPTURE(EffectBench, blur, "blur")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EffectBench, emboss, "emboss")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EffectBench, highpass3, "highpass3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EffectBench, negative, "negative")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EffectBench, gray, "gray")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EffectBench, equalize, "equalize")->Unit(benchmark::kMillisecond)->UseRealTime();
// The first word is just the label in the report, while the string is what FindEffect looks up;
// here they differ, flip_h against flip-h.
BENCHMARK_CAPTURE(EffectBench, flip_h, "flip-h")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EffectBench, flip_v, "flip-v")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EffectBench, rotate90, "rotate90")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EffectBench, redeye, "redeye")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora
