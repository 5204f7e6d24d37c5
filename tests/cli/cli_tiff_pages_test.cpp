// velmora-cli convert --replace-page / --insert-page on a three-page TIFF made by tiffcp.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

// Edits single pages of a TIFF with velmora-cli and lets the libtiff tools and ImageMagick judge
// the result. SetUp builds a new three-page file for each test, with pages that differ in width
// and colour, and a small yellow picture to put in. Cli only builds the command text; Shell runs
// it and merges standard error into the captured output, so messages can be searched there.
// PagesListed and PageSummary then describe the edited file without using the program under test.
int Shell(const std::string& command, std::string* out = nullptr) { return test::RunCommand(command + " 2>&1", out); }
// Joins args unquoted, so callers must quote the paths in it themselves.
std::string Cli(const std::string& args) { return Quote(VELMORA_CLI) + " convert " + args; }

// Counts the "TIFF Directory" headings that tiffinfo prints, one per page. The -1 for an
// unreadable file can match no expected count.
int PagesListed(const std::string& file) {
  std::string info;
  if (Shell("tiffinfo " + Quote(file), &info) != 0) return -1;
  int n = 0;
  for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1)) ++n;
  return n;
}

class CliTiffPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing tool fails these tests; it does not skip them.
    for (const char* tool : {"tiffcp", "tiffinfo", "tiff2rgba", "convert"})
      ASSERT_TRUE(test::HaveTool(tool)) << tool << " is needed";
    const char* colours[] = {"red", "lime", "blue"};
    std::string pages;
    for (int k = 0; k < 3; ++k) {
      const std::string page = dir.File("p" + std::to_string(k) + ".tif");
      // The pages are 20, 21 and 22 pixels wide, so the width alone tells which one is where.
      ASSERT_EQ(Shell("convert -size " + std::to_string(20 + k) + "x9 xc:" + colours[k] + " " + Quote(page)), 0);
      pages += " " + Quote(page);
    }
    file = dir.File("three.tif");
    ASSERT_EQ(Shell("tiffcp" + pages + " " + Quote(file)), 0);
    picture = dir.File("yellow.png");
    // Three samples of 8 bits: a one-colour picture read as 1 bit would be written bilevel.
    ASSERT_EQ(Shell("convert -size 7x5 xc:yellow PNG24:" + Quote(picture)), 0);
  }

  // Width and the top-left pixel (RGBA in hex) of a page, as libtiff decodes it.
  std::string PageSummary(int page) {
    // tiffcp takes "file,N" as page N counted from 0; quoting the pair together keeps it one
    // argument.
    const std::string one = dir.File("one.tif"), rgba = dir.File("one_rgba.tif");
    std::string out;
    // The steps run in order and the first failure ends the chain with "unreadable", which no
    // expectation matches.
    if (Shell("tiffcp " + Quote(file + "," + std::to_string(page)) + " " + Quote(one)) != 0 ||
        Shell("tiff2rgba -c none " + Quote(one) + " " + Quote(rgba)) != 0 ||
        Shell("convert " + Quote(rgba) + " -format '%w %[hex:p{0,0}]' info:", &out) != 0)
      return "unreadable";
    return out;
  }

  test::TempDir dir;
  std::string file, picture;
};

TEST_F(CliTiffPages, ReplacesPageTwoAndAppendsAPage) {
  std::string log;
  // Pages count from 0 here, so 1 is the second page. In the next call 3 lies just behind the last
  // of three pages, which appends.
  ASSERT_EQ(Shell(Cli("--replace-page 1 " + Quote(picture) + " " + Quote(file)), &log), 0) << log;
  ASSERT_EQ(Shell(Cli("--insert-page 3 " + Quote(picture) + " " + Quote(file)), &log), 0) << log;
  ASSERT_EQ(PagesListed(file), 4);
  // Pages 0 and 2 must keep their own width and colour, which shows that the edit did not disturb
  // the neighbours.
  EXPECT_EQ(PageSummary(0), "20 FF0000FF");
  EXPECT_EQ(PageSummary(1), "7 FFFF00FF");
  EXPECT_EQ(PageSummary(2), "22 0000FFFF");
  EXPECT_EQ(PageSummary(3), "7 FFFF00FF");
}

struct RefusedCall {
  const char* name;
  const char* options;
  const char* out;  // "three.tif" or another name in the folder
  // 2 for a command line that makes no sense, 1 when the TIFF itself does not allow the edit.
  int status;
  const char* message;
};

TEST_F(CliTiffPages, RefusedCallsSayWhyAndLeaveTheFile) {
  // The option counts from 0 and the message from 1, so --replace-page 3 is reported as page 4.
  const RefusedCall kCases[] = {
      {"page past the last", "--replace-page 3", "three.tif", 1, "page 4 cannot be replaced: the file holds 3 pages"},
      {"not a TIFF output", "--insert-page 0", "out.bmp", 2, "--insert-page and --replace-page edit a TIFF file"},
      {"both options", "--insert-page 0 --replace-page 1", "three.tif", 2, "exclude each other"},
      {"with --all-pages", "--all-pages --insert-page 0", "three.tif", 2, "--all-pages writes a document"},
      {"no number", "--replace-page x", "three.tif", 2, "bad --replace-page \"x\""},
      {"no such file", "--replace-page 0", "missing.tif", 1, "No such file or directory"},
  };
  const std::vector<uint8_t> before = test::ReadFileBytes(file);
  for (const RefusedCall& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    EXPECT_EQ(Shell(Cli(std::string(c.options) + " " + Quote(picture) + " " + Quote(dir.File(c.out))), &log),
              c.status) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    // Compared after each call, so the trace names the one that changed the file.
    EXPECT_EQ(test::ReadFileBytes(file), before);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.tif")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
}

}  // namespace
}  // namespace velmora
