// Raster model: row layout, pixel-kind conversions, bilevel rules, canvas operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "raster/ie_convert.h"
#include "raster/iebitmap.h"
#include "platform/platform_bitmap.h"

namespace velmora {
namespace {

// One-row image of `kind` holding the raw bytes given.
void MakeRow(TIEBitmap& image, TIEPixelKind kind, int width, const std::vector<uint8_t>& bytes) {
  // Allocate comes first because it sets the kind and row length that the next two lines rely on.
  // The bytes are raw storage, so the caller writes them in the layout of the kind and gives no
  // more of them than one padded row holds.
  image.Allocate(width, 1, kind);
  // Clearing the whole padded row gives the unused tail a known value. A three-pixel ie1Bit row
  // fills only part of its first byte, for instance.
  std::memset(image.ScanLine(0), 0, size_t(image.RowBytes()));
  std::memcpy(image.ScanLine(0), bytes.data(), bytes.size());
}

// Copies the bytes out so that a failed comparison prints both vectors. The count may reach into
// the padding but must stay within RowBytes, and the row must have storage, as no check is made
// here.
std::vector<uint8_t> RowBytesOf(TIEBitmap& image, int y, size_t count) {
  const uint8_t* row = image.ScanLine(y);
  return std::vector<uint8_t>(row, row + count);
}

// Gives the floats in the machine's own byte order, which is how FloatAt reads them back and how
// the ie32f cases expect a row to be stored.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float v : values) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

// Reads from row 0 only. Copying through memcpy avoids reading a byte buffer through a float
// pointer, which the aliasing rules forbid.
float FloatAt(TIEBitmap& image, int x) {
  float v;
  std::memcpy(&v, image.ScanLine(0) + x * 4, 4);
  return v;
}

// A row takes its bits rounded up to whole 32-bit words. 33 pixels of one bit need two words, so 8
// bytes; three ie24Bgr pixels are 72 bits, so three words or 12 bytes.
TEST(IEBitmapLayout, RowBytesArePaddedTo32Bits) {
  struct Case { int width; TIEPixelKind kind; int rowBytes; } cases[] = {
      {1, ie1Bit, 4}, {32, ie1Bit, 4}, {33, ie1Bit, 8}, {3, ie24Bgr, 12}, {4, ie24Bgr, 12},
      {5, ie8Gray, 8}, {3, ie16Gray, 8}, {3, ie32f, 12}, {1, ie8Indexed, 4},
  };
  for (const Case& c : cases) {
    TIEBitmap image(c.width, 2, c.kind);
    EXPECT_EQ(image.RowBytes(), c.rowBytes) << c.width << " px of kind " << c.kind;
    EXPECT_EQ(image.BitsPerPixel(), BitsPerPixelOf(c.kind));
  }
}

// Row 0 is the top of the picture but lies last in the block, so going down one row moves the
// pointer back by RowBytes.
TEST(IEBitmapLayout, MemoryBlockIsBottomUp) {
  TIEBitmap image(2, 3, ie8Gray);
  // Row r starts RowBytes * (Height - r - 1) into the block.
  EXPECT_EQ(image.ScanLine(0) - image.ScanLine(2), 2 * image.RowBytes());
  EXPECT_EQ(image.ScanLine(1) - image.ScanLine(2), image.RowBytes());
}

// A zero or negative side, or the kind ieNoPixels, is not an error: Allocate returns normally and
// ScanLine gives null. Code that walks rows must therefore be ready for a null row even after a
// successful Allocate.
TEST(IEBitmapLayout, EmptySizesMakeNoStorage) {
  struct Case { int w, h; TIEPixelKind kind; } cases[] = {{0, 10, ie24Bgr}, {10, 0, ie8Gray}, {-3, 5, ie1Bit},
                                                           {4, 4, ieNoPixels}};
  for (const Case& c : cases) {
    TIEBitmap image;
    image.Allocate(c.w, c.h, c.kind);
    EXPECT_EQ(image.ScanLine(0), nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(image.PaletteCount(), 0);
    EXPECT_EQ(image.Location(), ieInMemory);
  }
  // The requested height and kind are still reported although no storage exists. This differs from
  // a failed allocation, which resets the size and kind as well.
  TIEBitmap image;
  image.Allocate(0, 10, ie24Bgr);
  EXPECT_EQ(image.Height(), 10);
  EXPECT_EQ(image.PixelKind(), ie24Bgr);
}

// Palette access outside 0..255 is harmless in both directions: a write is dropped and a read
// gives a default TIEBgr. The same holds for index 0 of a kind without a palette, so callers need
// not test the kind first.
TEST(IEBitmapLayout, PaletteOnlyForIndexedAndBoundsIgnored) {
  TIEBitmap indexed(2, 2, ie8Indexed);
  EXPECT_EQ(indexed.PaletteCount(), 256);
  indexed.SetPaletteEntry(255, MakeBgr(1, 2, 3));
  // Entry 255 was set just before, so a write at 256 that was clamped instead of dropped would
  // replace it with 9, 9, 9 and show in the check below.
  indexed.SetPaletteEntry(256, MakeBgr(9, 9, 9));
  indexed.SetPaletteEntry(-1, MakeBgr(9, 9, 9));
  EXPECT_EQ(indexed.Palette(255), MakeBgr(1, 2, 3));
  EXPECT_EQ(indexed.Palette(256), TIEBgr{});
  EXPECT_EQ(indexed.Palette(-1), TIEBgr{});
  TIEBitmap gray(2, 2, ie8Gray);
  EXPECT_EQ(gray.PaletteCount(), 0);
  gray.SetPaletteEntry(0, MakeBgr(9, 9, 9));
  EXPECT_EQ(gray.Palette(0), TIEBgr{});
}

TEST(IEBitmapLayout, NewStorageIsBlack) {
  // Re-allocating the same size would hand back the old, filled block if storage
  // were not cleared.
  TIEBitmap image(64, 64, ie24Bgr);
  // White sets each colour byte to 255, so any byte left over from the old block differs from the
  // expected 0.
  image.Fill(0x00FFFFFF);
  image.Allocate(64, 64, ie24Bgr);
  // A row of 64 pixels is 192 bytes, already a multiple of four, so this loop covers the whole row
  // without any padding.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64 * 3; ++x) ASSERT_EQ(image.ScanLine(y)[x], 0) << x << "," << y;
}

// One row alone would take 3 * 2^30 = 3221225472 bytes, more than a 32-bit int can hold, so the
// size arithmetic is tested along with the allocation. The former 4 x 4 picture is gone after the
// throw; the image does not fall back to it.
TEST(IEBitmapLayout, ImpossibleSizeThrowsAndLeavesImageEmpty) {
  TIEBitmap image(4, 4, ie24Bgr);
  EXPECT_THROW(image.Allocate(1 << 30, 1 << 30, ie24Bgr), std::bad_alloc);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ(image.PixelKind(), ieNoPixels);
  EXPECT_EQ(image.ScanLine(0), nullptr);
}

// --- conversions --------------------------------------------------------------------

struct ConversionCase {
  const char* name;
  TIEPixelKind from;
  int width;
  // Raw bytes of row 0 as they lie in memory: B, G, R for ie24Bgr, low byte first for ie16Gray,
  // and the leftmost pixel in the top bit for ie1Bit.
  std::vector<uint8_t> source;
  TIEPixelKind to;
  // Its length also decides how many bytes are compared, so padding behind the pixels is left out
  // of the check.
  std::vector<uint8_t> expected;
};

// Palette entry 5 of every indexed source is red 30, green 20, blue 10:
// L100 = (630 + 1420 + 80) div 100 = 21; L16 = 5470720 div 1000 = 5470 = 0x155E.
void SetTestPalette(TIEBitmap& image) {
  // The ramp has to be written before entry 5, or it would overwrite that entry with 5, 5, 5.
  // Index 7 keeps its ramp value and serves as the plain gray neighbour in the indexed cases.
  for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, MakeBgr(uint8_t(i), uint8_t(i), uint8_t(i)));
  image.SetPaletteEntry(5, MakeBgr(30, 20, 10));
}

TEST(IEBitmapConvert, IntegerConversionsGiveHandComputedPixels) {
  const std::vector<ConversionCase> cases = {
      {"bgr to gray: L100", ie24Bgr, 2, {10, 20, 30, 255, 255, 255}, ie8Gray, {21, 255}},
      {"bgr to gray16: L16", ie24Bgr, 2, {10, 20, 30, 255, 255, 255}, ie16Gray, {0x5E, 0x15, 0x00, 0xFF}},
      {"gray to bgr", ie8Gray, 2, {77, 0}, ie24Bgr, {77, 77, 77, 0, 0, 0}},
      {"gray to gray16: v * 256", ie8Gray, 2, {77, 255}, ie16Gray, {0x00, 0x4D, 0x00, 0xFF}},
      {"gray16 to gray: high byte", ie16Gray, 2, {0xFF, 0x4D, 0x00, 0x01}, ie8Gray, {0x4D, 0x01}},
      {"gray16 to bgr", ie16Gray, 1, {0xFF, 0x4D}, ie24Bgr, {0x4D, 0x4D, 0x4D}},
      {"gray16 to indexed: v div 256", ie16Gray, 1, {0xFF, 0x4D}, ie8Indexed, {0x4D}},
      {"bits to gray", ie1Bit, 3, {0xA0}, ie8Gray, {255, 0, 255}},
      {"bits to gray16", ie1Bit, 2, {0x80}, ie16Gray, {0xFF, 0xFF, 0x00, 0x00}},
      {"bits to bgr", ie1Bit, 2, {0x40}, ie24Bgr, {0, 0, 0, 255, 255, 255}},
      {"bits to indexed", ie1Bit, 3, {0xA0}, ie8Indexed, {1, 0, 1}},
      {"indexed to bgr", ie8Indexed, 2, {5, 7}, ie24Bgr, {10, 20, 30, 7, 7, 7}},
      {"indexed to gray: L100", ie8Indexed, 2, {5, 7}, ie8Gray, {21, 7}},
      {"indexed to gray16: L16", ie8Indexed, 1, {5}, ie16Gray, {0x5E, 0x15}},
      {"float to gray: half to even", ie32f, 3, FloatBytes({0.5f, 1.0f, 2.0f}), ie8Gray, {128, 255, 255}},
      {"float to gray16", ie32f, 2, FloatBytes({0.5f, -1.0f}), ie16Gray, {0x00, 0x80, 0x00, 0x00}},
      {"float to bgr", ie32f, 1, FloatBytes({0.25f}), ie24Bgr, {64, 64, 64}},
      {"float to indexed", ie32f, 1, FloatBytes({0.25f}), ie8Indexed, {64}},
  };
  for (const ConversionCase& c : cases) {
    TIEBitmap image;
    MakeRow(image, c.from, c.width, c.source);
    // The palette is set after MakeRow because only an image already allocated as ie8Indexed takes
    // entries; on other kinds SetPaletteEntry does nothing.
    if (c.from == ie8Indexed) SetTestPalette(image);
    image.ConvertTo(c.to);
    // Stops here on a wrong kind, since the bytes read below would then be laid out differently
    // and the comparison would mean nothing.
    ASSERT_EQ(image.PixelKind(), c.to) << c.name;
    EXPECT_EQ(image.Width(), c.width) << c.name;
    EXPECT_EQ(RowBytesOf(image, 0, c.expected.size()), c.expected) << c.name;
  }
}

// Float levels run from 0 to 1, so the divisor depends on the source: 51 / 255 = 0.2 for 8-bit
// gray and 65535 / 65535 = 1.0 for 16-bit gray. Colours are weighted without cutting to an
// integer, which is why 21.404 stays where the 8-bit conversion gives 21.
TEST(IEBitmapConvert, FloatTargetsGiveHandComputedLevels) {
  struct Case { const char* name; TIEPixelKind from; std::vector<uint8_t> source; double expected; } cases[] = {
      {"gray", ie8Gray, {51}, 0.2},
      {"gray16", ie16Gray, {0xFF, 0xFF}, 1.0},
      {"bits", ie1Bit, {0x80}, 1.0},
      // (30 * 0.2126 + 20 * 0.7152 + 10 * 0.0722) / 255
      {"bgr", ie24Bgr, {10, 20, 30}, 21.404 / 255},
      {"indexed", ie8Indexed, {5}, 21.404 / 255},
  };
  for (const auto& c : cases) {
    TIEBitmap image;
    MakeRow(image, c.from, 1, c.source);
    if (c.from == ie8Indexed) SetTestPalette(image);
    image.ConvertTo(ie32f);
    EXPECT_NEAR(FloatAt(image, 0), c.expected, 1e-6) << c.name;
  }
}

// With the ramp as palette, an index and its gray level are the same number, so the pixel bytes
// can stay as they are.
TEST(IEBitmapConvert, GrayToIndexedUsesIdentityPalette) {
  TIEBitmap image;
  MakeRow(image, ie8Gray, 4, {0, 17, 128, 255});
  image.ConvertTo(ie8Indexed);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(image.Palette(i), MakeBgr(uint8_t(i), uint8_t(i), uint8_t(i))) << i;
  EXPECT_EQ(RowBytesOf(image, 0, 4), (std::vector<uint8_t>{0, 17, 128, 255}));
}

// Index 0 must be black and index 1 white, since the converted pixels hold the bit values 0 and 1
// themselves.
TEST(IEBitmapConvert, BitsToIndexedPaletteIsBlackThenWhite) {
  TIEBitmap image;
  MakeRow(image, ie1Bit, 2, {0x40});
  image.ConvertTo(ie8Indexed);
  EXPECT_EQ(image.Palette(0), MakeBgr(0, 0, 0));
  EXPECT_EQ(image.Palette(1), MakeBgr(255, 255, 255));
}

TEST(IEBitmapConvert, SameKindAndRoundTripsKeepPixels) {
  TIEBitmap image;
  MakeRow(image, ie8Gray, 3, {1, 2, 250});
  // Kept to compare addresses: equal pixel values alone would not show whether the conversion to
  // the same kind made a new block.
  const uint8_t* before = image.ScanLine(0);
  image.ConvertTo(ie8Gray);
  EXPECT_EQ(image.ScanLine(0), before);  // nothing re-allocated
  // The trip loses nothing because the three float weights add up to 1. Gray 250 becomes 250, 250,
  // 250, then 250 / 255, and rounds back to 250.
  image.ConvertTo(ie24Bgr);
  image.ConvertTo(ie32f);
  image.ConvertTo(ie8Gray);
  EXPECT_EQ(RowBytesOf(image, 0, 3), (std::vector<uint8_t>{1, 2, 250}));
}

// ConvertTo replaces the pixel storage but must leave the alpha plane in place, unlike a plain
// Allocate, which drops it. A single odd value in the last pixel shows that the plane was kept and
// not made anew as opaque.
TEST(IEBitmapConvert, AlphaPlaneSurvivesConversion) {
  TIEBitmap image(3, 2, ie24Bgr);
  image.Fill(0x00102030);
  image.AlphaChannel().ScanLine(1)[2] = 7;
  image.ConvertTo(ie8Gray);
  ASSERT_TRUE(image.HasAlphaChannel());
  EXPECT_EQ(image.AlphaChannel().ScanLine(1)[2], 7);
  EXPECT_EQ(image.AlphaChannel().ScanLine(0)[0], 255);
}

// --- bilevel rules --------------------------------------------------------------------

std::vector<int> BitsOf(TIEBitmap& image, int y) {
  std::vector<int> out;
  const uint8_t* row = image.ScanLine(y);
  // The byte is x / 8 and the bit counts down from the top: pixel 9 is in byte 1 and needs a shift
  // by 6. Stopping at Width keeps padding bits out of the result.
  for (int x = 0; x < image.Width(); ++x) out.push_back((row[x >> 3] >> (7 - (x & 7))) & 1);
  return out;
}

TEST(IEBitmapBilevel, ThresholdSplitsAtTheMean) {
  // Row means 548 div 4 = 137 and 137; T = 137. Pixels >= T are white.
  TIEBitmap image(4, 2, ie8Gray);
  // The second row sits right at the threshold: 137 equals it and turns white, while 136 is one
  // below and turns black.
  const uint8_t rows[2][4] = {{0, 100, 200, 248}, {137, 136, 138, 137}};
  for (int y = 0; y < 2; ++y) std::memcpy(image.ScanLine(y), rows[y], 4);
  image.ConvertTo(ie1Bit);
  EXPECT_EQ(BitsOf(image, 0), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(BitsOf(image, 1), (std::vector<int>{1, 0, 1, 1}));
}

// The threshold is the luminance of the mean colour, compared with the luminance of each pixel. At
// a threshold of 0 the "at or above" rule gets an exception: in {0, 0, 1} the mean is 1 div 3 = 0,
// yet the zeros stay black and only the 1 turns white.
TEST(IEBitmapBilevel, ThresholdCases) {
  struct Case { const char* name; TIEPixelKind kind; int width; std::vector<uint8_t> bytes; std::vector<int> bits; } cases[] = {
      {"pure white stays white", ie24Bgr, 3, std::vector<uint8_t>(9, 255), {1, 1, 1}},
      // T is 0 here: without care every pixel would be "at or above the mean".
      {"pure black stays black", ie24Bgr, 2, std::vector<uint8_t>(6, 0), {0, 0}},
      {"black gray stays black", ie8Gray, 3, {0, 0, 1}, {0, 0, 1}},
      // Three white, one black: T = L100 of (191, 191, 191) = 191.
      {"more white than black", ie24Bgr, 4, {255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255}, {1, 1, 0, 1}},
      // Red (255,0,0): L100 = 53; blue (0,0,255): L100 = 20. Means 127, 0, 127: T = 36.
      {"colours compare by luminance", ie24Bgr, 2, {0, 0, 255, 255, 0, 0}, {1, 0}},
      // High bytes 10, 200: mean 105.
      {"gray16 compares high bytes", ie16Gray, 2, {0xFF, 10, 0x00, 200}, {0, 1}},
      {"float compares round(v * 255)", ie32f, 2, FloatBytes({0.1f, 0.9f}), {0, 1}},
  };
  for (const auto& c : cases) {
    TIEBitmap image;
    MakeRow(image, c.kind, c.width, c.bytes);
    image.ConvertTo(ie1Bit);
    EXPECT_EQ(BitsOf(image, 0), c.bits) << c.name;
  }
}

// A pixel turns white when its matrix entry is below its level, which is gray div 4, so 132 gives
// 33. The entries 0..63 each occur once per 8 x 8 tile, so a flat level L makes exactly L white
// pixels. The first matrix index is x; swapping the two would exchange the white and black pixels
// of the level 33 case.
TEST(IEBitmapBilevel, OrderedDitherFollowsTheMatrixWithXFirst) {
  struct Case { uint8_t gray; int whites; std::vector<std::pair<int, int>> white, black; } cases[] = {
      {0, 0, {}, {{0, 0}}},
      // Level 63: only the entry 63 at x = 7, y = 0 stays black.
      {255, 63, {{0, 0}, {7, 1}}, {{7, 0}}},
      // Level 33: M[0][1] = 32 is below it, M[1][0] = 48 is not.
      {132, 33, {{0, 1}, {0, 0}}, {{1, 0}}},
      {128, 32, {{0, 0}}, {{0, 1}}},
  };
  for (const auto& c : cases) {
    // Sixteen by sixteen holds two tiles each way, enough to count whole tiles and to compare a
    // pixel with the one eight further right and eight lower.
    TIEBitmap image(16, 16, ie8Gray);
    image.Fill(c.gray);
    // The method must be chosen before ConvertTo, which reads it while reducing to one bit. The
    // threshold tests leave it alone and so get the mean rule.
    image.BWConversion = ieBwOrderedDither;
    image.ConvertTo(ie1Bit);
    int whites = 0;
    for (int y = 0; y < 8; ++y)
      for (int v : BitsOf(image, y)) whites += v;
    EXPECT_EQ(whites, c.whites * 2) << int(c.gray);  // 16 wide: two tiles per row band
    for (auto [x, y] : c.white) EXPECT_EQ(BitsOf(image, y)[size_t(x)], 1) << int(c.gray) << " at " << x << "," << y;
    for (auto [x, y] : c.black) EXPECT_EQ(BitsOf(image, y)[size_t(x)], 0) << int(c.gray) << " at " << x << "," << y;
    // The pattern repeats every 8 pixels both ways.
    EXPECT_EQ(BitsOf(image, 3)[1], BitsOf(image, 11)[9]);
  }
}

// All three sources are scaled so that gray 132 meets the matrix as level 33: 132 * 100 div 400 =
// 33, 0x8400 div 1024 = 33792 div 1024 = 33, and 132 div 4 = 33. That level separates the entries
// 32 and 48, so a wrong divisor tends to flip one of the two pixels.
TEST(IEBitmapBilevel, DitherInputsPerKind) {
  // Each source gives level 33 at (0,1) -> white, and (1,0) black (M = 48).
  struct Case { const char* name; TIEPixelKind kind; std::vector<uint8_t> pixel; } cases[] = {
      {"bgr (R21+G71+B8) div 400", ie24Bgr, {132, 132, 132}},
      {"gray16 v div 1024", ie16Gray, {0x00, 0x84}},
      {"float round(v * 255) div 4", ie32f, FloatBytes({132.0f / 255})},
  };
  for (const auto& c : cases) {
    TIEBitmap image(2, 2, c.kind);
    const size_t bytes = c.pixel.size();
    // Each pixel gets the same value, so any difference between the two checked pixels comes from
    // the matrix alone.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) std::memcpy(image.ScanLine(y) + x * bytes, c.pixel.data(), bytes);
    image.BWConversion = ieBwOrderedDither;
    image.ConvertTo(ie1Bit);
    EXPECT_EQ(BitsOf(image, 1)[0], 1) << c.name;
    EXPECT_EQ(BitsOf(image, 0)[1], 0) << c.name;
  }
}

// --- fill, rectangles and canvas ------------------------------------------------------

TEST(IEBitmapFill, ValuesAndAlphaFull) {
  // Values are rounded half to even and then stored, so 254.6 becomes 255 and 12.5 becomes 12. For
  // one bit, 0.5 already counts as set, and the full first byte at a width of 3 shows that unused
  // bits are filled too. The flag is true only when the value stored is the largest of the kind.
  struct Case { TIEPixelKind kind; double value; std::vector<uint8_t> first; bool full; } cases[] = {
      {ie1Bit, 0.5, {0xFF}, true},
      {ie1Bit, 0.0, {0x00}, false},
      {ie8Gray, 254.6, {255}, true},
      {ie8Gray, 12.5, {12}, false},
      {ie16Gray, 65535, {0xFF, 0xFF}, true},
      {ie16Gray, 258, {0x02, 0x01}, false},
      {ie24Bgr, 0x00112233, {0x11, 0x22, 0x33}, false},  // TColor 0x00BBGGRR -> B, G, R
      {ie24Bgr, 0x00FFFFFF, {255, 255, 255}, true},
  };
  for (const auto& c : cases) {
    TIEBitmap image(3, 2, c.kind);
    image.Fill(c.value);
    EXPECT_EQ(RowBytesOf(image, 1, c.first.size()), c.first) << c.kind << " " << c.value;
    EXPECT_EQ(image.AlphaFull(), c.full) << c.kind << " " << c.value;
  }
  // Floats are tested apart from the table, as their full level is 1.0 and the value is read back
  // as a float.
  TIEBitmap f(2, 1, ie32f);
  f.Fill(1.0);
  EXPECT_EQ(FloatAt(f, 1), 1.0f);
  EXPECT_TRUE(f.AlphaFull());
}

// Both corners belong to the rectangle. Columns -5..1 and rows 1..10 are cut to columns 0..1 and
// rows 1..2, which makes two pixels in each of two rows.
TEST(IEBitmapFill, FillRectIsClipped) {
  TIEBitmap image(4, 3, ie8Gray);
  image.Fill(0);
  image.FillRect(-5, 1, 1, 10, 9);
  EXPECT_EQ(RowBytesOf(image, 0, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(RowBytesOf(image, 1, 4), (std::vector<uint8_t>{9, 9, 0, 0}));
  EXPECT_EQ(RowBytesOf(image, 2, 4), (std::vector<uint8_t>{9, 9, 0, 0}));
  TIEBitmap bits(10, 1, ie1Bit);
  bits.Fill(0);
  // Columns 3 to 8 are six bits that cross from the first byte into the second, so both a partial
  // first byte and a partial last byte are written.
  bits.FillRect(3, 0, 8, 0, 1);
  EXPECT_EQ(BitsOf(bits, 0), (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1, 1, 0}));
}

TEST(IEBitmapCanvas, CopyRectClipsAndConvertsBits) {
  TIEBitmap source(4, 4, ie8Gray);
  // Each value names its own position: 23 is row 2, column 3, so the expected rows show directly
  // which source pixel landed where.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source.ScanLine(y)[x] = uint8_t(y * 10 + x);
  struct Case { int sx, sy, w, h, dx, dy; std::vector<std::vector<uint8_t>> rows; } cases[] = {
      {0, 0, 2, 2, 1, 1, {{0, 0, 0}, {0, 0, 1}, {0, 10, 11}}},
      // A negative destination moves the source origin by the same amount.
      {0, 0, 4, 4, -2, -1, {{12, 13, 0}, {22, 23, 0}, {32, 33, 0}}},
      // Cut to the destination's size.
      {1, 1, 10, 10, 0, 0, {{11, 12, 13}, {21, 22, 23}, {31, 32, 33}}},
      {3, 3, 5, 5, 2, 2, {{0, 0, 0}, {0, 0, 0}, {0, 0, 33}}},
  };
  for (const auto& c : cases) {
    TIEBitmap dest(3, 3, ie8Gray);
    dest.Fill(0);
    source.CopyRect(dest, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(RowBytesOf(dest, y, 3), c.rows[size_t(y)]) << c.sx << "," << c.dx << " row " << y;
  }
  TIEBitmap bits(3, 1, ie1Bit);
  bits.ScanLine(0)[0] = 0xA0;
  TIEBitmap rgb(3, 1, ie24Bgr);
  // The low byte of a colour value is red, so this fills the pixels with B, G, R = 0, 0, 0x80. The
  // third pixel is outside the copied area and must keep it.
  rgb.Fill(0x000080);
  // Starting at column 1, the source bits are 0 and 1, which become a black and a white pixel. No
  // palette or copy of the source is needed, since a bit has just these two colours.
  bits.CopyRect(rgb, 1, 0, 2, 1, 0, 0);
  EXPECT_EQ(RowBytesOf(rgb, 0, 9), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 0, 0, 0x80}));
  TIEBitmap other(3, 1, ie8Gray);
  other.Fill(5);
  rgb.CopyRect(other, 0, 0, 3, 1, 0, 0);  // no such combination: nothing copied
  EXPECT_EQ(RowBytesOf(other, 0, 3), (std::vector<uint8_t>{5, 5, 5}));
}

// The copy starts at bit 3 and lands at bit 5, so neither end is on a byte boundary and the bits
// have to move by two places within the bytes. A destination full of ones shows both the copied
// zeros and any damage to the neighbours.
TEST(IEBitmapCanvas, CopyRectKeepsBitsExact) {
  TIEBitmap source(16, 1, ie1Bit);
  source.ScanLine(0)[0] = 0b10110010;
  source.ScanLine(0)[1] = 0b01000001;
  TIEBitmap dest(16, 1, ie1Bit);
  dest.Fill(1);
  source.CopyRect(dest, 3, 0, 7, 1, 5, 0);
  // Source bits 3..9 = 1 0 0 1 0 0 1 at destination 5..11.
  EXPECT_EQ(BitsOf(dest, 0), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1}));
}

// A copy within one picture whose two areas overlap must come out as a copy taken from a
// separate copy of the picture: rows copied in the wrong order would read rows already
// overwritten. Every row differs, so a row read twice shows.
TEST(IEBitmapCanvas, OverlappingCopyWithinOnePictureActsAsThroughASeparateCopy) {
  struct Case {
    const char* what;
    TIEPixelKind kind;
    TIEStorageLocation where;
    int sx, sy, w, h, dx, dy;
  } cases[] = {
      {"down and right", ie8Gray, ieInMemory, 1, 1, 9, 6, 3, 2},
      {"up and left", ie8Gray, ieInMemory, 3, 2, 9, 6, 1, 1},
      {"one row down", ie24Bgr, ieInMemory, 0, 0, 12, 7, 0, 1},
      {"one row up", ie24Bgr, ieInMemory, 0, 1, 12, 7, 0, 0},
      {"right within the rows", ie16Gray, ieInMemory, 0, 2, 10, 3, 2, 2},
      {"left within the rows", ie16Gray, ieInMemory, 2, 2, 10, 3, 0, 2},
      {"bits down and right", ie1Bit, ieInMemory, 1, 1, 13, 6, 4, 2},
      {"bits up and left", ie1Bit, ieInMemory, 4, 2, 13, 6, 1, 1},
      {"temporary file, down", ie24Bgr, ieTempFile, 2, 0, 8, 6, 1, 2},
      {"temporary file, up", ie24Bgr, ieTempFile, 1, 2, 8, 6, 2, 0},
  };
  constexpr int kWidth = 14, kHeight = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIEBitmap picture;
    // The location and the minimum size are set before Allocate, because the storage is chosen
    // when it is made. With the minimum at 0, even this small picture goes to a file.
    if (c.where == ieTempFile) {
      picture.SetMinFileSize(0);
      picture.MoveToLocation(ieTempFile);
    }
    picture.Allocate(kWidth, kHeight, c.kind);
    // Without this check a picture that quietly stayed in memory would pass, and the file cases
    // would test nothing new.
    ASSERT_EQ(picture.Location(), c.where);
    // The pattern fills the padding as well, since the rows are compared over their full length at
    // the end. The first bytes of the nine rows are 1, 30, 59 and so on up to 233, all different.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < picture.RowBytes(); ++x) picture.ScanLine(y)[x] = uint8_t(1 + y * 29 + x * 7);
    // The reference result uses two pictures with the same pixels, one read and one written, so
    // overlap cannot affect it. Both have to be taken before the picture is changed by the copy
    // under test.
    TIEBitmap separate, expected;
    separate.Assign(picture);
    expected.Assign(picture);
    separate.CopyRect(expected, c.sx, c.sy, c.w, c.h, c.dx, c.dy);

    picture.CopyRect(picture, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    const size_t rowBytes = size_t(picture.RowBytes());
    for (int y = 0; y < kHeight; ++y)
      EXPECT_EQ(RowBytesOf(picture, y, rowBytes), RowBytesOf(expected, y, rowBytes)) << "row " << y;
  }
}

// 2 x 2 picture {1, 2 / 3, 4} placed on a 4 x 3 canvas filled with 9.
TEST(IEBitmapCanvas, ResizePlacements) {
  // The two placement numbers are 0 for left or top, 1 for the middle and 2 for right or bottom.
  // The shift is the difference of the sizes, halved for the middle. Going from 2 to 1 with
  // placement 2 shifts by -1, which leaves the pixel holding 4.
  struct Case { int w, h, hp, vp; std::vector<std::vector<uint8_t>> rows; } cases[] = {
      {4, 3, 0, 0, {{1, 2, 9, 9}, {3, 4, 9, 9}, {9, 9, 9, 9}}},
      {4, 3, 1, 1, {{9, 1, 2, 9}, {9, 3, 4, 9}, {9, 9, 9, 9}}},  // (3 - 2) / 2 = 0 rows, 1 column
      {4, 3, 2, 2, {{9, 9, 9, 9}, {9, 9, 1, 2}, {9, 9, 3, 4}}},
      // Shrinking keeps the part the placement names.
      {1, 1, 0, 0, {{1}}},
      {1, 1, 2, 2, {{4}}},
      {1, 2, 2, 0, {{2}, {4}}},
  };
  for (const auto& c : cases) {
    TIEBitmap image(2, 2, ie8Gray);
    image.ScanLine(0)[0] = 1;
    image.ScanLine(0)[1] = 2;
    image.ScanLine(1)[0] = 3;
    image.ScanLine(1)[1] = 4;
    // The first call creates the plane with 255 in each pixel, so only the pixel that holds 1
    // stands out with 100.
    image.AlphaChannel().ScanLine(0)[0] = 100;
    // The 9 fills uncovered picture pixels and the 0 uncovered alpha pixels. As 9 does not occur
    // in the picture, the check below can tell filled pixels by their value.
    image.Resize(c.w, c.h, 9, 0, c.hp, c.vp);
    ASSERT_EQ(image.Width(), c.w);
    ASSERT_EQ(image.Height(), c.h);
    ASSERT_EQ(image.AlphaChannel().Width(), c.w);
    ASSERT_EQ(image.AlphaChannel().Height(), c.h);
    for (int y = 0; y < c.h; ++y) {
      EXPECT_EQ(RowBytesOf(image, y, size_t(c.w)), c.rows[size_t(y)]) << c.w << "x" << c.h << " " << c.hp << c.vp;
      // The alpha plane moves the same way: the pixel that holds 1 has alpha 100,
      // uncovered pixels the alpha fill 0, the rest 255.
      for (int x = 0; x < c.w; ++x) {
        const uint8_t v = c.rows[size_t(y)][size_t(x)];
        const int expected = v == 1 ? 100 : (v == 9 ? 0 : 255);
        EXPECT_EQ(image.AlphaChannel().ScanLine(y)[x], expected) << x << "," << y;
      }
    }
  }
}

// Byte 0 of row 2 is 2 * 16 = 32, so the six bytes 32..37 are its first two pixels. Rows must stay
// at the top when the height grows, although the block is stored from the bottom up.
TEST(IEBitmapCanvas, SetWidthAndHeightKeepTopLeft) {
  TIEBitmap image(3, 3, ie24Bgr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x) image.ScanLine(y)[x] = uint8_t(y * 16 + x);
  // Called for its effect: it creates the plane, so that the two size changes have a plane to
  // bring along.
  image.AlphaChannel();
  image.SetWidth(2);
  image.SetHeight(5);
  EXPECT_EQ(image.Width(), 2);
  EXPECT_EQ(image.Height(), 5);
  EXPECT_EQ(image.AlphaChannel().Width(), 2);
  EXPECT_EQ(image.AlphaChannel().Height(), 5);
  EXPECT_EQ(RowBytesOf(image, 2, 6), (std::vector<uint8_t>{32, 33, 34, 35, 36, 37}));
  EXPECT_EQ(RowBytesOf(image, 0, 6), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
}

TEST(IEBitmapCanvas, ResizeKeepsPalette) {
  TIEBitmap image(2, 2, ie8Indexed);
  image.SetPaletteEntry(3, MakeBgr(1, 2, 3));
  image.Resize(4, 4, 0, 255, 0, 0);
  EXPECT_EQ(image.Palette(3), MakeBgr(1, 2, 3));
}

// --- alpha and masks ------------------------------------------------------------------

TEST(IEBitmapAlpha, PlaneIsCreatedOpaqueAndRemovable) {
  TIEBitmap image(5, 4, ie24Bgr);
  EXPECT_FALSE(image.HasAlphaChannel());
  // The plane is made on the first call and belongs to the image; HasAlphaChannel only asks and
  // creates nothing. The reference is no longer used once RemoveAlphaChannel has been called.
  TIEBitmap& alpha = image.AlphaChannel();
  EXPECT_TRUE(image.HasAlphaChannel());
  EXPECT_TRUE(alpha.IsAlphaChannel());
  EXPECT_EQ(alpha.PixelKind(), ie8Gray);
  EXPECT_EQ(alpha.Width(), 5);
  EXPECT_EQ(alpha.Height(), 4);
  EXPECT_TRUE(alpha.AlphaFull());
  EXPECT_EQ(alpha.ScanLine(3)[4], 255);
  image.RemoveAlphaChannel();
  EXPECT_FALSE(image.HasAlphaChannel());
  // Makes a new plane after the removal, so that the Allocate below has one to drop.
  image.AlphaChannel();
  image.Allocate(2, 2, ie8Gray);
  EXPECT_FALSE(image.HasAlphaChannel());  // re-allocation drops the plane
}

// The depth of the mask decides the kind of the plane, and the way back restores the same depth.
// One transparent pixel is enough to clear the full flag on both sides.
TEST(IEBitmapAlpha, MaskRoundTrips) {
  for (int bits : {1, 8}) {
    TIEMask mask;
    mask.AllocateMask(10, 3, bits);
    mask.FillMask(bits == 1 ? 1 : 255);
    mask.SetMaskPixel(9, 2, 0);
    TIEBitmap image(10, 3, ie24Bgr);
    TIEBitmap& alpha = image.AlphaChannel();
    alpha.MaskToAlpha(&mask);
    EXPECT_EQ(alpha.PixelKind(), bits == 1 ? ie1Bit : ie8Gray);
    EXPECT_FALSE(alpha.AlphaFull());
    TIEMask back;
    alpha.AlphaToMask(back);
    EXPECT_EQ(back.BitsPerPixel(), bits);
    EXPECT_EQ(back.GetMaskPixel(9, 2), 0);
    EXPECT_EQ(back.GetMaskPixel(8, 2), bits == 1 ? 1 : 255);
    // The bounds are inclusive and still span the whole mask although pixel (9, 2) is zero,
    // because column 9 and row 2 hold other pixels that are set.
    EXPECT_EQ(back.MaskBounds().left, 0);
    EXPECT_EQ(back.MaskBounds().right, 9);
    EXPECT_EQ(back.MaskBounds().bottom, 2);
    EXPECT_FALSE(back.MaskFull());
  }
  TIEBitmap image(2, 2, ie24Bgr);
  image.AlphaChannel().ScanLine(0)[0] = 0;
  // A null mask means no transparency at all: the plane turns opaque again and the zero written
  // just before is gone.
  image.AlphaChannel().MaskToAlpha(nullptr);
  EXPECT_EQ(image.AlphaChannel().ScanLine(0)[0], 255);
  EXPECT_TRUE(image.AlphaChannel().AlphaFull());
}

// A new mask starts with its left bound at INT32_MAX, so that the first set pixel always becomes
// the new minimum. Later pixels widen the box, here to 5..12 by 2..7, with both ends inside.
TEST(IEMask, BoundsFullAndOutsideAccess) {
  TIEMask mask;
  mask.AllocateMask(20, 10, 8);
  EXPECT_EQ(mask.RowBytes(), 20);
  EXPECT_EQ(mask.MaskBounds().left, INT32_MAX);
  // The flag is set by hand on an empty mask. Writing 255 leaves it alone, while 128 is not fully
  // opaque and clears it.
  mask.SetMaskFull(true);
  mask.SetMaskPixel(5, 2, 255);
  EXPECT_TRUE(mask.MaskFull());
  mask.SetMaskPixel(12, 7, 128);
  EXPECT_FALSE(mask.MaskFull());
  mask.SetMaskPixel(30, 30, 1);  // ignored
  mask.SetMaskPixel(1, 1, 0);    // zero does not widen
  const TIEMask::Rect r = mask.MaskBounds();
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(r.bottom, 7);
  EXPECT_EQ(mask.GetMaskPixel(12, 7), 128);
  EXPECT_EQ(mask.GetMaskPixel(-1, 0), 0);
  EXPECT_EQ(mask.GetMaskPixel(20, 0), 0);
  TIEMask bits;
  // At one bit, 33 pixels need 8 bytes per row. Pixel 32 is the first of the fifth byte, so it
  // shows as 0x80 at offset 4.
  bits.AllocateMask(33, 2, 1);
  EXPECT_EQ(bits.RowBytes(), 8);
  bits.SetMaskPixel(32, 1, 1);
  EXPECT_EQ(bits.MaskScanLine(1)[4], 0x80);
  EXPECT_EQ(bits.GetMaskPixel(32, 1), 1);
}

// --- platform bitmaps -----------------------------------------------------------------

TEST(IEBitmapPlatform, PlatformLocationKinds) {
  TIEBitmap image;
  // Chosen before Allocate, so the picture is created in a platform bitmap from the start. These
  // have no 16-bit gray, and ie16Gray is reduced to ie8Gray without an error, while ie32f is
  // refused.
  image.MoveToLocation(ieTBitmap);
  image.Allocate(4, 3, ie16Gray);
  EXPECT_EQ(image.Location(), ieTBitmap);
  EXPECT_EQ(image.PixelKind(), ie8Gray);
  ASSERT_NE(image.PlatformBitmap(), nullptr);
  EXPECT_EQ(image.PlatformBitmap()->BitsPerPixel(), 8);
  // EXPECT_THROW would check only the type; the catch block is needed to compare the message text
  // too.
  try {
    image.Allocate(4, 3, ie32f);
    FAIL() << "ie32f accepted in a platform bitmap";
  } catch (const EIEException& e) {
    EXPECT_STREQ(e.what(), "ie32f pixel format not allowed when Location=ieTBitmap");
  }
  // The image must remain usable after the refused Allocate. It also gives the refused conversion
  // below a picture that has to stay as it is.
  image.Allocate(2, 2, ie24Bgr);
  EXPECT_THROW(image.ConvertTo(ie32f), EIEException);
  EXPECT_EQ(image.PixelKind(), ie24Bgr);  // refused before anything changed
}

TEST(IEBitmapPlatform, AttachedBitmapRowsAndResizes) {
  // The image only borrows this bitmap, so it is declared first and thereby destroyed last.
  TIEPlatformBitmap bitmap(3, 2, TPlatformPixelFormat::pf24bit);
  TIEBitmap image;
  image.AttachPlatformBitmap(&bitmap);
  EXPECT_EQ(image.Location(), ieTBitmap);
  EXPECT_EQ(image.PixelKind(), ie24Bgr);
  // Equal addresses show that attaching makes no copy: writes through the image are writes to the
  // bitmap.
  EXPECT_EQ(image.ScanLine(1), bitmap.ScanLine(1));
  image.ScanLine(0)[0] = 42;
  EXPECT_EQ(bitmap.ScanLine(0)[0], 42);
  // The platform bitmap changes under the image: the row cache follows.
  bitmap.SetFormatAndSize(TPlatformPixelFormat::pf8bit, 5, 7);
  // Size and kind are taken from the bitmap as it is now, not from the moment of attaching. An
  // 8-bit bitmap with no further information counts as ie8Indexed.
  EXPECT_EQ(image.Width(), 5);
  EXPECT_EQ(image.Height(), 7);
  EXPECT_EQ(image.PixelKind(), ie8Indexed);
  EXPECT_EQ(image.ScanLine(6), bitmap.ScanLine(6));
  image.AlphaChannel();
  // The plane is kept in ordinary memory even when the picture itself lives in a platform bitmap.
  EXPECT_EQ(image.AlphaChannel().Location(), ieInMemory);
  // Re-allocating the borrowed bitmap as gray replaces a picture's palette by the ramp.
  image.SetPaletteEntry(5, MakeBgr(200, 0, 0));
  EXPECT_EQ(bitmap.Palette()[5], MakeBgr(200, 0, 0));
  // The borrowed bitmap is resized in place and not replaced. Eight bits can mean gray or indexed,
  // so the image has to remember that it asked for gray, and the palette must hold the ramp for
  // the colours to show correctly.
  image.Allocate(2, 2, ie8Gray);
  EXPECT_EQ(image.PlatformBitmap(), &bitmap);
  EXPECT_EQ(bitmap.Palette()[5], MakeBgr(5, 5, 5));
  EXPECT_EQ(image.PixelKind(), ie8Gray);
}

TEST(IEBitmapPlatform, ConversionsChangePixelsInPlatformBitmaps) {
  TIEBitmap image;
  image.MoveToLocation(ieTBitmap);
  image.Allocate(2, 1, ie24Bgr);
  // The temporary vector lives until the end of the full statement, so its data is still valid
  // during the copy.
  std::memcpy(image.ScanLine(0), std::vector<uint8_t>{10, 20, 30, 255, 255, 255}.data(), 6);
  image.ConvertTo(ie8Gray);
  EXPECT_EQ(image.Location(), ieTBitmap);
  EXPECT_EQ(RowBytesOf(image, 0, 2), (std::vector<uint8_t>{21, 255}));
  // The two gray pixels are 21 and 255, with a mean of 276 div 2 = 138, so the first turns black
  // and the second white.
  image.ConvertTo(ie1Bit);
  EXPECT_EQ(image.PlatformBitmap()->BitsPerPixel(), 1);
  EXPECT_EQ(BitsOf(image, 0), (std::vector<int>{0, 1}));
}

// Kinds that a platform bitmap lacks are reduced to 8 bits: 0x1234 keeps its high byte 0x12, and
// 0.5 becomes 128. Gray results need the ramp as palette and one-bit results need black and white,
// or the same pixel values would show other colours.
TEST(IEBitmapPlatform, CopyToPlatformBitmap) {
  struct Case { TIEPixelKind kind; std::vector<uint8_t> pixel; int bits; uint8_t first; } cases[] = {
      {ie16Gray, {0x34, 0x12}, 8, 0x12},
      {ie32f, FloatBytes({0.5f}), 8, 128},
      {ie8Gray, {77}, 8, 77},
      {ie24Bgr, {1, 2, 3}, 24, 1},
      {ie1Bit, {0x80}, 1, 0x80},
  };
  for (const auto& c : cases) {
    TIEBitmap image;
    MakeRow(image, c.kind, 1, c.pixel);
    TIEPlatformBitmap out;
    image.CopyToPlatformBitmap(out);
    EXPECT_EQ(out.BitsPerPixel(), c.bits) << c.kind;
    EXPECT_EQ(out.ScanLine(0)[0], c.first) << c.kind;
    if (c.bits == 8) EXPECT_EQ(out.Palette()[200], MakeBgr(200, 200, 200));
    if (c.bits == 1) EXPECT_EQ(out.Palette()[1], MakeBgr(255, 255, 255));
  }
}

// The caller's block must use the same row padding and order as the image. Five gray pixels take 8
// bytes, so the second byte of the top row is at 8 + 1 = 9.
TEST(IEBitmapPlatform, PixelBlockIsBorrowed) {
  std::vector<uint8_t> block(8 * 2, 0);
  block[0] = 5;  // bottom row first
  {
    TIEBitmap image;
    image.AttachPixelBlock(block.data(), 5, 2, ie8Gray);
    EXPECT_EQ(image.RowBytes(), 8);
    EXPECT_EQ(image.ScanLine(1)[0], 5);
    image.ScanLine(0)[1] = 6;
  }
  EXPECT_EQ(block[9], 6);  // still ours after the image is gone
}

// --- copying --------------------------------------------------------------------------

TEST(IEBitmapAssign, CopiesEverythingButLocation) {
  TIEBitmap source(3, 2, ie8Indexed);
  source.SetPaletteEntry(4, MakeBgr(9, 8, 7));
  source.ScanLine(1)[2] = 4;
  source.BWConversion = ieBwOrderedDither;
  source.AlphaChannel().ScanLine(0)[0] = 3;
  TIEBitmap dest;
  // The target lives in a platform bitmap while the source is in memory, so a location copied by
  // mistake would show.
  dest.MoveToLocation(ieTBitmap);
  dest.Assign(source);
  EXPECT_EQ(dest.Location(), ieTBitmap);
  EXPECT_EQ(dest.PixelKind(), ie8Indexed);
  EXPECT_EQ(dest.Palette(4), MakeBgr(9, 8, 7));
  // The palette exists both in the image and in the platform bitmap, and Assign has to fill both.
  EXPECT_EQ(dest.PlatformBitmap()->Palette()[4], MakeBgr(9, 8, 7));
  EXPECT_EQ(dest.ScanLine(1)[2], 4);
  EXPECT_EQ(dest.BWConversion, ieBwOrderedDither);
  ASSERT_TRUE(dest.HasAlphaChannel());
  EXPECT_EQ(dest.AlphaChannel().ScanLine(0)[0], 3);
  // An alpha plane never gets a plane of its own.
  TIEBitmap& plane = dest.AlphaChannel();
  // The source has a plane, but the target is itself a plane, so only the pixels are taken over.
  plane.Assign(source);
  EXPECT_FALSE(plane.HasAlphaChannel());
}

// The source belongs to the target here. Assign must have read the pixels before it drops its old
// alpha plane, or it would read storage that is already freed.
TEST(IEBitmapAssign, FromOwnAlphaPlane) {
  TIEBitmap image(3, 2, ie24Bgr);
  image.AlphaChannel().ScanLine(1)[1] = 9;
  image.Assign(image.AlphaChannel());
  EXPECT_EQ(image.PixelKind(), ie8Gray);
  EXPECT_EQ(image.ScanLine(1)[1], 9);
  EXPECT_FALSE(image.HasAlphaChannel());
}

// This class takes only ie1Bit and ie24Bgr. Another kind does not throw but leaves ieNoPixels, so
// callers have to look at the kind after Allocate. Nine colour pixels are 27 bytes, padded to 28.
TEST(IEDibbitmap, OnlyBitsAndColour) {
  TIEDibbitmap dib;
  dib.Allocate(4, 4, ie8Gray);
  EXPECT_EQ(dib.PixelKind(), ieNoPixels);
  dib.Allocate(9, 2, ie24Bgr);
  EXPECT_EQ(dib.PixelKind(), ie24Bgr);
  EXPECT_EQ(dib.RowBytes(), 28);
  dib.ScanLine(1)[0] = 17;
  TIEDibbitmap other;
  other.Assign(dib);
  EXPECT_EQ(other.Width(), 9);
  EXPECT_EQ(other.ScanLine(1)[0], 17);
  TIEBitmap image;
  // A TIEBitmap can take its pixels from this class as well, so the two work together through the
  // same Assign call.
  image.Assign(dib);
  EXPECT_EQ(image.PixelKind(), ie24Bgr);
  EXPECT_EQ(image.ScanLine(1)[0], 17);
}

// Asking again for the same size and depth keeps the block and its contents, which saves work in
// loops. It also means that Allocate does not promise cleared pixels here, unlike a TIEBitmap.
TEST(IEWorkBitmap, ReallocatesOnlyOnChange) {
  TIEWorkBitmap work;
  work.Allocate(10, 4, 24);
  EXPECT_EQ(work.RowBytes(), 32);
  uint8_t* bits = work.Bits();
  work.ScanLine(0)[0] = 1;
  work.Allocate(10, 4, 24);
  EXPECT_EQ(work.Bits(), bits);
  EXPECT_EQ(work.ScanLine(0)[0], 1);
  EXPECT_EQ(work.ScanLine(0) - work.ScanLine(3), 3 * 32);
}

}  // namespace
}  // namespace velmora
