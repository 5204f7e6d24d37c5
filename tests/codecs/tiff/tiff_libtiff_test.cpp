// Files made by libtiff's tiffcp in every coding and layout decode to the same pixels as
// libtiff gives; files we write pass tiffinfo -D and decode identically with libtiff.
#include <gtest/gtest.h>

#include <random>

#include "tiff_test_util.h"

namespace velmora {
namespace {

using test::Quote;
using test::RunCommand;
using test::TiffRead;

// Covers the tools the fixture and most tests share. The page editing test also asks for
// tiff2rgba, since LibtiffPage renders with it.
bool HaveTools() { return test::HaveTool("tiffcp") && test::HaveTool("convert") && test::HaveTool("tiffinfo"); }

// Source pictures of odd sizes, so that strips and tiles have partial edges.
class TiffLibtiff : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the source pictures are shared and the tests
  // must not change them. The directory is created before the tool check, which leaves dir_ set
  // even when the tests go on to skip.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    if (!HaveTools()) return;
    const std::string d = dir_->Path().string() + "/";
    RunCommand("convert -size 97x61 -seed 7 plasma:fractal -depth 8 -compress none " + Quote(d + "rgb.tif"));
    RunCommand("convert -size 97x61 -seed 7 plasma:fractal -depth 16 -compress none " + Quote(d + "rgb16.tif"));
    RunCommand("convert -size 97x61 gradient:white-black -depth 8 -compress none -type grayscale " + Quote(d + "gray.tif"));
    RunCommand("convert -size 97x61 -seed 7 plasma:fractal -colors 200 -type palette -compress none " + Quote(d + "palette.tif"));
    RunCommand("convert -size 97x61 gradient:white-black -depth 16 -compress none -type grayscale " + Quote(d + "gray16.tif"));
    RunCommand("convert -size 97x61 -seed 7 plasma:fractal -alpha set -channel A -evaluate set 60% +channel "
               "-depth 8 -compress none " + Quote(d + "rgba.tif"));
    // Bilevel page: text-like blocks.
    std::vector<uint8_t> pbm = {'P', '4', '\n', '2', '0', '0', ' ', '9', '1', '\n'};
    // A fixed seed gives the same page on each run, so a failing case can be repeated.
    std::mt19937 rng(5);
    // The header announces 200 by 91 pixels, which in raw PBM means 25 bytes a row and 91 rows;
    // these loops must match it. Dividing y by 6 makes bands of six rows: rows 0 to 5 stay white,
    // 6 to 11 get ink, and so on up to row 90, which is inked. ANDing two random values sets about
    // a quarter of the bits, so runs vary in length.
    for (int y = 0; y < 91; ++y)
      for (int x = 0; x < 25; ++x) pbm.push_back((y / 6) % 2 ? uint8_t(rng() & rng()) : 0);
    test::WriteFileBytes(d + "bw.pbm", pbm);
    RunCommand("pnmtotiff " + Quote(d + "bw.pbm") + " > " + Quote(d + "bw.tif") + " 2>/dev/null");
    // The order fixes the page numbers the tests rely on: page 0 is rgb, page 1 gray, page 2
    // palette.
    RunCommand("tiffcp " + Quote(d + "rgb.tif") + " " + Quote(d + "gray.tif") + " " + Quote(d + "palette.tif") + " " +
               Quote(d + "multi.tif"));
  }
  static void TearDownTestSuite() { delete dir_; }
  // Usable only between suite setup and teardown, while dir_ points at a live directory. The tests
  // reuse fixed output names, so each case replaces the file of the one before.
  static std::string File(const std::string& name) { return dir_->File(name); }
  static test::TempDir* dir_;
};
test::TempDir* TiffLibtiff::dir_ = nullptr;

struct MadeByTiffcp {
  const char* source;
  // Goes into the shell command unquoted, because the shell has to split it into separate
  // arguments.
  const char* options;
  // Zero-based, and handed to both decoders so that they look at the same directory.
  int page;
  int tolerance;  // 16-bit samples and colour maps: libtiff rounds, we take the high byte
};

