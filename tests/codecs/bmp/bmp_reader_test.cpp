// Reader behaviour on small hand-made files: headers, depths, orientation, resolution,
// run-length commands and hostile headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_test_util.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using bmptest::BitAt;
using bmptest::BmpSpec;
using bmptest::Pixel;
using bmptest::ReadBytes;

// Feeds the BMP reader small files built in memory and checks pixels, parameters and the reason
// given when it aborts. Most tests fill a BmpSpec, turn it into bytes with Build, sometimes patch
// header bytes, and decode through ReadBytes; a few call ReadBmp directly to set the data size,
// the progress event or the storage. TIEBgr values are written blue, green, red, while palette
// entries in a spec are 0xRRGGBB. Row 0 of an image is the top one, but BMP files normally store
// the bottom row first, so expected rows often look reversed.
const TIEBgr kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kBlack{0, 0, 0},
    kWhite{255, 255, 255};

// A 2 x 2 8-bit picture: bottom row (stored first) indices 0 1, top row 2 3.
BmpSpec Paletted2x2(uint32_t headerSize) {
  BmpSpec s;
  s.headerSize = headerSize;
  s.width = 2;
  s.height = 2;
  s.bits = 8;
  s.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // The 12-byte header has no field for the number of colours, so 0 stands there.
  s.colorsUsed = headerSize == 12 ? 0 : 4;
  // Rows are padded to a multiple of four bytes, hence two zeros after each pair of indices.
  s.pixels = {0, 1, 0, 0, 2, 3, 0, 0};
  return s;
}

struct HeaderCase {
  const char* name;
  uint32_t headerSize;
  int version;
};

TEST(BmpReader, EveryHeaderSizeFindsItsColourTable) {
  const HeaderCase cases[] = {
      {"os2 v1", 12, 2}, {"os2 v2 short", 16, 0}, {"windows v3", 40, 1}, {"v2 52", 52, 0},
      {"v3 56", 56, 0},  {"os2 v2", 64, 3},       {"v4", 108, 0},       {"v5", 124, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec spec = Paletted2x2(c.headerSize);
    if (c.headerSize == 12) spec.palette.resize(256, 0);  // OS/2 v1 tables hold 2^bits entries
    auto r = ReadBytes(spec.Build());
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->Width(), 2);
    EXPECT_EQ(r.params->BmpVersion, c.version);
    // Row 1 is the bottom one, stored first, so index 0 shows up here.
    EXPECT_EQ(Pixel(*r.image, 0, 1), kRed);
    EXPECT_EQ(Pixel(*r.image, 1, 1), kGreen);
    EXPECT_EQ(Pixel(*r.image, 0, 0), kBlue);
    EXPECT_EQ(Pixel(*r.image, 1, 0), kWhite);
  }
}

TEST(BmpReader, Version4HeaderPaletteStartsAfterTheWholeHeader) {
  // Without a pixel offset the table can only be found by skipping all 108 bytes.
  BmpSpec spec = Paletted2x2(108);
  std::vector<uint8_t> bytes = spec.Build();
  // Bytes 10 to 13 of the file header hold the pixel offset; zero forces the reader to work it out
  // from the header and table sizes.
  bytes[10] = bytes[11] = bytes[12] = bytes[13] = 0;
  auto r = ReadBytes(bytes);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.params->ColorMapCount(), 4);
  EXPECT_EQ(r.params->ColorMap[0], kRed);
  EXPECT_EQ(r.params->ColorMap[3], kWhite);
  EXPECT_EQ(Pixel(*r.image, 1, 0), kWhite);
}

TEST(BmpReader, PixelOffsetIntoTheHeadersIsIgnored) {
  struct Case {
    const char* name;
    int64_t offset;
  } cases[] = {{"into the colour table", 54}, {"into the file header", 2}, {"zero", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec spec = Paletted2x2(40);
    // The table starts at 14 + 40 = 54 and takes 16 bytes, so pixels cannot begin before 70. The
    // three offsets are smaller and must not be followed.
    spec.pixelOffsetOverride = c.offset;
    auto r = ReadBytes(spec.Build());
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(Pixel(*r.image, 0, 1), kRed);
    EXPECT_EQ(Pixel(*r.image, 1, 0), kWhite);
  }
}

TEST(BmpReader, PixelOffsetBeyondTheTableIsFollowed) {
  BmpSpec spec = Paletted2x2(40);
  spec.pixelOffsetOverride = 14 + 40 + 16 + 6;  // six bytes of gap after the table
  std::vector<uint8_t> bytes = spec.Build();
  auto r = ReadBytes(bytes);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.params->ColorMapCount(), 4);
  EXPECT_EQ(Pixel(*r.image, 1, 0), kWhite);
}

