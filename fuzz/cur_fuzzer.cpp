// Cursor reader on arbitrary bytes; the last byte picks the image index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codecs/ico/ico_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIEBorrowedStream stream(data, size);
  IsCur(stream);
  TIEBitmap image;
  TIOParamsVals params;
  params.CurImageIndex = size > 0 ? data[size - 1] % 4 : 0;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  try {
    ReadCur(stream, image, params, false, true, mask, progress.rec);
  } catch (const EIEException&) {
    return 0;
  }
  if (progress.aborting && progress.reason.empty()) std::abort();  // every failure says why
  return 0;
}
