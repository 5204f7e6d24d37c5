// AVIF/HEIC reader on arbitrary bytes, image index and thumbnail side chosen by the last
// byte; a small picture that decodes is written back as AVIF and must read again with the
// same size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/heif/heif_codec.h"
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
  params.HeifImageIndex = (mode >> 1) & 1;
  params.WantedSide = (mode & 4) ? 16 : 0;
  std::unique_ptr<TIEMask> mask;
  TIEOwnProgress progress;
  ReadHeif(stream, image, params, mode & 1, 0, mask, progress.rec);
  if (progress.aborting || (mode & 1) || image.Width() == 0 || image.Width() > 32 || image.Height() > 32)
    return 0;
  if (mask) image.AlphaChannel().MaskToAlpha(mask.get());
  params.HeifLossless = (mode & 0x10) != 0;
  params.HeifQuality = mode & 0x60;
  TIEMemoryStream out;
  TIEOwnProgress writeProgress;
  WriteAvif(out, image, params, writeProgress.rec);
  if (writeProgress.aborting) __builtin_trap();
  out.SetPosition(0);
  TIEBitmap back;
  TIOParamsVals backParams;
  std::unique_ptr<TIEMask> backMask;
  TIEOwnProgress backProgress;
  ReadHeif(out, back, backParams, false, 0, backMask, backProgress.rec);
  if (backProgress.aborting || back.Width() != image.Width() || back.Height() != image.Height()) __builtin_trap();
  return 0;
}
