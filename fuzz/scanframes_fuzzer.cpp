// Making a picture from scanner frames, on arbitrary frame descriptions and data.
// Layout: a count byte (frames = 1 + byte % 3), then per frame 7 bytes (kind, depth,
// pixels per row 16-bit, bytes per row 16-bit, rows announced signed 8-bit), then the
// rest of the input shared out as the frames' data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/scanner.h"
#include "raster/iebitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  if (size < 1) return 0;
  const size_t count = 1 + data[0] % 3;
  size_t at = 1;
  std::vector<TScanFrame> frames(count);
  for (TScanFrame& f : frames) {
    if (at + 7 > size) return 0;
    f.format = data[at] % 7 - 1;
    f.depth = data[at + 1];
    f.pixelsPerLine = data[at + 2] | data[at + 3] << 8;
    f.bytesPerLine = data[at + 4] | data[at + 5] << 8;
    f.lines = int8_t(data[at + 6]);
    at += 7;
  }
  const size_t share = (size - at) / count;
  for (TScanFrame& f : frames) {
    f.data.assign(data + at, data + at + share);
    at += share;
  }
  TIEBitmap picture;
  int bits = 0, samples = 0;
  std::string why;
  const bool made = PictureFromScanFrames(frames, picture, &bits, &samples, &why);
  if (!made && why.empty()) std::abort();  // every refusal says why
  if (made && (picture.Width() != frames[0].pixelsPerLine || picture.Height() <= 0)) std::abort();
  return 0;
}
