// WriteWebp: the picture through libwebp's encoder into memory, then, when there is Exif
// or a colour profile to keep, through the muxer to add their chunks.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/libinput/library_input.h"
#include "codecs/tiff/tiff_ifd.h"
#include "codecs/webp/webp_codec.h"
#include "codecs/webp/webp_library.h"

namespace velmora {

namespace {

using namespace webpglue;

// Both callers pass picture.error_code after a failed library call, so the value for no error has
// no text of its own.
const char* EncodeErrorText(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory for the bit stream";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "a missing parameter";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "invalid settings";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "the picture is larger than WebP allows (16383 x 16383)";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "the first partition is larger than 512 KiB";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "a partition is larger than 16 MiB";
    case VP8_ENC_ERROR_BAD_WRITE: return "the output could not be written";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would be larger than 4 GiB";
    case VP8_ENC_ERROR_USER_ABORT: return "stopped";
    default: return "unknown failure";
  }
}

// The picture as packed BGR or BGRA rows, top first.
std::vector<uint8_t> PackedPixels(TIEBitmap& image, bool alpha) {
  // The conversion is done on a copy, so the caller's picture keeps its pixel kind. A picture that
  // is already ie24Bgr is read in place.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  if (image.PixelKind() != ie24Bgr) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(image);
    copy->ConvertTo(ie24Bgr);
    source = copy.get();
  }
  const int width = image.Width(), height = image.Height(), channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
  TIEMask mask;
  // Taken from the original picture and not from the converted copy, which supplies only the
  // colours.
  if (alpha) image.AlphaChannel().AlphaToMask(mask);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = source->ScanLine(y);
    uint8_t* dst = pixels.data() + size_t(y) * size_t(width) * size_t(channels);
    if (!alpha) {
      std::memcpy(dst, src, size_t(width) * 3);
      continue;
    }
    for (int x = 0; x < width; ++x, src += 3, dst += 4) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      const int a = mask.GetMaskPixel(x, y);
      // A one-bit mask yields 0 or 1, which has to be spread to 0 or 255; as plain alpha, 1 would
      // be almost transparent. Deeper masks pass through, so 128 stays 128.
      dst[3] = uint8_t(mask.BitsPerPixel() == 1 ? (a ? 255 : 0) : a);
    }
  }
  return pixels;
}

// Frees the planes the library allocated for the picture, on every way out. It may be set up only
// after PictureInit has succeeded, since before that the record holds no valid pointers.
struct PictureGuard {
  WebPPicture* picture;
  ~PictureGuard() { WebpApi().PictureFree(picture); }
};
struct WriterGuard {
  WebPMemoryWriter* writer;
  ~WriterGuard() { WebpApi().MemoryWriterClear(writer); }
};
struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebpApi().MuxDelete(mux); }
};

}  // namespace

