// PNG adapter: the public test pictures against ImageMagick, the read transformations,
// the writer's layouts checked with pngcheck and ImageMagick, malformed input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codecs/png/png_codec.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Rgba;

using test::Decoded;
using test::DecodeOptions;

// Walks the whole png tree of the test data and keeps the files that lie under a directory called
// `status`. The slashes on both sides make the match cover a whole path component, so "valid" does
// not pick up a directory such as "invalid". Directory iteration has no fixed order, hence the
// sort, which keeps runs comparable. A status without files gives an empty list, so a caller that
// loops over the result tests nothing unless it checks the count.
std::vector<fs::path> PngFiles(const std::string& status) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::TestDataDir() / "png")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
    if (entry.path().string().find("/" + status + "/") != std::string::npos) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What the tests need to know of a PNG's layout, taken from the raw bytes and not from the codec
// under test. A colourType of -1 means the data was too short to parse; ppmX and ppmY stay 0 when
// there is no pHYs chunk.
struct PngHeader {
  int depth = 0, colourType = -1, interlace = -1;
  bool hasPlte = false, hasTrns = false, hasBkgd = false;
  uint32_t ppmX = 0, ppmY = 0;
};

// PNG stores its integers with the high byte first: 00 00 0B 13 is 0x0B13 = 2835. The caller must
// make sure that four bytes are there.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Reads the fixed fields of IHDR by offset, then hops from chunk to chunk and notes which types
// occur. Neither the signature nor any CRC is checked; pngcheck does that for files the writer
// made.
PngHeader ParseHeader(const std::vector<uint8_t>& png) {
  PngHeader h;
  // 33 bytes are the 8 of the signature and the 25 of a whole IHDR chunk: length 4, type 4, data
  // 13, CRC 4. Below that the offsets read next could lie outside the vector.
  if (png.size() < 33) return h;
  // The IHDR data starts at 16 with width and height, four bytes each, so the depth is at 24 and
  // the colour type at 25. The compression and filter methods follow, which puts the interlace
  // byte at 28.
  h.depth = png[24];
  h.colourType = png[25];
  h.interlace = png[28];
  // pos stands on a chunk's length field at the start of each round. Length and type take eight
  // bytes, and the condition makes sure both can be read.
  for (size_t pos = 8; pos + 8 <= png.size();) {
    const uint32_t len = Be32(&png[pos]);
    const std::string type(png.begin() + long(pos) + 4, png.begin() + long(pos) + 8);
    if (type == "PLTE") h.hasPlte = true;
    if (type == "tRNS") h.hasTrns = true;
    if (type == "bKGD") h.hasBkgd = true;
    // The chunk's data begins at pos + 8 and holds the two densities first, so both are inside the
    // file once pos + 16 is. The unit byte behind them is not looked at.
    if (type == "pHYs" && pos + 16 <= png.size()) {
      h.ppmX = Be32(&png[pos + 8]);
      h.ppmY = Be32(&png[pos + 12]);
    }
    // A chunk is its data plus 12 bytes for length, type and CRC. Even an empty chunk moves pos
    // on, so the loop ends; a length that points past the end ends it too.
    pos += 12 + size_t(len);
  }
  return h;
}

// netpbm's decode (no gamma applied, transparency as alpha) in RGBA.
bool DecodeWithPngtopam(const fs::path& file, Rgba* out) {
  test::TempDir dir;
  const std::string pam = dir.File("ref.pam");
  if (test::RunCommand("pngtopam -alphapam " + Quote(file.string()) + " > " + Quote(pam) + " 2>/dev/null") != 0)
    return false;
  return test::ReadNetpbm(pam, out);
}

