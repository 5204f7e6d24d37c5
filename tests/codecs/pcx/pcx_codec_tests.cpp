// PCX reader and writer on small fixtures: header checks, layouts, the run-length coder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/pcx/pcx_codec.h"
#include "imageio/ioparams.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

// Cases fill this by position, so the member order is part of each one: {10, 5, 0, 1, 4, 2, 1, 2}
// means encoding 0, 1 bit, 4 planes, 2 x 1 pixels and 2 bytes per line. Moving a member would
// silently change the cases; fields left out keep the defaults.
struct PcxFields {
  uint8_t manufacturer = 10, version = 5, encoding = 1, bits = 8, planes = 1;
  int width = 1, height = 1, bytesPerLine = 2, hDpi = 72, vDpi = 96;
};

// headerPalette: up to 48 bytes of red, green, blue.
Bytes MakePcx(const PcxFields& s, const Bytes& data, const Bytes& headerPalette = {}) {
  // Starts from zeros, so header bytes that are not set below, such as the left and top edges,
  // read as 0.
  Bytes h(128, 0);
  h[0] = s.manufacturer, h[1] = s.version, h[2] = s.encoding, h[3] = s.bits;
  // 16-bit header values are stored low byte first.
  auto put16 = [&](int at, int v) { h[at] = uint8_t(v), h[at + 1] = uint8_t(v >> 8); };
  // The header holds the last column and row, not the size: a width of 300 is stored as 299.
  put16(8, s.width - 1);
  put16(10, s.height - 1);
  put16(12, s.hDpi);
  put16(14, s.vDpi);
  for (size_t i = 0; i < headerPalette.size() && i < 48; ++i) h[16 + i] = headerPalette[i];
  h[65] = s.planes;
  put16(66, s.bytesPerLine);
  put16(68, 1);
  h.insert(h.end(), data.begin(), data.end());
  return h;
}

using test::Decoded;

void Decode(const Bytes& bytes, Decoded& out) { test::DecodeBytes(PcxFormatRead, bytes, out); }

// Works for ie24Bgr images alone: three bytes per pixel, stored blue, green, red. MakeBgr takes
// red, green, blue, so the two meet in a TIEBgr and can be compared directly.
TIEBgr PixelAt(TIEBitmap& image, int x, int y) {
  const uint8_t* p = image.ScanLine(y) + 3 * x;
  return TIEBgr{p[0], p[1], p[2]};
}

