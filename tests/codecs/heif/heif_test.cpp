// AVIF and HEIC adapter against libheif's tools on files heif-enc makes here: decodes
// equal to heif-convert's, 10- and 12-bit files reduced to 8 bits, several images by index,
// the embedded thumbnail, Exif, our AVIF and HEIC files decoded by heif-convert, damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/heif/heif_codec.h"
#include "imageio/pictureio.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

// Makes AVIF and HEIC files with heif-enc from computed patterns and checks that the reader gives
// the pixels heif-convert gives. Pattern, WritePng and HeifEnc build an input file in a test's
// temporary folder, Decode runs HeifFormatRead on its bytes, and HeifConvert supplies the picture
// to compare with. The write tests go the other way: TPictureIO saves a file, and both decoders
// read it back. The last test alters or shortens one good file in memory, adds a bare box, and
// expects a refusal with a telling reason for each.
#define REQUIRE_HEIF_TOOLS()                                                 \
  if (!test::HaveTool("heif-enc") || !test::HaveTool("heif-convert"))        \
  GTEST_SKIP() << "heif-enc and heif-convert are needed"

// Computes the picture from the coordinates and the seed alone, so a test can rebuild the same
// source at will, and another seed gives different red and blue values.
test::Rgba Pattern(int width, int height, bool alpha, int seed) {
  test::Rgba p;
  p.width = width;
  p.height = height;
  p.px.resize(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.At(x, y);
      // Values wrap at 256 instead of saturating: x = 30 with seed 1 gives 270 + 40 = 310, stored
      // as 54.
      q[0] = uint8_t((x * 9 + seed * 40) & 0xFF);
      q[1] = uint8_t((y * 7 + x * y / 4) & 0xFF);
      q[2] = uint8_t(((x ^ y) * 3 + seed * 17) & 0xFF);
      // With alpha, the last four columns are fully transparent and the others fade downwards: row
      // 17 of 34 gives 255 - 100 = 155. The fade stays above 55, so zero alpha occurs in those
      // columns alone.
      q[3] = alpha ? uint8_t(x >= width - 4 ? 0 : 255 - y * 200 / height) : 255;
    }
  return p;
}

// The pattern as a PNG of `depth` bits (ImageMagick scales 8-bit samples up for 16).
std::string WritePng(const test::TempDir& tmp, const test::Rgba& source, const std::string& name, int depth = 8) {
  const std::string pam = tmp.File(name + ".pam"), png = tmp.File(name + ".png");
  EXPECT_TRUE(test::WritePam(pam, source));
  bool alpha = false;
  // Alpha is judged from the pixels, not from a flag: one sample below 255 selects a PNG with an
  // alpha channel. Opaque patterns thus reach heif-enc with three channels, which the
  // SamplesPerPixel check of 3 relies on.
  for (size_t i = 3; i < source.px.size(); i += 4) alpha |= source.px[i] != 255;
  // PNG48 / PNG64 keep 16-bit samples that would fit in 8 bits; an opaque picture has no alpha.
  const std::string kind = depth == 16 ? (alpha ? "png64:" : "png48:") : (alpha ? "png32:" : "png24:");
  EXPECT_EQ(test::RunCommand("convert " + Quote(pam) + " " + Quote(kind + png)), 0);
  return png;
}

// Encodes the inputs into one file in the order given. The options go into the command unquoted so
// that the shell splits them into separate arguments, while paths are quoted. A failed command is
// recorded by EXPECT but the path is still returned, so the caller goes on and fails at its decode
// too.
std::string HeifEnc(const test::TempDir& tmp, const std::vector<std::string>& inputs, const std::string& name,
                    const std::string& options) {
  const std::string out = tmp.File(name);
  std::string command = "heif-enc " + options;
  for (const std::string& in : inputs) command += " " + Quote(in);
  EXPECT_EQ(test::RunCommand(command + " -o " + Quote(out) + " >/dev/null 2>&1"), 0) << command;
  return out;
}

// The PNG has one fixed name per temporary folder and is overwritten by the next call; that works
// because the pixels are read into memory before returning.
test::Rgba HeifConvert(const std::string& file, const test::TempDir& tmp) {
  const std::string png = tmp.File("heif-convert-out.png");
  EXPECT_EQ(test::RunCommand("heif-convert " + Quote(file) + " " + Quote(png) + " >/dev/null 2>&1"), 0);
  test::Rgba out;
  EXPECT_TRUE(test::DecodeWithImageMagick(png, &out));
  return out;
}

