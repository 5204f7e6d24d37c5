/*
 * Checks that TPictureIO, with AsyncMode set and a view attached, returns to the caller while a
 * worker thread does the operation and reports its end through OnFinishWork. The tests write
 * pictures to a temporary folder and look at a loaded one only after a latch on OnFinishWork has
 * counted the finish, which orders their reads after the worker's writes. The table-driven test at
 * the end holds each worker at a gate, so the early return is seen without relying on timing. Its
 * cases share one environment and depend on their order, because a later TIFF case needs the page
 * an earlier one inserted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;
using test::RunCommand;
using test::TempDir;

// A view that only keeps the picture and counts what the component told it.
class TRecordingView : public TIEViewLink {
 public:
  // Handed out without the lock, so a test may touch the picture only when no worker is using it,
  // that is, after the finish event.
  TIEBitmap& ViewImage() override { return image_; }
  int ViewDpiX() const override { return 96; }
  int ViewDpiY() const override { return 96; }
  void SetViewDpi(int, int) override {}
  void SetViewBackground(TColor) override {}
  void ImageChangedFromIO(bool fromWorkerThread) override {
    // The notification can arrive on a worker while the test thread reads the counters, so both
    // sides take the lock.
    std::lock_guard<std::mutex> lock(lock_);
    (fromWorkerThread ? fromWorker_ : direct_)++;
  }
  int FromWorker() {
    std::lock_guard<std::mutex> lock(lock_);
    return fromWorker_;
  }
  int Direct() {
    std::lock_guard<std::mutex> lock(lock_);
    return direct_;
  }

 private:
  TIEBitmap image_;
  std::mutex lock_;
  int fromWorker_ = 0, direct_ = 0;
};

// Counts OnFinishWork calls and lets the test wait for them.
class TFinishLatch {
 public:
  void Attach(TPictureIO& io) {
    // Replaces whatever handler was set before. The lambda keeps a pointer to this latch, so the
    // latch has to be alive whenever the event fires.
    io.OnFinishWork = [this](void*) {
      std::lock_guard<std::mutex> lock(lock_);
      ++count_;
      changed_.notify_all();
    };
  }
  void WaitFor(int count) {
    std::unique_lock<std::mutex> lock(lock_);
    // The count is cumulative and is not reset, so the second operation on a component is awaited
    // with WaitFor(2). A finish that came before the call is not lost, because the predicate is
    // tested before sleeping.
    changed_.wait(lock, [&] { return count_ >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(lock_);
    return count_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Writes a BMP of the given size whose top-left pixel encodes `tag`.
std::string WritePicture(const TempDir& dir, const std::string& name, int width, int height, uint8_t tag) {
  TPictureIO io;
  io.Bitmap().Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = io.Bitmap().ScanLine(y);
    // x runs over bytes, three to a 24-bit pixel, and the sum wraps at 256.
    for (int x = 0; x < width * 3; ++x) row[x] = uint8_t(x + y);
  }
  // Set after the fill, which would otherwise overwrite the tag with 0 (x + y at the first byte).
  io.Bitmap().ScanLine(0)[0] = tag;
  const std::string file = dir.File(name);
  // This component has no view and AsyncMode is not set, so the file is complete when the call
  // returns.
  io.SaveToFile(file);
  EXPECT_FALSE(io.Aborting);
  return file;
}

// Every file has its own size and tag, so a picture left over from the previous load is noticed:
// file 11 is 21 x 27 with tag 77, file 10 is 20 x 25 with tag 70.
TEST(AsyncTest, LoadsInARowFinishWithTheRightPictures) {
  TempDir dir;
  constexpr int kFiles = 12;
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i)
    files.push_back(WritePicture(dir, "p" + std::to_string(i) + ".bmp", 10 + i, 5 + 2 * i, uint8_t(i * 7)));
  TRecordingView view;
  TPictureIO io;
  io.AttachView(&view);
  io.AsyncMode = true;
  TFinishLatch latch;
  latch.Attach(io);
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(files[i]);
    io.LoadFromFile(files[i]);  // returns at once; the worker owns the picture until finished
    // Without this wait the next load would start, and the view would be read, while the worker
    // still had the picture.
    latch.WaitFor(i + 1);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(view.ViewImage().Width(), 10 + i);
    EXPECT_EQ(view.ViewImage().Height(), 5 + 2 * i);
    EXPECT_EQ(view.ViewImage().ScanLine(0)[0], uint8_t(i * 7));
    EXPECT_EQ(io.Params().FileName, files[i]);
  }
  // One notification per load, each marked as coming from a worker; a load that ran in the caller
  // would show up in Direct instead.
  EXPECT_EQ(view.FromWorker(), kFiles);
  EXPECT_EQ(view.Direct(), 0);
}

TEST(AsyncTest, PerFormatOperationsRunOnWorkersToo) {
  TempDir dir;
  const std::string file = WritePicture(dir, "b.bmp", 13, 6, 99);
  TRecordingView view;
  TPictureIO io;
  io.AttachView(&view);
  io.AsyncMode = true;
  TFinishLatch latch;
  latch.Attach(io);
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id finishedOn = caller;
  // Wraps the latch's handler, so Attach must come first. The thread id is stored before inner
  // counts the finish; the latch's mutex then makes the value visible to the test after WaitFor.
  io.OnFinishWork = [&, inner = io.OnFinishWork](void* sender) {
    finishedOn = std::this_thread::get_id();
    inner(sender);
  };
  io.LoadFromFileBMP(file);
  latch.WaitFor(1);
  EXPECT_NE(finishedOn, caller);
  EXPECT_EQ(view.ViewImage().Width(), 13);
  const std::string copy = dir.File("copy.pcx");
  io.SaveToFilePCX(copy);
  latch.WaitFor(2);
  EXPECT_FALSE(io.Aborting);
  TPictureIO check;
  // The checking component has no view and so loads in the caller, which is why the result can be
  // read without a wait.
  check.LoadFromFile(copy);
  EXPECT_EQ(check.Bitmap().Width(), 13);
  EXPECT_EQ(check.Bitmap().ScanLine(0)[0], 99);
}

TEST(AsyncTest, WithoutAViewOperationsRunInTheCaller) {
  TempDir dir;
  const std::string file = WritePicture(dir, "a.bmp", 9, 4, 77);
  TPictureIO io;
  io.AsyncMode = true;
  const std::thread::id caller = std::this_thread::get_id();
  // A default id stands for no thread, so the comparison below also fails if the handler did not
  // run at all.
  std::thread::id finishedOn;
  io.OnFinishWork = [&](void*) { finishedOn = std::this_thread::get_id(); };
  // There is deliberately no wait here: AsyncMode alone is not enough, and without a view the
  // finish event has already fired when the call returns.
  io.LoadFromFile(file);
  EXPECT_EQ(finishedOn, caller);
  EXPECT_EQ(io.Bitmap().Width(), 9);
}

TEST(AsyncTest, OperationsWithAResultAnswerMinusOne) {
  TempDir dir;
  TRecordingView view;
  TPictureIO io;
  io.AttachView(&view);
  io.AsyncMode = true;
  TFinishLatch latch;
  latch.Attach(io);
  // The caller gets -1 before the outcome is known; the failure to open the missing file is seen
  // in Aborting after the finish event.
  EXPECT_EQ(io.OpenVideoFile(dir.File("missing.avi")), -1);
  latch.WaitFor(1);
  EXPECT_TRUE(io.Aborting);
}

// No latch is used, so the end of the inner block is the only thing that waits. The 1500 x 1000
// picture is 4,500,000 bytes of pixels, which makes it likely that the load is still running when
// the destructor starts. The view and the counter are declared outside the block because the
// worker uses them until then.
TEST(AsyncTest, DestroyingTheComponentWaitsForItsWorker) {
  TempDir dir;
  const std::string file = WritePicture(dir, "big.bmp", 1500, 1000, 42);
  TRecordingView view;
  std::atomic<int> finished{0};
  {
    TPictureIO io;
    io.AttachView(&view);
    io.AsyncMode = true;
    io.OnFinishWork = [&](void*) { ++finished; };
    io.LoadFromFile(file);
  }
  // The worker ended before the component went away.
  EXPECT_EQ(finished.load(), 1);
  EXPECT_EQ(view.FromWorker(), 1);
  EXPECT_EQ(view.ViewImage().Width(), 1500);
}

TEST(AsyncTest, EscapingExceptionIsReportedAndTheWorkerStillEnds) {
  TempDir dir;
  TRecordingView view;
  // Declared outside the block so that it outlives the component and can show afterwards that the
  // finish was counted exactly once despite the exception.
  TFinishLatch latch;
  ::testing::internal::CaptureStderr();
  {
    TPictureIO io;
    io.AttachView(&view);
    io.AsyncMode = true;
    latch.Attach(io);
    io.LoadFromFile(dir.File("missing.bmp"));  // the file error escapes the operation
    latch.WaitFor(1);
    EXPECT_TRUE(io.Aborting);
  }
  // Read only after the component is destroyed, when its worker has ended and can write no more to
  // the captured stream.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Exception in TIEIOThread.Execute"), std::string::npos) << err;
  EXPECT_EQ(latch.Count(), 1);
}

// ---- every entry point on a worker -------------------------------------------------------

// Closed until Open; waiting on the thread that made it never blocks (it is counted
// instead), so an operation that wrongly runs in the caller fails the test, not hangs it.
class TGate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(lock_);
    // Tested before the wait: the owner is the thread that later calls Open, so blocking it here
    // would be a deadlock.
    if (std::this_thread::get_id() == owner_) {
      ++passedByOwner_;
      return;
    }
    changed_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(lock_);
    // The gate stays open from here on, so later calls to Pass go straight through.
    open_ = true;
    changed_.notify_all();
  }
  int PassedByOwner() {
    std::lock_guard<std::mutex> lock(lock_);
    return passedByOwner_;
  }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  int passedByOwner_ = 0;
};

// A memory stream whose reads wait at the gate.
class TGatedStream : public TIEMemoryStream {
 public:
  // Only a reference to the gate is kept, so the gate must live as long as the stream is read.
  TGatedStream(std::vector<uint8_t> data, TGate& gate) : TIEMemoryStream(std::move(data)), gate_(gate) {}
  int64_t Read(void* buffer, int64_t count) override {
    gate_.Pass();
    return TIEMemoryStream::Read(buffer, count);
  }

 private:
  TGate& gate_;
};

// The thread identifiers of this process.
std::set<std::string> Threads() {
  // Linux lists each thread of the process as a directory named after its id, so this works only
  // where /proc is mounted.
  std::set<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(task.path().filename());
  return ids;
}

// A thread now running that did not run before (one that ended meanwhile does not count).
bool NewThreadSince(const std::set<std::string>& before) {
  // Ids are compared, not totals: going from {1, 2} to {1, 3} is a new thread although the number
  // of threads is the same.
  for (const std::string& id : Threads())
    if (!before.count(id)) return true;
  return false;
}

// Where a case holds its worker. It must be a point the operation really reaches, or the worker
// runs through and may finish before the test looks. InStreamRead needs no check in the event
// handlers, since the gated stream does the waiting itself.
enum class Blocked { InStreamRead, InProgress, InFinish };

// Shared by all cases of the table. The files persist from one case to the next, while the stream
// is replaced for each; avi stays empty when no video could be made.
struct TAsyncEnv {
  TempDir dir;
  std::string bmp, tif, ps, pdf, avi;
  std::vector<uint8_t> bmpBytes;
  std::unique_ptr<TGatedStream> stream;
};

// One row of the table. setup and check run synchronously in the test thread, and only call is
// made with AsyncMode on.
struct AsyncCase {
  const char* name;
  Blocked blocked;
  std::function<void(TPictureIO&, TAsyncEnv&)> setup;   // runs before AsyncMode is set
  std::function<int(TPictureIO&, TAsyncEnv&)> call;     // its result, 0 for void calls
  bool hasResult;
  std::function<void(TPictureIO&, TAsyncEnv&)> check;   // after the finish event
};

std::string FileText(const std::string& path) {
  const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  // Built from the byte range, so zero bytes inside binary data do not cut the text short.
  return std::string(bytes.begin(), bytes.end());
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
  // "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void ExpectPostScriptPages(const std::string& path, size_t pages) {
  const std::string text = FileText(path);
  // rfind limited to position 0 is a test for a prefix. The page marker below includes the colon
  // and space, so a "%%Pages:" line is not counted as a page.
  EXPECT_EQ(text.rfind("%!PS", 0), 0u);
  EXPECT_EQ(Occurrences(text, "%%Page: "), pages);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
}

void ExpectPdfPages(const std::string& path, int pages) {
  const std::string text = FileText(path);
  EXPECT_EQ(text.rfind("%PDF", 0), 0u);
  EXPECT_NE(text.find("/Count " + std::to_string(pages)), std::string::npos);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
}

// Calls that return void are written as a comma expression ending in 0, to fit the common
// signature. Lambdas that use the helpers capture them by value, because the returned table
// outlives this function's locals.
std::vector<AsyncCase> AsyncCases() {
  auto nothing = [](TPictureIO&, TAsyncEnv&) {};
  auto readBmpParams = [](TPictureIO& io, TAsyncEnv&) {
    EXPECT_FALSE(io.Aborting) << io.AbortReason;
    EXPECT_EQ(io.Params().FileType, ioBMP);
    EXPECT_EQ(io.Params().Width, 13);
    EXPECT_EQ(io.Params().Height, 6);
  };
  auto openPs = [](TPictureIO& io, TAsyncEnv& env) { io.CreatePSFile(env.ps); };
  auto openPdf = [](TPictureIO& io, TAsyncEnv& env) { io.CreatePDFFile(env.pdf); };
  auto loadBmp = [](TPictureIO& io, TAsyncEnv& env) { io.LoadFromFile(env.bmp); };
  return {
      {"ParamsFromStream", Blocked::InStreamRead, nothing,
       [](TPictureIO& io, TAsyncEnv& env) { return io.ParamsFromStream(*env.stream), 0; }, false, readBmpParams},
      {"ParamsFromStreamFormat", Blocked::InStreamRead, nothing,
       [](TPictureIO& io, TAsyncEnv& env) { return io.ParamsFromStreamFormat(*env.stream, ioBMP), 0; }, false,
       readBmpParams},
      {"ParamsFromFile", Blocked::InFinish, nothing,
       [](TPictureIO& io, TAsyncEnv& env) { return io.ParamsFromFile(env.bmp), 0; }, false, readBmpParams},
      {"ParamsFromFileFormat", Blocked::InFinish, nothing,
       [](TPictureIO& io, TAsyncEnv& env) { return io.ParamsFromFileFormat(env.bmp, ioBMP), 0; }, false,
       readBmpParams},
      {"DetectStreamFormat", Blocked::InStreamRead, nothing,
       [](TPictureIO& io, TAsyncEnv& env) { return io.DetectStreamFormat(*env.stream); }, true,
       [](TPictureIO&, TAsyncEnv& env) { EXPECT_EQ(env.stream->Position(), 0); }},
      {"DetectFileFormat", Blocked::InFinish, nothing,
       [](TPictureIO& io, TAsyncEnv& env) { return io.DetectFileFormat(env.bmp, true); }, true, nothing},
      {"CreatePSFile", Blocked::InFinish, loadBmp,
       [](TPictureIO& io, TAsyncEnv& env) { return io.CreatePSFile(env.ps), 0; }, false,
       [](TPictureIO& io, TAsyncEnv& env) {
         // The document was opened by the worker but belongs to the component, so the caller can
         // add a page and close it; the one page proves that the open took effect.
         io.SaveToPS();
         io.ClosePSFile();
         ExpectPostScriptPages(env.ps, 1);
       }},
      {"SaveToPS", Blocked::InProgress, [=](TPictureIO& io, TAsyncEnv& env) { loadBmp(io, env), openPs(io, env); },
       [](TPictureIO& io, TAsyncEnv&) { return io.SaveToPS(), 0; }, false,
       [](TPictureIO& io, TAsyncEnv& env) {
         EXPECT_FALSE(io.Aborting) << io.AbortReason;
         // Saving a page leaves the document open, so it has to be closed before the file is
         // examined.
         io.ClosePSFile();
         ExpectPostScriptPages(env.ps, 1);
       }},
      {"ClosePSFile", Blocked::InFinish,
       [=](TPictureIO& io, TAsyncEnv& env) { loadBmp(io, env), openPs(io, env), io.SaveToPS(), io.SaveToPS(); },
       [](TPictureIO& io, TAsyncEnv&) { return io.ClosePSFile(), 0; }, false,
       [](TPictureIO&, TAsyncEnv& env) { ExpectPostScriptPages(env.ps, 2); }},
      {"ClosePSFile with no document open", Blocked::InFinish, nothing,
       [](TPictureIO& io, TAsyncEnv&) { return io.ClosePSFile(), 0; }, false, nothing},
      {"CreatePDFFile", Blocked::InFinish, loadBmp,
       [](TPictureIO& io, TAsyncEnv& env) { return io.CreatePDFFile(env.pdf), 0; }, false,
       [](TPictureIO& io, TAsyncEnv& env) {
         io.SaveToPDF();
         io.ClosePDFFile();
         ExpectPdfPages(env.pdf, 1);
       }},
      {"SaveToPDF", Blocked::InProgress, [=](TPictureIO& io, TAsyncEnv& env) { loadBmp(io, env), openPdf(io, env); },
       [](TPictureIO& io, TAsyncEnv&) { return io.SaveToPDF(), 0; }, false,
       [](TPictureIO& io, TAsyncEnv& env) {
         EXPECT_FALSE(io.Aborting) << io.AbortReason;
         io.ClosePDFFile();
         ExpectPdfPages(env.pdf, 1);
       }},
      {"ClosePDFFile", Blocked::InFinish,
       [=](TPictureIO& io, TAsyncEnv& env) { loadBmp(io, env), openPdf(io, env), io.SaveToPDF(), io.SaveToPDF(); },
       [](TPictureIO& io, TAsyncEnv&) { return io.ClosePDFFile(), 0; }, false,
       [](TPictureIO&, TAsyncEnv& env) { ExpectPdfPages(env.pdf, 2); }},
      {"ClosePDFFile with no document open", Blocked::InFinish, nothing,
       [](TPictureIO& io, TAsyncEnv&) { return io.ClosePDFFile(), 0; }, false, nothing},
      {"CloseVideoFile", Blocked::InFinish,
       [](TPictureIO& io, TAsyncEnv& env) {
         // Without FFmpeg's libraries no video opens; closing still has to finish.
         if (!env.avi.empty()) {
           // setup runs before AsyncMode is set, so this is the operation's real answer and not
           // the -1 of a handed-off call.
           EXPECT_GT(io.OpenVideoFile(env.avi), 0) << io.AbortReason;
         }
       },
       [](TPictureIO& io, TAsyncEnv&) { return io.CloseVideoFile(), 0; }, false,
       [](TPictureIO& io, TAsyncEnv&) {
         io.LoadVideoFrame(0);  // the video is closed: nothing is read
         // No picture was loaded in setup, so any width other than 0 would mean that a frame was
         // still read.
         EXPECT_EQ(io.Bitmap().Width(), 0);
       }},
      {"InsertToFileTIFF", Blocked::InProgress, loadBmp,
       [](TPictureIO& io, TAsyncEnv& env) {
         // The file starts with one page at index 0, so index 1 puts the new page behind it.
         io.Params().TiffImageIndex = 1;
         return io.InsertToFileTIFF(env.tif), 0;
       },
       false,
       [](TPictureIO& io, TAsyncEnv& env) {
         EXPECT_FALSE(io.Aborting) << io.AbortReason;
         TPictureIO check;
         check.ParamsFromFile(env.tif);
         EXPECT_EQ(check.Params().TiffImageCount, 2);
       }},
      {"ReplaceInFileTIFF", Blocked::InProgress, loadBmp,
       [](TPictureIO& io, TAsyncEnv& env) {
         // Replaces the 5-pixel-wide first page with the 13-pixel-wide picture; the number of
         // pages must not change.
         io.Params().TiffImageIndex = 0;
         return io.ReplaceInFileTIFF(env.tif), 0;
       },
       false,
       [](TPictureIO& io, TAsyncEnv& env) {
         EXPECT_FALSE(io.Aborting) << io.AbortReason;
         TPictureIO check;
         check.LoadFromFile(env.tif);
         EXPECT_EQ(check.Bitmap().Width(), 13);
         EXPECT_EQ(check.Params().TiffImageCount, 2);  // the page inserted by the case before
       }},
  };
}

// The call returns while its worker is held; released, the worker finishes on its own
// thread with the work done.
TEST(AsyncTest, EveryEntryPointReturnsBeforeItsWorkerIsDone) {
  TAsyncEnv env;
  env.bmp = WritePicture(env.dir, "b.bmp", 13, 6, 99);
  env.bmpBytes = test::ReadFileBytes(env.bmp);
  {
    TPictureIO single;
    single.Bitmap().Allocate(5, 4, ie24Bgr);
    env.tif = env.dir.File("one.tif");
    single.SaveToFile(env.tif);
    ASSERT_FALSE(single.Aborting);
  }
  env.ps = env.dir.File("doc.ps");
  env.pdf = env.dir.File("doc.pdf");
  if (test::HaveTool("ffmpeg")) {
    const std::string avi = env.dir.File("v.avi");
    if (RunCommand("ffmpeg -loglevel error -y -i " + Quote(env.bmp) + " -c:v rawvideo " + Quote(avi)) == 0)
      env.avi = avi;
  }
  for (const AsyncCase& c : AsyncCases()) {
    SCOPED_TRACE(c.name);
    TGate gate;
    env.stream = std::make_unique<TGatedStream>(env.bmpBytes, gate);
    TRecordingView view;
    TPictureIO io;
    io.AttachView(&view);
    // Runs before the handlers are installed, so its own finish events neither reach the latch nor
    // count as the owner passing the gate.
    c.setup(io, env);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::thread::id finishedOn = caller;
    TFinishLatch latch;
    latch.Attach(io);
    // The gate comes before the latch's handler, so the latch still reads 0 while a worker is held
    // in the finish event.
    io.OnFinishWork = [&, counted = io.OnFinishWork](void* sender) {
      if (c.blocked == Blocked::InFinish) gate.Pass();
      {
        std::lock_guard<std::mutex> guard(lock);
        finishedOn = std::this_thread::get_id();
      }
      counted(sender);
    };
    io.OnProgress = [&](void*, int) {
      if (c.blocked == Blocked::InProgress) gate.Pass();
    };
    io.AsyncMode = true;
    // Taken immediately before the call so that the worker is the thread that appears. A hand-off
    // needs three signs together: a new thread, no finish counted, and no pass through the gate by
    // the caller.
    const std::set<std::string> threadsBefore = Threads();
    const int result = c.call(io, env);
    // The worker is held at the gate, so it is still there.
    const bool handedOff = NewThreadSince(threadsBefore) && latch.Count() == 0 && gate.PassedByOwner() == 0;
    if (c.hasResult) {
      EXPECT_EQ(result, -1);
    }
    // Opened before the verdict is acted on, so the failure path does not leave a worker waiting
    // at the gate while the component's destructor waits for that worker.
    gate.Open();
    if (!handedOff) {
      ADD_FAILURE() << "the work ran on the caller's thread";
      continue;
    }
    latch.WaitFor(1);
    {
      std::lock_guard<std::mutex> guard(lock);
      EXPECT_NE(finishedOn, caller);
    }
    // From here the check's own operations run in the caller, and with the handlers cleared they
    // no longer reach the latch or the gate.
    io.AsyncMode = false;
    io.OnFinishWork = nullptr;
    io.OnProgress = nullptr;
    c.check(io, env);
  }
}

}  // namespace
}  // namespace velmora
