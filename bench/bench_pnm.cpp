// PNM, PCX and WBMP coders on a 4000 x 3000 photo-sized picture, in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codecs/pcx/pcx_codec.h"
#include "codecs/pnm/pnm_codec.h"
#include "codecs/wbmp/wbmp_codec.h"
#include "imageio/ioparams.h"

namespace {

using namespace velmora;

// Times the PNM and PCX coders on one generated 24-bit picture and a WBMP write and read on a
// small bitonal one. Decode benchmarks get their input by running the matching writer through
// Encoded, then read those bytes from a borrowed stream. Encode benchmarks keep the picture and
// write it to a new memory stream on each pass.
constexpr int kWidth = 4000, kHeight = 3000;

// Smooth gradients with a little texture: runs of equal bytes as in a scanned photo,
// but not one long run.
void FillPhotoLike(TIEBitmap& image) {
  image.Allocate(kWidth, kHeight, ie24Bgr);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < kWidth; ++x, row += 3) {
      noise = noise * 1664525u + 1013904223u;
      // Grain is 1 for about one pixel in eight, when the top three noise bits are all zero, and 0
      // otherwise.
      const int grain = (noise >> 29) == 0 ? 1 : 0;
      // The value holds for 16 pixels apart from the grain. It peaks at 3999 / 16 = 249, plus 1,
      // and the other two channels also stop at 249, so the masks change nothing.
      row[0] = uint8_t((x / 16 + grain) & 0xFF);
      row[1] = uint8_t((y / 12) & 0xFF);
      row[2] = uint8_t(((x + y) / 28) & 0xFF);
    }
  }
}

// The writer is a function pointer, so only writers with exactly this signature fit, such as
// WritePnm and WritePcx. The picture is freed on return and only the encoded bytes survive.
std::vector<uint8_t> Encoded(void (*write)(TIEStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRecord&),
                             int bits, int samples) {
  TIEBitmap image;
  FillPhotoLike(image);
  TIOParamsVals params;
  params.BitsPerSample = bits;
  params.SamplesPerPixel = samples;
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  write(stream, image, params, progress.rec);
  return stream.Data();
}

void BM_PnmDecodePpm(benchmark::State& state) {
  // Encoded again on each call of the function, but before the loop, so it is not timed.
  const std::vector<uint8_t> file = Encoded(WritePnm, 8, 3);
  for (auto _ : state) {
    TIEBorrowedStream stream(file.data(), file.size());
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    ReadPnm(stream, image, params, false, progress.rec);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  // Uses the real file size, which includes the header, unlike the PCX decode below that counts
  // plain pixel bytes.
  state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_PnmDecodePpm)->Unit(benchmark::kMillisecond);

void BM_PnmEncodePpm(benchmark::State& state) {
  TIEBitmap image;
  FillPhotoLike(image);
  TIOParamsVals params;
  for (auto _ : state) {
    TIEMemoryStream stream;
    // Asks for the 36,000,000 pixel bytes and 64 more at once, so that growth of the buffer does
    // not blur the encode time. The request itself is inside the timed pass.
    stream.Data().reserve(size_t(kWidth) * kHeight * 3 + 64);
    TIEOwnProgress progress;
    WritePnm(stream, image, params, progress.rec);
    benchmark::DoNotOptimize(stream.Data().data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}
BENCHMARK(BM_PnmEncodePpm)->Unit(benchmark::kMillisecond);

void BM_PcxDecode24Rle(benchmark::State& state) {
  const std::vector<uint8_t> file = Encoded(WritePcx, 8, 3);
  for (auto _ : state) {
    TIEBorrowedStream stream(file.data(), file.size());
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    ReadPcx(stream, image, params, false, progress.rec, 0);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  // The rate refers to the 36,000,000 decoded bytes, so it does not change with how well the runs
  // compress.
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}
BENCHMARK(BM_PcxDecode24Rle)->Unit(benchmark::kMillisecond);

void BM_PcxEncode24Rle(benchmark::State& state) {
  TIEBitmap image;
  FillPhotoLike(image);
  TIOParamsVals params;
  for (auto _ : state) {
    TIEMemoryStream stream;
    TIEOwnProgress progress;
    WritePcx(stream, image, params, progress.rec);
    benchmark::DoNotOptimize(stream.Data().data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}
BENCHMARK(BM_PcxEncode24Rle)->Unit(benchmark::kMillisecond);

void BM_WbmpRoundTrip(benchmark::State& state) {
  // A width of 255 is not a multiple of 8: 31 full bytes and 7 bits, so the rows end in a partly
  // used byte.
  TIEBitmap image(255, 255, ie1Bit);
  image.Fill(1);
  for (auto _ : state) {
    TIEMemoryStream stream;
    TIEOwnProgress progress;
    WriteWbmp(stream, image, progress.rec);
    // Writing and reading share the stream, so it must be rewound or the read would start behind
    // the picture.
    stream.SetPosition(0);
    TIEBitmap back;
    TIOParamsVals params;
    ReadWbmp(stream, back, params, false, progress.rec);
    benchmark::DoNotOptimize(back.ScanLine(0));
  }
}
BENCHMARK(BM_WbmpRoundTrip);

}  // namespace
