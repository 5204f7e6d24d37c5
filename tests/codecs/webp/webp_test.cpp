// WebP adapter against libwebp's own tools on files they make here: lossless pictures
// pixel-exact, lossy ones equal to dwebp's decode, animations frame by frame, alpha, Exif
// (exiftool), our files decoded by dwebp, and damaged files refused with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/webp/webp_codec.h"
#include "imageio/pictureio.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

// Compares the WebP codec with libwebp's command-line tools in both directions. Pattern makes a
// source picture, WritePng and MakeWithTool turn it into files the tools read or write, and Decode
// runs our reader on the result; for our own output DwebpDecode is the judge. Lossless pictures
// are held to the source itself, while lossy ones are compared with dwebp's pixels or given an
// error bound. Tests that need the tools begin with REQUIRE_WEBP_TOOLS, which has to come before
// the first command. The damaged files are made by editing bytes of good ones in memory.
bool HaveWebpTools() {
  return test::HaveTool("cwebp") && test::HaveTool("dwebp") && test::HaveTool("img2webp");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on.
#define REQUIRE_WEBP_TOOLS()                                              \
  if (!HaveWebpTools()) GTEST_SKIP() << "cwebp, dwebp and img2webp are needed"

// A picture with detail in every channel; alpha falls from opaque at the left to clear
// at the right, with fully transparent pixels in the last columns.
test::Rgba Pattern(int width, int height, bool alpha, int seed) {
  test::Rgba p;
  p.width = width;
  p.height = height;
  // Four bytes per pixel, in the order red, green, blue, alpha. The cast makes the product size_t
  // from the first factor on.
  p.px.resize(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.At(x, y);
      // The masks let the values wrap, which gives hard edges, and the seed shifts them so that
      // pictures of equal size differ.
      q[0] = uint8_t((x * 7 + y * 3 + seed * 50) & 0xFF);
      q[1] = uint8_t((x * y + seed * 13) & 0xFF);
      q[2] = uint8_t(((x ^ y) * 5 + seed) & 0xFF);
      // For width 67, column 0 gets 255 and column 63 gets 255 - 16065 / 67 = 16; columns 64 to 66
      // are 0.
      q[3] = alpha ? uint8_t(x >= width - 3 ? 0 : 255 - x * 255 / width) : 255;
    }
  return p;
}

std::unique_ptr<test::Decoded> Decode(const std::string& file, int index = 0, bool paramsOnly = false) {
  auto out = std::make_unique<test::Decoded>();
  // Set before decoding, because the params are input as well as output: the reader takes the
  // wanted frame from them and fills in the rest.
  out->params.WebpImageIndex = index;
  test::DecodeOptions options;
  options.paramsOnly = paramsOnly;
  test::DecodeBytes(WebpFormatRead, test::ReadFileBytes(file), *out, options);
  return out;
}

void ExpectSame(const test::Rgba& expected, test::Decoded& got, const char* what) {
  const test::RgbaDiff diff = test::CompareRgba(expected, test::ToRgba(got.image));
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << what << ": " << diff.Describe();
}

// The pattern as an 8-bit PNG (through PAM and ImageMagick), which the tools read.
std::string WritePng(const test::TempDir& tmp, const test::Rgba& source, const std::string& name) {
  const std::string pam = tmp.File(name + ".pam"), png = tmp.File(name + ".png");
  // The ASSERT macros need a function returning void, so helpers that return a value use EXPECT.
  // After a failed command the test goes on, and later steps may then report the missing file as
  // well.
  EXPECT_TRUE(test::WritePam(pam, source));
  // The depth is fixed at 8 bits so that the PNG holds the pattern's values exactly.
  EXPECT_EQ(test::RunCommand("convert " + Quote(pam) + " -depth 8 " + Quote(png)), 0);
  return png;
}

std::string MakeWithTool(const test::TempDir& tmp, const test::Rgba& source, const std::string& name,
                         const std::string& options) {
  const std::string png = WritePng(tmp, source, name), webp = tmp.File(name + ".webp");
  // The options go in unquoted, so that one string can hold several switches. The name is used for
  // the PAM, the PNG and the WebP, so reusing it in one directory overwrites the earlier files.
  EXPECT_EQ(test::RunCommand("cwebp -quiet " + options + " " + Quote(png) + " -o " + Quote(webp)), 0);
  return webp;
}

test::Rgba DwebpDecode(const std::string& webp, const test::TempDir& tmp) {
  // The name is fixed, so the next call in the same directory overwrites the file. That does no
  // harm, since it is read back before returning.
  const std::string pam = tmp.File("dwebp-out.pam");
  EXPECT_EQ(test::RunCommand("dwebp -quiet " + Quote(webp) + " -pam -o " + Quote(pam)), 0);
  test::Rgba out;
  EXPECT_TRUE(test::ReadNetpbm(pam, &out));
  return out;
}

struct StillCase {
  const char* name;
  const char* options;  // cwebp's
  bool alpha;
  bool lossless;
};

// The switch -exact makes cwebp keep the colours under fully transparent pixels, which Pattern has
// in its last three columns. The lossless field picks what the decoded picture is compared with.
const StillCase kStillCases[] = {
    {"lossless-opaque", "-lossless", false, true},
    {"lossless-alpha", "-lossless -exact", true, true},
    {"lossy-opaque", "-q 70", false, false},
    {"lossy-alpha", "-q 70 -alpha_q 60", true, false},
    {"lossy-filtered-sharp-yuv", "-q 40 -sharp_yuv -f 80", false, false},
};

TEST(WebpRead, StillPicturesMatchTheirSourceOrDwebp) {
  REQUIRE_WEBP_TOOLS();
  test::TempDir tmp;
  for (const StillCase& c : kStillCases) {
    SCOPED_TRACE(c.name);
    // Both sides are odd, so in the lossy files, where chroma has half the resolution, the last
    // column and row have no partner.
    const test::Rgba source = Pattern(67, 41, c.alpha, 1);
    const std::string webp = MakeWithTool(tmp, source, c.name, c.options);
    auto got = Decode(webp);
    ASSERT_FALSE(got->aborting) << got->reason;
    EXPECT_EQ(got->params.Width, 67);
    EXPECT_EQ(got->params.Height, 41);
    EXPECT_EQ(got->params.SamplesPerPixel, c.alpha ? 4 : 3);
    EXPECT_EQ(got->params.WebpLossless, c.lossless);
    EXPECT_EQ(got->params.WebpImageCount, 1);
    EXPECT_EQ(got->image.HasAlphaChannel(), c.alpha);
    // A lossy file no longer holds the source's pixels, so dwebp's decode of the same file is the
    // exact reference there.
    if (c.lossless) ExpectSame(source, *got, "against the source");
    else ExpectSame(DwebpDecode(webp, tmp), *got, "against dwebp");
  }
}

TEST(WebpRead, HeaderOnlyReadLeavesThePictureEmpty) {
  REQUIRE_WEBP_TOOLS();
  test::TempDir tmp;
  const std::string webp = MakeWithTool(tmp, Pattern(30, 20, true, 2), "p", "-lossless");
  auto got = Decode(webp, 0, true);
  ASSERT_FALSE(got->aborting) << got->reason;
  EXPECT_EQ(got->params.Width, 30);
  EXPECT_EQ(got->params.SamplesPerPixel, 4);
  EXPECT_EQ(got->image.Width(), 0);
}

// Three opaque frames, the second and third differing from the one before only in part,
// so img2webp stores them as smaller rectangles that must be drawn over the canvas.
TEST(WebpRead, AnimationFramesAreComposedOnTheCanvas) {
  REQUIRE_WEBP_TOOLS();
  test::TempDir tmp;
  std::vector<test::Rgba> frames = {Pattern(40, 30, false, 1), Pattern(40, 30, false, 1),
                                    Pattern(40, 30, false, 1)};
  // A 12 x 7 grey patch. Three bytes are set per pixel, which leaves alpha at 255 and the frame
  // opaque.
  for (int y = 5; y < 12; ++y)
    for (int x = 8; x < 20; ++x) std::memset(frames[1].At(x, y), 200, 3);
  // The third frame keeps the grey patch and adds an 8 x 8 change elsewhere. A reader that drew
  // only the last rectangle, or started from an empty canvas, would lose the patch.
  frames[2] = frames[1];
  for (int y = 20; y < 28; ++y)
    for (int x = 30; x < 38; ++x) frames[2].At(x, y)[0] = 10;
  std::string command = "img2webp -loop 3 -lossless";
  const int delays[] = {120, 80, 40};
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string png = WritePng(tmp, frames[i], "f" + std::to_string(i));
    // img2webp applies -d to the images that follow it, so the delay must come before its file
    // name. Three different delays also show which frame was read.
    command += " -d " + std::to_string(delays[i]) + " " + Quote(png);
  }
  const std::string webp = tmp.File("anim.webp");
  ASSERT_EQ(test::RunCommand(command + " -o " + Quote(webp) + " 2>/dev/null"), 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Every frame is decoded in a fresh call, so asking for index 2 must build up the earlier
    // frames by itself.
    auto got = Decode(webp, i);
    ASSERT_FALSE(got->aborting) << got->reason;
    EXPECT_EQ(got->params.WebpImageCount, 3);
    EXPECT_EQ(got->params.WebpDelay, delays[i]);
    EXPECT_EQ(got->params.WebpLoopCount, 3);
    ExpectSame(frames[size_t(i)], *got, "frame");
  }
  // Indices start at 0, so 3 is the first one past the end. The reason has to give the real frame
  // count.
  auto past = Decode(webp, 3);
  EXPECT_TRUE(past->aborting);
  EXPECT_NE(past->reason.find("3 frame"), std::string::npos) << past->reason;
}

