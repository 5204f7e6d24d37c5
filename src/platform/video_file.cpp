/*
 * Opens a video with FFmpeg libraries loaded at run time and hands out single frames by index, as
 * 1-bit or 24-bit BGR pixels. Av() loads the function table once, and Open must find it complete
 * before it builds a TState with the container, decoder, packet and frame. ReadFrame moves through
 * the stream by decoding forward with DecodeNext, and goes back by Rewind and decoding again from
 * the start. NextIndex ties these together: it has to match the decoder's real position, or frames
 * come out under wrong numbers. Reading changes this shared state, so calls on one object must not
 * overlap.
 */
#include "platform/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "imageio/ie_limits.h"

namespace velmora {

namespace {

// The FFmpeg functions frame reading needs. The libraries are opened by the major
// version of the headers, so the structure layouts we read agree with the library.
struct TAvApi {
  // The signatures must match the FFmpeg headers exactly: Resolve casts untyped symbols to them,
  // and the compiler can't check the result.
  int (*OpenInput)(AVFormatContext**, const char*, const AVInputFormat*, AVDictionary**);
  int (*FindStreamInfo)(AVFormatContext*, AVDictionary**);
  int (*FindBestStream)(AVFormatContext*, AVMediaType, int, int, const AVCodec**, int);
  int (*ReadFrame)(AVFormatContext*, AVPacket*);
  int (*SeekFrame)(AVFormatContext*, int, int64_t, int);
  void (*CloseInput)(AVFormatContext**);
  AVCodecContext* (*AllocContext)(const AVCodec*);
  int (*ParametersToContext)(AVCodecContext*, const AVCodecParameters*);
  int (*Open2)(AVCodecContext*, const AVCodec*, AVDictionary**);
  int (*SendPacket)(AVCodecContext*, const AVPacket*);
  int (*ReceiveFrame)(AVCodecContext*, AVFrame*);
  void (*FlushBuffers)(AVCodecContext*);
  void (*FreeContext)(AVCodecContext**);
  AVPacket* (*PacketAlloc)();
  void (*PacketFree)(AVPacket**);
  void (*PacketUnref)(AVPacket*);
  AVFrame* (*FrameAlloc)();
  void (*FrameFree)(AVFrame**);
  void (*FrameUnref)(AVFrame*);
  void (*LogSetLevel)(int);
  SwsContext* (*SwsGetContext)(int, int, AVPixelFormat, int, int, AVPixelFormat, int,
                               SwsFilter*, SwsFilter*, const double*);
  int (*SwsScale)(SwsContext*, const uint8_t* const[], const int[], int, int, uint8_t* const[],
                  const int[]);
  void (*SwsFree)(SwsContext*);
  // True only when every pointer above was found; otherwise some may be null and none should be
  // called.
  bool Loaded = false;
};

void* OpenLibrary(const char* base, int major) {
  const std::string versioned = std::string(base) + ".so." + std::to_string(major);
  // Null when this major version isn't installed. RTLD_LOCAL keeps the library's symbols from
  // serving other libraries loaded later.
  return dlopen(versioned.c_str(), RTLD_NOW | RTLD_LOCAL);
}

template <typename T>
bool Resolve(void* library, const char* name, T& target) {
  // The null test is needed because dlsym with a null handle may search the symbols already in the
  // process instead of failing, and so could mix in another FFmpeg build.
  target = library ? reinterpret_cast<T>(dlsym(library, name)) : nullptr;
  return target != nullptr;
}

const TAvApi& Av() {
  static TAvApi api;
  static std::once_flag once;
  // Threads arriving during the first call wait for it to finish. A failed load is remembered too,
  // so libraries installed later are noticed only after a restart. The handles are never closed,
  // as the pointers stay in use until the process ends.
  std::call_once(once, [] {
    void* util = OpenLibrary("libavutil", LIBAVUTIL_VERSION_MAJOR);
    void* codec = OpenLibrary("libavcodec", LIBAVCODEC_VERSION_MAJOR);
    void* format = OpenLibrary("libavformat", LIBAVFORMAT_VERSION_MAJOR);
    void* scale = OpenLibrary("libswscale", LIBSWSCALE_VERSION_MAJOR);
    // The chain stops at the first missing symbol, leaving the later pointers null.
    api.Loaded =
        Resolve(format, "avformat_open_input", api.OpenInput) &&
        Resolve(format, "avformat_find_stream_info", api.FindStreamInfo) &&
        Resolve(format, "av_find_best_stream", api.FindBestStream) &&
        Resolve(format, "av_read_frame", api.ReadFrame) &&
        Resolve(format, "av_seek_frame", api.SeekFrame) &&
        Resolve(format, "avformat_close_input", api.CloseInput) &&
        Resolve(codec, "avcodec_alloc_context3", api.AllocContext) &&
        Resolve(codec, "avcodec_parameters_to_context", api.ParametersToContext) &&
        Resolve(codec, "avcodec_open2", api.Open2) &&
        Resolve(codec, "avcodec_send_packet", api.SendPacket) &&
        Resolve(codec, "avcodec_receive_frame", api.ReceiveFrame) &&
        Resolve(codec, "avcodec_flush_buffers", api.FlushBuffers) &&
        Resolve(codec, "avcodec_free_context", api.FreeContext) &&
        Resolve(codec, "av_packet_alloc", api.PacketAlloc) &&
        Resolve(codec, "av_packet_free", api.PacketFree) &&
        Resolve(codec, "av_packet_unref", api.PacketUnref) &&
        Resolve(util, "av_frame_alloc", api.FrameAlloc) &&
        Resolve(util, "av_frame_free", api.FrameFree) &&
        Resolve(util, "av_frame_unref", api.FrameUnref) &&
        Resolve(util, "av_log_set_level", api.LogSetLevel) &&
        Resolve(scale, "sws_getContext", api.SwsGetContext) &&
        Resolve(scale, "sws_scale", api.SwsScale) &&
        Resolve(scale, "sws_freeContext", api.SwsFree);
    if (api.Loaded) api.LogSetLevel(AV_LOG_QUIET);
  });
  return api;
}

// Bits per pixel of a stream's own frames, in the depths a device-independent bitmap has.
int DepthOf(AVPixelFormat format) {
  // A result of 1 also makes ReadFrame copy bits instead of converting. YUV formats, usual in
  // video, fall to the default of 24.
  switch (format) {
    case AV_PIX_FMT_MONOWHITE:
    case AV_PIX_FMT_MONOBLACK: return 1;
    case AV_PIX_FMT_RGB4:
    case AV_PIX_FMT_BGR4: return 4;
    case AV_PIX_FMT_PAL8:
    case AV_PIX_FMT_GRAY8:
    case AV_PIX_FMT_RGB8:
    case AV_PIX_FMT_BGR8: return 8;
    case AV_PIX_FMT_RGB555LE:
    case AV_PIX_FMT_RGB555BE:
    case AV_PIX_FMT_BGR555LE:
    case AV_PIX_FMT_BGR555BE: return 15;
    case AV_PIX_FMT_RGB565LE:
    case AV_PIX_FMT_RGB565BE:
    case AV_PIX_FMT_BGR565LE:
    case AV_PIX_FMT_BGR565BE: return 16;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_0RGB:
    case AV_PIX_FMT_RGB0:
    case AV_PIX_FMT_0BGR:
    case AV_PIX_FMT_BGR0: return 32;
    default: return 24;  // decompressed to true colour
  }
}

}  // namespace

// Owns all FFmpeg objects of one open file. Members may be null while Open is still filling them,
// and the destructor copes with that, so Open can give up at any step.
struct TVideoFile::TState {
  AVFormatContext* Format = nullptr;
  AVCodecContext* Codec = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  int Stream = -1;
  int FrameCount = 0;
  // One frame lasts Scale / Rate seconds; both stay 0 when the stream tells no usable frame rate.
  int64_t Scale = 0, Rate = 0;
  int NextIndex = 0;  // index of the frame the decoder delivers next
  // Set once the container has no more packets and the decoder has been told so; only Rewind
  // clears it.
  bool Drained = false;

