// The WebP row of the codec table.
#include "codecs/webp/webp_codec.h"

namespace velmora {

void WebpFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context) {
  // ReadWebp takes the mask by reference, so a mask it creates lands in context.Mask, where the
  // caller of this adapter can pick it up.
  ReadWebp(stream, image, params, context.ParamsOnly, context.DataSize, context.Mask, progress);
}

void WebpFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress) {
  WriteWebp(stream, image, params, progress);
}

}  // namespace velmora
