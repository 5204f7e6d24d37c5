// Multi-page documents from velmora-cli: every page of a fax TIFF into one PDF or
// PostScript file, checked with poppler and Ghostscript.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

int Shell(const std::string& command, std::string* out = nullptr) { return test::RunCommand(command + " 2>&1", out); }

// Page k of the fax: a black bar whose position depends on k, on white.
void WritePagePbm(const std::string& path, int k) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(200, 120, ie24Bgr);
  for (int y = 0; y < 120; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < 200; ++x) {
      const bool black = x >= 20 + k * 50 && x < 60 + k * 50 && y > 10 + k * 20 && y < 50 + k * 20;
      std::memset(row + x * 3, black ? 0 : 255, 3);
    }
  }
  b.ConvertTo(ie1Bit);
  io.Params().BitsPerSample = 1;
  io.Params().SamplesPerPixel = 1;
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting);
}

class CliDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tiffcp", "pdfinfo", "pdftoppm", "qpdf", "gs", "pnmtotiff"})
      ASSERT_TRUE(test::HaveTool(tool)) << tool << " is needed";
    std::string pages;
    for (int k = 0; k < 3; ++k) {
      const std::string pbm = dir.File("p" + std::to_string(k) + ".pbm");
      WritePagePbm(pbm, k);
      const std::string tif = dir.File("p" + std::to_string(k) + ".tif");
      ASSERT_EQ(Shell("pnmtotiff " + Quote(pbm) + " > " + Quote(tif)), 0);
      pages += " " + Quote(tif);
    }
    fax = dir.File("fax.tif");
    ASSERT_EQ(Shell("tiffcp -c g4" + pages + " " + Quote(fax)), 0);
  }
  std::string Cli(const std::string& args) { return Quote(VELMORA_CLI) + " " + args; }

  test::TempDir dir;
  std::string fax;
};

TEST_F(CliDocuments, EveryTiffPageBecomesAPdfPage) {
  const std::string pdf = dir.File("fax.pdf");
  std::string log;
  ASSERT_EQ(Shell(Cli("convert --all-pages --set PdfTitle=Fax " + Quote(fax) + " " + Quote(pdf)), &log), 0) << log;
  ASSERT_EQ(Shell("qpdf --check " + Quote(pdf), &log), 0) << log;
  ASSERT_EQ(Shell("pdfinfo " + Quote(pdf), &log), 0);
  EXPECT_TRUE(std::regex_search(log, std::regex("Pages: +3\n"))) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("Title: +Fax\n"))) << log;
  // Page 2 rendered at four pixels per point, one sample per 4 x 4 block (poppler smooths
  // pictures drawn at less than four times their size).
  ASSERT_EQ(Shell("pdftoppm -r 288 -f 2 -l 2 -singlefile " + Quote(pdf) + " " + Quote(dir.File("page2"))), 0);
  test::Rgba big, expected;
  ASSERT_TRUE(test::ReadNetpbm(dir.File("page2.ppm"), &big));
  ASSERT_TRUE(test::ReadNetpbm(dir.File("p1.pbm"), &expected));
  ASSERT_GE(big.width, 4 * 200);
  // The page is A4 (595 pt wide), the picture fills its width: 595 / 200 points per pixel.
  int wrong = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 200; ++x) {
      const int px = int((x + 0.5) * 595.0 / 200.0 * 4), py = int((y + 0.5) * 595.0 / 200.0 * 4);
      wrong += big.At(px, py)[0] != expected.At(x, y)[0];
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(CliDocuments, EveryTiffPageBecomesAPostScriptPage) {
  const std::string ps = dir.File("fax.ps");
  std::string log;
  ASSERT_EQ(Shell(Cli("convert --all-pages --set PsCompression=1 " + Quote(fax) + " " + Quote(ps)), &log), 0) << log;
  const std::vector<uint8_t> text = test::ReadFileBytes(ps);
  const std::string doc(text.begin(), text.end());
  EXPECT_NE(doc.find("%%Pages: 3     \r\n"), std::string::npos);
  ASSERT_EQ(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r72 -sOutputFile=" +
                Quote(dir.File("ps%d.pbm")) + " " + Quote(ps), &log), 0) << log;
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::filesystem::exists(dir.File("ps" + std::to_string(k) + ".pbm"))) << k;
  EXPECT_FALSE(std::filesystem::exists(dir.File("ps4.pbm")));
}

TEST_F(CliDocuments, AllPagesNeedsADocumentOutput) {
  std::string log;
  EXPECT_NE(Shell(Cli("convert --all-pages " + Quote(fax) + " " + Quote(dir.File("x.bmp"))), &log), 0);
  EXPECT_NE(log.find("--all-pages"), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora
