/*
 * Checks how PDF values are turned into text and whether whole documents hold together, first by
 * searching the bytes and then through outside tools. WritePdfText writes one picture to memory
 * and returns the document as a string; CheckWithPoppler saves such a string, runs qpdf, pdfinfo
 * and pdftoppm on it and scales the rendered page back down. The rendering tests set the paper
 * size in points to the picture size in pixels, because only then does one page point match one
 * picture pixel. A document of several pages is built with BeginPdf, one AddPdfPage per page and
 * EndPdf last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "codecs/pdf/pdf_objects.h"
#include "codecs/pdf/pdf_writer.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;
using test::Rgba;

// An abort is recorded as a failure but the text is still returned, so the caller's own checks run
// too. The string is built from a range and so keeps zero bytes inside picture data.
std::string WritePdfText(TIEBitmap& image, TIOParamsVals& params) {
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WritePdf(out, image, params, progress.rec);
  EXPECT_FALSE(progress.aborting);
  return std::string(out.Data().begin(), out.Data().end());
}

std::string Serialise(const TIEPDFObject& object) {
  std::string out;
  object.Write(out);
  return out;
}

TEST(PdfObjects, ValuesAreEscaped) {
  EXPECT_EQ(Serialise(TIEPDFStringObject("a (b) \\c\n\t")), "(a \\(b\\) \\\\c\\n\\t)");
  // In names a space and the # sign itself are written as # and two hex digits, while strings use
  // backslashes.
  EXPECT_EQ(Serialise(TIEPDFNameObject("A B#")), "/A#20B#23");
  EXPECT_EQ(Serialise(TIEPDFNameObject("lm1")), "/lm1");
  EXPECT_EQ(Serialise(TIEPDFNumericObject(-1)), "-1");
  EXPECT_EQ(Serialise(TIEPDFNumericObject(842)), "842");
  EXPECT_EQ(Serialise(TIEPDFRefObject(7)), "7 0 R");
  TIEPDFArrayObject array;
  array.Add(PdfNum(0)).Add(PdfName("X"));
  EXPECT_EQ(Serialise(array), "[0 /X ]");
  TIEPDFDictionaryObject dict;
  dict.Set("Type", PdfName("Page"));
  dict.Set("Count", PdfNum(2));
  // Entries come out in the order they were set, and Insert at 0 puts one ahead of those already
  // there.
  dict.Insert(0, "First", PdfBool(true));
  EXPECT_EQ(Serialise(dict), "<< /First true\n/Type /Page\n/Count 2\n>>");
}

TEST(PdfWriter, EmptyPictureAbortsWithItsReason) {
  TIEBitmap empty;
  TIOParamsVals params;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WritePdf(out, empty, params, progress.rec);
  EXPECT_TRUE(progress.aborting);
  EXPECT_EQ(progress.reason, "nothing to write: the picture is empty");
}

TEST(PdfWriter, OnePageDocumentStructure) {
  TIEBitmap image;
  test::MakeColourGradient(image, 595, 842);
  TIOParamsVals params;
  params.PdfCompression = kPdfNone;
  params.PdfTitle = "Fax (copy)";
  const std::string pdf = WritePdfText(image, params);

  // The four bytes above 127 in the second line are the PDF convention for telling transfer
  // programs that the file is binary.
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n", 0), 0u);
  // Exactly seven objects are expected; /Size in the trailer is 8 because it also counts the free
  // entry 0.
  for (int n = 1; n <= 7; ++n) EXPECT_NE(pdf.find("\n" + std::to_string(n) + " 0 obj\n"), std::string::npos) << n;
  EXPECT_EQ(pdf.find("\n8 0 obj\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (Fax \\(copy\\))"), std::string::npos);
  EXPECT_EQ(pdf.find("/Author"), std::string::npos);  // empty texts give no entries
  EXPECT_NE(pdf.find("/CreationDate (D:"), std::string::npos);
  EXPECT_NE(pdf.find("595 0 0 842 0 0 cm\n/lm1 Do\nQ"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\n<< /Size 8\n/Root 1 0 R\n/Info 7 0 R\n>>\nstartxref\n"), std::string::npos);

  // Cross-reference entries are 20 bytes and point at their objects.
  const size_t xref = pdf.find("xref\n0 8\n0000000000 65535 f \n");
  ASSERT_NE(xref, std::string::npos);
  // Steps over the section's heading and the 20-byte entry of object 0, so at points to the entry
  // of object 1.
  size_t at = xref + std::string("xref\n0 8\n").size() + 20;
  for (int n = 1; n <= 7; ++n, at += 20) {
    const std::string entry = pdf.substr(at, 20);
    ASSERT_TRUE(std::regex_match(entry, std::regex("[0-9]{10} 00000 n \n"))) << entry;
    const size_t offset = std::stoul(entry.substr(0, 10));
    // The 6 is the length of " 0 obj". An offset that is wrong by even one byte fails here.
    EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
  }
  // The 10 is the length of "startxref\n"; the number after it must be the position of the xref
  // keyword itself.
  const size_t startxref = pdf.find("startxref\n") + 10;
  EXPECT_EQ(std::stoul(pdf.substr(startxref)), xref);
}

struct Rendered {
  std::string checkLog, infoLog;
  Rgba page;
};

// qpdf --check, pdfinfo and pdftoppm on a written document. Poppler smooths pictures drawn
// at less than four times their size, so the page is rendered at four device pixels per
// point and each 4 x 4 block is read back as one picture pixel.
bool CheckWithPoppler(const std::string& pdf, Rendered* out, int page = 1) {
  // A failing qpdf check is reported with its log at once; the other failures just return false,
  // so callers need to assert the result. Each log holds both output streams of its tool.
  test::TempDir dir;
  const std::string file = dir.File("doc.pdf");
  test::WriteFileBytes(file, std::vector<uint8_t>(pdf.begin(), pdf.end()));
  if (test::RunCommand("qpdf --check " + Quote(file) + " 2>&1", &out->checkLog) != 0) {
    ADD_FAILURE() << out->checkLog;
    return false;
  }
  if (test::RunCommand("pdfinfo " + Quote(file) + " 2>&1", &out->infoLog) != 0) return false;
  const std::string prefix = dir.File("page");
  const std::string p = std::to_string(page);
  // 288 dots per inch is 4 x 72, four pixels per point. With -singlefile the output is named after
  // the prefix without a page number, which is why page.ppm can be opened below.
  if (test::RunCommand("pdftoppm -r 288 -f " + p + " -l " + p + " -singlefile " + Quote(file) + " " + Quote(prefix) +
                       " 2>&1") != 0) {
    return false;
  }
  Rgba big;
  if (!test::ReadNetpbm(prefix + ".ppm", &big)) return false;
  out->page.width = big.width / 4;
  out->page.height = big.height / 4;
  out->page.px.resize(size_t(out->page.width) * out->page.height * 4);
  for (int y = 0; y < out->page.height; ++y) {
    // Takes the pixel one in from the block's top left corner, away from that edge: picture pixel
    // (2, 0) comes from (9, 1).
    for (int x = 0; x < out->page.width; ++x) std::memcpy(out->page.At(x, y), big.At(x * 4 + 1, y * 4 + 1), 4);
  }
  return true;
}

TEST(PdfWriter, PopplerRendersEachCompression) {
  for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"}) {
    // A missing tool fails the test and does not skip it, so the rendering checks cannot drop out
    // unnoticed.
    if (!test::HaveTool(tool)) GTEST_FAIL() << tool << " is needed";
  }
  struct Case {
    const char* name;
    bool bilevel;
    uint8_t compression;
    bool exact;
  };
  const Case cases[] = {
      {"bilevel none", true, kPdfNone, true},   {"bilevel RunLength", true, kPdfRunLength, true},
      {"bilevel Group 4", true, kPdfG4, true},  {"bilevel Group 3 2-D", true, kPdfG3, true},
      {"colour none", false, kPdfNone, true},   {"colour JPEG", false, kPdfJpeg, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 141 is 17 x 8 + 5, so bilevel rows end in a partly used byte and the padding of each coder
    // is tested as well.
    const int w = 141, h = 95;
    TIEBitmap image;
    if (c.bilevel) test::MakeDocumentPage(image, w, h);
    else test::MakeColourGradient(image, w, h);
    const Rgba expected = test::ToRgba(image);
    TIOParamsVals params;
    params.PdfCompression = c.compression;
    params.PdfPaperWidth = w;
    params.PdfPaperHeight = h;
    params.PdfTitle = "Test page";
    params.PdfAuthor = "Velmora";
    params.JpegQuality = 95;
    Rendered r;
    ASSERT_TRUE(CheckWithPoppler(WritePdfText(image, params), &r));
    EXPECT_NE(r.checkLog.find("No syntax or stream encoding errors"), std::string::npos) << r.checkLog;
    EXPECT_TRUE(std::regex_search(r.infoLog, std::regex("Title: +Test page"))) << r.infoLog;
    EXPECT_TRUE(std::regex_search(r.infoLog, std::regex("Author: +Velmora"))) << r.infoLog;
    EXPECT_TRUE(std::regex_search(r.infoLog, std::regex("Pages: +1\n"))) << r.infoLog;
    const test::RgbaDiff diff = test::CompareRgba(expected, r.page, false);
    ASSERT_TRUE(diff.sameSize) << r.page.width << "x" << r.page.height;
    // JPEG changes pixel values, so that case allows a mean difference of up to 3; the other cases
    // must match in each pixel.
    if (c.exact) EXPECT_EQ(diff.differing, 0) << diff.Describe();
    else EXPECT_LE(diff.meanAbs, 3.0) << diff.Describe();
  }
}

TEST(PdfWriter, MultiPageDocument) {
  auto doc = BeginPdf();
  TIOParamsVals params;
  params.PdfCompression = kPdfG4;
  TIEOwnProgress progress;
  // The pages are 200, 240 and 280 wide, so a page shown in the wrong place has the wrong size.
  // Each bitmap is gone before EndPdf runs, so AddPdfPage must take all it needs from the picture.
  for (int i = 0; i < 3; ++i) {
    TIEBitmap image;
    test::MakeDocumentPage(image, 200 + 40 * i, 120);
    params.PdfPaperWidth = 200 + 40 * i;
    params.PdfPaperHeight = 120;
    AddPdfPage(*doc, image, params, progress.rec);
  }
  TIEMemoryStream out;
  EndPdf(*doc, out, params);
  const std::string pdf(out.Data().begin(), out.Data().end());
  Rendered r;
  // Renders the last page, the one that depends on both earlier pages having been numbered and
  // placed correctly.
  ASSERT_TRUE(CheckWithPoppler(pdf, &r, 3));
  EXPECT_TRUE(std::regex_search(r.infoLog, std::regex("Pages: +3\n"))) << r.infoLog;
  TIEBitmap third;
  test::MakeDocumentPage(third, 280, 120);
  const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(third), r.page, false);
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
  // Pins the numbering: the third picture has its own resource name and is object 9. Adding an
  // object per page or changing their order moves this number.
  EXPECT_NE(pdf.find("/lm3 9 0 R"), std::string::npos);
}

}  // namespace
}  // namespace velmora
