// PC Paintbrush files (.pcx): 1-, 2-, 4- and 8-bit single-plane pictures, 1-bit pictures
// of 2 to 4 planes (EGA), 24-bit (three planes) and 32-bit (four planes) colour,
// uncompressed or run-length coded.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext;

// Reads one picture from the stream position. dataSize: bytes from the header to the
// end of the PCX data (the trailing palette sits at its end); 0 means the rest of the
// stream. 1-bit single-plane pictures become ie1Bit, everything else ie24Bgr (four
// 8-bit planes also fill the alpha plane). Bad or short data sets Aborting; rows already
// decoded stay and the rest are black.
void ReadPcx(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
             TIEProgressRecord& progress, int64_t dataSize);

// Writes at 1 bit (BitsPerSample 1), 4 or 8 bits with a quantized palette
// (BitsPerSample x SamplesPerPixel 4 or 8) or 24 bits, run-length coded unless
// PcxCompression is 0. A short write sets Aborting; the trailing palette is then not
// written.
void WritePcx(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
              TIEProgressRecord& progress);

// Run-length codes `count` samples taken every `stride` bytes from samples[firstIndex],
// appending to `out`; an odd count gets the line's pad byte 0 appended.
void EncodePcxLine(const uint8_t* samples, int count, int stride, int firstIndex,
                   std::vector<uint8_t>& out);

// Adapters for the codec table.
void PcxFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void PcxFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);

}  // namespace velmora
