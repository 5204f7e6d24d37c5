// The adjustment operations against closed-form values, ImageMagick and their own
// invariants; pixel kinds and selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <vector>

#include "proc/adjust.h"
#include "proc/picture_proc.h"
#include "proc/proc_fixture.h"
#include "proc/proc_rows.h"

namespace velmora::test {
namespace {

// A 24-bit picture whose pixel x of row 0 is grey level levels[x].
void GreyRow(TIEBitmap& image, const std::vector<int>& levels) {
  image.Allocate(int(levels.size()), 1, ie24Bgr);
  uint8_t* row = image.ScanLine(0);
  for (size_t x = 0; x < levels.size(); ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(levels[x]);
}

// Takes row 0 of a 24-bit picture. The bytes are in blue, green, red order, so channel 2 is red
// and channel 0 is blue.
std::vector<int> Channel(TIEBitmap& image, int channel) {
  std::vector<int> out;
  const uint8_t* row = image.ScanLine(0);
  for (int x = 0; x < image.Width(); ++x) out.push_back(row[3 * x + channel]);
  return out;
}

// A smooth colour picture (for comparisons where a resampling or a window meets edges).
void Smooth(TIEBitmap& image, int w, int h) {
  image.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // The sine and cosine keep blue and green well inside 0..255. In the 84 x 58 picture red
      // peaks at 2 * 83 + 57 = 223, so clipping adds no kink there.
      row[3 * x + 0] = uint8_t(128 + 100 * std::sin(x * 0.11 + y * 0.05));
      row[3 * x + 1] = uint8_t(128 + 90 * std::cos(y * 0.13));
      row[3 * x + 2] = uint8_t(std::min(255, x * 2 + y));
    }
  }
}

TEST(Adjust, PointCorrectionsGiveTheClosedFormValues) {
  // out = round(255 * f(v / 255)) for the levels 0, 1, 64, 128, 200, 255.
  const std::vector<int> levels = {0, 1, 64, 128, 200, 255};
  // Contrast acts as a slope about mid-grey. At -50 the numbers fit tan(22.5 degrees) = 0.414: 0
  // becomes 127.5 - 52.8, about 75. Brightness -40 scales by 0.6, so 128 becomes 77. In the last
  // case 64 - 70 is cut to 0 and 255 + 10 to 255.
  struct TCase {
    const char* what;
    std::function<void(TIEBitmap&)> run;
    std::vector<int> red, green, blue;  // empty: as red
  } cases[] = {
      {"gamma 1.8: v^(1/1.8)", [](TIEBitmap& b) { AdjustGamma(b, 1.8); }, {0, 12, 118, 174, 223, 255}, {}, {}},
      {"gamma 0.5: v^2", [](TIEBitmap& b) { AdjustGamma(b, 0.5); }, {0, 0, 16, 64, 157, 255}, {}, {}},
      {"gamma 2.2", [](TIEBitmap& b) { AdjustGamma(b, 2.2); }, {0, 21, 136, 186, 228, 255}, {}, {}},
      {"contrast 20, brightness 10", [](TIEBitmap& b) { AdjustContrast(b, 20, 10); }, {0, 0, 66, 146, 235, 255}, {}, {}},
      {"contrast -50", [](TIEBitmap& b) { AdjustContrast(b, -50, 0); }, {75, 75, 101, 128, 158, 180}, {}, {}},
      {"brightness -40", [](TIEBitmap& b) { AdjustContrast(b, 0, -40); }, {0, 1, 38, 77, 120, 153}, {}, {}},
      {"contrast 60, brightness 25", [](TIEBitmap& b) { AdjustContrast(b, 60, 25); }, {0, 0, 79, 227, 255, 255}, {}, {}},
      {"levels +10, 0, -70",
       [](TIEBitmap& b) { AdjustRgb(b, 10, 0, -70); },
       {10, 11, 74, 138, 210, 255},
       {0, 1, 64, 128, 200, 255},
       {0, 0, 0, 58, 130, 185}},
  };
  // The picture is rebuilt for each case because the corrections work in place. Checking the three
  // channels separately catches a correction that mixes them up.
  for (const TCase& c : cases) {
    TIEBitmap image;
    GreyRow(image, levels);
    c.run(image);
    EXPECT_EQ(Channel(image, 2), c.red) << c.what;
    EXPECT_EQ(Channel(image, 1), c.green.empty() ? c.red : c.green) << c.what;
    EXPECT_EQ(Channel(image, 0), c.blue.empty() ? c.red : c.blue) << c.what;
  }
}

// Every colour of the 16 x 16 x 16 grid (levels 0, 17, ..., 255), one pixel each.
void ColourGrid(TIEBitmap& image) {
  image.Allocate(64, 64, ie24Bgr);
  for (int i = 0; i < 4096; ++i) {
    uint8_t* p = image.ScanLine(i / 64) + 3 * (i % 64);
    // The low four bits of i choose red, the next four green and the top four blue. For i = 291,
    // hex 123, that gives red 51, green 34 and blue 17.
    p[2] = uint8_t(17 * (i & 15)), p[1] = uint8_t(17 * ((i >> 4) & 15)), p[0] = uint8_t(17 * (i >> 8));
  }
}

// Compares row bytes of two 24-bit pictures. The loop bounds come from a, so b must be at least as
// large.
int MaxDifference(TIEBitmap& a, TIEBitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int i = 0; i < a.Width() * 3; ++i) worst = std::max(worst, std::abs(a.ScanLine(y)[i] - b.ScanLine(y)[i]));
  return worst;
}

