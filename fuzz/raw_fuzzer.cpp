// Camera RAW reader on arbitrary bytes; the last byte picks a header read, the preview
// rule (thumbnail side, development forced).
#include <cstddef>
#include <cstdint>

#include "codecs/raw/raw_codec.h"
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
  params.RawDevelop = (mode & 2) != 0;
  params.WantedSide = (mode & 4) ? 16 : 0;
  TIEOwnProgress progress;
  ReadCameraRaw(stream, image, params, mode & 1, 0, progress.rec);
  if (!progress.aborting && !(mode & 1) && (image.Width() <= 0 || image.Height() <= 0)) __builtin_trap();
  return 0;
}
