// WriteJxl: one 8-bit RGB(A) frame through libjxl's encoder, in a container when there are
// Exif data to keep.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/jxl/jxl_codec.h"
#include "codecs/jxl/jxl_library.h"
#include "codecs/libinput/library_input.h"
#include "codecs/tiff/tiff_ifd.h"

namespace velmora {

namespace {

using namespace jxlglue;

// Lets the unique_ptr in WriteJxl destroy the encoder on every early return.
struct EncoderDeleter {
  void operator()(JxlEncoder* e) const { JxlApi().EncoderDestroy(e); }
};

const char* EncoderErrorText(JxlEncoderError error) {
  switch (error) {
    case JXL_ENC_ERR_OOM: return "out of memory";
    case JXL_ENC_ERR_JBRD: return "the JPEG reconstruction data are invalid";
    case JXL_ENC_ERR_BAD_INPUT: return "the picture or settings are invalid";
    case JXL_ENC_ERR_NOT_SUPPORTED: return "the settings are not supported";
    case JXL_ENC_ERR_API_USAGE: return "the encoder was called wrongly";
    default: return "unknown failure";
  }
}

}  // namespace

// The encoder is given size, colour, quality, pixels and Exif in that order. The coded file is
// gathered in memory and written in a single call at the end, so an abort before that leaves the
// stream untouched.
void WriteJxl(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  const int width = image.Width(), height = image.Height();
  if (width <= 0 || height <= 0) {
    progress.Abort("a picture of %d x %d pixels cannot be written", width, height);
    return;
  }
  const TJxlApi& api = JxlApi();
  if (!api.Loaded) {
    progress.Abort("JPEG XL is not available: %s", api.Missing.c_str());
    return;
  }
  const bool lossless = params.JxlLossless;
  const double distance = params.JxlDistance;
  // A negated range, so that NaN, which fails both comparisons, is refused too. Lossless does not
  // use the distance, so it is not checked there.
  if (!lossless && !(distance >= 0.1 && distance <= 25)) {
    progress.Abort("a JPEG XL distance of %g is outside 0.1 .. 25", distance);
    return;
  }
  std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(api.EncoderCreate(nullptr));
  TJxlRunner runner{uint64_t(width), uint64_t(height)};
  if (!encoder) {
    progress.Abort("the JPEG XL encoder cannot start");
    return;
  }
  JxlEncoder* enc = encoder.get();
  // Asks the encoder for its last error, so call it right after the failing step, before anything
  // else is done with enc.
  auto failed = [&](const char* step) {
    progress.Abort("the JPEG XL encoder failed %s: %s", step, EncoderErrorText(api.EncoderError(enc)));
  };
  if (runner.Opaque() && api.EncoderSetRunner(enc, api.Runner, runner.Opaque()) != JXL_ENC_SUCCESS)
    return failed("to start its threads");
  const bool alpha = HasTransparency(image);
  const std::vector<uint8_t> exif = BuildExif(params);
  // Boxes have to be switched on before any output is produced; the EncoderAddBox call further
  // down relies on it.
  if (!exif.empty() && api.EncoderUseBoxes(enc) != JXL_ENC_SUCCESS) return failed("to take the Exif box");

  JxlBasicInfo info;
  api.EncoderInitBasicInfo(&info);
  info.xsize = uint32_t(width);
  info.ysize = uint32_t(height);
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  // libjxl counts alpha as an extra channel: RGBA is 3 colour channels plus 1 extra, although the
  // pixel buffer below interleaves 4.
  info.num_extra_channels = alpha ? 1 : 0;
  info.alpha_bits = alpha ? 8 : 0;
  // Lossless keeps the samples as they are, in the picture's own colour space.
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  if (api.EncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return failed("on the picture's size");
  if (alpha) {
    JxlExtraChannelInfo channel;
    api.EncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &channel);
    channel.bits_per_sample = 8;
    if (api.EncoderSetExtraChannelInfo(enc, 0, &channel) != JXL_ENC_SUCCESS) return failed("on the alpha channel");
  }
  // Stays false for an empty profile and for one the encoder refuses; both fall back to sRGB
  // instead of aborting. The encoder takes a colour space only after the basic info.
  bool profileSet = false;
  if (!params.IccProfile.empty())
    profileSet = api.EncoderSetIcc(enc, reinterpret_cast<const uint8_t*>(params.IccProfile.data()),
                                   params.IccProfile.size()) == JXL_ENC_SUCCESS;
  if (!profileSet) {
    JxlColorEncoding colour;
    api.ColorSetSrgb(&colour, JXL_FALSE);
    if (api.EncoderSetColor(enc, &colour) != JXL_ENC_SUCCESS) return failed("on the colour space");
  }
  JxlEncoderFrameSettings* settings = api.EncoderFrameSettings(enc, nullptr);
  if (!settings) return failed("to make its frame settings");
  // Out-of-range efforts are pulled in rather than refused: 0 becomes 1, 12 becomes 9.
  api.EncoderSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, std::clamp(params.JxlEffort, 1, 9));
  if (lossless ? api.EncoderSetLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS
               : api.EncoderSetDistance(settings, float(distance)) != JXL_ENC_SUCCESS)
    return failed("on the quality settings");

