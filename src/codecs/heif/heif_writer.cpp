// WriteAvif and WriteHeic: the picture as one interleaved 8-bit RGB(A) image through
// libheif's AV1 or HEVC (x265) encoder; lossless keeps RGB as it is (identity matrix, full
// range, 4:4:4).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/heif/heif_codec.h"
#include "codecs/heif/heif_library.h"
#include "codecs/libinput/library_input.h"
#include "codecs/tiff/tiff_ifd.h"

namespace velmora {

namespace {

using namespace heifglue;

// These deleters call through the table of HeifApi(), so WriteHeifFile creates the owners only
// after its Loaded test.
struct ContextDeleter {
  void operator()(heif_context* c) const { HeifApi().ContextFree(c); }
};
struct EncoderDeleter {
  void operator()(heif_encoder* e) const { HeifApi().EncoderRelease(e); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { HeifApi().ImageRelease(i); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { HeifApi().HandleRelease(h); }
};
struct OptionsDeleter {
  void operator()(heif_encoding_options* o) const { HeifApi().EncodingOptionsFree(o); }
};
struct NclxDeleter {
  void operator()(heif_color_profile_nclx* n) const { HeifApi().NclxFree(n); }
};

// libheif calls this with the encoded file's bytes; user is the TIEStream given to api.Write. The
// message texts are literals because they are read after this function has returned.
heif_error WriteToStream(heif_context*, const void* data, size_t size, void* user) {
  auto* stream = static_cast<TIEStream*>(user);
  // A short write counts as a failure, which comes back as the error of api.Write.
  if (stream->Write(data, int64_t(size)) == int64_t(size)) return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
  return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "the output cannot be written"};
}

// The shared body of both writers, which differ in the coding and in the name put in messages.
// Nothing goes to the stream until api.Write at the end, so an earlier failure leaves it
// untouched.
void WriteHeifFile(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress,
                   heif_compression_format coding, const char* format) {
  const int width = image.Width(), height = image.Height();
  if (width <= 0 || height <= 0) {
    progress.Abort("a picture of %d x %d pixels cannot be written", width, height);
    return;
  }
  const THeifApi& api = HeifApi();
  if (!api.Loaded) {
    progress.Abort("%s writing is not available: %s", format, api.Missing.c_str());
    return;
  }
  std::unique_ptr<heif_context, ContextDeleter> context(api.ContextAlloc());
  heif_encoder* rawEncoder = nullptr;
  // A null context is turned into an error of the same type, so one test covers both failures. A
  // library built without the wanted encoder shows up here.
  heif_error error = context ? api.EncoderForFormat(context.get(), coding, &rawEncoder)
                             : heif_error{heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no context"};
  if (error.code != heif_error_Ok || !rawEncoder) {
    progress.Abort("%s writing is not available: %s", format, error.message);
    return;
  }
  std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
  std::unique_ptr<heif_encoding_options, OptionsDeleter> options(api.EncodingOptionsAlloc());
  // options keeps a bare pointer to this profile, so it has to live until EncodeImage has run.
  std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx;
  if (params.HeifLossless) {
    api.EncoderSetLossless(encoder.get(), 1);
    // Exact RGB needs more than the lossless switch: chroma must not be subsampled, and the
    // identity matrix set below avoids a conversion to YCbCr, whose rounding would change values.
    api.EncoderSetParameter(encoder.get(), "chroma", "444");
    nclx.reset(api.NclxAlloc());
    if (nclx && options) {
      nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
      nclx->full_range_flag = 1;
      options->output_nclx_profile = nclx.get();
    }
  } else {
    // A quality of 150 is used as 100 and -5 as 0.
    api.EncoderSetQuality(encoder.get(), std::clamp(params.HeifQuality, 0, 100));
  }

  const bool alpha = HasTransparency(image);
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  // Other pixel kinds are converted in a copy, so the caller's bitmap keeps its kind.
  if (image.PixelKind() != ie24Bgr) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(image);
    copy->ConvertTo(ie24Bgr);
    source = copy.get();
  }
  TIEMask mask;
  // Taken from image, as is the transparency test, and not from the converted copy.
  if (alpha) image.AlphaChannel().AlphaToMask(mask);
  heif_image* rawImage = nullptr;
  error = api.ImageCreate(width, height, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage);
  std::unique_ptr<heif_image, ImageDeleter> picture(rawImage);
  // Each step runs only if the one before succeeded, so plane is null after a failure and one test
  // reports them all.
  if (error.code == heif_error_Ok) error = api.ImageAddPlane(picture.get(), heif_channel_interleaved, width, height, 8);
  int stride = 0;
  uint8_t* plane = error.code == heif_error_Ok ? api.Plane(picture.get(), heif_channel_interleaved, &stride) : nullptr;
  if (!plane) {
    progress.Abort("the HEIF library cannot hold a %d x %d picture: %s", width, height,
                   error.code != heif_error_Ok ? error.message : "no plane");
    return;
  }
  const int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = source->ScanLine(y);
    // The library chooses the stride, which may exceed width * channels.
    uint8_t* dst = plane + size_t(y) * size_t(stride);
    for (int x = 0; x < width; ++x, src += 3, dst += channels) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (alpha) {
        const int a = mask.GetMaskPixel(x, y);
        // A 1-bit mask is widened to 0 or 255; the values of deeper masks pass as they are.
        dst[3] = uint8_t(mask.BitsPerPixel() == 1 ? (a ? 255 : 0) : a);
      }
    }
  }
  if (nclx) api.SetNclxProfile(picture.get(), nclx.get());
  if (!params.IccProfile.empty())
    api.SetRawProfile(picture.get(), "prof", params.IccProfile.data(), params.IccProfile.size());
  heif_image_handle* rawHandle = nullptr;
  // The handle names the encoded image inside the context. The Exif block is attached to it, so
  // that step has to come after the encoding and before the write.
  error = api.EncodeImage(context.get(), picture.get(), encoder.get(), options.get(), &rawHandle);
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
  if (error.code != heif_error_Ok) {
    progress.Abort("the %s encoder failed: %s", format, error.message);
    return;
  }
  const std::vector<uint8_t> exif = BuildExif(params);
  if (!exif.empty()) {
    error = api.AddExif(context.get(), handle.get(), exif.data(), int(exif.size()));
    if (error.code != heif_error_Ok) {
      progress.Abort("the Exif block cannot be added to the %s file: %s", format, error.message);
      return;
    }
  }
  heif_writer writer{1, WriteToStream};
  error = api.Write(context.get(), &writer, &stream);
  if (error.code != heif_error_Ok) progress.Abort("the %s file cannot be written: %s", format, error.message);
}

}  // namespace

void WriteAvif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  WriteHeifFile(stream, image, params, progress, heif_compression_AV1, "AVIF");
}

void WriteHeic(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  WriteHeifFile(stream, image, params, progress, heif_compression_HEVC, "HEIC");
}

}  // namespace velmora