// The stream is touched only by the single Write at the end, so a failure in checking, encoding or
// muxing leaves it as it was.
void WriteWebp(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  const int width = image.Width(), height = image.Height();
  if (width <= 0 || height <= 0) {
    progress.Abort("a picture of %d x %d pixels cannot be written", width, height);
    return;
  }
  const TWebpApi& api = WebpApi();
  if (!api.Loaded) {
    progress.Abort("WebP is not available: %s", api.Missing.c_str());
    return;
  }
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    progress.Abort("a WebP picture is at most %d x %d pixels; this one is %d x %d", WEBP_MAX_DIMENSION,
                   WEBP_MAX_DIMENSION, width, height);
    return;
  }
  const bool alpha = HasTransparency(image);
  const bool lossless = params.WebpLossless;
  // Values outside the range are pulled in, so 150 becomes 100 and -5 becomes 0. In lossless mode
  // the library takes this number as compression effort, not as picture quality.
  const float quality = float(std::clamp(params.WebpQuality, 0, 100));
  WebPConfig config;
  if (!api.ConfigInit(&config, WEBP_PRESET_DEFAULT, quality, WEBP_ENCODER_ABI_VERSION)) {
    progress.Abort("the WebP library refused its encoder settings");
    return;
  }
  config.lossless = lossless ? 1 : 0;
  // Lossless keeps the colour under fully transparent pixels too.
  config.exact = lossless ? 1 : 0;
  // Checked after lossless and exact are set, so that the final combination is what gets
  // validated.
  if (!api.ValidateConfig(&config)) {
    progress.Abort("the WebP encoder settings are invalid (quality %d)", params.WebpQuality);
    return;
  }

  std::vector<uint8_t> pixels;
  try {
    pixels = PackedPixels(image, alpha);
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot allocate %d x %d pixels for the WebP encoder", width, height);
    return;
  }
  WebPPicture picture;
  if (!api.PictureInit(&picture, WEBP_ENCODER_ABI_VERSION)) {
    progress.Abort("the WebP library refused its picture record");
    return;
  }
  PictureGuard pictureGuard{&picture};
  picture.width = width;
  picture.height = height;
  // Has to be set before the import, because it decides whether the import fills the ARGB planes
  // or converts to YUV.
  picture.use_argb = lossless ? 1 : 0;
  // Fits an int easily: the size check above limits it to 16383 * 4 = 65532.
  const int stride = width * (alpha ? 4 : 3);
  const int imported = alpha ? api.PictureImportBGRA(&picture, pixels.data(), stride)
                             : api.PictureImportBGR(&picture, pixels.data(), stride);
  if (!imported) {
    progress.Abort("the WebP encoder cannot take the picture: %s", EncodeErrorText(picture.error_code));
    return;
  }
  // The import has copied the pixels into the picture's own planes. Swapping with an empty vector
  // really gives the memory back before the encoder needs its own, which clear() would not do.
  std::vector<uint8_t>().swap(pixels);
  WebPMemoryWriter writer;
  api.MemoryWriterInit(&writer);
  WriterGuard writerGuard{&writer};
  // Encode hands its output piece by piece to this function, which appends it to the writer found
  // through custom_ptr.
  picture.writer = api.MemoryWrite;
  picture.custom_ptr = &writer;
  if (!api.Encode(&config, &picture)) {
    progress.Abort("the WebP encoder failed: %s", EncodeErrorText(picture.error_code));
    return;
  }

  const std::vector<uint8_t> exif = BuildExif(params);
  const uint8_t* out = writer.mem;
  size_t outSize = writer.size;
  // Null bytes mean that nothing was muxed: the encoder's output is then written as it is, and
  // there is nothing to free afterwards.
  WebPData assembled{nullptr, 0};
  if (!exif.empty() || !params.IccProfile.empty()) {
    const WebPData encoded{writer.mem, writer.size};
    // The 0 makes the muxer refer to writer.mem without copying it. writerGuard is declared
    // earlier, so that memory outlives the mux. The chunks below are passed with 1 and are copied.
    std::unique_ptr<WebPMux, MuxDeleter> mux(api.MuxCreate(&encoded, 0, WEBP_MUX_ABI_VERSION));
    bool ok = mux != nullptr;
    if (ok && !exif.empty()) {
      const WebPData chunk{exif.data(), exif.size()};
      ok = api.MuxSetChunk(mux.get(), "EXIF", &chunk, 1) == WEBP_MUX_OK;
    }
    if (ok && !params.IccProfile.empty()) {
      const WebPData chunk{reinterpret_cast<const uint8_t*>(params.IccProfile.data()), params.IccProfile.size()};
      ok = api.MuxSetChunk(mux.get(), "ICCP", &chunk, 1) == WEBP_MUX_OK;
    }
    // The assembled file is a separate allocation that survives the mux and has to be released
    // with the library's own Free, once the stream has taken the bytes.
    if (ok) ok = api.MuxAssemble(mux.get(), &assembled) == WEBP_MUX_OK;
    if (!ok) {
      progress.Abort("the WebP muxer cannot add the Exif and colour profile chunks");
      return;
    }
    out = assembled.bytes;
    outSize = assembled.size;
  }
  const bool written = stream.Write(out, int64_t(outSize)) == int64_t(outSize);
  if (assembled.bytes) api.Free(const_cast<uint8_t*>(assembled.bytes));
  if (!written) progress.Abort("the WebP file cannot be written: %zu bytes were not stored", outSize);
}

}  // namespace velmora
