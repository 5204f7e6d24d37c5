// ReadJxl: a header pass (basic information, colour profile, frame headers, the Exif box)
// that decodes no pixels, then, for the pixels, a second decoder that skips to the frame
// wanted and decodes it to interleaved 8-bit RGB(A).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/jxl/jxl_codec.h"
#include "codecs/jxl/jxl_library.h"
#include "codecs/libinput/library_input.h"
#include "codecs/tiff/tiff_ifd.h"

namespace velmora {

namespace {

using namespace jxlglue;

constexpr uint8_t kContainerSignature[12] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
// BoxCollector starts at 4096 bytes and doubles, so after twelve doublings it reaches exactly this
// limit of 16777216 bytes; a box needing still more is refused.
constexpr size_t kMaxExifBytes = size_t(16) << 20;

// The size tests come first, so a short buffer is not read past its end.
bool HasJxlSignature(const uint8_t* p, size_t size) {
  return (size >= 2 && p[0] == 0xFF && p[1] == 0x0A) ||
         (size >= 12 && std::memcmp(p, kContainerSignature, 12) == 0);
}

struct DecoderDeleter {
  void operator()(JxlDecoder* d) const { JxlApi().DecoderDestroy(d); }
};
using DecoderPtr = std::unique_ptr<JxlDecoder, DecoderDeleter>;

// The callers close the input after handing over the whole file, so a request for more input can
// only mean that the file is cut short.
const char* StatusText(JxlDecoderStatus status) {
  return status == JXL_DEC_NEED_MORE_INPUT ? "the JPEG XL file ends early" : "the JPEG XL data is damaged";
}

// The box being collected into `bytes` while the decoder fills it.
struct BoxCollector {
  // Also serves as the mark that an Exif box was already taken: ReadHeader starts a new one only
  // while this is empty.
  std::vector<uint8_t> bytes;
  bool active = false;
  size_t used = 0;

