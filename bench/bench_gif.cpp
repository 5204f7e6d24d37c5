// GIF decoding and encoding of a 4000 x 3000 256-colour picture, and both LZW dialects
// on their own. The peer tools on the same work are in peers/gif.sh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "codecs/gif/giffilter.h"
#include "codecs/lzw/giflzw.h"
#include "codecs/lzw/tiflzw.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ieprogress.h"
#include "imageio/ioparams.h"

namespace {

using namespace velmora;

// Measures GIF work at two levels: whole files through WriteGif and LoadGif, and the GIF and TIFF
// LZW coders by themselves. One cached set of palette indices feeds them all, either wrapped in a
// bitmap with a palette or handed straight to a coder. The file for the decode benchmark comes
// from WriteGif, so its layout follows that writer.
constexpr int kWidth = 4000, kHeight = 3000;

// Photo-like indices: smooth bands with a little noise, as a quantized photo has.
const std::vector<uint8_t>& Indices() {
  // Filled once, 12,000,000 bytes, and then shared; callers get a const reference and must not
  // change it.
  static const std::vector<uint8_t> indices = [] {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        noise = noise * 1103515245u + 12345u;
        const double v = 96 * std::sin(x * 0.004 + y * 0.002) + 64 * std::cos(y * 0.003 - x * 0.001);
        // The two waves reach from -160 to 160, so after adding 128 some values leave the byte
        // range and the mask wraps them: 258 becomes 2 and -20 becomes 236. The noise adds 0 to 4.
        px[size_t(y) * kWidth + x] = uint8_t(int(v + 128 + ((noise >> 16) % 5)) & 0xFF);
      }
    return px;
  }();
  return indices;
}

void MakeIndexedPicture(TIEBitmap& image) {
  image.Allocate(kWidth, kHeight, ie8Indexed);
  for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, MakeBgr(uint8_t(i), uint8_t((i * 3) & 0xFF), uint8_t(255 - i)));
  // Copying goes through ScanLine row by row, so nothing is assumed about padding or row order in
  // the bitmap.
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(&Indices()[size_t(y) * kWidth], kWidth, image.ScanLine(y));
}

const std::vector<uint8_t>& EncodedFile() {
  static const std::vector<uint8_t> file = [] {
    TIEBitmap image;
    MakeIndexedPicture(image);
    TIOParamsVals params;
    params.BitsPerSample = 8;
    TIEOwnProgress progress;
    TIEMemoryStream out;
    WriteGif(out, image, params, progress.rec);
    return out.Data();
  }();
  return file;
}

void BM_GifDecode_Ours(benchmark::State& state) {
  const std::vector<uint8_t>& file = EncodedFile();
  for (auto _ : state) {
    TIEBorrowedStream in(file.data(), file.size());
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    // The last argument comes from the benchmark argument and selects between the two outputs
    // registered below.
    LoadGif(in, image, params, progress.rec, state.range(0) != 0);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
// 0: true colour as the viewer shows it; 1: palette indices kept.
BENCHMARK(BM_GifDecode_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GifEncode_Ours(benchmark::State& state) {
  TIEBitmap image;
  MakeIndexedPicture(image);
  for (auto _ : state) {
    // Parameters, progress and stream are new on each pass, so no state carries over from one
    // encode to the next.
    TIOParamsVals params;
    params.BitsPerSample = 8;
    TIEOwnProgress progress;
    TIEMemoryStream out;
    WriteGif(out, image, params, progress.rec);
    benchmark::DoNotOptimize(out.Data().data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_GifEncode_Ours)->Unit(benchmark::kMillisecond);

void BM_GifLzwDecode(benchmark::State& state) {
  TIEMemoryStream encoded;
  GifLzwEncode(encoded, kWidth, kHeight, 8, Indices().data(), false);
  std::vector<uint8_t> out(Indices().size());
  for (auto _ : state) {
    // The stream is shared by the passes, so it has to go back to the first byte before each
    // decode.
    encoded.SetPosition(0);
    GifLzwDecode(encoded, kWidth, kHeight, out.data(), false);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_GifLzwDecode)->Unit(benchmark::kMillisecond);

void BM_TiffLzwRoundTrip(benchmark::State& state) {
  const int rowLength = kWidth;
  // 500 rows of 4000 bytes make one strip of 2,000,000 bytes.
  const int rows = 500;
  const uint8_t* data = Indices().data();
  for (auto _ : state) {
    TIEMemoryStream strip;
    // The coder keeps its state behind this pointer between calls, so it must start as null and
    // the same variable must go to each call for the strip.
    void* enc = nullptr;
    for (int r = 0; r < rows; ++r) TiffLzwEncoder(data + int64_t(r) * rowLength, rowLength, &strip, &enc);
    // The call with null data closes the strip. It must come before the decoder reads
    // strip.Data(), or the end of the data could be absent.
    TiffLzwEncoder(nullptr, 0, &strip, &enc);
    void* dec = nullptr;
    // Rows come back one per call in the order they were written, with dec carrying the position;
    // the null call after the loop ends the decoder.
    for (int r = 0; r < rows; ++r)
      benchmark::DoNotOptimize(TiffLzwDecoder(strip.Data().data(), int64_t(strip.Size()), rowLength, &dec));
    TiffLzwDecoder(nullptr, 0, 0, &dec);
  }
  // The bytes are counted once although they pass through both coders, so the rate is for the full
  // round trip.
  state.SetBytesProcessed(state.iterations() * int64_t(rowLength) * rows);
}
BENCHMARK(BM_TiffLzwRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
