// JPEG writing, markers, IPTC, the memory coder and the colour conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_glue.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Rgba;

// A picture with smooth areas, edges and every channel different.
void FillPhotoLike(TIEBitmap& image, int width, int height) {
  image.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // Blue climbs by 7 per column and by 1 per row, then wraps: at x = 36, y = 4 it reaches 256
      // and drops to 0, a hard edge after a smooth ramp.
      row[x * 3] = uint8_t((x * 7 + y) & 0xFF);
      // Green is a checkerboard of 8 x 8 squares, the size of a JPEG block: pixel (0, 0) gets 40
      // and pixel (8, 0) gets 200.
      row[x * 3 + 1] = uint8_t(((x / 8 + y / 8) & 1) ? 200 : 40);
      // Red runs from 0 in the top row to 255 in the bottom one, so row 22 of 45 gets 22 * 255 /
      // 44 = 127. The max keeps a picture one row high from dividing by zero.
      row[x * 3 + 2] = uint8_t(y * 255 / std::max(1, height - 1));
    }
  }
}

// Returns whatever reached the stream, even after an abort, and asserts nothing itself. A caller
// that leaves out aborted learns of a failed write when the bytes don't read back.
std::vector<uint8_t> Write(TIEBitmap& image, TIOParamsVals& params, bool* aborted = nullptr) {
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WriteJpeg(stream, image, params, progress.rec);
  if (aborted) *aborted = progress.aborting;
  return stream.Data();
}

// Gives false when the reader raised the abort flag. Callers pass a fresh record, so what they
// check in params afterwards can't be left over from the writing side.
bool Read(const std::vector<uint8_t>& bytes, TIEBitmap& image, TIOParamsVals& params) {
  TIEMemoryStream stream(bytes);
  TIEOwnProgress progress;
  ReadJpeg(stream, image, TJpegReadOptions{}, progress.rec, params);
  return !progress.aborting;
}

// Runs djpeg through the shell and parses the picture it leaves behind. A non-zero exit status
// gives false before out or kind is touched.
bool DjpegDecode(const std::vector<uint8_t>& bytes, Rgba* out, std::string* kind = nullptr) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("in.jpg"), bytes);
  if (test::RunCommand("djpeg -pnm " + Quote(dir.File("in.jpg")) + " > " + Quote(dir.File("out.pnm")) +
                       " 2>/dev/null") != 0)
    return false;
  // The first two bytes tell whether djpeg saw a gray file (P5) or a colour one (P6); the decoded
  // Rgba no longer shows that difference.
  if (kind) {
    const std::vector<uint8_t> pnm = test::ReadFileBytes(dir.File("out.pnm"));
    *kind = pnm.size() >= 2 ? std::string(pnm.begin(), pnm.begin() + 2) : "";
  }
  return test::ReadNetpbm(dir.File("out.pnm"), out);
}