  void Start(JxlDecoder* dec) {
    bytes.resize(4096);
    used = 0;
    active = JxlApi().DecoderSetBoxBuffer(dec, bytes.data(), bytes.size()) == JXL_DEC_SUCCESS;
  }
  // The buffer is full: keep what it holds and give more room. False past the limit.
  bool Grow(JxlDecoder* dec) {
    // The buffer must be released before the resize, which may move the memory the decoder writes
    // to. The call returns the count of unused bytes: with 4096 bytes and 0 left, used is 4096 and
    // writing goes on at that offset of an 8192-byte buffer.
    const size_t remaining = JxlApi().DecoderReleaseBoxBuffer(dec);
    used = bytes.size() - remaining;
    if (bytes.size() * 2 > kMaxExifBytes) {
      active = false;
      bytes.clear();
      return false;
    }
    bytes.resize(bytes.size() * 2);
    return JxlApi().DecoderSetBoxBuffer(dec, bytes.data() + used, bytes.size() - used) == JXL_DEC_SUCCESS;
  }
  void Finish(JxlDecoder* dec) {
    if (!active) return;
    const size_t remaining = JxlApi().DecoderReleaseBoxBuffer(dec);
    // Cuts off the unused tail, so the size of bytes becomes the length of the box contents.
    bytes.resize(bytes.size() - remaining);
    active = false;
  }
};

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Basic information, profile, frames and Exif; false with Aborting on failure.
bool ReadHeader(const std::vector<uint8_t>& data, TIOParamsVals& params, JxlBasicInfo& info,
                TIEProgressRecord& progress) {
  const TJxlApi& api = JxlApi();
  DecoderPtr dec(api.DecoderCreate(nullptr));
  if (!dec || api.DecoderSubscribe(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME |
                                                  JXL_DEC_BOX) != JXL_DEC_SUCCESS) {
    progress.Abort("the JPEG XL decoder cannot start");
    return false;
  }
  // Lets a Brotli-compressed Exif box arrive as plain bytes; the type query below likewise asks
  // for the type of the contents.
  api.DecoderDecompressBoxes(dec.get(), JXL_TRUE);
  // The decoder keeps a pointer to this memory and does not copy it, so data must outlive the
  // decoder.
  api.DecoderSetInput(dec.get(), data.data(), data.size());
  api.DecoderCloseInput(dec.get());
  int frames = 0;
  bool haveInfo = false;
  BoxCollector exif;
  const int wanted = params.JxlImageIndex;
  for (;;) {
    const JxlDecoderStatus status = api.DecoderProcess(dec.get());
    // A status other than a request for more room means the box being collected has ended. Finish
    // does nothing when none is active.
    if (status != JXL_DEC_BOX_NEED_MORE_OUTPUT) exif.Finish(dec.get());
    switch (status) {
      case JXL_DEC_BASIC_INFO:
        if (api.DecoderBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) {
          progress.Abort("the JPEG XL header cannot be read");
          return false;
        }
        if (!AcceptPictureSize(info.xsize, info.ysize, "JPEG XL", progress)) return false;
        haveInfo = true;
        break;
      case JXL_DEC_COLOR_ENCODING: {
        size_t size = 0;
        // The size is asked first, then the profile is fetched into a buffer of that size. A
        // profile that is empty, 16 MiB or larger, or unreadable is skipped without failing the
        // file.
        if (api.DecoderIccSize(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) == JXL_DEC_SUCCESS &&
            size > 0 && size < (size_t(16) << 20)) {
          std::vector<uint8_t> icc(size);
          if (api.DecoderIcc(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                             reinterpret_cast<uint8_t*>(icc.data()), size) == JXL_DEC_SUCCESS)
            params.IccProfile = std::move(icc);
        }
        break;
      }
      case JXL_DEC_FRAME: {
        JxlFrameHeader header;
        // frames still holds the zero-based index of this frame, as it is incremented below. Ticks
        // become milliseconds: a duration of 5 at 100/1 ticks per second gives 5 * 1000 * 1 / 100
        // = 50.
        if (frames == wanted && api.DecoderFrameHeader(dec.get(), &header) == JXL_DEC_SUCCESS &&
            info.have_animation && info.animation.tps_numerator > 0)
          params.JxlDelay = int(uint64_t(header.duration) * 1000 * info.animation.tps_denominator /
                                info.animation.tps_numerator);
        if (++frames > 100000) {
          progress.Abort("the JPEG XL file declares more than 100000 frames");
          return false;
        }
        break;
      }
      case JXL_DEC_BOX: {
        JxlBoxType type;
        if (api.DecoderBoxType(dec.get(), type, JXL_TRUE) == JXL_DEC_SUCCESS && std::memcmp(type, "Exif", 4) == 0 &&
            exif.bytes.empty())
          exif.Start(dec.get());
        break;
      }
      case JXL_DEC_BOX_NEED_MORE_OUTPUT:
        if (!exif.Grow(dec.get())) {
          progress.Abort("the Exif box of the JPEG XL file is larger than %zu bytes", kMaxExifBytes);
          return false;
        }
        break;
      // Reached once the whole file has been walked, so the frame count is final and an Exif box
      // placed after the frames has been seen.
      case JXL_DEC_SUCCESS: {
        if (!haveInfo || frames == 0) {
          progress.Abort("the JPEG XL file holds no picture");
          return false;
        }
        params.Width = int(info.xsize);
        params.Height = int(info.ysize);
        params.BitsPerSample = 8;
        params.SamplesPerPixel = info.alpha_bits > 0 ? 4 : 3;
        params.JxlBitDepth = int(info.bits_per_sample);
        params.JxlImageCount = frames;
        // The box holds a 4-byte offset to the TIFF header, then the TIFF structure.
        const std::vector<uint8_t>& e = exif.bytes;
        if (e.size() > 4) {
          const uint64_t offset = Be32(e.data());
          // Comparing with the size less 4 keeps the start inside the box. For 100 bytes and
          // offset 6, parsing starts at byte 10 with 90 bytes left.
          if (offset < e.size() - 4) ParseExif(e.data() + 4 + offset, e.size() - 4 - size_t(offset), params);
        }
        return true;
      }
      default:
        progress.Abort("%s", StatusText(status));
        return false;
    }
  }
}

// Decodes frame index with a fresh decoder, since the one in ReadHeader has consumed its input.
// The image, and the mask if given, must already be allocated to the size in info; a null mask
// selects three channels instead of four.
void DecodePixels(const std::vector<uint8_t>& data, int index, const JxlBasicInfo& info, TIEBitmap& image,
                  TIEMask* mask, TIEProgressRecord& progress) {
  const TJxlApi& api = JxlApi();
  DecoderPtr dec(api.DecoderCreate(nullptr));
  TJxlRunner runner(info.xsize, info.ysize);
  if (!dec || api.DecoderSubscribe(dec.get(), JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      (runner.Opaque() && api.DecoderSetRunner(dec.get(), api.Runner, runner.Opaque()) != JXL_DEC_SUCCESS)) {
    progress.Abort("the JPEG XL decoder cannot start");
    return;
  }
  api.DecoderSetInput(dec.get(), data.data(), data.size());
  api.DecoderCloseInput(dec.get());
  // Index 2 skips frames 0 and 1, so the first full image delivered is the one wanted.
  if (index > 0) api.DecoderSkipFrames(dec.get(), size_t(index));
  const bool alpha = mask != nullptr;
  const uint32_t channels = alpha ? 4 : 3;
  // The final 0 asks for no row alignment, so rows are packed: a 10 x 4 picture with alpha takes
  // 160 bytes. The size test below depends on this.
  const JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  std::vector<uint8_t> pixels;
  for (;;) {
    const JxlDecoderStatus status = api.DecoderProcess(dec.get());
    if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      size_t size = 0;
      if (api.DecoderOutSize(dec.get(), &format, &size) != JXL_DEC_SUCCESS ||
          size != size_t(info.xsize) * info.ysize * channels) {
        progress.Abort("the JPEG XL decoder asks for an unexpected picture size");
        return;
      }
      try {
        pixels.resize(size);
      } catch (const std::bad_alloc&) {
        progress.Abort("cannot allocate %u x %u pixels", info.xsize, info.ysize);
        return;
      }
      if (api.DecoderSetOut(dec.get(), &format, pixels.data(), size) != JXL_DEC_SUCCESS) {
        progress.Abort("the JPEG XL decoder refuses the picture buffer");
        return;
      }
      continue;
    }
    // Stops at the first complete frame; later frames are not decoded.
    if (status == JXL_DEC_FULL_IMAGE && !pixels.empty()) break;
    progress.Abort("frame %d: %s", index,
                   status == JXL_DEC_SUCCESS ? "the JPEG XL file ends before it" : StatusText(status));
    return;
  }
  const int width = int(info.xsize), height = int(info.ysize);
  bool opaque = true;
  progress.SetTotal(height);
  for (int y = 0; y < height && !progress.IsAborting(); ++y) {
    // The casts make the product 64 bits wide where size_t is, so large pictures do not overflow
    // int.
    const uint8_t* src = pixels.data() + size_t(y) * size_t(width) * channels;
    uint8_t* dst = image.ScanLine(y);
    uint8_t* a = mask ? mask->MaskScanLine(y) : nullptr;
    for (int x = 0; x < width; ++x, src += channels, dst += 3) {
      // The decoder delivers R, G, B and ie24Bgr stores B, G, R, so 10, 20, 30 is written as 30,
      // 20, 10.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (a) {
        a[x] = src[3];
        // One alpha value below 255 clears the flag for the rest of the picture.
        opaque &= src[3] == 255;
      }
    }
    progress.Report(y + 1);
  }
  if (mask) mask->SetMaskFull(opaque);
}

}  // namespace

