// The IO component's platform entry points: HTTP download, video frames, metafile
// import and the worker threads of the asynchronous mode.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "imageio/ie_limits.h"
#include "imageio/pictureio.h"
#include "platform/http_client.h"
#include "platform/metafile_renderer.h"
#include "platform/video_file.h"

namespace velmora {

// The component's running workers. TIEIOThread is a std::thread that registers its
// identifier here before it runs and removes it when it ends.
struct TIOThreadList {
  // Guards Threads, which callers and workers both read and change.
  std::mutex Lock;
  std::vector<std::thread::id> Threads;
};

namespace {

constexpr size_t kHttpBlockSize = 64 * 1024;
// A download larger than this is refused rather than held in memory.
constexpr int64_t kMaxDownloadBytes = int64_t(1) << 30;
constexpr char kHttpAgent[] = "Mozilla/4.*";
constexpr int kMaxMetafileSide = 16000;
// An SVG drawn at its own size gets at most this side; asked for a size, it gets that.
constexpr int kMaxSvgNaturalSide = 4096;
// The colour the alpha pass fills with; a pixel still of this colour was not drawn.
constexpr TIEBgr kAlphaKey{1, 2, 3};

bool StartsWithHttp(const std::string& url) {
  if (url.size() < 7) return false;
  std::string scheme = url.substr(0, 7);
  // The cast matters: tolower is undefined for negative values, which a plain char may hold for
  // bytes above 127.
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http://";
}

// "host[:port]/path" into its parts; false when there is no "/".
bool SplitAddress(const std::string& rest, THttpRequest& request) {
  // For example, "host:8080/a/b.png" gives Host "host", Port 8080 and Path "/a/b.png"; the path
  // keeps its leading slash.
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  std::string host = rest.substr(0, slash);
  request.Path = rest.substr(slash);
  request.Port = 80;
  if (const size_t colon = host.find(':'); colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    // Five digits at most keep stoi within int. A port that is empty, not numeric, zero or above
    // 65535 (say 99999) falls back to 80 instead of failing the address.
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::stoi(port) : 0;
    request.Port = number > 0 && number < 65536 ? number : 80;
    host.resize(colon);
  }
  request.Host = host;
  // An address such as ":80/x" has a path but no host and is refused here.
  return !host.empty();
}

// Bits per sample and samples per pixel of a frame depth.
void SampleLayoutOf(int depth, int& bitsPerSample, int& samplesPerPixel) {
  switch (depth) {
    case 1: bitsPerSample = 1; samplesPerPixel = 1; break;
    case 4: bitsPerSample = 4; samplesPerPixel = 1; break;
    case 8: bitsPerSample = 8; samplesPerPixel = 1; break;
    case 15: bitsPerSample = 5; samplesPerPixel = 3; break;
    // Depths not listed, such as 24 and 32, are described as three samples of 8 bits.
    default: bitsPerSample = 8; samplesPerPixel = 3; break;
  }
}

// Fills a top-down B, G, R canvas with one colour.
std::vector<uint8_t> Canvas(int width, int height, TIEBgr fill) {
  // Rows are packed without padding, so the callers pass width * 3 as the stride. The size_t casts
  // keep the product from overflowing int.
  std::vector<uint8_t> pixels(size_t(width) * 3 * size_t(height));
  for (size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = fill.b;
    pixels[i + 1] = fill.g;
    pixels[i + 2] = fill.r;
  }
  return pixels;
}

}  // namespace

// --- worker threads -------------------------------------------------------------------

bool TPictureIO::InWorkerThread() const {
  if (!threads_) return false;
  std::lock_guard<std::mutex> lock(threads_->Lock);
  const auto self = std::this_thread::get_id();
  return std::find(threads_->Threads.begin(), threads_->Threads.end(), self) !=
         threads_->Threads.end();
}

bool TPictureIO::RunOnWorker(std::function<void()> operation) {
  // A worker runs the same public method again; there InWorkerThread is true, so this returns
  // false and the body runs inline instead of starting another thread.
  if (!AsyncMode || !view_ || InWorkerThread()) return false;
  if (!threads_) threads_ = std::make_shared<TIOThreadList>();
  // The worker captures this pointer, so the list and its lock stay alive for as long as the
  // thread needs them.
  std::shared_ptr<TIOThreadList> list = threads_;
  // The lock is held until the new thread is in the list: its first InWorkerThread
  // check waits for that.
  std::lock_guard<std::mutex> lock(list->Lock);
  std::thread worker([list, operation = std::move(operation)] {
    // An exception leaving a thread function would terminate the program, so it stops here.
    try {
      operation();
    } catch (...) {
      std::fputs("Exception in TIEIOThread.Execute\n", stderr);
    }
    // Removal comes after the operation, because WaitForWorkers takes an empty list to mean that
    // no worker still uses the component. From here on only the captured list is touched.
    std::lock_guard<std::mutex> done(list->Lock);
    list->Threads.erase(std::find(list->Threads.begin(), list->Threads.end(),
                                  std::this_thread::get_id()));
  });
  // The identifier must be read before detach, after which the thread object no longer has one.
  list->Threads.push_back(worker.get_id());
  worker.detach();
  return true;
}

void TPictureIO::WaitForWorkers() noexcept {
  if (!threads_) return;
  // Polls until the list is empty. It must not be called from a worker: that thread's own entry
  // goes only after its operation returns, so the loop would never end.
  for (;;) {
    {
      // The inner block releases the lock before yielding; a worker needs it to remove itself.
      std::lock_guard<std::mutex> lock(threads_->Lock);
      if (threads_->Threads.empty()) return;
    }
    std::this_thread::yield();
  }
}

// --- HTTP -----------------------------------------------------------------------------

void TPictureIO::LoadFromUrl(const std::string& url) {
  if (RunOnWorker([this, url] { LoadFromUrl(url); })) return;
  THttpRequest request;
  BeginOperation();
  AbortFileName = url;
  // A failed download must not leave the previous file's metadata to be saved with it.
  params_.ResetForRead();
  // These checks run before any network access, and each refusal also runs the finish step, so a
  // waiting caller learns that the call has ended.
  if (!HttpAvailable()) return Unavailable("the HTTP library (libcurl) is not available");
  if (!StartsWithHttp(url)) return Unavailable("not an http:// address");
  // Dropping seven characters is valid because StartsWithHttp has just matched a prefix of that
  // length.
  if (!SplitAddress(url.substr(7), request)) return Unavailable("the address has no host and path");
  request.Agent = kHttpAgent;
  request.ProxyAddress = ProxyAddress;
  // The user name and password are passed on only when a proxy is set.
  if (!ProxyAddress.empty()) {
    request.ProxyUser = ProxyUser;
    request.ProxyPassword = ProxyPassword;
  }
  TIEMemoryStream body;
  const THttpResult result = HttpGet(request, kHttpBlockSize, [&](const uint8_t* data, size_t n) {
    // Tested before the block is stored, so the body never grows past the limit.
    if (body.Size() + int64_t(n) > kMaxDownloadBytes) return false;
    body.WriteBuffer(data, int64_t(n));
    return true;
  });
  // A body cut short is not the picture: it is refused rather than shown in part.
  if (result != THttpResult::Ok) {
    return Unavailable(result == THttpResult::ConnectFailed ? "download failed: cannot connect to " + request.Host
                       : body.Size() >= kMaxDownloadBytes ? std::string("download failed: the answer exceeds 1 GiB")
                                                          : std::string("download failed: the transfer broke off"));
  }
  // Writing left the position at the end; reading has to start from the first byte.
  body.SetPosition(0);
  LoadFromStream(body);
}

// --- video ----------------------------------------------------------------------------

int TPictureIO::OpenVideo(const std::string& fileName) {
  // The old video goes first, so a failed open leaves no video and a frame count of 0, and
  // ReadVideoFrame then returns at once for every index.
  CloseVideo();
  params_.AviFrameCount = 0;
  params_.FileName = fileName;
  params_.FileType = 0;
  auto video = std::make_shared<TVideoFile>();
  if (!video->Open(fileName)) {
    Fail("no video stream could be opened (FFmpeg missing, or not a video file)");
    return 0;
  }
  Aborting = false;
  // The member is set only after a successful open, so a non-null video_ means a file that can be
  // read.
  video_ = std::move(video);
  params_.AviFrameCount = video_->FrameCount();
  params_.AviFrameDelay = 0;
  return params_.AviFrameCount;
}

void TPictureIO::ReadVideoFrame(int index) {
  // Without an open video or with an index out of range, nothing changes and no failure is
  // recorded; LoadVideoFrame still runs the finish step.
  if (!video_ || index < 0 || index >= params_.AviFrameCount) return;
  AdoptPlatformBitmap();
  params_.ResetForRead();
  TVideoFrame frame;
  // Decoding comes before Allocate, so a frame that cannot be decoded never reaches the raster.
  if (!video_->ReadFrame(index, frame)) {
    Fail("frame " + std::to_string(index) + " cannot be decoded");
    return;
  }
  // Scale / Rate is the length of a frame in seconds, stored in milliseconds: 1 / 25 gives 40, and
  // 1001 / 30000 gives 33. A rate of zero would divide by zero, so the delay is then left alone.
  if (video_->Rate() > 0)
    params_.AviFrameDelay = int(std::llround(1000.0 * double(video_->Scale()) / double(video_->Rate())));
  const bool mono = frame.SourceDepth == 1;
  image_->Allocate(frame.Width, frame.Height, mono ? ie1Bit : ie24Bgr);
  // Rows are copied byte for byte, so the frame must already have the raster's layout: packed bits
  // for a one-bit source, B, G, R otherwise.
  const size_t rowBytes = size_t(frame.RowBytes());
  for (int y = 0; y < frame.Height; ++y)
    std::copy_n(frame.Pixels.data() + rowBytes * size_t(y), rowBytes, image_->ScanLine(y));
  // These describe the source, not the raster: an 8-bit video reports one sample of 8 bits
  // although its picture is held as 24-bit.
  SampleLayoutOf(frame.SourceDepth, params_.BitsPerSample, params_.SamplesPerPixel);
  params_.SetDpiX(DefaultDpiX());
  params_.SetDpiY(DefaultDpiY());
  params_.Width = frame.Width;
  params_.Height = frame.Height;
  params_.FreeColorMap();
  UpdateAfterRead();
}

int TPictureIO::OpenVideoFile(const std::string& fileName) {
  // The worker's count is not returned; after the finish step it can be read from
  // Params().AviFrameCount.
  if (RunOnWorker([this, fileName] { OpenVideoFile(fileName); })) return -1;
  const int count = OpenVideo(fileName);
  FinishWork();
  return count;
}

void TPictureIO::LoadVideoFrame(int index) {
  if (RunOnWorker([this, index] { LoadVideoFrame(index); })) return;
  ReadVideoFrame(index);
  FinishWork();
}

void TPictureIO::CloseVideo() { video_.reset(); }

void TPictureIO::CloseVideoFile() {
  if (RunOnWorker([this] {
        CloseVideo();
        FinishWork();  // the caller's only sign that the file is closed
      }))
    return;
  CloseVideo();
}

// --- metafiles ------------------------------------------------------------------------

void TPictureIO::RenderMetafile(const std::string& fileName, int width, int height,
                                bool withAlpha) {
  AdoptPlatformBitmap();
  params_.ResetForRead();
  std::shared_ptr<TMetafileRenderer> renderer = RegisteredMetafileRenderer();
  // A missing renderer and a file it cannot open both give a null picture; the renderer pointer
  // then decides which reason is reported.
  std::unique_ptr<TMetafilePicture> picture = renderer ? renderer->Open(fileName) : nullptr;
  if (!picture) {
    Fail(renderer ? "not a metafile the renderer can draw" : "no metafile renderer in this program");
    return;
  }
  const int naturalWidth = picture->NaturalWidth(), naturalHeight = picture->NaturalHeight();
  int64_t w = width, h = height;
  const bool svg = picture->Kind() == TMetafileKind::Svg;
  if (w < 0 && h < 0 && svg && params_.WantedSide > 0 && naturalWidth > 0 && naturalHeight > 0) {
    // A drawing asked for at a side (a thumbnail) is drawn at that side, not scaled later.
    const double scale = double(params_.WantedSide) / std::max(naturalWidth, naturalHeight);
    // With a natural size of 200 x 100 and a wanted side of 50, the scale is 0.25 and the result
    // 50 x 25. The lower bound of 1 keeps a very thin drawing from rounding to nothing: 1000 x 2
    // at side 100 becomes 100 x 1.
    w = std::max<int64_t>(1, std::llround(naturalWidth * scale));
    h = std::max<int64_t>(1, std::llround(naturalHeight * scale));
  } else if (w < 0 && h < 0 && svg && std::max(naturalWidth, naturalHeight) > kMaxSvgNaturalSide) {
    // A drawing declaring a huge size is drawn at a size a screen shows, not allocated whole.
    const double scale = double(kMaxSvgNaturalSide) / std::max(naturalWidth, naturalHeight);
    // For example, 8192 x 2048 becomes 4096 x 1024.
    w = std::max<int64_t>(1, std::llround(naturalWidth * scale));
    h = std::max<int64_t>(1, std::llround(naturalHeight * scale));
  } else if (w < 0 && h < 0) {
    w = naturalWidth;
    h = naturalHeight;
  } else if (w < 0) {
    // Keeps the natural aspect: a 300 x 200 drawing asked for at height 100 gets width 150. A
    // natural height of zero gives width 0, which the size check below refuses.
    w = naturalHeight > 0 ? std::llround(double(h) * naturalWidth / naturalHeight) : 0;
  } else if (h < 0) {
    h = naturalWidth > 0 ? std::llround(double(w) * naturalHeight / naturalWidth) : 0;
  }
  // Applies to requested sizes too. The longer side is set to the limit and the other scaled with
  // it, so 32000 x 8000 becomes 16000 x 4000. A very thin picture can round to zero here (100000 x
  // 2 gives a height of 0) and is then refused.
  if (w > kMaxMetafileSide || h > kMaxMetafileSide) {
    if (w >= h) {
      h = std::llround(double(h) * kMaxMetafileSide / double(w));
      w = kMaxMetafileSide;
    } else {
      w = std::llround(double(w) * kMaxMetafileSide / double(h));
      h = kMaxMetafileSide;
    }
  }
  if (w <= 0 || h <= 0 || !CheckedImageSize(w, h, 24, nullptr, nullptr)) {
    Fail("metafile size " + std::to_string(w) + " x " + std::to_string(h) + " cannot be rendered");
    return;
  }
  // Both sides are now between 1 and kMaxMetafileSide, so narrowing to int loses nothing.
  const int iw = int(w), ih = int(h);
  // An SVG drawing gives its colours and coverage in one pass.
  std::vector<uint8_t> bgra;
  if (withAlpha && svg) {
    bgra.assign(size_t(iw) * size_t(ih) * 4, 0);
    // An empty buffer is the mark for "no single-pass result": after a failure the code below
    // falls back to Render and the key-colour pass.
    if (!picture->RenderBgra(iw, ih, bgra.data(), int64_t(iw) * 4)) bgra.clear();
  }
  std::vector<uint8_t> pixels = Canvas(iw, ih, TColorToBgr(Background));
  // Rendering goes to a separate buffer, so a failure here returns before the picture is
  // reallocated.
  if (bgra.empty() && !picture->Render(iw, ih, TColorToBgr(Background), pixels.data(), int64_t(iw) * 3)) {
    Fail("the metafile renderer failed");
    return;
  }
  // Takes B, G and R and skips the fourth byte, which becomes the alpha channel later. The loop
  // does nothing when bgra is empty.
  for (size_t i = 0; i < bgra.size() / 4; ++i) std::copy_n(bgra.data() + i * 4, 3, pixels.data() + i * 3);
  // The previous picture's alpha must not stay with the new pixels, above all when no alpha was
  // asked for.
  image_->RemoveAlphaChannel();
  image_->Allocate(iw, ih, ie24Bgr);
  for (int y = 0; y < ih; ++y)
    std::copy_n(pixels.data() + size_t(iw) * 3 * size_t(y), size_t(iw) * 3, image_->ScanLine(y));
  params_.FileName = fileName;
  params_.FileType = svg ? ioSVG : picture->Enhanced() ? ioEMF : ioWMF;
  params_.BitsPerSample = 8;
  params_.SamplesPerPixel = 3;
  params_.Width = iw;
  params_.Height = ih;
  params_.SetDpiX(DefaultDpiX());
  params_.SetDpiY(DefaultDpiY());
  params_.FreeColorMap();
  if (view_) view_->SetViewDpi(params_.DpiX(), params_.DpiY());
  if (withAlpha && !bgra.empty()) {
    TIEBitmap& alpha = image_->AlphaChannel();
    // Stays true only if every pixel is opaque; SetAlphaFull passes that on to the channel.
    bool full = true;
    for (int y = 0; y < ih; ++y) {
      uint8_t* row = alpha.ScanLine(y);
      const uint8_t* src = bgra.data() + size_t(iw) * 4 * size_t(y);
      for (int x = 0; x < iw; ++x) {
        row[x] = src[size_t(x) * 4 + 3];
        full = full && row[x] == 255;
      }
    }
    alpha.SetAlphaFull(full);
  } else if (withAlpha) {
    // Draws the metafile a second time, over the key colour instead of the background, to find the
    // pixels it covers. The result is all or nothing: an edge pixel blended with the key colour no
    // longer equals it and becomes 255.
    std::vector<uint8_t> keyed = Canvas(iw, ih, kAlphaKey);
    if (!picture->Render(iw, ih, kAlphaKey, keyed.data(), int64_t(iw) * 3)) {
      Fail("the metafile renderer failed");
      return;
    }
    TIEBitmap& alpha = image_->AlphaChannel();
    bool full = true;
    for (int y = 0; y < ih; ++y) {
      uint8_t* row = alpha.ScanLine(y);
      const uint8_t* src = keyed.data() + size_t(iw) * 3 * size_t(y);
      for (int x = 0; x < iw; ++x, src += 3) {
        const bool untouched = src[0] == kAlphaKey.b && src[1] == kAlphaKey.g && src[2] == kAlphaKey.r;
        row[x] = untouched ? 0 : 255;
        full = full && !untouched;
      }
    }
    alpha.SetAlphaFull(full);
  }
  UpdateAfterRead();
}

void TPictureIO::ImportMetafile(const std::string& fileName, int width, int height,
                                bool withAlpha) {
  // The name is captured by copy, since the caller's string may be gone by the time the worker
  // runs.
  if (RunOnWorker([=, this] { ImportMetafile(fileName, width, height, withAlpha); })) return;
  // A zero side means there is nothing to draw: the picture stays as it is and only the finish
  // step runs. Negative sides pass, because RenderMetafile derives them.
  if (width != 0 && height != 0) {
    BeginOperation();
    AbortFileName = fileName;
    RenderMetafile(fileName, width, height, withAlpha);
  }
  FinishWork();
}

}  // namespace velmora
