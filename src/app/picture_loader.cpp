#include "app/picture_loader.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/preload_cache.h"
#include "platform/memory_status.h"

namespace velmora {

namespace {

// Takes the place of the viewer's picture view while a worker reads: it holds the
// request's raster and records what the component tells the view.
class TStagingView : public TIEViewLink {
 public:
  TStagingView(TDecodedPicture& picture, int dpiX, int dpiY) : picture_(picture), dpiX_(dpiX), dpiY_(dpiY) {}

  TIEBitmap& ViewImage() override { return *picture_.Bitmap; }
  int ViewDpiX() const override { return dpiX_; }
  int ViewDpiY() const override { return dpiY_; }
  void SetViewDpi(int dpiX, int dpiY) override {
    dpiX_ = dpiX;
    dpiY_ = dpiY;
    picture_.DpiSet = true;
    picture_.DpiX = dpiX;
    picture_.DpiY = dpiY;
  }
  void SetViewBackground(TColor color) override {
    picture_.BackgroundSet = true;
    picture_.Background = color;
  }
  // The interface thread brings the real view up to date when it takes the picture over.
  void ImageChangedFromIO(bool) override {}

 private:
  TDecodedPicture& picture_;
  int dpiX_, dpiY_;
};

// The raster size the file's header promises, read the way LoadFromFile chooses the
// reader: by the extension, and by content when that reader refuses the file; -1 when
// neither gives a size.
int64_t HeaderPictureBytes(const TReadSetup& setup, const std::string& file) {
  TPictureIO header;
  setup.ApplyTo(header);
  try {
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (const TIEFileFormatInfo* info = hasExtension ? FindFormatByExtension(file.substr(dot + 1)) : nullptr) {
      header.ParamsFromFileFormat(file, info->FileType);
      if (!header.Aborting) return EstimatedPictureBytes(header.Params());
    }
    header.Aborting = false;
    header.ParamsFromFile(file);
    if (!header.Aborting) return EstimatedPictureBytes(header.Params());
  } catch (...) {
  }
  return -1;
}

}  // namespace

struct TPictureLoader::TRequest {
  TReadJob read;
  TDone done;
  TDecodedPicture picture;  // the worker's until `ended`
  std::unique_ptr<TStagingView> view;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> ended{false};
  int lastPercent = -1;  // worker only
  std::thread worker;
  bool delivered = false;  // interface thread only