// The 97x61 size leaves remainders in these layouts. With -r 16 there are four strips, the last
// holding 13 rows; with -w 32 a fourth tile column carries a single picture column; with -r 7 and
// separate planes each plane has nine strips, the last of 5 rows. With -r 64 one strip is taller
// than the whole picture.
const MadeByTiffcp kMade[] = {
    {"rgb.tif", "-c none", 0, 0},           {"rgb.tif", "-c packbits", 0, 0},
    {"rgb.tif", "-c lzw", 0, 0},            {"rgb.tif", "-c lzw:2", 0, 0},
    {"rgb.tif", "-c jpeg -r 64", 0, 0},     {"rgb.tif", "-c jpeg -r 16", 0, 0},
    {"rgb.tif", "-t -w 32 -l 16", 0, 0},    {"rgb.tif", "-t -w 16 -l 32 -c lzw:2", 0, 0},
    {"rgb.tif", "-t -w 32 -l 32 -c jpeg", 0, 0},
    {"rgb.tif", "-p separate", 0, 0},       {"rgb.tif", "-p separate -c lzw -r 7", 0, 0},
    {"rgb.tif", "-B -c lzw:2", 0, 0},       {"rgb.tif", "-B -r 5", 0, 0},
    {"rgb.tif", "-c packbits -r 3", 0, 0},  {"rgb16.tif", "-c none", 0, 1},
    {"rgb16.tif", "-B -c lzw:2", 0, 1},     {"rgb16.tif", "-r 9 -c packbits", 0, 1},
    {"rgba.tif", "-c lzw", 0, 1},           {"gray.tif", "-c lzw:2", 0, 0},
    {"gray.tif", "-c jpeg -r 16", 0, 0},          {"gray16.tif", "-B -c none", 0, 1},
    {"palette.tif", "-c lzw", 0, 1},        {"palette.tif", "-c packbits -B", 0, 1},
    {"bw.tif", "-c none", 0, 0},            {"bw.tif", "-c packbits", 0, 0},
    {"bw.tif", "-c lzw", 0, 0},             {"bw.tif", "-c g3", 0, 0},
    {"bw.tif", "-c g3:2d", 0, 0},           {"bw.tif", "-c g3:2d:fill", 0, 0},
    {"bw.tif", "-c g4", 0, 0},              {"bw.tif", "-c g4 -f lsb2msb", 0, 0},
    {"bw.tif", "-c g3 -f lsb2msb -r 10", 0, 0}, {"bw.tif", "-t -w 64 -l 32 -c g4", 0, 0},
    {"multi.tif", "-c lzw", 1, 0},          {"multi.tif", "-c lzw", 2, 1},
};

TEST_F(TiffLibtiff, FilesMadeByTiffcpDecodeLikeLibtiff) {
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
  for (const MadeByTiffcp& c : kMade) {
    SCOPED_TRACE(std::string(c.source) + " " + c.options + " page " + std::to_string(c.page));
    const std::string made = File("made.tif");
    ASSERT_EQ(RunCommand("tiffcp " + std::string(c.options) + " " + Quote(File(c.source)) + " " + Quote(made) +
                         " 2>/dev/null"), 0);
    TiffRead ours;
    test::ReadTiffFile(made, ours, c.page);
    // An ASSERT ends the whole test, as there are no pixels to compare; the EXPECTs below let the
    // remaining combinations run.
    ASSERT_FALSE(ours.aborted);
    test::Rgba theirs;
    // The reference is decoded from the same tiffcp output, not from the source picture. JPEG loss
    // is therefore present on both sides, and the lossy rows can still ask for a tolerance of 0.
    ASSERT_TRUE(test::DecodeWithImageMagick(made, &theirs, c.page));
    test::RgbaDiff d = test::CompareRgba(ours.rgba, theirs);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.maxDelta, c.tolerance) << d.Describe();
    // The count covers the whole file whichever page was read: pages 1 and 2 both report 3.
    if (std::string(c.source) == "multi.tif") EXPECT_EQ(ours.params->TiffImageCount, 3);
  }
}

TEST_F(TiffLibtiff, PagesAreCounted) {
  if (!HaveTools()) GTEST_SKIP();
  EXPECT_EQ(CountTiffPages(File("multi.tif")), 3);
  EXPECT_EQ(CountTiffPages(File("rgb.tif")), 1);
}

// ---- our writer checked by libtiff ----------------------------------------------------------