// What we write, djpeg decodes exactly as we do, for every colour space and coding option.
TEST(JpegEncode, DjpegDecodesOurFilesAsWeDo) {
  if (!test::HaveTool("djpeg")) GTEST_SKIP() << "djpeg missing";
  struct Case {
    uint8_t colorSpace;
    int quality;
    bool progressive, optimal;
    uint8_t dct;
    int smoothing;
    const char* pnmKind;
  } cases[] = {
      {2, 80, false, false, 0, 0, "P6"}, {2, 95, true, false, 0, 0, "P6"}, {2, 30, false, true, 1, 0, "P6"},
      {0, 90, false, false, 2, 0, "P6"}, {1, 75, true, true, 0, 0, "P5"},  {2, 60, false, false, 0, 40, "P6"},
      {3, 85, false, false, 0, 0, "P6"}, {4, 85, true, false, 0, 0, "P6"},
  };
  TIEBitmap picture;
  // Neither side is a multiple of 8 (77 = 9 * 8 + 5, 45 = 5 * 8 + 5), so the right and bottom
  // blocks are partly filled and both decoders have to crop them.
  FillPhotoLike(picture, 77, 45);
  for (const Case& c : cases) {
    // Colour space and quality make one number that is unique among the cases: YCbCr at quality 80
    // shows up as 2080.
    SCOPED_TRACE(int(c.colorSpace) * 1000 + c.quality);
    TIOParamsVals params;
    params.JpegColorSpace = c.colorSpace;
    params.JpegQuality = c.quality;
    params.JpegProgressive = c.progressive;
    params.JpegOptimalHuffman = c.optimal;
    params.JpegDctMethod = c.dct;
    params.JpegSmoothing = c.smoothing;
    const std::vector<uint8_t> file = Write(picture, params);
    TIEBitmap back;
    TIOParamsVals readParams;
    ASSERT_TRUE(Read(file, back, readParams));
    // The writer's choices must be recoverable from the file alone, since readParams started out
    // with defaults.
    EXPECT_EQ(readParams.JpegProgressive, c.progressive);
    EXPECT_EQ(readParams.JpegColorSpace, c.colorSpace);
    Rgba reference;
    std::string kind;
    ASSERT_TRUE(DjpegDecode(file, &reference, &kind));
    // Colour space 1 has to yield P5, which proves that a single component was stored and not
    // three equal ones.
    EXPECT_EQ(kind, c.pnmKind);
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(back), reference);
    ASSERT_TRUE(diff.sameSize);
    // djpeg rounds its CMYK conversion, we truncate like the reading formula.
    EXPECT_LE(diff.maxDelta, c.colorSpace >= 3 ? 1 : 0) << diff.Describe();
    // Lossy, but close to what was written.
    const test::RgbaDiff loss = test::CompareRgba(test::ToRgba(back), test::ToRgba(picture));
    // The gray file is compared with the coloured original, so the lost colour counts as error and
    // needs the much wider bound.
    EXPECT_LT(loss.meanAbs, c.colorSpace == 1 ? 80.0 : 20.0) << loss.Describe();
  }
}

TEST(JpegEncode, QualityTradesSizeForFidelity) {
  TIEBitmap picture;
  FillPhotoLike(picture, 128, 96);
  // These start values let the first quality pass both comparisons; after that each file is
  // measured against the one before it.
  double lastLoss = 1e9;
  size_t lastSize = 0;
  // The qualities must stay in ascending order, because the checks below ask for a strictly larger
  // file and a strictly smaller loss at each step.
  for (int quality : {10, 50, 90, 100}) {
    SCOPED_TRACE(quality);
    TIOParamsVals params;
    params.JpegQuality = quality;
    const std::vector<uint8_t> file = Write(picture, params);
    TIEBitmap back;
    TIOParamsVals readParams;
    ASSERT_TRUE(Read(file, back, readParams));
    const double loss = test::CompareRgba(test::ToRgba(back), test::ToRgba(picture)).meanAbs;
    EXPECT_GT(file.size(), lastSize);
    EXPECT_LT(loss, lastLoss);
    lastSize = file.size();
    lastLoss = loss;
  }
}

TEST(JpegEncode, CjpegFilesReadLikeDjpeg) {
  if (!test::HaveTool("cjpeg") || !test::HaveTool("djpeg")) GTEST_SKIP() << "cjpeg/djpeg missing";
  const fs::path ppm = test::TestDataDir() / "pnm/libjpeg-turbo/valid/testorig.ppm";
  // Between them the options cover sequential, progressive and arithmetic coding, gray and RGB
  // storage, unsampled chroma and restart intervals.
  for (const char* options : {"-quality 75", "-progressive -optimize", "-grayscale", "-rgb -quality 90",
                              "-sample 1x1 -dct float", "-arithmetic", "-restart 2"}) {
    SCOPED_TRACE(options);
    test::TempDir dir;
    // The exit status is asserted, so a cjpeg built without one of these features, such as
    // arithmetic coding, fails the test and doesn't skip the case.
    ASSERT_EQ(test::RunCommand(std::string("cjpeg ") + options + " " + Quote(ppm.string()) + " > " +
                               Quote(dir.File("a.jpg"))),
              0);
    const std::vector<uint8_t> file = test::ReadFileBytes(dir.File("a.jpg"));
    TIEBitmap ours;
    TIOParamsVals params;
    ASSERT_TRUE(Read(file, ours, params));
    Rgba reference;
    ASSERT_TRUE(DjpegDecode(file, &reference));
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(ours), reference);
    // No tolerance here: none of these files is CMYK, so our pixels must equal djpeg's exactly.
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
  }
}

