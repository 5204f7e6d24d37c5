// Truevision Targa (.tga, .targa, .vda, .icb, .vst, .win): colour-mapped, true-colour
// and gray pictures, raw or run-length encoded, with the version-2 extension area.
#pragma once

#include <memory>

#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext;

// Reads the Targa file at the stream position. A header that fails IsTga, or one that
// declares more pixels than the data could produce, sets Aborting and reads nothing.
// Pixel data that ends before the picture is complete raises EIEException (the rows
// already decoded stay). With alpha (32 bits with 8 alpha bits, or 16-bit gray with
// alpha) and !noMask, `mask` receives an 8-bit transparency mask.
void ReadTga(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool noMask,
             std::unique_ptr<TIEMask>& mask, bool paramsOnly, TIEProgressRecord& progress);

// Writes an ie24Bgr or ie1Bit picture at the depth Params asks for; a mask that is not
// full selects 32 bits with alpha. Other pixel kinds write nothing. A short write sets
// Aborting.
void WriteTga(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, const TIEMask* mask,
              TIEProgressRecord& progress);

// Header test: image type, depth and colour-map type are ones we know. Keeps the position.
bool IsTga(TIEStream& stream);

// Calendar helpers for TgaDate (days since 1899-12-30, time as the fraction).
double TgaEncodeDate(int year, int month, int day, int hour, int minute, int second);
void TgaDecodeDate(double date, int& year, int& month, int& day, int& hour, int& minute,
                   int& second);

// Adapters for the codec table.
void TgaFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void TgaFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);
bool TgaFormatTest(TIEStream& stream);

}  // namespace velmora
