#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::TempDir;

// A view that only keeps the picture and counts what the component told it.
class TRecordingView : public TIEViewLink {
 public:
  TIEBitmap& ViewImage() override { return image_; }
  int ViewDpiX() const override { return 96; }
  int ViewDpiY() const override { return 96; }
  void SetViewDpi(int, int) override {}
  void SetViewBackground(TColor) override {}
  void ImageChangedFromIO(bool fromWorkerThread) override {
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
    io.OnFinishWork = [this](void*) {
      std::lock_guard<std::mutex> lock(lock_);
      ++count_;
      changed_.notify_all();
    };
  }
  void WaitFor(int count) {
    std::unique_lock<std::mutex> lock(lock_);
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
    for (int x = 0; x < width * 3; ++x) row[x] = uint8_t(x + y);
  }
  io.Bitmap().ScanLine(0)[0] = tag;
  const std::string file = dir.File(name);
  io.SaveToFile(file);
  EXPECT_FALSE(io.Aborting);
  return file;
}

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
    latch.WaitFor(i + 1);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(view.ViewImage().Width(), 10 + i);
    EXPECT_EQ(view.ViewImage().Height(), 5 + 2 * i);
    EXPECT_EQ(view.ViewImage().ScanLine(0)[0], uint8_t(i * 7));
    EXPECT_EQ(io.Params().FileName, files[i]);
  }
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
  std::thread::id finishedOn;
  io.OnFinishWork = [&](void*) { finishedOn = std::this_thread::get_id(); };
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
  EXPECT_EQ(io.OpenVideoFile(dir.File("missing.avi")), -1);
  latch.WaitFor(1);
  EXPECT_TRUE(io.Aborting);
}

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
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Exception in TIEIOThread.Execute"), std::string::npos) << err;
  EXPECT_EQ(latch.Count(), 1);
}

}  // namespace
}  // namespace velmora
