// Writer: depth choice, header forms, palettes, the two-colour rule, run-length output,
// failing streams, and files that read back unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "bmp_test_util.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using bmptest::U16At;
using bmptest::U32At;
using bmptest::WriteBytes;
using bmptest::WriteOptions;

// The members are in file order, blue, green, red, so red is {0, 0, 255}.
const TIEBgr kRed{0, 0, 255}, kBlue{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// For ie24Bgr bitmaps only: it counts three bytes per pixel and does not check the coordinates.
void SetPixel(TIEBitmap& image, int x, int y, TIEBgr c) {
  uint8_t* p = image.ScanLine(y) + 3 * x;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// A colourful picture with runs, so every coder has work.
std::unique_ptr<TIEBitmap> Colourful(int width, int height, int colours) {
  auto image = std::make_unique<TIEBitmap>(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Runs are three pixels long and shift from row to row. The number of different k, and so of
      // colours, is at most the count asked for; a small picture may show fewer.
      const int k = ((x / 3) * 7 + y * 5) % colours;
      // The conversions wrap modulo 256. As 37 is odd, k * 37 gives a different blue for each k
      // below 256, so no two of them share a colour.
      SetPixel(*image, x, y, TIEBgr{uint8_t(k * 37), uint8_t(255 - k * 11), uint8_t(k * 91)});
    }
  return image;
}

// Three samples give 24 bits from 5 bits per sample up but stay at 4 bits for 4 per sample, and
// one sample of 16 bits ends up as 8. The header fields are then checked against sizes worked out
// here.
TEST(BmpWriter, DepthComesFromSampleFormat) {
  struct Case {
    int bitsPerSample, samplesPerPixel, fileBits;
    uint32_t colorsUsed, important;
  } cases[] = {
      {1, 1, 1, 2, 2},     {4, 1, 4, 16, 16},    {4, 3, 4, 16, 16},       {8, 1, 8, 256, 256},
      {8, 3, 24, 0, 1u << 24}, {5, 3, 24, 0, 1u << 24}, {16, 1, 8, 256, 256},
  };
  auto image = Colourful(5, 3, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitsPerSample << "/" << c.samplesPerPixel);
    WriteOptions o;
    o.bitsPerSample = c.bitsPerSample;
    o.samplesPerPixel = c.samplesPerPixel;
    const auto bytes = WriteBytes(*image, o);
    // 54 is the 14-byte file header plus the 40-byte information header; the fixed offsets read
    // below all lie inside it.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(U16At(bytes, 28), c.fileBits);
    EXPECT_EQ(U32At(bytes, 30), 0u);
    EXPECT_EQ(U32At(bytes, 46), c.colorsUsed);
    EXPECT_EQ(U32At(bytes, 50), c.important);
    // The table is written at full length even though the picture has at most four colours: 4 << 8
    // is 1024 bytes at 8 bits, 4 << 1 is 8 bytes at 1 bit.
    const uint32_t table = c.fileBits <= 8 ? (4u << c.fileBits) : 0;
    // Rows are rounded up to whole 32-bit words. Five pixels take 4 bytes at 1 and at 4 bits, 8
    // bytes at 8 bits and 16 bytes at 24 bits.
    const uint32_t rowBytes = ((5 * c.fileBits + 31) / 32) * 4;
    EXPECT_EQ(U32At(bytes, 10), 54 + table);
    EXPECT_EQ(U32At(bytes, 34), rowBytes * 3);
    EXPECT_EQ(U32At(bytes, 2), bytes.size());
    EXPECT_EQ(bytes.size(), 54 + table + rowBytes * 3);
  }
}

// Versions 0 and 1 give the same 40-byte header. Version 2 is the short form, with 12 bytes and
// three-byte colour entries, and version 3 extends the header to 64 bytes.
TEST(BmpWriter, HeaderFormByVersion) {
  struct Case {
    int version;
    uint32_t headerSize;
    uint32_t entryBytes;
  } cases[] = {{0, 40, 4}, {1, 40, 4}, {3, 64, 4}, {2, 12, 3}};
  auto image = Colourful(6, 2, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    WriteOptions o;
    o.bitsPerSample = 8;
    o.samplesPerPixel = 1;
    o.version = c.version;
    o.compression = 1;  // never applied to OS/2 version 1 files
    const auto bytes = WriteBytes(*image, o);
    ASSERT_GT(bytes.size(), 14 + c.headerSize);
    EXPECT_EQ(U32At(bytes, 14), c.headerSize);
    EXPECT_EQ(U32At(bytes, 10), 14 + c.headerSize + 256 * c.entryBytes);
    // The 12-byte header stores width, height, planes and depth as 16-bit values, so its offsets
    // differ from the longer forms, and it has no compression field. That the rows are
    // uncompressed can only be seen from the file's length.
    if (c.headerSize == 12) {
      EXPECT_EQ(U16At(bytes, 18), 6);
      EXPECT_EQ(U16At(bytes, 20), 2);
      EXPECT_EQ(U16At(bytes, 22), 1);
      EXPECT_EQ(U16At(bytes, 24), 8);
      EXPECT_EQ(bytes.size(), 14 + 12 + 256 * 3 + 2 * 8u);  // uncompressed rows
    } else {
      EXPECT_EQ(U32At(bytes, 18), 6u);
      EXPECT_EQ(U32At(bytes, 22), 2u);
      EXPECT_EQ(U32At(bytes, 30), 1u);  // RLE8
    }
    if (c.headerSize == 64) {
      // The 24 bytes that the 64-byte header has beyond the 40-byte one must all be zero.
      for (size_t i = 14 + 40; i < 14 + 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
    }
  }
}

TEST(BmpWriter, ResolutionInPixelsPerMetre) {
  auto image = Colourful(1, 1, 1);
  WriteOptions o;
  o.dpiX = 300;
  o.dpiY = 72;
  const auto bytes = WriteBytes(*image, o);
  // Dots per inch are divided by 0.0254: 300 gives 11811.02 and 72 gives 2834.65. The second value
  // shows that the result is rounded and not cut off.
  EXPECT_EQ(U32At(bytes, 38), 11811u);
  EXPECT_EQ(U32At(bytes, 42), 2835u);
}

TEST(BmpWriter, FewColoursKeepTheirOrderOfAppearance) {
  TIEBitmap image(4, 1, ie24Bgr);
  const TIEBgr a{10, 20, 30}, b{200, 100, 50}, c{1, 255, 1};
  SetPixel(image, 0, 0, a);
  SetPixel(image, 1, 0, b);
  SetPixel(image, 2, 0, a);
  SetPixel(image, 3, 0, c);
  WriteOptions o;
  o.bitsPerSample = 8;
  o.samplesPerPixel = 1;
  std::vector<TIEBgr> colorMap;
  const auto bytes = WriteBytes(image, o, &colorMap);
  // The palette is filled up to the full 256 entries although the picture has three colours; its
  // first three follow the order in which the pixels introduce them.
  ASSERT_EQ(colorMap.size(), 256u);
  EXPECT_EQ(colorMap[0], a);
  EXPECT_EQ(colorMap[1], b);
  EXPECT_EQ(colorMap[2], c);
  const size_t table = 54;
  // Entries in the file are four bytes, blue, green, red and a zero, so the first twelve bytes are
  // the three colours.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + table, bytes.begin() + table + 12),
            (std::vector<uint8_t>{10, 20, 30, 0, 200, 100, 50, 0, 1, 255, 1, 0}));
  const size_t rows = U32At(bytes, 10);
  // At 8 bits four pixels fill a row exactly, so the index bytes run to the end of the file
  // without padding. The second a reuses index 0.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + rows, bytes.end()), (std::vector<uint8_t>{0, 1, 0, 2}));
}

// Splits run-length row data into rows; every row must end with 0, 0 and the data with 0, 1.
std::vector<std::vector<uint8_t>> SplitRleRows(const std::vector<uint8_t>& data, bool fourBit) {
  // Starts with one open row; an end-of-line pair opens the next one. Literal stretches are
  // stepped over and not stored, so what callers can rely on is the number of rows.
  std::vector<std::vector<uint8_t>> rows(1);
  size_t p = 0;
  while (p + 1 < data.size()) {
    const uint8_t n = data[p], v = data[p + 1];
    p += 2;
    if (n > 0) {
      rows.back().insert(rows.back().end(), {n, v});
      continue;
    }
    if (v == 0) {
      rows.emplace_back();
      continue;
    }
    if (v == 1) {
      EXPECT_EQ(p, data.size()) << "end of bitmap before the end of the data";
      rows.pop_back();  // nothing after the last end of line
      return rows;
    }
    // After a zero, a value of 3 or more is a count of literal pixels, and 2 would be a delta.
    EXPECT_GE(v, 3) << "the writer never emits deltas";
    // Literal pixels are padded to an even number of bytes. Five pixels take 5 bytes and a pad at
    // 8 bits, so p moves by 6; at 4 bits they take 3 bytes and a pad, so it moves by 4.
    const size_t bytes = fourBit ? (v + 1) / 2 : v;
    p += bytes + (bytes & 1);
  }
  // Reached when the data runs out first. ASSERT cannot be used in a function that returns a
  // value, so the failure is recorded and the rows found so far are returned.
  ADD_FAILURE() << "no end of bitmap";
  return rows;
}

TEST(BmpWriter, RunLengthRowsEndWithEndOfLineAndDataWithEndOfBitmap) {
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    // The counts stay below 16 and 256, so the palette holds the colours as they are and the read
    // back below must be exact.
    auto image = Colourful(40, 7, bits == 4 ? 12 : 60);
    WriteOptions o;
    o.bitsPerSample = bits;
    o.samplesPerPixel = 1;
    o.compression = 1;
    const auto bytes = WriteBytes(*image, o);
    EXPECT_EQ(U32At(bytes, 30), bits == 8 ? 1u : 2u);
    const size_t rowsAt = U32At(bytes, 10);
    const std::vector<uint8_t> data(bytes.begin() + rowsAt, bytes.end());
    EXPECT_EQ(U32At(bytes, 34), data.size());
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(data[data.size() - 2], 0);
    EXPECT_EQ(data.back(), 1);
    // Also proves that the last row is closed before the end of the bitmap: without its end of
    // line, the final pop_back would remove that row and leave 6.
    EXPECT_EQ(SplitRleRows(data, bits == 4).size(), 7u);

    auto back = bmptest::ReadBytes(bytes);
    ASSERT_FALSE(back.aborted);
    // The file says 1 for 8-bit and 2 for 4-bit run lengths, but the reader reports 1 for both.
    EXPECT_EQ(back.params->BmpCompression, 1);
    const auto d = test::CompareRgba(test::ToRgba(*image), test::ToRgba(*back.image));
    EXPECT_TRUE(d.sameSize && d.differing == 0) << d.Describe();
  }
}

