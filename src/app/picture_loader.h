// Decodes the viewer's pictures on worker threads. Every request gets a component and a
// raster of its own, set up like the viewer's component, so a worker never writes what the
// interface thread paints; the interface thread takes the result over when it is ready.
// A newer request makes the older one stop at its codec's next progress report and drops
// its result: only the newest request is ever delivered.
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "imageio/pictureio.h"

namespace velmora {

// What one request's decode left, with what its component told its view, so that the
// interface thread can do the same to the real one.
struct TDecodedPicture {
  std::unique_ptr<TIEBitmap> Bitmap;  // the raster as the reader left it
  std::unique_ptr<TPictureIO> IO;     // Params, Aborting, AbortReason and Background of the read
  bool DpiSet = false;                // the component set the view's resolution
  int DpiX = 0, DpiY = 0;
  bool BackgroundSet = false;         // the component set the view's background (GIF, PNG)
  TColor Background = 0;
  std::exception_ptr Error;           // what the reader raised (file cannot be opened, bad data)
};

class TPictureLoader : public QObject {
  Q_OBJECT

 public:
  using TReadJob = std::function<void(TPictureIO& io)>;    // runs on the worker
  using TDone = std::function<void(TDecodedPicture& picture)>;  // runs on the interface thread

  explicit TPictureLoader(QObject* parent = nullptr);
  // Tells every decode to stop and waits for them.
  ~TPictureLoader() override;

  // Runs `read` on a worker with a component that has `like`'s settings, a copy of its
  // parameters record and a stand-in view of resolution viewDpiX x viewDpiY. The request
  // still pending is cancelled. `done` runs on this object's thread once the decode ended,
  // from the event loop or from Wait(); it must not throw.
  void Start(const TPictureIO& like, int viewDpiX, int viewDpiY, TReadJob read, TDone done);
  // The pending request's decode is told to stop; its result is dropped.
  void Cancel();
  bool Pending() const { return pending_ != nullptr; }
  // Blocks until the pending request's decode ended and runs its `done` here; nothing
  // happens when no request is pending.
  void Wait();
  // Decodes whose workers still run, the cancelled ones included.
  int Running() const;

 signals:
  // Percent done of the pending request, in the order the codec reported it.
  void Progress(int percent);

 private:
  struct TRequest;
  void Deliver(const std::shared_ptr<TRequest>& request);
  void ReportProgress(const std::shared_ptr<TRequest>& request, int percent);
  void ReapFinished();

  std::shared_ptr<TRequest> pending_;
  std::vector<std::shared_ptr<TRequest>> requests_;  // every worker not yet joined
};

}  // namespace velmora
