// The WBMP codec reached through the IO component: by extension only, never by content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Loads a WBMP through TPictureIO, saves it under a new name and reads the copy with a second
// instance, so the pixels compared come from the file and not from anything the first one still
// holds.
TEST(WbmpThroughPictureIO, LoadsAndSavesByExtension) {
  test::TempDir tmp;
  TPictureIO io;
  io.LoadFromFile((test::TestDataDir() / "wbmp/netpbm/valid/miniswhite-1c-1b.wbmp").string());
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioWBMP);
  EXPECT_EQ(io.Bitmap().Width(), 157);
  const test::Rgba original = test::ToRgba(io.Bitmap());
  const std::string name = tmp.File("copy.wbmp");
  io.SaveToFile(name);
  ASSERT_FALSE(io.Aborting);
  TPictureIO back;
  back.LoadFromFile(name);
  ASSERT_FALSE(back.Aborting);
  const test::RgbaDiff diff = test::CompareRgba(original, test::ToRgba(back.Bitmap()));
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
}

TEST(WbmpThroughPictureIO, ContentDetectionNeverAnswersWbmp) {
  // A complete 8 x 2 picture: two zero header bytes, width 8, height 2, one byte per row. Even
  // well-formed data must not be detected as ioWBMP.
  const std::vector<uint8_t> bytes{0, 0, 8, 2, 0xFF, 0x00};
  TIEMemoryStream stream(bytes.data(), bytes.size());
  TPictureIO io;
  EXPECT_NE(io.DetectStreamFormat(stream), ioWBMP);
}

}  // namespace
}  // namespace velmora