// Pairs writer and reader over the header forms, depths and compression. The palette cases have no
// more colours than their depth can hold, so a difference means a defect in the coding and not an
// approximation.
TEST(BmpWriter, WrittenFilesReadBackUnchanged) {
  struct Case {
    const char* name;
    int bitsPerSample, samplesPerPixel, version, compression, colours;
  } cases[] = {
      {"24-bit", 8, 3, 1, 0, 200},       {"8-bit", 8, 1, 1, 0, 100},  {"4-bit", 4, 1, 1, 0, 16},
      {"rle8", 8, 1, 1, 1, 100},         {"rle4", 4, 1, 1, 1, 16},    {"os2 8-bit", 8, 1, 2, 0, 100},
      {"os2 24-bit", 8, 3, 2, 0, 200},   {"64-byte header", 8, 1, 3, 0, 50},
      {"version 0 4-bit", 4, 1, 0, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Colourful(23, 9, c.colours);
    WriteOptions o{c.bitsPerSample, c.samplesPerPixel, c.version, c.compression};
    bool aborted = true;
    const auto bytes = WriteBytes(*image, o, nullptr, &aborted);
    ASSERT_FALSE(aborted);
    auto back = bmptest::ReadBytes(bytes);
    ASSERT_FALSE(back.aborted);
    EXPECT_EQ(back.params->BmpVersion, c.version == 0 ? 1 : c.version);  // 0 writes a 40-byte header
    const auto d = test::CompareRgba(test::ToRgba(*image), test::ToRgba(*back.image));
    EXPECT_TRUE(d.sameSize && d.differing == 0) << d.Describe();
  }
}

// The picture has 3072 different colours, far more than the palettes hold, so equality is not
// expected and the mean difference is bounded instead.
TEST(BmpWriter, ManyColoursAreQuantizedCloseToTheSource) {
  // Smooth gradients: a quantized palette lands near every colour.
  TIEBitmap image(64, 48, ie24Bgr);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) SetPixel(image, x, y, TIEBgr{uint8_t(x * 4), uint8_t(y * 5), uint8_t(128 + x)});
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    WriteOptions o;
    o.bitsPerSample = bits;
    o.samplesPerPixel = 1;
    o.compression = 1;
    std::vector<TIEBgr> colorMap;
    const auto bytes = WriteBytes(image, o, &colorMap);
    EXPECT_EQ(colorMap.size(), size_t(1) << bits);
    auto back = bmptest::ReadBytes(bytes);
    ASSERT_FALSE(back.aborted);
    const auto d = test::CompareRgba(test::ToRgba(image), test::ToRgba(*back.image));
    ASSERT_TRUE(d.sameSize);
    // The 4-bit bound is looser because 16 entries must cover the gradients that 256 entries cover
    // at 8 bits.
    EXPECT_LT(d.meanAbs, bits == 8 ? 6.0 : 16.0) << d.Describe();
  }
}

