// The freedesktop cache files and the thumbnail shrinking, without the widget.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <chrono>
#include <filesystem>

#include "support/test_support.h"
#include "view/thumbnail_cache.h"
#include "view/thumbnail_scale.h"

namespace velmora {
namespace {

using thumbcache::SizeClass;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Masks out the file type bits, so 0600 can be compared directly. A failed stat gives -1, which no
// masked mode can equal.
int ModeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

// The content need not be a picture, because Write is handed the image separately and needs the
// file only for its path and time.
void Touch(const std::string& path, const std::string& text = "x") {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

QImage Solid(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(ThumbnailCache, UriIsPercentEncodedAndNameIsItsMd5) {
  struct Case { QString path; QString uri; };
  // The last case shows the order: dot segments are resolved first, so x/../y/./ becomes y/, and
  // then '#' becomes %23, as it would otherwise start a URI fragment. Non-ASCII letters are
  // encoded byte by byte from UTF-8, so ä gives %C3%A4.
  const Case cases[] = {
      {"/tmp/plain.jpg", "file:///tmp/plain.jpg"},
      {"/tmp/with space/a b.png", "file:///tmp/with%20space/a%20b.png"},
      {QString::fromUtf8("/tmp/Фото/ä.jpg"), "file:///tmp/%D0%A4%D0%BE%D1%82%D0%BE/%C3%A4.jpg"},
      {"/tmp/x/../y/./c#1.bmp", "file:///tmp/y/c%231.bmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thumbcache::FileUri(c.path), c.uri) << c.path.toStdString();
    // The name comes from an independent md5 of the URI's bytes.
    std::string digest;
    // printf '%s' adds no newline, which would change the digest.
    ASSERT_EQ(test::RunCommand("printf '%s' " + test::Quote(c.uri.toStdString()) + " | md5sum", &digest), 0);
    // md5sum prints 32 hex digits and then a file name column, so only the first 32 characters are
    // compared.
    EXPECT_EQ(thumbcache::CacheFileName(c.uri).toStdString(), digest.substr(0, 32) + ".png");
  }
}

TEST(ThumbnailCache, ClassFollowsTheLargerCellSide) {
  struct Case { int w, h; std::optional<SizeClass> cls; };
  // Both limits are inclusive: 128 is still Normal and 129 is Large, 256 is still Large and 257
  // has no class, even with a height of only 10.
  const Case cases[] = {{72, 72, SizeClass::Normal}, {128, 96, SizeClass::Normal},
                        {96, 129, SizeClass::Large}, {256, 256, SizeClass::Large},
                        {257, 10, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(thumbcache::ClassForCell(c.w, c.h), c.cls) << c.w << "x" << c.h;
}

TEST(ThumbnailCache, DefaultRootFollowsXdgCacheHome) {
  const QByteArray old = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", "/some/cache");
  EXPECT_EQ(thumbcache::DefaultRoot(), "/some/cache/thumbnails");
  qputenv("XDG_CACHE_HOME", "relative/is/ignored");
  EXPECT_EQ(thumbcache::DefaultRoot(), QDir::homePath() + "/.cache/thumbnails");
  // A null array means the variable was unset, which differs from set but empty, so it is removed
  // again rather than set to nothing. Later tests in the process then see the environment as it
  // was.
  if (old.isNull()) qunsetenv("XDG_CACHE_HOME"); else qputenv("XDG_CACHE_HOME", old);
}

TEST(ThumbnailCache, WrittenEntryCarriesUriAndMTimeAndIsPrivate) {
  test::TempDir dir;
  const std::string picture = dir.File("pic.jpg");
  Touch(picture);
  const QString root = Q(dir.File("cache/thumbnails"));
  const qint64 mtime = *thumbcache::FileMTime(Q(picture));
  // Neither the root nor its class folder exists yet, so Write has to create them, with the
  // private modes checked below.
  ASSERT_TRUE(thumbcache::Write(root, SizeClass::Normal, Q(picture), Solid(128, 96, qRgb(255, 0, 0)), mtime));

  const QString entry = thumbcache::CachePath(root, SizeClass::Normal, Q(picture));
  ASSERT_TRUE(QFile::exists(entry));
  EXPECT_EQ(ModeOf(entry), 0600);
  EXPECT_EQ(ModeOf(root), 0700);
  EXPECT_EQ(ModeOf(root + "/normal"), 0700);
  // Nothing but the entry is left in the folder (the temporary file was renamed).
  EXPECT_EQ(QDir(root + "/normal").entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(entry).fileName()});

  // ImageMagick reads the text keys back.
  std::string keys;
  ASSERT_EQ(test::RunCommand("identify -format '%[Thumb::URI]|%[Thumb::MTime]|%wx%h' " + test::Quote(entry.toStdString()), &keys), 0);
  EXPECT_EQ(keys, "file://" + picture + "|" + std::to_string(mtime) + "|128x96");

  std::optional<QImage> back = thumbcache::Read(root, SizeClass::Normal, Q(picture));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size(), QSize(128, 96));
  // PNG is lossless, so the colour is compared exactly.
  EXPECT_EQ(back->pixel(64, 48), qRgb(255, 0, 0));
  // The large class is a separate folder with no entry yet.
  EXPECT_FALSE(thumbcache::Read(root, SizeClass::Large, Q(picture)).has_value());
}

TEST(ThumbnailCache, EntryIsRejectedWhenItDoesNotMatchTheFile) {
  test::TempDir dir;
  const std::string a = dir.File("a.png"), b = dir.File("b.png");
  Touch(a);
  Touch(b);
  const QString root = Q(dir.File("thumbnails"));
  const qint64 mtimeA = *thumbcache::FileMTime(Q(a));
  ASSERT_TRUE(thumbcache::Write(root, SizeClass::Normal, Q(a), Solid(10, 10, qRgb(0, 0, 255)), mtimeA));
  ASSERT_TRUE(thumbcache::Read(root, SizeClass::Normal, Q(a)).has_value());

  // b's entry name holding a's thumbnail (URI mismatch).
  const QString entryB = thumbcache::CachePath(root, SizeClass::Normal, Q(b));
  ASSERT_TRUE(QFile::copy(thumbcache::CachePath(root, SizeClass::Normal, Q(a)), entryB));
  // The file name is the right one for b, so only the URI stored inside the entry can give the
  // mismatch away.
  EXPECT_FALSE(thumbcache::Read(root, SizeClass::Normal, Q(b)).has_value());

  // a changed after its entry was written.
  std::filesystem::last_write_time(a, std::filesystem::last_write_time(a) + std::chrono::seconds(5));
  EXPECT_FALSE(thumbcache::Read(root, SizeClass::Normal, Q(a)).has_value());

  // A missing file, a corrupt entry.
  EXPECT_FALSE(thumbcache::Read(root, SizeClass::Normal, Q(dir.File("gone.png"))).has_value());
  Touch(thumbcache::CachePath(root, SizeClass::Normal, Q(a)).toStdString(), "not a png");
  EXPECT_FALSE(thumbcache::Read(root, SizeClass::Normal, Q(a)).has_value());
}

TEST(ThumbnailCache, EntryLargerThanItsClassIsRejected) {
  test::TempDir dir;
  const std::string a = dir.File("a.png");
  Touch(a);
  const QString root = Q(dir.File("thumbnails"));
  // 200 is over the 128 limit of the Normal class. Write stores the image without scaling it, and
  // the size is refused on reading.
  ASSERT_TRUE(thumbcache::Write(root, SizeClass::Normal, Q(a), Solid(200, 50, qRgb(1, 2, 3)), *thumbcache::FileMTime(Q(a))));
  EXPECT_FALSE(thumbcache::Read(root, SizeClass::Normal, Q(a)).has_value());
}

TEST(ThumbnailCache, FilesInsideTheCacheGetNoEntries) {
  test::TempDir dir;
  const QString root = Q(dir.File("thumbnails"));
  ASSERT_TRUE(QDir().mkpath(root + "/normal"));
  const std::string inside = dir.File("thumbnails/normal/someone.png");
  Touch(inside);
  EXPECT_TRUE(thumbcache::IsInsideRoot(root, Q(inside)));
  // The sibling folder shares the root's text as a prefix, so comparing plain string starts would
  // wrongly count it as inside.
  EXPECT_FALSE(thumbcache::IsInsideRoot(root, Q(dir.File("thumbnails-other/x.png"))));
  EXPECT_FALSE(thumbcache::Write(root, SizeClass::Normal, Q(inside), Solid(4, 4, 0xFF000000), 1));
  EXPECT_EQ(QDir(root + "/normal").entryList(QDir::Files), QStringList{"someone.png"});
}

TEST(ThumbnailScale, FitKeepsAspectAndNeverEnlarges) {
  struct Case { QSize source, box, expected; };
  // The smaller of the two side ratios decides: 1600 x 1200 into 128 x 128 scales by 0.08 to 128 x
  // 96. For 4000 x 10 into 96 the height would be 0.24, which is raised to 1 so the image never
  // becomes empty.
  const Case cases[] = {
      {{1600, 1200}, {128, 128}, {128, 96}}, {{1200, 1600}, {96, 96}, {72, 96}},
      {{50, 40}, {96, 96}, {50, 40}},        {{4000, 10}, {96, 96}, {96, 1}},
      {{300, 300}, {100, 50}, {50, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thumbscale::FitInto(c.source, c.box), c.expected) << c.source.width() << "x" << c.source.height();
  }
}

TEST(ThumbnailScale, EveryFilterKeepsColoursAndHalves) {
  // Left half red, right half blue.
  QImage source(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) source.setPixel(x, y, x < 200 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  for (TResampleFilter filter : {rfNone, rfTriangle, rfHermite}) {
    const QImage out = thumbscale::Shrink(source, QSize(96, 96), filter);
    ASSERT_EQ(out.size(), QSize(96, 72)) << filter;
    // The colour edge at source column 200 lands at 200 * 96 / 400 = 48. Columns 2 and 93 are far
    // enough from it that no filter mixes the colours there.
    EXPECT_EQ(QColor(out.pixel(2, 36)), QColor(255, 0, 0)) << filter;
    EXPECT_EQ(QColor(out.pixel(93, 36)), QColor(0, 0, 255)) << filter;
    // The first and last rows show that the filters do not darken pixels at the image border.
    EXPECT_EQ(QColor(out.pixel(10, 0)), QColor(255, 0, 0)) << filter;
    EXPECT_EQ(QColor(out.pixel(85, 71)), QColor(0, 0, 255)) << filter;
  }
  // The filters blend across the edge; picking pixels does not.
  const QImage nearest = thumbscale::Shrink(source, QSize(96, 96), rfNone);
  const QImage blended = thumbscale::Shrink(source, QSize(96, 96), rfTriangle);
  auto isPure = [](QRgb p) { return p == qRgb(255, 0, 0) || p == qRgb(0, 0, 255); };
  // Columns 47 and 48 lie on either side of the edge. One mixed pixel of the two is enough for the
  // blended image to pass.
  EXPECT_TRUE(isPure(nearest.pixel(47, 36)) && isPure(nearest.pixel(48, 36)));
  EXPECT_FALSE(isPure(blended.pixel(47, 36)) && isPure(blended.pixel(48, 36)));
}

TEST(ThumbnailScale, FineDetailAveragesToGrey) {
  // One-pixel black and white columns shrunk by 8 must average, not alias to one colour.
  QImage source(800, 80, QImage::Format_RGB32);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 800; ++x) source.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  // rfNone is left out because it picks single pixels and would give pure black or white here.
  for (TResampleFilter filter : {rfTriangle, rfHermite}) {
    const QImage out = thumbscale::Shrink(source, QSize(100, 100), filter);
    ASSERT_EQ(out.size(), QSize(100, 10));
    const int grey = qGray(out.pixel(50, 5));
    // Equal shares of 0 and 255 average to 127.5. The tolerance of 12 leaves room for uneven
    // filter weights.
    EXPECT_NEAR(grey, 128, 12) << filter;
  }
}

}  // namespace
}  // namespace velmora