TEST(JpegEncode, ImageMagickFilesReadLikeDjpeg) {
  if (!test::HaveTool("djpeg")) GTEST_SKIP() << "djpeg missing";
  const fs::path ppm = test::TestDataDir() / "pnm/libjpeg-turbo/valid/testorig.ppm";
  for (const char* options : {"-quality 70", "-interlace Plane -quality 90", "-colorspace Gray", "-colorspace CMYK"}) {
    SCOPED_TRACE(options);
    test::TempDir dir;
    // The options stand after the input name, so convert applies them to the picture it has loaded
    // and not to the reading of the PPM.
    ASSERT_EQ(test::RunCommand("convert " + Quote(ppm.string()) + " " + options + " " + Quote(dir.File("m.jpg")) +
                               " 2>/dev/null"),
              0);
    const std::vector<uint8_t> file = test::ReadFileBytes(dir.File("m.jpg"));
    TIEBitmap ours;
    TIOParamsVals params;
    ASSERT_TRUE(Read(file, ours, params));
    Rgba reference;
    ASSERT_TRUE(DjpegDecode(file, &reference));
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(ours), reference);
    ASSERT_TRUE(diff.sameSize);
    // The tolerance follows the colour space found in the file, not the option text. Values from 3
    // up are the CMYK kinds, where rounding and truncating may differ by one level.
    EXPECT_LE(diff.maxDelta, params.JpegColorSpace >= 3 ? 1 : 0) << diff.Describe();
  }
}

TEST(JpegEncode, ImageMagickReadsOurFiles) {
  TIEBitmap picture;
  FillPhotoLike(picture, 64, 40);
  TIOParamsVals params;
  params.JpegQuality = 92;
  const std::vector<uint8_t> file = Write(picture, params);
  test::TempDir dir;
  test::WriteFileBytes(dir.File("a.jpg"), file);
  Rgba magick;
  ASSERT_TRUE(test::DecodeWithImageMagick(dir.File("a.jpg"), &magick));
  TIEBitmap back;
  TIOParamsVals readParams;
  ASSERT_TRUE(Read(file, back, readParams));
  const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(back), magick);
  ASSERT_TRUE(diff.sameSize);
  // A mean is checked instead of the largest difference, because another decoder may round or
  // upsample chroma in its own way and still be right.
  EXPECT_LE(diff.meanAbs, 1.0) << diff.Describe();
}

TEST(JpegEncode, DensityIsWrittenInDotsPerInch) {
  // A zero resolution reads back as 300, and the axes are independent: 600 x 0 comes back as 600 x
  // 300.
  struct Case {
    int dpiX, dpiY, readX, readY;
  } cases[] = {{72, 144, 72, 144}, {0, 0, 300, 300}, {600, 0, 600, 300}};
  TIEBitmap picture;
  FillPhotoLike(picture, 8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpiX);
    TIOParamsVals params;
    params.SetDpiX(c.dpiX);
    params.SetDpiY(c.dpiY);
    const std::vector<uint8_t> file = Write(picture, params);
    // The JFIF header starts after the two SOI bytes, which puts its unit at offset 13 and its
    // densities at 14 to 17. The size check keeps the index below in range.
    ASSERT_GT(file.size(), 18u);
    EXPECT_EQ(file[13], 1);  // dots per inch
    TIEBitmap back;
    TIOParamsVals readParams;
    ASSERT_TRUE(Read(file, back, readParams));
    EXPECT_EQ(readParams.DpiX(), c.readX);
    EXPECT_EQ(readParams.DpiY(), c.readY);
  }
}

