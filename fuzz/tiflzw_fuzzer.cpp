// TIFF-dialect LZW: the row decoder on arbitrary strips, and chunked encode -> decode
// round trips that must give the bytes back. The first two bytes choose the row length
// and the chunking.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/lzw/tiflzw.h"
#include "imageio/iestream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  if (size < 2) return 0;
  const int rowLength = 1 + data[0] % 200;
  const uint8_t* body = data + 2;
  const int64_t bodySize = int64_t(size) - 2;
  if (bodySize == 0) return 0;

  {
    void* state = nullptr;
    for (int row = 0; row < 64; ++row) {
      const uint8_t* out = TiffLzwDecoder(body, bodySize, rowLength, &state);
      if (!out) {
        if (TiffLzwDecoderFailure(state).empty()) abort();  // a corrupt stream names its fault
        break;
      }
      volatile uint8_t sink = out[rowLength - 1];
      (void)sink;
    }
    TiffLzwDecoder(nullptr, 0, 0, &state);
    if (state) abort();
  }

  if (data[1] & 1) {
    const int64_t chunk = 1 + data[1] / 2;
    void* state = nullptr;
    TIEMemoryStream encoded;
    for (int64_t at = 0; at < bodySize; at += chunk)
      TiffLzwEncoder(body + at, bodySize - at < chunk ? bodySize - at : chunk, &encoded, &state);
    TiffLzwEncoder(nullptr, 0, &encoded, &state);
    const std::vector<uint8_t>& strip = encoded.Data();
    std::vector<uint8_t> decoded;
    void* dstate = nullptr;
    const int rows = int((bodySize + rowLength - 1) / rowLength);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* out = TiffLzwDecoder(strip.data(), int64_t(strip.size()), rowLength, &dstate);
      if (!out) abort();
      decoded.insert(decoded.end(), out, out + rowLength);
    }
    TiffLzwDecoder(nullptr, 0, 0, &dstate);
    if (std::memcmp(decoded.data(), body, size_t(bodySize)) != 0) abort();
  }
  return 0;
}
