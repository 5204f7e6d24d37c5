// JPEG XL reader on arbitrary bytes, frame chosen by the last byte; a small picture that
// decodes is written back (lossless or lossy by the last byte) and must read again with
// the same size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/jxl/jxl_codec.h"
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
  params.JxlImageIndex = (mode >> 1) & 3;
  std::unique_ptr<TIEMask> mask;
  TIEOwnProgress progress;
  ReadJxl(stream, image, params, mode & 1, 0, mask, progress.rec);
  if (progress.aborting || (mode & 1) || image.Width() == 0 || image.Width() > 64 || image.Height() > 64)
    return 0;
  if (mask) image.AlphaChannel().MaskToAlpha(mask.get());
  params.JxlLossless = (mode & 0x10) != 0;
  params.JxlDistance = 0.5 + ((mode >> 5) & 3);
  params.JxlEffort = 1 + (mode >> 7);
  TIEMemoryStream out;
  TIEOwnProgress writeProgress;
  WriteJxl(out, image, params, writeProgress.rec);
  if (writeProgress.aborting) __builtin_trap();
  out.SetPosition(0);
  TIEBitmap back;
  TIOParamsVals backParams;
  std::unique_ptr<TIEMask> backMask;
  TIEOwnProgress backProgress;
  ReadJxl(out, back, backParams, false, 0, backMask, backProgress.rec);
  if (backProgress.aborting || back.Width() != image.Width() || back.Height() != image.Height()) __builtin_trap();
  return 0;
}
