// The JP2 and J2K rows of the codec table: one reader, two output forms.
#include "codecs/jpeg2000/jpeg2000_codec.h"

namespace velmora {

void Jp2FormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  ReadJpeg2000(stream, image, params, context.ParamsOnly, progress, &context.Mask);
}

void Jp2FormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  WriteJpeg2000(stream, image, params, j2kJp2File, progress);
}

void J2kFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  WriteJpeg2000(stream, image, params, j2kCodeStream, progress);
}

bool Jp2FormatTest(TIEStream& stream) { return IsJp2(stream); }

}  // namespace velmora
