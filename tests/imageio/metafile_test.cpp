/*
 * Checks how TPictureIO turns WMF and EMF drawings into pixels: output size, background, alpha,
 * the size cap and failures. The drawings come from MakeWmf and MakeEmf, so each test knows which
 * part of the picture has which colour, and ExpectQuarters probes the result at fractions of its
 * size. ImportMetafile takes the wanted sides and an alpha flag, while LoadFromFile reaches the
 * same formats by extension. Rendering depends on a renderer registered for the whole process,
 * which one test removes and must put back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imageio/pictureio.h"
#include "platform/metafile_renderer.h"
#include "metafile_fixtures.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::MakeEmf;
using test::MakeWmf;
using test::TempDir;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;  // 0x00BBGGRR

// Red top-left quarter and green bottom-right quarter of a 100 x 50 picture, the rest
// left to the background, and a black line along the bottom row.
std::string WriteQuarters(const TempDir& dir, bool enhanced, const std::string& name = "") {
  // Right and bottom are exclusive, so the two rectangles meet at (50, 25) without overlapping.
  const std::vector<test::TMetaRect> rects = {{0, 0, 50, 25, kRed}, {50, 25, 100, 50, kGreen}};
  // An empty name picks the default for the format; a given name must carry the extension that the
  // load should go by.
  const std::string file = dir.File(name.empty() ? (enhanced ? "quarters.emf" : "quarters.wmf") : name);
  test::WriteFileBytes(file, enhanced ? MakeEmf(100, 50, rects, 0, 49, 99, 49)
                                      : MakeWmf(100, 50, 96, rects, 0, 49, 99, 49));
  return file;
}

std::string WriteWmf(const TempDir& dir) { return WriteQuarters(dir, false); }

// Expects three bytes a pixel in the order blue, green, red, and does no range check.
TIEBgr PixelAt(TIEBitmap& image, int x, int y) {
  const uint8_t* p = image.ScanLine(y) + x * 3;
  return TIEBgr{p[0], p[1], p[2]};
}

// What a pixel at a fraction of the picture should be: red, green or background.
void ExpectQuarters(TIEBitmap& image, TIEBgr background) {
  // Positions are fractions, so one table serves all output sizes. The points keep away from the
  // quarter borders and the bottom line, where smoothing may mix colours.
  struct TProbe {
    double Fx, Fy;
    TIEBgr Colour;
  };
  const TProbe probes[] = {
      {0.25, 0.25, TIEBgr{0, 0, 255}}, {0.1, 0.4, TIEBgr{0, 0, 255}},
      {0.75, 0.75, TIEBgr{0, 255, 0}}, {0.9, 0.6, TIEBgr{0, 255, 0}},
      {0.75, 0.25, background},        {0.25, 0.75, background},
  };
  for (const TProbe& p : probes) {
    // For 100 x 50, the fraction 0.25 gives (25, 12); for 60 x 60 it gives (15, 15).
    const int x = int(p.Fx * image.Width()), y = int(p.Fy * image.Height());
    const TIEBgr got = PixelAt(image, x, y);
    EXPECT_TRUE(got.b == p.Colour.b && got.g == p.Colour.g && got.r == p.Colour.r)
        << "at " << x << "," << y << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
}

class MetafileTest : public ::testing::Test {
 protected:
  // A new fixture, and so a new folder, is made for each test, which lets tests reuse file names.
  TempDir dir_;
};

TEST_F(MetafileTest, SizesFollowTheGivenSides) {
  for (const bool enhanced : {false, true}) {
  SCOPED_TRACE(enhanced ? "EMF" : "WMF");
  const std::string file = WriteQuarters(dir_, enhanced);
  // A side of -1 is derived from the other: 200 wide gives 200 * 50 / 100 = 100 high, and 25 high
  // gives 50 wide. When both sides are given, the proportions are not kept.
  struct TCase {
    int Width, Height, WantWidth, WantHeight;
  } cases[] = {
      {-1, -1, 100, 50},  // natural size
      {200, -1, 200, 100},
      {-1, 25, 50, 25},
      {60, 60, 60, 60},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    TPictureIO io;
    io.Background = 0x00804020;  // TColor: blue 0x80, green 0x40, red 0x20
    int finished = 0;
    io.OnFinishWork = [&](void*) { ++finished; };
    io.ImportMetafile(file, c.Width, c.Height, false);
    ASSERT_FALSE(io.Aborting);
    // The finish event must come exactly once for each import.
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(io.Bitmap().Width(), c.WantWidth);
    ASSERT_EQ(io.Bitmap().Height(), c.WantHeight);
    EXPECT_EQ(io.Params().Width, c.WantWidth);
    EXPECT_EQ(io.Params().Height, c.WantHeight);
    EXPECT_EQ(io.Params().FileType, enhanced ? ioEMF : ioWMF);
    EXPECT_EQ(io.Params().FileName, file);
    EXPECT_EQ(io.Params().BitsPerSample, 8);
    EXPECT_EQ(io.Params().SamplesPerPixel, 3);
    EXPECT_FALSE(io.Bitmap().HasAlphaChannel());
    ExpectQuarters(io.Bitmap(), TIEBgr{0x80, 0x40, 0x20});
    // The black line along the bottom row darkens the last rows at every size (the
    // renderer smooths a one-unit line over the rows it crosses).
    int darkest = 3 * 255;
    // Looks at the last three rows in a column of the bottom-left quarter, where the line lies on
    // plain background.
    for (int y = std::max(0, c.WantHeight - 3); y < c.WantHeight; ++y) {
      const TIEBgr p = PixelAt(io.Bitmap(), c.WantWidth / 4, y);
      darkest = std::min(darkest, p.b + p.g + p.r);
    }
    // The background sums to 128 + 64 + 32 = 224, so the darkest pixel must fall below 224 * 5 / 6
    // = 186.
    EXPECT_LT(darkest, (0x80 + 0x40 + 0x20) * 5 / 6);
  }
  }
}

TEST_F(MetafileTest, AlphaIsZeroWhereTheBackgroundShows) {
  for (const bool enhanced : {false, true}) {
  SCOPED_TRACE(enhanced ? "EMF" : "WMF");
  TPictureIO io;
  // By extension, in any case: natural size, with alpha.
  io.LoadFromFile(WriteQuarters(dir_, enhanced, enhanced ? "Q.EMF" : "Q.Wmf"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, enhanced ? ioEMF : ioWMF);
  ASSERT_EQ(io.Bitmap().Width(), 100);
  ASSERT_TRUE(io.Bitmap().HasAlphaChannel());
  TIEBitmap& alpha = io.Bitmap().AlphaChannel();
  // The alpha plane has one byte a pixel. These are the quarter centres: row 12, column 25 lies in
  // the red rectangle.
  EXPECT_EQ(alpha.ScanLine(12)[25], 255);  // red
  EXPECT_EQ(alpha.ScanLine(37)[75], 255);  // green
  EXPECT_EQ(alpha.ScanLine(12)[75], 0);    // background
  EXPECT_EQ(alpha.ScanLine(37)[25], 0);
  EXPECT_FALSE(alpha.AlphaFull());
  ExpectQuarters(io.Bitmap(), TIEBgr{0, 0, 0});  // black background by default
  }
}

TEST_F(MetafileTest, FullyCoveredPictureHasFullAlpha) {
  const std::string file = dir_.File("full.wmf");
  // The rectangle goes one unit past the 40 x 20 picture on the right and bottom, so that no edge
  // pixel is left partly open.
  test::WriteFileBytes(file, MakeWmf(40, 20, 96, {{0, 0, 41, 21, kGreen}}));
  TPictureIO io;
  io.ImportMetafile(file, -1, -1, true);
  ASSERT_FALSE(io.Aborting);
  ASSERT_TRUE(io.Bitmap().HasAlphaChannel());
  EXPECT_TRUE(io.Bitmap().AlphaChannel().AlphaFull());
}

TEST_F(MetafileTest, WithoutARendererMetafilesAreNotAvailable) {
  // The registration is shared by the whole process, so the old renderer is kept here for putting
  // back.
  const std::shared_ptr<TMetafileRenderer> saved = RegisteredMetafileRenderer();
  ASSERT_TRUE(saved);
  RegisterMetafileRenderer(nullptr);
  TPictureIO io;
  int finished = 0;
  io.OnFinishWork = [&](void*) { ++finished; };
  io.LoadFromFile(WriteWmf(dir_));
  // Restored before the checks, so a failing one cannot leave later tests without a renderer.
  RegisterMetafileRenderer(saved);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(io.Bitmap().Width(), 0);
}

TEST_F(MetafileTest, LongSideIsCappedAtSixteenThousand) {
  const std::string file = dir_.File("wide.wmf");
  test::WriteFileBytes(file, MakeWmf(20000, 10, 96, {{0, 0, 10000, 10, kRed}}));
  // Both sides shrink by one factor: 20000 x 10 becomes 16000 x 8 and 20000 x 5 becomes 16000 x 4.
  // A height of 20 first asks for 40000 x 20, which is again 16000 x 8.
  struct TCase {
    int Width, Height, WantWidth, WantHeight;
  } cases[] = {{-1, -1, 16000, 8}, {20000, 5, 16000, 4}, {-1, 20, 16000, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    TPictureIO io;
    io.ImportMetafile(file, c.Width, c.Height, false);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Bitmap().Width(), c.WantWidth);
    EXPECT_EQ(io.Bitmap().Height(), c.WantHeight);
  }
}

TEST_F(MetafileTest, ZeroSideDoesNothingAndBadFilesFail) {
  const std::string file = WriteWmf(dir_);
  TPictureIO io;
  // The 3 x 3 picture is a marker: its width shows after each call that the old picture was kept.
  io.Bitmap().Allocate(3, 3, ie24Bgr);
  io.ImportMetafile(file, 0, 40, false);
  EXPECT_EQ(io.Bitmap().Width(), 3);
  const std::string junk = dir_.File("junk.wmf");
  // The four bytes of the placeable key, followed by a header that stops after three more bytes.
  test::WriteFileBytes(junk, {0xD7, 0xCD, 0xC6, 0x9A, 1, 2, 3});
  const std::string shortEmf = dir_.File("short.emf");
  std::vector<uint8_t> emf = MakeEmf(100, 50, {{0, 0, 50, 25, kRed}});
  // The EMF header record is 108 bytes long, so 60 bytes end inside it.
  emf.resize(60);
  test::WriteFileBytes(shortEmf, emf);
  const std::string png = dir_.File("not-a-metafile.emf");
  test::WriteFileBytes(png, {137, 80, 78, 71, 13, 10, 26, 10});
  for (const std::string& name : {junk, shortEmf, png, dir_.File("missing.wmf")}) {
    SCOPED_TRACE(name);
    int finished = 0;
    // The handler is set anew each time, because the previous one refers to a counter that has
    // gone out of scope.
    io.OnFinishWork = [&](void*) { ++finished; };
    // A missing metafile is reported through Aborting as well; an exception here would fail the
    // test.
    io.LoadFromFile(name);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(io.Bitmap().Width(), 3);
  }
}

}  // namespace
}  // namespace velmora