// Every valid test picture decodes like the independent tools decode it: colours as netpbm
// gives them (ImageMagick changes 16-bit samples), transparency as ImageMagick gives it
// (netpbm ignores tRNS of RGB pictures). 16-bit samples are stripped to their high byte
// where netpbm scales, and 1-bit pictures are black and white whatever their palette.
TEST(PngDecode, TestPicturesMatchPngtopam) {
  if (!test::HaveTool("pngtopam")) GTEST_SKIP() << "pngtopam missing";
  const auto files = PngFiles("valid");
  // A missing or half-copied test data directory would leave the loop with little or nothing to do
  // and the test green; the floor turns that into a failure.
  ASSERT_GT(files.size(), 150u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
    const PngHeader header = ParseHeader(bytes);
    Decoded ours;
    test::DecodeBytes(PngFormatRead, bytes, ours);
    ASSERT_FALSE(ours.aborting);
    Rgba reference;
    ASSERT_TRUE(DecodeWithPngtopam(file, &reference));
    // Bit 4 of the colour type marks an alpha channel, which types 4 and 6 have. For those and for
    // tRNS files the reference becomes a mix: colours from netpbm, alpha from ImageMagick.
    if (header.hasTrns || (header.colourType & 4)) {
      Rgba alpha;
      ASSERT_TRUE(test::DecodeWithImageMagick(file, &alpha));
      // The alpha bytes are copied by index, so both buffers must have the same length before the
      // loop runs.
      ASSERT_EQ(alpha.px.size(), reference.px.size());
      for (size_t i = 3; i < reference.px.size(); i += 4) reference.px[i] = alpha.px[i];
    }
    Rgba mine = test::ToRgba(ours.image);
    // Gray 1-bit files stay 1-bit; 1-bit palettes of other colours than black and white
    // are shown in their colours.
    if (header.depth == 1 && header.colourType == 0) {
      EXPECT_EQ(ours.image.PixelKind(), ie1Bit);
    }
    const test::RgbaDiff diff = test::CompareRgba(mine, reference);
    ASSERT_TRUE(diff.sameSize) << diff.Describe();
    // One level of tolerance covers the two ways to get from 16 to 8 bits. A sample of 0x00FF has
    // the high byte 0, while scaling gives 255 / 257, which rounds to 1. At smaller depths the
    // pixels must match exactly.
    EXPECT_LE(diff.maxDelta, header.depth == 16 ? 1 : 0) << diff.Describe();
  }
}

// Files marked malformed must abort, apart from the two listed below. Questionable ones may decode
// or abort; they are held only to the rules at the end of the loop, that an abort gives its reason
// and that no oversized raster is left behind.
TEST(PngDecode, MalformedFilesAbort) {
  // Damaged only in ancillary chunks the reader does not use: libpng reports warnings,
  // which are ignored, and the pixels are whole.
  const std::set<std::string> ancillaryOnly = {"unknown_compression_method.png", "empty_ancillary_chunks.png"};
  for (const std::string status : {"malformed", "questionable"}) {
    for (const fs::path& file : PngFiles(status)) {
      SCOPED_TRACE(file.string());
      Decoded ours;
      test::DecodeBytes(PngFormatRead, test::ReadFileBytes(file), ours);
      if (status == "malformed") {
        EXPECT_EQ(ours.aborting, !ancillaryOnly.count(file.filename().string()));
      }
      if (ours.aborting) {
        EXPECT_FALSE(ours.reason.empty());
      }
      // The product is taken in 64 bits because two large int sides could overflow. The limit is
      // 2^26, about 67 million pixels, and it holds for aborted reads as well.
      EXPECT_LE(int64_t(ours.image.Width()) * ours.image.Height(), int64_t(1) << 26);
    }
  }
}

