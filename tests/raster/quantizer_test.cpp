// Palette reduction: exact colours, gray ramps, indexed sources, variance split, NeuQuant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "raster/iebitmap.h"
#include "raster/iequantizer.h"
#include "raster/ie_resample.h"

namespace velmora {
namespace {

// A picture whose pixel i (row order) has colour ColorOf(i % distinct).
TIEBgr ColorOf(int i) { return MakeBgr(uint8_t(i * 37 % 256), uint8_t(i * 11 % 256), uint8_t(i / 2 + 1)); }

// The colours of ColorOf stay different for the counts used here: blue changes with each pair of
// numbers, and red differs within the pair. The picture needs at least as many pixels as colours,
// or some never appear.
void DistinctColours(TIEBitmap& image, int width, int height, int distinct) {
  image.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const TIEBgr c = ColorOf((y * width + x) % distinct);
      // Copies the structure straight into the row, which relies on its members lying in memory as
      // blue, green, red.
      std::memcpy(row + x * 3, &c, 3);
    }
  }
}

// Smooth colourful picture with deterministic noise.
void Colourful(TIEBitmap& image, int width, int height) {
  image.Allocate(width, height, ie24Bgr);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // A fixed seed and unsigned arithmetic, which wraps by definition, give the same picture on
      // each run, so the error limits in the tests can be tight.
      seed = seed * 1103515245 + 12345;
      const int noise = int((seed >> 16) % 9) - 4;
      row[x * 3 + 0] = uint8_t(std::clamp(x * 255 / width + noise, 0, 255));
      row[x * 3 + 1] = uint8_t(std::clamp(y * 255 / height + noise, 0, 255));
      // Red takes the noise with the opposite sign, so the channels do not move together and the
      // picture has far more colours than a palette holds.
      row[x * 3 + 2] = uint8_t(std::clamp((x + y) * 255 / (width + height) - noise, 0, 255));
    }
  }
}

// Gives the mean absolute error per channel, in levels of 0..255. The source must be ie24Bgr,
// since the pointer moves on by three bytes, and the palette must have 256 entries.
double MeanError(TIEBitmap& source, const TIEQuantizer& q, const TIEBgr* palette, int colours) {
  double sum = 0;
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* p = source.ScanLine(y);
    for (int x = 0; x < source.Width(); ++x, p += 3) {
      const TIEBgr c{p[0], p[1], p[2]};
      const int index = q.ColorIndex(c);
      EXPECT_GE(index, 0);
      EXPECT_LT(index, colours);
      // The index has been checked above, but EXPECT does not stop the test, so the clamp keeps a
      // bad index from reading past the palette.
      const TIEBgr e = palette[std::clamp(index, 0, 255)];
      sum += std::abs(e.r - c.r) + std::abs(e.g - c.g) + std::abs(e.b - c.b);
    }
  }
  return sum / (3.0 * source.Width() * source.Height());
}

// With 200 colours in 256 places nothing has to be merged. Pixel i has colour i % 200, and
// numbering by first appearance makes that the index as well.
TEST(Quantizer, FewColoursAreKeptExactlyInOrderOfFirstAppearance) {
  TIEBitmap image;
  DistinctColours(image, 50, 12, 200);  // 600 pixels, 200 colours repeated
  image.ConvertTo(ie8Indexed);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(image.Palette(i), ColorOf(i)) << i;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(image.ScanLine(y)[x], (y * 50 + x) % 200);
}

// An exact palette answers -1 for a colour it does not hold instead of giving the nearest one, so
// callers must check the result before using it as an index.
TEST(Quantizer, ExactLookupMissesUnknownColours) {
  TIEBitmap image;
  DistinctColours(image, 10, 1, 10);
  TIEBgr palette[256] = {};
  const TIEQuantizer q(image, 16, -1, palette);
  EXPECT_EQ(q.UsedMethod(), TIEQuantizer::Method::Exact);
  EXPECT_EQ(q.ColorIndex(ColorOf(7)), 7);
  EXPECT_EQ(q.ColorIndex(MakeBgr(1, 255, 254)), -1);
}

// Exact is used whenever the colours fit. Otherwise 128 or more requested colours lead to NeuQuant
// and fewer to the variance split; the pairs at 128 and 127 pin that border.
TEST(Quantizer, PathsByColourCount) {
  struct Case { int distinct, colours; TIEQuantizer::Method method; } cases[] = {
      {200, 256, TIEQuantizer::Method::Exact},
      {300, 256, TIEQuantizer::Method::NeuQuant},
      {300, 128, TIEQuantizer::Method::NeuQuant},
      {300, 127, TIEQuantizer::Method::VarianceSplit},
      {16, 16, TIEQuantizer::Method::Exact},
  };
  for (const auto& c : cases) {
    TIEBitmap image;
    DistinctColours(image, 60, 20, c.distinct);
    TIEBgr palette[256] = {};
    const TIEQuantizer q(image, c.colours, -1, palette);
    EXPECT_EQ(q.UsedMethod(), c.method) << c.distinct << " colours into " << c.colours;
  }
}