TEST(BmpReader, Os2TableHasThreeByteEntries) {
  BmpSpec spec = Paletted2x2(12);
  // resize only appends, so the first four colours stay and entry 4 is the first filler. Entries
  // read as four bytes would shift from entry 1 on.
  spec.palette.resize(256, 0x123456);
  auto r = ReadBytes(spec.Build());
  ASSERT_EQ(r.params->ColorMapCount(), 256);
  EXPECT_EQ(r.params->ColorMap[1], kGreen);
  EXPECT_EQ(r.params->ColorMap[2], kBlue);
  EXPECT_EQ(r.params->ColorMap[4], (TIEBgr{0x56, 0x34, 0x12}));
  // This header carries no resolution, so the value is the reader's default.
  EXPECT_EQ(r.params->DpiX(), 300);
}

struct DepthCase {
  const char* name;
  BmpSpec spec;
  int bitsPerSample, samplesPerPixel;
  std::vector<TIEBgr> bottomRow;  // expected colours, left to right
};

std::vector<DepthCase> DepthCases() {
  std::vector<DepthCase> cases;
  auto add = [&](const char* name, uint16_t bits, uint32_t compression, std::vector<uint32_t> palette,
                 std::vector<uint32_t> masks, std::vector<uint8_t> row, int bps, int spp,
                 std::vector<TIEBgr> expect) {
    BmpSpec s;
    // The width follows from the number of expected colours, so it must be taken before expect is
    // moved into the case below.
    s.width = int(expect.size());
    s.height = 1;
    s.bits = bits;
    s.compression = compression;
    s.palette = std::move(palette);
    s.colorsUsed = uint32_t(s.palette.size());
    s.masks = std::move(masks);
    s.pixels = std::move(row);
    cases.push_back({name, s, bps, spp, std::move(expect)});
  };
  // 0x1B is 00 01 10 11 in binary, which gives the indices 0 to 3 with the highest bits leftmost.
  add("2-bit indices", 2, 0, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, {}, {0x1B, 0, 0, 0}, 2, 1,
      {kBlack, kRed, kGreen, kBlue});
  add("4-bit nibbles high first", 4, 0, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, {}, {0x12, 0x30, 0, 0}, 4, 1,
      {kRed, kGreen, kBlue});
  // Index 200 has no entry in the two-colour table and must come out black without a read past its
  // end.
  add("8-bit index beyond the table is black", 8, 0, {0xFF0000, 0x00FF00}, {}, {1, 200, 0, 0}, 8, 1,
      {kGreen, kBlack, kRed});
  // The bytes 00 7C are 0x7C00, red at 31. Fields are shifted up and not stretched, so 31 becomes
  // 248 and not 255.
  add("16-bit default 5-5-5", 16, 0, {}, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}, 5, 3,
      {TIEBgr{0, 0, 248}, TIEBgr{0, 248, 0}, TIEBgr{248, 0, 0}, TIEBgr{248, 248, 248}});
  // Green has six bits here, so its maximum 63 becomes 252 while the five-bit fields reach 248.
  add("16-bit 5-6-5 white", 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0xFF, 0xFF, 0x00, 0xF8}, 5, 3,
      {TIEBgr{248, 252, 248}, TIEBgr{0, 0, 248}});
  // 0x3F sets all three fields: red 3 of two bits becomes 192, green 7 of three bits 224, blue 1
  // of one bit 128. The reported sample depth stays 5.
  add("16-bit 2-3-1 narrow fields", 16, 3, {}, {0x0030, 0x000E, 0x0001}, {0x3F, 0x00, 0x20, 0x00}, 5, 3,
      {TIEBgr{128, 224, 192}, TIEBgr{0, 0, 128}});
  add("24-bit", 24, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0}, 8, 3, {TIEBgr{1, 2, 3}, TIEBgr{4, 5, 6}});
  add("32-bit ignores the fourth byte", 32, 0, {}, {}, {1, 2, 3, 99, 4, 5, 6, 98}, 8, 3,
      {TIEBgr{1, 2, 3}, TIEBgr{4, 5, 6}});
  // The masks put red in the lowest byte, so the bytes 1 2 3 are red, green, blue, and the result
  // is the reverse of the plain 32-bit case.
  add("32-bit bit fields in reverse order", 32, 3, {}, {0x000000FF, 0x0000FF00, 0x00FF0000},
      {1, 2, 3, 0, 4, 5, 6, 0}, 8, 3, {TIEBgr{3, 2, 1}, TIEBgr{6, 5, 4}});
  // Wider fields keep their top eight bits. The first pixel is 0x300003FF: red 0x300 becomes 192
  // and blue 0x3FF becomes 255.
  add("32-bit 10-bit fields", 32, 3, {}, {0x3FF00000, 0x000FFC00, 0x000003FF},
      {0xFF, 0x03, 0x00, 0x30, 0x00, 0xFC, 0x0F, 0x00}, 8, 3, {TIEBgr{255, 0, 192}, TIEBgr{0, 255, 0}});
  return cases;
}

