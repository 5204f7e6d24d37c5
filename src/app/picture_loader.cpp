#include "app/picture_loader.h"

#include <atomic>
#include <thread>
#include <utility>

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
};

TPictureLoader::TPictureLoader(QObject* parent) : QObject(parent) {}

TPictureLoader::~TPictureLoader() {
  Cancel();
  for (const std::shared_ptr<TRequest>& request : requests_) {
    request->cancelled = true;
    if (request->worker.joinable()) request->worker.join();
  }
}

void TPictureLoader::Start(const TPictureIO& like, int viewDpiX, int viewDpiY, TReadJob read, TDone done) {
  Cancel();
  ReapFinished();
  auto request = std::make_shared<TRequest>();
  request->read = std::move(read);
  request->done = std::move(done);
  TDecodedPicture& picture = request->picture;
  picture.Bitmap = std::make_unique<TIEBitmap>();
  picture.IO = std::make_unique<TPictureIO>();
  TPictureIO& io = *picture.IO;
  io.StreamHeaders = like.StreamHeaders;
  io.AutoAdjustDPI = like.AutoAdjustDPI;
  io.FilteredAdjustDPI = like.FilteredAdjustDPI;
  io.NativePixelFormat = like.NativePixelFormat;
  io.Background = like.Background;
  io.BlackWhiteRule = like.BlackWhiteRule;
  io.ProxyAddress = like.ProxyAddress;
  io.ProxyUser = like.ProxyUser;
  io.ProxyPassword = like.ProxyPassword;
  request->view = std::make_unique<TStagingView>(picture, viewDpiX, viewDpiY);
  io.AttachView(request->view.get());
  // GIF reads start at the frame the shown animation reached, so the record comes along.
  io.Params().Assign(like.Params());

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

  request->worker = std::thread([this, request] {
    if (!request->cancelled) {
      try {
        request->read(*request->picture.IO);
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
  pending_ = std::move(request);
}

void TPictureLoader::Cancel() {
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
    request->done(request->picture);
  }
  ReapFinished();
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
