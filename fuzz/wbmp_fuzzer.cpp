// WBMP reader and writer on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/wbmp/wbmp_codec.h"
#include "imageio/ioparams.h"

// Decodes the input and encodes the picture again into memory, without reading that output back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  TIEBorrowedStream stream(data, size);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  ReadWbmp(stream, image, params, false, progress.rec);
  if (progress.aborting && progress.reason.empty()) std::abort();  // every failure says why
  // The product is taken in 64 bits so large sides cannot overflow; 2048 x 2048 equals the limit
  // and is not written.
  if (!progress.aborting && image.Width() > 0 && int64_t(image.Width()) * image.Height() < (1 << 22)) {
    TIEMemoryStream out;
    TIEOwnProgress writeProgress;
    WriteWbmp(out, image, writeProgress.rec);
  }
  return 0;
}
