// AVIF and HEIC adapter through libheif (loaded on first use).
#pragma once

#include "imageio/codec_api.h"

namespace velmora {

// An ISO base media file whose "ftyp" box names an AVIF brand (avif, avis) / a HEIF brand
// (heic, heix, hevc, hevx, heim, heis, mif1, msf1) and no AVIF one. Position kept.
bool IsAvif(TIEStream& stream);
bool IsHeic(TIEStream& stream);

// Reads top-level image HeifImageIndex (0: the primary image, then the others in file
// order): Width, Height, SamplesPerPixel (4 with alpha), HeifImageCount, HeifBitDepth,
// the Exif group and IccProfile; unless paramsOnly, the picture as ie24Bgr (10- and 12-bit
// samples reduced to 8) with alpha in `mask`. The picture comes upright, turned and
// mirrored as the file says, so the Exif orientation read is reset to 1. With WantedSide
// set, an embedded thumbnail at least that large is decoded instead. Damaged files and
// library failures set Aborting with libheif's message.
void ReadHeif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly, int64_t dataSize,
              std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress);

// Encodes an AVIF file at HeifQuality (0..100), or lossless (4:4:4, RGB kept exactly) with
// HeifLossless; alpha, the Exif group and IccProfile kept. Aborting with "not available"
// when libheif has no AV1 encoder.
void WriteAvif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress);
// The same as a HEIC file through libheif's HEVC encoder (x265); "not available" without it.
void WriteHeic(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress);

// Codec table adapters.
void HeifFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context);
void AvifFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress);
void HeicFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress);

}  // namespace velmora
