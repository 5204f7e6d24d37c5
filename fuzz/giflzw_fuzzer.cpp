// GIF-dialect LZW: the decoder on arbitrary code streams, and encode -> decode round
// trips that must give the pixels back. The first three bytes choose the frame shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/lzw/giflzw.h"
#include "imageio/iestream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  if (size < 3) return 0;
  const int width = 1 + data[0] % 64;
  const int height = 1 + data[1] % 64;
  const bool interlaced = (data[2] & 1) != 0;
  const uint8_t* body = data + 3;
  const size_t bodySize = size - 3;

  std::vector<uint8_t> pixels(size_t(width) * height, 0xAA);
  {
    TIEBorrowedStream stream(body, bodySize);
    std::string failure;
    const bool decoded = GifLzwDecodeFrame(stream, width, height, pixels.data(), interlaced, &failure);
    const int64_t pos = stream.Position();
    if (pos < 0 || pos > int64_t(bodySize)) abort();
    // A failure names its fault and puts the stream back.
    if (decoded != failure.empty() || (!decoded && pos != 0)) abort();
  }

  if (data[2] & 2) {
    const int bits = 1 + (data[2] >> 2) % 8;
    std::vector<uint8_t> source(size_t(width) * height);
    for (size_t i = 0; i < source.size(); ++i)
      source[i] = bodySize ? uint8_t(body[i % bodySize] & ((1 << bits) - 1)) : 0;
    TIEMemoryStream encoded;
    GifLzwEncode(encoded, width, height, bits, source.data(), interlaced);
    encoded.SetPosition(0);
    std::vector<uint8_t> decoded(source.size(), 0);
    GifLzwDecode(encoded, width, height, decoded.data(), interlaced);
    if (encoded.Position() != encoded.Size() || decoded != source) abort();
  }
  return 0;
}
