/*
 * Checks that neighbouring pictures are decoded in the background and that such a decode is shown
 * only while the file, the read settings and the view resolution still match. The first tests
 * drive the viewer through its actions and count finished reads by file name, so a count that
 * stays the same after a step means the cache served it. The later ones use the loader alone with
 * two registered formats, one held at a gate and one whose data fails, so that a request can meet
 * a preload at a known moment.
 */
#include <QSignalSpy>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "app/preload_cache.h"
#include "ui/shell_list_model.h"
#include "ui/viewer_fixture.h"

namespace velmora {
namespace {

// Counts the reads the loader's workers finished, by file name.
class ReadCounter {
 public:
  // Only reads finished after this point are counted, so a test makes the counter before the idle
  // wait it wants covered. The connection is bound to context_ and ends with the counter, while
  // the loader lives on.
  explicit ReadCounter(TPictureLoader& loader) {
    QObject::connect(&loader, &TPictureLoader::ReadFinished, &context_,
                     [this](const QString& file) { ++reads_[QFileInfo(file).fileName()]; });
  }
  int operator[](const char* name) const {
    auto it = reads_.find(name);
    return it == reads_.end() ? 0 : it->second;
  }

 private:
  QObject context_;
  std::map<QString, int> reads_;
};

class PreloadTest : public test::ViewerFixture {
 protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    WriteThreePictures();
  }
  // Waits first, since a picture that did not come from the cache may still be decoding.
  QRgb ShownColour() {
    Actions().WaitForPicture();
    return View().RenderRegion(0, 0, 1, 1).pixel(0, 0);
  }
  TPictureLoader& Loader() { return Actions().PictureLoader(); }
};

TEST_F(PreloadTest, SteppingShowsTheNeighbourDecodedAheadWithoutASecondDecode) {
  Start();
  // Made before the first idle wait: the read that shows a.bmp has to be counted too, or the 2
  // expected for it below would be 1.
  ReadCounter reads(Loader());
  WaitUntilIdle();
  EXPECT_EQ(Shown(), "a.bmp");
  EXPECT_EQ(reads["b.bmp"], 1);  // the next one, decoded ahead; a.bmp has no previous
  EXPECT_EQ(reads["c.bmp"], 0);

  Actions().NextPicture();
  EXPECT_EQ(Shown(), "b.bmp");
  EXPECT_EQ(View().IEBitmap().Width(), 20);
  EXPECT_EQ(ShownColour(), qRgb(0, 255, 0));
  EXPECT_TRUE(Viewer().windowTitle().startsWith("b.bmp - 20x10 - ")) << Viewer().windowTitle().toStdString();
  WaitUntilIdle();
  EXPECT_EQ(reads["b.bmp"], 1);  // shown from the cache
  EXPECT_EQ(reads["c.bmp"], 1);  // now the next
  EXPECT_EQ(reads["a.bmp"], 2);  // shown first, and now decoded ahead as the previous

  // Both ways.
  Actions().PreviousPicture();
  EXPECT_EQ(Shown(), "a.bmp");
  EXPECT_EQ(ShownColour(), qRgb(255, 0, 0));
  WaitUntilIdle();
  EXPECT_EQ(reads["a.bmp"], 2);
  // The record is the one a read of the file gives.
  TPictureIO direct;
  direct.LoadFromFile(pics.File("a.bmp"));
  EXPECT_EQ(app->PictureIO1->Params().DescriptionText(), direct.Params().DescriptionText());
  EXPECT_EQ(app->PictureIO1->Params().FileName, direct.Params().FileName);
}

TEST_F(PreloadTest, FileChangedAfterItWasDecodedAheadIsShownAsItIsNow) {
  struct Case {
    const char* what;
    int width, height;
    TIEBgr colour;
    QRgb shown;
  } cases[] = {
      {"another size", 25, 12, MakeBgr(255, 255, 0), qRgb(255, 255, 0)},
      {"the same size", 20, 10, MakeBgr(0, 0, 0), qRgb(0, 0, 0)},
  };
  Start();
  ReadCounter reads(Loader());
  // Runs on through both cases with two reads in each, one ahead and one for the show: 1 and 2,
  // then 3 and 4.
  int readsOfB = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Browser().SetListSelectedIndex(0);
    Actions().ShowPicture(Path("a.bmp"));
    WaitUntilIdle();
    ASSERT_EQ(reads["b.bmp"], ++readsOfB);  // decoded ahead
    // Written only after the idle wait, so the cached decode belongs to the old file.
    test::WriteColourPicture(pics.File("b.bmp"), c.width, c.height, c.colour);
    Actions().NextPicture();
    EXPECT_EQ(Shown(), "b.bmp");
    EXPECT_EQ(View().IEBitmap().Width(), c.width);
    EXPECT_EQ(ShownColour(), c.shown);
    WaitUntilIdle();
    EXPECT_EQ(reads["b.bmp"], ++readsOfB);  // decoded again
  }
}

