// JPEG XL adapter against libjxl's tools on files cjxl makes here: lossless pixel-exact,
// lossy equal to djxl's decode, 16-bit reduced, alpha, animation frame by frame, Exif, our
// files decoded by djxl, damaged files and a huge declared size refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs/jxl/jxl_codec.h"
#include "imageio/pictureio.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

// GTEST_SKIP returns from the function it stands in, so this is a macro to be used in the test
// body itself. Inside a helper it would leave the helper only, and the test would run on without
// the tools.
#define REQUIRE_JXL_TOOLS() \
  if (!test::HaveTool("cjxl") || !test::HaveTool("djxl")) GTEST_SKIP() << "cjxl and djxl are needed"

// The pixels depend on the arguments alone, so a test can build the expected picture again or keep
// it for comparison. Seed shifts red and blue; green depends on position only.
test::Rgba Pattern(int width, int height, bool alpha, int seed) {
  test::Rgba p;
  p.width = width;
  p.height = height;
  p.px.resize(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.At(x, y);
      q[0] = uint8_t((x * 11 + seed * 30) & 0xFF);
      q[1] = uint8_t((y * 5 + x * y / 3) & 0xFF);
      q[2] = uint8_t(((x ^ y) * 7 + seed * 9) & 0xFF);
      // Alpha falls from left to right: at width 53 it runs from 255 at x = 0 to 255 - 250 = 5 at
      // x = 52. The last two rows are fully transparent though their colour bytes are still
      // written.
      q[3] = alpha ? uint8_t(y >= height - 2 ? 0 : 255 - x * 255 / width) : 255;
    }
  return p;
}

std::string WritePng(const test::TempDir& tmp, const test::Rgba& source, const std::string& name, int depth = 8) {
  const std::string pam = tmp.File(name + ".pam"), png = tmp.File(name + ".png");
  EXPECT_TRUE(test::WritePam(pam, source));
  bool alpha = false;
  // Alpha is judged from the pixels: one alpha byte other than 255 is enough to choose a PNG type
  // with an alpha channel.
  for (size_t i = 3; i < source.px.size(); i += 4) alpha |= source.px[i] != 255;
  // The prefix fixes colour type and depth. Without it ImageMagick may pick a smaller form, such
  // as a palette or grey, and the channel count and bit depth the tests expect would no longer
  // follow from the source.
  const std::string kind = depth == 16 ? (alpha ? "png64:" : "png48:") : (alpha ? "png32:" : "png24:");
  EXPECT_EQ(test::RunCommand("convert " + Quote(pam) + " " + Quote(kind + png)), 0);
  return png;
}

// The paths are quoted but options is not, so that "-d 2.5 -e 3" reaches cjxl as four arguments. A
// failed run is recorded without stopping, and the path is returned all the same.
std::string Cjxl(const test::TempDir& tmp, const std::string& in, const std::string& name, const std::string& options) {
  const std::string out = tmp.File(name);
  EXPECT_EQ(test::RunCommand("cjxl " + Quote(in) + " " + Quote(out) + " " + options + " >/dev/null 2>&1"), 0);
  return out;
}

test::Rgba Djxl(const std::string& file, const test::TempDir& tmp) {
  // Each call writes to the same name in the directory. That is fine because the pixels are loaded
  // before the function returns.
  const std::string png = tmp.File("djxl-out.png");
  EXPECT_EQ(test::RunCommand("djxl " + Quote(file) + " " + Quote(png) + " >/dev/null 2>&1"), 0);
  test::Rgba out;
  EXPECT_TRUE(test::DecodeWithImageMagick(png, &out));
  return out;
}

// Index counts frames from 0. A refusal shows in the result's aborting and reason, so callers
// check those before they look at pixels.
std::unique_ptr<test::Decoded> Decode(const std::string& file, int index = 0, bool paramsOnly = false) {
  auto out = std::make_unique<test::Decoded>();
  out->params.JxlImageIndex = index;
  test::DecodeOptions options;
  options.paramsOnly = paramsOnly;
  test::DecodeBytes(JxlFormatRead, test::ReadFileBytes(file), *out, options);
  return out;
}

