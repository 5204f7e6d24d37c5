// Icon and cursor reader on hand-made files: directory tests, picture size rules, each
// depth with its AND mask and background, cursors, and hostile directories.
#include <gtest/gtest.h>

#include "ico_test_util.h"

namespace velmora::test {
namespace {

// A w x h icon image of the given depth from top-down colour rows and mask rows.
std::vector<uint8_t> Dib(int w, int h, int bits, const std::vector<uint32_t>& palette,
                         const std::vector<std::vector<uint8_t>>& colorRows,
                         const std::vector<std::vector<uint8_t>>& maskRows, int headerH2 = -1) {
  // An icon's header declares twice the picture height, because it counts the colour rows and the
  // mask rows together. A headerH2 of 0 or more replaces that value; the default of -1 keeps it.
  std::vector<uint8_t> v = InfoHeader(w, headerH2 >= 0 ? headerH2 : 2 * h, bits);
  // Written as little-endian 0x00RRGGBB, an entry lands in the file as blue, green, red, zero, so
  // 0x0000FF is blue.
  for (uint32_t c : palette) Le32(v, c);
  // Rows are padded to whole 32-bit units: 5 pixels of 4 bits are 20 bits, and (20 + 31) / 32 * 4
  // gives 4 bytes.
  const std::vector<uint8_t> colors = BottomUpRows(colorRows, size_t((w * bits + 31) / 32 * 4));
  v.insert(v.end(), colors.begin(), colors.end());
  // 32-bit images get no mask rows here; a test that wants some must append them itself.
  if (bits <= 24) {
    std::vector<std::vector<uint8_t>> masks = maskRows;
    // Brings the mask to h rows, so a caller may pass {} when the mask does not matter.
    masks.resize(size_t(h));
    const std::vector<uint8_t> m = BottomUpRows(masks, size_t((w + 31) / 32 * 4));
    v.insert(v.end(), m.begin(), m.end());
  }
  return v;
}

TEST(IcoReader, DirectoryTests) {
  // The overrides let a directory entry claim an offset and size that its data does not have.
  const auto entryAt = [](uint32_t offset, uint32_t size, uint8_t reserved) {
    IconEntry e;
    e.offsetOverride = offset;
    e.sizeOverride = size;
    e.reserved = reserved;
    return e;
  };
  // The directory takes 6 bytes plus 16 per entry, so one entry ends at 22 and two end at 38.
  // Hence offset 10 and, with two entries, offset 30 lie inside the directory. The pad byte brings
  // the stream to 23 bytes, and "no entries" needs 17 to get there, so that length is not what
  // refuses it. The claimed 40 data bytes are missing even in the accepted cases: detection looks
  // at the directory alone.
  const struct { const char* name; uint16_t type; std::vector<IconEntry> entries; size_t pad; bool ico, cur; } cases[] = {
      {"offset 22 size 40", 1, {entryAt(22, 40, 0)}, 1, true, false},
      {"cursor", 2, {entryAt(22, 40, 0)}, 1, false, true},
      {"offset 10 lies inside the directory", 1, {entryAt(10, 40, 0)}, 1, false, false},
      {"zero size", 1, {entryAt(22, 0, 0)}, 1, false, false},
      {"reserved byte set", 1, {entryAt(22, 40, 1)}, 1, false, false},
      {"second entry before its end", 1, {entryAt(38, 4, 0), entryAt(30, 4, 0)}, 1, false, false},
      {"stream of 22 bytes", 1, {entryAt(22, 40, 0)}, 0, false, false},
      {"no entries", 1, {}, 17, false, false},
      {"type 3", 3, {entryAt(22, 40, 0)}, 1, false, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = MakeIconFile(c.type, c.entries);
    bytes.resize(bytes.size() + c.pad, 0);
    TIEMemoryStream stream(bytes);
    stream.SetPosition(0);
    EXPECT_EQ(IsIco(stream), c.ico) << c.name;
    // Detection must put the stream back where it was; the calls that follow read from the start
    // without another SetPosition.
    EXPECT_EQ(stream.Position(), 0) << c.name;
    EXPECT_EQ(IsCur(stream), c.cur) << c.name;
    EXPECT_EQ(stream.Position(), 0) << c.name;
    // The count comes from the header even when both detectors refuse the file, as with type 3.
    EXPECT_EQ(IcoImageCount(stream), int(c.entries.size())) << c.name;
  }
}

TEST(IcoReader, BitsForColors) {
  // The result is the smallest number of bits that can index that many colours: 15 and 16 need 4,
  // and 17 already needs 5. For 1 and 0 colours it is 0.
  const int cases[][2] = {{2, 1}, {3, 2}, {16, 4}, {15, 4}, {17, 5}, {256, 8}, {255, 8}, {1, 0}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(BitsForColors(c[0]), c[1]) << c[0];
}

// Each colour byte is 0x40, so the picture is a plain gray; it serves the tests that care about
// sizes and offsets and not about pixels.
std::vector<uint8_t> OneColor24(int w, int h) {
  std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w) * 3, 0x40));
  return Dib(w, h, 24, {}, rows, {});
}

TEST(IcoReader, PictureSizeFromEntryAndHeader) {
  // ew and eh go into the directory entry. hw and hh are the real picture size, and Dib doubles hh
  // for the header, so the 32 x 32 picture has a header of 32 x 64.
  const struct { const char* name; uint8_t ew, eh; int hw, hh; int w, h; } cases[] = {
      {"entry 32 x 32, header 32 x 64", 32, 32, 32, 32, 32, 32},
      {"entry 0 x 0 means the header's 256 x 256", 0, 0, 256, 256, 256, 256},
      {"entry width differs: the header wins", 16, 16, 20, 10, 20, 10},
  };
  for (const auto& c : cases) {
    IconEntry e;
    e.width = c.ew;
    e.height = c.eh;
    e.data = OneColor24(c.hw, c.hh);
    TIOParamsVals params;
    const IconDecode d = DecodeIcon(MakeIconFile(1, {e}), params);
    ASSERT_FALSE(d.aborted) << c.name;
    EXPECT_EQ(params.Width, c.w) << c.name;
    EXPECT_EQ(params.Height, c.h) << c.name;
    EXPECT_EQ(d.rgba.width, c.w) << c.name;
    EXPECT_EQ(d.rgba.height, c.h) << c.name;
  }
}

TEST(IcoReader, FourBitOddWidthPaintsExactlyItsPixels) {
  // 5 pixels: indices 1 2 3 4 5, the mask hides the third.
  const std::vector<uint32_t> palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0x123456,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  IconEntry e;
  e.width = 5;
  e.height = 1;
  // The high half of each byte is the left pixel. Five pixels use five of the six halves; the last
  // one, index 6, lies beyond the width and must not be painted. Mask byte 0x20 is 00100000, which
  // sets the third pixel.
  e.data = Dib(5, 1, 4, palette, {{0x12, 0x34, 0x56}}, {{0x20}});
  TIOParamsVals params;
  params.IcoBackground = MakeBgr(9, 8, 7);
  const IconDecode d = DecodeIcon(MakeIconFile(1, {e}), params);
  ASSERT_FALSE(d.aborted);
  ASSERT_EQ(d.rgba.width, 5);
  // The masked pixel shows the background 9, 8, 7 with alpha 0 instead of its palette colour. The
  // others follow the table in red, green, blue order: entry 1, 0x0000FF, is blue.
  const uint8_t expected[5][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {9, 8, 7, 0}, {128, 128, 128, 255}, {0x12, 0x34, 0x56, 255}};
  for (int x = 0; x < 5; ++x)
    EXPECT_EQ(std::vector<uint8_t>(d.rgba.At(x, 0), d.rgba.At(x, 0) + 4), std::vector<uint8_t>(expected[x], expected[x] + 4)) << x;
  EXPECT_EQ(params.ColorMapCount(), 16);
  EXPECT_EQ(params.BitsPerSample, 4);
  EXPECT_EQ(params.SamplesPerPixel, 1);
}

TEST(IcoReader, EightBitIconUsesItsTableAndBackground) {
  std::vector<uint32_t> palette(256, 0);
  palette[7] = 0x00AABBCC;
  IconEntry e;
  e.width = 2;
  e.height = 2;
  // Rows are given top-down and Dib turns them over. Mask byte 0x40 sets the second pixel of the
  // top row, whose index is 0.
  e.data = Dib(2, 2, 8, palette, {{7, 0}, {0, 7}}, {{0x40}, {0x00}});
  TIOParamsVals params;
  const IconDecode d = DecodeIcon(MakeIconFile(1, {e}), params);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(d.rgba.At(0, 0)[0], 0xAA);
  EXPECT_EQ(d.rgba.At(0, 0)[2], 0xCC);
  EXPECT_EQ(d.rgba.At(1, 0)[3], 0);    // masked: white background, transparent
  EXPECT_EQ(d.rgba.At(1, 0)[0], 255);
  EXPECT_EQ(d.rgba.At(1, 1)[1], 0xBB);  // bottom row read from the first file row
}

// Colour bits 0 1 0 1, mask bits 0 0 1 1: plain black, plain white, transparent, inverting.
TEST(IcoReader, OneBitTransparentAndInvertingPixelsFollowTheBackground) {
  // Under a set mask bit, colour bit 0 shows the background and colour bit 1 its inverse. Pixels 2
  // and 3 are therefore 255 and 0 on white but 0 and 255 on black, while the first two do not
  // depend on the background.
  const struct { const char* name; TIEBgr background; uint8_t colors[4]; } cases[] = {
      {"white background", {255, 255, 255}, {0, 255, 255, 0}},
      {"black background", {0, 0, 0}, {0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    IconEntry e;
    e.width = 4;
    e.height = 1;
    e.data = Dib(4, 1, 1, {0, 0xFFFFFF}, {{0x50}}, {{0x30}});
    TIOParamsVals params;
    params.IcoBackground = c.background;
    const IconDecode d = DecodeIcon(MakeIconFile(1, {e}), params);
    ASSERT_FALSE(d.aborted) << c.name;
    EXPECT_EQ(d.kind, ie1Bit) << c.name;
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(d.rgba.At(x, 0)[0], c.colors[x]) << c.name << " pixel " << x;
      // The inverting pixel counts as transparent too, since its mask bit is set.
      EXPECT_EQ(d.rgba.At(x, 0)[3], x >= 2 ? 0 : 255) << c.name << " pixel " << x;
    }
  }
}

TEST(IcoReader, ThirtyTwoBitAlphaIsTheMaskAndItsAndRowsAreIgnored) {
  IconEntry e;
  e.width = 2;
  e.height = 1;
  std::vector<uint8_t> data = Dib(2, 1, 32, {}, {{1, 2, 3, 0, 4, 5, 6, 200}}, {});
  // Appended by hand because Dib writes no mask for 32 bits. 0xC0 sets both pixels, so honouring
  // it would take away the second one's alpha of 200.
  data.insert(data.end(), {0xC0, 0, 0, 0});  // an AND row that says "transparent"
  e.data = data;
  TIOParamsVals params;
  const IconDecode d = DecodeIcon(MakeIconFile(1, {e}), params);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(params.SamplesPerPixel, 4);
  EXPECT_EQ(params.BitsPerSample, 8);
  // Alpha 0 does not replace the colour by the background: the stored bytes 1, 2, 3 still come out
  // as red 3, green 2, blue 1.
  EXPECT_EQ((std::vector<uint8_t>(d.rgba.At(0, 0), d.rgba.At(0, 0) + 4)), (std::vector<uint8_t>{3, 2, 1, 0}));
  EXPECT_EQ((std::vector<uint8_t>(d.rgba.At(1, 0), d.rgba.At(1, 0) + 4)), (std::vector<uint8_t>{6, 5, 4, 200}));
}

TEST(IcoReader, TwentyFourBitIconHonoursItsAndMask) {
  IconEntry e;
  e.width = 2;
  e.height = 1;
  e.data = Dib(2, 1, 24, {}, {{1, 2, 3, 4, 5, 6}}, {{0x40}});
  const IconDecode d = DecodeIcon(MakeIconFile(1, {e}));
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(d.rgba.At(0, 0)[3], 255);
  EXPECT_EQ(d.rgba.At(0, 0)[0], 3);
  EXPECT_EQ(d.rgba.At(1, 0)[3], 0);
}

TEST(IcoReader, ImageIndexChoosesTheEntryAndOutOfRangeFailsReadingNothing) {
  IconEntry small, big;
  small.width = small.height = 2;
  small.data = OneColor24(2, 2);
  big.width = big.height = 3;
  // The directory claims 16 colours while the picture's own header says 24 bits. The claim shows
  // up in IcoBitCounts, and the picture still decodes.
  big.colorCount = 16;
  big.data = OneColor24(3, 3);
  const std::vector<uint8_t> file = MakeIconFile(1, {small, big});
  TIOParamsVals params;
  params.IcoImageIndex = 1;
  const IconDecode d = DecodeIcon(file, params);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(d.rgba.width, 3);
  EXPECT_EQ(params.IcoSizes[0].Width, 2);
  EXPECT_EQ(params.IcoSizes[1].Height, 3);
  // Slots beyond the file's last entry stay at zero.
  EXPECT_EQ(params.IcoSizes[2].Width, 0);
  EXPECT_EQ(params.IcoBitCounts[0], 24);  // no bit count, no colour count
  EXPECT_EQ(params.IcoBitCounts[1], 4);   // from the colour count 16

  TIOParamsVals out;
  out.IcoImageIndex = 3;
  // A marker value: if the refused read had filled the record, 99 would be gone.
  out.Width = 99;
  const IconDecode none = DecodeIcon(file, out);
  EXPECT_TRUE(none.aborted);
  EXPECT_EQ(none.reason, "icon 3 requested, the file holds 2");
  EXPECT_EQ(none.rgba.width, 0);
  EXPECT_EQ(out.Width, 99);

  // A cursor file without cursors has no picture to give.
  const std::vector<uint8_t> empty = {0, 0, 2, 0, 0, 0};
  // The six bytes are a header of type 2 with a count of zero, so even the default index 0 is out
  // of range.
  const IconDecode nothing = DecodeIcon(empty, /*cursor=*/true);
  EXPECT_TRUE(nothing.aborted);
  EXPECT_EQ(nothing.reason, "cursor 0 requested, the file holds 0");
}

TEST(IcoReader, ResolutionFromPixelsPerMetreRoundsHalvesAwayFromZero) {
  // 2500 and 7500 pixels per metre are 63.5 and 190.5 dots per inch.
  const struct { int ppm; int dpi; } cases[] = {{3780, 96}, {2835, 72}, {0, -1}, {-5, -1}, {1378, 35},
                                                {2500, 64}, {7500, 191}};
  for (const auto& c : cases) {
    IconEntry e;
    e.width = e.height = 1;
    std::vector<uint8_t> data = InfoHeader(1, 2, 24, c.ppm, c.ppm);
    // One colour row and one mask row, each padded to 4 bytes.
    data.resize(data.size() + 8, 0);
    e.data = data;
    TIOParamsVals params;
    DecodeIcon(MakeIconFile(1, {e}), params);
    // Dots per inch are ppm * 0.0254: 3780 gives 96.01, so 96. 7500 gives 190.5 and is the telling
    // case, because rounding halves to even would give 190; 2500 gives 64 either way. A dpi of -1
    // in the table marks values of zero or less, for which the default resolution must be
    // reported.
    EXPECT_EQ(params.DpiX(), c.dpi < 0 ? DefaultDpiX() : c.dpi) << c.ppm;
    EXPECT_EQ(params.DpiY(), c.dpi < 0 ? DefaultDpiY() : c.dpi) << c.ppm;
  }
}

TEST(IcoReader, NoBitCountAndNoColourCountAborts) {
  IconEntry e;
  e.width = e.height = 1;
  // The header's bit count is 0 and the entry gives no colour count either, so nothing tells how
  // wide a pixel is.
  std::vector<uint8_t> data = InfoHeader(1, 2, 0);
  data.resize(data.size() + 8, 0);
  e.data = data;
  for (bool cursor : {false, true}) {
    const IconDecode d = DecodeIcon(MakeIconFile(cursor ? 2 : 1, {e}), cursor);
    EXPECT_TRUE(d.aborted) << cursor;
    EXPECT_EQ(d.reason, "image 0 gives neither a bit count nor a colour count") << cursor;
  }
}

TEST(IcoReader, StreamStartingWithBmIsReadAsABitmap) {
  // A 1 x 1 24-bit BMP.
  std::vector<uint8_t> bmp = {'B', 'M'};
  // The total size: 14 bytes of file header, 40 of information header and one row of 3 bytes
  // padded to 4.
  Le32(bmp, 14 + 40 + 4);
  Le32(bmp, 0);
  // The pixels start right after both headers, at byte 54.
  Le32(bmp, 14 + 40);
  // The height is 1 and not doubled, since a plain bitmap has no mask rows.
  const std::vector<uint8_t> info = InfoHeader(1, 1, 24);
  bmp.insert(bmp.end(), info.begin(), info.end());
  bmp.insert(bmp.end(), {10, 20, 30, 0});
  const IconDecode d = DecodeIcon(bmp);
  ASSERT_FALSE(d.aborted);
  ASSERT_EQ(d.rgba.width, 1);
  EXPECT_EQ(d.rgba.At(0, 0)[0], 30);
  EXPECT_EQ(d.rgba.At(0, 0)[2], 10);
}

TEST(IcoReader, CursorGivesHotSpotAndReadsItsColourCount) {
  IconEntry e;
  e.width = 2;
  e.height = 1;
  e.colorCount = 0;
  e.planes = 5;     // hot spot x
  e.bitCount = 7;   // hot spot y
  // The table holds red and blue on purpose. The second pixel has colour bit 1, and its red value
  // of 255 below shows white, not the blue of entry 1, so the table's colours are not used.
  e.data = Dib(2, 1, 1, {0x00FF0000, 0x000000FF}, {{0x40}}, {{0x80}});
  TIOParamsVals params;
  params.CurBackground = TIEBgr{0, 0, 0};
  // Marker values that an icon read would overwrite with the entry's 2 x 1.
  params.IcoSizes[0] = {42, 42};
  const IconDecode d = DecodeIcon(MakeIconFile(2, {e}), params, true);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(params.CurHotSpotX, 5);
  EXPECT_EQ(params.CurHotSpotY, 7);
  EXPECT_EQ(params.ColorMapCount(), 2);
  EXPECT_EQ(params.BitsPerSample, 1);
  EXPECT_EQ(params.IcoSizes[0].Width, 42);  // cursors leave the icon fields alone
  EXPECT_EQ(d.kind, ie1Bit);
  EXPECT_EQ(d.rgba.At(0, 0)[3], 0);
  EXPECT_EQ(d.rgba.At(1, 0)[0], 255);  // colour bit 1, a set bit is white
}

TEST(IcoReader, CursorColourCount255Means256) {
  IconEntry e;
  e.width = 1;
  e.height = 1;
  e.colorCount = 255;
  std::vector<uint32_t> palette(256, 0);
  // An entry well up in the table, so the test fails if the table is read too short or the index
  // is cut down.
  palette[200] = 0x00112233;
  e.data = Dib(1, 1, 8, palette, {{200}}, {});
  TIOParamsVals params;
  const IconDecode d = DecodeIcon(MakeIconFile(2, {e}), params, true);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(params.ColorMapCount(), 256);
  EXPECT_EQ(d.rgba.At(0, 0)[0], 0x11);
}

TEST(IcoReader, HostileDirectoriesAbortWithoutAllocating) {
  IconEntry outside;
  outside.width = outside.height = 16;
  outside.data = OneColor24(16, 16);
  // Decimal 2147483632, the number the reason has to quote.
  outside.offsetOverride = 0x7FFFFFF0;
  IconEntry huge;
  // Stands for 60000 x 60000 after halving the height. At 32 bits that needs 14.4 billion bytes,
  // and none follow the header, so the size must be held against the data before memory is taken.
  huge.data = InfoHeader(60000, 120000, 32);
  IconEntry shortTable;
  shortTable.width = shortTable.height = 4;
  shortTable.data = InfoHeader(4, 8, 8);
  // 100 bytes hold 25 table entries of 4 bytes, where 8 bits per pixel call for 256.
  shortTable.data.resize(shortTable.data.size() + 100, 0);
  IconEntry negative;
  negative.data = InfoHeader(-16, -32, 24);
  const struct { const char* name; std::vector<uint8_t> file; const char* reason; } cases[] = {
      {"data offset past the end", MakeIconFile(1, {outside}), "image 0: data offset 2147483632 lies past the end"},
      {"60000 x 60000 with no pixels", MakeIconFile(1, {huge}),
       "image 0: declared 60000 x 60000 exceeds the data (0 bytes)"},
      {"colour table past the end", MakeIconFile(1, {shortTable}), "image 0: colour table of 256 entries ends early"},
      {"negative header size", MakeIconFile(1, {negative}), "image 0: -16 x -16 is not a picture size"},
      {"directory past the end", std::vector<uint8_t>{0, 0, 1, 0, 200, 0},
       "directory of 200 entries ends early at entry 0"},
  };
  for (const auto& c : cases) {
    for (bool cursor : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (cursor ? " (cursor)" : ""));
      std::vector<uint8_t> file = c.file;
      // Byte 2 is the low byte of the type field, so the same file can be tried as an icon and as
      // a cursor, and both must give the same reason.
      file[2] = cursor ? 2 : 1;
      const IconDecode d = DecodeIcon(file, cursor);
      EXPECT_TRUE(d.aborted);
      EXPECT_NE(d.reason.find(c.reason), std::string::npos) << d.reason;
      EXPECT_EQ(d.rgba.width, 0);
    }
  }
}

TEST(IcoReader, MissingMaskRowsCountAsOpaque) {
  IconEntry e;
  e.width = 2;
  e.height = 2;
  std::vector<uint32_t> palette(256, 0x00FFFFFF);
  std::vector<uint8_t> data = Dib(2, 2, 8, palette, {{1, 1}, {1, 1}}, {{0xC0}, {0xC0}});
  data.resize(data.size() - 6);  // the top mask row and the padding of the bottom one are gone
  e.data = data;
  const IconDecode d = DecodeIcon(MakeIconFile(1, {e}));
  ASSERT_FALSE(d.aborted);
  // Mask rows come last in the file and run from the bottom up, so a cut end loses the top row
  // first. That row turns opaque, while the bottom row keeps its byte 0xC0 and stays masked.
  EXPECT_EQ(d.rgba.At(0, 0)[3], 255);
  EXPECT_EQ(d.rgba.At(0, 1)[3], 0);
}

TEST(IcoReader, PixelsFollowAnInformationHeaderLargerThan40Bytes) {
  IconEntry e;
  e.width = 1;
  e.height = 1;
  std::vector<uint8_t> data = InfoHeader(1, 2, 24);
  // The low byte of the header's own size field, raised from 40 to 124.
  data[0] = 124;
  // The filler is 0xEE so that it would show as a wrong colour if the pixels were read from byte
  // 40.
  data.resize(124, 0xEE);  // the rest of a version-5 header
  data.insert(data.end(), {10, 20, 30, 0, 0, 0, 0, 0});
  e.data = data;
  const IconDecode d = DecodeIcon(MakeIconFile(1, {e}));
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ((std::vector<uint8_t>(d.rgba.At(0, 0), d.rgba.At(0, 0) + 4)), (std::vector<uint8_t>{30, 20, 10, 255}));
}

TEST(IcoReader, ShortReadsFromATrickleStreamDecodeTheSame) {
  const std::vector<uint8_t> bytes =
      ReadFileBytes(TestDataDir() / "ico/image-rs/valid/multiple_entries_with_different_bit_depth.ico");
  for (int index = 0; index < 9; ++index) {
    TIOParamsVals params;
    params.IcoImageIndex = index;
    const IconDecode whole = DecodeIcon(bytes, params);
    TrickleStream trickle(bytes, 5);
    TIEBitmap image;
    TIOParamsVals trickleParams;
    trickleParams.IcoImageIndex = index;
    TIEOwnProgress progress;
    std::unique_ptr<TIEMask> mask;
    // ReadIco is called directly, since DecodeIcon takes bytes and not a stream.
    ReadIco(trickle, image, trickleParams, false, true, mask, progress.rec);
    ASSERT_FALSE(whole.aborted || progress.aborting) << index;
    Rgba trickled = ToRgba(image);
    for (int y = 0; y < trickled.height; ++y)
      for (int x = 0; x < trickled.width; ++x) trickled.At(x, y)[3] = uint8_t(mask->GetMaskPixel(x, y));
    // Compares all four channels of every pixel, so the colours under the mask must agree as well.
    EXPECT_EQ(trickled.px, whole.rgba.px) << index;
  }
}

TEST(IcoReader, ParamsOnlyFillsTheFieldsAndLeavesTheImage) {
  IconEntry e;
  e.width = e.height = 4;
  e.data = OneColor24(4, 4);
  TIEMemoryStream stream(MakeIconFile(1, {e}));
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  // The first flag asks for the parameters alone: the fields are filled, but the bitmap stays
  // without a size and no mask is created.
  ReadIco(stream, image, params, true, false, mask, progress.rec);
  EXPECT_FALSE(progress.aborting);
  EXPECT_EQ(params.Width, 4);
  EXPECT_EQ(params.SamplesPerPixel, 3);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(mask, nullptr);
}

}  // namespace
}  // namespace velmora::test