// A run is coded as 192 + count and then the value, with a count of at most 63, so 100 equal
// samples become 63 + 37. Values from 192 up would look like a count, so even a single 200 needs
// 193 in front. An odd number of samples gets one 0 added, which keeps the decoded line length
// even.
TEST(PcxLineCoder, RunsLiteralsAndPadding) {
  struct Case {
    const char* name;
    Bytes samples;
    Bytes expected;
  } cases[] = {
      {"run of 100 splits at 63", Bytes(100, 5), {192 + 63, 5, 192 + 37, 5}},
      {"single byte of 200 needs a count", {200}, {193, 200, 0}},
      {"single small byte stands for itself, odd count pads", {7}, {7, 0}},
      {"mixed", {1, 1, 2, 3}, {194, 1, 2, 3}},
      {"run of 64 leaves one literal", Bytes(64, 9), {255, 9, 9}},
      {"run of 65 high bytes, odd count pads", Bytes(65, 250), {255, 250, 194, 250, 0}},
      {"seven distinct bytes end with the pad byte", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EncodePcxLine(c.samples.data(), int(c.samples.size()), 1, 0, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(PcxLineCoder, TakesEveryStrideSampleFromTheFirstIndex) {
  // Two BGR pixels; the red plane is bytes 2 and 5.
  const Bytes bgr{1, 2, 3, 4, 5, 3};
  Bytes out;
  // The arguments after the data are the sample count, the stride and the first index. Two samples
  // from index 2 in steps of 3 are both 3, hence one run of two: 192 + 2, then 3.
  EncodePcxLine(bgr.data(), 2, 3, 2, out);
  EXPECT_EQ(out, (Bytes{194, 3}));
}

TEST(PcxReader, LayoutsDecodeToTheRightColours) {
  // Red, green, blue triples: entry 0 is black, 1 red, 2 green, 3 blue, and from entry 4 on greys
  // that start at 9.
  const Bytes ega = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12,
                     13, 13, 13, 14, 14, 14, 15, 15, 15, 16, 16, 16, 17, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20};
  Bytes palette256(768, 0);
  // Entry 200 is the single colour that is not black, so the 256-colour case comes out right only
  // if the palette starts at exactly the right byte.
  palette256[3 * 200] = 50, palette256[3 * 200 + 1] = 60, palette256[3 * 200 + 2] = 70;
  // In the packed cases the leftmost pixel sits in the highest bits: 0x1B is 00 01 10 11, so
  // indices 0, 1, 2, 3. In the 24-bit case 0xC3 7 is a run of three, giving 7 7 | 7 9 | 1 2 for
  // the red, green and blue lines; the run crosses from red into green, so the decoder must not
  // restart at a plane line.
  struct Case {
    const char* name;
    PcxFields fields;
    Bytes data;
    int bitsPerSample, samplesPerPixel;
    std::vector<TIEBgr> expected;  // the first row
  } cases[] = {
      // Four planes of one bit: pixel 0 has bits in planes 0 and 1 (index 3), pixel 1 in plane 2 (index 4).
      {"16-colour planes", {10, 5, 0, 1, 4, 2, 1, 2}, {0x80, 0, 0x80, 0, 0x40, 0, 0, 0}, 4, 1,
       {MakeBgr(0, 0, 255), MakeBgr(9, 9, 9)}},
      {"4-bit packed", {10, 5, 0, 4, 1, 3, 1, 2}, {0x12, 0x30}, 4, 1,
       {MakeBgr(255, 0, 0), MakeBgr(0, 255, 0), MakeBgr(0, 0, 255)}},
      {"2-bit packed", {10, 5, 0, 2, 1, 4, 1, 2}, {0x1B, 0}, 2, 1,
       {MakeBgr(0, 0, 0), MakeBgr(255, 0, 0), MakeBgr(0, 255, 0), MakeBgr(0, 0, 255)}},
      {"24-bit planes, run across the plane lines", {10, 5, 1, 8, 3, 2, 1, 2}, {0xC3, 7, 9, 1, 2}, 8, 3,
       {MakeBgr(7, 7, 1), MakeBgr(7, 9, 2)}},
      {"256 colours from the last 768 bytes, no marker", {10, 5, 0, 8, 1, 2, 1, 2}, {200, 0}, 8, 1,
       {MakeBgr(50, 60, 70), MakeBgr(0, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.data;
    // One layout takes its colours from the end of the file; the other palette layouts use the 16
    // header entries.
    if (c.fields.bits == 8 && c.fields.planes == 1) {
      data.push_back(0);  // not the marker 12: the palette is found by its place
      data.insert(data.end(), palette256.begin(), palette256.end());
    }
    Decoded d;
    Decode(MakePcx(c.fields, data, ega), d);
    ASSERT_FALSE(d.aborting);
    // Palette pictures arrive as 24-bit pixels, while the parameters still report the depth stored
    // in the file.
    ASSERT_EQ(d.image.PixelKind(), ie24Bgr);
    EXPECT_EQ(d.params.BitsPerSample, c.bitsPerSample);
    EXPECT_EQ(d.params.SamplesPerPixel, c.samplesPerPixel);
    for (size_t x = 0; x < c.expected.size(); ++x) EXPECT_EQ(PixelAt(d.image, int(x), 0), c.expected[x]) << x;
  }
}

// A single plane of one bit is the layout that is not widened to 24 bits. The 12 pixels use one
// and a half bytes, so the low four bits of each second byte are padding: 0xFF becomes 0xF0 and
// 0x0F becomes 0x00.
TEST(PcxReader, OneBitPictureKeepsItsBitsAndResolution) {
  Decoded d;
  PcxFields fields{10, 3, 0, 1, 1, 12, 2, 2};
  Decode(MakePcx(fields, {0xA5, 0xFF, 0x00, 0x0F}), d);
  ASSERT_FALSE(d.aborting);
  ASSERT_EQ(d.image.PixelKind(), ie1Bit);
  EXPECT_EQ(d.image.ScanLine(0)[0], 0xA5);
  EXPECT_EQ(d.image.ScanLine(0)[1], 0xF0);  // bits past the width are cleared
  EXPECT_EQ(d.image.ScanLine(1)[1], 0x00);
  EXPECT_EQ(d.params.PcxVersion, 3);
  EXPECT_EQ(d.params.PcxCompression, 0);
  EXPECT_EQ(d.params.DpiX(), 72);
  EXPECT_EQ(d.params.DpiY(), 96);
}

TEST(PcxReader, BadHeadersAbortBeforeAllocating) {
  // The size checks look at more than one figure. With 4 bytes per line, 10000 lines hold 40000
  // bytes, which 15000 coded bytes could expand to, but 60000 pixels of 4 bits need 30000 bytes
  // per line. The uncompressed case needs 40 x 3 x 40 = 4800 bytes and has 400.
  struct Case {
    const char* name;
    PcxFields fields;
    size_t dataBytes;
    const char* reason;
  } cases[] = {
      {"manufacturer", {5, 5, 1, 8, 3, 4, 4, 4}, 100, "manufacturer byte 5 is not 10"},
      {"16 bits per pixel", {10, 5, 1, 16, 1, 4, 4, 8}, 100, "bits per pixel 16 not supported"},
      {"encoding 2", {10, 5, 2, 8, 3, 4, 4, 4}, 100, "encoding 2 not supported"},
      {"zero bytes per line", {10, 5, 1, 8, 3, 4, 4, 0}, 100, "bytes per line is 0"},
      {"five planes", {10, 5, 1, 8, 5, 4, 4, 4}, 100, "8 bits per pixel in 5 planes not supported"},
      {"2 bits in 2 planes", {10, 5, 1, 2, 2, 4, 4, 2}, 100, "2 bits per pixel in 2 planes not supported"},
      {"huge picture, tiny data", {10, 5, 1, 8, 3, 60000, 60000, 60000}, 10,
       "declared 60000 x 60000 exceeds the data (10 bytes)"},
      {"short lines declaring a huge width", {10, 5, 1, 4, 1, 60000, 10000, 4}, 15000,
       "declared 60000 x 10000 exceeds the data (15000 bytes)"},
      {"uncompressed rows missing", {10, 5, 0, 8, 3, 40, 40, 40}, 400,
       "declared 40 x 40 exceeds the data (400 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    Decode(MakePcx(c.fields, Bytes(c.dataBytes, 0x41)), d);
    EXPECT_TRUE(d.aborting);
    EXPECT_EQ(d.reason, c.reason);
    // A width of 0 shows that the refusal came before the bitmap was given a size.
    EXPECT_EQ(d.image.Width(), 0);
  }
  Decoded tooShort;
  // Each byte is 10, so the manufacturer byte is valid and the length is what stops the read.
  Decode(Bytes(100, 10), tooShort);
  EXPECT_TRUE(tooShort.aborting);
  EXPECT_EQ(tooShort.reason, "header ends early (100 of 128 bytes)");
}

TEST(PcxReader, MissingTrailingPaletteAborts) {
  // A 256-colour picture whose whole file is shorter than the 768-byte palette.
  Decoded d;
  // The two pixel bytes the row needs are present, so the palette is what is lacking. The reported
  // size counts the header too: 128 + 2 = 130.
  Decode(MakePcx({10, 5, 0, 8, 1, 2, 1, 2}, {1, 2}), d);
  EXPECT_TRUE(d.aborting);
  EXPECT_EQ(d.reason, "256-colour palette missing: the data holds 130 bytes");
  EXPECT_EQ(d.image.Width(), 0);
}

TEST(PcxReader, ShortCodedDataKeepsDecodedRowsAndAborts) {
  // Three rows of 4 pixels, but the coded data only fills the first row and a half.
  PcxFields fields{10, 5, 1, 8, 3, 4, 3, 4};
  // 196 is a run of four, one whole plane line. Row 0 takes the runs of 10, 20 and 30 as red,
  // green and blue; row 1 gets 40 as red and the four zeros added below as green, then has nothing
  // left for blue.
  Bytes data{196, 10, 196, 20, 196, 30, 196, 40};
  data.resize(data.size() + 4, 0);  // enough bytes to pass the size check
  Decoded d;
  Decode(MakePcx(fields, data), d);
  EXPECT_TRUE(d.aborting);
  EXPECT_EQ(d.reason, "row 1: run-length data ends early");
  // The bitmap keeps its full height after the abort: finished rows stay and the rows never
  // reached are black.
  ASSERT_EQ(d.image.Height(), 3);
  EXPECT_EQ(PixelAt(d.image, 3, 0), MakeBgr(10, 20, 30));
  EXPECT_EQ(PixelAt(d.image, 0, 2), MakeBgr(0, 0, 0));
}

TEST(PcxReader, ParametersOnlyLeavesTheImageAlone) {
  Decoded d;
  d.image.Allocate(2, 2, ie8Gray);
  // One bit in each of 4 planes is reported as 4 bits per sample and a colour map of 16.
  PcxFields fields{10, 5, 1, 1, 4, 300, 200, 38};
  // One zero resolution is enough to put both directions on the defaults, even though vDpi is
  // still 96.
  fields.hDpi = 0;
  test::DecodeOptions paramsOnly;
  paramsOnly.paramsOnly = true;
  // No pixel data follows the header, so a parameters-only read must not apply the check of the
  // declared size against the data.
  test::DecodeBytes(PcxFormatRead, MakePcx(fields, {}), d, paramsOnly);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.params.Width, 300);
  EXPECT_EQ(d.params.Height, 200);
  EXPECT_EQ(d.params.BitsPerSample, 4);
  EXPECT_EQ(d.params.ColorMapCount(), 16);
  EXPECT_EQ(d.params.DpiX(), DefaultDpiX());
  EXPECT_EQ(d.params.DpiY(), DefaultDpiY());
  EXPECT_EQ(d.image.PixelKind(), ie8Gray);
}

// Does not look at progress.aborting: a failed write shows up as wrong or missing bytes in the
// calling test.
Bytes Encode(TIEBitmap& image, int bits, int samples, int compression) {
  TIOParamsVals params;
  params.BitsPerSample = bits;
  params.SamplesPerPixel = samples;
  params.PcxCompression = uint8_t(compression);
  params.SetDpiX(150);
  params.SetDpiY(150);
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WritePcx(stream, image, params, progress.rec);
  return stream.Data();
}

TEST(PcxWriter, TwentyFourBitUncompressedHasRedGreenBluePlanesAndNoPalette) {
  TIEBitmap image(3, 2, ie24Bgr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = image.ScanLine(y) + 3 * x;
      p[0] = uint8_t(100 + x), p[1] = uint8_t(50 + y), p[2] = uint8_t(10 * x + y);  // blue, green, red
    }
  const Bytes out = Encode(image, 8, 3, 0);
  ASSERT_EQ(out.size(), 128u + 2 * 3 * 4);  // three planes of 4 bytes (3 made even) per row
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 8);
  EXPECT_EQ(out[65], 3);
  EXPECT_EQ(out[66], 4);
  EXPECT_EQ(out[68], 0);
  // Row 0 takes 12 bytes after the header, so this is row 1 (y = 1): red 10 * x + 1, green 51,
  // blue 100 + x, each plane line closed by one pad byte.
  const Bytes row1(out.begin() + 128 + 12, out.end());
  EXPECT_EQ(row1, (Bytes{1, 11, 21, 0, 51, 51, 51, 0, 100, 101, 102, 0}));
}

TEST(PcxWriter, SevenWideEightBitLinesArePaddedToEight) {
  TIEBitmap image(7, 1, ie24Bgr);
  image.Fill(0);
  for (int x = 0; x < 7; ++x) image.ScanLine(0)[3 * x + 2] = uint8_t(x * 30);  // seven reds
  const Bytes out = Encode(image, 8, 1, 1);
  EXPECT_EQ(out[66] | (out[67] << 8), 8);
  // Must stop the test when it fails: the line below ends 769 bytes before the end of the file,
  // and a shorter file would give an invalid range.
  ASSERT_GT(out.size(), 128u + 769);
  const Bytes line(out.begin() + 128, out.end() - 769);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), 0);
  // The marker 12 stands just before the 768 palette bytes, hence 769 from the end.
  EXPECT_EQ(out[out.size() - 769], 12);
  // The trailing palette holds every colour, so the picture reads back exactly.
  Decoded d;
  Decode(out, d);
  ASSERT_FALSE(d.aborting);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt(d.image, x, 0), MakeBgr(uint8_t(x * 30), 0, 0)) << x;
}

TEST(PcxWriter, TwoColourPictureIsWrittenDarkerFirst) {
  TIEBitmap image(9, 1, ie24Bgr);
  const TIEBgr light = MakeBgr(250, 240, 10), dark = MakeBgr(20, 0, 90);
  for (int x = 0; x < 9; ++x) {
    const TIEBgr c = x % 3 == 0 ? light : dark;  // lighter colour found first
    uint8_t* p = image.ScanLine(0) + 3 * x;
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
  }
  // The darker colour becomes entry 0 and the lighter one entry 1 although the lighter is met
  // first. Pixels 0, 3 and 6 are light, so the bits are 10010010 0, that is 0x92 0x00.
  const Bytes out = Encode(image, 1, 1, 0);
  EXPECT_EQ(out[3], 1);
  EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 22), (Bytes{20, 0, 90, 250, 240, 10}));
  EXPECT_EQ(Bytes(out.begin() + 128, out.end()), (Bytes{0x92, 0x00}));
  // The writer reduces the colours without converting the caller's bitmap.
  EXPECT_EQ(image.PixelKind(), ie24Bgr);
}

