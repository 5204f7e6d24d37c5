// What a JPEG with Exif, IPTC and markers brought into the record is gone after every
// other kind of read through the same component, and a JPEG saved afterwards carries
// none of it (exiftool is the judge).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imageio/pictureio.h"
#include "http_server.h"
#include "metafile_fixtures.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;
using test::TempDir;

constexpr char kMake[] = "Leaky Optics";
constexpr char kCaption[] = "caption of the first file";
// Any value other than 1 would serve, because 1 is what the record must show after the next read.
constexpr int kOrientation = 6;

// Paints a gradient whose bytes never wrap: blue reaches 23 * 10 = 230, green 15 * 15 = 225, and
// red falls from 200 to 85. Bytes are stored blue, green, red.
void FillPicture(TIEBitmap& image) {
  image.Allocate(24, 16, ie24Bgr);
  for (int y = 0; y < 16; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < 24; ++x) {
      row[x * 3] = uint8_t(x * 10);
      row[x * 3 + 1] = uint8_t(y * 15);
      row[x * 3 + 2] = uint8_t(200 - x * 5);
    }
  }
}

// A JPEG whose record is full of things a later read must not keep.
std::string WriteMetadataJpeg(const TempDir& dir) {
  // Every field set here has a matching check in the test below, in the record or through
  // exiftool. A new kind of metadata needs adding in both places, or its leak goes unnoticed.
  TPictureIO io;
  FillPicture(io.Bitmap());
  TIOParamsVals& p = io.Params();
  p.ExifPresent = true;
  p.ExifMake = kMake;
  p.ExifModel = "LX-9";
  p.ExifUserComment = "from the first file";
  p.SetExifOrientation(kOrientation);
  // 180 is a marker value: the test later demands that the resolution after the second read is not
  // 180.
  p.SetDpiX(180);
  p.SetDpiY(180);
  // The minus one drops the terminating zero of the array. IPTC record 2, data set 120 is the
  // caption, which exiftool reports as Caption-Abstract.
  p.IptcInfo.Add(2, 120, std::vector<uint8_t>(kCaption, kCaption + sizeof kCaption - 1));
  const std::string comment = "marker of the first file";
  // 0xFE is the JPEG comment segment, which exiftool reports as Comment.
  p.JpegMarkers.Add(0xFE, std::vector<uint8_t>(comment.begin(), comment.end()));
  const std::string file = dir.File("first.jpg");
  io.SaveToFile(file);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_FALSE(io.Aborting) << io.AbortReason;
  return file;
}

// A plain picture in the format of the name's extension, written by a fresh component.
std::string WritePlain(const TempDir& dir, const std::string& name) {
  // The component must be new: one that had read the first picture could write the very metadata
  // the test looks for.
  TPictureIO io;
  FillPicture(io.Bitmap());
  const std::string file = dir.File(name);
  io.SaveToFile(file);
  EXPECT_FALSE(io.Aborting) << name << ": " << io.AbortReason;
  return file;
}

// Builds a two-frame video of 24 x 16 pixels from PPM files. A failed ffmpeg run yields an empty
// string, which the caller has to check.
std::string MakeAvi(const TempDir& dir) {
  std::string ppm = "P6\n24 16\n255\n";
  // Each turn adds one pixel of three bytes, so the body holds 384 * 3 = 1152 bytes, as the P6
  // header promises.
  for (int i = 0; i < 24 * 16; ++i) ppm += std::string{char(40), char(120), char(200)};
  // The numbers start at 0 and have no padding, so that the frame%d pattern given to ffmpeg finds
  // both pictures.
  for (int k = 0; k < 2; ++k)
    test::WriteFileBytes(dir.File("frame" + std::to_string(k) + ".ppm"),
                         std::vector<uint8_t>(ppm.begin(), ppm.end()));
  const std::string avi = dir.File("clip.avi");
  const std::string command = "ffmpeg -loglevel error -y -framerate 4 -i " + Quote(dir.File("frame%d.ppm")) +
                              " -c:v rawvideo -pix_fmt bgr24 " + Quote(avi);
  return test::RunCommand(command) == 0 ? avi : std::string();
}

