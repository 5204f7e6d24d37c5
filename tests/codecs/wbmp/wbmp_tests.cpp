// WBMP: header rules, the cut to 255, and agreement with netpbm and ImageMagick.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/wbmp/wbmp_codec.h"
#include "imageio/ioparams.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Decoded;
using test::Rgba;

// Exercises the WBMP reader and writer on hand-made bytes, then compares them with stored
// references, netpbm and ImageMagick. Decode runs the reader into a Decoded, which carries the
// image, the params and the abort flag with its reason; Encode runs the writer into memory and
// hands back the bytes. For comparisons between decoders, pictures are turned into Rgba and passed
// to ExpectSame. Refusals are reported through the progress record and not by a return value, so
// the tests look at the abort flag before they rely on pixels.
void Decode(const std::vector<uint8_t>& bytes, Decoded& out) { test::DecodeBytes(WbmpFormatRead, bytes, out); }

// Only the bytes come back: the abort flag stays in the local progress object, so a refused write
// shows up in the callers as output that does not match.
std::vector<uint8_t> Encode(TIEBitmap& image) {
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WriteWbmp(stream, image, progress.rec);
  return stream.Data();
}

// Pixels are packed from the top bit down. For x = 10 the byte is 10 >> 3 = 1 and the mask 0x80 >>
// 2 = 0x20; a set bit is white.
bool WhiteAt(TIEBitmap& image, int x, int y) { return image.ScanLine(y)[x >> 3] & (0x80 >> (x & 7)); }

TEST(WbmpReader, RowsAreCopiedWithSetBitsWhite) {
  Decoded d;
  // Ten pixels take two bytes per row. 255, 192 has its ten top bits set, so row 0 is white
  // throughout; 0, 0 makes row 1 black.
  Decode({0, 0, 10, 2, 255, 192, 0, 0}, d);
  ASSERT_FALSE(d.aborting);
  ASSERT_EQ(d.image.PixelKind(), ie1Bit);
  EXPECT_EQ(d.params.Width, 10);
  EXPECT_EQ(d.params.Height, 2);
  EXPECT_EQ(d.params.BitsPerSample, 1);
  EXPECT_EQ(d.params.SamplesPerPixel, 1);
  for (int x = 0; x < 10; ++x) {
    EXPECT_TRUE(WhiteAt(d.image, x, 0)) << x;
    EXPECT_FALSE(WhiteAt(d.image, x, 1)) << x;
  }
}

TEST(WbmpReader, SidesAboveOneHundredTwentySevenUseContinuationBytes) {
  // 157 = 1 x 128 + 29: written 0x81 0x1D.
  std::vector<uint8_t> bytes{0, 0, 0x81, 0x1D, 1};
  // 157 pixels need 20 bytes, and 157 = 19 x 8 + 5, so the last byte carries five pixels: 0xF8.
  // Pixel 156 is the lowest of those five bits.
  for (int i = 0; i < 20; ++i) bytes.push_back(i == 19 ? 0xF8 : 0xFF);
  Decoded d;
  Decode(bytes, d);
  ASSERT_FALSE(d.aborting);
  EXPECT_EQ(d.params.Width, 157);
  EXPECT_EQ(d.params.Height, 1);
  EXPECT_TRUE(WhiteAt(d.image, 156, 0));
}

TEST(WbmpReader, BadHeadersAbortAndLeaveParamsAndImageAlone) {
  // Sizes carry seven bits per byte, so 0x83 0xFF 0x7F is 3 x 16384 + 127 x 128 + 127 = 65535. A
  // 16 x 3 picture needs 3 rows of 2 bytes, and four are given. The reader must compare the
  // declared size with the data left before it allocates, or a nine-byte file could ask for about
  // 537 MB.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool headerValid;  // then Params describe the picture even though it is not read
    const char* reason;
  } cases[] = {
      {"type 1", {1, 0, 8, 1, 0}, false, "type 1 is not 0"},
      {"extension headers", {0, 0x80, 8, 1, 0}, false, "fixed header byte 128 is not 0"},
      {"ends in the header", {0, 0, 8}, false, "height ends early or is too long"},
      {"ends before the header", {0}, false, "header ends early"},
      {"zero width", {0, 0, 0, 1}, false, "0 x 1 is not a picture size"},
      {"zero height", {0, 0, 8, 0}, false, "8 x 0 is not a picture size"},
      {"endless continuation", {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}, false, "width ends early or is too long"},
      {"rows missing", {0, 0, 16, 3, 1, 2, 3, 4}, true, "declared 16 x 3 exceeds the data (4 bytes)"},
      {"huge declared size, no rows", {0, 0, 0x83, 0xFF, 0x7F, 0x83, 0xFF, 0x7F, 0}, true,
       "declared 65535 x 65535 exceeds the data (1 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    // 77 is a marker that no case declares. It must survive a rejected header; with a valid header
    // the reader may already have replaced it, so the check below is skipped.
    d.params.Width = 77;
    Decode(c.bytes, d);
    EXPECT_TRUE(d.aborting);
    EXPECT_EQ(d.reason, c.reason);
    EXPECT_EQ(d.image.Width(), 0);
    if (!c.headerValid) {
      EXPECT_EQ(d.params.Width, 77);
    }
  }
}