  // Preloads only. A preload first reads the header and gives up when the picture would
  // not fit the budget, unless a request took it over meanwhile: `gate` orders the two.
  bool preload = false;
  std::string file;
  std::shared_ptr<const TReadSetup> setup;
  TFileStamp stamp;  // the file when the preload started
  int64_t budget = 0;
  std::mutex gate;
  bool adopted = false;  // a request took the preload over
  bool skipped = false;  // the header said it would not fit, or gave no size; nothing was read
};

TPictureLoader::TPictureLoader(QObject* parent) : QObject(parent) {
  // A quarter of the memory free at start, within 64 to 512 MiB.
  constexpr int64_t kMiB = 1 << 20;
  const int64_t available = AvailablePhysicalMemory();
  const int64_t budget = available > 0 ? std::clamp<int64_t>(available / 4, 64 * kMiB, 512 * kMiB) : 256 * kMiB;
  cache_ = std::make_unique<TPreloadCache>(budget);
}

TPictureLoader::~TPictureLoader() {
  Cancel();
  StopPreload();
  for (const std::shared_ptr<TRequest>& request : requests_) {
    request->cancelled = true;
    if (request->worker.joinable()) request->worker.join();
  }
}

std::shared_ptr<TPictureLoader::TRequest> TPictureLoader::NewRequest(const TReadSetup& setup, TReadJob read,
                                                                     TDone done) {
  auto request = std::make_shared<TRequest>();
  request->read = std::move(read);
  request->done = std::move(done);
  TDecodedPicture& picture = request->picture;
  picture.Bitmap = std::make_unique<TIEBitmap>();
  picture.IO = std::make_unique<TPictureIO>();
  TPictureIO& io = *picture.IO;
  // GIF reads start at the frame the shown animation reached, so the record comes along.
  setup.ApplyTo(io);
  request->view = std::make_unique<TStagingView>(picture, setup.ViewDpiX(), setup.ViewDpiY());
  io.AttachView(request->view.get());

  // Called by the codec on the worker: a cancelled request stops there, the others post
  // each new percentage to this thread. The component is the request's, so setting its
  // flag here races with nothing.
  std::weak_ptr<TRequest> weak = request;
  TRequest* raw = request.get();
  io.OnProgress = [this, weak, raw, component = &io](void*, int percent) {
    if (raw->cancelled.load(std::memory_order_relaxed)) {
      component->Aborting = true;
      return;
    }
    if (percent == raw->lastPercent) return;
    raw->lastPercent = percent;
    QMetaObject::invokeMethod(
        this, [this, weak, percent] {
          if (std::shared_ptr<TRequest> r = weak.lock()) ReportProgress(r, percent);
        },
        Qt::QueuedConnection);
  };
  io.OnFinishWork = [this, component = &io](void*) {
    const QString file = QString::fromStdString(component->Params().FileName);
    QMetaObject::invokeMethod(this, [this, file] { emit ReadFinished(file); }, Qt::QueuedConnection);
  };
  return request;
}

void TPictureLoader::Launch(const std::shared_ptr<TRequest>& request) {
  request->worker = std::thread([this, request] {
    if (!request->cancelled) {
      try {
        bool read = true;
        if (request->preload) {
          // The header first: a picture larger than the budget is not decoded ahead.
          const int64_t bytes = HeaderPictureBytes(*request->setup, request->file);
          if (bytes < 0 || bytes > request->budget) {
            std::lock_guard<std::mutex> lock(request->gate);
            if (!request->adopted) {
              request->skipped = true;
              read = false;
            }
          }
        }
        if (read) request->read(*request->picture.IO);
      } catch (...) {
        request->picture.Error = std::current_exception();
      }
    }
    // A dropped result gives its memory back at once, before a newer decode needs it.
    if (request->cancelled) request->picture = TDecodedPicture{};
    request->ended = true;
    QMetaObject::invokeMethod(this, [this, request] { Deliver(request); }, Qt::QueuedConnection);
  });
  requests_.push_back(request);
}

void TPictureLoader::Start(const TPictureIO& like, int viewDpiX, int viewDpiY, TReadJob read, TDone done) {
  Cancel();
  // The shown picture goes first: a preload gives way and runs again after it.
  StopPreload();
  ReapFinished();
  std::shared_ptr<TRequest> request =
      NewRequest(TReadSetup(like, viewDpiX, viewDpiY), std::move(read), std::move(done));
  Launch(request);
  pending_ = std::move(request);
}

void TPictureLoader::StartFile(const TPictureIO& like, int viewDpiX, int viewDpiY, const std::string& file,
                               TDone done, TFirstLook firstLook) {
  const TFileStamp now = FileStampOf(file);
  if (std::optional<TDecodedPicture> picture = cache_->Take(file, now, like, viewDpiX, viewDpiY)) {
    Cancel();
    ReapFinished();
    auto request = std::make_shared<TRequest>();
    request->done = std::move(done);
    request->picture = std::move(*picture);
    request->ended = true;
    pending_ = request;
    QMetaObject::invokeMethod(this, [this, request] { Deliver(request); }, Qt::QueuedConnection);
    return;
  }
  if (preload_ && preload_->file == file && now.Exists && preload_->stamp == now &&
      preload_->setup->Matches(like, viewDpiX, viewDpiY)) {
    std::shared_ptr<TRequest> request = preload_;
    bool taken = false;
    {
      std::lock_guard<std::mutex> lock(request->gate);
      if (!request->skipped) taken = request->adopted = true;
    }
    if (taken) {
      Cancel();
      ReapFinished();
      preload_ = nullptr;
      request->done = std::move(done);
      pending_ = request;  // the worker posts its delivery when it ends, or already did
      if (!request->ended) StartFirstLook(*request->setup, std::move(firstLook));
      return;
    }
  }
  Start(like, viewDpiX, viewDpiY, [read = fileRead_, file](TPictureIO& io) { read(io, file); }, std::move(done));
  StartFirstLook(TReadSetup(like, viewDpiX, viewDpiY), std::move(firstLook));
}

void TPictureLoader::StartFirstLook(const TReadSetup& setup, TFirstLook firstLook) {
  StopFirstLook();
  if (!firstLook.Read || !firstLook.Done) return;
  std::shared_ptr<TRequest> request = NewRequest(setup, std::move(firstLook.Read), std::move(firstLook.Done));
  // Its end is no read of the file as far as the listeners know; the request's is.
  request->picture.IO->OnFinishWork = nullptr;
  Launch(request);
  firstLook_ = std::move(request);
}

void TPictureLoader::StopFirstLook() {
  if (!firstLook_) return;
  firstLook_->cancelled = true;
  firstLook_ = nullptr;
}

void TPictureLoader::SetFileRead(TFileRead read) {
  fileRead_ = std::move(read);
  queue_.clear();
  if (preload_) {
    preload_->cancelled = true;
    preload_ = nullptr;
  }
  cache_->Want({});
}

void TPictureLoader::Preload(const TPictureIO& like, int viewDpiX, int viewDpiY, std::vector<std::string> files) {
  if (cache_->Budget() <= 0) files.clear();
  cache_->Want(files);
  auto setup = std::make_shared<const TReadSetup>(like, viewDpiX, viewDpiY);
  queue_.clear();
  bool keepRunning = false;
  for (const std::string& file : files) {
    const TFileStamp now = FileStampOf(file);
    if (!now.Exists || cache_->Holds(file, now, like, viewDpiX, viewDpiY) || cache_->NotWorthPreloading(file, now))
      continue;
    if (preload_ && preload_->file == file && preload_->stamp == now &&
        preload_->setup->Matches(like, viewDpiX, viewDpiY)) {
      keepRunning = true;
      continue;
    }
    queue_.push_back({file, setup});
  }
  if (!keepRunning && preload_) {
    preload_->cancelled = true;
    preload_ = nullptr;
  }
  StartNextPreload();
}

void TPictureLoader::SetPreloadBudget(int64_t bytes) {
  cache_->SetBudget(bytes);
  if (bytes <= 0) {
    queue_.clear();
    StopPreload();
    cache_->Want({});
  }
}

void TPictureLoader::StopPreload() {
  if (!preload_) return;
  preload_->cancelled = true;
  // Still wanted: it runs again once the way is clear.
  const bool queued =
      std::any_of(queue_.begin(), queue_.end(), [this](const TQueued& q) { return q.File == preload_->file; });
  if (!queued && cache_->IsWanted(preload_->file)) queue_.insert(queue_.begin(), {preload_->file, preload_->setup});
  preload_ = nullptr;
}

void TPictureLoader::StartNextPreload() {
  if (pending_ || preload_ || cache_->Budget() <= 0) return;
  while (!queue_.empty()) {
    TQueued next = std::move(queue_.front());
    queue_.erase(queue_.begin());
    const TFileStamp now = FileStampOf(next.File);
    if (!now.Exists || !cache_->IsWanted(next.File) || cache_->NotWorthPreloading(next.File, now)) continue;
    ReapFinished();
    std::shared_ptr<TRequest> request =
        NewRequest(*next.Setup, [read = fileRead_, file = next.File](TPictureIO& io) { read(io, file); }, nullptr);
    request->preload = true;
    request->file = next.File;
    request->setup = next.Setup;
    request->stamp = now;
    request->budget = cache_->Budget();
    Launch(request);
    preload_ = std::move(request);
    return;
  }
}

void TPictureLoader::Cancel() {
  StopFirstLook();
  if (!pending_) return;
  pending_->cancelled = true;
  pending_ = nullptr;
}

void TPictureLoader::Wait() {
  const std::shared_ptr<TRequest> request = pending_;
  if (!request) return;
  if (request->worker.joinable()) request->worker.join();
  Deliver(request);
}

int TPictureLoader::Running() const {
  int running = 0;
  for (const std::shared_ptr<TRequest>& request : requests_)
    if (!request->ended) ++running;
  return running;
}

void TPictureLoader::Deliver(const std::shared_ptr<TRequest>& request) {
  if (request == pending_ && !request->delivered) {
    if (request->worker.joinable()) request->worker.join();
    request->delivered = true;
    pending_ = nullptr;
    StopFirstLook();  // the whole picture is here: a first look after it would be a step back
    request->done(request->picture);
  } else if (request == firstLook_) {
    firstLook_ = nullptr;
    if (request->worker.joinable()) request->worker.join();
    if (pending_ && !pending_->delivered && !request->cancelled) request->done(request->picture);
  } else if (request == preload_) {
    preload_ = nullptr;
    if (request->worker.joinable()) request->worker.join();
    TDecodedPicture& picture = request->picture;
    const TFileStamp now = FileStampOf(request->file);
    const bool failed = !request->skipped && (picture.Error || !picture.IO || picture.IO->Aborting);
    if (request->cancelled || now != request->stamp) {
      // stopped, or the file changed meanwhile: it is tried again when it is wanted again
    } else if (request->skipped || failed) {
      // Too large, no size in its header, or a failing read: read again only when it is
      // shown, and it fails there as it would have.
      cache_->MarkNotWorthPreloading(request->file, request->stamp);
    } else {
      // A whole picture of a file that stayed as it was. The stand-in view goes with the
      // request.
      picture.IO->AttachView(nullptr);
      picture.IO->OnProgress = nullptr;
      picture.IO->OnFinishWork = nullptr;
      cache_->Put(request->file, request->stamp, request->setup, std::move(picture));
    }
  }
  ReapFinished();
  StartNextPreload();
}

void TPictureLoader::ReportProgress(const std::shared_ptr<TRequest>& request, int percent) {
  if (request == pending_ && !request->delivered) emit Progress(percent);
}

void TPictureLoader::ReapFinished() {
  std::erase_if(requests_, [](const std::shared_ptr<TRequest>& request) {
    if (!request->ended) return false;
    if (request->worker.joinable()) request->worker.join();
    return true;
  });
}

}  // namespace velmora
