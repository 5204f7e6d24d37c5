// PNG adapter: the glue between the raster model and libpng.
#pragma once

#include "imageio/codec_api.h"
#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

// Raised by the writer: "Error on creating PNG".
class EInvalidGraphic : public EIEException {
 public:
  using EIEException::EIEException;
};

// Reads a PNG from the stream position. composite: transparency is composited over the
// file's bKGD colour (or PngBackground) instead of going into the mask. mask: in/out,
// allocated 8-bit and filled with 255 when null and not compositing. Library errors set
// Aborting; nothing is raised.
void ReadPng(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool composite,
             std::unique_ptr<TIEMask>& mask, bool paramsOnly, bool nativePixelFormat,
             TIEProgressRecord& progress);

// Writes the picture with the PNG options of params; mask (may be null) carries its
// transparency. Library errors raise EInvalidGraphic; short writes set Aborting.
void WritePng(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, const TIEMask* mask,
              TIEProgressRecord& progress);

// The first four bytes are 137, 80, 78, 71; the position is kept.
bool IsPng(TIEStream& stream);

// Codec table adapters.
void PngFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void PngFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);

}  // namespace velmora