TEST(PcxReader, LargeFilesReadBackExactlyThroughShortReads) {
  // Over a megabyte of coded data, handed out in odd-sized pieces.
  TIEBitmap image(800, 500, ie24Bgr);
  uint32_t noise = 1;
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 2400; ++x) {
      // Unsigned arithmetic wraps, so the picture is the same on every run. The top four bits pick
      // noise for about a quarter of the bytes; the others follow a ramp that holds for three
      // pixels, so the coder meets both runs and single bytes.
      noise = noise * 1103515245u + 12345u;
      image.ScanLine(y)[x] = (noise >> 28) < 4 ? uint8_t(noise >> 20) : uint8_t(x / 9 + y);
    }
  const test::Rgba original = test::ToRgba(image);
  for (int compression : {0, 1}) {
    SCOPED_TRACE(compression);
    test::TrickleStream stream(Encode(image, 8, 3, compression), 4093);
    TIEBitmap back;
    TIOParamsVals params;
    TIEOwnProgress progress;
    ReadPcx(stream, back, params, false, progress.rec, 0);
    ASSERT_FALSE(progress.aborting);
    const test::RgbaDiff diff = test::CompareRgba(original, test::ToRgba(back));
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
  }
}

TEST(PcxWriter, ShortStreamSetsAbortingAndSkipsThePalette) {
  TIEBitmap image(20, 10, ie24Bgr);
  image.Fill(0.25);
  // A limit of 0 fails at once, 100 inside the 128-byte header, and 140 lets the header through
  // and fails 12 bytes into what follows.
  for (int64_t limit : {0, 100, 140}) {
    SCOPED_TRACE(limit);
    TIOParamsVals params;
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 1;
    test::FailingStream stream(limit);
    TIEOwnProgress progress;
    WritePcx(stream, image, params, progress.rec);
    EXPECT_TRUE(progress.aborting);
    EXPECT_EQ(progress.reason, "write failed: the stream took fewer bytes than given");
    EXPECT_LE(int64_t(stream.Data().size()), limit);
  }
}

}  // namespace
}  // namespace velmora
