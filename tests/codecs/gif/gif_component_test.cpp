// The GIF codec as the viewer reaches it: through the input/output component.
#include <gtest/gtest.h>

#include "gif_fixtures.h"
#include "codecs/gif/giffilter.h"
#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::GifBuilder;
using test::Rgb;

// Builds a two-frame animation in memory, writes it to a temporary file and loads each frame by
// index through TPictureIO. Frame 1 is a 2 by 1 patch at (1, 0) over a frame 0 that stays in
// place, so the pixels at x = 1 and x = 2 show whether the frames were composed. The last part
// loads with untouched parameters, saves a single frame and reads it back to compare pixels.
TEST(GifComponent, LoadsFramesAndSavesThroughTheComponent) {
  const std::vector<Rgb> palette = {{10, 20, 30}, {200, 100, 50}, {0, 0, 255}, {9, 9, 9}};
  // Bytes() returns a reference into the temporary builder; plain auto copies the vector before
  // the builder is destroyed at the end of the statement.
  const auto bytes = GifBuilder()
                         .Header(4, 2, palette, 3)
                         .Control(1, false, 0, 25)
                         .Image(0, 0, 4, 2, {0, 0, 1, 1, 1, 1, 0, 0}, 2)
                         .Control(0, true, 2, 40)
                         .Image(1, 0, 2, 1, {2, 3}, 2)
                         .Trailer()
                         .Bytes();
  test::TempDir dir;
  const std::string file = dir.File("anim.gif");
  test::WriteFileBytes(file, bytes);

  struct Case { int index; int delay; bool transparent; TIEBgr background; Rgb second, third; };
  const Case cases[] = {
      {0, 25, false, MakeBgr(9, 9, 9), palette[0], palette[1]},
      // Index 2 is transparent: frame 0 shows through it.
      {1, 40, true, MakeBgr(0, 0, 255), palette[0], palette[3]},
  };
  for (const Case& c : cases) {
    TPictureIO io;
    io.Params().GifImageIndex = c.index;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params().FileType, ioGIF);
    EXPECT_EQ(io.Params().GifImageCount, 2);
    EXPECT_EQ(io.Params().GifImageIndex, c.index);
    EXPECT_EQ(io.Params().GifDelay, c.delay);
    EXPECT_EQ(io.Params().GifTransparent, c.transparent);
    // The view's background: the transparent colour when there is one, else the file's.
    EXPECT_EQ(TColorToBgr(io.Background), c.background);
    const test::Rgba rgba = test::ToRgba(io.Bitmap());
    ASSERT_EQ(rgba.width, 4);
    // Red alone tells the colours apart: 10, 200 and 9 for entries 0, 1 and 3. Frame 1 expects 10
    // at x = 1 and 9 at x = 2.
    EXPECT_EQ(rgba.At(1, 0)[0], c.second.r);
    EXPECT_EQ(rgba.At(2, 0)[0], c.third.r);
  }

  TPictureIO io;
  io.LoadFromFile(file);
  const std::string saved = dir.File("saved.gif");
  io.SaveToFile(saved);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(CountGifFrames(saved), 1);
  TPictureIO back;
  back.LoadFromFile(saved);
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(test::CompareRgba(test::ToRgba(back.Bitmap()), test::ToRgba(io.Bitmap())).differing, 0);
}

}  // namespace
}  // namespace velmora
