// The BMP codec as the input/output component reaches it: by extension, by content and
// for parameters only.
#include <gtest/gtest.h>

#include "bmp_test_util.h"
#include "imageio/codec_api.h"
#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Sends a small bitmap through TPictureIO to disk and back and compares the pixels, then asks for
// the format of a file whose name does not give it away. Writing, reading and reading parameters
// use separate TPictureIO objects, so what is compared comes from the file and not from state left
// over in the writer.
TEST(BmpComponent, SavesAndLoadsByExtension) {
  ASSERT_NE(FindCodec(ioBMP), nullptr);
  test::TempDir tmp;
  TPictureIO io;
  io.Bitmap().Allocate(9, 5, ie24Bgr);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      uint8_t* p = io.Bitmap().ScanLine(y) + 3 * x;
      // Blue grows with x and green with y, both up to 160, so a flipped or shifted picture cannot
      // pass.
      p[0] = uint8_t(x * 20);
      p[1] = uint8_t(y * 40);
      p[2] = 7;
    }
  const test::Rgba original = test::ToRgba(io.Bitmap());
  for (const char* name : {"a.bmp", "b.DIB", "c.rle"}) {
    SCOPED_TRACE(name);
    const std::string file = tmp.File(name);
    io.Params().BitsPerSample = 8;
    io.Params().SamplesPerPixel = 3;
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting);
    const auto bytes = test::ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 'B');

    TPictureIO reader;
    reader.LoadFromFile(file);
    ASSERT_FALSE(reader.Aborting);
    EXPECT_EQ(reader.Params().FileType, ioBMP);
    const auto d = test::CompareRgba(original, test::ToRgba(reader.Bitmap()));
    EXPECT_TRUE(d.sameSize && d.differing == 0) << d.Describe();

    TPictureIO described;
    described.ParamsFromFile(file);
    EXPECT_EQ(described.Params().Width, 9);
    EXPECT_EQ(described.Params().Height, 5);
    EXPECT_EQ(described.Params().BitsPerSample, 8);
  }
}

TEST(BmpComponent, ContentDetectionFindsBitmaps) {
  test::TempDir tmp;
  // The .dat extension gives no hint, so the format has to come from the bytes.
  const std::string file = tmp.File("picture.dat");
  test::WriteFileBytes(file, test::ReadFileBytes(test::TestDataDir() / "bmp/bmpsuite/g/pal8os2.bmp"));
  TPictureIO io;
  EXPECT_EQ(io.DetectFileFormat(file, false), ioBMP);
}

}  // namespace
}  // namespace velmora
