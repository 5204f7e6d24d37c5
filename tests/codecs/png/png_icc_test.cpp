#include <gtest/gtest.h>

#include "imageio/pictureio.h"
#include "support/colour_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// What the writer does with each profile: kept in iCCP when libpng takes it for the colour
// type written, else left out, and the file is written either way.
TEST(PngIcc, TheProfileIsWrittenWhenItFitsAndTheFileIsWrittenAnyway) {
  const std::vector<uint8_t> rgb = test::MakeWideGamutProfile();
  const std::vector<uint8_t> gray = test::MakeLinearGrayProfile();
  std::vector<uint8_t> badTag = rgb;
  badTag[132 + 4] = 0x7F;  // first tag's offset beyond the profile
  struct Case {
    const char* name;
    bool grayPicture;
    std::vector<uint8_t> profile, expected;
  } cases[] = {
      {"RGB profile, colour picture", false, rgb, rgb},
      {"gray profile, gray picture", true, gray, gray},
      {"gray profile, colour picture", false, gray, {}},
      {"RGB profile, gray picture", true, rgb, {}},
      {"tag outside the profile", false, badTag, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    TPictureIO io;
    if (c.grayPicture) {
      io.Bitmap().Allocate(16, 8, ie8Gray);
      io.Params().SamplesPerPixel = 1;  // written as a gray PNG
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) io.Bitmap().ScanLine(y)[x] = uint8_t(x * 16);
    } else {
      test::MakeColourGradient(io.Bitmap(), 16, 8);
    }
    io.Params().IccProfile = c.profile;
    io.SaveToFile(dir.File("p.png"));
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    TPictureIO back;
    back.LoadFromFile(dir.File("p.png"));
    ASSERT_FALSE(back.Aborting) << back.AbortReason;
    EXPECT_EQ(back.Params().IccProfile, c.expected);
    if (test::HaveTool("pngcheck")) {
      EXPECT_EQ(test::RunCommand("pngcheck -q " + test::Quote(dir.File("p.png"))), 0);
    }
  }
}

TEST(PngIcc, TheOrientationOfAnExifChunkIsRead) {
  if (!test::HaveTool("exiftool") || !test::HaveTool("convert")) GTEST_SKIP() << "exiftool or ImageMagick missing";
  test::TempDir dir;
  const std::string file = dir.File("o.png");
  for (int orientation : {1, 6, 8}) {
    ASSERT_EQ(test::RunCommand("convert -size 4x2 xc:red " + test::Quote(file) +
                               " && exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) +
                               " " + test::Quote(file) + " >/dev/null 2>&1"),
              0);
    TPictureIO io;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    EXPECT_EQ(io.Params().ExifOrientation(), orientation);
    // The Exif fields themselves stay as a PNG read always left them.
    EXPECT_FALSE(io.Params().ExifPresent);
  }
}

}  // namespace
}  // namespace velmora
