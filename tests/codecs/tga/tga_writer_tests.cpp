// Targa writer: header per depth, run-length packets, extension area and footer, short
// writes, and files written by us and by independent tools read back identically.
#include <gtest/gtest.h>

#include <cstring>

#include "tga_test_util.h"

namespace velmora::test {
namespace {

// A picture with runs, a gradient and fewer than 256 colours.
void FillPicture(TIEBitmap& image, int w = 23, int h = 7) {
  // The first six pixels of a row form a run; after that (x + y) % 3 makes neighbours differ,
  // which calls for raw packets. The default size has at most 6 * 4 * 3 + 1 = 73 colours and 37 x
  // 11 at most 199. Beyond 39 x 14 the byte casts wrap.
  image.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    TIEBgr* row = reinterpret_cast<TIEBgr*>(image.ScanLine(y));
    for (int x = 0; x < w; ++x)
      row[x] = x < 6 ? MakeBgr(200, 10, 10)
                     : MakeBgr(uint8_t(x / 3 * 20), uint8_t(y / 2 * 40), uint8_t((x + y) % 3 * 80));
  }
}

struct Written {
  std::vector<uint8_t> bytes;
  bool aborted = false;
};

// params works in both directions: WriteTga records there what it really did, such as
// TgaCompressed and the colour map, and some tests read that back. A null mask means a picture
// without alpha.
Written Write(TIEBitmap& image, TIOParamsVals& params, const TIEMask* mask = nullptr) {
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WriteTga(out, image, params, mask, progress.rec);
  return {out.Data(), progress.aborting};
}

// Changes the four layout fields, leaves the rest and returns the same object, so the call can
// stand inside the arguments of Write.
TIOParamsVals& Depth(TIOParamsVals& p, int bps, int spp, bool compressed, bool gray = false) {
  p.BitsPerSample = bps;
  p.SamplesPerPixel = spp;
  p.TgaCompressed = compressed;
  p.TgaGrayLevel = gray;
  return p;
}

// A packet header holds the pixel count less one, with the top bit set for a run. In the first
// case three 1s give 0x82, then 2 and 3 go raw under 0x01, which stops there because two equal 4s
// are already worth a run.
TEST(TgaWriter, RunLengthPacketsFollowTheRunsOfARow) {
  const struct { const char* name; std::vector<uint8_t> grays; std::vector<uint8_t> packets; } cases[] = {
      {"run, raw pair, run", {1, 1, 1, 2, 3, 4, 4}, {0x82, 1, 0x01, 2, 3, 0x81, 4}},
      {"last pixel joins the raw packet", {1, 2}, {0x01, 1, 2}},
      {"single pixel", {9}, {0x00, 9}},
      {"two equal pixels are a run", {5, 5}, {0x81, 5}},
  };
  for (const auto& c : cases) {
    const int w = int(c.grays.size());
    TIEBitmap image;
    image.Allocate(w, 1, ie24Bgr);
    TIEBgr* row = reinterpret_cast<TIEBgr*>(image.ScanLine(0));
    for (int x = 0; x < w; ++x) row[x] = TIEBgr{c.grays[size_t(x)], c.grays[size_t(x)], c.grays[size_t(x)]};
    TIOParamsVals params;
    const Written file = Write(image, Depth(params, 8, 3, true));
    ASSERT_FALSE(file.aborted) << c.name;
    const size_t pixelsAt = 18 + 1;  // header and the empty identifier's zero
    // Each pixel value in the expectation stands for blue, green, red of that gray.
    std::vector<uint8_t> expected;
    // Triples the gray values but copies headers unchanged; i moves on inside the body. A run
    // carries one value, a raw packet as many as it counts: 0x01, 2, 3 becomes 0x01, 2, 2, 2, 3,
    // 3, 3.
    for (size_t i = 0; i < c.packets.size();) {
      const uint8_t h = c.packets[i++];
      expected.push_back(h);
      const int values = (h & 0x80) ? 1 : (h & 0x7F) + 1;
      for (int v = 0; v < values; ++v, ++i) expected.insert(expected.end(), 3, c.packets[i]);
    }
    ASSERT_GE(file.bytes.size(), pixelsAt + expected.size()) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(file.bytes.begin() + long(pixelsAt), file.bytes.begin() + long(pixelsAt + expected.size())),
              expected)
        << c.name;
  }
}