// The hue turns in each case add up to 0 or a full circle, so the original colours should return.
// One level is allowed because results are rounded to bytes after each step.
TEST(Adjust, HsvAndHslRoundTripsStayWithinOneLevel) {
  struct TCase {
    const char* what;
    std::function<void(TIEBitmap&)> run;
  } cases[] = {
      {"HSV unchanged", [](TIEBitmap& b) { AdjustHsv(b, 0, 0, 0); }},
      {"HSL unchanged", [](TIEBitmap& b) { AdjustHsl(b, 0, 0, 0); }},
      {"HSV hue +120 three times", [](TIEBitmap& b) { for (int i = 0; i < 3; ++i) AdjustHsv(b, 120, 0, 0); }},
      {"HSL hue -120 three times", [](TIEBitmap& b) { for (int i = 0; i < 3; ++i) AdjustHsl(b, -120, 0, 0); }},
      {"HSV hue +180 twice", [](TIEBitmap& b) { AdjustHsv(b, 180, 0, 0), AdjustHsv(b, 180, 0, 0); }},
      {"HSL hue +180, -180", [](TIEBitmap& b) { AdjustHsl(b, 180, 0, 0), AdjustHsl(b, -180, 0, 0); }},
  };
  for (const TCase& c : cases) {
    TIEBitmap grid, result;
    ColourGrid(grid);
    // The operations change their picture in place, so the grid is kept apart as the reference.
    result.Assign(grid);
    c.run(result);
    EXPECT_LE(MaxDifference(grid, result), 1) << c.what;
  }
  // A hue turn of 120 degrees moves red to green exactly.
  TIEBitmap red;
  // Makes a single black pixel, whose red byte is then raised to 200.
  GreyRow(red, {0});
  red.ScanLine(0)[2] = 200;
  AdjustHsv(red, 120, 0, 0);
  EXPECT_EQ((std::vector<int>{red.ScanLine(0)[2], red.ScanLine(0)[1], red.ScanLine(0)[0]}), (std::vector<int>{0, 200, 0}));
}

// ImageMagick's -modulate takes lightness, saturation and hue in percent, with 100 meaning
// unchanged. A hue change of 100 percent is 180 degrees, so +36 degrees is 120 and -90 degrees is
// 50.
TEST(Adjust, HslModulationAndGammaMatchImageMagick) {
  struct TCase {
    const char* what;
    std::function<void(TIEBitmap&)> run;
    const char* magick;
    int tolerance;
  } cases[] = {
      {"saturation -30, lightness -20", [](TIEBitmap& b) { AdjustHsl(b, 0, -30, -20); }, "-modulate 80,70,100", 1},
      {"hue +36", [](TIEBitmap& b) { AdjustHsl(b, 36, 0, 0); }, "-modulate 100,100,120", 1},
      {"hue -90, saturation -50", [](TIEBitmap& b) { AdjustHsl(b, -90, -50, 0); }, "-modulate 100,50,50", 1},
      {"gamma 1.8", [](TIEBitmap& b) { AdjustGamma(b, 1.8); }, "-gamma 1.8", 1},
      {"gamma 0.6", [](TIEBitmap& b) { AdjustGamma(b, 0.6); }, "-gamma 0.6", 1},
  };
  for (const TCase& c : cases) {
    TIEBitmap image;
    MakeNoise(image, 37, 23, ie24Bgr, 7);
    // The input is saved before the run overwrites it, so ImageMagick starts from the same pixels.
    const Rgba in = ToRgba(image);
    c.run(image);
    Rgba expected;
    std::string why;
    ASSERT_TRUE(ImageMagick(in, c.magick, &expected, &why)) << why;
    const RgbaDiff diff = CompareRgba(ToRgba(image), expected, false);
    EXPECT_TRUE(diff.sameSize) << c.what;
    EXPECT_LE(diff.maxDelta, c.tolerance) << c.what << ": " << diff.Describe();
  }
}

TEST(Adjust, QuarterAndZeroTurnsAreExact) {
  struct TCase {
    double angle;
    // Angles count modulo a full turn: -90 is three anticlockwise quarters and -270 is one.
    int quarters;  // anticlockwise quarter turns the result equals
  } cases[] = {{0, 0}, {90, 1}, {-90, 3}, {180, 2}, {270, 3}, {-270, 1}, {360, 0}};
  for (const TCase& c : cases) {
    for (TIEPixelKind kind : {ie24Bgr, ie1Bit, ie8Indexed}) {
      TIEBitmap image, expected;
      // 13 x 7 is not square, so a missing swap of width and height shows. In the 1-bit kind its
      // rows also end in the middle of a byte.
      MakeNoise(image, 13, 7, kind, 3);
      expected.Assign(image);
      // The expected picture comes from repeated exact quarter turns, which move pixels without
      // interpolation. RotateFree must take an equally exact route for these angles.
      for (int i = 0; i < c.quarters; ++i) TPictureProc(expected).Rotate90(true);
      RotateFree(image, c.angle, rbWhite, true);
      EXPECT_EQ(Contents(image), Contents(expected)) << c.angle << " " << KindName(kind);
    }
  }
}

