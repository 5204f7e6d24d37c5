// PNM reading: header tokens, maxval scaling, comments, hostile headers, short data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/pnm/pnm_codec.h"
#include "imageio/ioparams.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Decoded;

// Checks how PNM bytes become a picture, parameters and an abort reason. Most tests build a small
// file as a string and pass it through Decode, which runs PnmFormatRead and collects the outcome
// in a Decoded; PixelAt and WhiteAt then look into the picture's rows. The stream tests call
// ReadPnm and IsPnm directly, since they depend on how the stream behaves and where it stands.
void Decode(const std::string& bytes, Decoded& out, test::DecodeOptions options = {}) {
  test::DecodeBytes(PnmFormatRead, std::vector<uint8_t>(bytes.begin(), bytes.end()), out, options);
}

// Works only on ie24Bgr pictures: three bytes per pixel with blue first, so pixel 2 of a row
// starts at byte 6.
TIEBgr PixelAt(TIEBitmap& image, int x, int y) {
  const uint8_t* p = image.ScanLine(y) + 3 * x;
  return TIEBgr{p[0], p[1], p[2]};
}

// One bit per pixel with the leftmost pixel in the top bit: x = 9 lies in byte 1 under mask 0x40.
// A set bit means white.
bool WhiteAt(TIEBitmap& image, int x, int y) { return image.ScanLine(y)[x >> 3] & (0x80 >> (x & 7)); }

TEST(PnmReader, BilevelFilesSetBitsForWhite) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", "P1 2 1\n0 1\n"},
      {"plain without separators", "P1\n2 1\n01"},
      {"raw", std::string("P4\n2 1\n") + char(0x40)},  // file bit set = black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    Decode(c.bytes, d);
    ASSERT_FALSE(d.aborting);
    ASSERT_EQ(d.image.PixelKind(), ie1Bit);
    EXPECT_EQ(d.params.BitsPerSample, 1);
    EXPECT_EQ(d.params.SamplesPerPixel, 1);
    // The file marks black with 1 and the picture marks white with 1, so the reader has to invert.
    // The raw byte 0x40 is 0100 0000: pixel 0 is clear and becomes white, pixel 1 is set and
    // becomes black.
    EXPECT_TRUE(WhiteAt(d.image, 0, 0));
    EXPECT_FALSE(WhiteAt(d.image, 1, 0));
  }
}

