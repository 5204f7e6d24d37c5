// PNG reader on arbitrary bytes (composite, native and parameters-only chosen by the last
// byte). Small pictures that decode are written back with the options from the same byte
// and must read again; an RGB layout must come back with the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/png/png_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[size - 1];
  TIEBorrowedStream stream(data, size - 1);
  TIEBitmap image;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;
  TIEOwnProgress progress;
  TPngReadOptions options;
  options.Composite = mode & 1;
  options.NativePixelFormat = mode & 2;
  options.ParamsOnly = mode & 4;
  ReadPng(stream, image, params, options, mask, progress.rec);
  if (progress.aborting || options.ParamsOnly || image.Width() == 0 || image.Width() > 128 || image.Height() > 128)
    return 0;

  static const int kLayouts[][2] = {{8, 3}, {8, 1}, {1, 1}, {16, 1}};
  const int* layout = kLayouts[(mode >> 3) & 3];
  params.BitsPerSample = layout[0];
  params.SamplesPerPixel = layout[1];
  params.PngInterlaced = mode & 0x20;
  params.PngFilter = (mode >> 6) % 3;
  TIEMemoryStream out;
  TIEOwnProgress writeProgress;
  try {
    WritePng(out, image, params, mask.get(), writeProgress.rec);
  } catch (const EInvalidGraphic&) {
    __builtin_trap();  // every layout we choose is one libpng accepts
  }
  out.SetPosition(0);
  TIEBitmap back;
  TIOParamsVals backParams;
  std::unique_ptr<TIEMask> backMask;
  TIEOwnProgress backProgress;
  ReadPng(out, back, backParams, TPngReadOptions{}, backMask, backProgress.rec);
  if (backProgress.aborting || back.Width() != image.Width() || back.Height() != image.Height()) __builtin_trap();
  if (layout[1] == 3 && image.PixelKind() == ie24Bgr) {
    for (int y = 0; y < image.Height(); ++y)
      if (std::memcmp(image.ScanLine(y), back.ScanLine(y), size_t(image.Width()) * 3) != 0) __builtin_trap();
  }
  return 0;
}