struct StillCase {
  const char* name;
  const char* options;  // cjxl's
  bool alpha;
  int depth;            // of the PNG given to cjxl
  // Picks the reference: the source pixels when true, djxl's decode of the same file when false,
  // since lossy output can't be compared with the source exactly.
  bool lossless;
};

const StillCase kStillCases[] = {
    {"lossless", "-d 0", false, 8, true},
    {"lossless-alpha", "-d 0", true, 8, true},
    {"lossy", "-d 1.5", false, 8, false},
    {"lossy-alpha", "-d 2.5 -e 3", true, 8, false},
    {"lossless-16-bit", "-d 0", false, 16, true},
};

TEST(JxlRead, StillPicturesMatchTheirSourceOrDjxl) {
  REQUIRE_JXL_TOOLS();
  test::TempDir tmp;
  for (const StillCase& c : kStillCases) {
    SCOPED_TRACE(c.name);
    const test::Rgba source = Pattern(53, 29, c.alpha, 1);
    const std::string file = Cjxl(tmp, WritePng(tmp, source, c.name, c.depth), std::string(c.name) + ".jxl", c.options);
    auto got = Decode(file);
    ASSERT_FALSE(got->aborting) << got->reason;
    EXPECT_EQ(got->params.Width, 53);
    EXPECT_EQ(got->params.Height, 29);
    EXPECT_EQ(got->params.SamplesPerPixel, c.alpha ? 4 : 3);
    // The depth reported is that of the file, 16 in the last case, although the comparison below
    // works on 8-bit pixels.
    EXPECT_EQ(got->params.JxlBitDepth, c.depth);
    EXPECT_EQ(got->params.JxlImageCount, 1);
    const test::Rgba ours = test::ToRgba(got->image);
    // 16-bit samples made from 8-bit ones come back to them exactly
    const test::RgbaDiff diff = test::CompareRgba(c.lossless ? source : Djxl(file, tmp), ours);
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
  }
}

TEST(JxlRead, HeaderPassAloneFillsTheParameters) {
  REQUIRE_JXL_TOOLS();
  test::TempDir tmp;
  const std::string file = Cjxl(tmp, WritePng(tmp, Pattern(31, 17, true, 2), "h"), "h.jxl", "-d 0");
  auto got = Decode(file, 0, true);
  ASSERT_FALSE(got->aborting) << got->reason;
  EXPECT_EQ(got->params.Width, 31);
  EXPECT_EQ(got->params.SamplesPerPixel, 4);
  // A width of 0 shows that the image was left unallocated, while the parameters above are already
  // filled.
  EXPECT_EQ(got->image.Width(), 0);
}