// Pins what a read reports for each kind of file. The bits and samples usually describe the file
// and not the raster: basn0g04 yields a 24-bit picture but reports 4 bits. The exception is
// basn3p01, whose coloured 1-bit palette is reported as 8 bits and 3 samples. With native set,
// 8-bit palette and gray files keep one byte per pixel, but 16-bit gray still becomes ie24Bgr.
TEST(PngDecode, PixelKindsAndMaskByFileType) {
  const fs::path suite = test::TestDataDir() / "png/pngsuite/valid";
  struct Case {
    const char* file;
    bool native;
    TIEPixelKind kind;
    bool maskFull;
    int bits, samples;
  } cases[] = {
      {"tbbn3p08.png", false, ie24Bgr, false, 8, 1},  // palette with tRNS
      {"basn2c08.png", false, ie24Bgr, true, 8, 3},   // RGB, no transparency
      {"basn3p08.png", true, ie8Indexed, true, 8, 1},
      {"basn0g08.png", true, ie8Gray, true, 8, 1},
      {"basn0g16.png", true, ie24Bgr, true, 16, 1},
      {"basn3p01.png", false, ie24Bgr, true, 8, 3},  // 1-bit palette of yellow and blue
      {"basn0g01.png", false, ie1Bit, true, 1, 1},
      {"basn0g04.png", false, ie24Bgr, true, 4, 1},
      {"basn4a08.png", false, ie24Bgr, false, 8, 2},
      {"basn6a16.png", false, ie24Bgr, false, 16, 4},
      {"tbrn2c08.png", false, ie24Bgr, false, 8, 3},  // RGB with tRNS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoded ours;
    test::DecodeBytes(PngFormatRead, test::ReadFileBytes(suite / c.file), ours, DecodeOptions{.native = c.native});
    ASSERT_FALSE(ours.aborting);
    EXPECT_EQ(ours.image.PixelKind(), c.kind);
    // A mask is expected even for files without transparency, where MaskFull tells that it is
    // opaque throughout. The check must stop the test here, as the next line dereferences the
    // pointer.
    ASSERT_TRUE(ours.mask);
    EXPECT_EQ(ours.mask->MaskFull(), c.maskFull);
    EXPECT_EQ(ours.params.BitsPerSample, c.bits);
    EXPECT_EQ(ours.params.SamplesPerPixel, c.samples);
  }
}

// Decodes one file twice, with native set and with the default options, and compares both as RGBA.
// If an index or a palette entry were off, the two pictures would differ although the kind and the
// colour count still looked right.
TEST(PngDecode, NativePaletteKeepsIndicesAndPalette) {
  Decoded ours;
  const std::vector<uint8_t> palette = test::ReadFileBytes(test::TestDataDir() / "png/pngsuite/valid/basn3p08.png");
  test::DecodeBytes(PngFormatRead, palette, ours, DecodeOptions{.native = true});
  ASSERT_EQ(ours.image.PixelKind(), ie8Indexed);
  EXPECT_EQ(ours.image.QuantizeColors, 256);
  ASSERT_EQ(ours.params.ColorMapCount(), 256);
  Decoded expanded;
  test::DecodeBytes(PngFormatRead, palette, expanded);
  const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(ours.image), test::ToRgba(expanded.image));
  EXPECT_EQ(diff.differing, 0) << diff.Describe();
}

// A 1-bit palette file of 4 x 1 pixels, bits 1010: its two colours as given.
std::vector<uint8_t> OneBitPalettePng(const test::TempDir& dir, const char* first, const char* second) {
  const std::string file = dir.File("p.png");
  // The two colours arrive as hex digits and together make the six PLTE bytes. The only row is a
  // filter byte 0 and then 0xA0, binary 10100000: the four pixels sit in the high bits and the low
  // four are padding.
  const std::string script =
      "import struct,sys,zlib\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
      "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 1, 1, 3, 0, 0, 0))\n"
      "png += chunk(b'PLTE', bytes.fromhex(sys.argv[1] + sys.argv[2]))\n"
      "png += chunk(b'IDAT', zlib.compress(b'\\x00\\xa0')) + chunk(b'IEND', b'')\n"
      "open(sys.argv[3], 'wb').write(png)\n";
  // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions that
  // return void.
  EXPECT_EQ(test::RunCommand("python3 -c " + Quote(script) + " " + first + " " + second + " " + Quote(file)), 0);
  return test::ReadFileBytes(file);
}

// Bits 1010 with index 1 = `one`, index 0 = `zero`, as red, green, blue, alpha.
std::vector<uint8_t> Expected(const TIEBgr& one, const TIEBgr& zero) {
  std::vector<uint8_t> px;
  for (int x = 0; x < 4; ++x) {
    const TIEBgr& c = x % 2 == 0 ? one : zero;
    px.insert(px.end(), {c.r, c.g, c.b, 255});
  }
  return px;
}

