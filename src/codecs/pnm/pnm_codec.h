// Portable bitmap, graymap and pixmap files (.pxm, .ppm, .pgm, .pbm): P1-P6 reader,
// P4/P5/P6 writer and the header test used by content detection.
#pragma once

#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext;

// Reads one picture from the stream position. "#" comment lines go to PnmComments.
// P1/P4 give ie1Bit, the others ie24Bgr; samples are scaled from the file's maximum to
// 0..255 (two-byte raw samples when the maximum is above 255). Bad or short data sets
// progress.Aborting and stops; rows not decoded are left black.
void ReadPnm(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
             TIEProgressRecord& progress);

// Writes P4 for ie1Bit pictures or BitsPerSample 1 / SamplesPerPixel 1, P5 (luminance)
// for BitsPerSample 8 / SamplesPerPixel 1, P6 otherwise; PnmComments become "# " lines.
// A short stream write sets Aborting.
void WritePnm(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
              TIEProgressRecord& progress);

// True when the stream starts with a PNM header of positive width and height. The
// position is kept.
bool IsPnm(TIEStream& stream);

// Adapters for the codec table.
void PnmFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void PnmFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);

}  // namespace velmora
