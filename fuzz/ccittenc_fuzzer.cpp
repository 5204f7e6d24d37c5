// Fax encoder round trips: the input is a bilevel page (first byte: coding, next two:
// width), encoded with one of the row encoders and decoded back; every row must come
// back bit for bit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/ccitt/tifccitt.h"
#include "imageio/iestream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  if (size < 4) return 0;
  const int kind = data[0] % 4;  // Modified Huffman, Group 3 1-D, Group 3 2-D, Group 4
  const int width = 1 + ((data[1] | (data[2] << 8)) % 3000);
  const size_t rowBytes = size_t(width + 7) / 8;
  const uint8_t* pixels = data + 3;
  const size_t rows = std::min<size_t>((size - 3) / rowBytes, 64);
  if (rows == 0) return 0;
  // Encoder rows: 1 is black. Bits past the width are left clear, as the writer does.
  std::vector<uint8_t> page(pixels, pixels + rows * rowBytes);
  const uint8_t tailMask = uint8_t(0xFF << ((8 - width % 8) % 8));
  for (size_t y = 0; y < rows; ++y) page[y * rowBytes + rowBytes - 1] &= tailMask;

  TIEMemoryStream coded;
  bool abort = false;
  int pendingBits = 0;
  uint8_t pendingByte = 0;
  std::vector<uint8_t> reference;
  for (size_t y = 0; y <= rows; ++y) {
    const uint8_t* row = y < rows ? page.data() + y * rowBytes : nullptr;
    switch (kind) {
      case 0: EncodeHuffmanRow(row, width, coded, abort); break;
      case 1: EncodeG3Row1D(row, width, coded, abort, pendingBits, pendingByte); break;
      case 2: EncodeG3Row2D(row, width, coded, abort, reference, pendingBits, pendingByte); break;
      default: EncodeG4Row(row, width, coded, abort, reference, pendingBits, pendingByte); break;
    }
  }
  if (abort) std::abort();

  const std::vector<uint8_t>& bytes = coded.Data();
  const int64_t length = int64_t(bytes.size());
  std::vector<uint8_t> out(rowBytes), ref(rowBytes, 0xFF);
  TCcittDecodeState state;
  int64_t pos = 0;
  for (size_t y = 0; y < rows; ++y) {
    switch (kind) {
      case 0: pos += DecodeHuffmanRow(out.data(), bytes.data() + pos, length - pos, width, kFillMsbFirst); break;
      case 1: pos = DecodeG3Row1D(out.data(), bytes.data(), length, width, kFillMsbFirst, pos); break;
      default:
        pos = DecodeRow2D(out.data(), bytes.data(), length, false, kFillMsbFirst, pos, ref.data(), width, &state);
        break;
    }
    // Decoded rows: 1 is white.
    for (size_t i = 0; i < rowBytes; ++i) {
      const uint8_t mask = i + 1 == rowBytes ? tailMask : 0xFF;
      if (((out[i] ^ 0xFF) & mask) != (page[y * rowBytes + i] & mask)) std::abort();
    }
  }
  return 0;
}
