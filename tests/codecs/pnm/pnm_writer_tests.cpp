// PNM writing: header layout, the choice of P4/P5/P6, pixel bytes, short streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/pnm/pnm_codec.h"
#include "imageio/ioparams.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Checks the exact bytes WritePnm produces. Written runs the writer into a memory stream and
// returns the content as a string, so a test can compare a complete file, header and pixels, with
// a literal. Other tests read the output back with ReadPnm, cut the stream short, or record the
// progress events. The picture and the parameters together decide which of P4, P5 and P6 is
// written.
std::string Written(TIEBitmap& image, TIOParamsVals& params, bool* aborting = nullptr) {
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WritePnm(stream, image, params, progress.rec);
  if (aborting) *aborting = progress.aborting;
  return std::string(stream.Data().begin(), stream.Data().end());
}

// A 2 x 1 colour picture: pure red, then (10, 20, 30).
void MakeColorPicture(TIEBitmap& image) {
  image.Allocate(2, 1, ie24Bgr);
  uint8_t* row = image.ScanLine(0);
  // Rows hold blue, green, red, so pure red is 0, 0, 255 and (10, 20, 30) is stored backwards.
  const uint8_t bgr[] = {0, 0, 255, 30, 20, 10};
  std::copy(bgr, bgr + 6, row);
}

TEST(PnmWriter, GrayWithACommentHasTheDocumentedHeader) {
  TIEBitmap image;
  MakeColorPicture(image);
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  // A comment changes the layout: the magic is followed by a space and a line break, then the
  // comment line, then the sizes. Without comments the header stays on one line, as in "P6 2 1
  // 255".
  params.PnmComments = {"x"};
  const std::string out = Written(image, params);
  // Luminance (R*21 + G*71 + B*8) div 100: red gives 53, (10, 20, 30) gives 18.
  EXPECT_EQ(out, std::string("P5 \n# x\n2 1 255\n") + char(53) + char(18));
}

TEST(PnmWriter, FormFollowsPictureKindAndDepth) {
  // Every picture is white then black (colour pictures: white then pure red for P6).
  struct Case {
    const char* name;
    TIEPixelKind kind;
    // One bit asks for P4 even from a colour picture, while a bilevel picture gives P4 whatever is
    // asked for.
    int bits, samples;
    std::string expected;
  } cases[] = {
      {"colour", ie24Bgr, 8, 3, std::string("P6 2 1 255\n") + std::string("\xFF\xFF\xFF\xFF\x00\x00", 6)},
      {"bilevel picture ignores the depth", ie1Bit, 8, 3, std::string("P4 2 1\n") + char(0x40)},
      {"colour picture asked for 1 bit", ie24Bgr, 1, 1, std::string("P4 2 1\n") + char(0x40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap image(2, 1, c.kind);
    uint8_t* row = image.ScanLine(0);
    if (c.kind == ie1Bit) {
      // 0xBF is 1011 1111, with white as 1. The file marks black with 1, so the expected byte is
      // 0x40, or 0100 0000.
      row[0] = 0xBF;  // white, black, then padding bits that must not leak into the file
    } else {
      const uint8_t red = c.bits == 1 ? 0 : 255;  // black for the bilevel conversion
      const uint8_t bgr[] = {255, 255, 255, 0, 0, red};
      std::copy(bgr, bgr + 6, row);
    }
    TIOParamsVals params;
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    // Thresholding keeps pure white and pure black as they are, which makes the expected bilevel
    // byte certain.
    image.BWConversion = ieBwThreshold;
    EXPECT_EQ(Written(image, params), c.expected);
    EXPECT_EQ(image.PixelKind(), c.kind);  // conversions work on a copy
  }
}

TEST(PnmWriter, MultiLineCommentBecomesSeveralCommentLines) {
  TIEBitmap image(1, 1, ie1Bit);
  image.ScanLine(0)[0] = 0x80;
  TIOParamsVals params;
  // Each line of the comment needs its own "#", or a reader would take "two" for a header number.
  // The expected text also has an empty line between the two.
  params.PnmComments = {"one\ntwo"};
  EXPECT_EQ(Written(image, params), std::string("P4 \n# one\n\n# two\n1 1\n") + char(0x00));
}

TEST(PnmWriter, WrittenPicturesReadBack) {
  TIEBitmap image(5, 3, ie24Bgr);
  // The largest value is 2 * 40 + 14 * 7 = 178, so nothing wraps.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) image.ScanLine(y)[x] = uint8_t(y * 40 + x * 7);
  TIOParamsVals params;
  params.PnmComments = {"round trip"};
  const std::string out = Written(image, params);
  TIEMemoryStream in(out.data(), out.size());
  TIEBitmap back;
  TIOParamsVals readParams;
  TIEOwnProgress progress;
  ReadPnm(in, back, readParams, false, progress.rec);
  ASSERT_FALSE(progress.aborting);
  EXPECT_EQ(readParams.PnmComments, params.PnmComments);
  const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(image), test::ToRgba(back));
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
}

TEST(PnmWriter, ShortStreamSetsAborting) {
  // The header "P6 4 4 255" with its newline takes 11 bytes and the pixels take 48. Limits 0 and 5
  // therefore fail inside the header, 12 and 20 inside the pixel data.
  for (int64_t limit : {0, 5, 12, 20}) {
    SCOPED_TRACE(limit);
    TIEBitmap image(4, 4, ie24Bgr);
    image.Fill(0.5);
    TIOParamsVals params;
    test::FailingStream stream(limit);
    TIEOwnProgress progress;
    WritePnm(stream, image, params, progress.rec);
    EXPECT_TRUE(progress.aborting);
    EXPECT_EQ(progress.reason, "write failed: the stream took fewer bytes than given");
  }
}

TEST(PnmWriter, ProgressReachesOneHundred) {
  TIEBitmap image(3, 8, ie24Bgr);
  image.Fill(0);
  TIOParamsVals params;
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  std::vector<int> seen;
  TIEProgressEvent handler = [&](void*, int percent) { seen.push_back(percent); };
  // The record holds only the handler's address, so the handler must outlive the write.
  progress.rec.OnProgress = &handler;
  WritePnm(stream, image, params, progress.rec);
  // Eight rows give eight events, one per row.
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Colour rows of every width around the five-pixel steps of the byte shuffle: each pixel
// leaves red, green, blue in that order and nothing of a neighbour.
TEST(PnmWriter, ColourRowsOfEveryWidthKeepEachPixelsOwnBytes) {
  for (int width : {1, 4, 5, 6, 7, 10, 11, 12, 16, 17, 31, 64, 101}) {
    SCOPED_TRACE(width);
    TIEBitmap image;
    image.Allocate(width, 2, ie24Bgr);
    std::string expected = "P6 " + std::to_string(width) + " 2 255\n";
    for (int y = 0; y < 2; ++y) {
      uint8_t* row = image.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        // Green and blue wrap past 255 in the wider rows; the same wrapped values go into the
        // picture and the expected file.
        const uint8_t b = uint8_t(x * 3 + y), g = uint8_t(x * 3 + 100), r = uint8_t(250 - x);
        row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
        expected += char(r), expected += char(g), expected += char(b);
      }
    }
    TIOParamsVals params;
    // Comparing the complete file also catches stray bytes between rows: width 5 must give exactly
    // 15 bytes per row. Default parameters are enough to get P6 here.
    EXPECT_EQ(Written(image, params), expected);
  }
}

}  // namespace
}  // namespace velmora
