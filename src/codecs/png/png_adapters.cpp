// The PNG row of the codec table.
#include "codecs/png/png_codec.h"

namespace velmora {

void PngFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  // Loads keep transparency in the mask; the component turns it into the alpha plane.
  TPngReadOptions options;
  options.ParamsOnly = context.ParamsOnly;
  options.NativePixelFormat = context.NativePixelFormat;
  ReadPng(stream, image, params, options, context.Mask, progress);
}

void PngFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  std::unique_ptr<TIEMask> mask;
  if (image.HasAlphaChannel()) {
    mask = std::make_unique<TIEMask>();
    image.AlphaChannel().AlphaToMask(*mask);
    // An alpha plane that is opaque everywhere writes no alpha channel.
    bool opaque = mask->BitsPerPixel() == 8;
    for (int y = 0; opaque && y < mask->Height(); ++y) {
      const uint8_t* row = mask->MaskScanLine(y);
      for (int x = 0; x < mask->Width(); ++x)
        if (row[x] != 255) {
          opaque = false;
          break;
        }
    }
    mask->SetMaskFull(opaque);
  }
  WritePng(stream, image, params, mask.get(), progress);
}

}  // namespace velmora