TEST(JpegEncode, MarkersSurviveExceptJfifAndAdobe) {
  TIEBitmap picture;
  FillPhotoLike(picture, 16, 16);
  TIOParamsVals params;
  params.JpegMarkers.Add(0xFE, {'h', 'e', 'l', 'l', 'o'});
  // 3000 bytes need both bytes of the segment length, which counts itself too: 3002 is 0x0BBA.
  params.JpegMarkers.Add(0xE2, std::vector<uint8_t>(3000, 7));
  // This is the entry that must not come back. An Adobe segment tells decoders how the colours are
  // stored, so a copied one could contradict the data being written.
  params.JpegMarkers.Add(0xEE, {'A', 'd', 'o', 'b', 'e'});
  // A marker without data is still a valid segment, with a length of 2, and has to keep its place
  // in the list.
  params.JpegMarkers.Add(0xE9, {});
  const std::vector<uint8_t> file = Write(picture, params);
  TIEBitmap back;
  TIOParamsVals readParams;
  ASSERT_TRUE(Read(file, back, readParams));
  const TIEMarkerList& m = readParams.JpegMarkers;
  // Four markers went in and three return, in their old order. The JFIF header of the file must
  // not be listed either, or the count would be higher.
  ASSERT_EQ(m.Count(), 3);
  EXPECT_EQ(m[0].Code, 0xFE);
  EXPECT_EQ(m[0].Data, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(m[1].Code, 0xE2);
  EXPECT_EQ(m[1].Data, std::vector<uint8_t>(3000, 7));
  EXPECT_EQ(m[2].Code, 0xE9);
  EXPECT_TRUE(m[2].Data.empty());
  // And a second generation keeps them as they are.
  TIEBitmap again;
  TIOParamsVals againParams;
  // If reading picked up a header segment that writing adds by itself, the list would grow with
  // this second pass.
  ASSERT_TRUE(Read(Write(back, readParams), again, againParams));
  ASSERT_EQ(againParams.JpegMarkers.Count(), 3);
  EXPECT_EQ(againParams.JpegMarkers[1].Data, m[1].Data);
}

TEST(JpegEncode, BilevelPictureIsWrittenThroughAColourCopy) {
  TIEBitmap picture(20, 10, ie1Bit);
  // Rows 0 to 4 have their bits set and rows 5 to 9 have them clear. Filling RowBytes covers the
  // padding after the 20th pixel as well.
  for (int y = 0; y < 10; ++y) std::memset(picture.ScanLine(y), y < 5 ? 0xFF : 0x00, size_t(picture.RowBytes()));
  TIOParamsVals params;
  params.JpegQuality = 100;
  const std::vector<uint8_t> file = Write(picture, params);
  // The conversion to colour must work on a copy, so the caller's bitmap keeps its one-bit format.
  EXPECT_EQ(picture.PixelKind(), ie1Bit);
  TIEBitmap back;
  TIOParamsVals readParams;
  ASSERT_TRUE(Read(file, back, readParams));
  EXPECT_EQ(back.Width(), 20);
  EXPECT_EQ(back.Height(), 10);
  EXPECT_EQ(readParams.SamplesPerPixel, 3);
  // Byte 30 is the blue sample of column 10. Rows 1 and 8 lie away from the edge at row 5, so
  // coding errors there stay small, and set bits prove to be white.
  EXPECT_GT(back.ScanLine(1)[30], 240);
  EXPECT_LT(back.ScanLine(8)[30], 15);
}

TEST(JpegEncode, EmptyPictureAndShortWritesSetAborting) {
  {
    TIEBitmap empty;
    TIOParamsVals params;
    bool aborted = false;
    // An empty picture must be refused before the first byte goes out; the flag is checked after
    // the call that fills it.
    EXPECT_TRUE(Write(empty, params, &aborted).empty());
    EXPECT_TRUE(aborted);
  }
  // The limits move the failure from the very start to well inside the picture. The last one works
  // because 800 x 600 pixels at quality 100 code to more than 70000 bytes.
  for (int64_t limit : {0, 100, 70000}) {
    SCOPED_TRACE(limit);
    TIEBitmap picture;
    FillPhotoLike(picture, 800, 600);
    TIOParamsVals params;
    params.JpegQuality = 100;
    test::FailingStream stream(limit);
    TIEOwnProgress progress;
    // A failed write has to be reported through the progress record, with no exception leaving
    // WriteJpeg.
    EXPECT_NO_THROW(WriteJpeg(stream, picture, params, progress.rec));
    EXPECT_TRUE(progress.aborting);
  }
}

TEST(JpegEncode, LibraryMessagesReplaceNumbers) {
  jpegglue::ErrorState state;
  jpegglue::InitErrors(state);
  struct Case {
    int code;
    const char* text;
  } cases[] = {{JERR_BAD_LENGTH, "Bogus marker length"},
               {JERR_OUT_OF_MEMORY, "Insufficient memory (case ?)"},
               {JERR_IMAGE_TOO_BIG, "Maximum supported image dimension is ? pixels"},
               {JERR_NOT_COMPILED, "Requested feature was omitted at compile time"},
               {9999, "Corrupted"}, {-1, "Corrupted"}};
  // Number placeholders in the library's texts become a question mark, and codes outside its
  // table, negative ones included, fall back to "Corrupted".
  for (const Case& c : cases) EXPECT_EQ(jpegglue::MessageText(state.pub, c.code), c.text);
}

TEST(JpegEncode, MemoryCoderRoundTripsSamples) {
  struct Case {
    int components;
    TJpegSpace in, data;
  } cases[] = {{1, TJpegSpace::Gray, TJpegSpace::Gray},
               {3, TJpegSpace::RGB, TJpegSpace::YCbCr},
               {3, TJpegSpace::RGB, TJpegSpace::RGB},
               {4, TJpegSpace::CMYK, TJpegSpace::CMYK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components * 10 + int(c.data));
    TJpegSamples in;
    in.Width = 40;
    in.Height = 24;
    in.Components = c.components;
    in.Space = c.in;
    // i / components is the pixel index, so a sample is its column times 6, from 0 to 234. The
    // components of a pixel are equal and the rows are identical.
    for (int i = 0; i < in.Width * in.Height * c.components; ++i) in.Data.push_back(uint8_t((i / c.components) % 40 * 6));
    TJpegEncodeOptions options;
    options.Quality = 100;
    options.DataSpace = c.data;
    std::vector<uint8_t> coded;
    std::string error;
    ASSERT_TRUE(EncodeJpegSamples(in, options, coded, &error)) << error;
    TJpegSamples out;
    ASSERT_TRUE(DecodeJpegSamples(coded.data(), coded.size(), TJpegDecodeOptions{}, out, &error)) << error;
    EXPECT_EQ(out.Width, 40);
    EXPECT_EQ(out.Height, 24);
    EXPECT_EQ(out.RowsDecoded, 24);
    EXPECT_EQ(out.Components, c.components);
    // The loop below indexes both arrays by the input's size, so a mismatch has to stop the test
    // here.
    ASSERT_EQ(out.Data.size(), in.Data.size());
    int worst = 0;
    for (size_t i = 0; i < in.Data.size(); ++i) worst = std::max(worst, std::abs(int(in.Data[i]) - out.Data[i]));
    EXPECT_LE(worst, 12);
  }
}

TEST(JpegEncode, MemoryDecoderUsesSeparateTables) {
  // An abbreviated data stream (no tables) decodes only with the tables given apart.
  TJpegSamples in;
  in.Width = in.Height = 16;
  in.Components = 3;
  in.Space = TJpegSpace::RGB;
  in.Data.assign(16 * 16 * 3, 0);
  // Setting the first of three samples gives red at 250 with no green or blue.
  for (size_t i = 0; i < in.Data.size(); i += 3) in.Data[i] = 250;
  TJpegEncodeOptions full;
  full.Quality = 90;
  std::vector<uint8_t> whole;
  ASSERT_TRUE(EncodeJpegSamples(in, full, whole, nullptr));
  // Both streams must share the same quality, because the quantisation tables borrowed from the
  // full stream later have to fit the abbreviated data.
  TJpegEncodeOptions abbreviated = full;
  abbreviated.WriteTables = false;
  abbreviated.WriteJfif = false;
  std::vector<uint8_t> data;
  ASSERT_TRUE(EncodeJpegSamples(in, abbreviated, data, nullptr));
  EXPECT_LT(data.size(), whole.size());
  TJpegSamples out;
  std::string error;
  // Without tables the decoder has to fail with a message, not return a wrong picture.
  EXPECT_FALSE(DecodeJpegSamples(data.data(), data.size(), TJpegDecodeOptions{}, out, &error));
  EXPECT_FALSE(error.empty());
  TJpegDecodeOptions withTables;
  // The options hold a plain pointer into whole, so that vector must stay alive and unchanged
  // until the decode is done.
  withTables.Tables = whole.data();  // a full stream also carries the tables
  withTables.TablesSize = whole.size();
  ASSERT_TRUE(DecodeJpegSamples(data.data(), data.size(), withTables, out, &error)) << error;
  EXPECT_NEAR(out.Data[0], 250, 4);
  TJpegDecodeOptions raw;
  // Raw skips the conversion to RGB, so the stored luma is visible: 0.299 * 250 = 74.75, about 75.
  raw.Raw = true;
  ASSERT_TRUE(DecodeJpegSamples(whole.data(), whole.size(), raw, out, &error));
  EXPECT_EQ(out.Space, TJpegSpace::YCbCr);
  EXPECT_NEAR(out.Data[0], 75, 3);  // Y of pure red
  // The size bound refuses before decoding.
  EXPECT_FALSE(DecodeJpegSamples(whole.data(), whole.size(), TJpegDecodeOptions{}, out, &error, 100));
}

TEST(JpegColour, CmykFormulasAreInverse) {
  struct Case {
    uint8_t b, g, r;
  } cases[] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {10, 200, 100}, {1, 2, 3}, {128, 64, 32}};
  for (const Case& c : cases) {
    const uint8_t bgr[3] = {c.b, c.g, c.r};
    uint8_t cmyk[4];
    BgrToCmyk(bgr, cmyk, 1);
    // K is the brightest channel but at least 1. For black that floor avoids a division by zero
    // when the other inks are scaled by K.
    EXPECT_EQ(cmyk[3], std::max({c.b, c.g, c.r, uint8_t(1)}));
    uint8_t back[3];
    CmykToBgr(cmyk, back, 1);
    // Both directions work in whole numbers, so a channel may come back one level off.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], bgr[i], 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  // Inverted Adobe values: 255 everywhere is white paper, K 0 is black.
  const uint8_t paper[4] = {255, 255, 255, 255}, black[4] = {255, 255, 255, 0}, half[4] = {255, 0, 128, 128};
  uint8_t out[3];
  CmykToBgr(paper, out, 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{255, 255, 255}));
  CmykToBgr(black, out, 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0, 0, 0}));
  // A channel is ink * K / 255, with C, M, Y giving r, g, b: red is 255 * 128 / 255 = 128, green
  // 0, and blue 128 * 128 / 255 = 64 after truncation.
  CmykToBgr(half, out, 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{64, 0, 128}));  // b, g, r
}