// The file stays the same here; what changes is how it would be read. A decode made with the old
// pixel format or page index no longer matches, so one more read follows.
TEST_F(PreloadTest, ChangedReadSettingsOrRecordMakeTheShownPictureAFreshRead) {
  struct Case {
    const char* what;
    std::function<void(TPictureIO&)> change;
  } cases[] = {
      {"pixel format setting", [](TPictureIO& io) { io.NativePixelFormat = !io.NativePixelFormat; }},
      {"page of the record", [](TPictureIO& io) { io.Params().TiffImageIndex += 1; }},
  };
  Start();
  ReadCounter reads(Loader());
  int readsOfB = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Browser().SetListSelectedIndex(0);
    Actions().ShowPicture(Path("a.bmp"));
    WaitUntilIdle();
    ASSERT_EQ(reads["b.bmp"], ++readsOfB);
    c.change(*app->PictureIO1);
    Actions().NextPicture();
    EXPECT_EQ(Shown(), "b.bmp");
    WaitUntilIdle();
    EXPECT_EQ(reads["b.bmp"], readsOfB + 1);  // read again for the show
    // Takes the real count instead of adding 1, so a miss in the first case is not reported again
    // by the second.
    readsOfB = reads["b.bmp"];
  }
}

// 600 bytes for b.bmp against a budget of 500. The budget is set before the first idle wait,
// because with the starting budget b.bmp would be decoded ahead as in the tests above.
TEST_F(PreloadTest, PictureLargerThanTheBudgetIsNotDecodedAhead) {
  Start();
  ReadCounter reads(Loader());
  // b.bmp takes 20 x 10 x 3 bytes once read.
  Loader().SetPreloadBudget(500);
  Browser().SetListSelectedIndex(0);
  Actions().ShowPicture(Path("a.bmp"));
  WaitUntilIdle();
  EXPECT_EQ(reads["b.bmp"], 0);
  EXPECT_EQ(Loader().Preloaded().Count(), 0);
  Actions().NextPicture();
  EXPECT_EQ(Shown(), "b.bmp");  // still shown, decoded when asked for
  EXPECT_EQ(ShownColour(), qRgb(0, 255, 0));
  WaitUntilIdle();
  EXPECT_EQ(reads["b.bmp"], 1);
  // A budget of 0 preloads nothing at all.
  Loader().SetPreloadBudget(0);
  Actions().PreviousPicture();
  WaitUntilIdle();
  EXPECT_EQ(reads["b.bmp"], 1);
  EXPECT_EQ(Loader().Preloaded().Count(), 0);
}