TEST(WbmpReader, ParametersOnlyLeavesTheImageAlone) {
  Decoded d;
  // A picture of another size and pixel format than the file's, so that any write to the image
  // would show in the checks below.
  d.image.Allocate(4, 4, ie24Bgr);
  test::DecodeOptions paramsOnly;
  paramsOnly.paramsOnly = true;
  test::DecodeBytes(WbmpFormatRead, {0, 0, 10, 2}, d, paramsOnly);  // no rows needed
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.params.Width, 10);
  EXPECT_EQ(d.params.Height, 2);
  // WBMP stores no resolution, so the default is expected here.
  EXPECT_EQ(d.params.DpiX(), DefaultDpiX());
  EXPECT_EQ(d.image.Width(), 4);
  EXPECT_EQ(d.image.PixelKind(), ie24Bgr);
}

TEST(WbmpWriter, LargePicturesAreCutToTwoHundredFiftyFiveInProportion) {
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  } cases[] = {
      {256, 10, 255, 10},  {100, 300, 85, 255}, {300, 300, 255, 255}, {255, 255, 255, 255},
      {10, 7, 10, 7},      {510, 255, 255, 128},  // 127.5: half to even
      {1530, 255, 255, 42},                        // 42.5: half to even
      {1000, 1, 255, 1},                           // never cut to nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    int w = 0, h = 0;
    // The longer side becomes 255 and the other is scaled by the same factor: 256 x 10 gives 10 x
    // 255 / 256 = 9.96, rounded to 10. For 1000 x 1 the result 0.255 would round to 0 and is
    // raised to 1.
    WbmpWrittenSize(c.width, c.height, &w, &h);
    EXPECT_EQ(w, c.expectedWidth);
    EXPECT_EQ(h, c.expectedHeight);
  }
}

TEST(WbmpWriter, CutKeepsTheTopLeftCornerAndTheCallersPicture) {
  TIEBitmap image(256, 10, ie1Bit);
  image.Fill(1);  // white
  const std::vector<uint8_t> out = Encode(image);
  // 0, 0, 255 as 0x81 0x7F, 10, then 10 rows of 32 bytes; the 256th column is gone and
  // the last byte's padding bit is clear.
  ASSERT_EQ(out.size(), 5u + 10 * 32);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), (std::vector<uint8_t>{0, 0, 0x81, 0x7F, 10}));
  // Offset 5 skips the header, so this is the last byte of the first row. 255 = 31 x 8 + 7: seven
  // white pixels and one clear padding bit give 0xFE.
  EXPECT_EQ(out[5 + 31], 0xFE);
  EXPECT_EQ(out[5 + 30], 0xFF);
  EXPECT_EQ(image.Width(), 256);
}

TEST(WbmpWriter, ColourPictureGoesThroughABlackAndWhiteCopy) {
  TIEBitmap image(9, 1, ie24Bgr);
  image.Fill(0);
  image.ScanLine(0)[0] = image.ScanLine(0)[1] = image.ScanLine(0)[2] = 255;  // first pixel white
  // With a plain threshold the output is predictable: the white pixel becomes 1 and the eight
  // black ones 0. Nine pixels fill two bytes, 0x80 0x00.
  image.BWConversion = ieBwThreshold;
  const std::vector<uint8_t> out = Encode(image);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 9, 1, 0x80, 0x00}));
  // The conversion must not reach the caller's bitmap, which keeps its 24-bit format.
  EXPECT_EQ(image.PixelKind(), ie24Bgr);
}

TEST(WbmpWriter, ShortStreamSetsAborting) {
  // The whole file would be 4 header bytes and 4 rows of 2, 12 in all. The limits stop it before
  // the first byte, inside the header, and after the first row.
  for (int64_t limit : {0, 3, 6}) {
    SCOPED_TRACE(limit);
    TIEBitmap image(16, 4, ie1Bit);
    image.Fill(0);
    test::FailingStream stream(limit);
    TIEOwnProgress progress;
    WriteWbmp(stream, image, progress.rec);
    EXPECT_TRUE(progress.aborting);
    EXPECT_NE(progress.reason.find("write failed"), std::string::npos) << progress.reason;
  }
}

TEST(WbmpWriter, EmptyPictureIsRefusedWithItsReason) {
  TIEBitmap image;
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WriteWbmp(stream, image, progress.rec);
  EXPECT_TRUE(progress.aborting);
  EXPECT_EQ(progress.reason, "nothing to write: the picture is empty");
  // The refusal has to come before the header is written, so that no partial file is left.
  EXPECT_EQ(stream.Size(), 0);
}

