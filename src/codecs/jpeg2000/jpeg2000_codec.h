// JPEG 2000 adapter: JP2 files and bare code streams through OpenJPEG.
#pragma once

#include <memory>
#include <string>

#include "imageio/codec_api.h"
#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

// Content tests; the stream position is kept.
bool IsJp2(TIEStream& stream);
bool IsJ2k(TIEStream& stream);

// One reader for both forms: an ie24Bgr picture (ie1Bit for 1-bit gray). Content that is
// neither form, a picture the library cannot decode or an unsupported colour model set
// Aborting with the reason (OpenJPEG's first error message where it gave one).
// With `mask` given, an alpha component (one the file marks as opacity, or the one after
// the colours of a picture with a component to spare) becomes an 8-bit mask in *mask;
// premultiplied colours are divided by it.
void ReadJpeg2000(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
                  TIEProgressRecord& progress, std::unique_ptr<TIEMask>* mask = nullptr);

enum TJ2kOutputForm : int { j2kJp2File = 0, j2kCodeStream = 1 };

// Encodes an ie24Bgr or ie1Bit picture with BitsPerSample, J2kColorSpace, J2kRate and
// J2kScalableBy.
void WriteJpeg2000(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, int outputForm,
                   TIEProgressRecord& progress);

// The encoder options: "rate=<J2kRate>" and " prg=lrcp" / " prg=rlcp" by J2kScalableBy.
std::string J2kOptionsText(const TIOParamsVals& params);

// The YCbCr conversion tables, built once for the whole process (index = 8-bit sample).
struct TJ2kYCbCrTables {
  int CrToR[256], CbToB[256], CrToG[256], CbToG[256];
};
const TJ2kYCbCrTables& J2kYCbCrTables();

// Codec table adapters.
void Jp2FormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context);
void Jp2FormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);
void J2kFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress);
bool Jp2FormatTest(TIEStream& stream);

}  // namespace velmora
