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

struct TPngReadOptions {
  // Transparency composited over the file's bKGD colour (or PngBackground) instead of
  // going into the mask.
  bool Composite = false;
  bool ParamsOnly = false;         // fill params, leave the image alone
  bool NativePixelFormat = false;  // 8-bit palette and gray pictures stay ie8Indexed, ie8Gray
};

// Reads a PNG from the stream position. mask: in/out, allocated 8-bit and filled with 255
// when null and not compositing. Library errors set Aborting with the library's text as
// the reason; nothing is raised.
void ReadPng(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, const TPngReadOptions& options,
             std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress);
// The same with the options as flags.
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