TEST(Adjust, ThirtyDegreesMatchesImageMagickAwayFromTheEdges) {
  TIEBitmap image;
  Smooth(image, 84, 58);  // a size whose canvas ImageMagick grows evenly
  const Rgba in = ToRgba(image);
  RotateFree(image, 30, rbBlack, true);
  Rgba expected;
  std::string why;
  // ImageMagick turns clockwise for positive angles.
  ASSERT_TRUE(ImageMagick(in, "-background black -alpha off -rotate -30", &expected, &why)) << why;
  const Rgba ours = ToRgba(image);
  // ImageMagick's three shears leave a slightly larger canvas around the same centre.
  ASSERT_EQ(ours.width, int(std::floor(84 * std::cos(3.14159265358979 / 6) + 58 * 0.5 + 0.5)));
  const int ox = (expected.width - ours.width) / 2, oy = (expected.height - ours.height) / 2;
  ASSERT_TRUE(ox >= 0 && oy >= 0 && ox <= 2 && oy <= 2) << expected.width << "x" << expected.height;
  // Both size differences must be even. With an odd one the two centres would lie half a pixel
  // apart and no whole-pixel offset could line the pictures up.
  ASSERT_EQ((expected.width - ours.width) % 2 + (expected.height - ours.height) % 2, 0);
  // Compare only pixels whose source lies well inside the picture.
  const double t = 30 * 3.14159265358979 / 180, cs = std::cos(t), sn = std::sin(t);
  int worst = 0, compared = 0;
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x) {
      // Offsets from the centre of the result are turned back into source coordinates. The source
      // centre is (41.5, 28.5), half of 83 and of 57.
      const double dx = x - (ours.width - 1) / 2.0, dy = y - (ours.height - 1) / 2.0;
      const double sx = 41.5 + cs * dx - sn * dy, sy = 28.5 + sn * dx + cs * dy;
      // Stays 3 pixels inside the source, whose last column is 83 and last row 57. Nearer the
      // border the background mixes in, and the two programs may blend it differently.
      if (sx < 3 || sy < 3 || sx > 80 || sy > 54) continue;
      ++compared;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(ours.At(x, y)[c] - expected.At(x + ox, y + oy)[c]));
    }
  // Guards the comparison itself: a wrong mapping that skipped nearly everything would otherwise
  // pass with a worst difference of 0.
  EXPECT_GT(compared, 2500);
  // The tolerance covers two different ways of resampling, a direct one here and shears in
  // ImageMagick.
  EXPECT_LE(worst, 6);
  // The corners are the background.
  EXPECT_EQ(ours.At(0, 0)[0] + ours.At(0, 0)[1] + ours.At(0, 0)[2], 0);
}

// Square:r is a window of 2r + 1 pixels a side, so radius 3 means 7 x 7. Taking a minimum or
// maximum involves no rounding, which is why not one sample may differ.
TEST(Adjust, MorphologyEqualsImageMagickSquareWindows) {
  struct TCase {
    TIEMorphOp op;
    int radius;
    const char* magick;
  } cases[] = {
      {mpDilate, 1, "-morphology Dilate Square:1"}, {mpErode, 1, "-morphology Erode Square:1"},
      {mpDilate, 3, "-morphology Dilate Square:3"}, {mpErode, 4, "-morphology Erode Square:4"},
      {mpOpen, 2, "-morphology Open Square:2"},     {mpClose, 2, "-morphology Close Square:2"},
  };
  for (const TCase& c : cases) {
    for (TIEPixelKind kind : {ie24Bgr, ie8Gray}) {
      TIEBitmap image;
      MakeNoise(image, 29, 17, kind, 11);
      const Rgba in = ToRgba(image);
      Morphology(image, c.op, c.radius);
      Rgba expected;
      std::string why;
      ASSERT_TRUE(ImageMagick(in, c.magick, &expected, &why)) << why;
      const RgbaDiff diff = CompareRgba(ToRgba(image), expected, false);
      EXPECT_TRUE(diff.sameSize && diff.differing == 0) << c.magick << " " << KindName(kind) << ": " << diff.Describe();
    }
  }
}

TEST(Adjust, FftLowPassKeepsAFlatPictureAndHighPassFlattens) {
  std::string why;
  ASSERT_TRUE(FftAvailable(&why)) << why;
  for (TIEFftMode mode : {fftLowPass, fftHighPass}) {
    TIEBitmap image;
    image.Allocate(33, 20, ie24Bgr);
    image.Fill(0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 33; ++x) image.ScanLine(y)[3 * x] = 90, image.ScanLine(y)[3 * x + 1] = 170;
    TIEBitmap before;
    before.Assign(image);
    ASSERT_TRUE(FftFilter(image, mode, 10, nullptr, &why)) << why;
    if (mode == fftLowPass) {
      EXPECT_EQ(Contents(image), Contents(before));
    } else {
      // The first row serves as the reference: each later pixel must repeat it channel by channel,
      // so no ripple or edge effect may remain after the high-pass.
      const uint8_t* first = image.ScanLine(0);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 33 * 3; ++x) ASSERT_EQ(image.ScanLine(y)[x], first[x % 3]) << x << "," << y;
      EXPECT_EQ(first[0], first[1]);  // every channel loses its level alike
    }
  }
  // A low-pass does smooth: a noisy picture loses contrast.
  TIEBitmap noise;
  MakeNoise(noise, 40, 30, ie8Gray, 5);
  // The range of grey levels in the middle of the picture, 5 pixels away from each side, so edge
  // padding does not influence the measure.
  auto spread = [](TIEBitmap& b) {
    int lo = 255, hi = 0;
    for (int y = 5; y < 25; ++y)
      for (int x = 5; x < 35; ++x) lo = std::min<int>(lo, b.ScanLine(y)[x]), hi = std::max<int>(hi, b.ScanLine(y)[x]);
    return hi - lo;
  };
  const int before = spread(noise);
  ASSERT_TRUE(FftFilter(noise, fftLowPass, 5, nullptr, &why)) << why;
  // The range must shrink to less than a quarter, so a filter that passes pictures through
  // unchanged fails here even though it passes the flat case.
  EXPECT_LT(spread(noise) * 4, before);
}

