// The first look at a big JPEG: a reduced-scale decode shown at once, replaced by the full
// decode without a change of zoom or place; commands that need the picture get the full one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "app/picture_loader.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

// The deadline only keeps a broken build from hanging the suite.
void ProcessEventsUntil(const std::function<bool()>& done) {
  // qWaitFor runs the event loop, which is what lets the workers' results be delivered. A timeout
  // makes ASSERT_TRUE leave this helper, not the calling test, so the test's own expectations
  // still run afterwards.
  ASSERT_TRUE(QTest::qWaitFor(done, 60000)) << "the awaited event never came";
}

// --- the loader: the first look's worker beside the request's -------------------------

class FirstLookLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureQtApp(); }

  // The file read waits for `fullGate`; the first look's for `lookGate`.
  void StartGated(std::shared_future<void> fullGate, std::shared_future<void> lookGate) {
    // The replacement ignores the file name and makes a 40 x 20 bitmap, so no file is needed and
    // the test alone decides when the read ends.
    loader.SetFileRead([fullGate](TPictureIO& io, const std::string&) {
      fullGate.wait();
      io.Bitmap().Allocate(40, 20, ie24Bgr);
    });
    // Both deliveries append to the same vector, so its contents show the order of arrival as well
    // as what arrived.
    loader.StartFile(
        viewer, 96, 96, "any.jpg", [this](TDecodedPicture& p) { order.push_back(p.Bitmap->Width()); },
        {[lookGate, this](TPictureIO& io) {
           lookGate.wait();
           io.OnProgress(&io, 50);  // where a codec would notice a stop
           lookCarriedOn = !io.Aborting;
           io.Bitmap().Allocate(5, 2, ie24Bgr);
         },
         [this](TDecodedPicture& p) { order.push_back(p.Bitmap->Width()); }});
  }
  // A running count of zero means that the workers have ended, not that their last posted events
  // were handled, hence the extra round. Without it a late delivery could slip past a check that
  // nothing came.
  void WaitUntilIdle() {
    ProcessEventsUntil([&] { return loader.Running() == 0; });
    QCoreApplication::processEvents();
  }

  // Members are destroyed in reverse order, so the loader goes after order and lookCarriedOn,
  // which its callbacks write. The tests therefore wait until it is idle before they end.
  TPictureLoader loader;
  TPictureIO viewer;
  std::vector<int> order;  // widths delivered: 5 the first look, 40 the picture
  // Atomic because the worker writes it while the test's thread reads it. It also stays false when
  // the first look's read never gets past its gate.
  std::atomic<bool> lookCarriedOn{false};  // the first look's read ran on past its report
};

// With the full read still held at its gate, the order cannot depend on the speed of the threads.
// The request stays pending after the first look, since only the picture itself completes it.
TEST_F(FirstLookLoaderTest, FirstLookEndingFirstArrivesBeforeThePicture) {
  std::promise<void> full, look;
  StartGated(full.get_future().share(), look.get_future().share());
  look.set_value();
  ProcessEventsUntil([&] { return !order.empty(); });
  EXPECT_TRUE(loader.Pending());
  full.set_value();
  ProcessEventsUntil([&] { return !loader.Pending(); });
  WaitUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{5, 40}));
}

// The first look's worker is still blocked when the picture arrives, yet FirstLookRunning is
// already false: it tells whether a first look is still wanted, not whether its thread has ended.
// Once the gate opens, the progress report is where the read learns that it was stopped.
TEST_F(FirstLookLoaderTest, FirstLookEndingAfterThePictureIsStoppedAndNeverArrives) {
  std::promise<void> full, look;
  StartGated(full.get_future().share(), look.get_future().share());
  full.set_value();
  ProcessEventsUntil([&] { return !loader.Pending(); });
  EXPECT_FALSE(loader.FirstLookRunning());
  look.set_value();
  WaitUntilIdle();
  EXPECT_FALSE(lookCarriedOn);
  EXPECT_EQ(order, std::vector<int>{40});
}

