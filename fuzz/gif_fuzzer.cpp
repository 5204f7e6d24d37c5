// GIF files through the animation composer and the frame reader; the last byte picks
// the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/gif/giffilter.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ieprogress.h"
#include "imageio/ioparams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  const int index = size > 0 ? data[size - 1] % 8 : 0;
  {
    TIEBorrowedStream stream(data, size);
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    params.GifImageIndex = index;
    LoadGif(stream, image, params, progress.rec, (index & 1) != 0);
    if (progress.aborting && progress.reason.empty()) std::abort();  // every failure says why
  }
  {
    TIEBorrowedStream stream(data, size);
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    params.GifImageIndex = index;
    std::unique_ptr<TIEMask> mask;
    int frames = 0;
    ReadGifFrame(stream, image, frames, false, mask, false, progress.rec, params, true);
    if (progress.aborting && progress.reason.empty()) std::abort();  // every failure says why
  }
  {
    TIEBorrowedStream stream(data, size);
    CountGifFrames(stream);
  }
  return 0;
}
