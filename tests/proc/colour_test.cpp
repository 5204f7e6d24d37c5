// Negative, grey, equalization and red-eye removal.
#include <gtest/gtest.h>

#include <cstring>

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