TEST_F(PreloadTest, RunningSlideShowDecodesOnlyTheNextPicture) {
  Start();
  Browser().SetListSelectedIndex(1);
  Actions().ShowPicture(Path("b.bmp"));
  WaitUntilIdle();
  const std::vector<std::string> both = {pics.File("c.bmp"), pics.File("a.bmp")};
  EXPECT_EQ(Loader().Preloaded().Wanted(), both);
  EXPECT_EQ(Loader().Preloaded().Count(), 2);
  Actions().ToggleSlideShow();
  const std::vector<std::string> next = {pics.File("c.bmp")};
  // Checked without a wait: the toggle itself narrows the wanted list, and a.bmp, no longer on it,
  // leaves the cache at once.
  EXPECT_EQ(Loader().Preloaded().Wanted(), next);
  EXPECT_EQ(Loader().Preloaded().Count(), 1);
  Actions().PauseSlideShow();  // Paused: stepping by hand goes both ways again
  EXPECT_EQ(Loader().Preloaded().Wanted(), both);
}

// The first idle wait lets the neighbour of a.bmp be decoded, so the 0 at the end also shows that
// old neighbours are dropped.
TEST_F(PreloadTest, PictureOpenedFromOutsideTheListHasNoNeighboursToDecode) {
  test::TempDir elsewhere;
  test::WriteColourPicture(elsewhere.File("x.bmp"), 8, 8, MakeBgr(1, 2, 3));
  Start();
  ReadCounter reads(Loader());
  WaitUntilIdle();
  Actions().ShowPicture(QString::fromStdString(elsewhere.File("x.bmp")));
  WaitUntilIdle();
  EXPECT_TRUE(Loader().Preloaded().Wanted().empty());
  EXPECT_EQ(Loader().Preloaded().Count(), 0);
}

// --- the loader on its own ---------------------------------------------------------------

constexpr int kGatedType = 4791;
constexpr int kFailingType = 4792;

// A reader that holds its read at the first progress report until the test lets it go.
struct TGate {
  std::atomic<int> entered{0};
  std::promise<void> release;
  // Shared, so several reads can wait on it, and a read that comes after the release passes
  // straight through. It must stay below release, whose future it takes when the gate is built.
  std::shared_future<void> opened = release.get_future().share();
};
// GatedRead has no parameter for test data, so the gate reaches it through this pointer. With null
// a read does not stop.
TGate* gGate = nullptr;

void GatedRead(TIEStream&, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress,
               TIEReadContext& context) {
  params.Width = 6;
  params.Height = 4;
  // A read of the header alone leaves before the gate, so entered counts only full decodes.
  if (context.ParamsOnly) return;
  progress.SetTotal(2);
  if (gGate) {
    ++gGate->entered;
    gGate->opened.wait();
  }
  progress.Report(1);
  // A preload stopped while it was held ends here after the release, with no bitmap allocated.
  if (progress.IsAborting()) return;
  image.Allocate(6, 4, ie24Bgr);
  image.Fill(200);
  progress.Report(2);
}

// A whole header, and data that fails.
void FailingRead(TIEStream&, TIEBitmap&, TIOParamsVals& params, TIEProgressRecord& progress,
                 TIEReadContext& context) {
  params.Width = 6;
  params.Height = 4;
  if (!context.ParamsOnly) progress.Abort("row %d: data ends early", 2);
}

// SetUp runs for each test, but the static is initialised on the first call only, so the two
// formats are registered once in the process.
void RegisterGatedFormatOnce() {
  static const bool done = [] {
    TIEFileFormatInfo info;
    info.FileType = kGatedType;
    info.FullName = "Velmora gated test format";
    info.Extensions = "vgate";
    info.ReadFunction = GatedRead;
    RegisterFileFormat(info);
    info.FileType = kFailingType;
    info.FullName = "Velmora failing-data test format";
    info.Extensions = "vdata";
    info.ReadFunction = FailingRead;
    RegisterFileFormat(info);
    return true;
  }();
  (void)done;
}

class PreloadLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    RegisterGatedFormatOnce();
    for (const char* name : {"x.vgate", "y.vgate", "bad.vdata"}) test::WriteFileBytes(dir.File(name), {'v', 'g'});
    gGate = &gate;
    QObject::connect(&loader, &TPictureLoader::ReadFinished, &loader,
                     [this](const QString& file) { ++reads[QFileInfo(file).fileName().toStdString()]; });
  }
  // Order matters. A read still held would never end, so the gate is opened first; then the loader
  // must come to rest, and only then is the pointer cleared, because the gate dies with the
  // fixture.
  void TearDown() override {
    Open();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return loader.Running() == 0 && !loader.Pending() && !loader.Preloading(); }, 60000));
    gGate = nullptr;
  }
  // Called by tests and again by TearDown. A second set_value on the same promise throws, so the
  // flag makes the later call do nothing.
  void Open() {
    if (!opened) gate.release.set_value();
    opened = true;
  }
  void WaitUntilEntered(int count) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.entered >= count; }, 60000));
  }

  test::TempDir dir;
  TGate gate;
  bool opened = false;
  TPictureLoader loader;
  TPictureIO viewer;
  std::map<std::string, int> reads;
};

// The gate guarantees that the request arrives while the decode is running. Pending turns true and
// Preloading false at once, and one entry at the gate with one finished read shows that the same
// decode went on.
TEST_F(PreloadLoaderTest, RequestForTheFileBeingPreloadedTakesThatDecodeOver) {
  loader.Preload(viewer, 96, 96, {dir.File("x.vgate")});
  WaitUntilEntered(1);
  ASSERT_TRUE(loader.Preloading());
  int width = 0;
  loader.StartFile(viewer, 96, 96, dir.File("x.vgate"), [&](TDecodedPicture& p) { width = p.Bitmap->Width(); });
  EXPECT_TRUE(loader.Pending());
  EXPECT_FALSE(loader.Preloading());
  Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return width != 0; }, 60000));
  EXPECT_EQ(width, 6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loader.Running() == 0; }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(reads["x.vgate"], 1);
  EXPECT_EQ(gate.entered, 1);
}

TEST_F(PreloadLoaderTest, RequestForAnotherFileStopsThePreloadWhichRunsAgainAfterIt) {
  loader.Preload(viewer, 96, 96, {dir.File("x.vgate")});
  WaitUntilEntered(1);
  bool delivered = false;
  loader.StartFile(viewer, 96, 96, dir.File("y.vgate"), [&](TDecodedPicture&) { delivered = true; });
  EXPECT_FALSE(loader.Preloading());  // gave way
  Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return delivered; }, 60000));
  // Once the request is delivered the preload runs again, to its end this time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return loader.Preloaded().Count() == 1; }, 60000));
  // The stopped decode reports its end as well, which makes 2: one read cut short and one whole.
  EXPECT_EQ(reads["x.vgate"], 2);
  int width = 0;
  loader.StartFile(viewer, 96, 96, dir.File("x.vgate"), [&](TDecodedPicture& p) { width = p.Bitmap->Width(); });
  loader.Wait();
  EXPECT_EQ(width, 6);
  EXPECT_EQ(reads["x.vgate"], 2);
  EXPECT_EQ(loader.Preloaded().Count(), 0);
}

