// Targa decode and encode of a 4000 x 3000 picture, raw and run-length encoded, from and
// to memory so only the codec is measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "codecs/tga/tga_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace {

using namespace velmora;

// Times writing and reading a banded 24-bit picture as Targa, with run-length coding on and off.
// The same picture is used for both, so the difference between the pairs comes from the
// compression flag. Decode makes its file with Encode before the clock starts, while EncodeBench
// times Encode as a whole, including the vector it returns.
constexpr int kWidth = 4000, kHeight = 3000;

// Flat bands with soft edges and a little noise: runs for the coder, literals between.
std::unique_ptr<TIEBitmap> Banded24() {
  auto image = std::make_unique<TIEBitmap>(kWidth, kHeight, ie24Bgr);
  uint32_t noise = 987654321;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = image->ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      // The generator steps for each pixel, also where the noise goes unused, so the value at a
      // position does not depend on where the edges lie.
      noise = noise * 1664525u + 1013904223u;
      const bool edge = (x % 64) < 6;
      // Only the first 6 columns of each 64 get noise, from 0 to 15; the other 58 are constant and
      // form a run.
      const int n = edge ? int(noise >> 28) : 0;
      // At x = 130 the band is 2 and the column within it 2, an edge, so the byte lies between 34
      // and 49. Later bands wrap: 62 * 17 = 1054 is stored as 30.
      row[3 * x] = uint8_t((x / 64 * 17 + n) & 0xFF);
      row[3 * x + 1] = uint8_t((y / 48 * 29 + n) & 0xFF);
      row[3 * x + 2] = uint8_t(((x / 64 + y / 48) * 7) & 0xFF);
    }
  }
  return image;
}

std::vector<uint8_t> Encode(TIEBitmap& image, bool compressed) {
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  params.TgaCompressed = compressed;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WriteTga(out, image, params, nullptr, progress.rec);
  return out.Data();
}

void Decode(benchmark::State& state, bool compressed) {
  auto image = Banded24();
  // Not static: both decode benchmarks come through here, and a static would keep the file of
  // whichever ran first for the other one too.
  const std::vector<uint8_t> file = Encode(*image, compressed);
  for (auto _ : state) {
    TIEBorrowedStream stream(file.data(), file.size());
    TIEBitmap decoded;
    TIOParamsVals params;
    TIEOwnProgress progress;
    std::unique_ptr<TIEMask> mask;
    ReadTga(stream, decoded, params, false, mask, false, progress.rec);
    benchmark::DoNotOptimize(decoded.ScanLine(0));
  }
  // Counts decoded bytes, so the raw and run-length rates share one scale although their files
  // differ in size.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_TgaDecode24Rle(benchmark::State& state) { Decode(state, true); }
void BM_TgaDecode24Raw(benchmark::State& state) { Decode(state, false); }

void EncodeBench(benchmark::State& state, bool compressed) {
  auto image = Banded24();
  for (auto _ : state) benchmark::DoNotOptimize(Encode(*image, compressed).size());
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_TgaEncode24Rle(benchmark::State& state) { EncodeBench(state, true); }
void BM_TgaEncode24Raw(benchmark::State& state) { EncodeBench(state, false); }

}  // namespace

// Registration stands outside the unnamed namespace, whose functions are still visible by plain
// name within the same source file.
BENCHMARK(BM_TgaDecode24Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaDecode24Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaEncode24Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaEncode24Raw)->Unit(benchmark::kMillisecond);