// Only a palette of pure black and pure white, in either order, stays a 1-bit picture; any other
// pair is widened to 24-bit colour, even the gray pair of black and 808080.
TEST(PngDecode, OneBitPalettesShowTheirColoursAndBlackAndWhiteStaysBilevel) {
  const struct {
    const char* first;
    const char* second;
    TIEPixelKind kind;
    int bits, samples;
  } cases[] = {
      {"ff0000", "ffff00", ie24Bgr, 8, 3},  // red and yellow
      {"000000", "ffffff", ie1Bit, 1, 1},
      {"ffffff", "000000", ie1Bit, 1, 1},  // white first: the bits are turned over
      {"000000", "808080", ie24Bgr, 8, 3},
  };
  // Turns "rrggbb" into a colour: "ffff00" parses to 0xFFFF00, whose bytes from the top are red
  // 255, green 255 and blue 0.
  auto bgr = [](const char* hex) {
    const unsigned v = unsigned(std::stoul(hex, nullptr, 16));
    return MakeBgr(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    test::TempDir dir;
    const std::vector<uint8_t> bytes = OneBitPalettePng(dir, c.first, c.second);
    ASSERT_EQ(ParseHeader(bytes).depth, 1);
    Decoded ours;
    test::DecodeBytes(PngFormatRead, bytes, ours);
    ASSERT_FALSE(ours.aborting);
    EXPECT_EQ(ours.image.PixelKind(), c.kind);
    EXPECT_EQ(ours.params.BitsPerSample, c.bits);
    EXPECT_EQ(ours.params.SamplesPerPixel, c.samples);
    // Index 1 is the second palette entry, so it is passed first. For ffffff/000000 the bits 1010
    // must come out as black, white, black, white, which fails if the reader keeps the bits but
    // forgets that white came first.
    EXPECT_EQ(test::ToRgba(ours.image).px, Expected(bgr(c.second), bgr(c.first)));
  }
}

TEST(PngDecode, ImageMagickFilesReadAsImageMagickReadsThem) {
  const std::string source = (test::TestDataDir() / "png/pngsuite/valid/basn6a08.png").string();
  for (const char* options : {"PNG32:", "PNG24:", "PNG8:", "-colorspace Gray PNG8:", "-interlace PNG PNG32:"}) {
    SCOPED_TRACE(options);
    test::TempDir dir;
    const std::string spec = options;
    // Despite its name, `colon` is the position of the last space, which parts the flags from the
    // output prefix. "-interlace PNG PNG32:" splits into "-interlace PNG" and "PNG32:"; a string
    // without a space is all prefix.
    const size_t colon = spec.rfind(' ');
    const std::string flags = colon == std::string::npos ? "" : spec.substr(0, colon);
    const std::string prefix = colon == std::string::npos ? spec : spec.substr(colon + 1);
    // Without gAMA: ImageMagick would apply it when reading, the adapter does not.
    ASSERT_EQ(test::RunCommand("convert " + Quote(source) + " " + flags +
                               " -define png:exclude-chunks=gAMA,cHRM " + Quote(prefix + dir.File("m.png")) +
                               " 2>/dev/null"),
              0);
    Decoded ours;
    test::DecodeBytes(PngFormatRead, test::ReadFileBytes(dir.File("m.png")), ours);
    ASSERT_FALSE(ours.aborting);
    Rgba magick;
    ASSERT_TRUE(test::DecodeWithImageMagick(dir.File("m.png"), &magick));
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(ours.image), magick);
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
  }
}

