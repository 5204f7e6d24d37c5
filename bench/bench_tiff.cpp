// TIFF and fax coding in memory: decode and encode of a photo-like RGB picture and of an
// A4 fax page at 300 dpi. Whole-process comparisons with libtiff are in peers/tiff.sh.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "codecs/ccitt/tifccitt.h"
#include "codecs/tiff/tiffilt.h"

namespace velmora {
namespace {

// The generator has a fixed seed, so each run codes the same pixels and timings can be compared.
// Smooth ramps carry four random low bits per sample, which leaves LZW and PackBits few exact
// repeats.
std::unique_ptr<TIEBitmap> Photo(int w, int h) {
  auto image = std::make_unique<TIEBitmap>(w, h, ie24Bgr);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = uint8_t((x * 255) / w + (rng() & 15));
      row[3 * x + 1] = uint8_t((y * 255) / h + (rng() & 15));
      row[3 * x + 2] = uint8_t(((x + y) * 128) / (w + h) + (rng() & 15));
    }
  }
  return image;
}

// Text-like A4 page in the raster's convention (set bit = white).
std::unique_ptr<TIEBitmap> FaxPage() {
  auto image = std::make_unique<TIEBitmap>(2480, 3508, ie1Bit);
  std::mt19937 rng(3);
  for (int y = 0; y < 3508; ++y) {
    uint8_t* row = image->ScanLine(y);
    // Start all white, because the drawing below only clears bits.
    for (int i = 0; i < image->RowBytes(); ++i) row[i] = 0xFF;
    // Blank margins, then alternating bands of 24 rows: rows 150 to 167 carry marks (150 / 24 = 6,
    // even), rows 168 to 191 stay white.
    if (y < 150 || y > 3350 || (y / 24) % 2) continue;
    // About one cell in three becomes a black run of three pixels. The last cell starts at x =
    // 2358 and ends at 2360, inside the 2480 pixel row. Cells are drawn afresh for each row, so
    // neighbouring rows differ and two-dimensional coding gets little help from the row above.
    for (int x = 120; x < 2360; x += 3)
      if (rng() % 3 == 0)
        for (int k = 0; k < 3; ++k) row[(x + k) >> 3] &= uint8_t(~(0x80 >> ((x + k) & 7)));
  }
  return image;
}

std::vector<uint8_t> Encode(TIEBitmap& image, int compression, int bits, int samples) {
  TIEMemoryStream out;
  TIOParamsVals params;
  params.TiffCompression = uint8_t(compression);
  params.BitsPerSample = bits;
  params.SamplesPerPixel = samples;
  TIEOwnProgress progress;
  WriteTiff(out, &image, progress.rec, params);
  return out.Data();
}

// Picture, parameters and progress are rebuilt in each iteration, so their setup is part of the
// time and nothing carries over. The stream reads the caller's bytes, so `file` must outlive the
// loop.
void Decode(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    TIEBorrowedStream stream(file.data(), file.size());
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    std::unique_ptr<TIEMask> mask;
    ReadTiff(image, stream, params, progress.rec, TTiffReadOptions{}, &mask);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
}

void BM_TiffDecodeLzwPredictor_Ours(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static encodes the file once, before the timed loop.
  static const std::vector<uint8_t> file = Encode(*Photo(2000, 1500), 5, 8, 3);
  Decode(state, file);
  // Counts decoded pixels, 9,000,000 bytes per iteration, not the compressed size, so rates
  // compare across codings.
  state.SetBytesProcessed(int64_t(state.iterations()) * 2000 * 1500 * 3);
}
BENCHMARK(BM_TiffDecodeLzwPredictor_Ours)->Unit(benchmark::kMillisecond);

void BM_TiffDecodePackBits_Ours(benchmark::State& state) {
  static const std::vector<uint8_t> file = Encode(*Photo(2000, 1500), 8, 8, 3);
  Decode(state, file);
  state.SetBytesProcessed(int64_t(state.iterations()) * 2000 * 1500 * 3);
}
BENCHMARK(BM_TiffDecodePackBits_Ours)->Unit(benchmark::kMillisecond);

void BM_TiffDecodeG4Page_Ours(benchmark::State& state) {
  static const std::vector<uint8_t> file = Encode(*FaxPage(), 4, 1, 1);
  Decode(state, file);
}
BENCHMARK(BM_TiffDecodeG4Page_Ours)->Unit(benchmark::kMillisecond);

void BM_TiffDecodeG3TwoDPage_Ours(benchmark::State& state) {
  // Same page as the Group 4 case, so the two times differ only by coding.
  static const std::vector<uint8_t> file = Encode(*FaxPage(), 3, 1, 1);
  Decode(state, file);
}
BENCHMARK(BM_TiffDecodeG3TwoDPage_Ours)->Unit(benchmark::kMillisecond);

void BM_TiffEncodeG4Page_Ours(benchmark::State& state) {
  // Drawn once, outside the timing.
  static const std::unique_ptr<TIEBitmap> page = FaxPage();
  for (auto _ : state) benchmark::DoNotOptimize(Encode(*page, 4, 1, 1).size());
}
BENCHMARK(BM_TiffEncodeG4Page_Ours)->Unit(benchmark::kMillisecond);

void BM_TiffEncodeLzw_Ours(benchmark::State& state) {
  static const std::unique_ptr<TIEBitmap> photo = Photo(2000, 1500);
  // Taking the size keeps the encoded result in use.
  for (auto _ : state) benchmark::DoNotOptimize(Encode(*photo, 5, 8, 3).size());
  state.SetBytesProcessed(int64_t(state.iterations()) * 2000 * 1500 * 3);
}
BENCHMARK(BM_TiffEncodeLzw_Ours)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
