// The Exif block of JPEG files: resolution rules of the load path, exiftool as the oracle.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_codec.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Goes through JpegFormatWrite, which also turns the Exif fields of params into a marker. The
// picture is plain gray bands, since these tests look at metadata.
std::vector<uint8_t> SmallJpegWith(TIOParamsVals& params) {
  TIEBitmap image(32, 16, ie24Bgr);
  for (int y = 0; y < 16; ++y) std::memset(image.ScanLine(y), 90 + y, size_t(image.RowBytes()));
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  JpegFormatWrite(stream, image, params, progress.rec);
  // A function that returns a value can't use ASSERT, so a failed write is recorded here and the
  // bytes are still returned.
  EXPECT_FALSE(progress.aborting);
  return stream.Data();
}

// Takes the full load path and drops the pixels; what the tests check is left in params.
void Load(const std::vector<uint8_t>& bytes, TIOParamsVals& params) {
  TIEMemoryStream stream(bytes);
  TIEBitmap image;
  TIEOwnProgress progress;
  TIEReadContext context;
  JpegFormatRead(stream, image, params, progress.rec, context);
  EXPECT_FALSE(progress.aborting);
}

TEST(JpegExif, SignatureDecidesWhetherTheBlockIsExif) {
  TIOParamsVals params;
  const uint8_t notExif[] = {'E', 'x', 'i', 'f', 0, 1, 'I', 'I'};
  const uint8_t shortBlock[] = {'E', 'x', 'i', 'f', 0};
  const uint8_t emptyTiff[] = {'E', 'x', 'i', 'f', 0, 0};
  // The signature is "Exif" and two zero bytes. This block fails on its sixth byte, the next one
  // ends after five, and a null block of length 0 must be refused without being read.
  EXPECT_FALSE(ParseExifBlock(notExif, sizeof(notExif), params));
  EXPECT_FALSE(ParseExifBlock(shortBlock, sizeof(shortBlock), params));
  EXPECT_FALSE(ParseExifBlock(nullptr, 0, params));
  // True means that the block is an Exif block, not that fields were found: the signature alone is
  // enough.
  EXPECT_TRUE(ParseExifBlock(emptyTiff, sizeof(emptyTiff), params));
}

// JFIF 1 x 1 says only the aspect ratio: the Exif resolution wins, in inches or centimetres.
TEST(JpegExif, AspectOnlyDensityTakesTheExifResolution) {
  // Unit 3 is centimetres, so 118 * 2.54 = 299.7 gives 300 and 40 * 2.54 = 101.6 gives 102. JFIF 1
  // x 1 counts as no resolution even when its unit says inches, while 96 x 96 and 2 x 1 are kept.
  struct Case {
    int jfifUnit, jfifX, jfifY;
    double exifX, exifY;
    int exifUnit;
    int dpiX, dpiY;
  } cases[] = {
      {0, 1, 1, 72, 72, 2, 72, 72},     {0, 1, 1, 118, 40, 3, 300, 102},
      {1, 1, 1, 200, 100, 2, 200, 100}, {1, 96, 96, 72, 72, 2, 96, 96},
      {0, 2, 1, 72, 72, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jfifX * 1000 + int(c.exifX));
    TIOParamsVals params;
    params.ExifPresent = true;
    params.ExifMake = "Velmora";
    params.ExifXResolution = c.exifX;
    params.ExifYResolution = c.exifY;
    params.ExifResolutionUnit = c.exifUnit;
    std::vector<uint8_t> file = SmallJpegWith(params);
    // The patches below rely on fixed offsets, so the test first makes sure that the JFIF header
    // really comes first in the file.
    ASSERT_EQ(std::memcmp(file.data() + 6, "JFIF", 4), 0);
    // The header is changed in the finished file because the writer stores densities in dots per
    // inch. Densities are big-endian pairs, and values under 256 leave the high byte 0.
    file[13] = uint8_t(c.jfifUnit);
    file[14] = 0;
    file[15] = uint8_t(c.jfifX);
    file[16] = 0;
    file[17] = uint8_t(c.jfifY);
    TIOParamsVals back;
    Load(file, back);
    EXPECT_TRUE(back.ExifPresent);
    EXPECT_EQ(back.DpiX(), c.dpiX);
    EXPECT_EQ(back.DpiY(), c.dpiY);
  }
}

