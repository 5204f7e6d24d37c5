// velmora-cli convert with orientation and colour profiles, checked with exiftool and
// ImageMagick.
#include <gtest/gtest.h>

#include "support/colour_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Small pictures made with ImageMagick, tagged or given a profile by exiftool where a test needs
// it, go through the converter as a separate process, and the same tools inspect what it wrote.
// Orientation is checked as pixels, against ImageMagick's own upright result, and as the Exif tag
// left in the file. Profiles are compared byte for byte. Each test has its own TempDir, but file
// names are reused inside a test, so its steps must stay in order.
int Cli(const std::vector<std::string>& args) {
  std::string cmd = test::Quote(VELMORA_CLI);
  for (const std::string& a : args) cmd += " " + test::Quote(a);
  return test::RunCommand(cmd + " 2>&1");
}

// Asked in the test bodies themselves, because GTEST_SKIP only returns from the function it stands
// in.
bool HaveTools() { return test::HaveTool("exiftool") && test::HaveTool("convert"); }

// The profile exiftool finds in the file; empty when none.
std::vector<uint8_t> ProfileOf(const test::TempDir& dir, const std::string& file) {
  const std::string out = dir.File("found.icc");
  // Repeated calls in one test share this name, so a profile left by an earlier call must not be
  // taken for this one.
  std::filesystem::remove(out);
  test::RunCommand("exiftool -q -b -icc_profile " + test::Quote(file) + " > " + test::Quote(out));
  return std::filesystem::exists(out) ? test::ReadFileBytes(out) : std::vector<uint8_t>{};
}

// A picture that is not the same turned any way: a gradient with a mark in one corner.
void MakeSource(const std::string& file) {
  // The unequal sides matter: orientations 5 to 8 include a quarter turn and make 32x48 out of
  // 48x32, so a missed turn already fails the size check.
  ASSERT_EQ(test::RunCommand("convert -size 48x32 gradient:'#c02030'-'#2040d0' -fill white -draw 'rectangle 2,2 9,6' "
                             "-quality 95 " + test::Quote(file)),
            0);
}

TEST(CliColour, AutoOrientWritesTheUprightPictureTaggedUpright) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool or ImageMagick missing";
  test::TempDir dir;
  MakeSource(dir.File("base.jpg"));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string in = dir.File("o" + std::to_string(orientation) + ".jpg");
    std::filesystem::copy_file(dir.File("base.jpg"), in, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " " +
                               test::Quote(in)),
              0);
    for (const char* ext : {"png", "tif", "jpg"}) {
      SCOPED_TRACE(ext);
      const std::string out = dir.File(std::string("up.") + ext);
      ASSERT_EQ(Cli({"convert", "--auto-orient", in, out}), 0);
      test::Rgba expected, got;
      ASSERT_TRUE(test::DecodeWithImageMagick(in + "[0]", &expected) || test::DecodeWithImageMagick(in, &expected));
      // ImageMagick's own upright picture of the source.
      ASSERT_EQ(test::RunCommand("convert " + test::Quote(in) + " -auto-orient " + test::Quote(dir.File("ref.ppm"))), 0);
      ASSERT_TRUE(test::ReadNetpbm(dir.File("ref.ppm"), &expected));
      ASSERT_TRUE(test::DecodeWithImageMagick(out, &got));
      const test::RgbaDiff d = test::CompareRgba(expected, got, false);
      ASSERT_TRUE(d.sameSize) << d.Describe();
      // PNG and TIFF hold the decoded pixels exactly; the JPEG is encoded once more.
      if (std::string(ext) == "jpg") EXPECT_LT(d.meanAbs, 2.0) << d.Describe();
      else EXPECT_LE(d.maxDelta, 1) << d.Describe();
      const auto tags = test::Exiftool(out, {"Orientation#"});
      // A leftover 6 on pixels already turned would make a viewer turn them a second time, hence
      // the 1. PNG output and sources that were upright from the start are left out of this check.
      if (std::string(ext) != "png" && orientation != 1) {
        ASSERT_TRUE(tags.count("Orientation")) << "the Exif of the source is written back";
        EXPECT_EQ(tags.at("Orientation"), "1");
      }
    }
  }
}

TEST(CliColour, WithoutAutoOrientThePixelsAndTheTagStayAsStored) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool or ImageMagick missing";
  test::TempDir dir;
  const std::string in = dir.File("o6.jpg");
  MakeSource(in);
  ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original -Orientation#=6 " + test::Quote(in)), 0);
  ASSERT_EQ(Cli({"convert", in, dir.File("kept.jpg")}), 0);
  EXPECT_EQ(test::Exiftool(dir.File("kept.jpg"), {"Orientation#"}).at("Orientation"), "6");
  // Orientation 6 asks for a quarter turn, so a width of 32 here would mean the pixels had been
  // turned.
  EXPECT_EQ(test::Exiftool(dir.File("kept.jpg"), {"ImageWidth"}).at("ImageWidth"), "48");
}

TEST(CliColour, AnEmbeddedProfileSurvivesConversionToTheSameFormat) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool or ImageMagick missing";
  test::TempDir dir;
  const std::vector<uint8_t> profile = test::MakeWideGamutProfile(true);
  test::WriteFileBytes(dir.File("wide.icc"), profile);
  for (const char* ext : {"jpg", "png", "tif"}) {
    SCOPED_TRACE(ext);
    const std::string in = dir.File(std::string("in.") + ext);
    ASSERT_EQ(test::RunCommand("convert -size 24x16 gradient:red-blue " + test::Quote(in)), 0);
    // exiftool embeds it: chunks, iCCP or the TIFF tag as another program writes them.
    ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original '-icc_profile<=" + dir.File("wide.icc") + "' " +
                               test::Quote(in)),
              0);
    // Proves that the input really carries the profile; otherwise a failure below could come from
    // the embedding step.
    ASSERT_EQ(ProfileOf(dir, in), profile);
    const std::string out = dir.File(std::string("out.") + ext);
    ASSERT_EQ(Cli({"convert", in, out}), 0);
    EXPECT_EQ(ProfileOf(dir, out), profile);
    // Written into another format that can hold it, too.
    const std::string other = dir.File(std::string("other.") + (std::string(ext) == "png" ? "tif" : "png"));
    ASSERT_EQ(Cli({"convert", in, other}), 0);
    EXPECT_EQ(ProfileOf(dir, other), profile);
  }
}

// Counterpart of the test above: a converter that added a default profile of its own would fail
// here.
TEST(CliColour, AFileWithoutProfileGetsNone) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool or ImageMagick missing";
  test::TempDir dir;
  const std::string in = dir.File("plain.png");
  ASSERT_EQ(test::RunCommand("convert -size 8x8 xc:orange " + test::Quote(in)), 0);
  for (const char* ext : {"jpg", "png", "tif"}) {
    const std::string out = dir.File(std::string("out.") + ext);
    ASSERT_EQ(Cli({"convert", in, out}), 0) << ext;
    EXPECT_TRUE(ProfileOf(dir, out).empty()) << ext;
  }
}

}  // namespace
}  // namespace velmora