// Wait is called while the first look's gate is shut, so it must return without waiting for that
// worker or the test would hang. No event loop has run by then: the picture is delivered from
// inside Wait.
TEST_F(FirstLookLoaderTest, WaitDeliversThePictureAndDropsTheFirstLook) {
  std::promise<void> full, look;
  StartGated(full.get_future().share(), look.get_future().share());
  full.set_value();
  loader.Wait();
  look.set_value();
  WaitUntilIdle();
  EXPECT_FALSE(lookCarriedOn);
  EXPECT_EQ(order, std::vector<int>{40});
}

// Cancel comes before either gate opens. The gates are opened afterwards so that both workers can
// end and show that they deliver nothing.
TEST_F(FirstLookLoaderTest, CancelStopsBoth) {
  std::promise<void> full, look;
  StartGated(full.get_future().share(), look.get_future().share());
  loader.Cancel();
  EXPECT_FALSE(loader.FirstLookRunning());
  full.set_value();
  look.set_value();
  WaitUntilIdle();
  EXPECT_FALSE(lookCarriedOn);
  EXPECT_TRUE(order.empty());
}

// --- the viewer -------------------------------------------------------------------------

constexpr int kBigWidth = 3000, kBigHeight = 2000;  // 6 megapixels

// Four quadrants: red, green / blue, white. Wrong placement of a first look shows as a
// wrong colour at a quadrant's middle.
const QRgb kQuadrants[2][2] = {{qRgb(220, 30, 30), qRgb(30, 200, 40)}, {qRgb(30, 40, 210), qRgb(250, 250, 250)}};

// The same pixels go to a JPEG or a PNG depending on the extension of the path. The quadrant index
// is integer arithmetic: with a height of 2000, row 999 gives 0 and row 1000 gives 1.
void WriteQuadrants(const std::string& path, int width, int height) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const QRgb c = kQuadrants[y * 2 / height][x * 2 / width];
      // A row of ie24Bgr holds blue, green and red bytes in that order.
      row[x * 3] = uint8_t(qBlue(c));
      row[x * 3 + 1] = uint8_t(qGreen(c));
      row[x * 3 + 2] = uint8_t(qRed(c));
    }
  }
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

// Compared per channel with some slack, because JPEG is lossy and a reduced decode averages
// neighbouring pixels.
bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Holds the viewer's file reads until the test opens it.
class TGate {
 public:
  // Wakes every waiting read, and the gate then stays open for later ones until Close.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Nobody needs waking here, as the waiters wait for the gate to open.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void Wait() {
    // The predicate covers an Open that came before the wait as well as spurious wake-ups.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The large files are written once for the suite, while the application, its configuration and the
// gate are new for each test.
class FirstLookWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new test::TempDir;
    WriteQuadrants(files_->File("big.jpg"), kBigWidth, kBigHeight);
    WriteQuadrants(files_->File("big.png"), kBigWidth, kBigHeight);
    WriteQuadrants(files_->File("small.jpg"), 1200, 800);
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  static QString File(const char* name) { return QString::fromStdString(files_->File(name)); }