TEST(JpegExif, ExiftoolReadsWhatWeWrite) {
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  TIOParamsVals params;
  params.ExifPresent = true;
  params.ExifMake = "Velmora Optics";
  params.ExifModel = "VX-1";
  params.ExifSoftware = "v1";  // short enough to live in the directory entry itself
  params.ExifDateTime = "2024:05:06 07:08:09";
  params.ExifDateTimeOriginal = "2024:05:06 07:00:00";
  params.ExifExposureTime = 0.01;
  params.ExifFNumber = 2.8;
  // exiftool has to report a plain 400, so the zero in the second place must not show up as
  // another rating.
  params.ExifIsoSpeedRatings = {400, 0};
  params.ExifFocalLength = 35;
  params.ExifImageDescription = "harbour at dusk";
  // ExifXResolution is not set in this test, so the 180 expected from exiftool has to come from
  // these values.
  params.SetDpiX(180);
  params.SetDpiY(180);
  params.ExifResolutionUnit = 2;
  test::TempDir dir;
  const std::string file = dir.File("exif.jpg");
  test::WriteFileBytes(file, SmallJpegWith(params));
  struct Case {
    const char* tag;
    const char* value;
  } cases[] = {{"Make", "Velmora Optics"},
               {"Model", "VX-1"},
               {"Software", "v1"},
               {"ModifyDate", "2024:05:06 07:08:09"},
               {"DateTimeOriginal", "2024:05:06 07:00:00"},
               {"ExposureTime", "0.01"},
               {"FNumber", "2.8"},
               {"ISO", "400"},
               {"FocalLength", "35"},
               {"ImageDescription", "harbour at dusk"},
               {"XResolution", "180"}};
  std::vector<std::string> tags;
  for (const Case& c : cases) tags.push_back(c.tag);
  std::map<std::string, std::string> values = test::Exiftool(file, tags);
  // A tag that exiftool didn't report becomes an empty string in the map, which fails the
  // comparison under the tag's name.
  for (const Case& c : cases) EXPECT_EQ(values[c.tag], c.value) << c.tag;
  // And we read back our own block.
  TIOParamsVals back;
  Load(test::ReadFileBytes(file), back);
  EXPECT_EQ(back.ExifMake, "Velmora Optics");
  EXPECT_EQ(back.ExifModel, "VX-1");
  // The aperture is stored as a fraction, and it must divide back to the same double, as 28 / 10
  // does.
  EXPECT_DOUBLE_EQ(back.ExifFNumber, 2.8);
  EXPECT_EQ(back.ExifIsoSpeedRatings[0], 400);
}

TEST(JpegExif, TestPicturesAgreeWithExiftool) {
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  const char* files[] = {"pillow/valid/empty_gps_ifd.jpg", "pillow/valid/exif_gps.jpg", "pillow/valid/flower.jpg",
                         "pillow/valid/iptc.jpg", "pillow/valid/ultrahdr.jpg"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string file = (test::TestDataDir() / "jpeg" / name).string();
    TIOParamsVals params;
    Load(test::ReadFileBytes(file), params);
    EXPECT_TRUE(params.ExifPresent);
    // The IFD0 prefix keeps exiftool to the main directory, so a tag of the same name elsewhere
    // can't be compared by mistake.
    std::map<std::string, std::string> values = test::Exiftool(file, {"IFD0:Make", "IFD0:Model", "IFD0:Orientation"});
    // Without this check, a reader that found nothing could agree with an empty answer from
    // exiftool.
    EXPECT_FALSE(params.ExifMake.empty());
    EXPECT_EQ(params.ExifMake, values["Make"]);
    EXPECT_EQ(params.ExifModel, values["Model"]);
    const std::string orientation = values["Orientation"];
    // Orientation is optional in these pictures and is compared when exiftool reports one.
    if (!orientation.empty()) {
      EXPECT_EQ(std::to_string(params.ExifOrientation()), orientation);
    }
  }
}

// XMP also lives in APP1: only a block with the Exif signature is taken or replaced.
TEST(JpegExif, XmpBeforeExifIsLeftAlone) {
  const std::string xmpText = "http://ns.adobe.com/xap/1.0/";
  std::vector<uint8_t> xmp(xmpText.begin(), xmpText.end());
  xmp.push_back(0);
  TIOParamsVals params;
  params.ExifPresent = true;
  params.ExifModel = "first";
  params.JpegMarkers.Add(0xE1, xmp);
  const std::vector<uint8_t> file = SmallJpegWith(params);
  TIOParamsVals back;
  Load(file, back);
  // The XMP block given by the caller and the Exif block made from the fields; XMP keeps the first
  // place.
  ASSERT_EQ(back.JpegMarkers.Count(), 2);
  EXPECT_EQ(back.JpegMarkers[0].Data, xmp);
  EXPECT_EQ(back.ExifModel, "first");
  back.ExifModel = "second";
  TIOParamsVals again;
  // The record now carries the old Exif marker along with the changed model. The count of two
  // shows that the marker was replaced, not joined by a second one.
  Load(SmallJpegWith(back), again);
  ASSERT_EQ(again.JpegMarkers.Count(), 2);
  EXPECT_EQ(again.JpegMarkers[0].Data, xmp);
  EXPECT_EQ(again.ExifModel, "second");
}

TEST(JpegExif, DamagedExifBlocksDoNotStopTheRead) {
  for (const char* name : {"oiio/questionable/corrupt-exif.jpg", "oiio/questionable/corrupt-exif-recursive-ifd.jpg",
                           "oiio/questionable/corrupt-exif-deep-ifds.jpg", "pillow/questionable/truncated_exif_dpi.jpg",
                           "pillow/questionable/invalid-exif.jpg"}) {
    SCOPED_TRACE(name);
    TIEMemoryStream stream(test::ReadFileBytes(test::TestDataDir() / "jpeg" / name));
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    TIEReadContext context;
    JpegFormatRead(stream, image, params, progress.rec, context);
    // Damaged metadata must cost no more than the metadata: the load doesn't abort and a picture
    // arrives. Which Exif fields survive is left open.
    EXPECT_FALSE(progress.aborting);
    EXPECT_GT(image.Width(), 0);
  }
}

}  // namespace
}  // namespace velmora
