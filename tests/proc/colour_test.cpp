// Negative, grey, equalization and red-eye removal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "proc/picture_proc.h"
#include "proc/proc_fixture.h"

namespace velmora::test {
namespace {

struct TColourCase {
  const char* name;
  void (*apply)(TPictureProc&);
  const char* magick;
};

const TColourCase kAgainstMagick[] = {
    {"negative", [](TPictureProc& p) { p.Negative(); }, "-channel RGB -negate"},
    {"gray", [](TPictureProc& p) { p.ConvertToGray(); }, "-grayscale Rec601Luma"},
};

struct TKindCase {
  TIEPixelKind kind;
  int width, height;
};
const TKindCase kKinds[] = {
    {ie1Bit, 13, 7}, {ie8Gray, 11, 5}, {ie8Indexed, 7, 9}, {ie24Bgr, 15, 3}, {ie24Bgr, 600, 300},
};

TEST(Colour, EqualsImageMagick) {
  unsigned seed = 20;
  for (const TColourCase& op : kAgainstMagick) {
    for (const TKindCase& pic : kKinds) {
      SCOPED_TRACE(std::string(op.name) + " " + KindName(pic.kind) + " " + std::to_string(pic.width));
      TIEBitmap image;
      MakeNoise(image, pic.width, pic.height, pic.kind, seed++);
      AddNoiseAlpha(image, seed++);
      Rgba expected;
      std::string why;
      ASSERT_TRUE(ImageMagick(ToRgba(image), op.magick, &expected, &why)) << why;
      TPictureProc proc(image);
      op.apply(proc);
      const RgbaDiff diff = CompareRgba(ToRgba(image), expected, true, false);
      EXPECT_EQ(diff.differing, 0) << diff.Describe();
    }
  }
}

// Every colour of a 256 x 256 x 3 cube walk through grey: the rounding of the luma
// formula must agree with ImageMagick everywhere, not only on a few random pixels.
TEST(Colour, GreyOfManyColoursEqualsImageMagick) {
  TIEBitmap image(512, 384, ie24Bgr);
  for (int y = 0; y < 384; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < 512; ++x) {
      const int i = y * 512 + x;  // 196608 colours spread over the cube
      row[x * 3 + 0] = uint8_t(i);
      row[x * 3 + 1] = uint8_t((i >> 8) * 85 / 64 + (i & 3));
      row[x * 3 + 2] = uint8_t(i * 7 >> 3);
    }
  }
  Rgba expected;
  std::string why;
  ASSERT_TRUE(ImageMagick(ToRgba(image), "-grayscale Rec601Luma", &expected, &why)) << why;
  TPictureProc(image).ConvertToGray();
  const RgbaDiff diff = CompareRgba(ToRgba(image), expected, false);
  EXPECT_EQ(diff.differing, 0) << diff.Describe();
}

TEST(Colour, NegativeOfWideSamples) {
  TIEBitmap gray16(5, 3, ie16Gray), floats(5, 3, ie32f);
  for (int y = 0; y < 3; ++y) {
    uint16_t* a = reinterpret_cast<uint16_t*>(gray16.ScanLine(y));
    float* b = reinterpret_cast<float*>(floats.ScanLine(y));
    for (int x = 0; x < 5; ++x) {
      a[x] = uint16_t(x * 16000 + y);
      b[x] = float(x) / 4.0f;
    }
  }
  TPictureProc(gray16).Negative();
  TPictureProc(floats).Negative();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(reinterpret_cast<uint16_t*>(gray16.ScanLine(y))[x], 65535 - (x * 16000 + y));
      EXPECT_FLOAT_EQ(reinterpret_cast<float*>(floats.ScanLine(y))[x], 1.0f - float(x) / 4.0f);
    }
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// Levels of a grey picture, left to right, top to bottom.
std::vector<int> GreyLevels(TIEBitmap& image) {
  std::vector<int> levels;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const uint8_t* row = image.ScanLine(y);
      switch (image.PixelKind()) {
        case ie8Gray: levels.push_back(row[x]); break;
        case ie16Gray: levels.push_back(reinterpret_cast<const uint16_t*>(row)[x]); break;
        case ie24Bgr: levels.push_back(row[x * 3 + 1]); break;
        case ie8Indexed: levels.push_back(image.Palette(row[x]).g); break;
        case ie32f: levels.push_back(int(std::lround(reinterpret_cast<const float*>(row)[x] * 65535.0f))); break;
        default: break;
      }
    }
  return levels;
}