// Frames of few colours, so the GIF cjxl reads holds them exactly.
TEST(JxlRead, AnimationFramesComeOneByOne) {
  REQUIRE_JXL_TOOLS();
  test::TempDir tmp;
  std::vector<test::Rgba> frames;
  std::string command = "convert";
  const int delays[] = {20, 50, 10};  // hundredths of a second
  for (int i = 0; i < 3; ++i) {
    // Only the size and the opaque alpha of the pattern survive; the loop below overwrites the
    // three colour bytes of each pixel.
    test::Rgba f = Pattern(24, 16, false, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) {
        uint8_t* q = f.At(x, y);
        // A box 8 wide and 8 high moves right by 6 per frame: columns 0 to 7, 6 to 13, then 12 to
        // 19. Its green also changes (0, 40, 80), so a frame returned under the wrong index shows
        // up.
        const bool inside = x >= i * 6 && x < i * 6 + 8 && y >= 4 && y < 12;
        q[0] = inside ? 250 : 10;
        q[1] = uint8_t(inside ? 40 * i : 200);
        q[2] = uint8_t(x < 12 ? 90 : 160);
      }
    frames.push_back(f);
    // ImageMagick applies -delay to the images read after it, so each delay has to come before its
    // own file.
    command += " -delay " + std::to_string(delays[i]) + " " + Quote(WritePng(tmp, f, "f" + std::to_string(i)));
  }
  const std::string gif = tmp.File("anim.gif");
  ASSERT_EQ(test::RunCommand(command + " -loop 0 " + Quote(gif)), 0);
  const std::string file = Cjxl(tmp, gif, "anim.jxl", "-d 0");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto got = Decode(file, i);
    ASSERT_FALSE(got->aborting) << got->reason;
    EXPECT_EQ(got->params.JxlImageCount, 3);
    // The GIF's hundredths become thousandths of a second: 20 is expected as 200.
    EXPECT_EQ(got->params.JxlDelay, delays[i] * 10);
    const test::RgbaDiff diff = test::CompareRgba(frames[size_t(i)], test::ToRgba(got->image));
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
  }
  // Frames 0 to 2 exist, so 3 is the first index past the end. The refusal must state how many
  // frames there are.
  auto past = Decode(file, 3);
  EXPECT_TRUE(past->aborting);
  EXPECT_NE(past->reason.find("3 frame"), std::string::npos) << past->reason;
}

TEST(JxlRead, ExifOfAJpegCjxlTookIn) {
  REQUIRE_JXL_TOOLS();
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is needed";
  test::TempDir tmp;
  const std::string jpeg = tmp.File("src.jpg");
  ASSERT_EQ(test::RunCommand("convert " + Quote(WritePng(tmp, Pattern(32, 24, false, 3), "src")) + " " + Quote(jpeg)), 0);
  // The tags must be in the JPEG before cjxl reads it, since the JXL file gets its Exif from
  // there.
  ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original -Make=Jxl-Maker -Model=Cam-9 " + Quote(jpeg)), 0);
  const std::string file = Cjxl(tmp, jpeg, "exif.jxl", "");
  auto got = Decode(file);
  ASSERT_FALSE(got->aborting) << got->reason;
  EXPECT_TRUE(got->params.ExifPresent);
  EXPECT_EQ(got->params.ExifMake, "Jxl-Maker");
  EXPECT_EQ(got->params.ExifModel, "Cam-9");
}

TEST(JxlWrite, OurFilesDecodeWithDjxl) {
  REQUIRE_JXL_TOOLS();
  test::TempDir tmp;
  const test::Rgba source = Pattern(41, 27, true, 5);
  struct Case {
    bool lossless;
    double distance;
  } cases[] = {{true, 1}, {false, 0.5}, {false, 6}};
  // Filled in the order of the cases, distance 0.5 first and 6 second; the size check at the end
  // relies on that order.
  std::vector<size_t> lossySizes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lossless ? std::string("lossless") : "distance " + std::to_string(c.distance));
    TPictureIO io;
    io.LoadFromFile(WritePng(tmp, source, "src"));
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    io.Params().JxlLossless = c.lossless;
    io.Params().JxlDistance = c.distance;
    io.Params().ExifPresent = true;
    io.Params().ExifModel = "Ours-Jxl";
    const std::string out = tmp.File("ours.jxl");
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const test::Rgba theirs = Djxl(out, tmp);
    auto ours = Decode(out);
    ASSERT_FALSE(ours->aborting) << ours->reason;
    EXPECT_EQ(ours->params.ExifModel, "Ours-Jxl");
    // Two separate checks: our decoder must agree with djxl to the pixel even for lossy files, and
    // then djxl's picture is held against the source to judge the encoder.
    test::RgbaDiff diff = test::CompareRgba(theirs, test::ToRgba(ours->image));
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << "ours against djxl: " << diff.Describe();
    diff = test::CompareRgba(source, theirs);
    if (c.lossless) EXPECT_EQ(diff.differing, 0) << diff.Describe();
    else EXPECT_LT(diff.meanAbs, c.distance < 1 ? 6.0 : 20.0) << diff.Describe();
    // The size is taken inside the loop because the next case overwrites ours.jxl.
    if (!c.lossless) lossySizes.push_back(test::ReadFileBytes(out).size());
  }
  // Stops the test here if a size is absent, as the next line would index past the end.
  ASSERT_EQ(lossySizes.size(), 2u);
  EXPECT_LT(lossySizes[1], lossySizes[0]);
}

