// JPEG, PNG and JPEG 2000 adapters on a 4000 x 3000 photo-sized picture (JPEG 2000 on
// 1000 x 750: its coder is far slower), from and to memory so only the codec is measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/png/png_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace {

using namespace velmora;

// Smooth gradients with a little noise, like a photograph.
std::unique_ptr<TIEBitmap> Photo(int width, int height) {
  auto image = std::make_unique<TIEBitmap>(width, height, ie24Bgr);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // Wrapping unsigned arithmetic gives the same noise for the same size on each run; the top
      // three bits yield 0 to 7.
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 29);
      // The mask wraps: near the right edge 254 + 7 = 261 becomes 5, which leaves a few hard
      // speckles in an otherwise smooth gradient.
      row[3 * x] = uint8_t((x * 255 / width + n) & 0xFF);
      row[3 * x + 1] = uint8_t((y * 255 / height + n) & 0xFF);
      // This channel spans only half the range. For 4000 x 3000 it peaks at 126 + 7 = 133, so it
      // does not wrap.
      row[3 * x + 2] = uint8_t(((x + y) * 127 / (width + height) + n) & 0xFF);
    }
  }
  return image;
}

TIEBitmap& BigPhoto() {
  // Built by the first caller and then shared by the JPEG and PNG benchmarks. The callers fetch it
  // before their timed loops, so the building is not measured.
  static std::unique_ptr<TIEBitmap> photo = Photo(4000, 3000);
  return *photo;
}

std::vector<uint8_t> JpegOf(TIEBitmap& image, bool progressive) {
  TIOParamsVals params;
  // The same quality is used in the encode benchmark, so the decoded files match what that
  // benchmark produces in this respect.
  params.JpegQuality = 85;
  params.JpegProgressive = progressive;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WriteJpeg(out, image, params, progress.rec);
  return out.Data();
}

void BM_JpegDecode4000x3000(benchmark::State& state) {
  // Both files are made on the first call whatever the argument is, and later argument sets reuse
  // them.
  static const std::vector<uint8_t> baseline = JpegOf(BigPhoto(), false);
  static const std::vector<uint8_t> progressive = JpegOf(BigPhoto(), true);
  const std::vector<uint8_t>& file = state.range(0) ? progressive : baseline;
  // The bitmap outlives the passes, so from the second pass on ReadJpeg receives one that already
  // holds the previous picture. The time therefore describes repeated loading into one bitmap.
  TIEBitmap image;
  for (auto _ : state) {
    TIEBorrowedStream in(file.data(), file.size());
    TIOParamsVals params;
    // Parameters are new on each pass, so the DCT method has to be set again before the read.
    params.JpegDctMethod = uint8_t(state.range(1));
    TIEOwnProgress progress;
    ReadJpeg(in, image, false, false, progress.rec, params);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  // Counts the 36,000,000 decoded bytes, not the size of the file, so baseline and progressive
  // rates can be compared directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * 4000 * 3000 * 3);
}
// Arguments: progressive file, DCT method.
BENCHMARK(BM_JpegDecode4000x3000)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

void BM_JpegDecodeScaledEighth(benchmark::State& state) {
  static const std::vector<uint8_t> file = JpegOf(BigPhoto(), false);
  TIEBitmap image;
  for (auto _ : state) {
    TIEBorrowedStream in(file.data(), file.size());
    TIOParamsVals params;
    // The scale must be set before ReadJpeg, which receives it with the parameters. The source is
    // the full baseline picture, so the gain from scaling shows against the {0, 0} run above.
    params.JpegScale = 4;
    TIEOwnProgress progress;
    ReadJpeg(in, image, false, false, progress.rec, params);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
}
BENCHMARK(BM_JpegDecodeScaledEighth)->Unit(benchmark::kMillisecond);

void BM_JpegEncode4000x3000(benchmark::State& state) {
  TIEBitmap& photo = BigPhoto();
  for (auto _ : state) {
    TIOParamsVals params;
    params.JpegQuality = 85;
    // The benchmark argument switches only this setting; comparing the two runs gives the time
    // cost of optimal Huffman tables.
    params.JpegOptimalHuffman = state.range(0) != 0;
    TIEMemoryStream out;
    TIEOwnProgress progress;
    WriteJpeg(out, photo, params, progress.rec);
    benchmark::DoNotOptimize(out.Data().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 4000 * 3000 * 3);
}
BENCHMARK(BM_JpegEncode4000x3000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> PngOf(TIEBitmap& image, int compression) {
  TIOParamsVals params;
  params.PngCompression = compression;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WritePng(out, image, params, nullptr, progress.rec);
  return out.Data();
}

void BM_PngDecode4000x3000(benchmark::State& state) {
  // Compression 5 is also one of the encode settings below, so this file is the output of that
  // run.
  static const std::vector<uint8_t> file = PngOf(BigPhoto(), 5);
  TIEBitmap image;
  for (auto _ : state) {
    TIEBorrowedStream in(file.data(), file.size());
    TIOParamsVals params;
    // Declared inside the loop, so any mask that ReadPng hands over is freed at the end of the
    // pass and the next read starts with an empty pointer.
    std::unique_ptr<TIEMask> mask;
    TIEOwnProgress progress;
    ReadPng(in, image, params, false, mask, false, false, progress.rec);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 4000 * 3000 * 3);
}
BENCHMARK(BM_PngDecode4000x3000)->Unit(benchmark::kMillisecond);

void BM_PngEncode4000x3000(benchmark::State& state) {
  TIEBitmap& photo = BigPhoto();
  // The returned vector is a temporary that lives until the end of the statement, long enough for
  // its data pointer to be used. Its release is part of the time.
  for (auto _ : state) benchmark::DoNotOptimize(PngOf(photo, int(state.range(0))).data());
  state.SetBytesProcessed(int64_t(state.iterations()) * 4000 * 3000 * 3);
}
BENCHMARK(BM_PngEncode4000x3000)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_Jpeg2000Decode1000x750(benchmark::State& state) {
  // The lambda's picture is freed once the file is encoded; only the bytes stay in memory for
  // later calls.
  static const std::vector<uint8_t> file = [] {
    auto photo = Photo(1000, 750);
    TIOParamsVals params;
    TIEMemoryStream out;
    TIEOwnProgress progress;
    // The decode input is written as j2kJp2File while the encode benchmark writes j2kCodeStream,
    // so the two do not handle the same kind of output.
    WriteJpeg2000(out, *photo, params, j2kJp2File, progress.rec);
    return out.Data();
  }();
  TIEBitmap image;
  for (auto _ : state) {
    TIEBorrowedStream in(file.data(), file.size());
    TIOParamsVals params;
    TIEOwnProgress progress;
    ReadJpeg2000(in, image, params, false, progress.rec);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
}
BENCHMARK(BM_Jpeg2000Decode1000x750)->Unit(benchmark::kMillisecond);

void BM_Jpeg2000Encode1000x750(benchmark::State& state) {
  // Has its own small picture, as BigPhoto is 16 times larger. The static is made once, outside
  // the timed loop.
  static const std::unique_ptr<TIEBitmap> photo = Photo(1000, 750);
  for (auto _ : state) {
    TIOParamsVals params;
    TIEMemoryStream out;
    TIEOwnProgress progress;
    WriteJpeg2000(out, *photo, params, j2kCodeStream, progress.rec);
    benchmark::DoNotOptimize(out.Data().data());
  }
}
BENCHMARK(BM_Jpeg2000Encode1000x750)->Unit(benchmark::kMillisecond);

}  // namespace
