/*
 * Checks the PostScript writer at three levels: the text of the file, the pixels Ghostscript
 * renders from it, and the way failures are reported. Most tests make a small picture, set the
 * compression and paper in the parameters and write to a memory stream, whose bytes are then
 * searched or rendered. Failures reach the caller in two ways, as an exception from the stream or
 * as an abort with a reason in the progress object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codecs/ps/ps_writer.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;
using test::Rgba;

// Document-like bilevel picture: white page, black blocks and lines, a ragged edge.
std::string WritePsText(TIEBitmap& image, TIOParamsVals& params) {
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WritePs(out, image, params, progress.rec);
  EXPECT_FALSE(progress.aborting);
  return std::string(out.Data().begin(), out.Data().end());
}

// Renders a PostScript file with Ghostscript at one device pixel per point.
bool RenderWithGhostscript(const std::string& ps, int w, int h, Rgba* out) {
  test::TempDir dir;
  const std::string in = dir.File("page.ps"), ppm = dir.File("page.ppm");
  test::WriteFileBytes(in, std::vector<uint8_t>(ps.begin(), ps.end()));
  // At 72 dpi one point is one device pixel, and the fixed media size keeps the page at w x h
  // whatever the file asks for. Error output is joined to the log so that a failed run can show
  // its cause.
  const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=" +
                          std::to_string(w) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(h) +
                          " -sOutputFile=" + Quote(ppm) + " " + Quote(in) + " 2>&1";
  std::string log;
  if (test::RunCommand(cmd, &log) != 0) {
    ADD_FAILURE() << log;
    return false;
  }
  return test::ReadNetpbm(ppm, out);
}

TEST(PsWriter, HeaderCommentsAndPageFit) {
  TIEBitmap image;
  test::MakeColourGradient(image, 100, 50);
  TIOParamsVals params;
  params.PsCompression = kPsRunLength;
  params.PsTitle = "Holiday";
  const std::string ps = WritePsText(image, params);
  // The 100 x 50 picture on 595 x 842 paper is scaled by 5.95, giving 595 x 297.5, cut to 297. The
  // origin moves to the top of the page and the height is negative, so rows run downwards.
  const char* expectedLines[] = {
      "%!PS-Adobe-3.0\r\n", "%%Creator: Velmora Picture Viewer\r\n", "%%Title: Holiday\r\n",
      "%%DocumentData: Clean7Bit\r\n", "%%LanguageLevel: 2\r\n", "%%Pages: 1     \r\n",
      "%%BoundingBox: 0 0 594 841\r\n", "%%EndComments\r\n%%BeginProlog\r\n10 dict begin\r\n%%EndProlog\r\n",
      "%%Page: 1 1\r\n0 842 translate\r\n595 -297 scale\r\n100 50 8\r\n[ 100 0 0 50 0 0 ]\r\n",
      "true 3\r\n%%BeginData:      ", " ASCII Bytes\r\ncolorimage\r\n", "%%EndData\r\nshowpage\r\n",
      "%%Trailer\r\nend\r\n%%EOF\r\n",
  };
  size_t at = 0;
  for (const char* line : expectedLines) {
    const size_t found = ps.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
    // The next search starts at this match, so a line that stands before its predecessor is not
    // found.
    at = found;
  }
  // 18 is the length of the title line with its CR LF, so the date must follow it directly.
  EXPECT_EQ(ps.find("%%CreationDate: "), ps.find("%%Title: Holiday\r\n") + 18);
}

TEST(PsWriter, PagesLineCountsEveryPage) {
  TIEBitmap image;
  test::MakeDocumentPage(image, 64, 40);
  TIOParamsVals params;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  TPsDocument doc = BeginPs(out, params);
  // BeginPs is given no page count, yet the header must say 12 after EndPs. The number is padded
  // to six characters, so 1 and 12 take the same space.
  for (int i = 0; i < 12; ++i) AddPsPage(doc, out, image, progress.rec, params);
  EndPs(doc, out);
  const std::string ps(out.Data().begin(), out.Data().end());
  EXPECT_NE(ps.find("%%Pages: 12    \r\n"), std::string::npos);
  EXPECT_NE(ps.find("%%Page: 12 12\r\n"), std::string::npos);
  // The closing lines are 10 + 11 + 5 + 7 = 33 bytes. Since find returns the first match, this
  // also shows that they occur once, at the very end.
  EXPECT_TRUE(ps.ends_with("%%EOF\r\n") && ps.find("showpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n") == ps.size() - 33);
}

// Every compression renders back to the pixels written; with the paper the size of the
// picture, one device pixel is one picture pixel.
TEST(PsWriter, GhostscriptRendersEachCompression) {
  if (!test::HaveTool("gs")) GTEST_FAIL() << "Ghostscript (gs) is needed";
  struct Case {
    const char* name;
    bool bilevel;
    uint8_t compression;
    int maxDelta;  // 0: exact
  };
  const Case cases[] = {
      {"bilevel RunLength", true, kPsRunLength, 0},
      {"bilevel Group 4", true, kPsG4, 0},
      {"bilevel Group 3 2-D", true, kPsG3, 0},
      {"colour RunLength", false, kPsRunLength, 0},
      {"colour JPEG", false, kPsJpeg, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 123 is 15 x 8 + 3, so a bilevel row ends in a partly used byte.
    const int w = 123, h = 77;
    TIEBitmap image;
    if (c.bilevel) test::MakeDocumentPage(image, w, h);
    else test::MakeColourGradient(image, w, h);
    const Rgba expected = test::ToRgba(image);
    TIOParamsVals params;
    params.PsCompression = c.compression;
    params.PsPaperWidth = w;
    params.PsPaperHeight = h;
    params.JpegQuality = 95;
    Rgba rendered;
    ASSERT_TRUE(RenderWithGhostscript(WritePsText(image, params), w, h, &rendered));
    const test::RgbaDiff diff = test::CompareRgba(expected, rendered, false);
    ASSERT_TRUE(diff.sameSize) << rendered.width << "x" << rendered.height;
    // JPEG is lossy, so its mean error is limited here and its worst error below; the other cases
    // must match exactly.
    if (c.maxDelta == 0) EXPECT_EQ(diff.differing, 0) << diff.Describe();
    else EXPECT_LE(diff.meanAbs, 3.0) << diff.Describe();
    EXPECT_LE(diff.maxDelta, c.maxDelta) << diff.Describe();
  }
}

TEST(PsWriter, ShortWriteRaises) {
  TIEBitmap image;
  test::MakeColourGradient(image, 50, 20);
  TIOParamsVals params;
  params.PsCompression = kPsRunLength;
  test::FailingStream out(300);
  TIEOwnProgress progress;
  EXPECT_THROW(WritePs(out, image, params, progress.rec), EIEStreamError);
}

TEST(PsWriter, EmptyPictureAbortsWithItsReason) {
  TIEBitmap empty;
  TIOParamsVals params;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  // Called directly because WritePsText expects no abort. The call returns normally and the reason
  // is left in progress.
  WritePs(out, empty, params, progress.rec);
  EXPECT_TRUE(progress.aborting);
  EXPECT_EQ(progress.reason, "nothing to write: the picture is empty");
}

TEST(PsWriter, FitToPaperTouchesTheLimitingEdge) {
  struct Case { int w, h, pw, ph, sw, sh; };
  const Case cases[] = {
      {100, 50, 595, 842, 595, 297},  // scaled by 5.95
      {595, 842, 595, 842, 595, 842},
      {10000, 10, 595, 842, 595, 1},  // never below one point
      {1, 1000, 595, 842, 1, 842},
  };
  for (const Case& c : cases) {
    int sw = 0, sh = 0;
    // 10000 x 10 is scaled by 0.0595, which makes the height 0.595; it must come out as 1, not 0.
    FitToPaper(c.w, c.h, c.pw, c.ph, &sw, &sh);
    EXPECT_EQ(sh, c.sh) << c.w << "x" << c.h;
    EXPECT_EQ(sw, c.sw) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace velmora