// The FFT filter by its definition, with a plain 2-D discrete Fourier transform: the
// picture padded to 14 x 12 by repeating its last column and row, every frequency
// (kx / 14, ky / 12), wrapped to -1/2 .. 1/2, multiplied by exp(-f^2 / (2 s^2)), back,
// cut to 13 x 11; the high-pass is the picture less that on mid-grey.
std::vector<int> FftByDefinition(const std::vector<int>& v, int w, int h, double cutoff, bool high) {
  // The padded size is fixed for the 13 x 11 pictures of the test below. A larger picture would
  // lose its right and lower part.
  const int pw = 14, ph = 12;
  // The cutoff is a percentage of the highest frequency, 1/2 cycle per pixel. A cutoff of 30 gives
  // s = 0.15.
  const double s = cutoff / 100 * 0.5;
  std::vector<std::complex<double>> spec(size_t(pw * ph));
  // Clamping the coordinates repeats the last column and row in the padding, so the padding adds
  // no dark border.
  auto at = [&](int x, int y) { return double(v[size_t(std::min(y, h - 1) * w + std::min(x, w - 1))]); };
  for (int ky = 0; ky < ph; ++ky)
    for (int kx = 0; kx < pw; ++kx) {
      std::complex<double> sum = 0;
      for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) sum += at(x, y) * std::polar(1.0, -2 * M_PI * (double(kx * x) / pw + double(ky * y) / ph));
      // The upper half of the indices stands for negative frequencies: with 14 columns, kx = 8
      // means -6 / 14. Without the wrap, slow waves stored at the end would be damped as fast
      // ones.
      const double fx = double(kx <= pw / 2 ? kx : kx - pw) / pw, fy = double(ky <= ph / 2 ? ky : ky - ph) / ph;
      spec[size_t(ky * pw + kx)] = sum * std::exp(-(fx * fx + fy * fy) / (2 * s * s));
    }
  std::vector<int> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::complex<double> sum = 0;
      for (int ky = 0; ky < ph; ++ky)
        for (int kx = 0; kx < pw; ++kx)
          sum += spec[size_t(ky * pw + kx)] * std::polar(1.0, 2 * M_PI * (double(kx * x) / pw + double(ky * y) / ph));
      // Neither sum is normalised, so the factor of 14 * 12 = 168 is taken out once here.
      const double low = sum.real() / (pw * ph);
      // Adding 0.5 and taking the floor rounds to the nearest level. In the high-pass a flat area
      // gives 127.5 + 0.5, so it lands on 128.
      out.push_back(int(std::clamp(std::floor((high ? at(x, y) - low + 127.5 : low) + 0.5), 0.0, 255.0)));
    }
  return out;
}

TEST(Adjust, FftFilterMatchesTheTwoDimensionalTransformByDefinition) {
  std::string why;
  ASSERT_TRUE(FftAvailable(&why)) << why;
  for (TIEFftMode mode : {fftLowPass, fftHighPass}) {
    for (double cutoff : {8.0, 30.0, 100.0}) {
      TIEBitmap image;
      MakeNoise(image, 13, 11, ie24Bgr, 21);
      // The samples are copied out before the filter overwrites the picture. Each channel is then
      // transformed on its own.
      std::vector<int> channel[3];
      for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 11; ++y)
          for (int x = 0; x < 13; ++x) channel[c].push_back(image.ScanLine(y)[3 * x + c]);
      ASSERT_TRUE(FftFilter(image, mode, cutoff, nullptr, &why)) << why;
      for (int c = 0; c < 3; ++c) {
        const std::vector<int> expected = FftByDefinition(channel[c], 13, 11, cutoff, mode == fftHighPass);
        int worst = 0;
        for (int y = 0; y < 11; ++y)
          for (int x = 0; x < 13; ++x) worst = std::max(worst, std::abs(image.ScanLine(y)[3 * x + c] - expected[size_t(y * 13 + x)]));
        // No tolerance is given: both computations round in the same way, so a difference of a
        // single level points to another formula, padding or scaling.
        EXPECT_EQ(worst, 0) << (mode == fftHighPass ? "high" : "low") << "-pass, cutoff " << cutoff << ", byte " << c;
      }
    }
  }
}

