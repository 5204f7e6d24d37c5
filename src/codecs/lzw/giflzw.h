// LZW in the GIF dialect: alphabet set by the minimum code size, codes packed least
// significant bit first and carried in length-prefixed sub-blocks.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

class TIEStream;

// The stream stands on the frame's minimum-code-size byte; destination holds
// width x height palette indices, rows top to bottom. On success the stream stands
// behind the zero-length block ending the frame; on failure it is put back where it
// stood. Pixels the code stream does not reach keep their values.
void GifLzwDecode(TIEStream& stream, int width, int height, uint8_t* destination, bool interlaced);
// The same, saying why it failed: false, with the fault in *failure when given ("LZW
// code 4095 before the table holds it (next code 300)"), on a frame it cannot decode.
bool GifLzwDecodeFrame(TIEStream& stream, int width, int height, uint8_t* destination,
                       bool interlaced, std::string* failure);

// Writes the minimum-code-size byte, the data in 254-byte sub-blocks and the terminator.
void GifLzwEncode(TIEStream& stream, int width, int height, int bitsPerPixel, const uint8_t* source,
                  bool interlaced);

// Rows of an interlaced GIF frame in storage order: 0, 8, 16, ...; 4, 12, ...; 2, 6, ...;
// 1, 3, 5, ... Returns height once every row was visited.
class TGifInterlaceWalk {
 public:
  explicit TGifInterlaceWalk(int height);
  int Row() const { return row_; }
  void Next();

 private:
  int height_;
  int row_ = 0;
  int pass_ = 0;
};

}  // namespace velmora