TEST(Quantizer, NeuQuantPaletteFitsThePicture) {
  TIEBitmap image;
  Colourful(image, 120, 90);
  TIEBgr palette[256] = {};
  const TIEQuantizer q(image, 256, -1, palette);
  ASSERT_EQ(q.UsedMethod(), TIEQuantizer::Method::NeuQuant);
  // The untrained gray ramp is off by about 60 per channel here; the noise alone by 2.
  EXPECT_LT(MeanError(image, q, palette, 256), 7.0);
  // Trained neurons spread over the picture's colours instead of staying on the gray
  // ramp they start from.
  int colourful = 0;
  // Counts entries whose channels are not all equal. Without training this count would be near
  // zero, since each starting neuron is gray.
  for (const TIEBgr& c : palette) colourful += (c.r != c.g || c.g != c.b);
  EXPECT_GT(colourful, 200);
}

// Runs the quantizer through ConvertTo instead of calling it directly. 300 colours cannot fit 256
// places, so this conversion is forced off the exact path.
TEST(Quantizer, NeuQuantConversionMapsEveryPixelToItsNeuron) {
  TIEBitmap image;
  DistinctColours(image, 30, 20, 300);
  TIEBitmap copy;
  copy.Assign(image);
  copy.ConvertTo(ie8Indexed);
  // Every pixel's palette colour is close to the original colour.
  double sum = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      // The palette entry is compared with the untouched original, so the sum includes both errors
      // in the palette and errors in choosing the index.
      const TIEBgr e = copy.Palette(copy.ScanLine(y)[x]);
      const uint8_t* p = image.ScanLine(y) + x * 3;
      sum += std::abs(e.b - p[0]) + std::abs(e.g - p[1]) + std::abs(e.r - p[2]);
    }
  // 600 samples train the network only roughly; the gray ramp would be off by about 70.
  EXPECT_LT(sum / (600 * 3), 20.0);
}

TEST(Quantizer, VarianceSplitGivesMultiplesOfEight) {
  TIEBitmap image;
  Colourful(image, 128, 96);
  TIEBgr palette[256] = {};
  const TIEQuantizer q(image, 16, -1, palette);
  ASSERT_EQ(q.UsedMethod(), TIEQuantizer::Method::VarianceSplit);
  std::set<uint32_t> entries;
  // A remainder of 0 means that the lowest three bits are clear. Packing each entry into one
  // number lets the set count the different colours.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(palette[i].r % 8, 0) << i;
    EXPECT_EQ(palette[i].g % 8, 0) << i;
    EXPECT_EQ(palette[i].b % 8, 0) << i;
    entries.insert(PackBgr(palette[i]));
  }
  EXPECT_EQ(entries.size(), 16u);  // sixteen boxes, sixteen different means
  // Sixteen colours over a smooth cube: far better than one colour, still coarse.
  EXPECT_LT(MeanError(image, q, palette, 16), 20.0);
}

TEST(Quantizer, VarianceSplitSeparatesTwoClusters) {
  // Two tight clusters: two colours must land one on each.
  TIEBitmap image(200, 1, ie24Bgr);
  uint8_t* row = image.ScanLine(0);
  // The channels differ slightly, so the picture is neither gray nor made of just two colours, and
  // the split really runs. Each cluster stays within 16..20 or 200..204, inside a single step of
  // eight, so red must come out as exactly 16 and 200.
  for (int x = 0; x < 200; ++x) {
    const uint8_t base = x < 100 ? 16 : 200;
    row[x * 3] = uint8_t(base + x % 5);
    row[x * 3 + 1] = uint8_t(base + x % 3);
    row[x * 3 + 2] = uint8_t(base);
  }
  TIEBgr palette[256] = {};
  const TIEQuantizer q(image, 2, -1, palette);
  ASSERT_EQ(q.UsedMethod(), TIEQuantizer::Method::VarianceSplit);
  const int low = q.ColorIndex(MakeBgr(16, 17, 18)), high = q.ColorIndex(MakeBgr(200, 201, 202));
  EXPECT_NE(low, high);
  EXPECT_EQ(palette[low].r, 16);
  EXPECT_EQ(palette[high].r, 200);
}