TEST(JxlWrite, ADistanceOutsideTheRangeIsRefused) {
  TIEBitmap image(8, 8, ie24Bgr);
  TIOParamsVals params;
  params.JxlDistance = 40;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  // The writer is called directly with an image in memory, so this test runs without cjxl and
  // djxl.
  WriteJxl(out, image, params, progress.rec);
  EXPECT_TRUE(progress.aborting);
  EXPECT_NE(progress.reason.find("distance of 40"), std::string::npos) << progress.reason;
}

// --- damaged files ------------------------------------------------------------------------

// Bits least significant first, as the code stream's header packs them.
struct BitWriter {
  std::vector<uint8_t> bytes;
  // Next free bit in the last byte; 0 means that the next bit starts a new byte.
  int bit = 0;
  // Put(0, 1) followed by Put(3, 2) on a byte boundary gives the bits 0, 1, 1 from the bottom up,
  // which is the byte 0x06.
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bit == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= uint8_t(1 << bit);
      bit = (bit + 1) & 7;
    }
  }
};

// A code stream whose size header declares width x height (30-bit fields), then default
// image metadata and nothing more.
std::vector<uint8_t> CodeStreamDeclaring(uint32_t width, uint32_t height) {
  BitWriter w;
  // These two bytes are the signature of a bare JPEG XL code stream.
  w.Put(0xFF, 8);
  w.Put(0x0A, 8);
  w.Put(0, 1);           // sides not multiples of 8
  w.Put(3, 2);           // the 30-bit form
  // Sides are stored less one, so 100000 goes in as 99999, and a side of 0 can't be expressed: it
  // would wrap around.
  w.Put(height - 1, 30);
  w.Put(0, 3);           // no fixed aspect ratio: the width follows
  w.Put(3, 2);
  w.Put(width - 1, 30);
  w.Put(1, 1);           // image metadata all default
  // The fields end after 16 + 69 = 85 bits, five bits into a byte, so the zero padding goes
  // through Put as well.
  for (int i = 0; i < 16; ++i) w.Put(0, 8);
  return w.bytes;
}

TEST(JxlRead, DamagedFilesAreRefusedWithAReason) {
  REQUIRE_JXL_TOOLS();
  test::TempDir tmp;
  const std::vector<uint8_t> good =
      test::ReadFileBytes(Cjxl(tmp, WritePng(tmp, Pattern(64, 64, false, 7), "d"), "d.jxl", "-d 1"));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Text that must occur somewhere in the decoder's reason, not the whole message.
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), "JPEG XL"});
  std::vector<uint8_t> scrambled = good;
  // Starts at index 2 to leave the first two bytes as they were, then changes every third byte.
  // XOR with a nonzero value guarantees that each byte touched differs.
  for (size_t i = 2; i < scrambled.size(); i += 3) scrambled[i] ^= 0xA5;
  cases.push_back({"scrambled", scrambled, "JPEG XL"});
  cases.push_back({"huge-size-header", CodeStreamDeclaring(100000, 100000), "100000 x 100000"});
  // Starts like a JPEG: the first byte equals that of a JXL code stream, and only the second tells
  // them apart.
  cases.push_back({"not-jxl", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, "not a JPEG XL file"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Decoded bad;
    test::DecodeBytes(JxlFormatRead, c.bytes, bad);
    EXPECT_TRUE(bad.aborting);
    EXPECT_NE(bad.reason.find(c.reason), std::string::npos) << bad.reason;
  }
}

}  // namespace
}  // namespace velmora
