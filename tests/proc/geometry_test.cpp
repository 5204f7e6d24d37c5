// Flips and quarter turns against ImageMagick, and what they carry along.
#include <gtest/gtest.h>

#include "proc/picture_proc.h"
#include "proc/proc_fixture.h"

namespace velmora::test {
namespace {

struct TGeometryCase {
  const char* name;
  void (*apply)(TPictureProc&);
  const char* magick;  // the same operation in ImageMagick's words
};

const TGeometryCase kGeometry[] = {
    {"flip-h", [](TPictureProc& p) { p.Flip(fdHorizontal); }, "-flop"},
    {"flip-v", [](TPictureProc& p) { p.Flip(fdVertical); }, "-flip"},
    {"rotate90", [](TPictureProc& p) { p.Rotate90(true); }, "-rotate -90"},
    {"rotate-90", [](TPictureProc& p) { p.Rotate90(false); }, "-rotate 90"},
};

// Odd sizes, so no row fills whole bytes or words, and the middle column and row stay.
struct TPictureCase {
  TIEPixelKind kind;
  int width, height;
  bool alpha;
};

const TPictureCase kPictures[] = {
    {ie1Bit, 13, 7, false},   {ie1Bit, 9, 17, false},     {ie8Gray, 11, 5, false},
    {ie8Indexed, 7, 9, false}, {ie24Bgr, 15, 3, false},   {ie24Bgr, 5, 11, true},
    {ie8Gray, 1, 9, true},     {ie24Bgr, 701, 303, true},  // large enough for several threads
};

TEST(Geometry, EqualsImageMagick) {
  unsigned seed = 1;
  for (const TPictureCase& pic : kPictures) {
    for (const TGeometryCase& op : kGeometry) {
      SCOPED_TRACE(std::string(op.name) + " " + KindName(pic.kind) + " " + std::to_string(pic.width) + "x" +
                   std::to_string(pic.height) + (pic.alpha ? " with alpha" : ""));
      TIEBitmap image;
      MakeNoise(image, pic.width, pic.height, pic.kind, seed++);
      if (pic.alpha) AddNoiseAlpha(image, seed++);
      Rgba expected;
      std::string why;
      ASSERT_TRUE(ImageMagick(ToRgba(image), op.magick, &expected, &why)) << why;
      TPictureProc proc(image);
      op.apply(proc);
      EXPECT_EQ(image.PixelKind(), pic.kind);
      EXPECT_EQ(image.HasAlphaChannel(), pic.alpha);
      const RgbaDiff diff = CompareRgba(ToRgba(image), expected, true, false);
      EXPECT_EQ(diff.differing, 0) << diff.Describe();
    }
  }
}

// The same operations on a picture whose rows live in a temporary file, and on 16-bit and
// float pictures ImageMagick's 8-bit comparison cannot see, give the samples an
// in-memory 8-bit reference turned the same way gives.
TEST(Geometry, EveryStorageAndSampleSizeMovesThePixelsAlike) {
  const TIEPixelKind kinds[] = {ie1Bit, ie8Gray, ie8Indexed, ie16Gray, ie24Bgr, ie32f};
  for (TIEPixelKind kind : kinds) {
    for (const TGeometryCase& op : kGeometry) {
      SCOPED_TRACE(std::string(op.name) + " " + KindName(kind));
      TIEBitmap memory, file;
      MakeNoise(memory, 37, 21, kind, 7);
      AddNoiseAlpha(memory, 8);
      file.SetMinFileSize(64);
      file.Assign(memory);
      ASSERT_EQ(file.Location(), ieTempFile);
      // The reference: the 8-bit grey picture of the pixel indexes.
      TIEBitmap index(37, 21, ie16Gray);
      for (int y = 0; y < 21; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(index.ScanLine(y));
        for (int x = 0; x < 37; ++x) row[x] = uint16_t(y * 37 + x);
      }
      TPictureProc onMemory(memory), onFile(file), onIndex(index);
      op.apply(onMemory);
      op.apply(onFile);
      op.apply(onIndex);
      EXPECT_EQ(Contents(memory), Contents(file));
      // Pixel (x, y) of the result must be the source pixel its index names.
      TIEBitmap source;
      MakeNoise(source, 37, 21, kind, 7);
      const int pixelBits = source.BitsPerPixel();
      for (int y = 0; y < memory.Height(); ++y) {
        const uint16_t* from = reinterpret_cast<const uint16_t*>(index.ScanLine(y));
        for (int x = 0; x < memory.Width(); ++x) {
          const int sx = from[x] % 37, sy = from[x] / 37;
          if (pixelBits == 1) {
            const int got = (memory.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
            const int want = (source.ScanLine(sy)[sx >> 3] >> (7 - (sx & 7))) & 1;
            ASSERT_EQ(got, want) << "at " << x << "," << y;
          } else {
            const int n = pixelBits / 8;
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(memory.ScanLine(y)) + x * n, size_t(n)),
                      std::string(reinterpret_cast<const char*>(source.ScanLine(sy)) + sx * n, size_t(n)))
                << "at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(Geometry, QuarterTurnsSwapTheSidesAndKeepPaletteAndAlphaPlaneKind) {
  TIEBitmap image;
  MakeNoise(image, 9, 4, ie8Indexed, 3);
  TIEMask mask;
  mask.AllocateMask(9, 4, 1);
  mask.SetMaskPixel(8, 0, 1);  // top-right corner opaque, everything else clear
  image.AlphaChannel().MaskToAlpha(&mask);
  ASSERT_EQ(image.AlphaChannel().PixelKind(), ie1Bit);
  const TIEBgr topRight = image.Palette(image.ScanLine(0)[8]);
  TPictureProc(image).Rotate90(true);
  ASSERT_EQ(image.Width(), 4);
  ASSERT_EQ(image.Height(), 9);
  ASSERT_EQ(image.PixelKind(), ie8Indexed);
  // Anticlockwise, the top-right corner comes to the top left.
  EXPECT_EQ(image.Palette(image.ScanLine(0)[0]), topRight);
  ASSERT_TRUE(image.HasAlphaChannel());
  TIEBitmap& alpha = image.AlphaChannel();
  EXPECT_EQ(alpha.PixelKind(), ie1Bit);
  EXPECT_EQ(alpha.Width(), 4);
  EXPECT_EQ(alpha.Height(), 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ((alpha.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1, x == 0 && y == 0 ? 1 : 0) << x << "," << y;
}

TEST(Geometry, FourTurnsOrTwoFlipsGiveThePictureBack) {
  for (TIEPixelKind kind : {ie1Bit, ie8Gray, ie8Indexed, ie16Gray, ie24Bgr, ie32f}) {
    SCOPED_TRACE(KindName(kind));
    TIEBitmap image;
    MakeNoise(image, 23, 10, kind, 11);
    AddNoiseAlpha(image, 12);
    const std::string before = Contents(image);
    TPictureProc proc(image);
    for (int i = 0; i < 4; ++i) proc.Rotate90(false);
    EXPECT_EQ(Contents(image), before);
    proc.Rotate90(true);
    proc.Rotate90(false);
    EXPECT_EQ(Contents(image), before);
    proc.Flip(fdHorizontal);
    EXPECT_NE(Contents(image), before);
    proc.Flip(fdHorizontal);
    proc.Flip(fdVertical);
    proc.Flip(fdVertical);
    EXPECT_EQ(Contents(image), before);
  }
}

TEST(Geometry, EmptyPictureStaysEmpty) {
  for (const TGeometryCase& op : kGeometry) {
    TIEBitmap image;
    image.Allocate(0, 0, ie24Bgr);
    TPictureProc proc(image);
    op.apply(proc);
    EXPECT_EQ(image.Width(), 0) << op.name;
    EXPECT_EQ(image.Height(), 0) << op.name;
  }
}

}  // namespace
}  // namespace velmora::test