// Samples become value * 255 / maximum, rounded to nearest: 7 of 15 gives 119, 64 of 127 gives
// 128.5 and so 129, 1 of 4 gives 63.75 and so 64. Above 255 a raw sample takes two bytes, high
// byte first: 03 E8 is 1000 and 01 F4 is 500, which scales to 127.5 and so 128.
TEST(PnmReader, SamplesAreScaledFromTheMaximum) {
  struct Case {
    const char* name;
    std::string bytes;
    // Listed as blue, green, red, so the file's red, green, blue triple appears here in reverse.
    TIEBgr expected;  // first pixel
    int samples;
  } cases[] = {
      {"raw gray, maximum 15", std::string("P5 1 1 15\n") + char(15), {255, 255, 255}, 1},
      {"raw gray, maximum 15, half", std::string("P5 1 1 15\n") + char(7), {119, 119, 119}, 1},
      {"raw colour, maximum 127", std::string("P6 1 1 127\n") + char(127) + char(0) + char(64),
       {129, 0, 255}, 3},
      {"raw colour, maximum 255 keeps bytes", std::string("P6 1 1 255\n") + char(10) + char(20) + char(30),
       {30, 20, 10}, 3},
      {"raw gray, two bytes per sample", std::string("P5 1 1 65535\n") + char(0x80) + char(0x00),
       {128, 128, 128}, 1},
      {"raw colour, maximum 1000", std::string("P6 1 1 1000\n") + std::string("\x03\xE8\x01\xF4\x00\x00", 6),
       {0, 128, 255}, 3},
      {"plain gray, maximum 4", "P2 1 1 4\n1\n", {64, 64, 64}, 1},
      {"plain colour, maximum 65535", "P3 1 1 65535\n65535 0 32768\n", {128, 0, 255}, 3},
      {"sample above the maximum is white", "P2 1 1 10\n99\n", {255, 255, 255}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    Decode(c.bytes, d);
    ASSERT_FALSE(d.aborting);
    // Gray files also decode to a 24-bit picture; only SamplesPerPixel tells them apart from
    // colour ones.
    ASSERT_EQ(d.image.PixelKind(), ie24Bgr);
    EXPECT_EQ(d.params.SamplesPerPixel, c.samples);
    EXPECT_EQ(d.params.BitsPerSample, 8);
    EXPECT_EQ(PixelAt(d.image, 0, 0), c.expected);
  }
}

TEST(PnmReader, CommentsAreKeptTrimmedAndDoNotDisturbTheHeader) {
  Decoded d;
  // Comments sit between any two header numbers here. The one after "third" ends at a lone
  // carriage return, so 255 must still be read as the maximum.
  Decode("P2\n#  made by hand  \n2 # width\n1\n#third\r255\n0 255\n", d);
  ASSERT_FALSE(d.aborting);
  EXPECT_EQ(d.params.PnmComments, (std::vector<std::string>{"made by hand", "width", "third"}));
  EXPECT_EQ(d.params.Width, 2);
  EXPECT_EQ(d.params.Height, 1);
  EXPECT_EQ(PixelAt(d.image, 1, 0), (TIEBgr{255, 255, 255}));
}

TEST(PnmReader, CommentRightAfterAHeaderNumberIsNotReadAsNumbers) {
  // "4#" ends the width; the comment's digits must not become the height.
  Decoded d;
  Decode(std::string("P5 4#7 7\n1 255\n") + "\x01\x02\x03\x04", d);
  ASSERT_FALSE(d.aborting);
  EXPECT_EQ(d.params.Width, 4);
  EXPECT_EQ(d.params.Height, 1);
  EXPECT_EQ(d.params.PnmComments, (std::vector<std::string>{"7 7"}));
  // The last of the four raw bytes lands in pixel 3, which shows that the pixel data was taken
  // from right after the header's final newline.
  EXPECT_EQ(PixelAt(d.image, 3, 0), (TIEBgr{4, 4, 4}));
}

// The declared size is checked against the bytes left after the header before any picture memory
// is requested. For example, a raw 2 x 1 colour picture needs 6 bytes and gets 5, and a plain 100
// x 100 one needs 10000 samples and gets 6 bytes of text.
TEST(PnmReader, BadHeadersAbortWithoutAllocating) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "no PNM magic: the data is empty"},
      {"unknown magic", "P7 1 1 255\n\0", "no PNM magic (\"P7\")"},
      {"not a number", "P5 1x 1 255\n\0", "width \"1x\" is not a number"},
      {"zero width", "P5 0 1 255\n", "0 x 1 is not a picture size"},
      {"ends inside the header", "P6 1 1", "header ends early"},
      {"maximum 0", std::string("P5 1 1 0\n") + char(0), "maximum value 0 outside 1 to 65535"},
      {"maximum above 65535", std::string("P5 1 1 65536\n") + char(0) + char(0),
       "maximum value 65536 outside 1 to 65535"},
      {"huge sides, no data", "P5 65000 65000 255\n", "declared 65000 x 65000 exceeds the data (0 bytes)"},
      {"side above any limit", "P4 25555555555555555551 255\n", "width \"25555555555555555551\" is not a number"},
      {"raw data one byte short", std::string("P6 2 1 255\n") + std::string(5, 'x'),
       "declared 2 x 1 exceeds the data (5 bytes)"},
      {"plain data cannot hold the samples", "P2 100 100 255\n1 2 3\n",
       "declared 100 x 100 exceeds the data (6 bytes)"},
      {"plain bits cannot hold the pixels", "P1 10 10\n0101\n", "declared 10 x 10 exceeds the data (5 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    Decode(c.bytes, d);
    EXPECT_TRUE(d.aborting);
    // The whole text is compared, so rewording a message in the codec means changing it here as
    // well.
    EXPECT_EQ(d.reason, c.reason);
    // A width of 0 shows that the failure came before the picture was allocated.
    EXPECT_EQ(d.image.Width(), 0);
  }
}

TEST(PnmReader, TextDataEndingEarlyAbortsAndLeavesTheRestBlack) {
  // Enough bytes to pass the size check, but the last row's samples are missing.
  Decoded d;
  // Four samples are due and 23 bytes follow the header, so the size check passes on the padding
  // spaces. Row 1 then holds a single sample, 7, and runs out.
  Decode("P2 2 2 255\n200 200\n 7 \n          \n", d);
  EXPECT_TRUE(d.aborting);
  EXPECT_EQ(d.reason, "row 1: pixel data ends early");
  ASSERT_EQ(d.image.Height(), 2);
  EXPECT_EQ(PixelAt(d.image, 1, 0), (TIEBgr{200, 200, 200}));
  // The 7 was read, yet its pixel stays black: a row that ends early is dropped as a whole, while
  // the finished row above it is kept.
  EXPECT_EQ(PixelAt(d.image, 0, 1), (TIEBgr{0, 0, 0}));
  EXPECT_EQ(PixelAt(d.image, 1, 1), (TIEBgr{0, 0, 0}));
}

