// CCITT T.4 / T.6 bilevel row coders: Modified Huffman rows (TIFF compression 2), Group 3
// rows one- or two-dimensional (compression 3) and Group 4 rows (compression 4).
//
// Bit sense differs between the two directions: decoded rows hold 1 for white and 0 for
// black (the raster's convention), rows given to the encoders hold 0 for white and
// 1 for black. The leftmost pixel is the most significant bit of the first byte.
//
// Decoders never fail and never read past `dataLength` bytes or write past the row's
// (width + 7) / 8 bytes: bits that match no code are skipped one at a time, and every
// call ends at the end of the row or of the data.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

class TIEStream;

// Fill order 1: most significant bit of each byte first; 2: least significant first.
inline constexpr int kFillMsbFirst = 1;
inline constexpr int kFillLsbFirst = 2;

// One Modified Huffman row from the first bit of `data`. Returns the bytes consumed,
// rounded up (Modified Huffman rows are byte-aligned).
int64_t DecodeHuffmanRow(uint8_t* row, const uint8_t* data, int64_t dataLength, int width,
                         int fillOrder);

// One one-dimensional Group 3 row starting at `bitPosition`; leading EOLs are skipped.
// Returns the bit position after the row.
int64_t DecodeG3Row1D(uint8_t* row, const uint8_t* data, int64_t dataLength, int width,
                      int fillOrder, int64_t bitPosition);

// The changing elements of the reference line as the coder saw them. Zero-length runs
// (a horizontal mode with a run of 0) are changing elements too, and some encoders rely
// on them, so a decoder that keeps this list between rows follows them exactly.
struct TCcittDecodeState {
  std::vector<int32_t> changes;  // positions of colour changes, then width three times
  std::vector<int32_t> next;     // the row being decoded (kept to reuse its storage)
  bool valid = false;            // false: derive the changes from the reference line
};

// One two-dimensional row (Group 3 with EOL and tag bit, or Group 4) against
// `referenceLine` ((width + 7) / 8 bytes, all 255 at the start of a strip). The decoded
// row is copied into the reference line. Returns the bit position after the row. A
// state, when given, carries the exact changing elements from row to row; start each
// strip with a fresh one.
int64_t DecodeRow2D(uint8_t* row, const uint8_t* data, int64_t dataLength, bool fillBits,
                    int fillOrder, int64_t bitPosition, uint8_t* referenceLine, int width,
                    TCcittDecodeState* state = nullptr);

// Encoders. Each writes whole bytes to `stream`; a partial last byte is carried to the
// next call in (pendingBits, pendingByte). `abort` is set when the stream takes fewer
// bytes than given. A call with a null row ends the strip: the framing of the coding is
// written, the pending bits are padded to a byte and the reference line is released.
void EncodeHuffmanRow(const uint8_t* row, int width, TIEStream& stream, bool& abort);
void EncodeG3Row1D(const uint8_t* row, int width, TIEStream& stream, bool& abort,
                   int& pendingBits, uint8_t& pendingByte);
// The first row after a start (empty reference line) is coded one-dimensionally.
void EncodeG3Row2D(const uint8_t* row, int width, TIEStream& stream, bool& abort,
                   std::vector<uint8_t>& referenceLine, int& pendingBits, uint8_t& pendingByte);
void EncodeG4Row(const uint8_t* row, int width, TIEStream& stream, bool& abort,
                 std::vector<uint8_t>& referenceLine, int& pendingBits, uint8_t& pendingByte);

}  // namespace velmora
