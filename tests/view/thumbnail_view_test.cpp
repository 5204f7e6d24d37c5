// The thumbnail grid: filling from a folder, thumbnails made on the pool, the freedesktop
// cache, selection by mouse and keys, painting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "imageio/pictureio.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "view/TThumbnailView.h"
#include "view/thumbnail_cache.h"

namespace velmora {
namespace {

// Drives the thumbnail widget with real files, from filling to painting. ThumbFolder writes a few
// pictures and a private cache folder, so a test can fill one view after another and tell from the
// decode and hit counts where the thumbnails came from. ThumbGrid switches the cache off and uses
// seven entries to test selection, keys, mouse and painting. Thumbnails are delivered through the
// event loop, so a test has to wait for them before it looks at sizes or pixels. An application
// object must exist before a view is constructed.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Returns void because ASSERT_FALSE needs that. A failed assertion leaves only this function, so
// the calling test carries on unless it checks for itself.
void WriteSolid(const std::string& path, int w, int h, QRgb colour) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // ie24Bgr stores blue first, so the channels are written in reverse order, three bytes per
      // pixel.
      row[x * 3] = uint8_t(qBlue(colour));
      row[x * 3 + 1] = uint8_t(qGreen(colour));
      row[x * 3 + 2] = uint8_t(qRed(colour));
    }
  }
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

// Compares channel by channel, because JPEG and scaling may shift a colour slightly. A difference
// of 12 in all three channels passes, 13 in one does not.
bool Near(QRgb a, QRgb b, int tolerance = 12) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct Picture {
  const char* name;
  int w, h;
  QRgb colour;
};
// The sizes cover the scaling cases for a 96 x 96 cell: red becomes 96 x 48, green 48 x 96, blue
// 96 x 72, and grey stays 30 x 30 because it already fits.
const Picture kPictures[] = {
    {"red.bmp", 200, 100, qRgb(255, 0, 0)},
    {"green.png", 60, 120, qRgb(0, 200, 0)},
    {"blue.jpg", 1600, 1200, qRgb(0, 0, 255)},
    {"grey.tga", 30, 30, qRgb(128, 128, 128)},
};

// A folder of engine-written pictures plus things that must not show up.
class ThumbFolder : public ::testing::Test {
 protected:
  // The application is created here, before a test body constructs its view.
  void SetUp() override {
    test::EnsureQtApp();
    for (const Picture& p : kPictures) WriteSolid(pics.File(p.name), p.w, p.h, p.colour);
    test::WriteFileBytes(pics.File("notes.txt"), {'h', 'i'});
    // A folder with a picture's extension, so filtering by name alone would let it in.
    std::filesystem::create_directory(pics.File("folder.png"));
    // A valid picture, so only its leading dot keeps it out of the view.
    WriteSolid(pics.File(".hidden.bmp"), 8, 8, qRgb(1, 1, 1));
    cacheRoot = Q(cache.File("thumbnails"));
  }
  // Looks the entry up by full path, so the tests do not depend on the order in which the view
  // lists the folder. Returns -1 when the file is not listed, which some tests expect.
  int IndexOf(const TThumbnailView& view, const std::string& name) const {
    for (int i = 0; i < view.Count(); ++i)
      if (view.FileName(i) == Q(pics.File(name))) return i;
    return -1;
  }
  // The cache root is set before the fill, so the thumbnails it requests use the test's own cache.
  // It does not wait: the caller does that, or looks at the pending state first.
  void Fill(TThumbnailView& view) {
    view.SetCacheRoot(cacheRoot);
    view.resize(400, 300);
    view.FillFromFolder(Q(pics.Path().string()));
  }
  test::TempDir pics, cache;
  QString cacheRoot;
};

