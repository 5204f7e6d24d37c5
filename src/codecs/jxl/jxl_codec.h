// JPEG XL adapter through libjxl (loaded on first use).
#pragma once

#include "imageio/codec_api.h"

namespace velmora {

// A bare code stream (FF 0A) or the container's signature box; position kept.
bool IsJxl(TIEStream& stream);

// Reads frame JxlImageIndex (frames composed on the canvas as the animation shows them):
// Width, Height, SamplesPerPixel (4 with alpha), JxlBitDepth, JxlImageCount, JxlDelay,
// IccProfile and the Exif box; unless paramsOnly, the picture as ie24Bgr (16-bit and
// float samples reduced to 8 bits) with alpha in `mask`. The header pass decodes no
// pixels. Damaged files set Aborting with the reason.
void ReadJxl(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly, int64_t dataSize,
             std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress);

// Encodes the picture (and its alpha plane) lossless with JxlLossless, else at
// JxlDistance (0.1 .. 25; 1 is visually lossless) with JxlEffort (1..9); the Exif group
// and IccProfile are kept.
void WriteJxl(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress);

// Codec table adapters.
void JxlFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void JxlFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);

}  // namespace velmora
