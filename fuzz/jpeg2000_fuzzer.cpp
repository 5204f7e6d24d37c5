// JPEG 2000 reader on arbitrary bytes; small pictures that decode are written back as a
// JP2 file or a code stream (by the last byte) and must read again with the same size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/jpeg2000/jpeg2000_codec.h"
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
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> alpha;
  ReadJpeg2000(stream, image, params, mode & 1, progress.rec, &alpha);
  // An alpha component's mask covers the picture.
  if (!progress.aborting && alpha && (alpha->Width() != image.Width() || alpha->Height() != image.Height()))
    __builtin_trap();
  if (progress.aborting || (mode & 1) || image.Width() == 0 || image.Width() > 64 || image.Height() > 64)
    return 0;
  params.BitsPerSample = (mode & 2) ? 12 : 8;
  params.J2kColorSpace = (mode >> 2) % 3;
  params.J2kRate = (mode & 0x20) ? 0.25 : 1.0;
  params.J2kScalableBy = (mode >> 6) & 1;
  TIEMemoryStream out;
  TIEOwnProgress writeProgress;
  WriteJpeg2000(out, image, params, (mode & 0x80) ? j2kCodeStream : j2kJp2File, writeProgress.rec);
  if (writeProgress.aborting) __builtin_trap();
  out.SetPosition(0);
  TIEBitmap back;
  TIOParamsVals backParams;
  TIEOwnProgress backProgress;
  ReadJpeg2000(out, back, backParams, false, backProgress.rec);
  if (backProgress.aborting || back.Width() != image.Width() || back.Height() != image.Height()) __builtin_trap();
  return 0;
}
