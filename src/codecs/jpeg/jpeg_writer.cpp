// WriteJpeg: an ie24Bgr raster to a JPEG file with the write options of the record.
#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_format.h"
#include "codecs/jpeg/jpeg_glue.h"

namespace velmora {

namespace {

using namespace jpegglue;

// Encodes a raster through three guarded steps sharing one WriteSession: setup writes the headers
// and markers, the rows step feeds scan lines, and the finish step completes the file. The library
// takes blue, green, red rows directly, except for CMYK and YCCK output, where each row is first
// converted into a buffer. A library failure both aborts the progress record and throws, whereas a
// stop requested through the progress record skips the finish step and returns without throwing.
struct WriteSession {
  jpeg_compress_struct cinfo;
  ErrorState err;
  StreamDestination dest;
  TIEStream* stream;
  TIEBitmap* image;
  TIOParamsVals* params;
  TIEProgressRecord* progress;
  bool created;
  bool cmykInput;
  JSAMPROW rowBuffer;
};

// Zero counts as unset and becomes 300. The rest is clamped to the 16-bit field: -5 gives 1 and
// 70000 gives 65535.
uint16_t DensityOf(int dpi) {
  if (dpi == 0) dpi = 300;
  return uint16_t(std::clamp(dpi, 1, 65535));
}

// APP14 is left out because the library writes its own where the colour space calls for one, and a
// kept copy could contradict it. An overlong marker is dropped rather than failing the write.
bool WritableMarker(const TIEMarker& m) {
  const bool app = m.Code >= kMarkerApp0 && m.Code <= kMarkerApp0 + 15;
  return (app || m.Code == kMarkerCom) && m.Code != kMarkerApp14 && m.Length() <= kMaxMarkerData;
}

void SetupStep(void* context) {
  auto& s = *static_cast<WriteSession*>(context);
  jpeg_create_compress(&s.cinfo);
  s.created = true;
  AttachDestination(&s.cinfo, s.dest, *s.stream, s.progress);
  const TIOParamsVals& p = *s.params;
  s.cinfo.image_width = JDIMENSION(s.image->Width());
  s.cinfo.image_height = JDIMENSION(s.image->Height());
  J_COLOR_SPACE fileSpace = JCS_RGB;
  s.cmykInput = false;
  switch (p.JpegColorSpace) {
    case kJpegSpaceGray: fileSpace = JCS_GRAYSCALE; break;
    case kJpegSpaceYCbCr: fileSpace = JCS_YCbCr; break;
    case kJpegSpaceCmyk: fileSpace = JCS_CMYK; s.cmykInput = true; break;
    case kJpegSpaceYcck: fileSpace = JCS_YCCK; s.cmykInput = true; break;
    default: fileSpace = JCS_RGB; break;
  }
  // The library reads blue, green, red rows as they are in the raster.
  s.cinfo.input_components = s.cmykInput ? 4 : 3;
  s.cinfo.in_color_space = s.cmykInput ? JCS_CMYK : JCS_EXT_BGR;
  // Needs in_color_space already set and overwrites the other settings, so the options follow it.
  // It also picks a file colour space from the input, which the next call replaces.
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_colorspace(&s.cinfo, fileSpace);

  s.cinfo.density_unit = 1;
  s.cinfo.X_density = DensityOf(p.DpiX());
  s.cinfo.Y_density = DensityOf(p.DpiY());
  s.cinfo.dct_method = p.JpegDctMethod == 1 ? JDCT_IFAST : p.JpegDctMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
  s.cinfo.optimize_coding = p.JpegOptimalHuffman ? TRUE : FALSE;
  s.cinfo.smoothing_factor = std::clamp(p.JpegSmoothing, 0, 100);
  // TRUE caps the quantisation values at 255, as baseline files require.
  jpeg_set_quality(&s.cinfo, std::clamp(p.JpegQuality, 1, 100), TRUE);
  // The scan script depends on the components, so this has to follow jpeg_set_colorspace.
  if (p.JpegProgressive) jpeg_simple_progression(&s.cinfo);

  jpeg_start_compress(&s.cinfo, TRUE);
  // The library accepts extra markers only between the start call and the first scan line.
  for (const TIEMarker& m : p.JpegMarkers.Items()) {
    if (!WritableMarker(m)) continue;
    jpeg_write_marker(&s.cinfo, m.Code, m.Data.data(), unsigned(m.Length()));
  }
  if (s.cmykInput)
    s.rowBuffer = static_cast<JSAMPROW>((*s.cinfo.mem->alloc_large)(
        reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_IMAGE, size_t(s.image->Width()) * 4));
}

void RowsStep(void* context) {
  auto& s = *static_cast<WriteSession*>(context);
  const int height = s.image->Height();
  for (int y = 0; y < height && !s.progress->IsAborting(); ++y) {
    JSAMPROW row = s.image->ScanLine(y);
    if (s.cmykInput) {
      BgrToCmyk(row, s.rowBuffer, s.image->Width());
      // Only the local pointer is switched, so the raster keeps its colours.
      row = s.rowBuffer;
    }
    jpeg_write_scanlines(&s.cinfo, &row, 1);
    s.progress->Report(y + 1);
  }
}

void FinishStep(void* context) {
  auto& s = *static_cast<WriteSession*>(context);
  jpeg_finish_compress(&s.cinfo);
}

}  // namespace

void WriteJpeg(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
               TIEProgressRecord& progress) {
  if (image.Width() <= 0 || image.Height() <= 0) {
    progress.Abort("a picture of %d x %d pixels cannot be written", image.Width(), image.Height());
    return;
  }
  // Anything but ie24Bgr (ie1Bit from the save paths) goes through a converted copy.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  // The caller's picture stays unchanged, and the copy lives until the function returns.
  if (image.PixelKind() != ie24Bgr) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(image);
    copy->ConvertTo(ie24Bgr);
    source = copy.get();
  }

  auto session = std::make_unique<WriteSession>();
  WriteSession& s = *session;
  std::memset(&s, 0, sizeof(s));
  s.cinfo.err = InitErrors(s.err);
  s.stream = &stream;
  s.image = source;
  s.params = &params;
  s.progress = &progress;

  progress.SetTotal(source->Height());
  bool ok = Try(s.err, SetupStep, &s);
  if (ok) ok = Try(s.err, RowsStep, &s);
  // Finishing with rows missing is an error in the library, so an aborted write skips it and
  // leaves the output incomplete.
  if (ok && !progress.IsAborting()) ok = Try(s.err, FinishStep, &s);
  // Comes before the throw, so the library's memory is released on failure too. The error text is
  // in the session and remains readable.
  if (s.created) jpeg_destroy_compress(&s.cinfo);
  if (!ok) {
    progress.Abort("%s", s.err.reason);
    throw EIEJpegException(s.err.message);
  }
}

}  // namespace velmora
