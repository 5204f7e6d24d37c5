// Thumbnails of pictures stored turned: upright by their orientation (JPEG Exif, PNG eXIf,
// TIFF tag), stored as they are with the setting off, and the shared cache, which holds
// upright thumbnails, never gives an upright one to a view that wants the stored pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

#include "support/qt_app.h"
#include "support/test_support.h"
#include "view/TThumbnailView.h"
#include "view/thumbnail_cache.h"

namespace velmora {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

class ThumbUpright : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    if (!test::HaveTool("exiftool") || !test::HaveTool("convert")) GTEST_SKIP() << "exiftool or ImageMagick missing";
    // 64 x 32, red left half and blue right half, stored turned: orientation 6 shows the
    // stored left column on top.
    for (const char* name : {"turned.jpg", "turned.png", "turned.tif"}) {
      const std::string file = pics.File(name);
      ASSERT_EQ(test::RunCommand("convert -size 64x32 xc:blue -fill red -draw 'rectangle 0,0 31,31' " +
                                 test::Quote(file) + " && exiftool -q -overwrite_original -Orientation#=6 " +
                                 test::Quote(file) + " >/dev/null 2>&1"),
                0);
    }
    ASSERT_EQ(test::RunCommand("convert -size 40x20 xc:red " + test::Quote(pics.File("plain.png"))), 0);
    cacheRoot = Q(cache.File("thumbnails"));
  }
  void Fill(TThumbnailView& view, bool upright) {
    view.SetUpright(upright);
    view.SetCacheRoot(cacheRoot);
    view.resize(400, 300);
    view.FillFromFolder(Q(pics.Path().string()));
    ASSERT_TRUE(view.WaitForThumbnails(20000));
  }
  QImage ThumbOf(TThumbnailView& view, const char* name) {
    for (int i = 0; i < view.Count(); ++i)
      if (view.FileName(i) == Q(pics.File(name))) return view.Thumbnail(i);
    return {};
  }
  test::TempDir pics, cache;
  QString cacheRoot;
};

TEST_F(ThumbUpright, TurnedPicturesGetUprightThumbnailsAndCacheEntries) {
  TThumbnailView view;
  Fill(view, true);
  for (const char* name : {"turned.jpg", "turned.png", "turned.tif"}) {
    SCOPED_TRACE(name);
    const QImage t = ThumbOf(view, name);
    ASSERT_EQ(t.size(), QSize(32, 64));
    EXPECT_TRUE(IsRed(t.pixel(16, 8)));
    EXPECT_TRUE(IsBlue(t.pixel(16, 56)));
    const QImage entry(thumbcache::CachePath(cacheRoot, thumbcache::SizeClass::Normal, Q(pics.File(name))));
    EXPECT_EQ(entry.size(), QSize(32, 64));
  }
}

TEST_F(ThumbUpright, WithTheSettingOffTheStoredPixelsAreShownAndTheCacheIsPassedBy) {
  {
    TThumbnailView upright;
    Fill(upright, true);  // fills the cache with upright thumbnails
  }
  TThumbnailView stored;
  Fill(stored, false);
  for (const char* name : {"turned.jpg", "turned.png", "turned.tif"}) {
    SCOPED_TRACE(name);
    const QImage t = ThumbOf(stored, name);
    ASSERT_EQ(t.size(), QSize(64, 32));
    EXPECT_TRUE(IsRed(t.pixel(8, 16)));
    EXPECT_TRUE(IsBlue(t.pixel(56, 16)));
  }
  // The picture stored upright still comes from the cache, the turned ones are decoded.
  EXPECT_EQ(stored.CacheHitCount(), 1);
  EXPECT_EQ(stored.DecodeCount(), 3);
  // Switched on again: upright, and from the cache.
  stored.SetUpright(true);
  ASSERT_TRUE(stored.WaitForThumbnails(20000));
  EXPECT_EQ(ThumbOf(stored, "turned.jpg").size(), QSize(32, 64));
  EXPECT_EQ(stored.DecodeCount(), 3);
}

}  // namespace
}  // namespace velmora
