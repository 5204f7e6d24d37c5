#include <gtest/gtest.h>

#include <string>

#include "imageio/ioparams.h"
#include "proc/orientation.h"

namespace velmora {
namespace {

// A 3 x 2 picture whose pixels are the letters a..f (in the red byte), row by row:
//   a b c
//   d e f
void MakeLetters(TIEBitmap& b) {
  b.Allocate(3, 2, ie24Bgr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = b.ScanLine(y) + x * 3;
      p[0] = uint8_t(y);
      p[1] = uint8_t(x);
      p[2] = uint8_t('a' + y * 3 + x);
    }
}

// The letters row by row, rows separated by '/'.
std::string Letters(TIEBitmap& b) {
  std::string text;
  for (int y = 0; y < b.Height(); ++y) {
    if (y) text += '/';
    for (int x = 0; x < b.Width(); ++x) text += char(b.ScanLine(y)[x * 3 + 2]);
  }
  return text;
}

// What each orientation's picture looks like once upright. The stored picture is what a
// camera held that way wrote; e.g. 6 (turned 90 degrees clockwise to view) puts the stored
// left column on top, read bottom to top.
struct UprightCase {
  int orientation;
  const char* upright;
};
constexpr UprightCase kUpright[] = {
    {1, "abc/def"}, {2, "cba/fed"}, {3, "fed/cba"}, {4, "def/abc"},
    {5, "ad/be/cf"}, {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"},
};

TEST(Orientation, EachOfTheEightTurnsTheStoredPictureUpright) {
  for (const UprightCase& c : kUpright) {
    SCOPED_TRACE(c.orientation);
    TIEBitmap b;
    MakeLetters(b);
    EXPECT_EQ(ApplyExifOrientation(b, c.orientation), c.orientation != 1);
    EXPECT_EQ(Letters(b), c.upright);
  }
}

TEST(Orientation, ValuesOutsideTheTagsRangeLeaveThePicture) {
  for (int orientation : {0, -1, 9, 65535}) {
    TIEBitmap b;
    MakeLetters(b);
    EXPECT_FALSE(ApplyExifOrientation(b, orientation)) << orientation;
    EXPECT_EQ(Letters(b), "abc/def") << orientation;
  }
}

// Every pixel kind and the alpha plane go where the 24-bit pixels go.
TEST(Orientation, OtherPixelKindsAndTheAlphaPlaneFollowTheSamePixels) {
  constexpr int w = 13, h = 5;  // a row of 1-bit pixels that does not end on a byte
  for (TIEPixelKind kind : {ie1Bit, ie8Gray, ie16Gray, ie8Indexed, ie32f}) {
    for (int orientation = 2; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", orientation " << orientation);
      TIEBitmap colour, other;
      colour.Allocate(w, h, ie24Bgr);
      other.Allocate(w, h, kind);
      TIEBitmap& alpha = other.AlphaChannel();
      const int bytes = other.BitsPerPixel() / 8;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int id = y * w + x;
          uint8_t* p = colour.ScanLine(y) + x * 3;
          p[0] = uint8_t(id);
          p[1] = p[2] = 0;
          const bool bit = (id * 7) % 3 == 0;
          uint8_t* o = other.ScanLine(y);
          if (kind == ie1Bit) {
            if (bit) o[x / 8] |= uint8_t(0x80 >> (x % 8));
          } else {
            for (int i = 0; i < bytes; ++i) o[x * bytes + i] = uint8_t(id + i);
          }
          alpha.ScanLine(y)[x] = uint8_t(255 - id);
        }
      alpha.SetAlphaFull(false);
      ASSERT_TRUE(ApplyExifOrientation(colour, orientation));
      ASSERT_TRUE(ApplyExifOrientation(other, orientation));
      ASSERT_EQ(other.Width(), colour.Width());
      ASSERT_EQ(other.Height(), colour.Height());
      ASSERT_TRUE(other.HasAlphaChannel());
      EXPECT_FALSE(other.AlphaChannel().AlphaFull());
      for (int y = 0; y < colour.Height(); ++y)
        for (int x = 0; x < colour.Width(); ++x) {
          const int id = colour.ScanLine(y)[x * 3];
          const uint8_t* o = other.ScanLine(y);
          if (kind == ie1Bit) {
            EXPECT_EQ((o[x / 8] & (0x80 >> (x % 8))) != 0, (id * 7) % 3 == 0) << x << "," << y;
          } else {
            for (int i = 0; i < bytes; ++i) EXPECT_EQ(o[x * bytes + i], uint8_t(id + i)) << x << "," << y;
          }
          EXPECT_EQ(other.AlphaChannel().ScanLine(y)[x], uint8_t(255 - id)) << x << "," << y;
        }
    }
  }
}

TEST(Orientation, TheRecordOfAnUprightPictureSaysOneAndHasItsSides) {
  struct Case {
    int orientation;
    int width, height, dpiX, dpiY;
  } cases[] = {{3, 300, 200, 72, 96}, {6, 200, 300, 96, 72}, {8, 200, 300, 96, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    TIEBitmap b;
    b.Allocate(300, 200, ie24Bgr);
    TIOParamsVals p;
    p.Width = 300;
    p.Height = 200;
    p.ExifImageWidth = 300;
    p.ExifImageHeight = 200;
    p.SetDpiX(72);
    p.SetDpiY(96);
    p.SetExifOrientation(c.orientation);
    ASSERT_TRUE(OrientUpright(b, p));
    EXPECT_EQ(p.ExifOrientation(), 1);
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(p.Width, c.width);
    EXPECT_EQ(p.Height, c.height);
    EXPECT_EQ(p.ExifImageWidth, c.width);
    EXPECT_EQ(p.DpiX(), c.dpiX);
    EXPECT_EQ(p.DpiY(), c.dpiY);
  }
}

}  // namespace
}  // namespace velmora
