// CMYK JPEG and TIFF files with a CMYK profile: the reader converts through the profile,
// as tificc does, instead of the C x K formula; without a profile the formula stays.
#include <gtest/gtest.h>

#include "imageio/ie_colour.h"
#include "imageio/pictureio.h"
#include "support/colour_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

int Shell(const std::string& command) { return test::RunCommand(command + " >/dev/null 2>&1"); }

class CmykProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("exiftool") || !test::HaveTool("convert") || !test::HaveTool("tificc"))
      GTEST_SKIP() << "exiftool, ImageMagick or tificc missing";
    if (!ColourManagementAvailable()) GTEST_SKIP() << "Little CMS cannot be loaded";
    icc = dir.File("cmyk.icc");
    test::WriteFileBytes(icc, test::MakeCmykProfile());
    // Adobe-style CMYK JPEG (ImageMagick stores the inks inverted, with APP14) and the same
    // samples in a TIFF, each with the profile embedded by exiftool.
    jpeg = dir.File("cmyk.jpg");
    tiff = dir.File("cmyk.tif");
    ASSERT_EQ(Shell("convert -size 40x16 gradient:cyan-'#ff8000' -colorspace CMYK -quality 95 " + test::Quote(jpeg)), 0);
    ASSERT_EQ(Shell("convert " + test::Quote(jpeg) + " -compress none " + test::Quote(tiff)), 0);
    for (const std::string& f : {jpeg, tiff})
      ASSERT_EQ(Shell("exiftool -q -overwrite_original '-icc_profile<=" + icc + "' " + test::Quote(f)), 0);
    // tificc's conversion of the samples through the embedded profile to sRGB.
    ASSERT_EQ(Shell("tificc " + test::Quote(tiff) + " " + test::Quote(dir.File("srgb.tif"))), 0);
    ASSERT_TRUE(test::DecodeWithImageMagick(dir.File("srgb.tif"), &expected));
  }
  test::Rgba Read(const std::string& file) {
    TPictureIO io;
    io.LoadFromFile(file);
    EXPECT_FALSE(io.Aborting) << io.AbortReason;
    return test::ToRgba(io.Bitmap());
  }
  test::TempDir dir;
  std::string icc, jpeg, tiff;
  test::Rgba expected;
};

TEST_F(CmykProfile, JpegAndTiffAreReadThroughTheProfile) {
  for (const std::string& file : {jpeg, tiff}) {
    SCOPED_TRACE(file);
    const test::RgbaDiff d = test::CompareRgba(expected, Read(file), false);
    ASSERT_TRUE(d.sameSize) << d.Describe();
    EXPECT_LE(d.maxDelta, 1) << d.Describe();
  }
}

TEST_F(CmykProfile, WithoutTheProfileTheFormulaStays) {
  for (const std::string& file : {jpeg, tiff}) {
    SCOPED_TRACE(file);
    const test::Rgba withProfile = Read(file);
    ASSERT_EQ(Shell("exiftool -q -overwrite_original -icc_profile= " + test::Quote(file)), 0);
    const test::Rgba plain = Read(file);
    // The profile's inks differ from the formula's, so the two reads differ clearly.
    EXPECT_GT(test::CompareRgba(withProfile, plain, false).maxDelta, 20);
    // The formula: R = (255 - C) x (255 - K) / 255 of the stored inks, as ImageMagick
    // gives them for the file.
    test::Rgba inks;
    ASSERT_EQ(Shell("convert " + test::Quote(file) + " -depth 8 " + test::Quote(dir.File("inks.cmyk"))), 0);
    const std::vector<uint8_t> cmyk = test::ReadFileBytes(dir.File("inks.cmyk"));
    ASSERT_EQ(cmyk.size(), size_t(plain.width) * size_t(plain.height) * 4);
    int worst = 0;
    for (int i = 0; i < plain.width * plain.height; ++i) {
      const uint8_t* ink = &cmyk[size_t(i) * 4];
      const int k = 255 - ink[3];
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(plain.px[size_t(i) * 4 + size_t(c)] - (255 - ink[c]) * k / 255));
    }
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
}  // namespace velmora