TEST(Adjust, FftWithoutItsLibraryReportsAndChangesNothing) {
  // The library name is shared state outside the picture. It is set back at the end because later
  // tests run the FFT operation too.
  SetFftLibrary("libvelmora-no-such-fftw.so.3");
  TIEBitmap image;
  MakeNoise(image, 8, 8, ie24Bgr, 1);
  const std::string before = Contents(image);
  std::string why;
  EXPECT_FALSE(FftAvailable(&why));
  EXPECT_NE(why.find("libvelmora-no-such-fftw.so.3"), std::string::npos) << why;
  // Cleared so that the next check sees the reason given by ApplyAdjustment and not the one left
  // by FftAvailable.
  why.clear();
  const std::vector<double> values = {1, 20};
  EXPECT_FALSE(ApplyAdjustment(image, aoFft, values, nullptr, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(Contents(image), before);
  SetFftLibrary("libfftw3.so.3");
  EXPECT_TRUE(FftAvailable(&why)) << why;
}

TEST(Adjust, UserFilterThreeByThreeEqualsThePresetConvolution) {
  for (int preset : {int(fpBlur), int(fpEdge), int(fpEmboss), int(fpHighPass2), int(fpLowPass1)}) {
    const TIEConvolution& f = *PresetFilter(preset);
    int kernel[25] = {};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) kernel[(j + 1) * 5 + i + 1] = f.Kernel[j * 3 + i];
    TIEBitmap ours, theirs;
    MakeNoise(ours, 19, 9, ie24Bgr, unsigned(preset));
    theirs.Assign(ours);
    UserFilter(ours, kernel, f.Divisor, f.Bias);
    Convolve3x3(theirs, f);
    EXPECT_EQ(Contents(ours), Contents(theirs)) << preset;
  }
  // A 5 x 5 box of ones over 25 averages the window: a single bright pixel spreads to 1/25.
  TIEBitmap dot;
  dot.Allocate(9, 9, ie8Gray);
  dot.Fill(0);
  // 250 divides evenly by 25, so each pixel within 2 of the centre gets exactly 10 and rounding
  // plays no part.
  dot.ScanLine(4)[4] = 250;
  int box[25];
  std::fill(box, box + 25, 1);
  UserFilter(dot, box, 25, 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(dot.ScanLine(y)[x], (std::abs(x - 4) <= 2 && std::abs(y - 4) <= 2) ? 10 : 0) << x << "," << y;
}

TEST(Adjust, SharpenLensWaveAndBumpMapKeepFlatPicturesFlat) {
  // Distortions and filters of one colour leave it as it was; sharpening a step raises its
  // contrast; the wave moves rows by whole pixels at its crests.
  struct TCase {
    TIEAdjustOp op;
    std::vector<double> values;
  } cases[] = {{aoSharpen, {2, 3, 0}}, {aoLens, {3, 60, 40, 50}}, {aoWave, {7, 30, 45, 1}}, {aoBumpMap, {60, 30, 20}}};
  // Flatness must hold up to the borders as well, so a window or source position reaching outside
  // the picture may not count as black.
  for (const TCase& c : cases) {
    TIEBitmap image;
    image.Allocate(31, 21, ie24Bgr);
    image.Fill(0);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 31; ++x) image.ScanLine(y)[3 * x + 2] = 140, image.ScanLine(y)[3 * x + 1] = 60;
    const std::string before = Contents(image);
    ASSERT_TRUE(ApplyAdjustment(image, c.op, c.values));
    EXPECT_EQ(Contents(image), before) << AdjustPage(c.op).Name;
  }
  TIEBitmap step;
  GreyRow(step, {60, 60, 60, 60, 60, 180, 180, 180, 180, 180});
  Sharpen(step, 1, 1, 0);
  // Pixels 4 and 5 lie on either side of the step. Sharpening overshoots there, pushing the dark
  // one below 60 and the bright one above 180.
  EXPECT_LT(step.ScanLine(0)[3 * 4], 60);
  EXPECT_GT(step.ScanLine(0)[3 * 5], 180);
  Sharpen(step, 1, 1, 255);  // a threshold above every difference changes nothing
  TIEBitmap again;
  again.Assign(step);
  Sharpen(again, 1, 1, 255);
  EXPECT_EQ(Contents(again), Contents(step));
  // Horizontal wave, amplitude 3, wavelength 8, phase 90: row 0 reads 3 pixels to the right.
  TIEBitmap ramp;
  // Each pixel holds 10 times its column, so a value tells where it was read. The 80 found at
  // column 5 came from column 8, which is 3 to the right.
  ramp.Allocate(20, 5, ie8Gray);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 20; ++x) ramp.ScanLine(y)[x] = uint8_t(10 * x);
  Wave(ramp, 3, 8, 90, wvHorizontal);
  EXPECT_EQ(ramp.ScanLine(0)[5], 80);
  EXPECT_EQ(ramp.ScanLine(2)[5], 50);  // sin(2 pi * 2 / 8 + 90 degrees) = 0
  EXPECT_EQ(ramp.ScanLine(4)[5], 20);  // the trough: 3 pixels to the left
}

// A picture whose every sample equals its alpha: a 4-pixel checker of 20 and 230 with a
// ramp, so a moved, blurred or sharpened pixel shows in the colour.
void AlphaWitness(TIEBitmap& image, TIEPixelKind kind) {
  image.Allocate(32, 24, kind);
  TIEBitmap& alpha = image.AlphaChannel();
  // Three bytes a pixel for 24-bit colour and one for gray. Other kinds would be filled wrongly.
  const int n = kind == ie24Bgr ? 3 : 1;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      // The sum stays within a byte: at most 20 + 31 = 51 in dark squares and 200 + 31 = 231 in
      // bright ones. The ramp makes a sideways shift show inside a square too.
      const uint8_t v = uint8_t(((x / 4 + y / 4) % 2 ? 200 : 20) + x);
      for (int c = 0; c < n; ++c) image.ScanLine(y)[x * n + c] = v;
      alpha.ScanLine(y)[x] = v;
    }
  // The alpha samples were written straight into the plane, so the picture is told here that they
  // are not all opaque.
  image.SetAlphaFull(false);
}

