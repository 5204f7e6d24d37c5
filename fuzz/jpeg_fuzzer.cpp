// JPEG reader on arbitrary bytes with the read settings chosen by the last byte; the
// memory decoder gets the same bytes. Small pictures that decode are written back with
// the write options from the same byte and must read again with the same size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/jpeg/jpeg_codec.h"
#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[size - 1];
  const size_t length = size - 1;
  {
    TJpegDecodeOptions options;
    options.Raw = mode & 0x80;
    options.DctMethod = (mode >> 5) & 3;
    TJpegSamples samples;
    std::string error;
    DecodeJpegSamples(data, length, options, samples, &error, 1 << 22);
  }
  TIEBorrowedStream stream(data, length);
  TIEBitmap image;
  TIOParamsVals params;
  params.JpegDctMethod = mode & 3;
  params.JpegScale = (mode >> 2) & 7;
  if (params.JpegScale == 0) {
    params.Width = 40;
    params.Height = 30;
  }
  TIEOwnProgress progress;
  TIEReadContext context;
  context.ParamsOnly = mode & 0x20;
  JpegFormatRead(stream, image, params, progress.rec, context);
  if (progress.aborting || context.ParamsOnly || image.Width() == 0 || image.Width() > 256 ||
      image.Height() > 256)
    return 0;

  params.JpegColorSpace = mode % 5;
  params.JpegProgressive = mode & 0x40;
  params.JpegOptimalHuffman = mode & 0x10;
  params.JpegQuality = 50;
  TIEMemoryStream out;
  TIEOwnProgress writeProgress;
  try {
    JpegFormatWrite(out, image, params, writeProgress.rec);
  } catch (const EIEJpegException&) {
    return 0;  // a library refusal is reported, not a crash
  }
  out.SetPosition(0);
  TIEBitmap back;
  TIOParamsVals backParams;
  TIEOwnProgress backProgress;
  ReadJpeg(out, back, TJpegReadOptions{}, backProgress.rec, backParams);
  if (backProgress.aborting || back.Width() != image.Width() || back.Height() != image.Height()) __builtin_trap();
  return 0;
}
