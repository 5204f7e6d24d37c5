// The four replaceable LZW coder hooks. Each exists once as a process-wide default (set
// when the LZW coders register themselves at start-up) and once in every parameters
// record, which copies the defaults whenever it is reset to its defaults.
#pragma once

#include <cstdint>

namespace velmora {

class TIEStream;

// Decodes one GIF frame from the stream standing on its minimum-code-size byte into
// width x height palette indices (rows top to bottom). Failure: the stream is put back
// where it stood on entry.
using TGifLzwDecodeHook = void (*)(TIEStream& stream, int width, int height, uint8_t* destination,
                                   bool interlaced);
// Writes the minimum-code-size byte, the data sub-blocks and the zero-length terminator.
using TGifLzwEncodeHook = void (*)(TIEStream& stream, int width, int height, int bitsPerPixel,
                                   const uint8_t* source, bool interlaced);
// next-row(input, input length, row length, state): with *state null creates the state
// over the input; with a state and input decodes the next row; with no input (null)
// releases the state and returns null. Result: the row bytes, or null on error.
using TTiffLzwDecodeHook = uint8_t* (*)(const uint8_t* input, int64_t inputLength, int rowLength,
                                        void** state);
// feed(input, input length, stream, state): compresses a chunk, the code stream running
// on across calls; with no input (null) finishes the code stream and releases the state.
using TTiffLzwEncodeHook = void (*)(const uint8_t* input, int64_t inputLength, TIEStream* stream,
                                    void** state);

struct TIELzwHooks {
  TGifLzwDecodeHook GifDecode = nullptr;
  TGifLzwEncodeHook GifEncode = nullptr;
  TTiffLzwDecodeHook TiffDecode = nullptr;
  TTiffLzwEncodeHook TiffEncode = nullptr;
};

// Process-wide defaults (empty until the coders are registered).
TIELzwHooks& DefaultLzwHooks();

}  // namespace velmora
