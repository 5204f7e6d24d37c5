// The JPEG, PNG, JP2 and J2K rows of the codec table, reached through the IO component by
// file name: what is saved loads back, with the fields the load paths fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// A smooth ramp without wrap-around: the largest values are 39 x 6 = 234 and 29 x 8 = 232. The
// lack of sharp edges keeps the JPEG loss within the small mean difference allowed below.
void FillPicture(TIEBitmap& image) {
  image.Allocate(40, 30, ie24Bgr);
  for (int y = 0; y < 30; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < 40; ++x) {
      row[x * 3] = uint8_t(x * 6);
      row[x * 3 + 1] = uint8_t(y * 8);
      row[x * 3 + 2] = 128;
    }
  }
}

TEST(AdaptersThroughPictureIO, SaveAndLoadByExtension) {
  struct Case {
    const char* name;
    int fileType;
    // Zero demands an exact copy, as the lossless formats give; JPEG at quality 95 may differ by 3
    // levels on average.
    double maxMeanDelta;
    bool alpha;
  } cases[] = {{"a.jpg", ioJPEG, 3.0, false}, {"a.png", ioPNG, 0.0, true}, {"a.jp2", ioJP2, 0.0, false},
               {"a.j2k", ioJ2K, 0.0, false}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureIO out;
    FillPicture(out.Bitmap());
    if (c.alpha) {
      TIEBitmap& alpha = out.Bitmap().AlphaChannel();
      for (int y = 0; y < 30; ++y) std::memset(alpha.ScanLine(y), y < 10 ? 0 : 255, 40);
      // Marks the plane as holding real transparency. The check after loading counts alpha as
      // present just when the plane exists and is not flagged full.
      alpha.SetAlphaFull(false);
    }
    out.Params().JpegQuality = 95;
    // The metadata is set for every format, but its return is checked for JPEG alone.
    out.Params().ExifPresent = true;
    out.Params().ExifModel = "through the IO";
    out.Params().IptcInfo.Add(2, 120, {'c', 'a', 'p'});
    out.SaveToFile(dir.File(c.name));
    ASSERT_FALSE(out.Aborting);
    TPictureIO in;
    in.LoadFromFile(dir.File(c.name));
    ASSERT_FALSE(in.Aborting);
    EXPECT_EQ(in.Params().FileType, c.fileType);
    // Compares with the bitmap still held by the saving component, so that picture must not change
    // after the save.
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(in.Bitmap()), test::ToRgba(out.Bitmap()));
    ASSERT_TRUE(diff.sameSize) << diff.Describe();
    EXPECT_LE(diff.meanAbs, c.maxMeanDelta) << diff.Describe();
    EXPECT_EQ(in.Bitmap().HasAlphaChannel() && !in.Bitmap().AlphaChannel().AlphaFull(), c.alpha);
    if (c.fileType == ioJPEG) {
      EXPECT_EQ(in.Params().ExifModel, "through the IO");
      ASSERT_EQ(in.Params().IptcInfo.Count(), 1);
      EXPECT_EQ(in.Params().IptcInfo[0].DataSet, 120);
    }
  }
}

}  // namespace
}  // namespace velmora
