// Repainting a 1280 x 960 picture view: at 100 % and fitted, with each zoom filter, for a
// 2000 x 2000 and a 20000 x 20000 picture. Only the visible part is drawn, so at 100 % the
// large picture should cost no more than the small one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>
#include <map>
#include <memory>

#include "view/TPictureView.h"

namespace velmora {
namespace {

constexpr int kViewWidth = 1280, kViewHeight = 960;

// One view per picture size and storage, filled once: a diagonal colour pattern.
TPictureView& ViewFor(int side, TIEStorageLocation location = ieInMemory) {
  static std::map<std::pair<int, int>, std::unique_ptr<TPictureView>> views;
  auto& view = views[{side, int(location)}];
  if (!view) {
    view = std::make_unique<TPictureView>();
    view->SetScrollBarsVisible(false);
    view->resize(kViewWidth, kViewHeight);
    view->show();
    QCoreApplication::processEvents();
    TIEBitmap& b = view->IEBitmap();
    // A tiny threshold sends the allocation to a temporary file.
    if (location == ieTempFile) b.SetMinFileSize(1);
    b.Allocate(side, side, ie24Bgr);
    std::vector<uint8_t> pattern(size_t(side) * 3 + 768);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 / 3);
    for (int y = 0; y < side; ++y) std::memcpy(b.ScanLine(y), pattern.data() + (y % 256) * 3, size_t(side) * 3);
    view->Update();
    view->viewport()->repaint();  // first drawing: backing store and page faults out of the way
  }
  return *view;
}

void BM_ViewRepaint(benchmark::State& state) {
  const int side = int(state.range(0));
  const bool fitted = state.range(1) != 0;
  const auto filter = TResampleFilter(state.range(2));
  TPictureView& view = ViewFor(side);
  view.SetZoomFilter(filter);
  view.SetDelayZoomFilter(false);
  view.SetAutoFit(fitted);
  if (!fitted) view.SetZoom(100);
  // Somewhere in the middle of the picture.
  view.SetViewXY(side / 2, side / 2);
  for (auto _ : state) {
    view.viewport()->repaint();
  }
  state.counters["zoom_percent"] = view.Zoom();
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int side : {2000, 20000})
    for (int fitted : {0, 1})
      for (int filter : {rfNone, rfTriangle, rfHermite}) b->Args({side, fitted, filter});
  b->ArgNames({"side", "fitted", "filter"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ViewRepaint)->Apply(Cases);

// The same picture kept in a temporary file: each source row is mapped once per repaint.
void BM_ViewRepaintTempFile(benchmark::State& state) {
  const int side = int(state.range(0));
  const bool fitted = state.range(1) != 0;
  TPictureView& view = ViewFor(side, ieTempFile);
  if (view.IEBitmap().Location() != ieTempFile) {
    state.SkipWithError("the picture did not go to a temporary file");
    return;
  }
  view.SetZoomFilter(fitted ? rfTriangle : rfNone);
  view.SetDelayZoomFilter(false);
  view.SetAutoFit(fitted);
  if (!fitted) view.SetZoom(100);
  view.SetViewXY(side / 2, side / 2);
  for (auto _ : state) {
    view.viewport()->repaint();
  }
  state.counters["zoom_percent"] = view.Zoom();
}
BENCHMARK(BM_ViewRepaintTempFile)
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->ArgNames({"side", "fitted"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