TEST_F(ThumbFolder, ShowsOneThumbnailPerKnownFileLookingLikeThePicture) {
  TThumbnailView view;
  // Connected before the fill, so the signal cannot be missed.
  QSignalSpy all(&view, &TThumbnailView::AllThumbnailsLoaded);
  Fill(view);
  ASSERT_EQ(view.Count(), int(std::size(kPictures)));
  // The fill returned before any thumbnail arrived: they come through the event loop.
  EXPECT_EQ(view.PendingCount(), view.Count());
  EXPECT_FALSE(view.IsThumbnailReady(0));
  EXPECT_EQ(IndexOf(view, "notes.txt"), -1);
  EXPECT_EQ(IndexOf(view, "folder.png"), -1);
  EXPECT_EQ(IndexOf(view, ".hidden.bmp"), -1);

  // Runs the event loop until nothing is pending or 20 seconds have passed. A plain loop on the
  // count would never let the results in.
  QTRY_COMPARE_WITH_TIMEOUT(view.PendingCount(), 0, 20000);
  EXPECT_EQ(all.count(), 1);
  for (const Picture& p : kPictures) {
    const int i = IndexOf(view, p.name);
    ASSERT_GE(i, 0) << p.name;
    EXPECT_EQ(view.Caption(i), p.name);
    EXPECT_EQ(view.CaptionBackground(i), QColor(208, 239, 239));
    ASSERT_TRUE(view.IsThumbnailReady(i)) << p.name;
    const QImage t = view.Thumbnail(i);
    // scaled() also enlarges, and would turn 30 x 30 into 96 x 96. The next line therefore expects
    // a picture that already fits to keep its own size.
    const QSize expected = QSize(p.w, p.h).scaled(96, 96, Qt::KeepAspectRatio);
    EXPECT_EQ(t.size(), p.w <= 96 && p.h <= 96 ? QSize(p.w, p.h) : expected) << p.name;
    EXPECT_TRUE(Near(t.pixel(t.width() / 2, t.height() / 2), p.colour)) << p.name;
  }
  EXPECT_EQ(view.DecodeCount(), int(std::size(kPictures)));
  EXPECT_EQ(view.CacheHitCount(), 0);
}

TEST_F(ThumbFolder, CacheEntriesAreWrittenAndReusedAndAChangedFileIsRemade) {
  {
    // The inner scope destroys this view before the next one is made, so the second view can only
    // get its thumbnails from the files on disk.
    TThumbnailView first;
    Fill(first);
    ASSERT_TRUE(first.WaitForThumbnails(20000));
    EXPECT_EQ(first.DecodeCount(), int(std::size(kPictures)));
  }
  for (const Picture& p : kPictures) {
    const QString path = Q(pics.File(p.name));
    const QString entry = thumbcache::CachePath(cacheRoot, thumbcache::SizeClass::Normal, path);
    ASSERT_TRUE(QFile::exists(entry)) << p.name;
    const QImage stored(entry);
    EXPECT_EQ(stored.text("Thumb::URI"), "file://" + path);
    EXPECT_EQ(stored.text("Thumb::MTime").toLongLong(), *thumbcache::FileMTime(path));
    // At most 128 on the longer side; small pictures are not enlarged.
    EXPECT_EQ(stored.size(), QSize(p.w, p.h).boundedTo(QSize(p.w, p.h).scaled(128, 128, Qt::KeepAspectRatio)))
        << p.name;
  }
  // No entry for the hidden or unknown files.
  EXPECT_EQ(QDir(cacheRoot + "/normal").entryList(QDir::Files).size(), qsizetype(std::size(kPictures)));

  {
    TThumbnailView second;
    Fill(second);
    ASSERT_TRUE(second.WaitForThumbnails(20000));
    // No decode and a hit for each picture: the second view lives entirely from the entries the
    // first one wrote.
    EXPECT_EQ(second.DecodeCount(), 0);
    EXPECT_EQ(second.CacheHitCount(), int(std::size(kPictures)));
    const int red = IndexOf(second, "red.bmp");
    EXPECT_TRUE(Near(second.Thumbnail(red).pixel(10, 10), qRgb(255, 0, 0)));
  }

  // Rewritten in another colour with a later time: only that one is decoded again.
  const std::string red = pics.File("red.bmp");
  WriteSolid(red, 200, 100, qRgb(255, 255, 0));
  // The time is moved explicitly, because a rewrite straight after the first write could leave it
  // the same at the cache's resolution and the old red entry would still match.
  std::filesystem::last_write_time(red, std::filesystem::last_write_time(red) + std::chrono::seconds(10));
  TThumbnailView third;
  Fill(third);
  ASSERT_TRUE(third.WaitForThumbnails(20000));
  EXPECT_EQ(third.DecodeCount(), 1);
  EXPECT_EQ(third.CacheHitCount(), int(std::size(kPictures)) - 1);
  EXPECT_TRUE(Near(third.Thumbnail(IndexOf(third, "red.bmp")).pixel(10, 10), qRgb(255, 255, 0)));
}