// The params record carries the request in and the results out, so the index and wanted side must
// be set before DecodeBytes runs. A refusal comes back in aborting and reason, which callers test
// before they look at the picture.
std::unique_ptr<test::Decoded> Decode(const std::string& file, int index = 0, int wantedSide = 0,
                                      bool paramsOnly = false) {
  auto out = std::make_unique<test::Decoded>();
  out->params.HeifImageIndex = index;
  out->params.WantedSide = wantedSide;
  test::DecodeOptions options;
  options.paramsOnly = paramsOnly;
  test::DecodeBytes(HeifFormatRead, test::ReadFileBytes(file), *out, options);
  return out;
}

struct EncodeCase {
  const char* name;
  const char* options;  // heif-enc's
  const char* file;
  bool alpha;
  int depth;            // of the PNG given to heif-enc
  // What the reader must report in HeifBitDepth. It differs from depth for the deep files: a
  // 16-bit PNG encoded with "-b 10" gives a 10-bit file.
  int fileBits;
  int maxDelta;         // against heif-convert's decode: 0 for 8-bit files
};

const EncodeCase kEncodeCases[] = {
    {"avif-lossy", "-A -q 55", "a.avif", false, 8, 8, 0},
    {"avif-alpha", "-A -q 70", "b.avif", true, 8, 8, 0},
    {"avif-lossless", "-A -L", "c.avif", false, 8, 8, 0},
    {"heic-lossy", "-q 50", "d.heic", false, 8, 8, 0},
    {"heic-alpha", "-q 80", "e.heic", true, 8, 8, 0},
    // heif-convert writes 16-bit PNG for these; we keep the top 8 bits
    // (libaom in this heif-enc stops on high-bit-depth AVIF, so x265 makes these)
    {"heic-10-bit", "-b 10 -q 60", "f.heic", false, 16, 10, 1},
    {"heic-12-bit", "-b 12 -q 60", "g.heic", false, 16, 12, 1},
};

TEST(HeifRead, DecodesEqualHeifConvert) {
  // GTEST_SKIP returns from the function it stands in, which is why the check is a macro used
  // directly in the test body; inside a helper function it would leave just the helper.
  REQUIRE_HEIF_TOOLS();
  test::TempDir tmp;
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(c.name);
    const std::string png = WritePng(tmp, Pattern(48, 34, c.alpha, 1), c.name, c.depth);
    const std::string file = HeifEnc(tmp, {png}, c.file, c.options);
    auto got = Decode(file);
    ASSERT_FALSE(got->aborting) << got->reason;
    EXPECT_EQ(got->params.Width, 48);
    EXPECT_EQ(got->params.Height, 34);
    EXPECT_EQ(got->params.SamplesPerPixel, c.alpha ? 4 : 3);
    EXPECT_EQ(got->params.HeifBitDepth, c.fileBits);
    EXPECT_EQ(got->params.HeifImageCount, 1);
    // The allowance of 1 for deep files comes from two ways to reach 8 bits: a 10-bit sample of 3
    // becomes 0 when the top 8 bits are kept, but 3 * 255 / 1023 rounds to 1.
    const test::RgbaDiff diff = test::CompareRgba(HeifConvert(file, tmp), test::ToRgba(got->image));
    EXPECT_TRUE(diff.sameSize && diff.maxDelta <= c.maxDelta) << diff.Describe();
    if (c.maxDelta == 0) EXPECT_EQ(diff.differing, 0) << diff.Describe();
  }
}

TEST(HeifRead, ContentDetectionTellsAvifFromHeic) {
  REQUIRE_HEIF_TOOLS();
  test::TempDir tmp;
  // Both files are encoded from this one PNG, so the container and its coding are what detection
  // has to go by, not the picture.
  const std::string png = WritePng(tmp, Pattern(16, 16, false, 2), "p");
  struct Case {
    std::string file;
    int type;
  } cases[] = {{HeifEnc(tmp, {png}, "p.avif", "-A"), ioAVIF}, {HeifEnc(tmp, {png}, "p.heic", ""), ioHEIC}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = test::ReadFileBytes(c.file);
    TIEMemoryStream stream(bytes.data(), bytes.size());
    TPictureIO io;
    EXPECT_EQ(io.DetectStreamFormat(stream), c.type) << c.file;
  }
}