// The loader remembers a failure together with the state of the file. A preload is skipped while
// the file is unchanged, a request to show it reads regardless, and a rewrite from 2 to 3 bytes
// allows a new try: 1, 1, 2, 3 reads.
TEST_F(PreloadLoaderTest, FileThatFailsIsNotDecodedAheadAgainUntilItChanges) {
  Open();
  const std::string bad = dir.File("bad.vdata");
  auto settle = [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.Running() == 0 && !loader.Preloading(); }, 60000));
    QCoreApplication::processEvents();
  };
  loader.Preload(viewer, 96, 96, {bad});
  settle();
  EXPECT_EQ(reads["bad.vdata"], 1);
  EXPECT_EQ(loader.Preloaded().Count(), 0);  // a failing read is not kept
  loader.Preload(viewer, 96, 96, {bad});
  settle();
  EXPECT_EQ(reads["bad.vdata"], 1);
  // Shown, it is read and fails with its reason, as without preloading.
  std::string reason;
  loader.StartFile(viewer, 96, 96, bad, [&](TDecodedPicture& p) { reason = p.IO->AbortReason; });
  loader.Wait();
  EXPECT_EQ(reason, "row 2: data ends early");
  settle();
  EXPECT_EQ(reads["bad.vdata"], 2);
  // Written again, it is worth another try.
  test::WriteFileBytes(bad, {'v', 'g', 'x'});
  loader.Preload(viewer, 96, 96, {bad});
  settle();
  EXPECT_EQ(reads["bad.vdata"], 3);
}

TEST_F(PreloadLoaderTest, CacheGivesRoomToTheMoreWantedAndRefusesWhatDoesNotFit) {
  // The widths used below are multiples of 4, so the rows need no padding: 20 gives 60 bytes, 16
  // gives 48, 12 gives 36.
  auto picture = [](int width) {
    TDecodedPicture p;
    p.Bitmap = std::make_unique<TIEBitmap>();
    p.Bitmap->Allocate(width, 1, ie24Bgr);  // width x 3 bytes (rows are padded to 4)
    p.IO = std::make_unique<TPictureIO>();
    return p;
  };
  auto setup = std::make_shared<const TReadSetup>(viewer, 96, 96);
  const TFileStamp stamp = FileStampOf(dir.File("x.vgate"));
  TPreloadCache cache(100);
  // The order is the rank. To make room the cache drops a less wanted picture but not a more
  // wanted one: 60 + 48 is over 100 both times, yet only next pushes previous out.
  cache.Want({"next", "previous"});
  EXPECT_TRUE(cache.Put("previous", stamp, setup, picture(20)));  // 60 bytes
  EXPECT_FALSE(cache.Put("other", stamp, setup, picture(4)));     // not wanted
  EXPECT_FALSE(cache.Put("next", stamp, setup, picture(40)));     // 120: larger than the budget
  EXPECT_TRUE(cache.Put("next", stamp, setup, picture(16)));      // 48: the previous one gives way
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_FALSE(cache.Put("previous", stamp, setup, picture(20)));  // the next one does not
  EXPECT_TRUE(cache.Put("previous", stamp, setup, picture(12)));   // 36 fits beside it
  EXPECT_EQ(cache.Bytes(), 84);
  // Handed out once, only for the file as it was and the same settings.
  TFileStamp changed = stamp;
  changed.ModifiedNs += 1;
  EXPECT_FALSE(cache.Take("previous", changed, viewer, 96, 96));
  EXPECT_FALSE(cache.Take("previous", stamp, viewer, 96, 96));  // dropped by the look above
  // The setup holds the page index as it was when made, so the viewer now differs from it; putting
  // the index back makes the same setup match again.
  viewer.Params().GifImageIndex += 1;
  EXPECT_FALSE(cache.Take("next", stamp, viewer, 96, 96));
  EXPECT_EQ(cache.Count(), 0);
  viewer.Params().GifImageIndex -= 1;
  EXPECT_TRUE(cache.Put("next", stamp, setup, picture(16)));
  EXPECT_FALSE(cache.Take("next", stamp, viewer, 120, 96));  // another view resolution
  EXPECT_TRUE(cache.Put("next", stamp, setup, picture(16)));
  std::optional<TDecodedPicture> taken = cache.Take("next", stamp, viewer, 96, 96);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Bitmap->Width(), 16);
  // Files no longer wanted leave.
  EXPECT_TRUE(cache.Put("previous", stamp, setup, picture(12)));
  cache.Want({"elsewhere"});
  EXPECT_EQ(cache.Count(), 0);
}

}  // namespace
}  // namespace velmora
