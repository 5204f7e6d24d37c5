// Whole loads through the IO component: detection, stream block headers and whichever
// codec the content selects. The last byte picks the options, so whole picture files
// replay nearly as they are.
#include <cstdint>
#include <exception>

#include "imageio/iestream.h"
#include "imageio/pictureio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  velmora::TPictureIO io;
  const uint8_t options = data[size - 1];
  io.StreamHeaders = (options & 1) != 0;
  io.AutoAdjustDPI = (options & 2) != 0;
  io.NativePixelFormat = (options & 4) != 0;
  velmora::TIEBorrowedStream stream(data, size - 1);
  try {
    if (options & 8)
      io.ParamsFromStream(stream);
    else
      io.LoadFromStream(stream);
  } catch (const std::exception&) {
    // Codecs other than JPEG and PNG may raise on damaged data; that is a report, not a crash.
  }
  return 0;
}