TEST(BmpReader, DepthsGiveTheirColours) {
  for (const DepthCase& c : DepthCases()) {
    SCOPED_TRACE(c.name);
    auto r = ReadBytes(c.spec.Build());
    ASSERT_FALSE(r.aborted);
    // Without the native option these depths are expanded to 24 bits; the stored depth survives
    // only in the parameters.
    ASSERT_EQ(r.image->PixelKind(), ie24Bgr);
    EXPECT_EQ(r.params->BitsPerSample, c.bitsPerSample);
    EXPECT_EQ(r.params->SamplesPerPixel, c.samplesPerPixel);
    for (size_t x = 0; x < c.bottomRow.size(); ++x) {
      const TIEBgr got = Pixel(*r.image, int(x), 0);
      EXPECT_EQ(got, c.bottomRow[x]) << "x " << x << " got " << int(got.r) << "," << int(got.g) << ","
                                     << int(got.b);
    }
  }
}

TEST(BmpReader, BitFieldsAfterA40ByteHeaderComeBeforeThePalette) {
  BmpSpec s;
  s.width = 1;
  s.bits = 16;
  s.compression = 3;
  s.masks = {0xF800, 0x07E0, 0x001F};
  s.palette = {0x010203, 0x040506};
  s.colorsUsed = 2;
  s.pixels = {0x1F, 0x00, 0, 0};
  std::vector<uint8_t> bytes = s.Build();
  bytes[10] = bytes[11] = bytes[12] = bytes[13] = 0;  // find the pixels by walking the headers
  auto r = ReadBytes(bytes);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.params->ColorMapCount(), 2);
  // Taking the three masks for colours would put 0xF800 here, so this entry shows that they were
  // stepped over.
  EXPECT_EQ(r.params->ColorMap[0], (TIEBgr{3, 2, 1}));
  EXPECT_EQ(Pixel(*r.image, 0, 0), (TIEBgr{248, 0, 0}));
}

TEST(BmpReader, BilevelTableDecidesWhetherBitsAreInverted) {
  struct Case {
    const char* name;
    std::vector<uint32_t> palette;
    bool setBitIsWhite;  // for a stored bit 1
  } cases[] = {
      {"black, white", {0x000000, 0xFFFFFF}, true},
      {"white, black", {0xFFFFFF, 0x000000}, false},
      {"dark blue, yellow", {0x000080, 0xFFFF00}, true},
      {"yellow, dark blue", {0xFFFF00, 0x000080}, false},
      {"one entry", {0xFFFFFF}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    // Nine pixels need a second byte, which tests the step from bit 0 of one byte to bit 7 of the
    // next.
    s.width = 9;
    s.bits = 1;
    s.palette = c.palette;
    s.colorsUsed = uint32_t(c.palette.size());
    s.pixels = {0xA0, 0x80, 0, 0};  // pixels 0, 2 and 8 set
    auto r = ReadBytes(s.Build());
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->PixelKind(), ie1Bit);
    EXPECT_EQ(r.params->BitsPerSample, 1);
    for (int x = 0; x < 9; ++x) {
      const bool stored = x == 0 || x == 2 || x == 8;
      // True both for a stored 1 that means white and for a stored 0 when the table is inverted,
      // since a set bit in the image stands for the lighter colour.
      EXPECT_EQ(BitAt(*r.image, x, 0), stored == c.setBitIsWhite) << "x " << x;
    }
  }
}

