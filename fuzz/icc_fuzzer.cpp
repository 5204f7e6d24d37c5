// Embedded colour profiles on arbitrary bytes: the header checks, and transforms from and
// to the profile, which either fail (the picture stays unconverted) or convert pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/jpeg_codec.h"
#include "imageio/ie_colour.h"
#include "raster/iebitmap.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> profile(data, data + size);
  const TIccHeader header = InspectIccProfile(profile);
  if (header.Valid && (header.Size < 132 || header.Size > size)) __builtin_trap();
  JpegCanHoldProfile(profile, 2);

  uint8_t pixels[4 * 16];
  for (size_t i = 0; i < sizeof(pixels); ++i) pixels[i] = uint8_t(i * 37);
  uint8_t out[4 * 16];
  const TColourLayout layouts[] = {TColourLayout::Bgr8, TColourLayout::Gray8, TColourLayout::Cmyk8,
                                   TColourLayout::Cmyk8Inverted};
  for (TColourLayout in : layouts) {
    if (auto t = TColourTransform::Create(profile, in, {}, TColourLayout::Bgr8)) t->Apply(pixels, out, 16);
  }
  // As the display's profile.
  if (auto t = TColourTransform::Create({}, TColourLayout::Bgr8, profile, TColourLayout::Bgr8)) t->Apply(pixels, out, 16);

  TIEBitmap bitmap(5, 3, ie24Bgr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) bitmap.ScanLine(y)[x] = uint8_t(x * 17 + y);
  ConvertBitmapToSrgb(bitmap, profile);
  return 0;
}
