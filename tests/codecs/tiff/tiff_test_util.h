// Helpers shared by the TIFF tests: reading a page into RGBA and running libtiff tools.
#pragma once

#include <memory>
#include <string>

#include "codecs/tiff/tiffilt.h"
#include "support/test_support.h"

namespace velmora::test {

struct TiffRead {
  bool aborted = false;
  std::string reason;  // why the read stopped, when aborted
  int pages = 0;
  TIEBitmap image;
  std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>();
  Rgba rgba;
};

// Reads page `index` of a file (or of bytes) with our reader; rgba holds the result with
// the mask as alpha.
inline void ReadTiffInto(TIEStream& stream, TiffRead& out, int index = 0, bool native = false) {
  out.params->TiffImageIndex = index;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  TTiffReadOptions options;
  options.NativePixelFormat = native;
  out.pages = ReadTiff(out.image, stream, *out.params, progress.rec, options, &mask);
  out.aborted = progress.aborting;
  out.reason = progress.reason;
  if (!out.aborted && out.image.Width() > 0) {
    if (mask) out.image.AlphaChannel().MaskToAlpha(mask.get());
    out.rgba = ToRgba(out.image);
  }
}

inline void ReadTiffFile(const std::string& path, TiffRead& out, int index = 0, bool native = false) {
  TIEFileStream stream(path, TIEFileStream::Mode::Read);
  ReadTiffInto(stream, out, index, native);
}

}  // namespace velmora::test
