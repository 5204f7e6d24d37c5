// PCX reader and writer on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/pcx/pcx_codec.h"
#include "imageio/ioparams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  TIEBorrowedStream stream(data, size);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  ReadPcx(stream, image, params, false, progress.rec, 0);
  if (progress.aborting && progress.reason.empty()) std::abort();  // every failure says why
  if (!progress.aborting && image.Width() > 0 && int64_t(image.Width()) * image.Height() < (1 << 16)) {
    // Write back at the depth and compression that were read (the quantizer paths too).
    TIEMemoryStream out;
    TIEOwnProgress writeProgress;
    WritePcx(out, image, params, writeProgress.rec);
  }
  return 0;
}
