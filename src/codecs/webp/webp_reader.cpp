// ReadWebp: the container through the demuxer (canvas, frames, chunks), still pictures
// through the decoder, animation frames through the animation decoder, which composes
// each frame on the canvas with its blend and dispose rules.
#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs/libinput/library_input.h"
#include "codecs/tiff/tiff_ifd.h"
#include "codecs/webp/webp_codec.h"
#include "codecs/webp/webp_library.h"

namespace velmora {

namespace {

using namespace webpglue;

// DecodeStill asks for a text only after a status other than OK, so OK has no case of its own
// here.
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "the bit stream is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "a feature the library does not support";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "stopped";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early";
    default: return "unknown failure";
  }
}

// The library functions exist only as pointers in the table, so the deleters fetch them when they
// run. unique_ptr makes no call for the null pointer a failed Demux or AnimNew leaves.
struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebpApi().DemuxDelete(d); }
};
struct AnimDeleter {
  void operator()(WebPAnimDecoder* d) const { WebpApi().AnimDelete(d); }
};

// The bytes of a chunk, or empty.
std::string Chunk(const WebPDemuxer* demux, const char* fourcc) {
  const TWebpApi& api = WebpApi();
  WebPChunkIterator it;
  // Zeroed so that the release below is valid even when the chunk does not exist. The 1 asks for
  // the first chunk of this name. The bytes are copied with their length, so zeros inside them
  // survive.
  std::memset(&it, 0, sizeof(it));
  std::string bytes;
  if (api.DemuxGetChunk(demux, fourcc, 1, &it))
    bytes.assign(reinterpret_cast<const char*>(it.chunk.bytes), it.chunk.size);
  api.DemuxReleaseChunkIterator(&it);
  return bytes;
}

// A BGRA (or BGR) buffer, top row first, into the ie24Bgr picture and the mask.
void StoreRows(const uint8_t* pixels, size_t stride, int channels, TIEBitmap& image, TIEMask* mask,
               TIEProgressRecord& progress) {
  // Goes by the image's own size, so the caller must supply Height() rows of at least Width()
  // pixels. Each row starts at pixels + y * stride, which allows padded rows.
  const int width = image.Width(), height = image.Height();
  bool opaque = true;
  progress.SetTotal(height);
  for (int y = 0; y < height && !progress.IsAborting(); ++y) {
    const uint8_t* src = pixels + size_t(y) * stride;
    uint8_t* dst = image.ScanLine(y);
    if (channels == 3) {
      std::memcpy(dst, src, size_t(width) * 3);
    } else {
      uint8_t* alpha = mask ? mask->MaskScanLine(y) : nullptr;
      for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        if (alpha) {
          alpha[x] = src[3];
          // One pixel below 255 clears the flag for the whole picture, so the mask is marked full
          // only if every stored pixel was opaque.
          opaque &= src[3] == 255;
        }
      }
    }
    progress.Report(y + 1);
  }
  if (mask) mask->SetMaskFull(opaque);
}

// Tells whether the raster can be handed to the decoder as one block. The last row must lie
// (Height - 1) * RowBytes after the first: 100 rows of 304 bytes put it at 30096. A raster stored
// bottom row first does not pass.
bool RowsContiguous(TIEBitmap& image) {
  if (image.Location() != ieInMemory || image.Height() < 1) return false;
  const uint8_t* first = image.ScanLine(0);
  return image.ScanLine(image.Height() - 1) == first + size_t(image.Height() - 1) * size_t(image.RowBytes());
}