// The first pixel uses index 2. If the palette were built in order of appearance, white would
// become entry 0, so the checks show that the source's own palette and indices are carried over.
TEST(BmpWriter, IndexedSourceKeepsItsIndices) {
  TIEBitmap image(3, 1, ie8Indexed);
  image.SetPaletteEntry(0, kRed);
  image.SetPaletteEntry(1, kBlue);
  image.SetPaletteEntry(2, kWhite);
  image.ScanLine(0)[0] = 2;
  image.ScanLine(0)[1] = 0;
  image.ScanLine(0)[2] = 1;
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    WriteOptions o;
    o.bitsPerSample = bits;
    o.samplesPerPixel = 1;
    std::vector<TIEBgr> colorMap;
    const auto bytes = WriteBytes(image, o, &colorMap);
    ASSERT_GE(colorMap.size(), 3u);
    EXPECT_EQ(colorMap[0], kRed);
    EXPECT_EQ(colorMap[2], kWhite);
    const size_t rows = U32At(bytes, 10);
    if (bits == 8) {
      EXPECT_EQ(bytes[rows], 2);
      EXPECT_EQ(bytes[rows + 2], 1);
    } else {
      // Two pixels share a byte, the left one in the high half: indices 2 and 0 give 0x20, and
      // index 1 with an unused half gives 0x10.
      EXPECT_EQ(bytes[rows], 0x20);
      EXPECT_EQ(bytes[rows + 1], 0x10);
    }
  }
}