TEST(PngDecode, ResolutionFromPhysicalPixelSize) {
  struct Case {
    const char* file;
    int dpiX, dpiY;
  } cases[] = {{"cdfn2c08.png", 3, 1}, {"cdhn2c08.png", 1, 3}, {"cdsn2c08.png", 1, 1}, {"cdun2c08.png", 25, 25},
               {"basn2c08.png", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(test::TestDataDir() / "png/pngsuite/valid" / c.file);
    const PngHeader h = ParseHeader(bytes);
    Decoded ours;
    // With paramsOnly the header fields and densities are filled in but no raster is made, as the
    // last check of the loop confirms.
    test::DecodeBytes(PngFormatRead, bytes, ours, DecodeOptions{.paramsOnly = true});
    ASSERT_FALSE(ours.aborting);
    // round(pixels per metre / 100 x 2.54), the default when that is 0.
    const int expectX = h.ppmX ? int(std::lround(h.ppmX / 100.0 * 2.54)) : DefaultDpiX();
    const int expectY = h.ppmY ? int(std::lround(h.ppmY / 100.0 * 2.54)) : DefaultDpiY();
    // There are two ways to end at the default: no density in the file, and a density that rounds
    // to 0. 1000 pixels per metre give 25.4 and so 25 dpi, while 10 per metre give 0.254, which
    // rounds to 0 and falls back here.
    EXPECT_EQ(ours.params.DpiX(), expectX == 0 ? DefaultDpiX() : expectX);
    EXPECT_EQ(ours.params.DpiY(), expectY == 0 ? DefaultDpiY() : expectY);
    EXPECT_EQ(ours.image.Width(), 0);  // parameters only
  }
}

TEST(PngDecode, CompositeUsesTheFileBackground) {
  // bgbn4a08: gray + alpha with a black bKGD; without one PngBackground is the backdrop.
  struct Case {
    const char* file;
    TIEBgr preset;
    TIEBgr expectedBackground;
  } cases[] = {{"bgbn4a08.png", MakeBgr(10, 20, 30), MakeBgr(0, 0, 0)},
               {"bgwn6a08.png", MakeBgr(10, 20, 30), MakeBgr(255, 255, 255)},
               {"basn6a08.png", MakeBgr(10, 20, 30), MakeBgr(10, 20, 30)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TIEMemoryStream stream(test::ReadFileBytes(test::TestDataDir() / "png/pngsuite/valid" / c.file));
    TIEBitmap image;
    TIOParamsVals params;
    // The preset has to be in place before the read. A bKGD chunk replaces it, as the first two
    // files show; basn6a08 has none, so the preset must come back unchanged.
    params.PngBackground = c.preset;
    std::unique_ptr<TIEMask> mask;
    TIEOwnProgress progress;
    ReadPng(stream, image, params, TPngReadOptions{.Composite = true}, mask, progress.rec);
    ASSERT_FALSE(progress.aborting);
    // With Composite the transparency is blended into the pixels, so no mask is handed out, unlike
    // in a plain read.
    EXPECT_FALSE(mask);
    EXPECT_TRUE(params.PngBackground == c.expectedBackground);
    EXPECT_EQ(image.PixelKind(), ie24Bgr);
  }
}

TEST(PngDecode, HugeDeclaredSizeIsRefused) {
  // IHDR 60000 x 60000 RGB, then a tiny IDAT: refused before the raster is allocated.
  auto chunk = [](std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    // The length field counts the data alone, while the CRC below runs over type and data; hence
    // the separate body buffer.
    const uint32_t len = uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(len >> s));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
  };
  std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
  // 0xEA60 is 60000. At three bytes a pixel the raster would take 10.8 billion bytes, which a file
  // of a few dozen bytes cannot back.
  chunk(png, "IHDR", {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 2, 0, 0, 0});
  chunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk(png, "IEND", {});
  Decoded ours;
  test::DecodeBytes(PngFormatRead, png, ours);
  EXPECT_TRUE(ours.aborting);
  // rfind with start position 0 can only match at the beginning, so this is a prefix test. What
  // follows the bracket is left open.
  EXPECT_EQ(ours.reason.rfind("declared 60000 x 60000 exceeds the data (", 0), 0u) << ours.reason;
  EXPECT_EQ(ours.image.Width(), 0);
  EXPECT_EQ(ours.params.Width, 60000);  // the header was read
}

TEST(PngDecode, TrickledAndTruncatedStreams) {
  const std::vector<uint8_t> bytes = test::ReadFileBytes(test::TestDataDir() / "png/pngsuite/valid/basi6a08.png");
  Decoded whole;
  test::DecodeBytes(PngFormatRead, bytes, whole);
  test::TrickleStream trickle(bytes, 5);
  TIEBitmap image;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;
  TIEOwnProgress progress;
  ReadPng(trickle, image, params, TPngReadOptions{}, mask, progress.rec);
  ASSERT_FALSE(progress.aborting);
  // ReadPng returns the transparency in a mask of its own. It has to be folded into the alpha
  // channel first, or the comparison with the whole read would miss it.
  image.AlphaChannel().MaskToAlpha(mask.get());
  EXPECT_EQ(test::CompareRgba(test::ToRgba(image), test::ToRgba(whole.image)).differing, 0);
  struct Case {
    // Where the cuts fall: 4 is inside the signature; 40 is seven bytes into the chunk after IHDR,
    // which ends at 33; half the size is further on. IEND takes 12 bytes, so cutting 13 also
    // removes the last CRC byte of the chunk before it, which is why that reason speaks of 3 of 4
    // bytes.
    size_t keep;
    const char* reason;  // where the file ended
  } cases[] = {{4, "file ends early"}, {40, "file ends early"}, {bytes.size() / 2, ": file ends early"},
               {bytes.size() - 13, "pass 7, row 31: file ends early: 3 of 4 bytes read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    Decoded cut;
    test::DecodeBytes(PngFormatRead, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(c.keep)), cut);
    EXPECT_TRUE(cut.aborting);
    EXPECT_NE(cut.reason.find(c.reason), std::string::npos) << cut.reason;
  }
}

// --- writing ---------------------------------------------------------------------------

void FillColourful(TIEBitmap& image, int width, int height) {
  image.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // Bytes lie in the order blue, green, red and wrap at 256: x = 29 gives 261, stored as 5. As
      // 9 and 13 are odd, no two pixels share their blue and green in pictures up to 256 x 256. At
      // 37 x 23 that makes 851 colours, more than a palette can hold, so palette layouts have to
      // reduce them.
      row[x * 3] = uint8_t(x * 9);
      row[x * 3 + 1] = uint8_t(y * 13);
      row[x * 3 + 2] = uint8_t((x * y) & 0xFF);
    }
  }
}