// Seven bits hold a count of at most 128, so 300 pixels become 128 + 128 + 44, and the last header
// is 0x80 + 43 = 0xAB.
TEST(TgaWriter, LongRunsSplitAt128Pixels) {
  TIEBitmap image;
  image.Allocate(300, 1, ie24Bgr);
  image.Fill(0);
  TIOParamsVals params;
  const Written file = Write(image, Depth(params, 8, 3, true));
  const std::vector<uint8_t> expected = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xAB, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(file.bytes.begin() + 19, file.bytes.begin() + 31), expected);
}

// The request comes first, then the header values it should lead to. Descriptor 32 marks a
// top-left origin and 40 adds 8 alpha bits.
struct HeaderCase {
  const char* name;
  int bps, spp;
  bool compressed, gray, transparent;
  uint8_t mapType, imageType, bits, descriptor;
  uint16_t mapLength;
  uint8_t mapBits;
  bool compressedAfter;
};

// Compression adds 8 to the image type, as in 2 and 10. Depths of 1, 4 and 32 bits are written raw
// even when compression was asked for, and the writer then clears TgaCompressed so that the caller
// can tell.
TEST(TgaWriter, HeaderFollowsTheRequestedDepth) {
  const HeaderCase cases[] = {
      {"1 bit", 1, 1, true, false, false, 0, 3, 1, 32, 0, 0, false},
      {"4 bit", 4, 1, true, false, false, 1, 1, 4, 32, 16, 24, false},
      {"8 bit mapped", 8, 1, false, false, false, 1, 1, 8, 32, 256, 24, false},
      {"8 bit mapped rle", 8, 1, true, false, false, 1, 9, 8, 32, 256, 24, true},
      {"8 bit gray", 8, 1, false, true, false, 0, 3, 8, 32, 0, 0, false},
      {"8 bit gray rle", 8, 1, true, true, false, 0, 11, 8, 32, 0, 0, true},
      {"24 bit", 8, 3, false, false, false, 0, 2, 24, 32, 0, 0, false},
      {"24 bit rle", 8, 3, true, false, false, 0, 10, 24, 32, 0, 0, true},
      {"alpha makes 32 bit raw", 8, 3, true, false, true, 0, 2, 32, 40, 0, 0, false},
  };
  for (const HeaderCase& c : cases) {
    TIEBitmap image;
    FillPicture(image);
    TIEMask mask;
    // A mask that is opaque throughout must not turn the file into 32 bits; a single pixel set to
    // 0 is enough to do so.
    mask.AllocateMask(image.Width(), image.Height(), 8);
    mask.FillMask(255);
    mask.SetMaskFull(true);
    if (c.transparent) mask.SetMaskPixel(3, 3, 0);
    TIOParamsVals params;
    params.TgaDescriptor = "abc";
    params.TgaXPos = 7;
    params.TgaYPos = 9;
    const Written file = Write(image, Depth(params, c.bps, c.spp, c.compressed, c.gray), &mask);
    ASSERT_GE(file.bytes.size(), 18u) << c.name;
    const uint8_t* h = file.bytes.data();
    EXPECT_EQ(h[0], 4) << c.name << ": identifier and its zero";
    EXPECT_EQ(h[1], c.mapType) << c.name;
    EXPECT_EQ(h[2], c.imageType) << c.name;
    EXPECT_EQ(h[5] | (h[6] << 8), c.mapLength) << c.name;
    EXPECT_EQ(h[7], c.mapBits) << c.name;
    EXPECT_EQ(h[8] | (h[9] << 8), 7) << c.name;
    EXPECT_EQ(h[10] | (h[11] << 8), 9) << c.name;
    EXPECT_EQ(h[12] | (h[13] << 8), 23) << c.name;
    EXPECT_EQ(h[14] | (h[15] << 8), 7) << c.name;
    EXPECT_EQ(h[16], c.bits) << c.name;
    EXPECT_EQ(h[17], c.descriptor) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 18), 4), std::string("abc\0", 4)) << c.name;
    EXPECT_EQ(params.TgaCompressed, c.compressedAfter) << c.name;
  }
}