// Decodes into the raster itself or into a buffer the library allocates, which StoreRows then
// copies. Every exit after Decode calls FreeDecBuffer; it leaves external memory alone, so the
// call suits both routes.
void DecodeStill(const std::vector<uint8_t>& data, bool alpha, TIEBitmap& image, TIEMask* mask,
                 TIEProgressRecord& progress) {
  const TWebpApi& api = WebpApi();
  WebPDecoderConfig config;
  if (!api.InitDecoderConfig(&config, WEBP_DECODER_ABI_VERSION)) {
    progress.Abort("the WebP library refused its decoder settings");
    return;
  }
  config.options.use_threads = 1;
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  // An opaque picture is decoded straight into the raster rows.
  const bool direct = !alpha && RowsContiguous(image);
  if (direct) {
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.ScanLine(0);
    config.output.u.RGBA.stride = image.RowBytes();
    config.output.u.RGBA.size = size_t(image.RowBytes()) * size_t(image.Height());
  }
  const VP8StatusCode status = api.Decode(data.data(), data.size(), &config);
  if (status != VP8_STATUS_OK) {
    api.FreeDecBuffer(&config.output);
    progress.Abort("the WebP picture cannot be decoded: %s", StatusText(status));
    return;
  }
  // StoreRows goes by the image's size, so a smaller decoded picture would make it read past the
  // library's buffer.
  if (config.output.width != image.Width() || config.output.height != image.Height()) {
    api.FreeDecBuffer(&config.output);
    progress.Abort("the WebP picture is %d x %d, not the %d x %d its header declares", config.output.width,
                   config.output.height, image.Width(), image.Height());
    return;
  }
  if (!direct)
    StoreRows(config.output.u.RGBA.rgba, size_t(config.output.u.RGBA.stride), alpha ? 4 : 3, image, mask,
              progress);
  else
    progress.Report(image.Height());
  api.FreeDecBuffer(&config.output);
}

// Starts a new animation decoder on each call and plays it from the first frame: index 3 takes
// four AnimGetNext calls, for frames 0 to 3.
void DecodeFrame(const std::vector<uint8_t>& data, int index, bool alpha, TIEBitmap& image, TIEMask* mask,
                 TIEProgressRecord& progress) {
  const TWebpApi& api = WebpApi();
  WebPAnimDecoderOptions options;
  if (!api.AnimOptionsInit(&options, WEBP_DEMUX_ABI_VERSION)) {
    progress.Abort("the WebP library refused its animation settings");
    return;
  }
  // The animation decoder offers only four-channel modes, so BGRA is used without alpha too;
  // StoreRows then gets a null mask and drops the fourth byte.
  options.color_mode = MODE_BGRA;
  options.use_threads = 1;
  const WebPData bytes{data.data(), data.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> decoder(api.AnimNew(&bytes, &options, WEBP_DEMUX_ABI_VERSION));
  if (!decoder) {
    progress.Abort("the WebP animation cannot be decoded");
    return;
  }
  // Each frame is drawn over what the earlier ones left, so the frames before are decoded too.
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  for (int i = 0; i <= index; ++i) {
    if (!api.AnimGetNext(decoder.get(), &canvas, &timestamp) || !canvas) {
      progress.Abort("frame %d of the WebP animation cannot be decoded", i);
      return;
    }
  }
  // The canvas belongs to the decoder, so it is copied before the decoder is destroyed on return.
  // Its rows are unpadded and as wide as the image, hence the stride of Width() * 4.
  StoreRows(canvas, size_t(image.Width()) * 4, 4, image, alpha ? mask : nullptr, progress);
}

}  // namespace

// Puts the stream back where it was, whatever the result. Bytes 4 to 7, the RIFF length, are not
// compared, and fewer than 12 bytes is no match.
bool IsWebp(TIEStream& stream) {
  uint8_t head[12];
  const int64_t start = stream.Position();
  const int64_t got = stream.Read(head, 12);
  stream.SetPosition(start);
  return got == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;
}

std::string WebpUnavailableReason() {
  const TWebpApi& api = WebpApi();
  return api.Loaded ? std::string() : api.Missing;
}