TEST(BmpReader, RowOrderFollowsTheSignOfTheHeight) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    BmpSpec s;
    s.width = 1;
    // A negative height means that the top row is stored first; the reported height is positive in
    // both cases.
    s.height = topDown ? -3 : 3;
    s.pixels = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // red, green, blue rows as stored
    auto r = ReadBytes(s.Build());
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->Height(), 3);
    EXPECT_EQ(r.params->Height, 3);
    EXPECT_EQ(Pixel(*r.image, 0, topDown ? 0 : 2), kRed);
    EXPECT_EQ(Pixel(*r.image, 0, 1), kGreen);
    EXPECT_EQ(Pixel(*r.image, 0, topDown ? 2 : 0), kBlue);
  }
}

TEST(BmpReader, ResolutionFromPixelsPerMetre) {
  struct Case {
    int32_t ppm;
    int dpi;
  } cases[] = {{0, 300}, {2835, 72}, {3937, 100}, {39, 300}, {-5000, 300}, {11811, 300}};
  // 3937 pixels per metre are 99.9998 dpi and must round to 100, not be cut to 99. Zero, negative
  // values and 39, about 1 dpi, fall back to 300.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppm);
    BmpSpec s;
    s.xPelsPerMeter = c.ppm;
    s.yPelsPerMeter = 2835;
    s.pixels = {1, 2, 3, 0};
    auto r = ReadBytes(s.Build());
    EXPECT_EQ(r.params->DpiX(), c.dpi);
    // The vertical value must hold even when the horizontal one is unusable.
    EXPECT_EQ(r.params->DpiY(), 72);
  }
}

TEST(BmpReader, NativeFormatKeepsIndicesAndPalette) {
  struct Case {
    uint16_t bits;
    std::vector<uint8_t> row;
    std::vector<uint8_t> indices;
    // 2 to the power of the stored depth, not the number of table entries, which is 4 in both
    // cases.
    int quantizeColors;
  } cases[] = {
      {8, {3, 1, 0, 0}, {3, 1}, 256},
      {4, {0x31, 0, 0, 0}, {3, 1}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    BmpSpec s;
    s.width = 2;
    s.bits = c.bits;
    s.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    s.colorsUsed = 4;
    s.pixels = c.row;
    auto r = ReadBytes(s.Build(), /*native=*/true);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->PixelKind(), ie8Indexed);
    EXPECT_EQ(r.image->QuantizeColors, c.quantizeColors);
    // Indices take one byte each in memory, so the stored 0x31 is split into 3 and 1.
    EXPECT_EQ(r.image->ScanLine(0)[0], c.indices[0]);
    EXPECT_EQ(r.image->ScanLine(0)[1], c.indices[1]);
    EXPECT_EQ(r.image->Palette(3), kWhite);
    EXPECT_EQ(r.image->Palette(1), kGreen);
  }
}

TEST(BmpReader, HeaderlessStartsAtTheInfoHeader) {
  BmpSpec s = Paletted2x2(40);
  s.omitFileHeader = true;
  std::vector<uint8_t> bytes = {9, 9, 9};  // the bitmap sits inside a larger stream
  const std::vector<uint8_t> dib = s.Build();
  bytes.insert(bytes.end(), dib.begin(), dib.end());
  TIEMemoryStream stream(bytes);
  // Reading has to begin at the current position; from position 0 the three leading bytes would be
  // taken for the header.
  stream.SetPosition(3);
  auto r = ReadBytes(stream, false, /*headerless=*/true);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.image->Width(), 2);
  EXPECT_EQ(Pixel(*r.image, 0, 1), kRed);
  EXPECT_EQ(Pixel(*r.image, 1, 0), kWhite);
}