struct Written {
  const char* name;
  const char* source;
  int compression;  // TiffCompression
  int bits, samples;
  int photometric;  // TiffPhotometric asked for
  int tolerance;  // against the source picture; a palette smaller than its colours is looser
  // What libtiff must report.
  const char* expectCompression;
  // What ends up in the file, which can differ from the photometric asked for: the bilevel rows
  // ask for 2 and expect min-is-white with the CCITT codings, min-is-black with the others.
  const char* expectPhotometric;
  const char* expectBits;
  int jpegSpace = 2;  // TiffJpegColorSpace
};

// Tolerances follow from what each format can hold. Four-bit gray has 16 levels 17 apart, so
// rounding to the nearest moves a value by at most 8, within the 9 allowed. The 255 of the 4-bit
// palette sets no bound on 8-bit channels, so that row rests on the tiffinfo checks and on both
// decoders agreeing.
const Written kWritten[] = {
    {"rgb none", "rgb.tif", 0, 8, 3, 2, 0, "None", "RGB", "Bits/Sample: 8"},
    {"rgb lzw", "rgb.tif", 5, 8, 3, 2, 0, "LZW", "RGB", "Bits/Sample: 8"},
    {"rgb packbits", "rgb.tif", 8, 8, 3, 2, 0, "PackBits", "RGB", "Bits/Sample: 8"},
    {"rgb jpeg ycbcr", "rgb.tif", 7, 8, 3, 2, 48, "JPEG", "YCbCr", "Bits/Sample: 8"},
    {"rgb jpeg rgb", "rgb.tif", 7, 8, 3, 2, 48, "JPEG", "RGB", "Bits/Sample: 8", 0},
    {"gray jpeg", "gray.tif", 7, 8, 3, 2, 8, "JPEG", "min-is-black", "Bits/Sample: 8", 1},
    {"gray 8 lzw", "gray.tif", 5, 8, 1, 1, 1, "LZW", "min-is-black", "Bits/Sample: 8"},
    {"gray 4 none", "gray.tif", 0, 4, 1, 1, 9, "None", "min-is-black", "Bits/Sample: 4"},
    {"gray 16 packbits", "gray.tif", 8, 16, 1, 1, 1, "PackBits", "min-is-black", "Bits/Sample: 16"},
    {"palette 8 lzw", "palette.tif", 5, 8, 1, 3, 0, "LZW", "palette", "Bits/Sample: 8"},
    {"palette 4 lzw", "rgb.tif", 5, 4, 1, 3, 255, "LZW", "palette", "Bits/Sample: 4"},
    {"cmyk", "rgb.tif", 0, 8, 4, 5, 2, "None", "separated", "Bits/Sample: 8"},
    {"cmyk lzw", "rgb.tif", 5, 8, 4, 5, 2, "LZW", "separated", "Bits/Sample: 8"},
    {"lab", "rgb.tif", 0, 8, 3, 7, 24, "None", "CIE L*a*b*", "Bits/Sample: 8"},
    {"bilevel none", "bw.tif", 0, 1, 1, 2, 0, "None", "min-is-black", "Bits/Sample: 1"},
    {"bilevel huffman", "bw.tif", 1, 1, 1, 2, 0, "CCITT RLE", "min-is-white", "Bits/Sample: 1"},
    {"bilevel g3", "bw.tif", 2, 1, 1, 2, 0, "CCITT Group 3", "min-is-white", "Bits/Sample: 1"},
    {"bilevel g3 2-D", "bw.tif", 3, 1, 1, 2, 0, "CCITT Group 3", "min-is-white", "Bits/Sample: 1"},
    {"bilevel g4", "bw.tif", 4, 1, 1, 2, 0, "CCITT Group 4", "min-is-white", "Bits/Sample: 1"},
    {"bilevel lzw", "bw.tif", 5, 1, 1, 2, 0, "LZW", "min-is-black", "Bits/Sample: 1"},
    {"bilevel packbits", "bw.tif", 8, 1, 1, 2, 0, "PackBits", "min-is-black", "Bits/Sample: 1"},
};