// exiftool's answer for the tags that could only have come from the first file.
std::map<std::string, std::string> ForeignTags(const std::string& file) {
  // Callers compare the whole map with empty, so a tag the file lacks must have no entry at all.
  return test::Exiftool(file, {"Make", "Model", "UserComment", "Orientation", "Caption-Abstract", "Comment"});
}

// One way of reading. The closure captures its path or bytes by value, since it runs long after
// the loop variable or local it came from has changed or gone.
struct TReadCase {
  std::string name;
  std::function<void(TPictureIO&)> read;
  bool paramsOnly = false;  // the picture stays the first file's: nothing to save
};

// Collects the ways of reading first, then runs each on its own component that has just loaded the
// metadata-rich JPEG. The record is checked directly, and a JPEG saved from the same component is
// checked through exiftool.
TEST(MetadataReset, EveryReadEntryPointForgetsTheFirstFilesMetadata) {
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  if (!test::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const std::string first = WriteMetadataJpeg(dir);
  // Indexing the returned map gives an empty string for an absent tag, so a missing tag fails the
  // comparison instead of raising.
  ASSERT_EQ(ForeignTags(first)["Make"], kMake);  // the oracle sees what a leak would look like
  ASSERT_EQ(ForeignTags(first)["Caption-Abstract"], kCaption);

  std::vector<TReadCase> cases;
  for (const char* ext : {"tif", "gif", "jpg", "pcx", "bmp", "ico", "png", "tga", "ppm", "pgm", "pbm", "wbmp",
                          "jp2", "j2k"}) {
    // The files stay in the temporary folder, and the cases below reuse plain.tif, plain.png and
    // plain.bmp. Dropping one of those extensions breaks them.
    const std::string file = WritePlain(dir, std::string("plain.") + ext);
    cases.push_back({std::string("LoadFromFile .") + ext, [file](TPictureIO& io) { io.LoadFromFile(file); }});
  }
  // Cursors cannot be saved by the component, so this one comes from the test data.
  const std::string cur = (test::TestDataDir() / "ico/pillow/valid/deerstalker.cur").string();
  cases.push_back({"LoadFromFile .cur", [cur](TPictureIO& io) { io.LoadFromFile(cur); }});
  const std::string tif = dir.File("plain.tif"), png = dir.File("plain.png"), bmp = dir.File("plain.bmp");
  cases.push_back({"LoadFromFileFormat", [tif](TPictureIO& io) { io.LoadFromFileFormat(tif, ioTIFF); }});
  cases.push_back({"LoadFromFilePNG", [png](TPictureIO& io) { io.LoadFromFilePNG(png); }});
  cases.push_back({"LoadFromStream", [png](TPictureIO& io) {
                     // The stream is made inside the closure, so the read starts at its beginning.
                     TIEMemoryStream s(test::ReadFileBytes(png));
                     io.LoadFromStream(s);
                   }});
  cases.push_back({"LoadFromStreamFormat", [bmp](TPictureIO& io) {
                     TIEMemoryStream s(test::ReadFileBytes(bmp));
                     io.LoadFromStreamFormat(s, ioBMP);
                   }});
  cases.push_back({"LoadFromStreamBMP", [bmp](TPictureIO& io) {
                     TIEMemoryStream s(test::ReadFileBytes(bmp));
                     io.LoadFromStreamBMP(s);
                   }});
  cases.push_back({"ParamsFromFile", [tif](TPictureIO& io) { io.ParamsFromFile(tif); }, true});
  cases.push_back({"ParamsFromStream", [png](TPictureIO& io) {
                     TIEMemoryStream s(test::ReadFileBytes(png));
                     io.ParamsFromStream(s);
                   }, true});
  const std::string avi = MakeAvi(dir);
  ASSERT_FALSE(avi.empty()) << "ffmpeg made no video";
  cases.push_back({"LoadFromFile .avi", [avi](TPictureIO& io) { io.LoadFromFile(avi); }});
  cases.push_back({"OpenVideoFile + LoadVideoFrame", [avi](TPictureIO& io) {
                     // A failed ASSERT here leaves just the closure; the checks in the loop below
                     // still run. The 2 is the number of frames MakeAvi writes.
                     ASSERT_EQ(io.OpenVideoFile(avi), 2);
                     io.LoadVideoFrame(1);
                     io.CloseVideoFile();
                   }});
  const std::vector<uint8_t> pngBytes = test::ReadFileBytes(png);
  cases.push_back({"LoadFromUrl", [pngBytes](TPictureIO& io) {
                     // The server lives as long as the closure call, which covers the whole
                     // download.
                     test::TLocalHttpServer server(
                         test::TLocalHttpServer::Ok(std::string(pngBytes.begin(), pngBytes.end())));
                     io.LoadFromUrl("http://127.0.0.1:" + std::to_string(server.Port()) + "/plain.png");
                   }});
  const std::string wmf = dir.File("plain.wmf");
  test::WriteFileBytes(wmf, test::MakeWmf(40, 20, 96, {{0, 0, 20, 20, 0x0000FF}}));
  cases.push_back({"LoadFromFile .wmf", [wmf](TPictureIO& io) { io.LoadFromFile(wmf); }});
  // With width 30 and height -1 the height follows from the 40 x 20 picture, giving 15.
  cases.push_back({"ImportMetafile", [wmf](TPictureIO& io) { io.ImportMetafile(wmf, 30, -1, false); }});

  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new component for each case keeps one read's leftovers from hiding or causing another's
    // failure.
    TPictureIO io;
    io.LoadFromFile(first);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    // These four preconditions prove that the record really was filled. Without them the checks
    // after the second read would also pass if the first read had brought nothing in.
    ASSERT_TRUE(io.Params().ExifPresent);
    ASSERT_EQ(io.Params().ExifOrientation(), kOrientation);
    ASSERT_GT(io.Params().IptcInfo.Count(), 0);
    ASSERT_GT(io.Params().JpegMarkers.Count(), 0);

    c.read(io);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const TIOParamsVals& p = io.Params();
    EXPECT_FALSE(p.ExifPresent);
    EXPECT_EQ(p.ExifMake, "");
    EXPECT_EQ(p.ExifModel, "");
    EXPECT_EQ(p.ExifUserComment, "");
    EXPECT_EQ(p.ExifThumbnail, nullptr);
    EXPECT_EQ(p.IptcInfo.Count(), 0);
    EXPECT_EQ(p.JpegMarkers.Count(), 0);
    // Orientation 1 is the normal, unrotated position, in the Exif and the TIFF field alike.
    EXPECT_EQ(p.ExifOrientation(), 1);
    EXPECT_EQ(p.TiffOrientation(), 1);
    // The Exif resolution is the new file's, never the 180 of the first.
    EXPECT_DOUBLE_EQ(p.ExifXResolution, double(p.DpiX()));
    EXPECT_DOUBLE_EQ(p.ExifYResolution, double(p.DpiY()));
    EXPECT_NE(p.DpiX(), 180);
    if (c.paramsOnly) continue;

    // The same name is used for each case, so every save replaces the previous one.
    const std::string saved = dir.File("after.jpg");
    io.SaveToFile(saved);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const std::map<std::string, std::string> tags = ForeignTags(saved);
    // The message is evaluated only when the check fails, so begin() is never dereferenced on an
    // empty map.
    EXPECT_TRUE(tags.empty()) << "first tag written: " << tags.begin()->first << " = " << tags.begin()->second;
  }
}

}  // namespace
}  // namespace velmora