TEST(BmpReader, DataSizeEndsTheRunLengthData) {
  // Inside an icon the bitmap is followed by other data that must not be decoded.
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  s.bits = 8;
  s.compression = 1;
  s.palette = {0, 0x050505, 0x090909};
  s.colorsUsed = 3;
  s.omitFileHeader = true;
  // A run of two pixels of index 1 and an end of line, with no end-of-bitmap mark, so only the
  // data size can stop the decoder here.
  s.pixels = {2, 1, 0, 0};
  std::vector<uint8_t> bytes = s.Build();
  // Measured before the foreign bytes are added. Those are valid commands, a run of two pixels of
  // index 2 and an end of bitmap, so reading too far shows in the upper row.
  const int64_t bitmapSize = int64_t(bytes.size());
  bytes.insert(bytes.end(), {2, 2, 0, 1});
  for (int64_t dataSize : {bitmapSize, int64_t(0)}) {
    SCOPED_TRACE(dataSize);
    TIEMemoryStream stream(bytes);
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    TBmpReadOptions options;
    options.headerless = true;
    options.nativePixelFormat = true;
    ReadBmp(stream, image, dataSize, options, progress.rec, params);
    ASSERT_FALSE(progress.aborting);
    EXPECT_EQ(image.ScanLine(1)[0], 1);
    EXPECT_EQ(image.ScanLine(0)[0], dataSize == 0 ? 2 : 0);  // the rest of the stream counts when unknown
  }
}

TEST(BmpReader, ParametersOnlyAndEmptySizesLeaveTheImageAlone) {
  BmpSpec s = Paletted2x2(40);
  auto r = ReadBytes(s.Build(), false, false, /*paramsOnly=*/true);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.params->Width, 2);
  EXPECT_EQ(r.params->Height, 2);
  EXPECT_EQ(r.params->BitsPerSample, 8);
  EXPECT_EQ(r.params->ColorMapCount(), 4);
  // The image stays empty although width and height are known, so parameters can be read without
  // memory for pixels.
  EXPECT_EQ(r.image->Width(), 0);

  BmpSpec embedded = Paletted2x2(124);
  embedded.bits = 0;
  embedded.compression = 4;  // a JPEG inside: described, not decoded
  auto described = ReadBytes(embedded.Build(), false, false, /*paramsOnly=*/true);
  EXPECT_FALSE(described.aborted);
  EXPECT_EQ(described.params->Width, 2);
  // The same bytes that could be described are refused as soon as pixels are wanted.
  const auto refused = ReadBytes(embedded.Build());
  EXPECT_TRUE(refused.aborted);
  EXPECT_EQ(refused.reason, "embedded JPEG pictures not supported");

  // A width of zero is no error: the parameters are filled in and the image stays empty.
  s.width = 0;
  s.pixels.clear();
  auto empty = ReadBytes(s.Build());
  EXPECT_FALSE(empty.aborted);
  EXPECT_EQ(empty.params->Height, 2);
  EXPECT_EQ(empty.image->Width(), 0);
}

std::vector<uint8_t> Rle(uint32_t compression, int width, int height, std::vector<uint8_t> data,
                         bool topDown = false) {
  BmpSpec s;
  s.width = width;
  s.height = topDown ? -height : height;
  // Compression 1 works on 8-bit indices; any other value passed here is built as a 4-bit file.
  s.bits = compression == 1 ? 8 : 4;
  s.compression = compression;
  // Sixteen greys from black to white: entry 2 is 0x222222 and entry 15 is 0xFFFFFF.
  for (int i = 0; i < 16; ++i) s.palette.push_back(uint32_t(i * 0x111111));
  s.colorsUsed = 16;
  s.pixels = std::move(data);
  return s.Build();
}

// Index grid of a native read, top row first, '.' where no pixel was written (index 0).
std::vector<std::string> IndexGrid(TIEBitmap& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.Height(); ++y) {
    std::string row;
    for (int x = 0; x < image.Width(); ++x) {
      const uint8_t v = image.ScanLine(y)[x];
      // Indices from 10 on become letters, so 12 prints as c and each pixel keeps one character. A
      // pixel written with index 0 cannot be told from one that was skipped.
      row += v == 0 ? '.' : char(v < 10 ? '0' + v : 'a' + v - 10);
    }
    rows.push_back(row);
  }
  return rows;
}

struct RleCase {
  const char* name;
  uint32_t compression;
  int width, height;
  std::vector<uint8_t> data;
  std::vector<std::string> grid;  // top row first
  bool topDown = false;
};