TEST(Adjust, DistortionsAndFiltersMoveTheAlphaPlaneWithTheColour) {
  // Each displaced, filtered or sharpened pixel takes its alpha from the same source
  // positions with the same weights as its colour, so colour and alpha stay equal; a
  // picture of unchanged alpha would keep the checker where the colour has moved.
  std::vector<double> shift(27, 0.0);  // each pixel takes the one two to its right
  // Entries 0 to 24 are the kernel by rows, 25 the divisor and 26 the bias. Index 14 is row 2,
  // column 4, two places right of the centre at 12.
  shift[14] = 1, shift[25] = 1;
  std::vector<double> blur(27, 0.0);   // 3 x 3 box, divisor 9
  for (int i : {6, 7, 8, 11, 12, 13, 16, 17, 18}) blur[size_t(i)] = 1;
  blur[25] = 9;
  struct TCase {
    TIEAdjustOp op;
    std::vector<double> values;
  } cases[] = {
      {aoLens, {3, 70, 40, 55}}, {aoWave, {3.5, 11, 30, 0}}, {aoWave, {2.5, 9, 0, 1}},
      {aoUserFilter, shift},     {aoUserFilter, blur},       {aoSharpen, {2, 1.5, 0}},
  };
  // A selection ending inside the picture tests both sides of its edge. In this 8-bit mask 255
  // means fully selected.
  TIEMask half;  // the left 20 columns
  half.AllocateMask(32, 24, 8);
  half.FillMask(0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 20; ++x) half.SetMaskPixel(x, y, 255);
  for (const TCase& c : cases) {
    for (TIEPixelKind kind : {ie24Bgr, ie8Gray}) {
      // The casts give both list entries one pointer type. Without them the list would mix a null
      // pointer constant with a TIEMask pointer and its type could not be deduced.
      for (const TIEMask* selection : {static_cast<const TIEMask*>(nullptr), static_cast<const TIEMask*>(&half)}) {
        const std::string what =
            std::string(AdjustPage(c.op).Name) + " " + KindName(kind) + (selection ? " in a selection" : "");
        TIEBitmap image, before;
        AlphaWitness(image, kind);
        before.Assign(image);
        ASSERT_TRUE(ApplyAdjustment(image, c.op, c.values, selection)) << what;
        ASSERT_TRUE(image.HasAlphaChannel()) << what;
        const int n = kind == ie24Bgr ? 3 : 1;
        int moved = 0;
        for (int y = 0; y < 24; ++y)
          for (int x = 0; x < 32; ++x) {
            const uint8_t a = image.AlphaChannel().ScanLine(y)[x];
            // Equality is the property under test. It breaks as soon as colour and alpha use
            // different source positions, weights, rounding or edge handling.
            ASSERT_EQ(a, image.ScanLine(y)[x * n]) << what << " at " << x << "," << y;
            moved += a != before.AlphaChannel().ScanLine(y)[x];
            // Columns from 20 on lie outside the selection, where alpha must keep its old value.
            if (selection && x >= 20) {
              ASSERT_EQ(a, before.AlphaChannel().ScanLine(y)[x]) << what;
            }
          }
        // An operation that did nothing would keep colour and alpha equal as well, so some pixels
        // must really have changed.
        EXPECT_GT(moved, 20) << what;
      }
    }
  }
  // Weights summing to 0 find edges, which are no outline: the alpha plane stays.
  std::vector<double> edges(27, 0.0);
  // Indices 11 and 13 are the left and right neighbours of the centre, so the result is right
  // minus left. The bias of 128 lifts it to mid-grey.
  edges[11] = -1, edges[13] = 1, edges[25] = 1, edges[26] = 128;
  TIEBitmap image, before;
  AlphaWitness(image, ie24Bgr);
  before.Assign(image);
  // The weights are converted to integers in a temporary vector that lives until the call returns,
  // so the pointer stays valid while the filter runs. Divisor and bias go in separately.
  UserFilter(image, std::vector<int>(edges.begin(), edges.begin() + 25).data(), 1, 128);
  EXPECT_NE(RowSamples(image, 5), RowSamples(before, 5));
  for (int y = 0; y < 24; ++y) EXPECT_EQ(RowSamples(image.AlphaChannel(), y), RowSamples(before.AlphaChannel(), y));
  // Shading moves no pixel: the bump map keeps the alpha plane as it was.
  AlphaWitness(image, ie24Bgr);
  // AlphaWitness draws the same picture each time, so the copy taken earlier still serves as the
  // reference.
  BumpMap(image, 135, 45, 10);
  for (int y = 0; y < 24; ++y) EXPECT_EQ(RowSamples(image.AlphaChannel(), y), RowSamples(before.AlphaChannel(), y));
}