TEST(WebpRead, ExifWrittenByExiftoolIsRead) {
  REQUIRE_WEBP_TOOLS();
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is needed";
  test::TempDir tmp;
  const std::string webp = MakeWithTool(tmp, Pattern(16, 16, false, 3), "e", "-q 80");
  // exiftool rewrites the file in place, and -overwrite_original keeps it from leaving a backup
  // copy.
  ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original -Make=Velmora-Test -Model=Bench-7 "
                             "-DateTimeOriginal='2024:05:06 07:08:09' " + Quote(webp)),
            0);
  auto got = Decode(webp);
  ASSERT_FALSE(got->aborting) << got->reason;
  EXPECT_TRUE(got->params.ExifPresent);
  EXPECT_EQ(got->params.ExifMake, "Velmora-Test");
  EXPECT_EQ(got->params.ExifModel, "Bench-7");
  EXPECT_EQ(got->params.ExifDateTimeOriginal, "2024:05:06 07:08:09");
}

// Our files: dwebp's decode of a lossless one is the picture; a lossy one decodes close to
// it, and lower quality makes a smaller file; Exif and the colour profile come back->
TEST(WebpWrite, OurFilesDecodeWithDwebp) {
  REQUIRE_WEBP_TOOLS();
  test::TempDir tmp;
  // Smooth colours, so that the lossy bound says something about the encoder's quality.
  test::Rgba source = Pattern(51, 37, true, 4);
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      uint8_t* q = source.At(x, y);
      // Within 51 x 37 none of these wraps: red reaches 250, green 216, and blue stays between 92
      // and 178. Alpha remains as Pattern made it.
      q[0] = uint8_t(x * 5);
      q[1] = uint8_t(y * 6);
      q[2] = uint8_t(128 + (x - y));
    }
  const std::string pam = WritePng(tmp, source, "src");
  struct Case {
    bool lossless;
    int quality;
    int maxMeanDelta;  // mean channel difference allowed, tenths
  };
  std::vector<size_t> lossySizes;
  // The order matters for the size check at the end: quality 95 is stored first and 20 second. The
  // bounds are in tenths, so 15 allows a mean difference of 1.5.
  for (const Case c : {Case{true, 75, 0}, Case{false, 95, 15}, Case{false, 20, 60}}) {
    SCOPED_TRACE(c.lossless ? "lossless" : "lossy q" + std::to_string(c.quality));
    TPictureIO io;
    io.LoadFromFile(pam);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    // The writer's settings travel in the same Params as the loaded picture's, so they are set
    // between the load and the save.
    io.Params().WebpLossless = c.lossless;
    io.Params().WebpQuality = c.quality;
    const std::string out = tmp.File("ours-" + std::to_string(c.quality) + ".webp");
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const test::Rgba decoded = DwebpDecode(out, tmp);
    const test::RgbaDiff diff = test::CompareRgba(source, decoded);
    ASSERT_TRUE(diff.sameSize);
    if (c.lossless) EXPECT_EQ(diff.differing, 0) << diff.Describe();
    else EXPECT_LE(diff.meanAbs * 10, c.maxMeanDelta) << diff.Describe();
    if (!c.lossless) lossySizes.push_back(test::ReadFileBytes(out).size());
  }
  ASSERT_EQ(lossySizes.size(), 2u);
  EXPECT_LT(lossySizes[1], lossySizes[0]);
}

