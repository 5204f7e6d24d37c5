// The AVIF and HEIC rows of the codec table: one reader, a writer each.
#include "codecs/heif/heif_codec.h"

namespace velmora {

void HeifFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context) {
  ReadHeif(stream, image, params, context.ParamsOnly, context.DataSize, context.Mask, progress);
}

void AvifFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress) {
  WriteAvif(stream, image, params, progress);
}

}  // namespace velmora

namespace velmora {

void HeicFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress) {
  WriteHeic(stream, image, params, progress);
}

}  // namespace velmora
