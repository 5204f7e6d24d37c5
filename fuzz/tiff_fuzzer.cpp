// Reads every page (up to 4) of the input as a TIFF, then counts its pages. The last
// byte picks native pixel formats and orientation.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codecs/tiff/tiffilt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t options = data[size - 1];
  velmora::TIEBitmap::SetMinFileSizeOverride(int64_t(64) << 20);
  for (int page = 0; page < 4; ++page) {
    velmora::TIEBorrowedStream stream(data, size);
    velmora::TIEBitmap image;
    velmora::TIOParamsVals params;
    params.TiffImageIndex = page;
    params.TiffAdjustOrientation = (options & 2) != 0;
    velmora::TIEOwnProgress progress;
    velmora::TTiffReadOptions read;
    read.NativePixelFormat = (options & 1) != 0;
    std::unique_ptr<velmora::TIEMask> mask;
    const int pages = velmora::ReadTiff(image, stream, params, progress.rec, read, &mask);
    // The picture keeps the file's size, or its sides swapped by the orientation.
    if (!progress.aborting && image.Width() > 0 && image.Width() != params.Width &&
        !(params.TiffAdjustOrientation && params.TiffOrientation() >= 5 && image.Width() == params.Height))
      std::abort();
    if (page + 1 >= pages) break;
  }
  velmora::TIEBorrowedStream stream(data, size);
  velmora::CountTiffPages(stream);
  return 0;
}