// Our files read back by our reader and by ImageMagick equal the source.
TEST(TgaWriter, FilesWeWriteReadBackIdentically) {
  const struct { const char* name; int bps, spp; bool compressed, gray, transparent; } cases[] = {
      {"24 raw", 8, 3, false, false, false},  {"24 rle", 8, 3, true, false, false},
      {"32 with alpha", 8, 3, true, false, true}, {"8 mapped raw", 8, 1, false, false, false},
      {"8 mapped rle", 8, 1, true, false, false}, {"8 gray raw", 8, 1, false, true, false},
      {"8 gray rle", 8, 1, true, true, false},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    TIEBitmap image;
    FillPicture(image);
    Rgba source = ToRgba(image);
    TIEMask mask;
    mask.AllocateMask(image.Width(), image.Height(), 8);
    mask.FillMask(255);
    mask.SetMaskFull(true);
    if (c.transparent)
      for (int x = 0; x < image.Width(); ++x) {
        mask.SetMaskPixel(x, 2, x * 10);
        source.At(x, 2)[3] = uint8_t(x * 10);
      }
    // A gray file stores one value per pixel, so the source is reduced to its luminance too,
    // computed before the assignments overwrite the channels.
    if (c.gray)
      for (size_t i = 0; i < source.px.size(); i += 4)
        source.px[i] = source.px[i + 1] = source.px[i + 2] =
            uint8_t(Luminance100(source.px[i], source.px[i + 1], source.px[i + 2]));
    TIOParamsVals params;
    const Written file = Write(image, Depth(params, c.bps, c.spp, c.compressed, c.gray), &mask);
    ASSERT_FALSE(file.aborted) << c.name;
    const TgaDecode ours = DecodeTgaBytes(file.bytes);
    ASSERT_FALSE(ours.aborted || ours.raised) << c.name;
    EXPECT_EQ(ours.hasAlpha, c.transparent) << c.name;
    const RgbaDiff mine = CompareRgba(ours.rgba, source, true, false);
    EXPECT_EQ(mine.differing, 0) << c.name << ": " << mine.Describe();

    const std::string path = tmp.File("out.tga");
    WriteFileBytes(path, file.bytes);
    Rgba theirs;
    // A second decoder is needed because a mistake shared by our writer and reader would cancel
    // out above.
    ASSERT_TRUE(DecodeWithImageMagick(path, &theirs)) << c.name;
    const RgbaDiff diff = CompareRgba(theirs, source, c.transparent, false);
    EXPECT_EQ(diff.differing, 0) << c.name << ": " << diff.Describe();
  }
}

// Neither ImageMagick nor netpbm reads 4-bit Targa files; our reader takes them back.
TEST(TgaWriter, FourBitFilesReadBackIdentically) {
  // An odd and an even width, both 5 bytes per row: with 9 pixels half of the last byte is
  // padding, with 10 it is full.
  for (int width : {9, 10}) {
    TIEBitmap image;
    image.Allocate(width, 3, ie24Bgr);
    for (int y = 0; y < 3; ++y) {
      TIEBgr* row = reinterpret_cast<TIEBgr*>(image.ScanLine(y));
      for (int x = 0; x < width; ++x) row[x] = MakeBgr(uint8_t(x % 4 * 60), uint8_t(y * 100), 7);  // 12 colours
    }
    const Rgba source = ToRgba(image);
    TIOParamsVals params;
    const Written file = Write(image, Depth(params, 4, 1, true));
    ASSERT_FALSE(file.aborted) << width;
    // For both widths 18 + 1 + 48 + 15 + 495 + 26 = 603 bytes: rows are padded to whole bytes and
    // stay uncompressed although compression was requested.
    EXPECT_EQ(file.bytes.size(), 18u + 1 + 16 * 3 + 3 * size_t((width + 1) / 2) + 495 + 26) << width;
    EXPECT_EQ(params.ColorMapCount(), 16) << width;
    const TgaDecode ours = DecodeTgaBytes(file.bytes);
    ASSERT_FALSE(ours.aborted || ours.raised) << width;
    EXPECT_EQ(CompareRgba(ours.rgba, source).differing, 0) << width;
  }
}

TEST(TgaWriter, OneBitPictureKeepsItsBits) {
  TIEBitmap image;
  image.Allocate(13, 3, ie1Bit);
  for (int y = 0; y < 3; ++y) {
    uint8_t* row = image.ScanLine(y);
    // Thirteen pixels fill one byte and the top five bits of the next, which 0xF8 sets. The shift
    // makes the rows start with 0xA5, 0x52 and 0x29, so rows in the wrong order would show.
    std::memset(row, 0, size_t(image.RowBytes()));
    row[0] = uint8_t(0xA5 >> y);
    row[1] = 0xF8;
  }
  const Rgba source = ToRgba(image);
  TIOParamsVals params;
  const Written file = Write(image, Depth(params, 1, 1, true));
  const TgaDecode ours = DecodeTgaBytes(file.bytes);
  ASSERT_FALSE(ours.aborted || ours.raised);
  EXPECT_EQ(ours.rgba.px, source.px);
}

