// Decodes the viewer's pictures on worker threads. Every request gets a component and a
// raster of its own, set up like the viewer's component, so a worker never writes what the
// interface thread paints; the interface thread takes the result over when it is ready.
// A newer request makes the older one stop at its codec's next progress report and drops
// its result: only the newest request is ever delivered.
//
// Between requests it decodes the files it is told to preload, one at a time, into a
// small cache bounded in bytes. A request for a file of the cache is delivered from it
// without a second decode; a request for the file being preloaded takes that decode
// over. A preload never runs while a request is pending: the request stops it (unless it
// is for the same file) and the preloads go on once the request was delivered.
//
// A request for a file may come with a first look: a quick read (a reduced-scale decode)
// on a worker of its own beside the request's decode. Its result is handed over only
// while the request is still pending; the request's delivery, a newer request and Cancel
// stop it.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imageio/pictureio.h"

namespace velmora {

class TPreloadCache;
class TReadSetup;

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
  // Decodes whose workers still run, the cancelled ones and the preloads included.
  int Running() const;

  // --- preloading ---
  // Start for a read of the whole file `file` (LoadFromFile). A preloaded picture of the
  // file as it is on disk now, read with the settings `like` has now, is delivered from
  // the cache (from the event loop, as a decode would be); a preload of it still running
  // becomes the request.
  // A first look of a StartFile: `Read` runs on a worker beside the file's decode, with a
  // component set up as the request's; `Done` runs on this object's thread when it ended
  // while the request was still pending (never after the request's own `done`).
  struct TFirstLook {
    TReadJob Read;
    TDone Done;
  };
  void StartFile(const TPictureIO& like, int viewDpiX, int viewDpiY, const std::string& file, TDone done,
                 TFirstLook firstLook = {});
  bool FirstLookRunning() const { return firstLook_ != nullptr; }
  // The files to decode ahead with `like`'s present settings, most wanted first; the cache
  // keeps only these. Those already cached for the file as it is now are not read again.
  void Preload(const TPictureIO& like, int viewDpiX, int viewDpiY, std::vector<std::string> files);
  // How StartFile and the preloads read a file, on the worker; at first LoadFromFile alone.
  // A new way drops the pictures read the old way.
  using TFileRead = std::function<void(TPictureIO& io, const std::string& file)>;
  void SetFileRead(TFileRead read);
  // Bytes the preloaded pictures may take together; 0 stops preloading and empties the cache.
  void SetPreloadBudget(int64_t bytes);
  const TPreloadCache& Preloaded() const { return *cache_; }
  bool Preloading() const { return preload_ != nullptr; }

 signals:
  // Percent done of the pending request, in the order the codec reported it.
  void Progress(int percent);
  // A worker's component finished a read (its finish event), with the file it read:
  // for the requests and the preloads alike, the stopped ones included.
  void ReadFinished(const QString& file);

 private:
  struct TRequest;
  struct TQueued {
    std::string File;
    std::shared_ptr<const TReadSetup> Setup;
  };
  std::shared_ptr<TRequest> NewRequest(const TReadSetup& setup, TReadJob read, TDone done);
  void Launch(const std::shared_ptr<TRequest>& request);
  void Deliver(const std::shared_ptr<TRequest>& request);
  void ReportProgress(const std::shared_ptr<TRequest>& request, int percent);
  void ReapFinished();
  void StopPreload();
  void StartNextPreload();
  void StartFirstLook(const TReadSetup& setup, TFirstLook firstLook);
  void StopFirstLook();

  std::shared_ptr<TRequest> pending_;
  std::shared_ptr<TRequest> firstLook_;              // the pending request's first look, if any
  std::shared_ptr<TRequest> preload_;                // the preload running, if any
  std::vector<TQueued> queue_;                       // preloads still to run, most wanted first
  std::unique_ptr<TPreloadCache> cache_;
  std::vector<std::shared_ptr<TRequest>> requests_;  // every worker not yet joined
  TFileRead fileRead_ = [](TPictureIO& io, const std::string& file) { io.LoadFromFile(file); };
};

}  // namespace velmora
