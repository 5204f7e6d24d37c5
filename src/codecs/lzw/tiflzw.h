// LZW in the TIFF dialect: fixed 8-bit alphabet, codes packed most significant bit
// first, and the code width growing one code early.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

class TIEStream;

// next-row: with *state null creates the state over `input` and decodes the first row;
// with a state and a non-empty input decodes the next row, continuing where the last
// call stopped; with input null releases the state and returns null. The result's
// first rowLength bytes are the row; null on a corrupt code stream.
uint8_t* TiffLzwDecoder(const uint8_t* input, int64_t inputLength, int rowLength, void** state);

// Why TiffLzwDecoder returned null for this state: the fault and its code, e.g. "LZW code
// 4095 before the table holds it (next code 300)"; empty while the code stream is sound.
// Only for states TiffLzwDecoder created; ask before releasing the state.
std::string TiffLzwDecoderFailure(const void* state);

// feed: with *state null starts a code stream (clear code first) and compresses the
// chunk; with a state continues the same code stream; with input null finishes it
// (pending string, end code, zero-padded last byte) and releases the state.
void TiffLzwEncoder(const uint8_t* input, int64_t inputLength, TIEStream* stream, void** state);

}  // namespace velmora