// Light, dark, dark, light are the bits 1001 in the upper half of the byte, 0x90. Numbering the
// colours as they are met would give 0x60.
TEST(TgaWriter, TwoColourPictureBecomesDarkerAndLighterBits) {
  TIEBitmap image;
  image.Allocate(4, 1, ie24Bgr);
  TIEBgr* row = reinterpret_cast<TIEBgr*>(image.ScanLine(0));
  const TIEBgr light = MakeBgr(200, 200, 0), dark = MakeBgr(0, 0, 200);
  row[0] = light; row[1] = dark; row[2] = dark; row[3] = light;
  TIOParamsVals params;
  const Written file = Write(image, Depth(params, 1, 1, false));
  ASSERT_GE(file.bytes.size(), 20u);
  EXPECT_EQ(file.bytes[19], 0x90);  // lighter pixels are the set bits
}

TEST(TgaWriter, ExtensionAreaAndFooterCarryTheMetadata) {
  TIEBitmap image;
  FillPicture(image, 2, 2);
  TIOParamsVals params;
  Depth(params, 8, 3, false);
  // Longer than the field: 40 characters are kept and a zero closes them, which reading the field
  // as a C string below relies on.
  params.TgaAuthor = std::string(50, 'a');
  params.TgaImageName = "job";
  params.TgaDate = TgaEncodeDate(2024, 2, 29, 13, 14, 15);
  params.TgaBackground = MakeBgr(1, 2, 3);
  params.TgaAspectRatio = 1.5;
  params.TgaGamma = 2.2;
  const Written file = Write(image, params);
  const std::vector<uint8_t>& b = file.bytes;
  ASSERT_EQ(b.size(), 18u + 1 + 12 + 495 + 26);
  const size_t ext = 18 + 1 + 12;
  const auto u16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
  EXPECT_EQ(u16(b.size() - 26), int(ext));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[b.size() - 18]), 18), std::string("TRUEVISION-XFILE.\0", 18));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[ext + 2])), std::string(40, 'a'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[ext + 379])), "job");
  const int date[6] = {2, 29, 2024, 13, 14, 15};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(u16(ext + 367 + 2 * size_t(i)), date[i]) << i;
  EXPECT_EQ((std::vector<uint8_t>(&b[ext + 470], &b[ext + 474])), (std::vector<uint8_t>{0, 1, 2, 3}));
  // Ratios are stored over 10000: 1.5 becomes 15000 / 10000 and 2.2 becomes 22000 / 10000.
  EXPECT_EQ(u16(ext + 474), 15000);
  EXPECT_EQ(u16(ext + 476), 10000);
  EXPECT_EQ(u16(ext + 478), 22000);
  EXPECT_EQ(u16(ext + 480), 10000);

  // And our reader takes it all back.
  TIOParamsVals back;
  DecodeTgaBytes(b, back);
  EXPECT_EQ(back.TgaAuthor, std::string(40, 'a'));
  EXPECT_EQ(back.TgaImageName, "job");
  // The date went through whole seconds, so allow for rounding; 1e-6 of a day is under a tenth of
  // a second.
  EXPECT_NEAR(back.TgaDate, params.TgaDate, 1e-6);
  EXPECT_EQ(back.TgaBackground, params.TgaBackground);
  EXPECT_DOUBLE_EQ(back.TgaAspectRatio, 1.5);
  EXPECT_DOUBLE_EQ(back.TgaGamma, 2.2);
}

// Over 10000, a ratio of 12.5 would need 125000, past the 65535 a 16-bit numerator can hold. The
// writer has to pick a smaller denominator that still gives 12.5 exactly, such as 125 / 10.
TEST(TgaWriter, RatiosTooLargeForTenThousandthsKeepTheirValue) {
  TIEBitmap image;
  FillPicture(image, 1, 1);
  TIOParamsVals params;
  Depth(params, 8, 3, false);
  params.TgaAspectRatio = 12.5;
  const Written file = Write(image, params);
  TIOParamsVals back;
  DecodeTgaBytes(file.bytes, back);
  EXPECT_DOUBLE_EQ(back.TgaAspectRatio, 12.5);
}

TEST(TgaWriter, ShortWritesSetAborting) {
  TIEBitmap image;
  FillPicture(image);
  // The limits fall inside the header (0 and 10), right after it (18), among the packets (200) and
  // in the extension area (600). A row takes 4 bytes for its run and 52 for its 17 raw pixels, so
  // the packets end at 19 + 7 * 56 = 411.
  for (int64_t limit : {0, 10, 18, 200, 600}) {
    FailingStream out(limit);
    TIOParamsVals params;
    Depth(params, 8, 3, true);
    TIEOwnProgress progress;
    WriteTga(out, image, params, nullptr, progress.rec);
    EXPECT_TRUE(progress.aborting) << limit;
    EXPECT_EQ(progress.reason, "write failed: the stream took fewer bytes than given") << limit;
  }
}