bool ReadOurs(const fs::path& path, Rgba* out) {
  TIEFileStream stream(path.string(), TIEFileStream::Mode::Read);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  ReadWbmp(stream, image, params, false, progress.rec);
  // On failure *out stays untouched, so callers must test the result before they use it.
  if (progress.aborting) return false;
  *out = test::ToRgba(image);
  return true;
}

bool DecodeWithNetpbm(const fs::path& wbmp, Rgba* out) {
  test::TempDir tmp;
  const std::string pbm = tmp.File("netpbm.pbm");
  // The command goes through a shell, hence the quoting and the redirection. A non-zero exit
  // status means the tool rejected the file.
  if (test::RunCommand("wbmptopbm " + Quote(wbmp.string()) + " > " + Quote(pbm) + " 2>/dev/null") != 0) return false;
  return test::ReadNetpbm(pbm, out);
}

void ExpectSame(const char* oracle, const Rgba& expected, const Rgba& actual) {
  const test::RgbaDiff diff = test::CompareRgba(expected, actual);
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << oracle << ": " << diff.Describe();
}

TEST(WbmpTestData, ValidFilesMatchTheirReferencesAndNetpbm) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(test::TestDataDir() / "wbmp/netpbm/valid")) {
    SCOPED_TRACE(entry.path().string());
    Rgba ours, ref, netpbm;
    ASSERT_TRUE(ReadOurs(entry.path(), &ours));
    // Pairs by stem: valid/miniswhite-1c-1b.wbmp belongs to refs/miniswhite-1c-1b.pbm. A picture
    // added without its reference fails the test.
    const fs::path refFile = test::TestDataDir() / "wbmp/netpbm/refs" / entry.path().stem().concat(".pbm");
    ASSERT_TRUE(test::ReadNetpbm(refFile, &ref));
    ExpectSame("reference", ref, ours);
    ASSERT_TRUE(DecodeWithNetpbm(entry.path(), &netpbm));
    ExpectSame("wbmptopbm", netpbm, ours);
    ++checked;
  }
  // Without this an empty directory would pass, since the loop would compare nothing.
  EXPECT_GT(checked, 0);
}

// A bilevel test pattern of the given size: diagonal stripes and a solid border.
void MakePattern(TIEBitmap& image, int width, int height) {
  image.Allocate(width, height, ie1Bit);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    // The loop below only sets bits, so border, gaps and row padding must start out as zero, which
    // is black.
    std::fill(row, row + image.RowBytes(), 0);
    for (int x = 0; x < width; ++x) {
      const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      // Two of every five diagonals are white: (1, 4) gives 5 % 5 = 0 and is set, (1, 1) gives 2
      // and stays black.
      if (!border && (x + y) % 5 < 2) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
  }
}

TEST(WbmpTools, OurFilesAndNetpbmFilesAgree) {
  // Widths 7, 8 and 9 lie around a byte boundary, 127 and 128 around the step from one to two size
  // bytes, and 255 is the largest side the writer leaves uncut.
  struct Case {
    int width, height;
  } cases[] = {{1, 1}, {7, 3}, {8, 2}, {9, 5}, {127, 4}, {128, 3}, {200, 130}, {255, 255}};
  test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TIEBitmap image;
    MakePattern(image, c.width, c.height);
    const Rgba expected = test::ToRgba(image);

    // Ours, read by netpbm and ImageMagick.
    const std::string ours = tmp.File("ours.wbmp");
    test::WriteFileBytes(ours, Encode(image));
    Rgba netpbm, magick;
    ASSERT_TRUE(DecodeWithNetpbm(ours, &netpbm));
    ExpectSame("wbmptopbm", expected, netpbm);
    ASSERT_TRUE(test::DecodeWithImageMagick("wbmp:" + ours, &magick));
    ExpectSame("ImageMagick", expected, magick);

    // netpbm's, from the same pixels, read by us.
    const std::string pbm = tmp.File("pattern.pbm");
    const std::string theirs = tmp.File("theirs.wbmp");
    ASSERT_TRUE(test::WritePam(tmp.File("pattern.pam"), expected));
    // pbmtowbmp takes PBM, so the PAM is thresholded and converted first. The pixels are already
    // pure black or white, so thresholding at the midpoint changes none of them. With && the last
    // tool runs only if the pipeline succeeded.
    ASSERT_EQ(test::RunCommand("pamthreshold -simple " + Quote(tmp.File("pattern.pam")) + " | pamtopnm > " +
                               Quote(pbm) + " && pbmtowbmp " + Quote(pbm) + " > " + Quote(theirs) + " 2>/dev/null"),
              0);
    Rgba back;
    ASSERT_TRUE(ReadOurs(theirs, &back));
    ExpectSame("pbmtowbmp", expected, back);
  }
}

}  // namespace
}  // namespace velmora