// Writes to memory and returns the bytes. A null mask means no transparency. An abort is recorded
// as a failure, but the bytes written so far are still returned.
std::vector<uint8_t> Encode(TIEBitmap& image, TIOParamsVals& params, const TIEMask* mask = nullptr) {
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WritePng(stream, image, params, mask, progress.rec);
  EXPECT_FALSE(progress.aborting);
  return stream.Data();
}

// The exit status decides. pngcheck's output, with its error stream merged in, goes to `report` so
// that a failing caller can print it.
bool PngcheckPasses(const std::vector<uint8_t>& png, std::string* report) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("w.png"), png);
  return test::RunCommand("pngcheck -v " + Quote(dir.File("w.png")) + " 2>&1", report) == 0;
}

// Each row gives a request and a picture, then the layout the file must have. The request alone
// does not settle it: 8 bits and 1 sample become type 0 for a gray picture, type 3 for a colourful
// one and type 6 once graded alpha is added.
TEST(PngEncode, LayoutsChosenFromTheRecordPassPngcheckAndImageMagick) {
  struct Case {
    const char* name;
    int bits, samples;
    bool withMask, grayPicture, interlaced;
    int filter, compression;
    int colourType, depth;
    bool plte, trns;
    uint8_t partAlpha = 128;  // alpha of the mask's second band (the first is 0)
  } cases[] = {
      {"rgb", 8, 3, false, false, false, 0, 5, 2, 8, false, false},
      {"rgba", 8, 3, true, false, false, 1, 6, 6, 8, false, false},
      {"rgb paeth 9 interlaced", 8, 3, false, false, true, 2, 9, 2, 8, false, false},
      {"gray", 8, 1, false, true, false, 0, 5, 0, 8, false, false},
      {"gray 16", 16, 1, false, true, false, 0, 5, 0, 16, false, false},
      {"palette", 8, 1, false, false, false, 0, 5, 3, 8, true, false},
      {"palette masked", 8, 1, true, false, true, 1, 3, 3, 8, true, true, 0},
      // Graded alpha over more than 256 colour and alpha pairs cannot be a palette.
      {"palette asked, graded alpha", 8, 1, true, false, false, 0, 5, 6, 8, false, false},
      {"palette 4 bits", 4, 1, false, false, false, 0, 5, 3, 8, true, false},
      {"one bit", 1, 1, false, false, false, 0, 5, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap picture;
    FillColourful(picture, 37, 23);
    if (c.grayPicture) {
      for (int y = 0; y < 23; ++y) {
        uint8_t* row = picture.ScanLine(y);
        // Equal channels make the picture gray. The values wrap as well: the last pixel is 36 * 7
        // + 22 = 274, stored as 18.
        for (int x = 0; x < 37; ++x) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = uint8_t(x * 7 + y);
      }
    }
    TIEMask mask;
    if (c.withMask) {
      // The mask has three bands: columns 0 to 4 are clear, columns 5 to 9 hold partAlpha and the
      // rest is opaque. With partAlpha 0 only clear and opaque pixels remain, which a palette with
      // tRNS can express.
      mask.AllocateMask(37, 23, 8);
      mask.FillMask(255);
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 10; ++x) mask.SetMaskPixel(x, y, x < 5 ? 0 : c.partAlpha);
      mask.SetMaskFull(false);
    }
    TIOParamsVals params;
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    params.PngInterlaced = c.interlaced;
    params.PngFilter = uint8_t(c.filter);
    params.PngCompression = c.compression;
    params.SetDpiX(72);
    params.SetDpiY(150);
    const std::vector<uint8_t> png = Encode(picture, params, c.withMask ? &mask : nullptr);
    const PngHeader h = ParseHeader(png);
    EXPECT_EQ(h.colourType, c.colourType);
    EXPECT_EQ(h.depth, c.depth);
    EXPECT_EQ(h.hasPlte, c.plte);
    EXPECT_EQ(h.hasTrns, c.trns);
    EXPECT_EQ(h.interlace, c.interlaced ? 1 : 0);
    EXPECT_TRUE(h.hasBkgd);
    // 72 dpi is 72 / 2.54 * 100 = 2834.6 pixels per metre, rounded to 2835, and 150 dpi is 5905.5,
    // rounded to 5906. Reading turns them back into 72.009 and 150.01, so the whole numbers
    // survive the round trip checked below.
    EXPECT_EQ(h.ppmX, 2835u);
    EXPECT_EQ(h.ppmY, 5906u);
    std::string report;
    EXPECT_TRUE(PngcheckPasses(png, &report)) << report;
    // ImageMagick sees the picture we see when we read our own file.
    Decoded ours;
    test::DecodeBytes(PngFormatRead, png, ours);
    ASSERT_FALSE(ours.aborting);
    EXPECT_EQ(ours.params.DpiX(), 72);
    EXPECT_EQ(ours.params.DpiY(), 150);
    test::TempDir dir;
    test::WriteFileBytes(dir.File("w.png"), png);
    Rgba magick;
    ASSERT_TRUE(test::DecodeWithImageMagick(dir.File("w.png"), &magick));
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(ours.image), magick);
    // ImageMagick rounds 16-bit samples to 8 bits where we keep the high byte.
    EXPECT_LE(diff.maxDelta, c.depth == 16 ? 1 : 0) << diff.Describe();
    // Pixel (7, 3) lies in the second band. Only the type 6 cases have 128 there; the masked
    // palette case sets that band to 0.
    if (c.withMask && c.colourType == 6) {
      EXPECT_EQ(ours.mask->GetMaskPixel(7, 3), 128);
    }
    if (c.withMask) {
      EXPECT_EQ(ours.mask->GetMaskPixel(2, 3), 0);
    }
  }
}

