// Content detection over arbitrary bytes: never crashes, always puts the stream back
// and answers a known file type or 0.
#include <cstdint>
#include <cstdlib>

#include "imageio/codec_api.h"
#include "imageio/iestream.h"
#include "imageio/pictureio.h"

namespace {

bool KnownAnswer(int type) { return type == 0 || velmora::FindFormatRow(type) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static velmora::TPictureIO io;
  velmora::TIEBorrowedStream stream(data, size);
  // Detection starts wherever the stream stands; try the start and one byte in.
  for (int64_t start : {int64_t(0), int64_t(size > 0 ? 1 : 0)}) {
    stream.SetPosition(start);
    const int type = io.DetectStreamFormat(stream);
    if (!KnownAnswer(type) || stream.Position() != start) std::abort();
  }
  return 0;
}