bool IsJxl(TIEStream& stream) {
  uint8_t head[12];
  const int64_t start = stream.Position();
  const int64_t got = stream.Read(head, 12);
  // Restores the position so that a caller can go on to read the file from the same place. A read
  // of 2 to 11 bytes can still match the two-byte signature.
  stream.SetPosition(start);
  return got > 0 && HasJxlSignature(head, size_t(got));
}

void ReadJxl(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly, int64_t dataSize,
             std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress) {
  std::vector<uint8_t> data;
  if (!ReadCodedFile(stream, dataSize, "JPEG XL", data, progress)) return;
  // Tested before the library is looked up, so a file of another format is reported as such even
  // where libjxl is not installed.
  if (!HasJxlSignature(data.data(), data.size())) {
    progress.Abort("not a JPEG XL file: no code stream or container signature");
    return;
  }
  const TJxlApi& api = JxlApi();
  if (!api.Loaded) {
    progress.Abort("JPEG XL is not available: %s", api.Missing.c_str());
    return;
  }
  JxlBasicInfo info;
  // Zeroed so that the animation and alpha fields read as absent until the decoder fills them.
  std::memset(&info, 0, sizeof(info));
  if (!ReadHeader(data, params, info, progress)) return;
  const int index = params.JxlImageIndex;
  // The frame count is known only after the header pass. With 3 frames, indexes 0 to 2 are
  // accepted.
  if (index < 0 || index >= params.JxlImageCount) {
    progress.Abort("the JPEG XL file has %d frame(s); frame %d does not exist", params.JxlImageCount, index);
    return;
  }
  if (paramsOnly) return;
  const bool alpha = info.alpha_bits > 0;
  try {
    image.Allocate(params.Width, params.Height, ie24Bgr);
    if (alpha) {
      // A mask supplied by the caller is reused; for a picture without alpha it is left untouched.
      if (!mask) mask = std::make_unique<TIEMask>();
      mask->AllocateMask(params.Width, params.Height, 8);
    }
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot allocate %d x %d pixels", params.Width, params.Height);
    return;
  }
  DecodePixels(data, index, info, image, alpha ? mask.get() : nullptr, progress);
}

}  // namespace velmora
