// Turning camera pictures upright and converting drawn parts through a colour profile.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <vector>

#include "imageio/ie_colour.h"
#include "proc/orientation.h"
#include "raster/iebitmap.h"

namespace velmora {
namespace {

void Fill(TIEBitmap& b, int w, int h) {
  b.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w * 3; ++x) row[x] = uint8_t(x * 7 + y);
  }
}

// A 12-megapixel camera picture turned by each orientation (3: rows reversed, 6: a quarter
// turn, the camera held upright).
void BM_Orientation(benchmark::State& state) {
  TIEBitmap source;
  Fill(source, 4000, 3000);
  const int orientation = int(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<TIEBitmap> upright = OrientedCopy(source, orientation);
    benchmark::DoNotOptimize(upright.get());
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_Orientation)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

// One 1600 x 1000 viewport of pixels through an RGB-to-sRGB transform, as a repaint does.
void BM_ColourTransformViewport(benchmark::State& state) {
  if (!ColourManagementAvailable()) {
    state.SkipWithError("Little CMS cannot be loaded");
    return;
  }
  // Adobe RGB primaries with gamma 2.2, made here.
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE wide = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(wide, nullptr, &size);
  std::vector<uint8_t> profile(size);
  cmsSaveProfileToMem(wide, profile.data(), &size);
  cmsCloseProfile(wide);
  cmsFreeToneCurve(gamma);
  const auto toSrgb = TColourTransform::Create(profile, TColourLayout::Bgr8, {}, TColourLayout::Bgr8);
  std::vector<uint8_t> in(size_t(1600) * 1000 * 3), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 13);
  for (auto _ : state) {
    for (int row = 0; row < 1000; ++row) toSrgb->Apply(&in[size_t(row) * 4800], &out[size_t(row) * 4800], 1600);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1600 * 1000);
}
BENCHMARK(BM_ColourTransformViewport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