TEST(BmpReader, RunLengthCommands) {
  // Commands are pairs: a count and a value make a run, and 0 introduces 0 for end of line, 1 for
  // end of bitmap, 2 for a move, or a larger count of literal pixels. In the delta case one pixel
  // leaves the position at x 1, the move adds 2 and goes one row up, and the next pixel lands at x
  // 3. Literal data is padded to an even number of bytes.
  const RleCase cases[] = {
      {"rle8 runs and end of line", 1, 4, 2, {2, 5, 2, 6, 0, 0, 4, 7, 0, 1}, {"7777", "5566"}},
      {"rle8 absolute with pad", 1, 4, 1, {0, 3, 1, 2, 3, 0, 1, 9, 0, 1}, {"1239"}},
      {"rle8 delta skips pixels and rows", 1, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"", "...2", "1..."}},
      {"rle8 run past the row end is cut", 1, 3, 2, {9, 4, 0, 0, 1, 5, 0, 1}, {"5..", "444"}},
      {"rle8 without end of bitmap", 1, 2, 2, {2, 3}, {"..", "33"}},
      {"rle8 rows after the last are ignored", 1, 1, 1, {1, 3, 0, 0, 1, 4, 0, 0, 1, 5}, {"3"}},
      {"rle8 delta below the picture stops", 1, 2, 2, {1, 1, 0, 2, 0, 9, 1, 2}, {"..", "1."}},
      {"rle8 cut-off absolute run", 1, 4, 1, {0, 4, 1, 2}, {"12.."}},
      {"rle8 top-down", 1, 2, 2, {2, 1, 0, 0, 2, 2, 0, 1}, {"11", "22"}, true},
      {"rle4 alternating run", 2, 5, 1, {5, 0x12, 0, 1}, {"12121"}},
      {"rle4 absolute of 3 fills two bytes", 2, 4, 1, {0, 3, 0x34, 0x50, 1, 0x66, 0, 1}, {"3456"}},
      {"rle4 absolute of 5 uses 3 bytes and a pad", 2, 5, 1, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {"12345"}},
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadBytes(Rle(c.compression, c.width, c.height, c.data, c.topDown), /*native=*/true);
    ASSERT_FALSE(r.aborted);
    // Both run-length kinds are reported as the same value.
    EXPECT_EQ(r.params->BmpCompression, 1);
    std::vector<std::string> want = c.grid;
    // An empty string in the table stands for a row in which nothing was written.
    for (std::string& row : want)
      if (row.empty()) row.assign(size_t(c.width), '.');
    EXPECT_EQ(IndexGrid(*r.image), want);
  }
}

TEST(BmpReader, RunLengthExpandsThroughTheTable) {
  // Three runs of one pixel. Without the native option each index goes through the table, and 200
  // lies beyond its 16 entries.
  auto r = ReadBytes(Rle(1, 3, 1, {1, 2, 1, 200, 1, 15, 0, 1}));
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.image->PixelKind(), ie24Bgr);
  EXPECT_EQ(Pixel(*r.image, 0, 0), (TIEBgr{0x22, 0x22, 0x22}));
  EXPECT_EQ(Pixel(*r.image, 1, 0), kBlack);  // beyond the 16-entry table
  EXPECT_EQ(Pixel(*r.image, 2, 0), kWhite);
}

TEST(BmpReader, ManyDeltasEndQuickly) {
  // Deltas that keep moving right never leave the row and never write outside it.
  std::vector<uint8_t> data;
  // Together the moves add up to 5,100,000 columns in a row of three pixels.
  for (int i = 0; i < 20000; ++i) data.insert(data.end(), {0, 2, 255, 0});
  // The end of line must bring the position back to the left edge, so the 7 lands in the first
  // column of the upper row.
  data.insert(data.end(), {0, 0, 1, 7, 0, 1});
  auto r = ReadBytes(Rle(1, 3, 2, data), true);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(IndexGrid(*r.image), (std::vector<std::string>{"7..", "..."}));
}