// An 8-bit gray bitmap is not a kind the writer takes, so nothing goes out, not even a header.
TEST(TgaWriter, OtherPixelKindsWriteNothing) {
  TIEBitmap image;
  image.Allocate(4, 4, ie8Gray);
  image.Fill(3);
  TIOParamsVals params;
  const Written file = Write(image, params);
  EXPECT_TRUE(file.bytes.empty());
}

// Files written by independent tools read the same as the picture they were made from.
TEST(TgaWriter, FilesOfIndependentToolsReadIdentically) {
  TempDir tmp;
  TIEBitmap image;
  FillPicture(image, 37, 11);
  const Rgba source = ToRgba(image);
  const std::string ppm = tmp.File("source.pam");
  ASSERT_TRUE(WritePam(ppm, source));
  ASSERT_EQ(RunCommand("pamtopnm " + Quote(ppm) + " > " + Quote(tmp.File("source.ppm")) + " 2>/dev/null"), 0);
  // ImageMagick 6 writes its rows top to bottom under a bottom-left origin (and reads
  // them back the same way), so its files are checked against netpbm's tgatoppm, which
  // follows the origin bits as we do.
  enum class Oracle { Source, Tgatoppm };
  // SRC and OUT stand for quoted paths. Source cases must give back the picture itself; Tgatoppm
  // cases are compared with what that tool reads from the same file.
  const struct { const char* name; std::string command; Oracle oracle; } cases[] = {
      {"ppmtotga default", "ppmtotga SRC > OUT", Oracle::Source},
      {"ppmtotga -norle", "ppmtotga -norle SRC > OUT", Oracle::Source},
      {"ppmtotga -rgb", "ppmtotga -rgb SRC > OUT", Oracle::Source},
      {"ppmtotga -cmap", "ppmtotga -cmap SRC > OUT", Oracle::Source},
      {"ppmtotga -cmap -norle", "ppmtotga -cmap -norle SRC > OUT", Oracle::Source},
      {"ppmtotga -mono", "ppmtopgm SRC | ppmtotga -mono > OUT", Oracle::Tgatoppm},
      {"ppmtotga -mono -norle", "ppmtopgm SRC | ppmtotga -mono -norle > OUT", Oracle::Tgatoppm},
      {"ImageMagick raw", "convert SRC tga:OUT", Oracle::Tgatoppm},
      {"ImageMagick rle", "convert SRC -compress RLE tga:OUT", Oracle::Tgatoppm},
      {"ImageMagick palette", "convert SRC -type Palette tga:OUT", Oracle::Tgatoppm},
      {"ImageMagick gray", "convert SRC -colorspace Gray -type Grayscale -compress RLE tga:OUT", Oracle::Tgatoppm},
  };
  for (const auto& c : cases) {
    std::string cmd = c.command;
    // A template needs both words: find returns npos for a missing one and replace would then
    // throw. SRC is filled in first, so the temporary path must not contain OUT.
    cmd.replace(cmd.find("SRC"), 3, Quote(tmp.File("source.ppm")));
    cmd.replace(cmd.find("OUT"), 3, Quote(tmp.File("out.tga")));
    ASSERT_EQ(RunCommand(cmd + " 2>/dev/null"), 0) << c.name;
    const TgaDecode ours = DecodeTgaBytes(ReadFileBytes(tmp.File("out.tga")));
    ASSERT_FALSE(ours.aborted || ours.raised) << c.name;
    Rgba expected = source;
    // The gray files hold values computed by the tools themselves, so the coloured source is no
    // measure for them; decoding the same file a second way is.
    if (c.oracle == Oracle::Tgatoppm) {
      ASSERT_EQ(RunCommand("tgatoppm " + Quote(tmp.File("out.tga")) + " > " + Quote(tmp.File("back.ppm")) + " 2>/dev/null"), 0);
      ASSERT_TRUE(ReadNetpbm(tmp.File("back.ppm"), &expected));
    }
    const RgbaDiff diff = CompareRgba(ours.rgba, expected, false);
    EXPECT_EQ(diff.differing, 0) << c.name << ": " << diff.Describe();
  }
}

}  // namespace
}  // namespace velmora::test