// Filter and compression level may change the file's size but never its pixels, so each filter
// must give back the same picture.
TEST(PngEncode, LosslessLayoutsReadBackIdentical) {
  for (int filter : {0, 1, 2}) {
    SCOPED_TRACE(filter);
    TIEBitmap picture;
    FillColourful(picture, 64, 48);
    TIOParamsVals params;
    params.PngFilter = uint8_t(filter);
    params.PngCompression = 9;
    Decoded back;
    test::DecodeBytes(PngFormatRead, Encode(picture, params), back);
    EXPECT_EQ(test::CompareRgba(test::ToRgba(back.image), test::ToRgba(picture)).differing, 0);
  }
}

TEST(PngEncode, OneBitRequestUsesTwoColoursOrTheThreshold) {
  // Two colours: the darker one becomes the clear bits.
  TIEBitmap two(16, 2, ie24Bgr);
  for (int y = 0; y < 2; ++y) {
    uint8_t* row = two.ScanLine(y);
    for (int x = 0; x < 16; ++x) {
      // The bright colour comes first on purpose of the check: if bits were given out in order of
      // appearance, yellow would get 0. It must get 1, so the first byte of the row reads 0xFF and
      // the second 0x00.
      const TIEBgr c = x < 8 ? MakeBgr(250, 250, 0) : MakeBgr(0, 0, 200);  // yellow, then blue
      std::memcpy(row + x * 3, &c, 3);
    }
  }
  TIOParamsVals params;
  params.BitsPerSample = 1;
  Decoded back;
  test::DecodeBytes(PngFormatRead, Encode(two, params), back);
  ASSERT_EQ(back.image.PixelKind(), ie1Bit);
  EXPECT_EQ(back.image.ScanLine(0)[0], 0xFF);
  EXPECT_EQ(back.image.ScanLine(0)[1], 0x00);
  // The reduction to one bit must not touch the caller's picture.
  EXPECT_EQ(two.PixelKind(), ie24Bgr);
  // A colourful picture goes through the threshold conversion.
  TIEBitmap colourful;
  FillColourful(colourful, 40, 20);
  TIEBitmap expected;
  expected.Assign(colourful);
  // The conversion works in place, so it runs on a copy; the writer must still receive the 24-bit
  // original.
  expected.ConvertTo(ie1Bit);
  Decoded thresholded;
  test::DecodeBytes(PngFormatRead, Encode(colourful, params), thresholded);
  EXPECT_EQ(ParseHeader(Encode(colourful, params)).depth, 1);
  EXPECT_EQ(test::CompareRgba(test::ToRgba(thresholded.image), test::ToRgba(expected)).differing, 0);
}

