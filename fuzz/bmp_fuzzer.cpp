// BMP reader on arbitrary bytes, as a file or header-less (as inside icons), chosen with
// the native-format flag by the last byte; alpha masks are taken. Small pictures that
// decode are written back with options from the same byte and read again; a 24-bit copy
// must come back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs/bmp/bmp_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

using namespace velmora;

namespace {

bool SamePixels(TIEBitmap& a, TIEBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelKind() != b.PixelKind()) return false;
  const size_t bytes = size_t(a.Width()) * size_t(BitsPerPixelOf(a.PixelKind())) / 8;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), bytes) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures stay in memory, and images need not look up the free memory each time.
  static const bool inMemory = (TIEBitmap::SetMinFileSizeOverride(int64_t(1) << 32), true);
  (void)inMemory;
  if (size == 0) return 0;
  const uint8_t mode = data[size - 1];
  TBmpReadOptions options;
  options.headerless = mode & 1;
  options.nativePixelFormat = mode & 2;
  TIEBorrowedStream stream(data, size - 1);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> alpha;
  options.alpha = &alpha;
  ReadBmp(stream, image, (mode & 4) ? int64_t(size) / 2 : 0, options, progress.rec, params);
  if (progress.aborting && progress.reason.empty()) std::abort();  // every failure says why
  // An alpha mask covers the picture it came with.
  if (!progress.aborting && alpha && (alpha->Width() != image.Width() || alpha->Height() != image.Height()))
    std::abort();
  if (progress.aborting || image.Width() == 0 || image.Width() > 64 || image.Height() > 64) return 0;

  static const int kDepths[][2] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
  const int* depth = kDepths[(mode >> 3) & 3];
  TIOParamsVals writeParams;
  writeParams.BitsPerSample = depth[0];
  writeParams.SamplesPerPixel = depth[1];
  writeParams.BmpVersion = uint8_t((mode >> 5) & 3);
  writeParams.BmpCompression = (mode >> 7) & 1;
  TIEMemoryStream out;
  TIEOwnProgress writeProgress;
  WriteBmp(out, image, writeParams, writeProgress.rec);
  if (writeProgress.aborting) std::abort();  // a memory stream never refuses a write
  out.SetPosition(0);
  TIEBitmap again;
  TIOParamsVals againParams;
  TIEOwnProgress againProgress;
  ReadBmp(out, again, 0, TBmpReadOptions{}, againProgress.rec, againParams);
  if (againProgress.aborting) std::abort();
  if (depth[1] == 3 && image.PixelKind() == ie24Bgr && !SamePixels(image, again)) std::abort();
  return 0;
}