TEST_F(ThumbFolder, AnotherProgramsThumbnailIsReused) {
  // A cache entry made by ImageMagick for red.bmp, but magenta: seeing magenta proves reuse.
  const QString path = Q(pics.File("red.bmp"));
  const QString entry = thumbcache::CachePath(cacheRoot, thumbcache::SizeClass::Normal, path);
  // convert does not create missing folders, so the class folder has to be there first.
  ASSERT_TRUE(QDir().mkpath(cacheRoot + "/normal"));
  // The URI and time must be exactly those of red.bmp, or the entry would be refused. PNG24 makes
  // ImageMagick write true colour, where it might otherwise store a one-colour image with a
  // palette.
  const std::string command = "convert -size 128x64 xc:magenta -set Thumb::URI " +
                              test::Quote(thumbcache::FileUri(path).toStdString()) + " -set Thumb::MTime " +
                              std::to_string(*thumbcache::FileMTime(path)) + " " +
                              test::Quote("PNG24:" + entry.toStdString());
  ASSERT_EQ(test::RunCommand(command), 0);
  TThumbnailView view;
  Fill(view);
  ASSERT_TRUE(view.WaitForThumbnails(20000));
  const QImage t = view.Thumbnail(IndexOf(view, "red.bmp"));
  // The 128 x 64 entry is scaled again for the 96 x 96 cell, by 0.75.
  EXPECT_EQ(t.size(), QSize(96, 48));
  EXPECT_TRUE(Near(t.pixel(48, 24), qRgb(255, 0, 255)));
  EXPECT_EQ(view.CacheHitCount(), 1);
}

TEST_F(ThumbFolder, LargeCellsUseTheLargeCacheAndNoCacheMeansNoFiles) {
  {
    TThumbnailView view;
    // The longer side, 200, is over 128 and so selects the Large class. It is set before the fill,
    // so no thumbnails are made for the default size and the normal folder never appears.
    view.SetThumbSize(200, 150);
    Fill(view);
    ASSERT_TRUE(view.WaitForThumbnails(20000));
    const QString blue = Q(pics.File("blue.jpg"));
    const QImage stored(thumbcache::CachePath(cacheRoot, thumbcache::SizeClass::Large, blue));
    // The entry is made for the class and not for the cell: 1600 x 1200 is stored at 256 x 192 and
    // then shown at 200 x 150.
    EXPECT_EQ(stored.size(), QSize(256, 192));
    EXPECT_EQ(view.Thumbnail(IndexOf(view, "blue.jpg")).size(), QSize(200, 150));
    EXPECT_FALSE(QDir(cacheRoot + "/normal").exists());
  }
  TThumbnailView off;
  off.resize(400, 300);
  off.SetCacheRoot(QString());
  off.FillFromFolder(Q(pics.Path().string()));
  ASSERT_TRUE(off.WaitForThumbnails(20000));
  EXPECT_EQ(off.DecodeCount(), int(std::size(kPictures)));
  EXPECT_TRUE(off.IsThumbnailReady(IndexOf(off, "blue.jpg")));
}

TEST_F(ThumbFolder, PicturesInsideTheCacheFolderAreShownButNotCached) {
  // Browse the cache's own folder of thumbnails.
  {
    TThumbnailView view;
    Fill(view);
    ASSERT_TRUE(view.WaitForThumbnails(20000));
  }
  const QString normal = cacheRoot + "/normal";
  // Taken before browsing, so the comparison at the end shows that viewing the cache folder added
  // no thumbnails of thumbnails to it.
  const QStringList before = QDir(normal).entryList(QDir::Files);
  TThumbnailView inside;
  inside.SetCacheRoot(cacheRoot);
  inside.FillFromFolder(normal);
  ASSERT_EQ(inside.Count(), before.size());
  ASSERT_TRUE(inside.WaitForThumbnails(20000));
  EXPECT_TRUE(inside.IsThumbnailReady(0));
  EXPECT_EQ(QDir(normal).entryList(QDir::Files), before);
}

