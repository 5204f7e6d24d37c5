// Feeds the fax row decoders: the first byte picks the decoder, fill order and fill-bits
// flag, the next two the row width; the rest is coded data decoded for up to 64 rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/ccitt/tifccitt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int kind = data[0] % 3;
  const int fillOrder = (data[0] & 4) ? 2 : 1;
  const bool fillBits = (data[0] & 8) != 0;
  const int width = 1 + ((data[1] | (data[2] << 8)) % 5000);
  const uint8_t* coded = data + 3;
  const int64_t length = int64_t(size - 3);
  const size_t rowBytes = size_t(width + 7) / 8;
  std::vector<uint8_t> row(rowBytes), ref(rowBytes, 0xFF);
  int64_t pos = 0;
  for (int y = 0; y < 64; ++y) {
    int64_t next = 0;
    switch (kind) {
      case 0:
        if (pos > length) std::abort();
        pos += velmora::DecodeHuffmanRow(row.data(), coded + pos, length - pos, width, fillOrder);
        next = pos * 8;
        break;
      case 1:
        next = velmora::DecodeG3Row1D(row.data(), coded, length, width, fillOrder, pos);
        break;
      default:
        next = velmora::DecodeRow2D(row.data(), coded, length, fillBits, fillOrder, pos, ref.data(), width);
        break;
    }
    if (next > length * 8) std::abort();
    if (kind != 0) {
      if (next < pos) std::abort();
      pos = next;
    }
  }
  return 0;
}
