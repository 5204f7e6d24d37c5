// Targa reader on arbitrary bytes; small pictures that decode are written back (raw and
// run-length) and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codecs/tga/tga_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

using namespace velmora;

// Probes the input, then reads it in full whatever the probe answered. A read may fail by
// exception, which ends the run quietly, or by the abort flag, which must come with a reason. The
// result of the second read is not checked, so there only a crash or an escaping exception counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIEBorrowedStream stream(data, size);
  IsTga(stream);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  try {
    ReadTga(stream, image, params, false, mask, false, progress.rec);
  } catch (const EIEException&) {
    return 0;
  }
  if (progress.aborting && progress.reason.empty()) std::abort();  // every failure says why
  if (progress.aborting || image.Width() > 64 || image.Height() > 64) return 0;
  for (bool compressed : {false, true}) {
    TIEMemoryStream out;
    TIOParamsVals writeParams;
    writeParams.TgaCompressed = compressed;
    TIEOwnProgress writeProgress;
    WriteTga(out, image, writeParams, mask.get(), writeProgress.rec);
    // The same stream is now read, so it has to go back to its first byte.
    out.SetPosition(0);
    TIEBitmap again;
    TIOParamsVals againParams;
    TIEOwnProgress againProgress;
    std::unique_ptr<TIEMask> againMask;
    ReadTga(out, again, againParams, false, againMask, false, againProgress.rec);
  }
  return 0;
}
