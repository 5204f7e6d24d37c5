// 1-bit GIFs show their two palette colours, whatever they are, and keep them when saved
// in other formats; black and white pages stay bilevel.
#include <gtest/gtest.h>

#include "gif_fixtures.h"
#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::GifBuilder;
using test::Rgb;

// Builds one-row GIFs from a two-entry palette, loads them through TPictureIO and checks each
// shown pixel against the palette entry its index names. When ImageMagick is present, its decode
// of the same GIF becomes the yardstick: the shown picture must equal it, and so must the files
// the same TPictureIO then saves in five formats. A second test checks that a black and white
// frame loads as a 1-bit bitmap with one bit per sample.
struct TwoColours {
  const char* name;
  Rgb first, second;
  int width;
  std::vector<uint8_t> indices;  // one row
};

const TwoColours kCases[] = {
    {"black, white", {0, 0, 0}, {255, 255, 255}, 5, {0, 1, 1, 0, 1}},
    {"white, black", {255, 255, 255}, {0, 0, 0}, 5, {0, 1, 1, 0, 1}},
    {"blue first, 1 x 1", {0, 0, 255}, {255, 255, 255}, 1, {0}},
    {"blue and orange", {0, 0, 255}, {255, 128, 0}, 5, {1, 0, 0, 1, 1}},
    {"two grays", {90, 90, 90}, {91, 91, 91}, 5, {0, 0, 1, 0, 1}},
};

TEST(GifTwoColours, ShownAndSavedWithTheirOwnColours) {
  // Without convert the pixel checks against the palette still run; just the comparison and the
  // saves are left out.
  const bool magick = test::HaveTool("convert");
  test::TempDir dir;
  for (const TwoColours& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto bytes = GifBuilder()
                           .Header(c.width, 1, {c.first, c.second})
                           .Image(0, 0, c.width, 1, c.indices, 2)
                           .Trailer()
                           .Bytes();
    const std::string file = dir.File("two.gif");
    test::WriteFileBytes(file, bytes);
    TPictureIO io;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const test::Rgba shown = test::ToRgba(io.Bitmap());
    ASSERT_EQ(shown.width, c.width);
    for (int x = 0; x < c.width; ++x) {
      // Index 0 takes the first colour and 1 the second, so "white, black" with 0 1 1 0 1 must
      // show white, black, black, white, black.
      const Rgb want = c.indices[size_t(x)] ? c.second : c.first;
      EXPECT_EQ(shown.At(x, 0)[0], want.r) << x;
      EXPECT_EQ(shown.At(x, 0)[1], want.g) << x;
      EXPECT_EQ(shown.At(x, 0)[2], want.b) << x;
    }
    if (!magick) continue;
    test::Rgba theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(file, &theirs));
    // No tolerance here: the two grays 90 and 91 differ by one step, so a limit of 1 would let
    // them merge unnoticed.
    EXPECT_EQ(test::CompareRgba(shown, theirs).maxDelta, 0);
    // Saved with what the load put in the record, as the converter does.
    for (const char* ext : {".png", ".tif", ".bmp", ".ppm", ".gif"}) {
      SCOPED_TRACE(ext);
      const std::string out = dir.File(std::string("saved") + ext);
      io.SaveToFile(out);
      ASSERT_FALSE(io.Aborting) << io.AbortReason;
      test::Rgba saved;
      ASSERT_TRUE(test::DecodeWithImageMagick(out, &saved));
      const test::RgbaDiff d = test::CompareRgba(saved, theirs);
      EXPECT_EQ(d.maxDelta, 0) << d.Describe();
    }
  }
}

// Black and white frames are still read as the bilevel pictures they are.
TEST(GifTwoColours, BlackAndWhiteStaysBilevel) {
  const auto bytes = GifBuilder()
                         .Header(9, 1, {{0, 0, 0}, {255, 255, 255}})
                         .Image(0, 0, 9, 1, {0, 1, 0, 1, 0, 1, 0, 1, 1}, 2)
                         .Trailer()
                         .Bytes();
  test::TempDir dir;
  test::WriteFileBytes(dir.File("bw.gif"), bytes);
  TPictureIO io;
  io.LoadFromFile(dir.File("bw.gif"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Bitmap().PixelKind(), ie1Bit);
  EXPECT_EQ(io.Params().BitsPerSample, 1);
}

}  // namespace
}  // namespace velmora
