// PNM reader, header test and writer on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/pnm/pnm_codec.h"
#include "imageio/ioparams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  TIEBorrowedStream stream(data, size);
  IsPnm(stream);
  stream.SetPosition(0);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  // The last byte chooses a parameters-only read now and then.
  const bool paramsOnly = size > 0 && data[size - 1] == 'p';
  ReadPnm(stream, image, params, paramsOnly, progress.rec);
  if (progress.aborting && progress.reason.empty()) std::abort();  // every failure says why
  if (!progress.aborting && !paramsOnly && image.Width() > 0 && int64_t(image.Width()) * image.Height() < (1 << 20)) {
    TIEMemoryStream out;
    TIEOwnProgress writeProgress;
    WritePnm(out, image, params, writeProgress.rec);
  }
  return 0;
}