// Entry i of an n-colour ramp is round(256 / n * i), and a gray g maps to index round(g * n /
// 256), limited to the last entry. With n = 16, entry 15 is 240.
TEST(Quantizer, GrayRampForGraySources) {
  struct Case { int colours, index; uint8_t entry; uint8_t gray; int colourIndex; } cases[] = {
      {16, 15, 240, 255, 15},  // round(255 * 16 / 256) = 16 is past the palette: last entry
      {16, 1, 16, 24, 2},     // 24 * 16 / 256 = 1.5 -> 2 (half to even)
      {16, 1, 16, 8, 0},      // 0.5 -> 0
      {3, 2, 171, 128, 2},    // round(256 / 3 * 2) = 171; 128 * 3 / 256 = 1.5 -> 2
      {256, 77, 77, 77, 77},
  };
  for (const auto& c : cases) {
    TIEBitmap image(4, 4, ie24Bgr);
    // One single colour would fit the exact path too, so this also shows that the test for gray
    // comes first. The lookups below then work for grays that the picture does not contain.
    image.Fill(0x00505050);  // gray: R = G = B
    TIEBgr palette[256] = {};
    const TIEQuantizer q(image, c.colours, -1, palette);
    ASSERT_EQ(q.UsedMethod(), TIEQuantizer::Method::Gray);
    EXPECT_EQ(palette[c.index], MakeBgr(c.entry, c.entry, c.entry)) << c.colours;
    EXPECT_EQ(q.ColorIndex(MakeBgr(c.gray, c.gray, c.gray)), c.colourIndex) << c.colours << " " << int(c.gray);
  }
}

// Only the first eight entries are taken over, and the rest of the caller's palette stays
// untouched. Unlike the exact method, a colour that is missing gets the nearest entry and not -1.
TEST(Quantizer, IndexedSourceGivesItsPalette) {
  TIEBitmap image(2, 2, ie8Indexed);
  for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, MakeBgr(uint8_t(i), 0, uint8_t(255 - i)));
  TIEBgr palette[256] = {};
  const TIEQuantizer q(image, 8, -1, palette);
  EXPECT_EQ(q.UsedMethod(), TIEQuantizer::Method::Indexed);
  EXPECT_EQ(palette[7], MakeBgr(7, 0, 248));
  EXPECT_EQ(palette[8], TIEBgr{});
  EXPECT_EQ(q.ColorIndex(MakeBgr(5, 0, 250)), 5);
  EXPECT_EQ(q.ColorIndex(MakeBgr(100, 0, 155)), 7);  // not there: the nearest entry
  EXPECT_FALSE(q.IsGraySource());
}

TEST(Quantizer, GrayIndexedSourceKeepsItsOwnPalette) {
  // Two entries, white first: the ramp's round(R * n / 256) would give white index 2.
  TIEBitmap image(2, 1, ie8Indexed);
  // The black fill comes first so that white at entry 0 survives. Entry 1 stays black and is the
  // second of the two colours asked for.
  for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, MakeBgr(0, 0, 0));
  image.SetPaletteEntry(0, MakeBgr(255, 255, 255));
  TIEBgr palette[256] = {};
  const TIEQuantizer q(image, 2, -1, palette);
  EXPECT_TRUE(q.IsGraySource());
  EXPECT_EQ(palette[0], MakeBgr(255, 255, 255));
  EXPECT_EQ(q.ColorIndex(MakeBgr(255, 255, 255)), 0);
  EXPECT_EQ(q.ColorIndex(MakeBgr(0, 0, 0)), 1);
}

TEST(Quantizer, QualityChoosesSamplingWithoutBreakingThePalette) {
  TIEBitmap image;
  Colourful(image, 100, 80);
  for (int quality : {0, 50, 100}) {
    // A fresh palette for each quality, so that a poor result cannot be hidden by entries left
    // from the previous round.
    TIEBgr palette[256] = {};
    const TIEQuantizer q(image, 200, quality, palette);
    EXPECT_LT(MeanError(image, q, palette, 200), 12.0) << quality;
  }
}

// --- stretching (used by the IO component's resolution adjustment) --------------------

TEST(Stretch, NearestKeepsKindAndSamplesCentres) {
  // Output pixel x samples the source at (x + 0.5) * 2 / 4, which is 0.25, 0.75, 1.25 and 1.75.
  // That gives source pixels 0, 0, 1, 1 and so the indices 3, 3, 9, 9. The alpha plane has to use
  // the same positions.
  TIEBitmap image(2, 1, ie8Indexed);
  image.ScanLine(0)[0] = 3;
  image.ScanLine(0)[1] = 9;
  image.SetPaletteEntry(9, MakeBgr(1, 2, 3));
  image.AlphaChannel().ScanLine(0)[1] = 0;
  TIEBitmap out;
  StretchBitmap(image, out, 4, 2, false);
  EXPECT_EQ(out.PixelKind(), ie8Indexed);
  EXPECT_EQ(out.Palette(9), MakeBgr(1, 2, 3));
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(std::vector<uint8_t>(out.ScanLine(y), out.ScanLine(y) + 4), (std::vector<uint8_t>{3, 3, 9, 9}));
    EXPECT_EQ(out.AlphaChannel().ScanLine(y)[3], 0);
    EXPECT_EQ(out.AlphaChannel().ScanLine(y)[0], 255);
  }
  TIEBitmap bits(8, 1, ie1Bit);
  bits.ScanLine(0)[0] = 0xF0;
  StretchBitmap(bits, bits, 4, 1, false);  // in place
  // Four pixels are left, in the upper half of the byte; the mask ignores the unused lower bits.
  EXPECT_EQ(bits.ScanLine(0)[0] & 0xF0, 0xC0);
}

