// BMP decode and encode of a 4000 x 3000 photo-sized picture: 24-bit straight rows and
// 8-bit run-length data, from and to memory so only the codec is measured.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "codecs/bmp/bmp_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace {

using namespace velmora;

// Builds two synthetic pictures in memory, a noisy 24-bit gradient and an 8-bit drawing with long
// runs, and times turning them into BMP bytes and back. The decode benchmarks first produce their
// input with the same encoder they are paired with, so a change in WriteBmp can also shift the
// decode figures. Encode and Decode hold the shared parameter and stream handling, while the BM_
// functions choose depth, samples and compression.
constexpr int kWidth = 4000, kHeight = 3000;

// Smooth gradients with a little noise, like a photograph.
std::unique_ptr<TIEBitmap> Photo24() {
  auto image = std::make_unique<TIEBitmap>(kWidth, kHeight, ie24Bgr);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = image->ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      // Unsigned overflow wraps, so the sequence is the same on each run. The top three bits are
      // taken below, giving noise from 0 to 7.
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 29);
      // The sum wraps instead of saturating: at x = 3999 the gradient is 254, and with noise 7 the
      // 261 is stored as 5.
      row[3 * x] = uint8_t((x * 255 / kWidth + n) & 0xFF);
      row[3 * x + 1] = uint8_t((y * 255 / kHeight + n) & 0xFF);
      row[3 * x + 2] = uint8_t(((x + y) * 127 / (kWidth + kHeight) + n) & 0xFF);
    }
  }
  return image;
}

// Flat areas of palette indices, like a drawing or a reduced scan.
std::unique_ptr<TIEBitmap> Drawing8() {
  auto image = std::make_unique<TIEBitmap>(kWidth, kHeight, ie8Indexed);
  for (int i = 0; i < 256; ++i) image->SetPaletteEntry(i, TIEBgr{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = image->ScanLine(y);
    // Index bands are 37 pixels wide and 23 rows high. At x = 74, y = 23 the index is 2 * 7 + 1 *
    // 13 = 27. Adding 1 where x * y is a multiple of 11 cuts the runs short on most rows.
    for (int x = 0; x < kWidth; ++x) row[x] = uint8_t(((x / 37) * 7 + (y / 23) * 13 + ((x * y) % 11 == 0)) & 0xFF);
  }
  return image;
}

std::vector<uint8_t> Encode(TIEBitmap& image, int bitsPerSample, int samples, int compression) {
  TIOParamsVals params;
  params.BitsPerSample = bitsPerSample;
  params.SamplesPerPixel = samples;
  params.BmpCompression = uint8_t(compression);
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WriteBmp(out, image, params, progress.rec);
  // The stream is about to be destroyed, so its bytes are moved out and no second copy is timed in
  // the encode benchmarks.
  return std::move(out.Data());
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& file, bool native) {
  for (auto _ : state) {
    TIEBorrowedStream in(file.data(), file.size());
    // A new bitmap on each pass means the time includes setting up its pixel storage.
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    ReadBmp(in, image, 0, false, false, progress.rec, params, native);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  // Counts 36,000,000 bytes per pass as if the output were 24-bit, also for the 8-bit file, so the
  // decode rates compare pixel for pixel.
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

void BM_BmpDecode24(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static keeps the file from being encoded again.
  static const std::vector<uint8_t> file = [] {
    auto image = Photo24();
    return Encode(*image, 8, 3, 0);
  }();
  Decode(state, file, false);
}
BENCHMARK(BM_BmpDecode24)->Unit(benchmark::kMillisecond);

void BM_BmpEncode24(benchmark::State& state) {
  auto image = Photo24();
  for (auto _ : state) benchmark::DoNotOptimize(Encode(*image, 8, 3, 0).size());
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}
BENCHMARK(BM_BmpEncode24)->Unit(benchmark::kMillisecond);

void BM_BmpDecodeRle8(benchmark::State& state) {
  static const std::vector<uint8_t> file = [] {
    auto image = Drawing8();
    return Encode(*image, 8, 1, 1);
  }();
  Decode(state, file, state.range(0) != 0);
}
// The argument reaches ReadBmp as its native flag, so both settings decode the same file.
BENCHMARK(BM_BmpDecodeRle8)->Arg(0)->Arg(1)->ArgName("native")->Unit(benchmark::kMillisecond);

void BM_BmpEncodeRle8(benchmark::State& state) {
  auto image = Drawing8();
  for (auto _ : state) benchmark::DoNotOptimize(Encode(*image, 8, 1, 1).size());
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BmpEncodeRle8)->Unit(benchmark::kMillisecond);

}  // namespace