// Fills params before any pixels are allocated, so a paramsOnly call returns with the record
// complete and the image untouched. A decoding failure later on leaves the record filled as well.
void ReadWebp(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly, int64_t dataSize,
              std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress) {
  std::vector<uint8_t> data;
  if (!ReadCodedFile(stream, dataSize, "WebP", data, progress)) return;
  if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WEBP", 4) != 0) {
    progress.Abort("not a WebP file: it does not begin with RIFF and WEBP");
    return;
  }
  // The extended header's canvas (24-bit sides minus one) is checked here: the demuxer
  // refuses a huge one without saying why.
  if (data.size() >= 30 && std::memcmp(data.data() + 12, "VP8X", 4) == 0) {
    // The canvas fields follow the 12-byte RIFF header, the 8-byte chunk header and 4 bytes of
    // flags: width at 24, height at 27, low byte first. Bytes 7F 07 00 give 1919, so a width of
    // 1920.
    const uint8_t* c = data.data() + 24;
    const int64_t canvasWidth = 1 + (int64_t(c[0]) | int64_t(c[1]) << 8 | int64_t(c[2]) << 16);
    const int64_t canvasHeight = 1 + (int64_t(c[3]) | int64_t(c[4]) << 8 | int64_t(c[5]) << 16);
    if (!AcceptPictureSize(canvasWidth, canvasHeight, "WebP", progress)) return;
  }
  const TWebpApi& api = WebpApi();
  if (!api.Loaded) {
    progress.Abort("WebP is not available: %s", api.Missing.c_str());
    return;
  }
  // This only points at the file's bytes, and the demuxer reads from them as long as it lives.
  // data is declared before demux and so is destroyed after it.
  const WebPData bytes{data.data(), data.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(api.Demux(&bytes, 0, &state, WEBP_DEMUX_ABI_VERSION));
  if (!demux) {
    // The 0 passed to Demux refuses partial files. The state still tells how far parsing got:
    // stopping in or just after the header means that data ran out.
    progress.Abort(state == WEBP_DEMUX_PARSED_HEADER || state == WEBP_DEMUX_PARSING_HEADER
                       ? "the WebP file ends early"
                       : "the WebP container is damaged");
    return;
  }
  const int width = int(api.DemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  const int height = int(api.DemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  const uint32_t flags = api.DemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  const int frames = int(api.DemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
  if (!AcceptPictureSize(width, height, "WebP", progress)) return;
  if (frames < 1) {
    progress.Abort("the WebP file holds no picture");
    return;
  }
  const int index = params.WebpImageIndex;
  if (index < 0 || index >= frames) {
    progress.Abort("the WebP file has %d frame(s); frame %d does not exist", frames, index);
    return;
  }
  WebPIterator frame;
  std::memset(&frame, 0, sizeof(frame));
  // The library counts frames from 1 and takes 0 to mean the last one, while params counts from 0.
  if (!api.DemuxGetFrame(demux.get(), index + 1, &frame)) {
    api.DemuxReleaseIterator(&frame);
    progress.Abort("frame %d of the WebP file cannot be found", index);
    return;
  }
  WebPBitstreamFeatures features;
  std::memset(&features, 0, sizeof(features));
  // Format 2 is the lossless bit stream. When the features cannot be read, the frame is reported
  // as lossy and the read goes on.
  const bool lossless = api.GetFeatures(frame.fragment.bytes, frame.fragment.size, &features,
                                        WEBP_DECODER_ABI_VERSION) == VP8_STATUS_OK &&
                        features.format == 2;
  const bool alpha = (flags & ALPHA_FLAG) != 0 || frame.has_alpha;
  params.Width = width;
  params.Height = height;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = alpha ? 4 : 3;
  params.WebpImageCount = frames;
  params.WebpDelay = frame.duration;
  params.WebpLossless = lossless;
  // 0 plays an animation for ever; a still picture has no loop.
  params.WebpLoopCount = (flags & ANIMATION_FLAG) ? int(api.DemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT)) : 0;
  api.DemuxReleaseIterator(&frame);
  if (flags & ICCP_FLAG) {
    const std::string profile = Chunk(demux.get(), "ICCP");
    params.IccProfile.assign(profile.begin(), profile.end());
  }
  if (flags & EXIF_FLAG) {
    std::string exif = Chunk(demux.get(), "EXIF");
    // Some writers keep the "Exif" and two zero bytes of the JPEG marker in front.
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif.erase(0, 6);
    ParseExif(reinterpret_cast<const uint8_t*>(exif.data()), exif.size(), params);
  }
  if (paramsOnly) return;

  try {
    image.Allocate(width, height, ie24Bgr);
    if (alpha) {
      if (!mask) mask = std::make_unique<TIEMask>();
      mask->AllocateMask(width, height, 8);
      mask->FillMask(255);
    }
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot allocate %d x %d pixels", width, height);
    return;
  }
  TIEMask* alphaMask = alpha ? mask.get() : nullptr;
  if (flags & ANIMATION_FLAG) DecodeFrame(data, index, alpha, image, alphaMask, progress);
  else DecodeStill(data, alpha, image, alphaMask, progress);
}

}  // namespace velmora