// A w x h picture of `kind` whose pixels take the grey levels given (in 8-bit units;
// 16-bit and float pictures get the matching level of their range).
void MakeLevels(TIEBitmap& image, TIEPixelKind kind, int w, int h, const std::vector<int>& levels) {
  image.Allocate(w, h, kind);
  if (kind == ie8Indexed)
    for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, MakeBgr(uint8_t(i), uint8_t(i), uint8_t(i)));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int v = levels[size_t(y * w + x)];
      switch (kind) {
        case ie8Gray:
        case ie8Indexed: row[x] = uint8_t(v); break;
        case ie16Gray: reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v * 257); break;
        case ie24Bgr: row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = uint8_t(v); break;
        case ie32f: reinterpret_cast<float*>(row)[x] = float(v) / 255.0f; break;
        default: break;
      }
    }
  }
}

TEST(Equalize, TwoLevelsBecomeBlackAndWhiteAndAFlatPictureStaysFlat) {
  struct TCase {
    const char* name;
    std::vector<int> levels;   // 4 x 2
    std::vector<int> expected;  // in 8-bit units
  };
  const TCase cases[] = {
      {"two levels", {90, 90, 140, 90, 140, 140, 90, 90}, {0, 0, 255, 0, 255, 255, 0, 0}},
      {"flat", {77, 77, 77, 77, 77, 77, 77, 77}, {77, 77, 77, 77, 77, 77, 77, 77}},
      // Four levels, two pixels each: the cumulative counts 2, 4, 6, 8 spread to
      // 0, 85, 170, 255.
      {"four levels", {10, 10, 20, 20, 30, 30, 40, 40}, {0, 0, 85, 85, 170, 170, 255, 255}},
  };
  for (TIEPixelKind kind : {ie8Gray, ie8Indexed, ie16Gray, ie24Bgr, ie32f}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + KindName(kind));
      TIEBitmap image;
      MakeLevels(image, kind, 4, 2, c.levels);
      TPictureProc(image).AutoEqualize();
      std::vector<int> want = c.expected;
      if (kind == ie16Gray || kind == ie32f)
        for (int& v : want) v *= 257;
      EXPECT_EQ(GreyLevels(image), want);
    }
  }
}

TEST(Equalize, ColourChannelsAreEqualizedEachOnItsOwn) {
  TIEBitmap image(2, 1, ie24Bgr);
  uint8_t* row = image.ScanLine(0);
  const uint8_t before[6] = {10, 100, 200, 20, 100, 150};  // blue, green, red of two pixels
  std::memcpy(row, before, 6);
  TPictureProc(image).AutoEqualize();
  // Blue and red have two levels each; green has one, and stays.
  const uint8_t after[6] = {0, 100, 255, 255, 100, 0};
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image.ScanLine(0)), 6), std::string(reinterpret_cast<const char*>(after), 6));
}

TEST(RedEyes, OnlyStronglyRedPixelsLoseTheirRed) {
  struct TCase {
    TIEBgr before, after;
  };
  const TCase cases[] = {
      {MakeBgr(200, 40, 60), MakeBgr(50, 40, 60)},     // red eye: red pulled to the mean
      {MakeBgr(120, 100, 60), MakeBgr(120, 100, 60)},  // skin: red below 1.5 x the mean
      {MakeBgr(60, 10, 10), MakeBgr(60, 10, 10)},      // too dark to be a red eye
      {MakeBgr(255, 255, 255), MakeBgr(255, 255, 255)},
      {MakeBgr(64, 0, 0), MakeBgr(0, 0, 0)},
  };
  TIEBitmap image(int(std::size(cases)), 1, ie24Bgr);
  for (size_t i = 0; i < std::size(cases); ++i) std::memcpy(image.ScanLine(0) + i * 3, &cases[i].before, 3);
  TIEBitmap indexed(int(std::size(cases)), 1, ie8Indexed);
  for (size_t i = 0; i < std::size(cases); ++i) {
    indexed.SetPaletteEntry(int(i), cases[i].before);
    indexed.ScanLine(0)[i] = uint8_t(i);
  }
  TPictureProc(image).RemoveRedEyes();
  TPictureProc(indexed).RemoveRedEyes();
  for (size_t i = 0; i < std::size(cases); ++i) {
    TIEBgr got;
    std::memcpy(&got, image.ScanLine(0) + i * 3, 3);
    EXPECT_EQ(got, cases[i].after) << i;
    EXPECT_EQ(indexed.Palette(indexed.ScanLine(0)[i]), cases[i].after) << i;
  }
}

}  // namespace
}  // namespace velmora::test