  ~TState() {
    const TAvApi& api = Av();
    // A member can be set only after the library was loaded, so the null tests also keep this from
    // calling missing functions.
    if (Frame) api.FrameFree(&Frame);
    if (Packet) api.PacketFree(&Packet);
    if (Codec) api.FreeContext(&Codec);
    if (Format) api.CloseInput(&Format);
  }

  // Delivers the next decoded frame into Frame; false at the end or on an error.
  bool DecodeNext() {
    const TAvApi& api = Av();
    // The decoder is asked for a frame before it is fed, since one packet may yield no frame yet
    // or several. Each round either delivers a frame, ends, or gives it one more packet.
    for (;;) {
      // Releases the previous picture, so what Frame points to is valid only until the next call.
      api.FrameUnref(Frame);
      const int got = api.ReceiveFrame(Codec, Frame);
      if (got == 0) {
        ++NextIndex;
        return true;
      }
      // EAGAIN means the decoder wants more input. Once drained there is none to give, so it ends
      // the loop like any other error.
      if (got != AVERROR(EAGAIN) || Drained) return false;
      const int read = api.ReadFrame(Format, Packet);
      if (read < 0) {
        Drained = true;
        // Decoders hold frames back to put them in display order; without this empty packet the
        // last ones would be lost.
        api.SendPacket(Codec, nullptr);  // flush the frames the decoder still holds
        continue;
      }
      // Packets of other streams, such as sound, are read along the way and dropped.
      if (Packet->stream_index == Stream) {
        const int sent = api.SendPacket(Codec, Packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
          api.PacketUnref(Packet);
          return false;
        }
      }
      // ReadFrame puts a new reference into the packet each time, so the old one must be released
      // on every path.
      api.PacketUnref(Packet);
    }
  }