// Puts libtiff between our writer and our reader. A plain round trip could hide a mistake both of
// them share, so the written file is first compared with its source through libtiff, then our own
// reading is compared with libtiff's.
TEST_F(TiffLibtiff, FilesWeWritePassTiffinfoAndDecodeAlike) {
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
  for (const Written& c : kWritten) {
    SCOPED_TRACE(c.name);
    TiffRead source;
    test::ReadTiffFile(File(c.source), source);
    ASSERT_FALSE(source.aborted);
    TIOParamsVals params;
    params.TiffCompression = uint8_t(c.compression);
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    params.TiffPhotometric = uint8_t(c.photometric);
    params.TiffJpegQuality = 95;
    params.TiffJpegColorSpace = uint8_t(c.jpegSpace);
    const std::string out = File("ours.tif");
    {
      // The inner block destroys the stream before tiffinfo and the decoders open the file by
      // name.
      TIEFileStream stream(out, TIEFileStream::Mode::Create);
      TIEOwnProgress progress;
      EXPECT_EQ(WriteTiff(stream, &source.image, progress.rec, params), 1);
      EXPECT_FALSE(progress.aborting);
    }
    std::string info;
    // Standard error is merged into the captured text, so that the searches for Error and Warning
    // also see libtiff's diagnostics.
    EXPECT_EQ(RunCommand("tiffinfo -D " + Quote(out) + " 2>&1", &info), 0);
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.expectCompression), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.expectPhotometric), std::string::npos) << info;
    EXPECT_NE(info.find(c.expectBits), std::string::npos) << info;

    test::Rgba theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(out, &theirs));
    test::RgbaDiff vsSource = test::CompareRgba(theirs, source.rgba);
    EXPECT_LE(vsSource.maxDelta, c.tolerance) << "libtiff vs the picture written: " << vsSource.Describe();
    TiffRead back;
    test::ReadTiffFile(out, back);
    ASSERT_FALSE(back.aborted);
    // Both sides decode the same file here, so coding loss cancels out and the limit can be much
    // tighter: a JPEG row may be 48 away from its source, yet the two decoders may differ by only
    // 3.
    test::RgbaDiff vsLibtiff = test::CompareRgba(back.rgba, theirs);
    // JPEG decoders and L*a*b* conversions differ by a few levels; the rest is exact.
    const int agree = c.compression == 7 ? 3 : c.photometric == 7 ? 24 : 1;
    EXPECT_LE(vsLibtiff.maxDelta, agree) << "ours vs libtiff: " << vsLibtiff.Describe();
  }
}

// ---- replacing and adding pages -------------------------------------------------------------

// Page `page` of a file as libtiff decodes it: tiffcp picks the directory, tiff2rgba renders it.
bool LibtiffPage(const std::string& file, int page, const std::string& work, test::Rgba* out) {
  // The ",N" suffix is tiffcp's syntax for picking one directory, counted from zero. The work
  // files are reused for each page, and the && chain stops at the first failing command, so a
  // leftover from an earlier page is not decoded in its place.
  const std::string one = work + "/page.tif", rgba = work + "/page_rgba.tif";
  return RunCommand("tiffcp " + Quote(file + "," + std::to_string(page)) + " " + Quote(one) + " 2>/dev/null") == 0 &&
         RunCommand("tiff2rgba -c none " + Quote(one) + " " + Quote(rgba) + " 2>/dev/null") == 0 &&
         test::DecodeWithImageMagick(rgba, out);
}

// Counts the heading tiffinfo prints for each directory. This gives a page count that does not
// depend on CountTiffPages.
int DirectoriesListed(const std::string& info) {
  int n = 0;
  for (size_t at = info.find("TIFF Directory at offset"); at != std::string::npos;
       at = info.find("TIFF Directory at offset", at + 1))
    ++n;
  return n;
}

struct PageEdit {
  const char* name;
  const char* start;  // file the edit starts from; empty: an empty file
  int index;          // TiffImageIndex
  const char* picture;
  int compression;
  // Its size is also the expected return value of WriteTiffPage and the expected number of
  // directories.
  std::vector<const char*> pages;  // the picture each page must show afterwards
};

