// The shape the fuzzers of the library-backed readers share: arbitrary bytes are read
// (the last byte chooses the options); a small picture that decodes is written back and
// must read again with the same size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imageio/iestream.h"
#include "imageio/ioparams.h"
#include "raster/iebitmap.h"

namespace velmora::fuzz {

using TReader = void (*)(TIEStream&, TIEBitmap&, TIOParamsVals&, bool, int64_t, std::unique_ptr<TIEMask>&,
                         TIEProgressRecord&);
using TWriter = void (*)(TIEStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRecord&);

struct TRoundTrip {
  TReader read;
  TWriter write;
  int maxSide;                                     // larger pictures are not written back
  void (*readOptions)(TIOParamsVals&, uint8_t);   // from the last byte; bit 0 is "header only"
  void (*writeOptions)(TIOParamsVals&, uint8_t);
};

inline int ReadWriteRead(const TRoundTrip& codec, const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[size - 1];
  TIEBorrowedStream stream(data, size - 1);
  TIEBitmap image;
  TIOParamsVals params;
  codec.readOptions(params, mode);
  std::unique_ptr<TIEMask> mask;
  TIEOwnProgress progress;
  codec.read(stream, image, params, mode & 1, 0, mask, progress.rec);
  if (progress.aborting || (mode & 1) || image.Width() == 0 || image.Width() > codec.maxSide ||
      image.Height() > codec.maxSide)
    return 0;
  if (mask) image.AlphaChannel().MaskToAlpha(mask.get());
  codec.writeOptions(params, mode);
  TIEMemoryStream out;
  TIEOwnProgress writeProgress;
  codec.write(out, image, params, writeProgress.rec);
  if (writeProgress.aborting) __builtin_trap();
  out.SetPosition(0);
  TIEBitmap back;
  TIOParamsVals backParams;
  std::unique_ptr<TIEMask> backMask;
  TIEOwnProgress backProgress;
  codec.read(out, back, backParams, false, 0, backMask, backProgress.rec);
  if (backProgress.aborting || back.Width() != image.Width() || back.Height() != image.Height()) __builtin_trap();
  return 0;
}

}  // namespace velmora::fuzz
