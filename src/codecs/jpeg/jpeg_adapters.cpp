// The JPEG row of the codec table.
#include "codecs/jpeg/jpeg_codec.h"

namespace velmora {

void JpegFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context) {
  ReadJpeg(stream, image, false, context.ParamsOnly, progress, params);
  ApplyJpegMarkersAfterRead(params);
}

void JpegFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress) {
  PrepareJpegMarkersForWrite(params);
  WriteJpeg(stream, image, params, progress);
}

}  // namespace velmora