TEST(WebpWrite, ExifAndColourProfileAreKept) {
  REQUIRE_WEBP_TOOLS();
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is needed";
  test::TempDir tmp;
  TPictureIO io;
  io.LoadFromFile(WritePng(tmp, Pattern(20, 10, false, 5), "src"));
  ASSERT_FALSE(io.Aborting);
  io.Params().ExifPresent = true;
  io.Params().ExifMake = "Ours";
  io.Params().ExifModel = "Writer";
  // The length is given because the text starts with zero bytes, where a plain C string would end.
  // The first four bytes hold 0x18 = 24, the profile's own size, as an ICC header does.
  const std::string profile("\0\0\0\x18profile-bytes\x01\x02\x03\x04\x05\x06\x07", 24);
  io.Params().IccProfile.assign(profile.begin(), profile.end());
  const std::string out = tmp.File("exif.webp");
  io.SaveToFile(out);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  const auto tags = test::Exiftool(out, {"Make", "Model"});
  // A missing tag is compared as an empty string, so the test reports a mismatch where at() alone
  // would throw.
  EXPECT_EQ(tags.count("Make") ? tags.at("Make") : "", "Ours");
  EXPECT_EQ(tags.count("Model") ? tags.at("Model") : "", "Writer");
  auto back = Decode(out);
  ASSERT_FALSE(back->aborting) << back->reason;
  // exiftool has judged the tags independently; our reader must now return the profile byte for
  // byte.
  EXPECT_EQ(back->params.IccProfile, io.Params().IccProfile);
  EXPECT_EQ(back->params.ExifModel, "Writer");
}