TEST(HeifRead, OtherImagesByIndexAfterThePrimary) {
  REQUIRE_HEIF_TOOLS();
  test::TempDir tmp;
  // The two sizes differ on purpose: getting the wrong image fails sameSize whatever the coding
  // loss is.
  const test::Rgba first = Pattern(40, 30, false, 1), second = Pattern(24, 20, false, 5);
  const std::string file =
      HeifEnc(tmp, {WritePng(tmp, first, "one"), WritePng(tmp, second, "two")}, "two.avif", "-A -L");
  // heif-enc's lossless mode is near, not exactly, lossless; the sizes tell the images apart.
  auto primary = Decode(file, 0);
  ASSERT_FALSE(primary->aborting) << primary->reason;
  EXPECT_EQ(primary->params.HeifImageCount, 2);
  test::RgbaDiff diff = test::CompareRgba(first, test::ToRgba(primary->image));
  EXPECT_TRUE(diff.sameSize && diff.meanAbs < 8) << diff.Describe();
  auto other = Decode(file, 1);
  ASSERT_FALSE(other->aborting) << other->reason;
  diff = test::CompareRgba(second, test::ToRgba(other->image));
  EXPECT_TRUE(diff.sameSize && diff.meanAbs < 8) << diff.Describe();
  // Valid indices are 0 and 1, so 2 is the first one past the end. The reason must state how many
  // images the file holds.
  auto past = Decode(file, 2);
  EXPECT_TRUE(past->aborting);
  EXPECT_NE(past->reason.find("2 image"), std::string::npos) << past->reason;
}

TEST(HeifRead, EmbeddedThumbnailServesASmallWantedSide) {
  REQUIRE_HEIF_TOOLS();
  test::TempDir tmp;
  const std::string file = HeifEnc(tmp, {WritePng(tmp, Pattern(96, 64, false, 3), "t")}, "t.avif", "-A -t 48");
  // The 96 x 64 picture has a 48 x 32 thumbnail. A wanted side of 30 is met by its shorter side,
  // 32, so the thumbnail is served. For 40 the longer side would do but the shorter would not, so
  // the full picture comes back, as it does for 0, which asks for no particular size.
  struct Case {
    int wanted, width, height;
  } cases[] = {{0, 96, 64}, {30, 48, 32}, {40, 96, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    auto got = Decode(file, 0, c.wanted);
    ASSERT_FALSE(got->aborting) << got->reason;
    EXPECT_EQ(got->image.Width(), c.width);
    EXPECT_EQ(got->image.Height(), c.height);
  }
}

TEST(HeifRead, ExifOfTheFileIsReadAndTheTurnIsNotAppliedTwice) {
  REQUIRE_HEIF_TOOLS();
  if (!test::HaveTool("exiftool") || !test::HaveTool("cjpeg")) GTEST_SKIP() << "exiftool and cjpeg are needed";
  test::TempDir tmp;
  const std::string pam = tmp.File("src.pam"), jpeg = tmp.File("src.jpg");
  ASSERT_TRUE(test::WritePam(pam, Pattern(32, 16, false, 4)));
  ASSERT_EQ(test::RunCommand("convert " + Quote(pam) + " " + Quote(jpeg)), 0);
  // The "#" after Orientation makes exiftool take 6 as the raw number instead of a description. In
  // Exif 6 stands for a quarter turn, so the picture's width and height change places when it is
  // applied.
  ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original -Make=Heif-Maker -Model=Phone-3 -Orientation#=6 " +
                             Quote(jpeg)),
            0);
  const std::string file = HeifEnc(tmp, {jpeg}, "exif.heic", "-q 60");
  auto got = Decode(file);
  ASSERT_FALSE(got->aborting) << got->reason;
  EXPECT_TRUE(got->params.ExifPresent);
  EXPECT_EQ(got->params.ExifMake, "Heif-Maker");
  EXPECT_EQ(got->params.ExifModel, "Phone-3");
  // The picture is as heif-convert shows it; the viewer must not turn it by the Exif field.
  EXPECT_EQ(got->params.ExifOrientation(), 1);
  // The source is 32 x 16, so one quarter turn too many or too few already shows up as a different
  // size.
  const test::RgbaDiff diff = test::CompareRgba(HeifConvert(file, tmp), test::ToRgba(got->image));
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
}

