// One undo step of a 4000 x 3000 24-bit picture, as the viewer takes it: the shown picture
// is copied into the redo list and the saved copy becomes the shown picture. The goal is
// under 30 ms with the copies in memory; the temporary-file case shows the cost of the
// storage huge pictures use.
#include <benchmark/benchmark.h>

#include <memory>

#include "proc/edit_history.h"
#include "raster/iebitmap.h"

namespace velmora {
namespace {

constexpr int kWidth = 4000, kHeight = 3000;

std::unique_ptr<TIEBitmap> Picture(uint8_t seed) {
  auto picture = std::make_unique<TIEBitmap>();
  picture->SetMinFileSize(INT64_MAX);
  picture->Allocate(kWidth, kHeight, ie24Bgr);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = picture->ScanLine(y);
    for (int x = 0; x < kWidth * 3; ++x) row[x] = uint8_t(x * 7 + y * 3 + seed);
  }
  return picture;
}

void UndoStep(benchmark::State& state, bool inFiles) {
  TEditHistory history;
  std::unique_ptr<TIEBitmap> shown = Picture(0);
  if (inFiles) shown->SetMinFileSize(0);
  history.SaveUndo(*shown, "edit");
  for (auto _ : state) {
    std::unique_ptr<TIEBitmap> restored = history.UndoStep(*shown);
    shown = std::move(restored);  // the view adopts it; the picture it showed is freed
    benchmark::DoNotOptimize(shown->ScanLine(0));
    state.PauseTiming();
    shown = history.RedoStep(*shown);  // back to one undo entry
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

void BM_UndoStep4000x3000InMemory(benchmark::State& s) { UndoStep(s, false); }
void BM_UndoStep4000x3000InTemporaryFiles(benchmark::State& s) { UndoStep(s, true); }

BENCHMARK(BM_UndoStep4000x3000InMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoStep4000x3000InTemporaryFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
