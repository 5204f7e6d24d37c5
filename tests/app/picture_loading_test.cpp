/*
 * Tests background loading of pictures at two levels: TPictureLoader alone, with lambdas as read
 * jobs, and then a whole TApplication showing files made here. Results come back through the event
 * loop, so a test either runs the loop until a condition holds or calls a wait that delivers at
 * once. To prove that something never arrives, a test first waits until no worker is running and
 * then handles the events still queued. The window tests need a picture slow enough to be caught
 * while loading, a 20000 x 20000 TIFF, and small bitmaps that load before or after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "app/picture_loader.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

// Runs the event loop until `done` holds. The deadline only keeps a broken build from
// hanging the suite; nothing here depends on how fast the machine is.
void ProcessEventsUntil(const std::function<bool()>& done) {
  // When the time runs out only this helper returns, and the calling test goes on to its own
  // checks.
  ASSERT_TRUE(QTest::qWaitFor(done, 60000)) << "the awaited event never came";
}

// --- the loader on its own: read jobs that act as a codec would ------------------------

class PictureLoaderTest : public ::testing::Test {
 protected:
  // Connected before a request is made, so seen collects the percentages the loader passes on
  // during the test, in order.
  void SetUp() override {
    test::EnsureQtApp();
    QObject::connect(&loader, &TPictureLoader::Progress, [this](int percent) { seen.push_back(percent); });
  }

  TPictureLoader loader;
  TPictureIO viewer;  // stands for PictureIO1
  std::vector<int> seen;
};

// The gate holds the older read between its two reports, so the newer request always comes in the
// middle of it, however the threads are scheduled.
TEST_F(PictureLoaderTest, NewerRequestStopsTheOlderAtItsNextReportAndOnlyTheNewerArrives) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Atomic because the older worker's read sets it while the test's thread is running.
  std::atomic<bool> olderSawAbort{false};
  bool olderDelivered = false, newerDelivered = false;
  int newerWidth = 0;
  loader.Start(
      viewer, 96, 96,
      [&](TPictureIO& io) {
        io.OnProgress(&io, 10);
        gate.wait();
        io.OnProgress(&io, 20);  // the codec's next report after the newer request came
        olderSawAbort = io.Aborting;
        // A read that was told to stop leaves its bitmap unallocated, as a codec that gives up
        // would.
        if (!io.Aborting) io.Bitmap().Allocate(50, 50, ie24Bgr);
      },
      [&](TDecodedPicture&) { olderDelivered = true; });
  // The 10 must be seen before the second Start, since reports of a replaced request are dropped
  // and it might otherwise never appear.
  ProcessEventsUntil([&] { return !seen.empty(); });
  EXPECT_EQ(seen, std::vector<int>{10});

  loader.Start(
      viewer, 96, 96,
      [](TPictureIO& io) {
        io.OnProgress(&io, 55);
        if (!io.Aborting) io.Bitmap().Allocate(7, 3, ie24Bgr);
      },
      [&](TDecodedPicture& picture) {
        newerDelivered = true;
        newerWidth = picture.Bitmap->Width();
      });
  // Opened only now that the newer request is in place, so the older read's second report finds
  // itself out of date.
  release.set_value();
  ProcessEventsUntil([&] { return newerDelivered; });
  EXPECT_EQ(newerWidth, 7);
  EXPECT_FALSE(loader.Pending());
  // The newer picture can arrive while the older worker is still on its way out, so the checks on
  // the older one have to wait for it.
  ProcessEventsUntil([&] { return loader.Running() == 0; });
  QCoreApplication::processEvents();  // whatever the older worker posted last
  EXPECT_TRUE(olderSawAbort);
  EXPECT_FALSE(olderDelivered);
  EXPECT_EQ(seen, (std::vector<int>{10, 55}));  // nothing of the older after it was replaced
}

// Between Start and Wait no events are processed, so the report of 40 can at most be queued. Once
// Wait has delivered the picture, that report and the worker's own notice of completion must have
// no effect.
TEST_F(PictureLoaderTest, WaitDeliversAtOnceAndTheQueuedEventsChangeNothingAfterwards) {
  int delivered = 0;
  loader.Wait();  // nothing pending: returns
  loader.Start(
      viewer, 96, 96,
      [](TPictureIO& io) {
        io.OnProgress(&io, 40);
        io.Bitmap().Allocate(4, 4, ie8Gray);
      },
      [&](TDecodedPicture& picture) {
        ++delivered;
        EXPECT_EQ(picture.Bitmap->PixelKind(), ie8Gray);
      });
  EXPECT_TRUE(loader.Pending());
  loader.Wait();
  EXPECT_EQ(delivered, 1);
  EXPECT_FALSE(loader.Pending());
  QCoreApplication::processEvents();
  // A second round handles what the first may have posted in turn.
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 1);
  EXPECT_TRUE(seen.empty());  // the picture is there: its progress is old news
}

// Each setting differs from the value Seen starts with, so one that was not carried over to the
// worker's reader shows as a failure. The way back is tested too: what the read tells its attached
// view must reach the result.
TEST_F(PictureLoaderTest, RequestReadsWithTheViewersSettingsAndRecordAndReportsWhatItToldTheView) {
  viewer.NativePixelFormat = true;
  viewer.AutoAdjustDPI = true;
  viewer.StreamHeaders = true;
  viewer.Background = 0x123456;
  viewer.BlackWhiteRule = ieBwOrderedDither;
  viewer.Params().GifImageIndex = 4;
  struct Seen {
    bool native = false, adjust = false, headers = false;
    TColor background = 0;
    TIEBWConversion rule = ieBwThreshold;
    int gifIndex = 0, viewDpiX = 0, viewDpiY = 0;
  } inside;
  // The expectations in the delivery callback prove nothing if it is never called; this flag
  // catches that.
  bool delivered = false;
  loader.Start(
      viewer, 120, 72,
      [&inside](TPictureIO& io) {
        // Recorded inside the read and compared after Wait has returned, when the read is over and
        // nothing writes to it any more.
        inside = {io.NativePixelFormat, io.AutoAdjustDPI, io.StreamHeaders, io.Background, io.BlackWhiteRule,
                  io.Params().GifImageIndex, io.AttachedView()->ViewDpiX(), io.AttachedView()->ViewDpiY()};
        io.Bitmap().Allocate(3, 2, ie24Bgr);
        // The attached view is not the visible one: it notes the background and resolution, which
        // then travel with the decoded picture together with flags saying that they were set.
        io.AttachedView()->SetViewBackground(0xABCDEF);
        io.AttachedView()->SetViewDpi(150, 75);
        io.Params().Width = 3;
      },
      [&](TDecodedPicture& picture) {
        delivered = true;
        EXPECT_EQ(picture.Bitmap->Width(), 3);
        EXPECT_EQ(picture.Bitmap->Height(), 2);
        EXPECT_EQ(picture.IO->Params().Width, 3);
        EXPECT_TRUE(picture.BackgroundSet);
        EXPECT_EQ(picture.Background, TColor(0xABCDEF));
        EXPECT_TRUE(picture.DpiSet);
        EXPECT_EQ(picture.DpiX, 150);
        EXPECT_EQ(picture.DpiY, 75);
        EXPECT_FALSE(picture.Error);
      });
  loader.Wait();
  ASSERT_TRUE(delivered);
  EXPECT_TRUE(inside.native);
  EXPECT_TRUE(inside.adjust);
  EXPECT_TRUE(inside.headers);
  EXPECT_EQ(inside.background, TColor(0x123456));
  EXPECT_EQ(inside.rule, ieBwOrderedDither);
  EXPECT_EQ(inside.gifIndex, 4);
  EXPECT_EQ(inside.viewDpiX, 120);
  EXPECT_EQ(inside.viewDpiY, 72);
  EXPECT_EQ(viewer.Params().Width, 0);  // the viewer's own record is untouched until it takes over
}

// The exception is thrown on the worker and handed over as an exception pointer. Rethrowing it on
// the test's side shows that type and text both survive the change of thread.
TEST_F(PictureLoaderTest, WhatTheReaderRaisesArrivesWithTheResult) {
  std::string text;
  loader.Start(
      viewer, 96, 96, [](TPictureIO&) { throw std::runtime_error("Cannot open file \"x.bmp\". gone"); },
      [&](TDecodedPicture& picture) {
        // Checked first, because rethrowing a null exception pointer is undefined.
        ASSERT_TRUE(picture.Error);
        try {
          std::rethrow_exception(picture.Error);
        } catch (const std::runtime_error& e) {
          text = e.what();
        }
      });
  ProcessEventsUntil([&] { return !loader.Pending(); });
  EXPECT_EQ(text, "Cannot open file \"x.bmp\". gone");
}

// --- the viewer -------------------------------------------------------------------------

constexpr int kHugeSide = 20000;
constexpr int kAbortingType = 4790;

// A reader that fails after the header as a damaged file does, saying why.
void AbortingRead(TIEStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRecord& progress, TIEReadContext&) {
  // The text is formatted like printf, giving "row 3: run-length data ends early", which the
  // failure test below looks for in the view. No bitmap is allocated before the abort.
  progress.Abort("row %d: run-length data ends early", 3);
}

// SetUp calls this for every test, but the static initialiser runs once per process, so the format
// is registered a single time.
void RegisterAbortingFormatOnce() {
  static const bool done = [] {
    TIEFileFormatInfo info;
    info.FileType = kAbortingType;
    info.FullName = "Velmora failing test format";
    info.Extensions = "vfail";
    info.ReadFunction = AbortingRead;
    RegisterFileFormat(info);
    return true;
  }();
  (void)done;
}

// Uncompressed, 1 bit, black is zero, 100 strips of 200 rows (50 MB): even rows black,
// odd rows white. Little-endian: header, strips, the two strip tables, the directory.
void WriteHugeTiff(const std::string& path) {
  // One bit per pixel makes 2500 bytes per row, 500,000 per strip of 200 rows and 50,000,000 for
  // the 100 strips.
  constexpr uint32_t kRowBytes = kHugeSide / 8, kRowsPerStrip = 200, kStrips = kHugeSide / kRowsPerStrip;
  constexpr uint32_t kStripBytes = kRowBytes * kRowsPerStrip;
  std::vector<uint8_t> f;
  // Both helpers write the low byte first, whatever the byte order of the machine.
  auto u16 = [&f](uint32_t v) { f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto u32 = [&f](uint32_t v) { f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  // Reserved in one go so that the growing vector does not copy megabytes again and again; the
  // 4096 spare bytes leave room for the header, the tables and the directory.
  f.reserve(size_t(kStripBytes) * kStrips + 4096);
  f.insert(f.end(), {'I', 'I', 42, 0});
  u32(0);  // directory offset, patched below
  std::vector<uint8_t> strip(kStripBytes);
  // The strip height is even, so a row's parity within its strip is also its parity in the
  // picture, and one strip can be repeated for all of them.
  for (uint32_t r = 0; r < kRowsPerStrip; ++r) std::memset(&strip[r * kRowBytes], r % 2 ? 0xFF : 0x00, kRowBytes);
  for (uint32_t i = 0; i < kStrips; ++i) f.insert(f.end(), strip.begin(), strip.end());
  const uint32_t offsets = uint32_t(f.size());
  // The strips follow the 8-byte header without gaps: the first starts at 8, the second at
  // 500,008.
  for (uint32_t i = 0; i < kStrips; ++i) u32(8 + i * kStripBytes);
  const uint32_t counts = uint32_t(f.size());
  for (uint32_t i = 0; i < kStrips; ++i) u32(kStripBytes);
  const uint32_t directory = uint32_t(f.size());
  // The place of the directory is known only now: 8 + 50,000,000 bytes of strips + two tables of
  // 400 bytes = 50,000,808.
  std::memcpy(&f[4], &directory, 4);
  struct Entry { uint16_t tag, type; uint32_t count, value; };
  // TIFF wants the entries in ascending order of their tags. Where the count is kStrips the last
  // field is the offset of a table, because 100 values do not fit into the entry itself.
  const Entry entries[] = {{256, 4, 1, kHugeSide},   {257, 4, 1, kHugeSide}, {258, 3, 1, 1},
                           {259, 3, 1, 1},           {262, 3, 1, 1},         {273, 4, kStrips, offsets},
                           {277, 3, 1, 1},           {278, 4, 1, kRowsPerStrip},
                           {279, 4, kStrips, counts}};
  u16(std::size(entries));
  for (const Entry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    u32(e.value);  // SHORT values sit in the low bytes, little-endian
  }
  // Zero as the offset of the next directory ends the chain: the file holds one picture.
  u32(0);
  test::WriteFileBytes(path, f);
}

// The extension decides the format, which lets the last test write nine kinds of file with it. The
// picture is plain grey, every byte 128.
void WriteSmall(const std::string& path, int width, int height) {
  TPictureIO io;
  io.Bitmap().Allocate(width, height, ie24Bgr);
  io.Bitmap().Fill(128);
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

// Starts a complete application in a directory holding three small bitmaps, with its configuration
// and cache in a temporary place. The differing sizes of the pictures tell the tests which one is
// shown.
class PictureLoadingWindowTest : public ::testing::Test {
 protected:
  // One 20000 x 20000 bilevel TIFF for the suite, written when a test first needs it.
  static QString Huge() {
    // Made on first use, so a run of tests that do not need it is spared writing 50 MB.
    if (!huge_) {
      huge_ = new test::TempDir;
      WriteHugeTiff(huge_->File("huge.tif"));
    }
    return QString::fromStdString(huge_->File("huge.tif"));
  }
  static void TearDownTestSuite() {
    delete huge_;
    huge_ = nullptr;
  }

  void SetUp() override {
    test::EnsureQtApp();
    RegisterAbortingFormatOnce();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    // Restored in TearDown, before the temporary directory that is current during the test is
    // removed.
    savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
    WriteSmall(pics.File("a.bmp"), 40, 30);
    WriteSmall(pics.File("b.bmp"), 20, 10);
    WriteSmall(pics.File("c.bmp"), 30, 30);
    app = std::make_unique<TApplication>(QStringList{}, dialogs);
    app->quit = [] {};
    app->Start();
    app->Actions->WaitForPicture();
    // Started without a file name, the application shows a.bmp from the current directory. Its
    // width of 40 later serves as the sign that the old picture is still there.
    ASSERT_EQ(View().IEBitmap().Width(), 40);  // a.bmp
  }
  void TearDown() override {
    // The application goes first, while its directories and environment variables still exist.
    app.reset();
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    ::unsetenv("VELMORA_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }

  TPictureView& View() { return *app->Form2->Image1(); }
  QString Path(const char* name) const { return QString::fromStdString(pics.File(name)); }
  // Taken from the viewer's record of the picture, not from CurrentFileName, which already names
  // the requested file while that is still loading.
  QString ShownFile() const { return QFileInfo(QString::fromStdString(app->PictureIO1->Params().FileName)).fileName(); }

  static test::TempDir* huge_;
  test::TempDir config, pics;
  QString savedCwd;
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
};

test::TempDir* PictureLoadingWindowTest::huge_ = nullptr;

// Each progress report is recorded together with whether the huge bitmap was already in the view,
// so the order of the two can be checked afterwards.
TEST_F(PictureLoadingWindowTest, HugeTiffLoadsWhileTheWindowKeepsWorkingAndShowsItsProgress) {
  struct Step {
    int percent;
    bool arrived;
  };
  std::vector<Step> steps;
  double zoomDuringLoad = 0;
  QObject::connect(&View(), &TPictureView::ProgressChanged, &View(), [&](int percent) {
    const bool arrived = View().IEBitmap().Width() == kHugeSide;
    steps.push_back({percent, arrived});
    // The zoom of 0 marks that no key has been sent yet, so the key is pressed once, at the first
    // report that lies truly between start and end.
    if (percent > 0 && percent < 100 && zoomDuringLoad == 0) {
      // The window answers a key while the picture is on its way.
      QTest::keyClick(&View(), Qt::Key_Plus, Qt::KeypadModifier);
      zoomDuringLoad = View().Zoom();
    }
  });
  app->Actions->ShowPicture(Huge());
  // ShowPicture came back before the picture: the old one is still shown.
  EXPECT_TRUE(app->Actions->PictureLoading());
  EXPECT_EQ(View().IEBitmap().Width(), 40);
  EXPECT_EQ(app->State.CurrentFileName, Huge());
  ProcessEventsUntil([&] { return !app->Actions->PictureLoading(); });

  const auto between = std::find_if(steps.begin(), steps.end(), [](const Step& s) { return s.percent > 0 && s.percent < 100; });
  ASSERT_NE(between, steps.end()) << "no progress between 0 and 100 was shown";
  // That report came while the old picture was still shown, so it belonged to a load in progress.
  EXPECT_FALSE(between->arrived);
  EXPECT_DOUBLE_EQ(zoomDuringLoad, 125.0);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().percent, -1);  // hidden when done
  EXPECT_EQ(View().Progress(), -1);
  EXPECT_FALSE(View().ProgressBarShown());

  ASSERT_EQ(View().IEBitmap().Width(), kHugeSide);
  EXPECT_EQ(View().IEBitmap().Height(), kHugeSide);
  // Rows 19998 and 19999 are the last of the final strip: the even one is black and the odd one
  // white, so the file was decoded to its very end.
  const QImage corner = View().RenderRegion(0, kHugeSide - 2, 1, 2);
  ASSERT_FALSE(corner.isNull());
  EXPECT_EQ(corner.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(corner.pixel(0, 1), qRgb(255, 255, 255));
  EXPECT_EQ(ShownFile(), "huge.tif");
  EXPECT_TRUE(app->Form2->windowTitle().startsWith("huge.tif - 20000x20000 - "))
      << app->Form2->windowTitle().toStdString();
  EXPECT_TRUE(View().Message().isEmpty());
}

// The newer request is made only after a report between 0 and 100, when the huge decode is
// certainly under way and has to be stopped in the middle.
TEST_F(PictureLoadingWindowTest, NewerPictureStopsTheOneStillLoadingWhichNeverShows) {
  bool loading = false;
  QObject::connect(&View(), &TPictureView::ProgressChanged, &View(),
                   [&](int percent) { loading = loading || (percent > 0 && percent < 100); });
  app->Actions->ShowPicture(Huge());
  ProcessEventsUntil([&] { return loading; });
  // Collected from here on, so the one caption expected belongs to b.bmp.
  QStringList captions;
  QObject::connect(app->Form2, &QWidget::windowTitleChanged, app->Form2, [&](const QString& t) { captions << t; });
  app->Actions->ShowPicture(Path("b.bmp"));
  ProcessEventsUntil([&] { return !app->Actions->PictureLoading(); });
  EXPECT_EQ(ShownFile(), "b.bmp");
  EXPECT_EQ(View().IEBitmap().Width(), 20);
  // Until the stopped decode has ended and whatever it posted has been handled.
  ProcessEventsUntil([&] { return app->Actions->PictureLoader().Running() == 0; });
  QCoreApplication::processEvents();
  EXPECT_EQ(View().IEBitmap().Width(), 20);
  EXPECT_EQ(ShownFile(), "b.bmp");
  EXPECT_EQ(View().Progress(), -1);
  ASSERT_EQ(captions.size(), 1);
  EXPECT_TRUE(captions[0].startsWith("b.bmp - 20x10 - ")) << captions[0].toStdString();
}

// Six requests follow each other without events in between. Only the last may reach the window,
// which the single caption proves; the view's final state alone would not show a brief appearance
// of the others.
TEST_F(PictureLoadingWindowTest, RapidStepsShowOnlyTheLastPicture) {
  QStringList captions;
  QObject::connect(app->Form2, &QWidget::windowTitleChanged, app->Form2, [&](const QString& t) { captions << t; });
  app->Actions->ShowPicture(Huge());
  for (const char* name : {"c.bmp", "b.bmp", "c.bmp", "a.bmp", "b.bmp"}) app->Actions->ShowPicture(Path(name));
  app->Actions->WaitForPicture();
  ProcessEventsUntil([&] { return app->Actions->PictureLoader().Running() == 0; });
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownFile(), "b.bmp");
  EXPECT_EQ(View().IEBitmap().Width(), 20);
  ASSERT_EQ(captions.size(), 1) << captions.join(" | ").toStdString();
  EXPECT_TRUE(captions[0].startsWith("b.bmp - ")) << captions[0].toStdString();
}

// Covers a reader that names a reason and one that may not. In both cases the previous picture has
// to give way to an empty view with a message.
TEST_F(PictureLoadingWindowTest, FailedReadShowsWhyOrTheGeneralTextWithoutAReason) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"broken.vfail", {'x', 'y', 'z'}, "Cannot read \"broken.vfail\": row 3: run-length data ends early"},
      {"empty.pcx", {}, nullptr},  // the reader gives no reason: the general text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(pics.File(c.name), c.bytes);
    app->Run([&] { app->Actions->ShowPicture(Path(c.name)); });
    app->Actions->WaitForPicture();
    EXPECT_EQ(View().IEBitmap().Width(), 0);
    if (c.message) {
      EXPECT_EQ(View().Message(), QString(c.message));
    } else if (app->PictureIO1->AbortReason.empty()) {
      EXPECT_TRUE(View().Message().startsWith(QString("Cannot read \"%1\": the file is damaged").arg(c.name)))
          << View().Message().toStdString();
    } else {
      EXPECT_EQ(View().Message(),
                QString("Cannot read \"%1\": %2").arg(c.name, QString::fromStdString(app->PictureIO1->AbortReason)));
    }
    // A good picture must clear the message, and it also gives the next case something to replace.
    app->Actions->ShowPicture(Path("c.bmp"));
    app->Actions->WaitForPicture();
    EXPECT_TRUE(View().Message().isEmpty());
  }
}

// The missing file is noticed by the worker, so ShowPicture returns without an error and the
// dialog appears only once the event loop has delivered the failed result.
TEST_F(PictureLoadingWindowTest, FileThatCannotBeOpenedIsReportedWhenItsLoadEnds) {
  const QString caption = app->Form2->windowTitle();
  app->Run([&] { app->Actions->ShowPicture(Path("gone.bmp")); });
  EXPECT_TRUE(dialogs.errors.empty());  // the worker has the error, not the caller
  ProcessEventsUntil([&] { return !app->Actions->PictureLoading(); });
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("gone.bmp")) << dialogs.errors[0].toStdString();
  EXPECT_NE(app->Form2->windowTitle(), caption);
  EXPECT_EQ(app->Form2->windowTitle(), "gone.bmp");  // the file that failed, with no size
}

// The record is set up as if an animation of three frames were on show, so a tick would have
// frames to step to. While another picture is loading it must leave index and view alone.
TEST_F(PictureLoadingWindowTest, FrameTimerWaitsForThePictureOnItsWay) {
  app->PictureIO1->Params().GifImageIndex = 0;
  app->PictureIO1->Params().GifImageCount = 3;
  app->Actions->ShowPicture(Huge());
  app->Actions->FrameTimerTick();  // no frame of anything while the picture loads
  EXPECT_EQ(app->PictureIO1->Params().GifImageIndex, 0);
  EXPECT_EQ(View().IEBitmap().Width(), 40);
  app->Actions->WaitForPicture();
  EXPECT_EQ(View().IEBitmap().Width(), kHugeSide);
  EXPECT_EQ(app->PictureIO1->Params().GifImageIndex, 0);
}

// SetUp's application is closed and replaced by one that gets the huge file as its argument.
TEST_F(PictureLoadingWindowTest, StartWithAHugePictureReturnsAtOnceAndCaptionsItWhenItArrives) {
  app->fmMainForm->close();
  // Destroyed explicitly, because assigning the new object directly would construct it while the
  // old one still existed.
  app.reset();
  app = std::make_unique<TApplication>(QStringList{Huge()}, dialogs);
  app->quit = [] {};
  app->Start();
  EXPECT_TRUE(app->Actions->PictureLoading());
  // The designed caption until the first picture is there, never one of a picture not yet read.
  EXPECT_EQ(app->Form2->windowTitle(), QString::fromUtf8("Просмотр"));
  // From here the event loop delivers the picture, and the caption must then carry its name and
  // size.
  ProcessEventsUntil([&] { return !app->Actions->PictureLoading(); });
  EXPECT_EQ(View().IEBitmap().Width(), kHugeSide);
  EXPECT_TRUE(app->Form2->windowTitle().startsWith("huge.tif - 20000x20000 - "))
      << app->Form2->windowTitle().toStdString();
  EXPECT_TRUE(dialogs.errors.empty());
}

// Each format is read twice, directly by a TPictureIO and through the background loader. The
// direct read is the reference, so the test needs no table of expected values per format and fails
// where the handover loses a field.
TEST_F(PictureLoadingWindowTest, ViewerRecordDescribesThePictureAsADirectReadDoes) {
  for (const char* name : {"p.bmp", "p.pcx", "p.tga", "p.png", "p.jpg", "p.tif", "p.gif", "p.ppm", "p.jp2"}) {
    SCOPED_TRACE(name);
    WriteSmall(pics.File(name), 21, 13);
    TPictureIO direct;
    direct.LoadFromFile(pics.File(name));
    // A failed reference read would make the comparisons below meaningless, so the test stops
    // here.
    ASSERT_FALSE(direct.Aborting);
    app->Actions->ShowPicture(Path(name));
    app->Actions->WaitForPicture();
    const TIOParamsVals& shown = app->PictureIO1->Params();
    const TIOParamsVals& read = direct.Params();
    EXPECT_FALSE(app->PictureIO1->Aborting);
    EXPECT_EQ(shown.FileName, read.FileName);
    EXPECT_EQ(shown.FileType, read.FileType);
    EXPECT_EQ(shown.Width, 21);
    EXPECT_EQ(shown.Height, 13);
    EXPECT_EQ(shown.BitsPerSample, read.BitsPerSample);
    EXPECT_EQ(shown.SamplesPerPixel, read.SamplesPerPixel);
    EXPECT_EQ(shown.DpiX(), read.DpiX());
    EXPECT_EQ(shown.DpiY(), read.DpiY());
    EXPECT_EQ(shown.ColorMap.size(), read.ColorMap.size());
    EXPECT_EQ(shown.DescriptionText(), read.DescriptionText());
    EXPECT_EQ(View().IEBitmap().PixelKind(), direct.Bitmap().PixelKind());
    // The reference bitmap is drawn by a view of its own with the same call, so a difference can
    // only come from the picture and not from the way it is drawn.
    EXPECT_EQ(View().RenderRegion(0, 0, 21, 13), [&] {
      TPictureView reference;
      reference.IEBitmap().Assign(direct.Bitmap());
      return reference.RenderRegion(0, 0, 21, 13);
    }());
    EXPECT_EQ(app->Form2->windowTitle(),
              QString("%1 - 21x13 - %2").arg(name, QString::fromStdString(read.DescriptionText())));
  }
}

}  // namespace
}  // namespace velmora