TEST_F(ThumbFolder, ABrokenFileFailsWithoutStoppingTheOthers) {
  // The extension gets the file listed, but the content is no JPEG, so the failure comes only when
  // it is decoded.
  test::WriteFileBytes(pics.File("broken.jpg"), std::vector<uint8_t>(300, 0x5A));
  TThumbnailView view;
  Fill(view);
  // A failed entry counts as finished too, otherwise this wait would run into its timeout.
  ASSERT_TRUE(view.WaitForThumbnails(20000));
  const int broken = IndexOf(view, "broken.jpg");
  ASSERT_GE(broken, 0);
  EXPECT_TRUE(view.IsThumbnailFailed(broken));
  EXPECT_TRUE(view.Thumbnail(broken).isNull());
  EXPECT_TRUE(view.IsThumbnailReady(IndexOf(view, "red.bmp")));
  // A failed read leaves no thumbnail entry, but a failure entry, so the next visit does
  // not read it again.
  const QString brokenPath = Q(pics.File("broken.jpg"));
  EXPECT_FALSE(QFile::exists(thumbcache::CachePath(cacheRoot, thumbcache::SizeClass::Normal, brokenPath)));
  EXPECT_TRUE(thumbcache::IsKnownFailure(cacheRoot, brokenPath));
  {
    TThumbnailView again;
    Fill(again);
    ASSERT_TRUE(again.WaitForThumbnails(20000));
    // The good pictures come from their entries and the broken one from its failure entry, so
    // nothing is decoded at all.
    EXPECT_EQ(again.DecodeCount(), 0);
    EXPECT_TRUE(again.IsThumbnailFailed(IndexOf(again, "broken.jpg")));
  }
  // Repaired (a later MTime): read again and shown.
  WriteSolid(pics.File("broken.jpg"), 64, 48, qRgb(0, 0, 255));
  // The failure entry belongs to the file's old time. Moving the time on makes it stale, so the
  // file gets a new attempt.
  std::filesystem::last_write_time(pics.File("broken.jpg"),
                                   std::filesystem::last_write_time(pics.File("broken.jpg")) + std::chrono::seconds(10));
  TThumbnailView repaired;
  Fill(repaired);
  ASSERT_TRUE(repaired.WaitForThumbnails(20000));
  EXPECT_EQ(repaired.DecodeCount(), 1);
  EXPECT_TRUE(repaired.IsThumbnailReady(IndexOf(repaired, "broken.jpg")));
  EXPECT_FALSE(thumbcache::IsKnownFailure(cacheRoot, brokenPath));
}

TEST_F(ThumbFolder, ClearingDropsThumbnailsStillBeingMade) {
  TThumbnailView view;
  view.SetCacheRoot(QString());
  // The largest picture takes longest to decode, so its thumbnail is likely still in the making
  // when the view is cleared.
  view.AppendFile(Q(pics.File("blue.jpg")), "blue");
  view.Clear();
  // Takes index 0, which the cleared entry had before. A late result matched by index alone would
  // put the blue thumbnail here, and the colour check at the end would show it.
  view.AppendFile(Q(pics.File("red.bmp")), "red");
  ASSERT_TRUE(view.WaitForThumbnails(20000));
  // Let a late result of the cleared entry arrive, if one was on its way.
  QTest::qWait(50);
  ASSERT_EQ(view.Count(), 1);
  EXPECT_EQ(view.Caption(0), "red");
  EXPECT_TRUE(Near(view.Thumbnail(0).pixel(5, 5), qRgb(255, 0, 0)));
}

TEST_F(ThumbFolder, SizeChangeRemakesThumbnails) {
  TThumbnailView view;
  Fill(view);
  ASSERT_TRUE(view.WaitForThumbnails(20000));
  view.SetThumbSize(48, 48);
  // The old thumbnails are dropped at once, so the whole view is pending again before the event
  // loop runs.
  EXPECT_EQ(view.PendingCount(), view.Count());
  ASSERT_TRUE(view.WaitForThumbnails(20000));
  EXPECT_EQ(view.Thumbnail(IndexOf(view, "blue.jpg")).size(), QSize(48, 36));
  // Each side is raised to at least 8 on its own, so 1 and 0 both become 8.
  view.SetThumbSize(1, 0);
  EXPECT_EQ(view.ThumbWidth(), 8);
  EXPECT_EQ(view.ThumbHeight(), 8);
}

// --- selection and keys -------------------------------------------------------------------

// Constructed before the view, so the application exists when the widget is made.
struct AppFirst {
  AppFirst() { test::EnsureQtApp(); }
};

class ThumbGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    view.SetCacheRoot(QString());
    // These files are never written. Their thumbnails cannot be made, but layout, selection and
    // keys need only the entries.
    for (int i = 0; i < 7; ++i) view.AppendFile(Q(dir.File("p" + std::to_string(i) + ".bmp")), "p");
    // Room for exactly three columns.
    const int cell = view.CellRect(0).width();
    // A left margin of 6, three cells with a gap of 6 after each, and 3 pixels to spare, which is
    // too little for a fourth column. With a cell 100 wide this would be 6 + 318 + 3 = 327.
    view.resize(6 + 3 * (cell + 6) + 3, 400);
    view.show();
  }
  // Members are constructed in the order they are declared, so this one must stay above the view.
  // Qt cannot make a widget without an application.
  AppFirst app;
  test::TempDir dir;
  TThumbnailView view;
};

TEST_F(ThumbGrid, SelectionRaisesTheEventWithTheFileAndIgnoresOutOfRange) {
  ASSERT_EQ(view.ColumnCount(), 3);
  QSignalSpy selected(&view, &TThumbnailView::ThumbnailSelected);
  EXPECT_EQ(view.SelectedIndex(), -1);
  view.SetSelectedIndex(4);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toInt(), 4);
  EXPECT_EQ(selected[0][1].toString(), Q(dir.File("p4.bmp")));
  // The valid indexes are 0 to 6. An index outside them is ignored and does not clear the
  // selection, not even -1, so 4 stays selected.
  for (int bad : {-1, 7, 100}) view.SetSelectedIndex(bad);
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(view.SelectedIndex(), 4);
  EXPECT_EQ(view.FileName(7), QString());
}

TEST_F(ThumbGrid, ArrowsMoveInTheGridAndStopAtTheEnds) {
  ASSERT_EQ(view.ColumnCount(), 3);
  struct Step { Qt::Key key; int expected; };
  // From nothing selected; 7 entries in rows of 3: 0 1 2 / 3 4 5 / 6.
  const Step steps[] = {
      {Qt::Key_Right, 0}, {Qt::Key_Right, 1}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4},
      {Qt::Key_Left, 3},  {Qt::Key_Down, 6},  {Qt::Key_Right, 6}, {Qt::Key_Up, 3},
      {Qt::Key_Home, 0},  {Qt::Key_Left, 0},  {Qt::Key_Up, 0},   {Qt::Key_End, 6},
  };
  QSignalSpy selected(&view, &TThumbnailView::ThumbnailSelected);
  int moves = 0, previous = -1;
  // Down from 4 would lead to 7, which does not exist, so the selection stays and does not jump to
  // 6. From 3 the same key reaches 6. Left and Right follow the index order and stop at 0 and 6.
  for (const Step& s : steps) {
    QTest::keyClick(&view, s.key);
    EXPECT_EQ(view.SelectedIndex(), s.expected) << "key " << s.key;
    // Starting from -1 for no selection, eight of the twelve steps change the index, so eight
    // signals are expected.
    if (s.expected != previous) ++moves;
    previous = s.expected;
  }
  // A key that cannot move raises no event.
  EXPECT_EQ(selected.count(), moves);
}

TEST_F(ThumbGrid, ClickSelectsAndDoubleClickReportsTheEntry) {
  QSignalSpy selected(&view, &TThumbnailView::ThumbnailSelected);
  QSignalSpy doubled(&view, &TThumbnailView::ThumbnailDoubleClicked);
  const QPoint centre5 = view.CellRect(5).center();
  EXPECT_EQ(view.IndexAt(centre5), 5);
  // CellRect and IndexAt work in viewport coordinates, so the click has to go to the viewport and
  // not to the view itself.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre5);
  EXPECT_EQ(view.SelectedIndex(), 5);
  ASSERT_EQ(selected.count(), 1);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.CellRect(2).center());
  ASSERT_EQ(doubled.count(), 1);
  EXPECT_EQ(doubled[0][0].toInt(), 2);
  EXPECT_EQ(doubled[0][1].toString(), Q(dir.File("p2.bmp")));
  EXPECT_EQ(view.SelectedIndex(), 2);
  // Between cells and below the last one nothing is hit.
  const QRect c0 = view.CellRect(0), c1 = view.CellRect(1);
  EXPECT_EQ(view.IndexAt(QPoint((c0.right() + c1.left()) / 2, c0.center().y())), -1);
  // Entry 6 is alone in the third row. One cell width plus the gap to its right is the place an
  // entry 7 would take.
  EXPECT_EQ(view.IndexAt(view.CellRect(6).center() + QPoint(view.CellRect(6).width() + 6, 0)), -1);
}