TEST(PnmReader, ParametersOnlyLeavesTheImageAlone) {
  Decoded d;
  // A picture and a comment are put in place beforehand, so the test can tell what a
  // parameters-only read replaces (the comment) from what it must not touch (the picture).
  d.image.Allocate(3, 3, ie8Gray);
  d.params.PnmComments = {"old"};
  test::DecodeOptions paramsOnly;
  paramsOnly.paramsOnly = true;
  // No pixel data follows this header. A full read would abort on the size check, but reading only
  // the parameters must succeed.
  Decode("P6\n# new\n640 480\n255\n", d, paramsOnly);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.params.Width, 640);
  EXPECT_EQ(d.params.Height, 480);
  EXPECT_EQ(d.params.SamplesPerPixel, 3);
  EXPECT_EQ(d.params.DpiX(), DefaultDpiX());
  EXPECT_EQ(d.params.PnmComments, (std::vector<std::string>{"new"}));
  EXPECT_EQ(d.image.Width(), 3);
  EXPECT_EQ(d.image.PixelKind(), ie8Gray);
}

TEST(PnmReader, ReadsAcrossShortStreamReads) {
  std::string bytes = "P6\n3 2\n255\n";
  // 3 x 2 pixels of three bytes make 18 bytes; the largest value, 17 * 13 = 221, still fits a
  // byte.
  for (int i = 0; i < 18; ++i) bytes.push_back(char(i * 13));
  test::TrickleStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()), 1);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  ReadPnm(stream, image, params, false, progress.rec);
  // The trickle stream hands out one byte per call: the reader must still fill rows.
  ASSERT_FALSE(progress.aborting);
  // The last pixel owns file bytes 15, 16 and 17 as red, green, blue, so the expected value lists
  // them backwards.
  EXPECT_EQ(PixelAt(image, 2, 1), (TIEBgr{uint8_t(17 * 13), uint8_t(16 * 13), uint8_t(15 * 13)}));
}

// A header counts only when it starts at the current position and is complete: the sizes are above
// zero and a maximum is present, except for P4, which has none. The megabyte-sized inputs hold no
// magic at their start and must be refused too.
TEST(PnmHeaderTest, RecognisesHeadersAndKeepsThePosition) {
  struct Case {
    const char* name;
    std::string bytes;
    bool expected;
  } cases[] = {
      {"raw colour", "P6 3 2 255\n", true},
      {"bilevel needs no maximum", "P4\n8 1\n", true},
      {"comments before the width", "P2\n# a\n# b\n5 5\n255\n", true},
      {"zero height", "P5 3 0 255\n", false},
      {"no maximum", "P5 3 3", false},
      {"PNG signature", "\x89PNG\r\n\x1a\n", false},
      {"P7 is not PNM", "P7\nWIDTH 1\n", false},
      {"three megabytes of letters", std::string(3 << 20, 'A'), false},
      {"header after two megabytes of comment", "#" + std::string(2 << 20, 'c') + "\nP6 3 2 255\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two foreign bytes come first and the stream is set behind them, so a check that starts from,
    // or returns to, position 0 would fail.
    std::string bytes = "xx" + c.bytes;
    TIEMemoryStream stream(bytes.data(), bytes.size());
    stream.SetPosition(2);
    EXPECT_EQ(IsPnm(stream), c.expected);
    EXPECT_EQ(stream.Position(), 2);
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Colour rows of every width around the five-pixel steps of the in-place byte shuffle:
// each pixel arrives as blue, green, red with nothing of a neighbour.
TEST(PnmReader, ColourRowsOfEveryWidthKeepEachPixelsOwnBytes) {
  // The widths sit at, just below and just above multiples of five, along with longer rows, so
  // both the block steps and the leftover pixels are exercised.
  for (int width : {1, 4, 5, 6, 7, 10, 11, 12, 16, 17, 31, 64, 101}) {
    SCOPED_TRACE(width);
    std::string file = "P6 " + std::to_string(width) + " 2 255\n";
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < width; ++x) {
        file += char(250 - x);          // red
        // Green passes 255 from x = 52 on and wraps to 0; the uint8_t casts in the expected value
        // wrap the same way.
        file += char(x * 3 + 100);      // green
        // Adding y makes the two rows differ, so a row stored in the wrong place is noticed.
        file += char(x * 3 + y);        // blue
      }
    Decoded d;
    Decode(file, d);
    ASSERT_FALSE(d.aborting) << d.reason;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < width; ++x) {
        const TIEBgr p = PixelAt(d.image, x, y);
        ASSERT_EQ(p, (TIEBgr{uint8_t(x * 3 + y), uint8_t(x * 3 + 100), uint8_t(250 - x)})) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace velmora
