// Wireless bitmaps (.wbmp): black-and-white pictures with a few bytes of header.
#pragma once

#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext;

// Reads from the stream position into an ie1Bit picture. A type other than 0, an empty
// or oversized picture, or rows the stream cannot hold set Aborting before anything is
// allocated.
void ReadWbmp(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
              TIEProgressRecord& progress);

// Writes at the stream position. Other kinds go through a black-and-white copy made by
// the image's BWConversion; a side above 255 keeps only the top-left corner, cut to
// 255 in its proportions. The caller's picture is never changed. A short write sets
// Aborting.
void WriteWbmp(TIEStream& stream, TIEBitmap& image, TIEProgressRecord& progress);

// Width and height of the picture WriteWbmp writes for a width x height source.
void WbmpWrittenSize(int width, int height, int* writtenWidth, int* writtenHeight);

// Adapters for the codec table.
void WbmpFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context);
void WbmpFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress);

}  // namespace velmora
