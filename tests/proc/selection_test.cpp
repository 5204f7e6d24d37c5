// Operations limited to a selection change the selected pixels only.
#include <gtest/gtest.h>

#include <cstring>

#include "proc/picture_proc.h"
#include "proc/proc_fixture.h"

namespace velmora::test {
namespace {

// A 1-bit row of 23 pixels ends seven bits into its third byte, so partly used bytes are covered
// too.
constexpr int kW = 23, kH = 17;

// Rectangle (inclusive corners) in a 1-bit mask.
void RectangleMask(TIEMask& mask, int left, int top, int right, int bottom) {
  mask.AllocateMask(kW, kH, 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) mask.SetMaskPixel(x, y, 1);
}

// A concave polygon (an arrow head) in an 8-bit mask, pixel centres tested even-odd.
void PolygonMask(TIEMask& mask) {
  // The corners are (2,8), (20,1), (11,8) and (20,15); the third cuts the notch into the right
  // side.
  const double px[] = {2, 20, 11, 20}, py[] = {8, 1, 8, 15};
  mask.AllocateMask(kW, kH, 8);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Centres lie at half coordinates and corners at whole ones, so no centre is level with a
      // corner. The differing-side test also rules out a zero divisor. For pixel (5,8) the centre
      // is (5.5,8.5): the edges cross that height at about 3.3 and 11.6, only the second is to its
      // right, so it is inside. Pixel (15,8) has neither to its right and falls in the notch.
      const double cx = x + 0.5, cy = y + 0.5;
      bool inside = false;
      for (int i = 0, j = 3; i < 4; j = i++)
        if ((py[i] > cy) != (py[j] > cy) && cx < (px[j] - px[i]) * (cy - py[i]) / (py[j] - py[i]) + px[i])
          inside = !inside;
      if (inside) mask.SetMaskPixel(x, y, 255);
    }
}

// The selection belongs to the TPictureProc, not to the operation, so one entry can run both with
// and without a mask.
struct TOperation {
  const char* name;
  void (*apply)(TPictureProc&);
};
const TOperation kLimited[] = {
    {"negative", [](TPictureProc& p) { p.Negative(); }},
    {"gray", [](TPictureProc& p) { p.ConvertToGray(); }},
    {"redeye", [](TPictureProc& p) { p.RemoveRedEyes(); }},
    {"blur", [](TPictureProc& p) { p.ApplyFilterPreset(fpBlur); }},
    {"emboss", [](TPictureProc& p) { p.ApplyFilterPreset(fpEmboss); }},
    {"highpass3", [](TPictureProc& p) { p.ApplyFilterPreset(fpHighPass3); }},
};

// Inside the selection the result equals the whole-picture operation's (filters read
// the original neighbours, inside or not); outside the picture is as it was.
TEST(Selection, PointOperationsAndFiltersChangeOnlySelectedPixels) {
  TIEMask rectangle, polygon;
  RectangleMask(rectangle, 4, 3, 15, 9);
  PolygonMask(polygon);
  const TIEMask* masks[] = {&rectangle, &polygon};
  unsigned seed = 300;
  for (const TOperation& op : kLimited) {
    for (TIEPixelKind kind : {ie1Bit, ie8Gray, ie8Indexed, ie24Bgr}) {
      for (const TIEMask* mask : masks) {
        SCOPED_TRACE(std::string(op.name) + " " + KindName(kind) + (mask == &rectangle ? " rectangle" : " polygon"));
        TIEBitmap original, whole, limited;
        MakeNoise(original, kW, kH, kind, seed++);
        // Strong reds, so red-eye removal has pixels to change.
        if (kind == ie24Bgr)
          for (int y = 0; y < kH; y += 2)
            for (int x = y % 3; x < kW; x += 3) std::memcpy(original.ScanLine(y) + x * 3, "\x20\x30\xF0", 3);
        // Both copies are taken before anything runs, leaving the original as the reference for
        // unselected pixels.
        whole.Assign(original);
        limited.Assign(original);
        TPictureProc all(whole), some(limited, mask);
        op.apply(all);
        op.apply(some);
        const Rgba before = ToRgba(original), inside = ToRgba(whole), result = ToRgba(limited);
        // Counts real changes, because an operation that did nothing at all would satisfy the
        // pixel comparison. Gray on 1-bit and 8-bit gray pictures and red-eye removal on kinds
        // other than 24-bit are exempt from the check below.
        int changed = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            const Rgba& want = mask->GetMaskPixel(x, y) ? inside : before;
            ASSERT_EQ(std::memcmp(result.At(x, y), want.At(x, y), 4), 0) << "at " << x << "," << y;
            changed += std::memcmp(result.At(x, y), before.At(x, y), 4) != 0;
          }
        if (!(op.name == std::string("gray") && kind != ie24Bgr && kind != ie8Indexed) &&
            !(op.name == std::string("redeye") && kind != ie24Bgr))
          EXPECT_GT(changed, 0) << "the operation changed no selected pixel";
      }
    }
  }
}