TEST(PngEncode, BilevelPictureWithMoreBitsIsWrittenAsColour) {
  // Nine pixels are one more than a byte holds, so each row also uses the first bit of a second
  // byte, and an error in stepping from byte to byte would show.
  TIEBitmap picture(9, 3, ie1Bit);
  for (int y = 0; y < 3; ++y) std::memset(picture.ScanLine(y), y == 1 ? 0xAA : 0x0F, size_t(picture.RowBytes()));
  TIOParamsVals params;  // 8 bits, 3 samples
  const std::vector<uint8_t> png = Encode(picture, params);
  EXPECT_EQ(ParseHeader(png).colourType, 2);
  EXPECT_EQ(picture.PixelKind(), ie1Bit);
  Decoded back;
  test::DecodeBytes(PngFormatRead, png, back);
  EXPECT_EQ(test::CompareRgba(test::ToRgba(back.image), test::ToRgba(picture)).differing, 0);
}

TEST(PngEncode, ShortWritesSetAborting) {
  for (int64_t limit : {0, 10, 500}) {
    SCOPED_TRACE(limit);
    TIEBitmap picture;
    FillColourful(picture, 200, 100);
    TIOParamsVals params;
    // Level 0 stores the data without compression. The 200 x 100 x 3 = 60000 sample bytes then
    // stay well above the largest limit, so each of the three writes must run into it.
    params.PngCompression = 0;
    test::FailingStream stream(limit);
    TIEOwnProgress progress;
    // The failure has to arrive through the progress record alone; an exception must not leave the
    // writer.
    EXPECT_NO_THROW(WritePng(stream, picture, params, nullptr, progress.rec));
    EXPECT_TRUE(progress.aborting);
  }
}

// Four signature bytes are enough for a yes: the first case has only five of the eight. Three
// bytes, a wrong fourth byte and an empty stream give no. The position must be back at 0 because a
// reader that follows expects the signature there.
TEST(PngEncode, SignatureTestKeepsThePosition) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool png;
  } cases[] = {{{137, 80, 78, 71, 13}, true}, {{137, 80, 78}, false}, {{137, 80, 78, 70}, false}, {{}, false}};
  for (const Case& c : cases) {
    TIEMemoryStream stream(c.bytes);
    EXPECT_EQ(IsPng(stream), c.png);
    EXPECT_EQ(stream.Position(), 0);
  }
}

}  // namespace
}  // namespace velmora
