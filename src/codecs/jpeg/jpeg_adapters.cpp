// The JPEG row of the codec table.
#include "codecs/jpeg/jpeg_codec.h"

namespace velmora {

void JpegFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context) {
  TJpegReadOptions options;
  options.ParamsOnly = context.ParamsOnly;
  // Must come before the marker step below, which looks for its blocks in the params.JpegMarkers
  // filled here.
  ReadJpeg(stream, image, options, progress, params);
  ApplyJpegMarkersAfterRead(params);
}

void JpegFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress) {
  // Both steps edit params.JpegMarkers, so they have to be done before WriteJpeg is handed params.
  PrepareJpegMarkersForWrite(params);
  PrepareJpegIccMarkers(params);
  WriteJpeg(stream, image, params, progress);
}

}  // namespace velmora
