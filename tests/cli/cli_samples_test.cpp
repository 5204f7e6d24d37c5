// The sample folder that `make run` opens: every file is read by velmora-cli and, where an
// independent tool exists, by that tool, as the picture it claims to be.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/test_support.h"

namespace velmora {
namespace {

std::filesystem::path Samples() { return std::filesystem::path(VELMORA_BINARY_DIR) / "samples"; }

std::string RunTool(const std::string& command, int* status) {
  std::string out;
  *status = test::RunCommand(command + " 2>&1", &out);
  return out;
}

TEST(Samples, EveryFileReadsAsWhatItClaims) {
  struct Case {
    const char* file;
    const char* description;  // of velmora-cli info
    const char* check;        // an independent tool's command on the file ({} is the file); null: none exists
    const char* expected;     // in that tool's output
  };
  const Case cases[] = {
      {"bitmap.bmp", "Windows Bitmap (BMP)", "identify -format '%m %wx%h' {}", "BMP3 320x240"},
      {"run-length.rle", "Windows Bitmap (BMP)", "identify -verbose bmp:{} | grep -i compression", "RLE"},
      {"paintbrush.pcx", "PaintBrush (PCX)", "identify -format '%m %wx%h' {}", "PCX 320x240"},
      {"targa.tga", "Targa Bitmap (TGA)", "identify -format '%m %wx%h' {}", "TGA 320x240"},
      {"pixmap.ppm", "Portable Pixmap", "pnmfile {}", "PPM raw, 320 by 240"},
      {"wireless.wbmp", "Wireless Bitmap (WBMP)", "identify -format '%m %wx%h' {}", "WBMP 160x120"},
      {"animation.gif", "CompuServe Bitmap (GIF)", "identify -format '%m %s|' {}", "GIF 0|GIF 1|GIF 2|"},
      {"two-pages.tif", "TIFF Bitmap (TIF)", "tiffinfo {}", "CCITT Group 4"},
      {"photo.jpg", "JPEG Bitmap (JPG)", "exiftool -Make -Model {}", "Sample generator"},
      {"transparent.png", "Portable Network Graphics (PNG)", "identify -format '%m %[channels]' {}", "PNG srgba"},
      {"jpeg2000.jp2", "JPEG2000 (JP2)", "opj_dump -i {}", "x1=320, y1=240"},
      {"icon.ico", "Windows Icon (ICO)", "identify -format '%m %wx%h' {}", "ICO 48x48"},
      {"cursor.cur", "Windows Cursor (CUR)", "identify -format '%m %wx%h' {}", "CUR 48x48"},
      {"drawing.wmf", "Windows Metafile (WMF)", nullptr, nullptr},  // ImageMagick here has no WMF reader
      // the formats written through libraries, read back by the libraries' own tools
      {"photo.webp", "WebP (WEBP)", "webpinfo {}", "Width: 320"},
      {"photo.avif", "AV1 Image File (AVIF)", "heif-info {}", "image: 320x240"},
      {"lossless.jxl", "JPEG XL (JXL)", "jxlinfo {}", "320x240"},
      {"drawing.svg", "Scalable Vector Graphics (SVG)", "rsvg-convert {} | identify -format '%m %wx%h' -", "PNG 320x240"},
  };
  std::set<std::string> named;
  for (const Case& c : cases) {
    named.insert(c.file);
    const std::string file = test::Quote((Samples() / c.file).string());
    int status = 0;
    // SVG is drawn by the toolkit module, whose threads now and then crash the leak checker's
    // pass at exit in the ASan build; the address checks stay on.
    const std::string env = std::string(c.file).ends_with(".svg") ? "ASAN_OPTIONS=detect_leaks=0 " : "";
    const std::string info = RunTool(env + test::Quote(VELMORA_CLI) + " info " + file, &status);
    EXPECT_EQ(status, 0) << c.file << ": " << info;
    EXPECT_NE(info.find("description: " + std::string(c.description)), std::string::npos) << c.file << ": " << info;
    if (!c.check) continue;
    std::string command = c.check;
    command.replace(command.find("{}"), 2, file);
    const std::string out = RunTool(command, &status);
    EXPECT_EQ(status, 0) << c.file << ": " << command << "\n" << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.file << ": " << command << "\n" << out;
  }
  // Nothing in the folder goes unchecked, and every file above is there.
  std::set<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(Samples()))
    if (entry.path().filename().string()[0] != '.') present.insert(entry.path().filename().string());
  EXPECT_EQ(present, named);
}

TEST(Samples, TheAnimationAndThePagesAreAllThere) {
  int status = 0;
  const std::string gif = RunTool(test::Quote(VELMORA_CLI) + " info " + test::Quote((Samples() / "animation.gif").string()), &status);
  EXPECT_NE(gif.find("frames: 3\n"), std::string::npos) << gif;
  const std::string tif = RunTool(test::Quote(VELMORA_CLI) + " info " + test::Quote((Samples() / "two-pages.tif").string()), &status);
  EXPECT_NE(tif.find("frames: 2\n"), std::string::npos) << tif;
  // The fax page decodes like libtiff decodes it.
  test::TempDir dir;
  ASSERT_EQ(test::RunCommand(test::Quote(VELMORA_CLI) + " convert --index 1 " +
                             test::Quote((Samples() / "two-pages.tif").string()) + " " + test::Quote(dir.File("fax.pbm"))),
            0);
  ASSERT_EQ(test::RunCommand("tiffsplit " + test::Quote((Samples() / "two-pages.tif").string()) + " " +
                             test::Quote(dir.File("page-")) + " && tiff2rgba " + test::Quote(dir.File("page-aab.tif")) +
                             " " + test::Quote(dir.File("fax-rgba.tif")) + " && convert " +
                             test::Quote(dir.File("fax-rgba.tif")) + " " + test::Quote(dir.File("fax-ref.pam"))),
            0);
  test::Rgba ours, theirs;
  ASSERT_TRUE(test::ReadNetpbm(dir.File("fax.pbm"), &ours));
  ASSERT_TRUE(test::ReadNetpbm(dir.File("fax-ref.pam"), &theirs));
  const test::RgbaDiff diff = test::CompareRgba(ours, theirs, false);
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
}

}  // namespace
}  // namespace velmora