  bool Rewind() {
    const TAvApi& api = Av();
    // Seeks by timestamp first; where the container can't do that, it falls back to byte position
    // 0 of the file.
    if (api.SeekFrame(Format, Stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        api.SeekFrame(Format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
      return false;
    // Drops frames from the old position and ends the draining state, in which the decoder would
    // accept no new packets. The index and the flag are reset with it, and only after the seek
    // worked.
    api.FlushBuffers(Codec);
    NextIndex = 0;
    Drained = false;
    return true;
  }
};

bool VideoAvailable() { return Av().Loaded; }

TVideoFile::TVideoFile() = default;
TVideoFile::~TVideoFile() = default;

void TVideoFile::Close() { state_.reset(); }
bool TVideoFile::IsOpen() const { return state_ != nullptr; }
int TVideoFile::FrameCount() const { return state_ ? state_->FrameCount : 0; }
int64_t TVideoFile::Scale() const { return state_ ? state_->Scale : 0; }
int64_t TVideoFile::Rate() const { return state_ ? state_->Rate : 0; }

bool TVideoFile::Open(const std::string& fileName) {
  // The old file is closed first, so a failed Open leaves the object closed rather than on the
  // previous video.
  Close();
  const TAvApi& api = Av();
  if (!api.Loaded) return false;
  // Built locally and moved to state_ only at the end; each early return destroys it and frees
  // what was opened so far.
  auto state = std::make_unique<TState>();
  if (api.OpenInput(&state->Format, fileName.c_str(), nullptr, nullptr) < 0) {
    state->Format = nullptr;
    return false;
  }
  if (api.FindStreamInfo(state->Format, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  // The two -1 leave the choice of stream to FFmpeg, which also returns the matching decoder.
  state->Stream = api.FindBestStream(state->Format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (state->Stream < 0 || !decoder) return false;
  const AVStream* stream = state->Format->streams[state->Stream];
  state->Codec = api.AllocContext(decoder);
  if (!state->Codec || api.ParametersToContext(state->Codec, stream->codecpar) < 0 ||
      api.Open2(state->Codec, decoder, nullptr) < 0)
    return false;
  state->Packet = api.PacketAlloc();
  state->Frame = api.FrameAlloc();
  if (!state->Packet || !state->Frame) return false;
  // The average rate is preferred, as it fits the count of frames over the whole duration;
  // r_frame_rate is the substitute when it is unknown.
  AVRational frameRate = stream->avg_frame_rate;
  if (frameRate.num <= 0 || frameRate.den <= 0) frameRate = stream->r_frame_rate;
  if (frameRate.num > 0 && frameRate.den > 0) {
    state->Scale = frameRate.den;
    state->Rate = frameRate.num;
  }
  int64_t frames = stream->nb_frames;
  // Without a stored count it is estimated from the duration. A duration of 900000 at a time base
  // of 1/90000 is 10 seconds; at 30000/1001 frames per second that is 299.7, rounded to 300.
  if (frames <= 0 && stream->duration > 0 && state->Rate > 0) {
    const double seconds = double(stream->duration) * stream->time_base.num / stream->time_base.den;
    frames = std::llround(seconds * double(state->Rate) / double(state->Scale));
  }
  // An unknown count is a failure, since ReadFrame checks each index against it. The upper limit
  // keeps the cast to int exact.
  if (frames <= 0 || frames > INT32_MAX) return false;
  state->FrameCount = int(frames);
  state_ = std::move(state);
  return true;
}

// Gives the frame with this index, counted from 0. After frame 4, NextIndex is 5: asking for 7
// decodes 5, 6 and 7, while asking for 3, or for 4 again, rewinds and decodes from 0. Reading in
// rising order is therefore much cheaper than going backwards.
bool TVideoFile::ReadFrame(int index, TVideoFrame& out) {
  if (!state_ || index < 0 || index >= state_->FrameCount) return false;
  TState& s = *state_;
  if (index < s.NextIndex && !s.Rewind()) return false;
  // Ends with NextIndex == index + 1, when Frame holds the wanted picture. An estimated count may
  // exceed the real one, so a valid index can still fail here.
  while (s.NextIndex <= index)
    if (!s.DecodeNext()) return false;
  const AVFrame* frame = s.Frame;
  const AVPixelFormat format = AVPixelFormat(frame->format);
  TVideoFrame result;
  // Size and format come from the decoded frame, not from the stream's header, so they describe
  // the picture actually held.
  result.Width = frame->width;
  result.Height = frame->height;
  result.SourceDepth = DepthOf(format);
  const bool mono = result.SourceDepth == 1;
  int64_t rowBytes = 0;
  // Turns down sizes outside the limits before memory is allocated for them.
  if (!CheckedImageSize(result.Width, result.Height, mono ? 1 : 24, &rowBytes, nullptr))
    return false;
  result.Pixels.resize(size_t(result.RowBytes()) * size_t(result.Height));
  if (mono) {
    // MONOBLACK already sets a bit for white; MONOWHITE sets it for black.
    const bool invert = format == AV_PIX_FMT_MONOWHITE;
    for (int y = 0; y < result.Height; ++y) {
      // Rows are copied one by one because linesize may include padding, or be negative for a
      // picture stored bottom-up. The 64-bit product keeps large offsets from overflowing.
      const uint8_t* src = frame->data[0] + int64_t(frame->linesize[0]) * y;
      uint8_t* dst = result.Pixels.data() + int64_t(result.RowBytes()) * y;
      for (int x = 0; x < result.RowBytes(); ++x) dst[x] = invert ? uint8_t(~src[x]) : src[x];
    }
  } else {
    // Source and target sizes are equal, so this only converts the pixel format. The context is
    // made for this one frame, whose format and size it depends on, and is freed right after use.
    SwsContext* scaler = Av().SwsGetContext(result.Width, result.Height, format, result.Width,
                                            result.Height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr,
                                            nullptr, nullptr);
    if (!scaler) return false;
    // BGR24 is packed into a single plane, so the other three stay null with a stride of 0.
    uint8_t* dst[4] = {result.Pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {result.RowBytes(), 0, 0, 0};
    const int rows = Av().SwsScale(scaler, frame->data, frame->linesize, 0, result.Height, dst,
                                   dstStride);
    Av().SwsFree(scaler);
    // Fewer rows than the height would leave part of the picture unfilled, so that counts as a
    // failure.
    if (rows != result.Height) return false;
  }
  // The caller's frame is touched only here; after any failure it keeps its former content.
  out = std::move(result);
  return true;
}

}  // namespace velmora