// Our files at several settings: heif-convert decodes them to what we read back, the
// lossless one to the source itself, the lower quality to a smaller file.
void ExpectOurFilesDecodeWithHeifConvert(const std::string& extension, int fileType) {
  test::TempDir tmp;
  const test::Rgba source = Pattern(45, 31, true, 6);
  // Order matters: the size comparison at the end expects quality 85 before quality 20. The
  // lossless row's quality of 0 is not a tested setting.
  struct Case {
    bool lossless;
    int quality;
  } cases[] = {{true, 0}, {false, 85}, {false, 20}};
  std::vector<size_t> lossySizes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lossless ? "lossless" : "q" + std::to_string(c.quality));
    TPictureIO io;
    io.LoadFromFile(WritePng(tmp, source, "src"));
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    // The write settings live in the same record that the load fills, so they are set after
    // LoadFromFile and before SaveToFile.
    io.Params().HeifLossless = c.lossless;
    io.Params().HeifQuality = c.quality;
    io.Params().ExifPresent = true;
    // The source PNG is made from bare pixels, so the maker read back below can come from this
    // assignment alone.
    io.Params().ExifMake = "Velmora";
    const std::string out = tmp.File("ours" + extension);
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    EXPECT_EQ(TPictureIO().DetectFileFormat(out, false), fileType);
    const test::Rgba theirs = HeifConvert(out, tmp);
    auto ours = Decode(out);
    ASSERT_FALSE(ours->aborting) << ours->reason;
    EXPECT_EQ(ours->params.ExifMake, "Velmora");
    test::RgbaDiff diff = test::CompareRgba(theirs, test::ToRgba(ours->image));
    // Even the lossy files must match exactly here, since both decoders read the same coded data;
    // coding loss counts just in the comparison with the source that follows.
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << "ours against heif-convert: " << diff.Describe();
    // Lossless output must equal the source in every pixel, alpha included. Quality 85 may differ
    // by a mean below 8 and quality 20 by a mean below 30.
    diff = test::CompareRgba(source, theirs);
    if (c.lossless) EXPECT_EQ(diff.differing, 0) << diff.Describe();
    else EXPECT_LT(diff.meanAbs, c.quality > 50 ? 8.0 : 30.0) << diff.Describe();
    // The size is taken now because each round writes to the same output name.
    if (!c.lossless) lossySizes.push_back(test::ReadFileBytes(out).size());
  }
  ASSERT_EQ(lossySizes.size(), 2u);
  EXPECT_LT(lossySizes[1], lossySizes[0]);
}

TEST(AvifWrite, OurFilesDecodeWithHeifConvert) {
  REQUIRE_HEIF_TOOLS();
  ExpectOurFilesDecodeWithHeifConvert(".avif", ioAVIF);
}

// HEIC through libheif's x265 encoder.
TEST(HeicWrite, OurFilesDecodeWithHeifConvert) {
  REQUIRE_HEIF_TOOLS();
  ExpectOurFilesDecodeWithHeifConvert(".heic", ioHEIC);
}

// --- damaged files ------------------------------------------------------------------------

void PutBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  // Most significant byte first: 100000 is 0x000186A0 and is stored as 00 01 86 A0. The caller
  // must make sure that four bytes exist from `at` on.
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

TEST(HeifRead, DamagedFilesAreRefusedWithAReason) {
  REQUIRE_HEIF_TOOLS();
  test::TempDir tmp;
  const std::vector<uint8_t> good =
      test::ReadFileBytes(HeifEnc(tmp, {WritePng(tmp, Pattern(64, 64, false, 7), "d")}, "d.avif", "-A -q 50"));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // A piece the reason must contain, not the whole text, so the wording around it can change
    // freely.
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), "HEIF"});
  cases.push_back({"ftyp-only", std::vector<uint8_t>(good.begin(), good.begin() + 32), "HEIF"});
  std::vector<uint8_t> huge = good;
  const auto ispe = std::search(huge.begin(), huge.end(), std::begin("ispe"), std::end("ispe") - 1);
  ASSERT_NE(ispe, huge.end());
  const size_t at = size_t(ispe - huge.begin()) + 8;  // after the type, version and flags
  // Width comes first and height four bytes later. The coded data stays that of a 64 x 64 picture,
  // so just the declared size is absurd, and the reason has to name it.
  PutBe32(huge, at, 100000);
  PutBe32(huge, at + 4, 100000);
  cases.push_back({"huge-ispe", huge, "100000"});
  std::vector<uint8_t> scrambled = good;
  // The first 32 bytes, the same ones "ftyp-only" keeps, stay intact. XOR with a non-zero value
  // changes each byte it touches, so nothing from 32 up to 199 keeps its old value.
  for (size_t i = 32; i < scrambled.size() && i < 200; ++i) scrambled[i] ^= 0x5A;
  cases.push_back({"scrambled-boxes", scrambled, "HEIF"});
  // A well-formed box of 16 bytes whose type is not ftyp, so the refusal must come from the
  // missing ftyp and not from a bad length.
  cases.push_back({"no-ftyp", {0, 0, 0, 16, 'm', 'o', 'o', 'v', 0, 0, 0, 0, 0, 0, 0, 0}, "no ftyp"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Decoded bad;
    test::DecodeBytes(HeifFormatRead, c.bytes, bad);
    EXPECT_TRUE(bad.aborting);
    EXPECT_NE(bad.reason.find(c.reason), std::string::npos) << bad.reason;
    // A refused file must not leave a sized picture behind, even when decoding had begun.
    EXPECT_EQ(bad.image.Width() * bad.image.Height(), 0);
  }
}

}  // namespace
}  // namespace velmora