  // Filled only when the picture is not 24-bit BGR, so the caller's image is never converted.
  // source may point into it, so it has to live until the pixel loop ends.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  if (image.PixelKind() != ie24Bgr) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(image);
    copy->ConvertTo(ie24Bgr);
    source = copy.get();
  }
  TIEMask mask;
  if (alpha) image.AlphaChannel().AlphaToMask(mask);
  const uint32_t channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels;
  try {
    // The casts widen before multiplying: 30000 x 30000 x 4 is 3,600,000,000 bytes, more than a
    // 32-bit int holds.
    pixels.resize(size_t(width) * size_t(height) * channels);
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot allocate %d x %d pixels for the JPEG XL encoder", width, height);
    return;
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = source->ScanLine(y);
    uint8_t* dst = pixels.data() + size_t(y) * size_t(width) * channels;
    for (int x = 0; x < width; ++x, src += 3, dst += channels) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (alpha) {
        const int a = mask.GetMaskPixel(x, y);
        // A 1-bit mask's 1 is stretched to 255; stored as it is, it would be almost fully
        // transparent.
        dst[3] = uint8_t(mask.BitsPerPixel() == 1 ? (a ? 255 : 0) : a);
      }
    }
  }
  // The last 0 asks for no row alignment, matching the rows packed without padding above.
  const JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (api.EncoderAddFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
    return failed("on the picture");
  if (!exif.empty()) {
    // The box holds a 4-byte offset to the TIFF header (0: right after it), then the TIFF data.
    std::vector<uint8_t> box(4, 0);
    box.insert(box.end(), exif.begin(), exif.end());
    if (api.EncoderAddBox(enc, "Exif", box.data(), box.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
      return failed("on the Exif box");
  }
  // Tells the encoder that no further frame or box follows, so that it can finish the file.
  api.EncoderCloseInput(enc);

  std::vector<uint8_t> out(size_t(64) << 10);
  uint8_t* next = out.data();
  size_t avail = out.size();
  for (;;) {
    const JxlEncoderStatus status = api.EncoderProcessOutput(enc, &next, &avail);
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) return failed("while coding");
    // resize may move the buffer and leave next dangling, so the offset is saved first. When the
    // first 65536 bytes are all used, the buffer grows to 131072 and avail is 65536 again.
    const size_t used = size_t(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    avail = out.size() - used;
  }
  const int64_t size = int64_t(next - out.data());
  if (stream.Write(out.data(), size) != size) progress.Abort("the JPEG XL file cannot be written");
}

}  // namespace velmora
