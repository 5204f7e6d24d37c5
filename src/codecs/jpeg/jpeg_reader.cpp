// ReadJpeg: a JPEG file from a stream into an ie24Bgr raster and the parameters record.
#include <cmath>
#include <cstring>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_format.h"
#include "codecs/jpeg/jpeg_glue.h"
#include "imageio/ie_colour.h"
#include "imageio/ie_limits.h"

namespace velmora {

namespace {

using namespace jpegglue;

// Decodes a JPEG in steps run through Try, which hands a library failure back as false with the
// reason in the shared ReadSession. The header step fills the parameters and chooses output
// colours and scale; ReadJpeg then allocates the raster from those parameters, and the rows step
// decodes into it. Four-channel files pass through a row buffer and a colour conversion, while
// other files are decoded straight into the scan lines. Failures reach the caller through
// progress.Abort, and the code after the try block collects markers and frees the library's memory
// on success and failure alike.
enum class RowMode { Direct, Cmyk };

// Everything the guarded steps touch; plain data only, see jpeg_glue.h.
struct ReadSession {
  jpeg_decompress_struct cinfo;
  ErrorState err;
  StreamSource src;
  TIEStream* stream;
  TIEBitmap* image;
  TIOParamsVals* params;
  TIEProgressRecord* progress;
  bool rawYCbCr;
  bool paramsOnly;
  // Set once jpeg_create_decompress has returned; the marker walk and the destroy call depend on
  // it.
  bool created;
  bool refused;       // the header declares more than the data could hold
  int64_t available;  // coded bytes from the start marker on
  RowMode mode;
  // Four bytes per pixel, owned by the library's image pool; stays null in Direct mode.
  JSAMPROW rowBuffer;
  // Both the index of the next row and the count of finished ones. It outlives a failed step, so
  // the abort message can name the row.
  int rowsRead;
  const TColourTransform* cmykProfile;  // CMYK rows through the file's profile; null: the formula
};

// Codes 1 to 4 give 1, 2, 4 and 8. Code 0 takes the largest reduction that still covers the
// requested Width x Height: for 4000 x 3000 with 900 x 700 wanted, 8 gives 500 x 375, too small,
// and 4 gives 1000 x 750, so 4 is returned.
int ScaleDenominator(const ReadSession& s) {
  switch (s.params->JpegScale) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    case 0: {
      const int wantW = s.params->Width, wantH = s.params->Height;
      if (wantW <= 0 || wantH <= 0) return 1;
      for (int d : {8, 4, 2}) {
        if (int(s.cinfo.image_width) / d >= wantW && int(s.cinfo.image_height) / d >= wantH) return d;
      }
      return 1;
    }
    default: return 1;
  }
}

void SetResolution(ReadSession& s) {
  const jpeg_decompress_struct& c = s.cinfo;
  // Unit 2 is dots per centimetre: 118 becomes 299.72 dpi. Other units, including 0 (aspect ratio
  // only), are passed on as they stand.
  if (c.density_unit == 2) {
    s.params->SetDpiX(double(c.X_density) * 2.54);
    s.params->SetDpiY(double(c.Y_density) * 2.54);
  } else {
    s.params->SetDpiX(int(c.X_density));
    s.params->SetDpiY(int(c.Y_density));
  }
}

// Header, output settings and (unless parameters-only) the start of decompression.
void ReadHeaderStep(void* context) {
  auto& s = *static_cast<ReadSession*>(context);
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  // The memory manager is made by the create call, so the limit can't be set earlier.
  s.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  AttachSource(&s.cinfo, s.src, *s.stream, s.progress);
  // Saving must be requested before jpeg_read_header, which consumes these markers. The limit
  // 0xFFFF exceeds the longest possible marker, so none is cut.
  jpeg_save_markers(&s.cinfo, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&s.cinfo, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(&s.cinfo, TRUE);

  TIOParamsVals& p = *s.params;
  p.BitsPerSample = 8;
  switch (s.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: p.JpegColorSpace = kJpegSpaceGray; p.SamplesPerPixel = 1; break;
    case JCS_RGB: p.JpegColorSpace = kJpegSpaceRgb; p.SamplesPerPixel = 3; break;
    case JCS_CMYK: p.JpegColorSpace = kJpegSpaceCmyk; p.SamplesPerPixel = 4; break;
    case JCS_YCCK: p.JpegColorSpace = kJpegSpaceYcck; p.SamplesPerPixel = 4; break;
    default: p.JpegColorSpace = kJpegSpaceYCbCr; p.SamplesPerPixel = 3; break;
  }
  const bool fourChannel = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  if (fourChannel) {
    // The library turns YCCK into CMYK itself, so both four-channel kinds share one row path.
    s.cinfo.out_color_space = JCS_CMYK;
    s.mode = RowMode::Cmyk;
  } else if (s.rawYCbCr && s.cinfo.jpeg_color_space == JCS_YCbCr) {
    s.cinfo.out_color_space = JCS_YCbCr;  // the three bytes go into the row unconverted
    s.mode = RowMode::Direct;
  } else {
    // Gray files come this way too: the library repeats the gray value in all three bytes, so the
    // raster is 24-bit although SamplesPerPixel stays 1.
    s.cinfo.out_color_space = JCS_EXT_BGR;  // rows arrive in the raster's own order
    s.mode = RowMode::Direct;
  }
  s.cinfo.dct_method = p.JpegDctMethod == 1 ? JDCT_IFAST : p.JpegDctMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;

  SetResolution(s);
  p.FreeColorMap();
  p.JpegProgressive = jpeg_has_multiple_scans(&s.cinfo) != 0;
  p.JpegOriginalWidth = int(s.cinfo.image_width);
  p.JpegOriginalHeight = int(s.cinfo.image_height);

  // Must run before Width and Height are overwritten below, because code 0 reads them as the
  // requested size.
  const int d = ScaleDenominator(s);
  s.cinfo.scale_num = 1;
  s.cinfo.scale_denom = unsigned(d);
  p.JpegScaleUsed = d;

  // Gives the scaled size without starting decompression, which is all a parameters-only read
  // needs. Sizes round up: 1001 pixels at 1/8 become 126.
  jpeg_calc_output_dimensions(&s.cinfo);
  p.Width = int(s.cinfo.output_width);
  p.Height = int(s.cinfo.output_height);
  if (s.paramsOnly) return;

  // A tiny file declaring a giant picture is refused before anything is allocated.
  int64_t fullBytes = 0;
  // The check uses the full size, not the scaled one.
  if (!CheckedImageSize(s.cinfo.image_width, s.cinfo.image_height, 24, nullptr, &fullBytes) ||
      !DataCanHold(fullBytes, s.available, kMaxJpegExpansion)) {
    s.refused = true;
    return;
  }
  jpeg_start_decompress(&s.cinfo);
  p.Width = int(s.cinfo.output_width);
  p.Height = int(s.cinfo.output_height);
}

void ReadRowsStep(void* context) {
  auto& s = *static_cast<ReadSession*>(context);
  const int width = int(s.cinfo.output_width);
  const int height = int(s.cinfo.output_height);
  if (s.mode == RowMode::Cmyk)
    s.rowBuffer = static_cast<JSAMPROW>((*s.cinfo.mem->alloc_large)(
        reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_IMAGE, size_t(width) * 4));
  while (s.rowsRead < height && !s.progress->IsAborting()) {
    // In Direct mode the library writes into the raster itself, without a copy.
    JSAMPROW target = s.mode == RowMode::Direct ? s.image->ScanLine(s.rowsRead) : s.rowBuffer;
    // No row delivered ends the loop with rowsRead short of the height, which ReadJpeg reports as
    // an abort.
    if (jpeg_read_scanlines(&s.cinfo, &target, 1) != 1) break;
    if (s.mode == RowMode::Cmyk) {
      if (s.cmykProfile) s.cmykProfile->Apply(s.rowBuffer, s.image->ScanLine(s.rowsRead), width);
      else CmykToBgr(s.rowBuffer, s.image->ScanLine(s.rowsRead), width);
    }
    ++s.rowsRead;
    s.progress->Report(s.rowsRead);
  }
}

void FinishStep(void* context) {
  auto& s = *static_cast<ReadSession*>(context);
  jpeg_finish_decompress(&s.cinfo);
}

// Every kept marker in file order, except a leading APP0 (the JFIF header).
void CollectMarkers(ReadSession& s) {
  TIEMarkerList& list = s.params->JpegMarkers;
  // Clearing first lets this run twice for a CMYK file without doubling the entries.
  list.Clear();
  if (!s.created) return;
  bool first = true;
  for (jpeg_saved_marker_ptr m = s.cinfo.marker_list; m; m = m->next) {
    // Only the very first saved marker can be skipped; an APP0 further on is kept.
    const bool skip = first && m->marker == JPEG_APP0;
    first = false;
    if (skip) continue;
    const uint8_t* data = m->data;
    list.Add(uint8_t(m->marker), std::vector<uint8_t>(data, data + m->data_length));
  }
}

// Adobe's files store CMYK inverted (255 = no ink), which the APP14 marker says.
std::unique_ptr<TColourTransform> JpegCmykProfileTransform(ReadSession& s) {
  // The profile is needed before the first row is converted, so the markers are collected early
  // here.
  CollectMarkers(s);
  const std::vector<uint8_t> profile = JpegIccProfile(s.params->JpegMarkers);
  if (profile.empty()) return nullptr;
  const TColourLayout layout = s.cinfo.saw_Adobe_marker ? TColourLayout::Cmyk8Inverted : TColourLayout::Cmyk8;
  return TColourTransform::Create(profile, layout, {}, TColourLayout::Bgr8);
}

}  // namespace

int64_t FindJpegStart(TIEStream& stream) {
  const int64_t start = stream.Position();
  // The two extra bytes let a signature beginning at the window's last offset be compared in full.
  uint8_t head[kJpegStartWindow + 2] = {};
  const int64_t got = stream.Read(head, sizeof(head));
  stream.SetPosition(start);
  // The result is relative to the current position, which is restored above. On a short stream got
  // ends the search: with 3 bytes only offset 0 is tried.
  for (int64_t i = 0; i < kJpegStartWindow && i + 2 < got; ++i) {
    if (head[i] == 0xFF && head[i + 1] == 0xD8 && head[i + 2] == 0xFF) return i;
  }
  return -1;
}

void ReadJpeg(TIEStream& stream, TIEBitmap& image, bool rawYCbCr, bool paramsOnly,
              TIEProgressRecord& progress, TIOParamsVals& params) {
  TJpegReadOptions options;
  options.RawYCbCr = rawYCbCr;
  options.ParamsOnly = paramsOnly;
  ReadJpeg(stream, image, options, progress, params);
}

void ReadJpeg(TIEStream& stream, TIEBitmap& image, const TJpegReadOptions& options,
              TIEProgressRecord& progress, TIOParamsVals& params) {
  const bool paramsOnly = options.ParamsOnly;
  // Reset before any early return, so that counts from a previous read don't linger.
  params.JpegWarningTotal = 0;
  params.JpegWarningCode = 0;
  const int64_t offset = FindJpegStart(stream);
  if (offset < 0) {
    progress.Abort("no start-of-image marker in the first %d bytes", kJpegStartWindow);
    return;
  }
  stream.Seek(offset, TSeekOrigin::Current);

  auto session = std::make_unique<ReadSession>();
  ReadSession& s = *session;
  // Zeroing makes created false and the pointers null, which the cleanup relies on if the header
  // step fails early.
  std::memset(&s, 0, sizeof(s));
  // Must precede the create call, which can already report an error through this pointer.
  s.cinfo.err = InitErrors(s.err);
  s.stream = &stream;
  s.image = &image;
  s.params = &params;
  s.progress = &progress;
  s.rawYCbCr = options.RawYCbCr;
  s.paramsOnly = paramsOnly;
  // Taken after the seek, so bytes before the start marker don't count towards what the data can
  // hold.
  s.available = stream.Size() - stream.Position();

  bool ok = false;
  // Owns the transform outside the plain-data session, which borrows a raw pointer; it has to
  // outlive the rows step.
  std::unique_ptr<TColourTransform> cmykProfile;
  try {  // no exception leaves the reader: a failing allocation or progress handler aborts
    ok = Try(s.err, ReadHeaderStep, &s);
    if (!ok) {
      progress.Abort("%s", s.err.reason);
    } else if (s.refused) {
      progress.Abort("declared %u x %u exceeds the data (%lld bytes)", unsigned(s.cinfo.image_width),
                     unsigned(s.cinfo.image_height), static_cast<long long>(s.available));
    } else if (!paramsOnly) {
      if (s.mode == RowMode::Cmyk) {
        cmykProfile = JpegCmykProfileTransform(s);
        s.cmykProfile = cmykProfile.get();
      }
      // Allocation sits between the guarded steps, so a C++ exception from it lands in the
      // handlers below.
      image.Allocate(params.Width, params.Height, ie24Bgr);
      progress.SetTotal(params.Height);
      ok = Try(s.err, ReadRowsStep, &s);
      if (!ok) progress.Abort("row %d: %s", s.rowsRead, s.err.reason);
      else if (s.rowsRead < params.Height) progress.Abort("%d of %d rows decoded", s.rowsRead, params.Height);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
    progress.Abort("cannot allocate %d x %d pixels", params.Width, params.Height);
  } catch (...) {
    ok = false;
    progress.Abort("stopped at row %d", s.rowsRead);
  }

  // Must come before FinishStep and the destroy call: both release the pool holding the saved
  // markers.
  CollectMarkers(s);
  params.IccProfile = JpegIccProfile(params.JpegMarkers);
  // The library treats finishing with rows still unread as an error, so an aborted read goes
  // straight to destroy.
  if (ok && !paramsOnly && !progress.IsAborting()) Try(s.err, FinishStep, &s);  // errors ignored
  if (s.created) jpeg_destroy_decompress(&s.cinfo);
  if (s.err.warnings > 0) {
    params.JpegWarningTotal = s.err.warnings;
    params.JpegWarningCode = s.err.lastWarningCode;
  }
}

}  // namespace velmora