TEST(BmpWriter, OtherPixelKindsAreConverted) {
  TIEBitmap gray(4, 2, ie8Gray);
  TIEBitmap bilevel(4, 2, ie1Bit);
  // Indices 20 to 23 do not fit a nibble, yet the picture has just four colours, so a new palette
  // can hold them and the result must still be exact.
  TIEBitmap indexed(4, 2, ie8Indexed);  // indices above 15 cannot go into 4 bits as they are
  for (int y = 0; y < 2; ++y) {
    // 0xA0 and 0x50 begin with the bits 1010 and 0101, so the four pixels alternate and the second
    // row is the inverse of the first.
    std::memset(bilevel.ScanLine(y), y == 0 ? 0xA0 : 0x50, size_t(bilevel.RowBytes()));
    for (int x = 0; x < 4; ++x) {
      gray.ScanLine(y)[x] = uint8_t(x * 80 + y);
      indexed.ScanLine(y)[x] = uint8_t(20 + x);
    }
  }
  for (int i = 0; i < 4; ++i) indexed.SetPaletteEntry(20 + i, TIEBgr{uint8_t(i * 60), 10, 200});
  struct Case {
    const char* name;
    TIEBitmap* image;
    int bitsPerSample, samplesPerPixel;
  } cases[] = {
      {"gray to 24 bits", &gray, 8, 3},       {"gray to 8 bits", &gray, 8, 1},
      {"bilevel to 24 bits", &bilevel, 8, 3}, {"bilevel to 4 bits", &bilevel, 4, 1},
      {"indexed to 4 bits", &indexed, 4, 1},  {"indexed to 24 bits", &indexed, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOptions o;
    o.bitsPerSample = c.bitsPerSample;
    o.samplesPerPixel = c.samplesPerPixel;
    bool aborted = true;
    const auto bytes = WriteBytes(*c.image, o, nullptr, &aborted);
    ASSERT_FALSE(aborted);
    auto back = bmptest::ReadBytes(bytes);
    ASSERT_FALSE(back.aborted);
    // Source and result are both expanded to RGBA first, so the comparison is about what is seen
    // and not about how the pixels are stored.
    const auto d = test::CompareRgba(test::ToRgba(*c.image), test::ToRgba(*back.image));
    EXPECT_TRUE(d.sameSize && d.differing == 0) << d.Describe();
  }
}

// With exactly two colours the writer keeps them instead of falling back to black and white. The
// darker becomes entry 0 whichever comes first in the picture; at equal luminance the first to
// appear keeps entry 0.
TEST(BmpWriter, TwoColourPictureAtOneBitPutsTheDarkerFirst) {
  struct Case {
    const char* name;
    TIEBgr first, second;
    TIEBgr entry0, entry1;
  } cases[] = {
      {"red then blue", kRed, kBlue, kBlue, kRed},
      {"blue then red", kBlue, kRed, kBlue, kRed},
      {"equal luminance keeps the first", TIEBgr{0, 30, 0}, TIEBgr{0, 0, 100}, TIEBgr{0, 30, 0},
       TIEBgr{0, 0, 100}},
      {"equal luminance, other order", TIEBgr{0, 0, 100}, TIEBgr{0, 30, 0}, TIEBgr{0, 0, 100},
       TIEBgr{0, 30, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap image(3, 1, ie24Bgr);
    SetPixel(image, 0, 0, c.first);
    SetPixel(image, 1, 0, c.second);
    SetPixel(image, 2, 0, c.first);
    WriteOptions o;
    o.bitsPerSample = 1;
    o.samplesPerPixel = 1;
    std::vector<TIEBgr> colorMap;
    const auto bytes = WriteBytes(image, o, &colorMap);
    ASSERT_EQ(colorMap.size(), 2u);
    EXPECT_EQ(colorMap[0], c.entry0);
    EXPECT_EQ(colorMap[1], c.entry1);
    // The table starts at byte 54 and an entry takes four bytes, so the two entries begin at 54
    // and 58 with their blue values.
    EXPECT_EQ(bytes[54], c.entry0.b);
    EXPECT_EQ(bytes[58], c.entry1.b);
    const uint8_t bitsOfRow = bytes[U32At(bytes, 10)];
    // The pixels are first, second, first. If the first colour is entry 1 the bits are 101, which
    // is 0xA0 in the top of the byte; otherwise they are 010, which is 0x40. The mask 0xE0 leaves
    // out the bits after the third pixel.
    const uint8_t expect = c.first == c.entry1 ? 0xA0 : 0x40;
    EXPECT_EQ(bitsOfRow & 0xE0, expect);
  }
}

// The counterpart of the two-colour rule: a bilevel bitmap keeps its bits, and a picture with
// three colours is turned into black and white by a threshold.
TEST(BmpWriter, OtherPicturesAtOneBitUseBlackAndWhite) {
  TIEBitmap bilevel(10, 2, ie1Bit);
  std::memset(bilevel.ScanLine(0), 0, size_t(bilevel.RowBytes()));
  std::memset(bilevel.ScanLine(1), 0, size_t(bilevel.RowBytes()));
  bilevel.ScanLine(0)[0] = 0x81;  // top row: pixels 0 and 7 white
  TIEBitmap three(3, 1, ie24Bgr);
  SetPixel(three, 0, 0, kWhite);
  SetPixel(three, 1, 0, kBlack);
  SetPixel(three, 2, 0, TIEBgr{0, 0, 40});
  struct Case {
    const char* name;
    TIEBitmap* image;
    uint8_t topRowFirstByte, mask;
  } cases[] = {{"bilevel as it is", &bilevel, 0x81, 0xFF}, {"three colours by threshold", &three, 0x80, 0xC0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOptions o;
    o.bitsPerSample = 1;
    o.samplesPerPixel = 1;
    std::vector<TIEBgr> colorMap;
    const auto bytes = WriteBytes(*c.image, o, &colorMap);
    EXPECT_EQ(colorMap, (std::vector<TIEBgr>{kBlack, kWhite}));
    const size_t rows = U32At(bytes, 10);
    // Rows are stored from the bottom up, so the top row comes last. Both widths, 10 and 3 pixels,
    // fit into the 4-byte minimum of a row at 1 bit.
    const size_t topRow = rows + 4 * size_t(c.image->Height() - 1);
    EXPECT_EQ(bytes[topRow] & c.mask, c.topRowFirstByte);
  }
}

TEST(BmpWriter, FailingStreamAbortsAndLeavesTheHeaderIncomplete) {
  auto image = Colourful(30, 20, 50);
  for (int bits : {24, 8}) {
    WriteOptions o;
    o.bitsPerSample = 8;
    o.samplesPerPixel = bits == 24 ? 3 : 1;
    // A write that succeeds gives the full length, from which the limits are derived, so they stay
    // right if the layout changes.
    const size_t full = WriteBytes(*image, o).size();
    // The limits break the write at different stages: at once, inside the file header, just after
    // the 54 header bytes, halfway, and one byte before the end. At 60 bytes a 24-bit file is in
    // its pixels and an 8-bit file in its colour table.
    for (int64_t limit : {int64_t(0), int64_t(10), int64_t(60), int64_t(full / 2), int64_t(full - 1)}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, limit " << limit);
      test::FailingStream stream(limit);
      TIOParamsVals params;
      params.BitsPerSample = o.bitsPerSample;
      params.SamplesPerPixel = o.samplesPerPixel;
      TIEOwnProgress progress;
      WriteBmp(stream, *image, params, progress.rec);
      EXPECT_TRUE(progress.aborting);
      EXPECT_EQ(progress.reason, "write failed: the stream took fewer bytes than given");
      const auto& written = stream.Data();
      // File size and pixel offset must still be zero after a failure, so a broken file cannot
      // pass for a finished one. A writer that filled them in at the start would fail here.
      // Shorter outputs do not contain both fields completely.
      if (written.size() >= 14) {
        EXPECT_EQ(U32At(written, 2), 0u) << "file size filled in";
        EXPECT_EQ(U32At(written, 10), 0u) << "pixel offset filled in";
      }
    }
  }
}

TEST(BmpWriter, NothingToWriteAborts) {
  TIEBitmap empty;
  // 70000 does not fit the 16-bit width field of the 12-byte header, whose largest value is 65535.
  TIEBitmap wide(70000, 1, ie24Bgr);
  struct Case {
    const char* name;
    TIEBitmap* image;
    int version;
    const char* reason;
  } cases[] = {{"no pixels", &empty, 1, "nothing to write: the picture is empty"},
               {"too wide for OS/2", &wide, 2, "70000 x 1 does not fit an OS/2 header (65535 at most)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOptions o;
    o.version = c.version;
    // Starts as false, the opposite of the success tests, so the abort has to be reported for the
    // check to pass.
    bool aborted = false;
    std::string reason;
    const auto bytes = WriteBytes(*c.image, o, nullptr, &aborted, &reason);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(reason, c.reason);
    // The refusal has to come before the first byte goes out, so no half-made header is left
    // behind.
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace
}  // namespace velmora