TEST(Adjust, NotANumberInAFloatPictureCountsAsBlack) {
  // A float picture read from a file may hold NaN; every page takes it as 0 (no undefined
  // conversion of NaN to an index), and what comes out is a number in 0..1.
  for (const TIEAdjustPage& page : AdjustPages()) {
    TIEBitmap image;
    image.Allocate(9, 7, ie32f);
    // Two out of three samples are NaN, so filters meet them in nearly any window. The others take
    // the values 0, 0.25, 0.5, 0.75 and 1.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x)
        reinterpret_cast<float*>(image.ScanLine(y))[x] = (x + y) % 3 ? std::nanf("") : 0.25f * float(x % 5);
    std::vector<double> values = AdjustDefaults(page);
    // A hue turn other than 0 makes sure the colour conversion has something to do.
    if (page.Op == aoHsv || page.Op == aoHsl) values[0] = 40;
    if (page.Op == aoRotate) values[0] = 30;  // 0 degrees would keep every sample as it is
    ApplyAdjustment(image, page.Op, values);
    ASSERT_EQ(image.PixelKind(), ie32f) << page.Name;
    // The size is read again from the picture because rotation can enlarge it.
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) {
        const float v = reinterpret_cast<const float*>(image.ScanLine(y))[x];
        // Comparisons with NaN are false, so this one condition rejects NaN as well as values
        // outside the range.
        ASSERT_TRUE(v >= 0 && v <= 1) << page.Name << " at " << x << "," << y << ": " << v;
      }
  }
}

TEST(Adjust, EqualizeRangeSpreadsChosenChannelsOverTheRange) {
  TIEBitmap image;
  GreyRow(image, {100, 101, 102, 103});
  EqualizeRange(image, 20, 220, true, false, true);
  // Four equally frequent levels are spread in equal steps of 200 / 3 from 20: 20, 86.7, 153.3 and
  // 220, rounded to whole levels.
  EXPECT_EQ(Channel(image, 2), (std::vector<int>{20, 87, 153, 220}));
  EXPECT_EQ(Channel(image, 1), (std::vector<int>{100, 101, 102, 103}));  // green not chosen
  EXPECT_EQ(Channel(image, 0), (std::vector<int>{20, 87, 153, 220}));
}

// --- pixel kinds and selections -------------------------------------------------------------

struct TOpCase {
  // The values are in the order ApplyAdjustment expects for the operation. An empty list marks the
  // user filter, whose 27 values are built by Values.
  TIEAdjustOp op;
  std::vector<double> values;
};
const std::vector<TOpCase>& EveryOperation() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<TOpCase> ops = {
      {aoContrast, {30, -10}},    {aoHsv, {40, 20, -10}},       {aoHsl, {-60, -20, 10}},
      {aoRgb, {20, -30, 40}},     {aoEqualize, {10, 240, 1, 1, 1}}, {aoFft, {0, 15}},
      {aoGamma, {1.7}},           {aoSharpen, {1.5, 1.2, 4}},   {aoUserFilter, {}},
      {aoBumpMap, {120, 40, 8}},  {aoLens, {2.5, 70, 50, 50}},  {aoWave, {3, 11, 30, 0}},
      {aoMorph, {1, 2}},          {aoRotate, {21, 1, 1}},
  };
  return ops;
}

std::vector<double> Values(const TOpCase& c) {
  if (c.op != aoUserFilter) return c.values;
  std::vector<double> v(27, 0.0);
  // The weights add up to 6 - 4 = 2, the same as the divisor set below. Flat areas therefore keep
  // their level and then rise by the bias of 3.
  const double k[9] = {0, -1, 0, -1, 6, -1, 0, -1, 0};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) v[size_t((j + 1) * 5 + i + 1)] = k[j * 3 + i];
  v[25] = 2, v[26] = 3;
  return v;
}