TEST(BmpReader, HostileHeadersAbortWithoutAllocating) {
  struct Case {
    const char* name;
    BmpSpec spec;
    const char* reason;
  };
  std::vector<Case> cases;
  auto base = [] {
    BmpSpec s;
    // Four bytes are enough for the one-pixel picture, so each case is refused for the field it
    // changes and not for lack of data.
    s.pixels = {1, 2, 3, 0};
    return s;
  };
  BmpSpec s = base();
  s.width = 60000;
  s.height = 60000;
  cases.push_back({"60000 x 60000 in a tiny file", s, "declared 60000 x 60000 exceeds the data (4 bytes)"});
  s = base();
  s.width = 60000;
  s.height = 60000;
  s.bits = 8;
  s.compression = 1;
  // The other 976 bytes can hold 488 commands of at most 255 pixels, far fewer than the declared
  // size needs.
  s.pixels = std::vector<uint8_t>(2000, 255);  // the first 1024 bytes are the colour table
  cases.push_back({"run-length data far too short", s, "declared 60000 x 60000 exceeds the data (976 bytes)"});
  s = base();
  s.width = 2147483647;
  s.height = 6;
  cases.push_back({"absurd width", s, "declared 2147483647 x 6 is too large"});
  s = base();
  s.width = -5;
  cases.push_back({"negative width", s, "width -5 is negative"});
  s = base();
  // This value has no positive counterpart in 32 bits, so the height must be negated in a wider
  // type. The expected message shows 2147483648.
  s.height = int32_t(0x80000000u);
  cases.push_back({"most negative height", s, "declared 1 x 2147483648 is too large"});
  s = base();
  s.bits = 30000;
  cases.push_back({"unknown depth", s, "bits per pixel 30000 not supported"});
  s = base();
  s.bits = 24;
  s.compression = 7;
  cases.push_back({"unknown compression", s, "compression 7 not supported at 24 bits per pixel"});
  s = base();
  s.bits = 24;
  s.compression = 4;
  cases.push_back({"embedded JPEG", s, "embedded JPEG pictures not supported"});
  s = base();
  s.bits = 8;
  s.compression = 2;
  s.palette = {0x000000};  // a table of one entry, so the rows are what is refused
  s.colorsUsed = 1;
  cases.push_back({"rle4 on 8 bits", s, "compression 2 not supported at 8 bits per pixel"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadBytes(c.spec.Build());
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.reason, c.reason);
    // A width of zero shows that the refusal came before any pixel memory was set up.
    EXPECT_EQ(r.image->Width(), 0);
  }
}

TEST(BmpReader, BrokenFramingAborts) {
  std::vector<uint8_t> good = Paletted2x2(40).Build();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> b = good;
  b[0] = 'X';
  cases.push_back({"not BM", b, "no \"BM\" signature (0x58 0x4d)"});
  // The file is 14 bytes of file header, 40 of info header, 16 of colour table and then pixels.
  // The cuts at 14, 30 and 60 end it before the info header, inside it and inside the table.
  cases.push_back({"only the file header", std::vector<uint8_t>(good.begin(), good.begin() + 14),
                   "info header ends early"});
  cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 30),
                   "info header of 40 bytes ends early"});
  cases.push_back({"palette cut", std::vector<uint8_t>(good.begin(), good.begin() + 60),
                   "colour table of 4 entries ends early"});
  b = good;
  b[14] = 8;  // header size 8
  b[15] = b[16] = b[17] = 0;
  cases.push_back({"header too small", b, "info header size 8 too small"});
  b = good;
  // Stored low byte first, these four bytes are 0x7FFFFFFF, a size that would overflow 32 bits if
  // 14 were added to it.
  b[14] = 0xFF;
  b[15] = 0xFF;
  b[16] = 0xFF;
  b[17] = 0x7F;
  cases.push_back({"header larger than the file", b, "info header size 2147483647 runs past the end of the data"});
  cases.push_back({"empty", {}, "file header ends early"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ReadBytes(c.bytes);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.reason, c.reason);
  }
}

TEST(BmpReader, CutOffFileKeepsItsFirstRowsAndReportsTheFailure) {
  BmpSpec s;
  s.width = 1;
  s.height = 4;
  // Twelve bytes are there and four rows of four are needed, which gives the four missing bytes in
  // the message.
  s.pixels = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // three of four rows
  auto r = ReadBytes(s.Build());
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.reason, "pixel data ends early (4 bytes missing)");
  // Here an abort does not mean an empty image: the rows that were read stay in place.
  ASSERT_EQ(r.image->Height(), 4);
  EXPECT_EQ(Pixel(*r.image, 0, 3), kRed);
  EXPECT_EQ(Pixel(*r.image, 0, 2), kGreen);
  EXPECT_EQ(Pixel(*r.image, 0, 1), kBlue);
  // The missing row is the last one stored, thus the top one, and it must be black and not
  // leftover memory.
  EXPECT_EQ(Pixel(*r.image, 0, 0), kBlack);
}