TEST(Stretch, AlphaPlaneEmptiedByAMaskFollowsTheOwner) {
  for (bool filtered : {false, true}) {
    TIEBitmap image(4, 3, ie24Bgr);
    TIEMask empty;
    image.AlphaChannel().MaskToAlpha(&empty);  // the plane takes the mask's size: none
    image.SetHeight(5);
    EXPECT_EQ(image.AlphaChannel().Width(), 4);
    EXPECT_EQ(image.AlphaChannel().Height(), 5);
    // Source and target are the same image, so its size and plane must be read before they are
    // replaced.
    StretchBitmap(image, image, 8, 6, filtered);
    EXPECT_EQ(image.Width(), 8);
    EXPECT_EQ(image.AlphaChannel().Width(), 8);
    EXPECT_EQ(image.AlphaChannel().Height(), 6);
  }
}

// The stretched plane reports full only when no pixel of it is transparent, whatever
// the source plane's flag claimed.
TEST(Stretch, AlphaFullFollowsThePixelsOfTheStretchedPlane) {
  struct Case {
    const char* what;
    TIEPixelKind planeKind;
    bool transparentPixel;
    // Set by hand and sometimes wrong on purpose, to show that the result depends on the pixels
    // alone.
    bool sourceFlag;
    bool filtered;
    bool wantFull;
  } cases[] = {
      {"8-bit, transparent, flag wrongly full", ie8Gray, true, true, false, false},
      {"8-bit, transparent, filtered", ie8Gray, true, true, true, false},
      {"8-bit, opaque, flag not set", ie8Gray, false, false, false, true},
      {"8-bit, opaque, filtered", ie8Gray, false, true, true, true},
      {"1-bit, transparent", ie1Bit, true, true, false, false},
      {"1-bit, opaque", ie1Bit, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIEBitmap image(6, 4, ie24Bgr);
    image.Fill(0x00808080);
    TIEBitmap& plane = image.AlphaChannel();
    plane.Allocate(6, 4, c.planeKind);
    plane.Fill(255);
    if (c.transparentPixel) {
      // Pixel 2 of a byte is 0x80 >> 2 = 0x20, so this clears just that bit and leaves the others
      // opaque.
      if (c.planeKind == ie1Bit) plane.ScanLine(2)[0] &= uint8_t(~0x20);  // pixel (2, 2)
      else plane.ScanLine(2)[2] = 0;
    }
    // Must come after Fill, which sets the flag itself and would overwrite the value of the case.
    plane.SetAlphaFull(c.sourceFlag);
    TIEBitmap out;
    // Doubling both sides makes each source pixel cover four output pixels, so the single
    // transparent one cannot be skipped by the sampling.
    StretchBitmap(image, out, 12, 8, c.filtered);
    ASSERT_TRUE(out.HasAlphaChannel());
    EXPECT_EQ(out.AlphaChannel().AlphaFull(), c.wantFull);
  }
}

// Filtering always gives ie24Bgr, even from a gray source, so p[3] is the blue byte of the second
// pixel. The limits 60 and 140 leave room for the share of the neighbouring pixels.
TEST(Stretch, FilteredWorksOnColourAndAverages) {
  TIEBitmap image(4, 1, ie8Gray);
  const uint8_t row[4] = {0, 0, 200, 200};
  std::memcpy(image.ScanLine(0), row, 4);
  TIEBitmap out;
  StretchBitmap(image, out, 2, 1, true);
  ASSERT_EQ(out.PixelKind(), ie24Bgr);
  const uint8_t* p = out.ScanLine(0);
  // Each output pixel averages its own two source pixels with neighbours' tails.
  EXPECT_LT(p[0], 60);
  EXPECT_GT(p[3], 140);
  TIEBitmap flat(7, 5, ie24Bgr);
  // A flat picture must keep its colour exactly, both when widened from 7 to 13 and when reduced
  // from 5 to 3 rows. This holds only if the weights for each output pixel add up to one, at the
  // edges too.
  flat.Fill(0x00336699);
  StretchBitmap(flat, out, 13, 3, true);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 13 * 3; x += 3) {
      ASSERT_EQ(out.ScanLine(y)[x], 0x33);
      ASSERT_EQ(out.ScanLine(y)[x + 2], 0x99);
    }
}

}  // namespace
}  // namespace velmora
