// The PNM codec reached through the IO component: extensions, content detection.
#include <gtest/gtest.h>

#include <string>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Loads and saves PNM pictures through TPictureIO, so the format is picked by file extension or by
// stream content and the codec is not called directly. The first test copies one colour picture
// under several extensions and reads each copy back. The second detects a gray picture from its
// header and then loads it.
TEST(PnmThroughPictureIO, EveryExtensionLoadsAndSaves) {
  test::TempDir tmp;
  TPictureIO io;
  io.LoadFromFile((test::TestDataDir() / "pnm/oiio/valid/rgb-binary.ppm").string());
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioPXM);
  const test::Rgba original = test::ToRgba(io.Bitmap());
  for (const char* ext : {".ppm", ".pxm", ".PGM", ".pbm"}) {
    SCOPED_TRACE(ext);
    const std::string name = tmp.File(std::string("copy") + ext);
    io.Params().BitsPerSample = 8;
    // Three samples keep the copy in colour under .PGM and .pbm too, which the exact comparison
    // below relies on.
    io.Params().SamplesPerPixel = 3;
    io.SaveToFile(name);
    ASSERT_FALSE(io.Aborting);
    TPictureIO back;
    back.LoadFromFile(name);
    ASSERT_FALSE(back.Aborting);
    EXPECT_EQ(back.Params().FileType, ioPXM);
    const test::RgbaDiff diff = test::CompareRgba(original, test::ToRgba(back.Bitmap()));
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
  }
}

TEST(PnmThroughPictureIO, StreamsAreDetectedByTheirHeader) {
  const std::string bytes = "P5\n# gray\n2 1\n255\n\x10\x20";
  TIEMemoryStream stream(bytes.data(), bytes.size());
  TPictureIO io;
  EXPECT_EQ(io.DetectStreamFormat(stream), ioPXM);
  // Detection must put the position back, because the load that follows reads from there.
  EXPECT_EQ(stream.Position(), 0);
  io.LoadFromStream(stream);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Bitmap().Width(), 2);
  EXPECT_EQ(io.Params().PnmComments, std::vector<std::string>{"gray"});
}

}  // namespace
}  // namespace velmora