TEST_F(TiffLibtiff, PagesAreReplacedOrAddedAndLibtiffReadsEach) {
  if (!HaveTools() || !test::HaveTool("tiff2rgba")) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
  // An index below the page count replaces that page; any other index appends exactly one. Index
  // 40 on a three-page file thus yields page 3, with no gap filled in.
  const PageEdit kEdits[] = {
      {"replace the first", "multi.tif", 0, "bw.tif", 4, {"bw.tif", "gray.tif", "palette.tif"}},
      {"replace a middle one", "multi.tif", 1, "rgb.tif", 5, {"rgb.tif", "rgb.tif", "palette.tif"}},
      {"replace the last", "multi.tif", 2, "bw.tif", 0, {"rgb.tif", "gray.tif", "bw.tif"}},
      {"add after the last", "multi.tif", 3, "bw.tif", 3, {"rgb.tif", "gray.tif", "palette.tif", "bw.tif"}},
      {"index far past the end adds", "multi.tif", 40, "rgb.tif", 8, {"rgb.tif", "gray.tif", "palette.tif", "rgb.tif"}},
      {"add to a single page", "rgb.tif", 1, "bw.tif", 4, {"rgb.tif", "bw.tif"}},
      {"empty file", "", 0, "rgb.tif", 5, {"rgb.tif"}},
  };
  for (const PageEdit& e : kEdits) {
    SCOPED_TRACE(e.name);
    const std::string out = File("edited.tif");
    // Each edit works on a fresh copy, so multi.tif and rgb.tif stay intact for later cases. The
    // empty case truncates the file left by the previous edit.
    if (*e.start) test::WriteFileBytes(out, test::ReadFileBytes(File(e.start)));
    else test::WriteFileBytes(out, {});
    TiffRead picture;
    test::ReadTiffFile(File(e.picture), picture);
    ASSERT_FALSE(picture.aborted);
    TIOParamsVals params;
    params.TiffCompression = uint8_t(e.compression);
    params.TiffImageIndex = e.index;
    // The bilevel picture is written as one sample of one bit; other pictures keep the parameter
    // defaults.
    if (picture.image.PixelKind() == ie1Bit) params.BitsPerSample = 1, params.SamplesPerPixel = 1;
    {
      TIEFileStream stream(out, TIEFileStream::Mode::ReadWrite);
      TIEOwnProgress progress;
      EXPECT_EQ(WriteTiffPage(stream, picture.image, progress.rec, params), int(e.pages.size()));
      EXPECT_FALSE(progress.aborting);
    }
    std::string info;
    EXPECT_EQ(RunCommand("tiffinfo " + Quote(out) + " 2>&1", &info), 0);
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_EQ(DirectoriesListed(info), int(e.pages.size())) << info;
    EXPECT_EQ(CountTiffPages(out), int(e.pages.size()));
    // Checks the untouched pages as well as the edited one, since a wrong directory link or an
    // overwritten strip would show up in a neighbour.
    for (size_t p = 0; p < e.pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      TiffRead expected;
      test::ReadTiffFile(File(e.pages[p]), expected);
      test::Rgba theirs;
      ASSERT_TRUE(LibtiffPage(out, int(p), dir_->Path().string(), &theirs));
      test::RgbaDiff d = test::CompareRgba(theirs, expected.rgba);
      EXPECT_TRUE(d.sameSize) << d.Describe();
      // Colour maps are rebuilt by tiff2rgba's rounding; everything else is exact.
      EXPECT_LE(d.maxDelta, std::string(e.pages[p]) == "palette.tif" ? 1 : 0) << d.Describe();
    }
  }
}

TEST_F(TiffLibtiff, PageIsNotAddedToABigEndianFile) {
  if (!HaveTools()) GTEST_SKIP();
  const std::string out = File("big.tif");
  ASSERT_EQ(RunCommand("tiffcp -B " + Quote(File("multi.tif")) + " " + Quote(out)), 0);
  // Snapshot for the last check, which requires a refused edit to leave each byte as it was.
  const std::vector<uint8_t> before = test::ReadFileBytes(out);
  TiffRead picture;
  test::ReadTiffFile(File("rgb.tif"), picture);
  TIOParamsVals params;
  // The file has three pages, so index 1 names an existing one: a replacement is refused just as
  // an addition would be.
  params.TiffImageIndex = 1;
  {
    TIEFileStream stream(out, TIEFileStream::Mode::ReadWrite);
    TIEOwnProgress progress;
    EXPECT_EQ(WriteTiffPage(stream, picture.image, progress.rec, params), 0);
    EXPECT_TRUE(progress.aborting);
    EXPECT_EQ(progress.reason, "pages are added to little-endian files only");
  }
  // Compared after the stream is gone, so anything written on closing would be noticed too.
  EXPECT_EQ(test::ReadFileBytes(out), before);
}

}  // namespace
}  // namespace velmora