  void SetUp() override {
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    // TearDown goes back to this directory before the members, and with them the temporary
    // directory that is current until then, are destroyed.
    savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
    TPictureIO io;
    io.Bitmap().Allocate(40, 30, ie24Bgr);
    io.Bitmap().Fill(128);
    io.SaveToFile(pics.File("a.bmp"));
    io.Bitmap().Allocate(20, 10, ie24Bgr);
    io.SaveToFile(pics.File("b.bmp"));
    app = std::make_unique<TApplication>(QStringList{}, dialogs);
    app->quit = [] {};
    app->Start();
    app->Actions->WaitForPicture();
    app->Form2->resize(640, 480);
    View().SetAutoFit(true);
    QCoreApplication::processEvents();
    // The reads of the big files wait for the test's word; the first looks run freely.
    app->Actions->PictureLoader().SetFileRead([gate = gate_](TPictureIO& io, const std::string& file) {
      // Bitmap files pass the gate, so a small picture can overtake a big one that is held there.
      if (!QString::fromStdString(file).endsWith(".bmp")) gate->Wait();
      io.LoadFromFile(file);
    });
  }
  void TearDown() override {
    // Opened before the application is destroyed, so that no worker is left blocked at the gate.
    Release();
    app.reset();
    QDir::setCurrent(savedCwd);
    ::unsetenv("VELMORA_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }

  void Release() { gate_->Open(); }
  // Until every worker, the first look's included, has ended and been handed over.
  void WaitUntilIdle() {
    ProcessEventsUntil([&] { return app->Actions->PictureLoader().Running() == 0; });
    QCoreApplication::processEvents();
  }
  // The colour the view draws at the middle of each quadrant.
  std::vector<QRgb> QuadrantColours() {
    // The sample points follow from where the picture is placed, not from the size of the bitmap
    // behind it, so the same code checks the reduced and the full picture. In a place 640 wide the
    // columns are sampled at 160 and 480.
    const QImage frame = View().RenderView();
    const QRect place = View().PictureScreenRect();
    std::vector<QRgb> colours;
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column)
        colours.push_back(frame.pixel(place.x() + place.width() * (1 + 2 * column) / 4,
                                      place.y() + place.height() * (1 + 2 * row) / 4));
    return colours;
  }

  TPictureView& View() { return *app->Form2->Image1(); }

  static test::TempDir* files_;
  test::TempDir config, pics;
  QString savedCwd;
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
  // The read function holds its own reference, so the gate lives as long as a read that may still
  // wait at it.
  std::shared_ptr<TGate> gate_ = std::make_shared<TGate>();
};

test::TempDir* FirstLookWindowTest::files_ = nullptr;

// The full decode is held at the gate while the reduced picture is checked, then let go. Place and
// colours are kept from the first phase and compared with those of the second.
TEST_F(FirstLookWindowTest, ReducedPictureComesFirstAtTheFullSizesPlaceAndTheFullOneReplacesIt) {
  QStringList captions;
  QObject::connect(app->Form2, &QWidget::windowTitleChanged, app->Form2, [&](const QString& t) { captions << t; });
  app->Actions->ShowPicture(File("big.jpg"));
  ProcessEventsUntil([&] { return View().ShowsStandIn(); });
  ASSERT_TRUE(app->Actions->PictureLoading());  // the full decode still waits

  // The largest reduction that still covers the fitted picture.
  const TIEBitmap& look = View().IEBitmap();
  const QRect place = View().PictureScreenRect();
  // The zoom refers to the full 3000 x 2000, not to the reduced bitmap. A viewport of 600 x 450,
  // for example, gives the ratios 0.2 and 0.225, and the smaller makes the zoom 20 %.
  EXPECT_DOUBLE_EQ(View().Zoom(), std::min(View().viewport()->width() / double(kBigWidth),
                                           View().viewport()->height() / double(kBigHeight)) * 100.0);
  EXPECT_TRUE(look.Width() == kBigWidth / 2 || look.Width() == kBigWidth / 4 || look.Width() == kBigWidth / 8)
      << look.Width();
  // Cross-multiplied to compare the proportions without rounding: 500 * 3000 equals 750 * 2000.
  EXPECT_EQ(look.Height() * kBigWidth, look.Width() * kBigHeight);
  EXPECT_GE(look.Width(), place.width());
  EXPECT_GE(look.Height(), place.height());
  // Half of this width would no longer cover the place, so no stronger reduction would have done.
  // For a place 600 wide, 750 fits and 375 is too narrow.
  EXPECT_LT(look.Width() / 2, place.width());
  // The caption is set once for the first look, and already with the full picture's size.
  ASSERT_EQ(captions.size(), 1);
  EXPECT_TRUE(captions[0].startsWith("big.jpg - 3000x2000 - ")) << captions[0].toStdString();
  const std::vector<QRgb> first = QuadrantColours();
  for (int q = 0; q < 4; ++q) EXPECT_TRUE(Near(first[q], kQuadrants[q / 2][q % 2], 12)) << q;

  Release();
  ProcessEventsUntil([&] { return !app->Actions->PictureLoading(); });
  EXPECT_FALSE(View().ShowsStandIn());
  EXPECT_EQ(View().IEBitmap().Width(), kBigWidth);
  EXPECT_EQ(View().IEBitmap().Height(), kBigHeight);
  EXPECT_EQ(View().PictureScreenRect(), place);  // no jump
  const std::vector<QRgb> full = QuadrantColours();
  for (int q = 0; q < 4; ++q) EXPECT_TRUE(Near(full[q], first[q], 12)) << q;
  EXPECT_TRUE(app->Form2->windowTitle().startsWith("big.jpg - 3000x2000 - "))
      << app->Form2->windowTitle().toStdString();
}

// The view position is given in pixels of the full picture at the current zoom, so 700, 300 means
// the same before and after the bitmap is exchanged.
TEST_F(FirstLookWindowTest, ZoomChosenMeanwhileStaysWhenTheFullPictureLands) {
  app->Actions->ShowPicture(File("big.jpg"));
  ProcessEventsUntil([&] { return View().ShowsStandIn(); });
  View().SetAutoFit(false);
  View().SetZoom(100);  // the reduced picture, stretched, until the full one comes
  View().SetViewXY(700, 300);
  const QRect place = View().PictureScreenRect();
  // At 100 % the place has the full size although the bitmap behind it is smaller.
  EXPECT_EQ(place.size(), QSize(kBigWidth, kBigHeight));
  Release();
  ProcessEventsUntil([&] { return !app->Actions->PictureLoading(); });
  EXPECT_DOUBLE_EQ(View().Zoom(), 100.0);
  EXPECT_EQ(View().ViewX(), 700);
  EXPECT_EQ(View().ViewY(), 300);
  EXPECT_EQ(View().PictureScreenRect(), place);
}

// No events are processed between opening the gate and the command, so EffectNegative itself has
// to wait for the full picture and put it in place before it changes a pixel.
TEST_F(FirstLookWindowTest, EffectRightAfterOpeningActsOnTheFullPicture) {
  app->Actions->ShowPicture(File("big.jpg"));
  ProcessEventsUntil([&] { return View().ShowsStandIn(); });
  Release();  // the decode may still run, its picture is not handed over before the event loop
  app->Actions->EffectNegative();
  EXPECT_FALSE(View().ShowsStandIn());
  ASSERT_EQ(View().IEBitmap().Width(), kBigWidth);
  ASSERT_EQ(View().IEBitmap().Height(), kBigHeight);
  // Pixel 2990, 1990 exists only in the full picture, since even a half-size one ends at 1500 x
  // 1000. Its 250 per channel becomes 5 when negated.
  const QImage corner = View().RenderRegion(kBigWidth - 10, kBigHeight - 10, 1, 1);
  ASSERT_FALSE(corner.isNull());
  EXPECT_TRUE(Near(corner.pixel(0, 0), qRgb(5, 5, 5), 8)) << std::hex << corner.pixel(0, 0);  // white, negated
  // The undo entry holds the full picture too.
  app->Actions->UndoStep();
  EXPECT_EQ(View().IEBitmap().Width(), kBigWidth);
  const QImage undone = View().RenderRegion(kBigWidth - 10, kBigHeight - 10, 1, 1);
  EXPECT_TRUE(Near(undone.pixel(0, 0), kQuadrants[1][1], 8)) << std::hex << undone.pixel(0, 0);
}

// The full read is held in each case, so a first look that was wrongly started would have time to
// show.
TEST_F(FirstLookWindowTest, NoFirstLookWhereNoReductionHelps) {
  struct Case {
    const char* file;
    bool autoFit;
    double zoom;
  } cases[] = {
      {"big.png", true, 0},    // no reduced decode exists
      {"small.jpg", true, 0},  // decoded whole at once
      {"big.jpg", false, 100},  // shown at full size: a reduction would not cover it
      {"big.jpg", false, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    View().SetAutoFit(c.autoFit);
    if (!c.autoFit) View().SetZoom(c.zoom);
    app->Actions->ShowPicture(File(c.file));
    // True at once if no first look was started; if one was, the events processed next would
    // deliver it.
    ProcessEventsUntil([&] { return !app->Actions->PictureLoader().FirstLookRunning(); });
    QCoreApplication::processEvents();
    EXPECT_FALSE(View().ShowsStandIn());
    gate_->Open();
    app->Actions->WaitForPicture();
    // Shut only after the picture has arrived, so that this case's read is through and the next
    // one's is held again.
    gate_->Close();
  }
}

// At 25 % the place is exactly 750 x 500: a reduction that covers it with nothing to spare is
// accepted. The full read stays held until TearDown opens the gate.
TEST_F(FirstLookWindowTest, ZoomedOutWithoutFitGetsTheReductionOfItsZoom) {
  View().SetAutoFit(false);
  View().SetZoom(25);
  app->Actions->ShowPicture(File("big.jpg"));
  ProcessEventsUntil([&] { return View().ShowsStandIn(); });
  EXPECT_EQ(View().IEBitmap().Width(), kBigWidth / 4);
  EXPECT_DOUBLE_EQ(View().Zoom(), 25.0);
  EXPECT_EQ(View().PictureScreenRect().size(), QSize(kBigWidth / 4, kBigHeight / 4));
}

// The big file's read is still at the gate when b.bmp arrives. It is released only then, and the
// wait for idle gives the older request its chance to show up late.
TEST_F(FirstLookWindowTest, NewerNavigationStopsBothAndNeitherShows) {
  QStringList captions;
  QObject::connect(app->Form2, &QWidget::windowTitleChanged, app->Form2, [&](const QString& t) { captions << t; });
  app->Actions->ShowPicture(File("big.jpg"));
  app->Actions->ShowPicture(QString::fromStdString(pics.File("b.bmp")));
  ProcessEventsUntil([&] { return !app->Actions->PictureLoading(); });
  Release();
  WaitUntilIdle();
  EXPECT_FALSE(View().ShowsStandIn());
  EXPECT_EQ(View().IEBitmap().Width(), 20);
  // A single caption shows that neither the first look nor the full decode of big.jpg ever reached
  // the window.
  ASSERT_EQ(captions.size(), 1) << captions.join(" | ").toStdString();
  EXPECT_TRUE(captions[0].startsWith("b.bmp - 20x10")) << captions[0].toStdString();
}

// After the stop there is no full picture to wait for. The command must drop the reduced one
// instead of working on it, leaving an empty view and nothing to undo.
TEST_F(FirstLookWindowTest, FirstLookWhoseDecodeWasStoppedIsNoPictureForCommands) {
  app->Actions->ShowPicture(File("big.jpg"));
  ProcessEventsUntil([&] { return View().ShowsStandIn(); });
  app->Actions->ShowPicture(QString());  // no file: the decode stops, nothing takes its place
  Release();
  app->Actions->EffectNegative();
  EXPECT_FALSE(View().ShowsStandIn());
  EXPECT_EQ(View().IEBitmap().Width(), 0);
  EXPECT_EQ(app->Actions->EditHistory().UndoCount(), 0);
}

}  // namespace
}  // namespace velmora