TEST(BmpReader, MissingPaddingOfTheLastRowIsHarmless) {
  BmpSpec s;
  s.width = 1;
  s.height = 2;
  s.pixels = {1, 2, 3, 0, 4, 5, 6};  // the last row lacks its pad byte
  auto r = ReadBytes(s.Build());
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(Pixel(*r.image, 0, 0), (TIEBgr{4, 5, 6}));
}

TEST(BmpReader, ProgressRunsToTheLastRowAndAbortStops) {
  BmpSpec s;
  s.width = 1;
  s.height = 10;
  // Ten rows of three colour bytes and one pad byte.
  s.pixels.assign(40, 7);
  const std::vector<uint8_t> bytes = s.Build();
  for (int stopAt : {-1, 4}) {
    SCOPED_TRACE(stopAt);
    TIEMemoryStream stream(bytes);
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    std::vector<int> seen;
    TIEProgressEvent event = [&](void*, int percent) {
      seen.push_back(percent);
      // With stopAt 4 the flag is set during the fifth call, and the reader has to notice it
      // before it reports again.
      if (stopAt >= 0 && int(seen.size()) > stopAt) progress.aborting = true;
    };
    // Only the address is stored, so the event must live until ReadBmp returns.
    progress.rec.OnProgress = &event;
    ReadBmp(stream, image, 0, TBmpReadOptions{}, progress.rec, params);
    if (stopAt < 0) {
      EXPECT_FALSE(progress.aborting);
      ASSERT_EQ(seen.size(), 10u);
      EXPECT_EQ(seen.front(), 0);
      // Progress is reported at the start of a row: the tenth of ten rows gives 90, and 100 is not
      // sent from here.
      EXPECT_EQ(seen.back(), 90);
    } else {
      EXPECT_TRUE(progress.aborting);
      // Five calls, the one that set the flag included, and none after it.
      EXPECT_EQ(seen.size(), size_t(stopAt + 1));
    }
  }
}

TEST(BmpReader, TemporaryFileStorageReadsTheSame) {
  std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
  BmpSpec s;
  s.width = 5;
  s.height = 3;
  // Five pixels take 15 bytes and one pad byte, hence 16 per row. The values wrap past 255, so
  // rows differ from each other.
  for (int i = 0; i < 3 * 16; ++i) s.pixels.push_back(uint8_t(i * 7));
  files.emplace_back("24-bit", s.Build());
  s.height = -3;
  files.emplace_back("24-bit top-down", s.Build());
  files.emplace_back("rle8", Rle(1, 4, 2, {2, 5, 2, 6, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}));
  files.emplace_back("8-bit", Paletted2x2(40).Build());
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    auto memory = ReadBytes(bytes);
    TIEMemoryStream stream(bytes);
    TIEBitmap image;
    image.SetMinFileSize(1);  // anything larger goes to a temporary file
    TIOParamsVals params;
    TIEOwnProgress progress;
    ReadBmp(stream, image, 0, TBmpReadOptions{}, progress.rec, params);
    ASSERT_FALSE(progress.aborting);
    // Without this check the comparison could pass with both images in memory and prove nothing
    // about the file storage.
    EXPECT_EQ(image.Location(), ieTempFile);
    const auto d = test::CompareRgba(test::ToRgba(*memory.image), test::ToRgba(image));
    EXPECT_TRUE(d.sameSize && d.differing == 0) << d.Describe();
  }
}

TEST(BmpReader, TrickleStreamReadsTheSame) {
  // Plain rows, run-length data and a long header with a colour table make the reader fetch its
  // input in different ways.
  std::vector<std::vector<uint8_t>> files;
  BmpSpec s;
  s.width = 5;
  s.height = 3;
  for (int i = 0; i < 3 * 16; ++i) s.pixels.push_back(uint8_t(i * 7));
  files.push_back(s.Build());
  files.push_back(Rle(1, 4, 2, {2, 5, 2, 6, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}));
  files.push_back(Paletted2x2(108).Build());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    auto whole = ReadBytes(files[i]);
    test::TrickleStream trickle(files[i], 3);
    auto bits = ReadBytes(trickle);
    // Both reads must succeed first, because two failed ones could leave equal images and pass the
    // comparison.
    ASSERT_FALSE(whole.aborted);
    ASSERT_FALSE(bits.aborted);
    const auto d = test::CompareRgba(test::ToRgba(*whole.image), test::ToRgba(*bits.image));
    EXPECT_TRUE(d.sameSize && d.differing == 0) << d.Describe();
  }
}

}  // namespace
}  // namespace velmora