TEST(JpegColour, LabKnownColoursAndRoundTrip) {
  struct Case {
    uint8_t l;
    int8_t a, b;
    uint8_t blue, green, red;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},
      {255, 0, 0, 255, 255, 255},
      {136, 80, 67, 0, 0, 255},    // sRGB red: L 53.2, a 80.1, b 67.2
      {224, -86, 83, 0, 255, 0},   // sRGB green: L 87.7, a -86.2, b 83.2
      {128, 0, 0, 119, 119, 119},  // mid gray: L 50.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.l));
    // L spans 0 to 255 for 0 to 100, so 136 means about 53.3. Negative a and b are stored as two's
    // complement bytes: -86 becomes 170.
    const uint8_t lab[3] = {c.l, uint8_t(c.a), uint8_t(c.b)};
    uint8_t bgr[3];
    LabToBgr(lab, bgr, 1);
    // 8-bit L*a*b* steps become several sRGB levels near black, where the curve is steep.
    EXPECT_NEAR(bgr[0], c.blue, 8);
    EXPECT_NEAR(bgr[1], c.green, 8);
    EXPECT_NEAR(bgr[2], c.red, 8);
  }
  // Blue and green add up to 255, so one of them is at least 128 and the colours stay away from
  // the steep part of the curve near black.
  for (int v = 0; v < 256; v += 15) {
    const uint8_t bgr[3] = {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2)};
    uint8_t lab[3], back[3];
    BgrToLab(bgr, lab, 1);
    LabToBgr(lab, back, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], bgr[i], 8) << v;
  }
}

}  // namespace
}  // namespace velmora
