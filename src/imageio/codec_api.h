// The shape in which the input/output component reaches every codec. Codecs implement
// their own entry points (ReadBmp, WriteBmp, ...) and expose one adapter of each shape;
// only codec_table.cpp names them.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ieprogress.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext {
  bool ParamsOnly = false;          // fill Params, leave the image alone
  int64_t DataSize = 0;             // bytes from the stream position to the end; 0 unknown
  bool NativePixelFormat = false;   // keep ie8Indexed/ie8Gray/ie16Gray pictures as they are
  std::unique_ptr<TIEMask> Mask;    // out: a transparency mask, when the format has one
};

using TIEFormatReader = void (*)(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                                 TIEProgressRecord& progress, TIEReadContext& context);
using TIEFormatWriter = void (*)(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                                 TIEProgressRecord& progress);
// Content test; the caller restores the stream position.
using TIEFormatTest = bool (*)(TIEStream& stream);

struct TIECodecEntry {
  int FileType;
  TIEFormatReader Read;   // null: no reader has landed
  TIEFormatWriter Write;  // null: no writer
  TIEFormatTest Test;     // header test used by content detection (ICO, CUR, TGA, PNM)
};

// The codec of a file type, or null.
const TIECodecEntry* FindCodec(int fileType);

}  // namespace velmora
