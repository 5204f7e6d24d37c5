// Windows and OS/2 device-independent bitmaps (.bmp, .dib, .rle): reader, writer and
// the RLE4/RLE8 run-length coders. The icon and cursor reader uses ReadBmp too.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext;

struct TBmpReadOptions {
  // The stream starts at the info header (no 14-byte file header); the pixels follow
  // the header and colour table directly.
  bool headerless = false;
  bool paramsOnly = false;  // fill Params only, leave the image alone
  // Keep 4- and 8-bit pictures as ie8Indexed with their palette; otherwise they are
  // expanded to ie24Bgr.
  bool nativePixelFormat = false;
  // Receives the alpha of 16- and 32-bit pixels that have an alpha mask (bit fields with
  // a fourth mask, or 32-bit pixels with a version 4 or 5 header whose alpha mask is the
  // top byte). Pixels whose alpha is 0 everywhere are opaque: no mask then.
  std::unique_ptr<TIEMask>* alpha = nullptr;
};

// Reads one bitmap from the stream position.
//  dataSize: bytes from the stream position to the end of the bitmap; 0 when unknown
//            (the file header's size is used, and failing that the image data size).
// Bad data aborts the progress record with the reason and stops; it never raises for
// bad data.
void ReadBmp(TIEStream& stream, TIEBitmap& image, int64_t dataSize, const TBmpReadOptions& options,
             TIEProgressRecord& progress, TIOParamsVals& params);
// The same with the options as separate flags.
void ReadBmp(TIEStream& stream, TIEBitmap& image, int64_t dataSize, bool headerless,
             bool paramsOnly, TIEProgressRecord& progress, TIOParamsVals& params,
             bool nativePixelFormat);

// Writes the image at the depth that Params asks for (BitsPerSample, SamplesPerPixel),
// with the header chosen by BmpVersion and run-length coding by BmpCompression.
// A short stream write aborts ("write failed ...") and leaves the headers incomplete.
void WriteBmp(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
              TIEProgressRecord& progress);

// Run-length decoders: `data` holds the coded bytes; file row 0 is the bottom image row
// unless topDown. The image must already be allocated with the picture's size: ie8Indexed
// receives indices, ie24Bgr the colours of `colorMap` (indices outside it give black).
void DecodeRle8(const uint8_t* data, int64_t size, TIEBitmap& image, bool topDown,
                TIEProgressRecord& progress, const std::vector<TIEBgr>& colorMap);
void DecodeRle4(const uint8_t* data, int64_t size, TIEBitmap& image, bool topDown,
                TIEProgressRecord& progress, const std::vector<TIEBgr>& colorMap);

// Encodes one row of palette indices (one index per byte; 0..15 for RLE4), appending the
// commands and a closing end-of-line (0, 0) to `out`.
void EncodeRle8Row(const uint8_t* indices, int count, std::vector<uint8_t>& out);
void EncodeRle4Row(const uint8_t* indices, int count, std::vector<uint8_t>& out);

// Adapters for the codec table.
void BmpFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void BmpFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);

}  // namespace velmora