TEST_F(ThumbGrid, PaintsFrameCaptionAndThumbnail) {
  test::TempDir pics;
  WriteSolid(pics.File("red.bmp"), 40, 40, qRgb(255, 0, 0));
  view.Clear();
  view.AppendFile(Q(pics.File("red.bmp")), "red.bmp", QColor(208, 239, 239));
  // The same file under another caption and colour, so differences between the two cells come from
  // selection and caption alone.
  view.AppendFile(Q(pics.File("red.bmp")), "other", QColor(10, 20, 30));
  view.SetSelectionColor(QColor(0, 255, 0));
  ASSERT_TRUE(view.WaitForThumbnails(20000));
  view.SetSelectedIndex(0);
  const QImage shot = view.viewport()->grab().toImage();
  const QRect cell = view.CellRect(0);
  // The 2-pixel frame along the cell's edges, only on the selected cell.
  EXPECT_EQ(QColor(shot.pixel(cell.left(), cell.center().y())), QColor(0, 255, 0));
  EXPECT_EQ(QColor(shot.pixel(cell.left() + 1, cell.center().y())), QColor(0, 255, 0));
  // The third pixel must not be green, which fixes the frame's width at exactly two.
  EXPECT_NE(QColor(shot.pixel(cell.left() + 2, cell.center().y())), QColor(0, 255, 0));
  EXPECT_NE(QColor(shot.pixel(view.CellRect(1).left(), view.CellRect(1).center().y())), QColor(0, 255, 0));
  // The thumbnail centred in its box, the caption strip at the bottom in its colour.
  const int thumbCentreY = cell.top() + 4 + 48;
  // The thumbnail box begins 4 pixels inside the cell and is 96 high, so its middle is 48 further
  // down. The 40 x 40 picture is not enlarged but covers that point.
  EXPECT_EQ(QColor(shot.pixel(cell.center().x(), thumbCentreY)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(cell.left() + 5, cell.bottom() - 6)), QColor(208, 239, 239));
  const QRect cell1 = view.CellRect(1);
  EXPECT_EQ(QColor(shot.pixel(cell1.left() + 5, cell1.bottom() - 6)), QColor(10, 20, 30));
}

TEST_F(ThumbGrid, SoftShadowFallsToTheLowerRightOfTheThumbnail) {
  test::TempDir pics;
  WriteSolid(pics.File("red.bmp"), 40, 40, qRgb(255, 0, 0));
  view.Clear();
  view.AppendFile(Q(pics.File("red.bmp")), "red.bmp");
  ASSERT_TRUE(view.WaitForThumbnails(20000));
  const QRect cell = view.CellRect(0);
  QRect picture(QPoint(0, 0), view.Thumbnail(0).size());
  // Repeats the view's own centring in the box, so the sample points follow the painted picture
  // instead of fixed coordinates.
  picture.moveCenter(QRect(cell.left() + 4, cell.top() + 4, view.ThumbWidth(), view.ThumbHeight()).center());
  // All four points lie 2 pixels outside the picture. A 40 x 40 picture leaves about 28 free
  // pixels on each side of the 96 box, so they stay inside it.
  const QPoint right(picture.right() + 2, picture.center().y()), below(picture.center().x(), picture.bottom() + 2);
  const QPoint left(picture.left() - 2, picture.center().y()), above(picture.center().x(), picture.top() - 2);
  view.SetSoftShadow(false);
  const QImage plain = view.viewport()->grab().toImage();
  view.SetSoftShadow(true);
  const QImage shadowed = view.viewport()->grab().toImage();
  // Taken from the palette, because the background depends on the style and need not be white.
  const QColor base = view.palette().color(QPalette::Base);
  // Without the shadow all four points show plain background, so any darkening in the second image
  // comes from the shadow.
  for (const QPoint& p : {right, below, left, above}) EXPECT_EQ(QColor(plain.pixel(p)), base) << p.x() << "," << p.y();
  for (const QPoint& p : {right, below}) {
    const QColor c(shadowed.pixel(p));
    EXPECT_LT(c.lightness(), base.lightness()) << p.x() << "," << p.y();
  }
  for (const QPoint& p : {left, above}) EXPECT_EQ(QColor(shadowed.pixel(p)), base) << p.x() << "," << p.y();
  // The shadow is painted behind the picture and must not tint it.
  EXPECT_EQ(QColor(shadowed.pixel(picture.center())), QColor(255, 0, 0));
}

}  // namespace
}  // namespace velmora
