// WebP adapter: still and animated files through libwebp (loaded on first use).
#pragma once

#include "imageio/codec_api.h"

namespace velmora {

// "RIFF", a length, "WEBP"; the stream position is kept.
bool IsWebp(TIEStream& stream);

// Fills Width, Height (the canvas), SamplesPerPixel (4 with alpha), WebpImageCount,
// WebpDelay and WebpLoopCount, WebpLossless, IccProfile and the Exif group; unless
// paramsOnly, decodes frame WebpImageIndex composed on the canvas as the animation shows
// it into an ie24Bgr picture, with the alpha in `mask` when the file has alpha. Damaged
// files and library failures set Aborting with the reason.
// `dataSize` (0: to the end of the stream) bounds the bytes read.
void ReadWebp(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
              int64_t dataSize, std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress);

// Why a WebP file cannot be read or written here, or empty when the libraries are there.
std::string WebpUnavailableReason();

// Encodes the picture (its alpha plane too) lossless when WebpLossless, else lossy at
// WebpQuality (0..100); the Exif group and IccProfile go into their chunks.
void WriteWebp(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
               TIEProgressRecord& progress);

// Codec table adapters.
void WebpFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context);
void WebpFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress);

}  // namespace velmora
