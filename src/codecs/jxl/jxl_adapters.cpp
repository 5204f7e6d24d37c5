// The JPEG XL row of the codec table.
#include "codecs/jxl/jxl_codec.h"

namespace velmora {

void JxlFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  ReadJxl(stream, image, params, context.ParamsOnly, context.DataSize, context.Mask, progress);
}

void JxlFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  WriteJxl(stream, image, params, progress);
}

}  // namespace velmora