TEST(Adjust, EveryOperationKeepsThePixelKindRules) {
  for (const TOpCase& c : EveryOperation()) {
    const std::vector<double> values = Values(c);
    // These operations change a colour without looking at its neighbours or at a histogram. In an
    // indexed picture it is enough to change the palette, so the kind can stay.
    const bool perSample = c.op == aoContrast || c.op == aoHsv || c.op == aoHsl || c.op == aoRgb || c.op == aoGamma;
    for (TIEPixelKind kind : {ie1Bit, ie8Gray, ie8Indexed, ie16Gray, ie32f, ie24Bgr}) {
      TIEBitmap image;
      MakeNoise(image, 23, 14, kind, 9);
      TIEBitmap widened;
      widened.Assign(image);
      // The same picture in 24-bit colour goes through the operation as well and shows what the
      // indexed one should look like.
      if (kind == ie8Indexed) widened.ConvertTo(ie24Bgr);
      ASSERT_TRUE(ApplyAdjustment(image, c.op, values)) << AdjustPage(c.op).Name;
      TIEPixelKind expected = kind;
      // New grey levels do not fit in one bit, so the picture becomes 8-bit gray. Morphology picks
      // existing values and stays two-level. A rotation would too if its third value were 0, but
      // in this list it is 1.
      if (kind == ie1Bit && c.op != aoMorph && !(c.op == aoRotate && values[2] == 0)) expected = ie8Gray;
      if (kind == ie8Indexed && !perSample) expected = ie24Bgr;
      EXPECT_EQ(image.PixelKind(), expected) << AdjustPage(c.op).Name << " " << KindName(kind);
      if (kind == ie8Indexed) {
        // Through the palette or after widening, the colours are those of the 24-bit result.
        ASSERT_TRUE(ApplyAdjustment(widened, c.op, values));
        const RgbaDiff diff = CompareRgba(ToRgba(image), ToRgba(widened), false);
        EXPECT_TRUE(diff.sameSize && diff.maxDelta == 0) << AdjustPage(c.op).Name << ": " << diff.Describe();
      }
    }
  }
  // A 1-bit picture dilated stays two-level and grows its white.
  TIEBitmap bits;
  bits.Allocate(9, 5, ie1Bit);
  bits.Fill(0);
  // One white pixel at column 4, row 2 must grow into the 3 x 3 block around it.
  proc::SetBit(bits.ScanLine(2), 4, 1);
  Morphology(bits, mpDilate, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(proc::GetBit(bits.ScanLine(y), x), std::abs(x - 4) <= 1 && std::abs(y - 2) <= 1) << x << "," << y;
}

TEST(Adjust, EveryOperationButRotationChangesOnlyTheSelection) {
  for (const TOpCase& c : EveryOperation()) {
    // Rotation changes the size of the picture, so pixels could not be compared place by place.
    if (c.op == aoRotate) continue;
    const std::vector<double> values = Values(c);
    TIEBitmap image, whole;
    MakeNoise(image, 30, 20, ie24Bgr, 21);
    whole.Assign(image);
    TIEBitmap before;
    before.Assign(image);
    TIEMask mask;
    mask.AllocateMask(30, 20, 1);
    mask.FillMask(0);
    // The selection is a block of 12 x 8 = 96 pixels away from the borders, so filter windows
    // reach across its edges.
    for (int y = 4; y < 12; ++y)
      for (int x = 7; x < 19; ++x) mask.SetMaskPixel(x, y, 1);
    ASSERT_TRUE(ApplyAdjustment(image, c.op, values, &mask));
    ASSERT_TRUE(ApplyAdjustment(whole, c.op, values));
    int changedInside = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        const uint8_t* p = image.ScanLine(y) + 3 * x;
        const bool inside = mask.GetMaskPixel(x, y) != 0;
        const uint8_t* expected = (inside ? whole : before).ScanLine(y) + 3 * x;
        // Equalizing depends on a histogram, and that of the selection need not match that of the
        // whole picture. For this operation the pixels inside are therefore checked for change but
        // not for exact values.
        if (inside && c.op != aoEqualize) {
          ASSERT_EQ(std::memcmp(p, expected, 3), 0) << AdjustPage(c.op).Name << " inside at " << x << "," << y;
        } else if (!inside) {
          ASSERT_EQ(std::memcmp(p, expected, 3), 0) << AdjustPage(c.op).Name << " outside at " << x << "," << y;
        }
        if (inside && std::memcmp(p, before.ScanLine(y) + 3 * x, 3) != 0) ++changedInside;
      }
    // More than 20 of the 96 selected pixels must change, or an operation that ignored the
    // selection's contents would pass.
    EXPECT_GT(changedInside, 20) << AdjustPage(c.op).Name;
  }
}

TEST(Adjust, RotationToATransparentBackgroundAddsAnAlphaPlane) {
  TIEBitmap image;
  Smooth(image, 40, 20);
  RotateFree(image, 45, rbTransparent, false);
  ASSERT_TRUE(image.HasAlphaChannel());
  // At 45 degrees both sides contribute with the same factor: (40 + 20) * 0.7071 = 42.4, rounded
  // to 42.
  EXPECT_EQ(image.Width(), int(std::floor(60 * std::sqrt(0.5) + 0.5)));
  TIEBitmap& alpha = image.AlphaChannel();
  EXPECT_EQ(alpha.Width(), image.Width());
  // The turned picture does not reach the corner, so the corner is fully transparent. The centre
  // is covered and stays opaque.
  EXPECT_EQ(alpha.ScanLine(0)[0], 0);
  EXPECT_EQ(alpha.ScanLine(image.Height() / 2)[image.Width() / 2], 255);
}

TEST(Adjust, ACancelledOperationReportsIt) {
  // The flag is already set before the call, so the result does not depend on timing between
  // threads.
  std::atomic<bool> cancel{true};
  TIEBitmap image;
  MakeNoise(image, 300, 200, ie24Bgr, 2);
  std::string why;
  const std::vector<double> values = {3, 5};
  // Cancelling counts as failure: the call returns false and the reason tells it apart from other
  // errors.
  EXPECT_FALSE(ApplyAdjustment(image, aoMorph, values, nullptr, &why, &cancel));
  EXPECT_EQ(why, "cancelled");
}

TEST(Adjust, ValuesOutsideTheRangesAreClampedNotTrusted) {
  // Huge or absurd parameters finish and give the result of the range's end.
  struct TCase {
    TIEAdjustOp op;
    // Both lists go through the same call on equal pictures. A morphology of {9, 1e9} must act as
    // {3, 25}, so the limits have to apply before a value becomes an integer or a loop count.
    std::vector<double> wild, clamped;
  } cases[] = {
      {aoMorph, {9, 1e9}, {3, 25}},
      {aoGamma, {-5}, {0.1}},
      {aoWave, {1e12, 0, -1, 7}, {100, 2, 0, 1}},
      {aoRotate, {1e300, 5, 1}, {360, 2, 1}},
      {aoSharpen, {100, 1e6, -7}, {5, 10, 0}},
  };
  for (const TCase& c : cases) {
    TIEBitmap a, b;
    MakeNoise(a, 21, 13, ie24Bgr, 4);
    b.Assign(a);
    ASSERT_TRUE(ApplyAdjustment(a, c.op, c.wild));
    ASSERT_TRUE(ApplyAdjustment(b, c.op, c.clamped));
    EXPECT_EQ(Contents(a), Contents(b)) << AdjustPage(c.op).Name;
  }
}

}  // namespace
}  // namespace velmora::test