TEST(WebpThroughPictureIO, ContentDetectionFindsWebpAndNotOtherRiffFiles) {
  REQUIRE_WEBP_TOOLS();
  test::TempDir tmp;
  const std::vector<uint8_t> webp = test::ReadFileBytes(MakeWithTool(tmp, Pattern(12, 9, false, 6), "c", "-lossless"));
  TIEMemoryStream stream(webp.data(), webp.size());
  TPictureIO io;
  EXPECT_EQ(io.DetectStreamFormat(stream), ioWEBP);
  std::vector<uint8_t> avi = webp;
  // Bytes 8 to 11 name the kind of RIFF file. Nothing else changes, so detection must look beyond
  // the leading RIFF.
  std::memcpy(avi.data() + 8, "AVI ", 4);
  TIEMemoryStream aviStream(avi.data(), avi.size());
  EXPECT_NE(io.DetectStreamFormat(aviStream), ioWEBP);
}

// --- damaged files ------------------------------------------------------------------------

void PutLe24(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  // Low byte first: 99999 = 0x01869F is stored as 9F 86 01. The vector must already reach at + 2,
  // as nothing is appended.
  bytes[at] = uint8_t(v);
  bytes[at + 1] = uint8_t(v >> 8);
  bytes[at + 2] = uint8_t(v >> 16);
}

TEST(WebpRead, DamagedFilesAreRefusedWithAReason) {
  REQUIRE_WEBP_TOOLS();
  test::TempDir tmp;
  const std::string webp = MakeWithTool(tmp, Pattern(64, 64, false, 7), "d", "-q 60");
  const std::vector<uint8_t> good = test::ReadFileBytes(webp);
  // An animation has a VP8X header whose canvas size the frames are drawn on.
  const std::string animated = tmp.File("a.webp");
  ASSERT_EQ(test::RunCommand("img2webp -lossless " + Quote(WritePng(tmp, Pattern(64, 64, false, 7), "a1")) + " " +
                             Quote(WritePng(tmp, Pattern(64, 64, false, 8), "a2")) + " -o " + Quote(animated) +
                             " 2>/dev/null"),
            0);
  const std::vector<uint8_t> anim = test::ReadFileBytes(animated);
  // The offsets patched below hold only if the first chunk is VP8X: its payload starts at 20 with
  // four bytes of flags, then canvas width at 24 and height at 27, each less one.
  ASSERT_EQ(std::string(anim.begin() + 12, anim.begin() + 16), "VP8X");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;  // part of the reason
  };
  std::vector<Case> cases;
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), "WebP"});
  std::vector<uint8_t> garbage = good;
  // Overwrites the first chunk's name, size and ten payload bytes, but spares the 12-byte RIFF
  // header, so the file still looks like WebP and fails further in.
  for (size_t i = 12; i < 30 && i < garbage.size(); ++i) garbage[i] = 0xA5;
  cases.push_back({"corrupted-chunk-header", garbage, "WebP"});
  std::vector<uint8_t> huge = anim;
  // 100000 fits the 24-bit field, but 100000 x 100000 is 10 billion pixels, more than 32 bits can
  // count. The reader must refuse on the declared size.
  PutLe24(huge, 24, 100000 - 1);  // canvas width minus one
  PutLe24(huge, 27, 100000 - 1);
  cases.push_back({"huge-canvas", huge, "100000 x 100000"});
  cases.push_back({"not-webp", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0}, "not a WebP file"});
  // Twenty bytes are the RIFF header and one chunk header, with no payload after them.
  cases.push_back({"header-only", std::vector<uint8_t>(good.begin(), good.begin() + 20), "WebP"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Decoded bad;
    test::DecodeBytes(WebpFormatRead, c.bytes, bad);
    EXPECT_TRUE(bad.aborting);
    EXPECT_NE(bad.reason.find(c.reason), std::string::npos) << bad.reason;
  }
}

TEST(WebpWrite, APictureLargerThanWebpAllowsIsRefused) {
  // One pixel wider than the limit of 16383, and a single row high to keep the bitmap small. The
  // reason must name the limit.
  TIEBitmap image(16384, 1, ie24Bgr);
  TIOParamsVals params;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WriteWebp(out, image, params, progress.rec);
  EXPECT_TRUE(progress.aborting);
  EXPECT_NE(progress.reason.find("16383"), std::string::npos) << progress.reason;
}

}  // namespace
}  // namespace velmora