TEST(Selection, EqualizationCountsAndChangesOnlySelectedPixels) {
  // Outside the rectangle: level 10; inside: levels 100 and 120 only.
  TIEMask mask;
  RectangleMask(mask, 5, 5, 12, 10);
  TIEBitmap image(kW, kH, ie8Gray);
  // The rectangle holds 8 x 6 = 48 pixels in a checkerboard, 24 at each level.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) image.ScanLine(y)[x] = mask.GetMaskPixel(x, y) ? ((x + y) % 2 ? 100 : 120) : 10;
  TPictureProc(image, &mask).AutoEqualize();
  // The two selected levels must spread to the ends of the range, 100 to 0 and 120 to 255. If the
  // 343 pixels of level 10 were counted as well, they would take the low end and 100 would not
  // reach 0.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(image.ScanLine(y)[x], mask.GetMaskPixel(x, y) ? ((x + y) % 2 ? 0 : 255) : 10) << x << "," << y;
}

TEST(Selection, FlipsAndTurnsIgnoreTheSelection) {
  TIEMask mask;
  RectangleMask(mask, 0, 0, 3, 3);
  TIEBitmap a, b;
  MakeNoise(a, kW, kH, ie24Bgr, 5);
  b.Assign(a);
  TPictureProc(a, &mask).Flip(fdHorizontal);
  TPictureProc(b).Flip(fdHorizontal);
  EXPECT_EQ(Contents(a), Contents(b));
  // The turn works on the already flipped pictures and leaves them 17 x 23, while the mask keeps
  // its 23 x 17 size.
  TPictureProc(a, &mask).Rotate90(true);
  TPictureProc(b).Rotate90(true);
  EXPECT_EQ(Contents(a), Contents(b));
}

TEST(Selection, EmptyOrSmallerMaskSelectsOnlyWhatItCovers) {
  TIEBitmap image, copy;
  MakeNoise(image, kW, kH, ie24Bgr, 9);
  copy.Assign(image);
  TIEMask empty;
  empty.AllocateMask(kW, kH, 1);
  TPictureProc(image, &empty).Negative();
  // A mask without pixels is still a selection, and it selects nothing; a null pointer is what
  // stands for the whole picture.
  TIEMask none;  // 0 x 0
  TPictureProc(image, &none).ApplyFilterPreset(fpEdge);
  // One comparison covers both calls above. It also matters for the last step, which takes the
  // untouched copy as its starting picture.
  EXPECT_EQ(Contents(image), Contents(copy));
  // A mask smaller than the picture: pixels past it are not selected.
  TIEMask small;
  small.AllocateMask(3, 2, 8);
  small.FillMask(255);
  TPictureProc(image, &small).Negative();
  const Rgba before = ToRgba(copy), after = ToRgba(image);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = before.At(x, y);
      const uint8_t* q = after.At(x, y);
      // No byte equals 255 minus itself, so a pixel cannot count as both inverted and unchanged.
      // Exactly the 3 x 2 pixels under the small mask must be inverted.
      const bool inverted = q[0] == 255 - p[0] && q[1] == 255 - p[1] && q[2] == 255 - p[2];
      const bool same = std::memcmp(p, q, 3) == 0;
      EXPECT_TRUE(x < 3 && y < 2 ? inverted : same) << x << "," << y;
    }
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// Pictures whose rows live in a temporary file are walked a row at a time; the result
// must be the in-memory one, with and without a selection.
TEST(Storage, TemporaryFilePicturesGiveTheInMemoryResult) {
  const TOperation ops[] = {
      {"negative", [](TPictureProc& p) { p.Negative(); }},
      {"gray", [](TPictureProc& p) { p.ConvertToGray(); }},
      {"equalize", [](TPictureProc& p) { p.AutoEqualize(); }},
      {"redeye", [](TPictureProc& p) { p.RemoveRedEyes(); }},
      {"lowpass2", [](TPictureProc& p) { p.ApplyFilterPreset(fpLowPass2); }},
  };
  TIEMask polygon;
  PolygonMask(polygon);
  for (const TOperation& op : ops)
    for (TIEPixelKind kind : {ie8Gray, ie8Indexed, ie16Gray, ie24Bgr, ie32f})
      for (const TIEMask* mask : {static_cast<const TIEMask*>(nullptr), static_cast<const TIEMask*>(&polygon)}) {
        SCOPED_TRACE(std::string(op.name) + " " + KindName(kind) + (mask ? " polygon" : ""));
        TIEBitmap memory, file;
        MakeNoise(memory, kW, kH, kind, 77);
        // The limit has to be set before Assign, which is where the rows get their storage. Even
        // the smallest kind here needs 23 x 17 = 391 bytes, well above 64.
        file.SetMinFileSize(64);
        file.Assign(memory);
        // Without this check both pictures might sit in memory, and the comparison would prove
        // nothing about files.
        ASSERT_EQ(file.Location(), ieTempFile);
        TPictureProc a(memory, mask), b(file, mask);
        op.apply(a);
        op.apply(b);
        // Contents compares raw samples, so differences in 16-bit and float pictures show that an
        // 8-bit conversion could hide.
        EXPECT_EQ(Contents(memory), Contents(file));
      }
}

}  // namespace
}  // namespace velmora::test
