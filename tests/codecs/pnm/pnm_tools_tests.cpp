// PNM against independent tools: the public test pictures, files made by netpbm and
// ImageMagick, and our files read back by both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/pnm/pnm_codec.h"
#include "imageio/ioparams.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Rgba;

// Compares the PNM codec with netpbm and ImageMagick on the same files. ReadOurs and
// DecodeWithNetpbm turn a file into an Rgba picture, and ExpectSame compares two of them within a
// tolerance. The tests run over the stored test pictures, valid and broken, then over files the
// tools write from one source picture, and last over files WritePnm produces. The tools are
// started by command line, so they must be installed for the tests to pass.
bool ReadOurs(const fs::path& path, Rgba* out, TIOParamsVals* params = nullptr) {
  TIEFileStream stream(path.string(), TIEFileStream::Mode::Read);
  TIEBitmap image;
  TIOParamsVals own;
  TIEOwnProgress progress;
  // A caller that wants the header's parameters passes its own object; otherwise they go into a
  // local one and are dropped.
  ReadPnm(stream, image, params ? *params : own, false, progress.rec);
  // Leaves before the assignment below, so a failed read does not change the caller's picture.
  if (progress.aborting) return false;
  *out = test::ToRgba(image);
  return true;
}

// netpbm's own parse of any PNM file, as PAM (maxval kept; the support reader scales).
bool DecodeWithNetpbm(const fs::path& path, Rgba* out) {
  test::TempDir tmp;
  const std::string pam = tmp.File("netpbm.pam");
  // The shell does the redirecting, which is why both paths are quoted. A non-zero exit status
  // counts as a failed decode.
  if (test::RunCommand("pamtopam < " + Quote(path.string()) + " > " + Quote(pam) + " 2>/dev/null") != 0) return false;
  return test::ReadNetpbm(pam, out);
}

// Sizes must match and no channel may differ by more than the tolerance; the default of 0 asks for
// identical pixels.
void ExpectSame(const char* oracle, const Rgba& expected, const Rgba& actual, int tolerance = 0) {
  const test::RgbaDiff diff = test::CompareRgba(expected, actual);
  EXPECT_TRUE(diff.sameSize && diff.maxDelta <= tolerance) << oracle << ": " << diff.Describe();
}

// ImageMagick goes through 16-bit quanta and truncates on the way back to 8 bits, so
// for maximum values other than 255 it can be one below the rounded value netpbm and
// we give.
constexpr int kMagickTolerance = 1;

TEST(PnmTestData, ValidFilesMatchImageMagickAndTheirReferences) {
  int checked = 0;
  for (const test::TestDataRow& row : test::TestDataRows("pnm")) {
    if (row.status != "valid") continue;
    SCOPED_TRACE(row.path);
    const fs::path file = test::TestDataDir() / row.path;
    Rgba ours, netpbm, magick;
    ASSERT_TRUE(ReadOurs(file, &ours));
    ASSERT_TRUE(DecodeWithNetpbm(file, &netpbm));
    // Netpbm's samples are scaled with the same rounding as ours, so no difference is allowed
    // here, unlike for ImageMagick below.
    ExpectSame("netpbm", netpbm, ours);
    ASSERT_TRUE(test::DecodeWithImageMagick(file, &magick));
    ExpectSame("ImageMagick", magick, ours, kMagickTolerance);
    // PNG and PNM references; the TIFF one stores 32-bit integers, which ImageMagick
    // scales differently.
    if (!row.reference.empty() && fs::path(row.reference).extension() != ".tiff") {
      Rgba ref;
      // The reference is decoded by ImageMagick too, so it gets the same tolerance.
      ASSERT_TRUE(test::DecodeWithImageMagick(test::TestDataDir() / row.reference, &ref));
      ExpectSame("reference", ref, ours, kMagickTolerance);
    }
    ++checked;
  }
  // Without this count the test would pass with an empty loop when the picture folder or its list
  // is absent.
  EXPECT_GT(checked, 0) << "no valid PNM files found under " << test::TestDataDir();
}

TEST(PnmTestData, BrokenFilesFailCleanly) {
  for (const test::TestDataRow& row : test::TestDataRows("pnm")) {
    // Files marked questionable are expected to be refused just like malformed ones.
    if (row.status != "malformed" && row.status != "questionable") continue;
    SCOPED_TRACE(row.path);
    // Every one of them is short, oversized, or not PNM at all.
    test::Decoded d;
    test::DecodeBytes(PnmFormatRead, test::ReadFileBytes(test::TestDataDir() / row.path), d);
    EXPECT_TRUE(d.aborting);
    // Only the presence of a reason is checked for the whole set; the next test pins the exact
    // text for chosen files.
    EXPECT_FALSE(d.reason.empty());
  }
}

TEST(PnmTestData, BrokenFilesNameTheirFault) {
  // The magic is the whole first word, not just its first two characters: in the negative_size
  // file the digits follow P6 without a space, so the word reads "P632" and is refused.
  const struct { const char* path; const char* reason; } cases[] = {
      {"pnm/oiio/malformed/bad-4552.pgm", "declared 9 x 1 exceeds the data (1 bytes)"},
      {"pnm/oiio/malformed/bad-4553.pgm", "width \"25555555555555555551\" is not a number"},
      {"pnm/oiio/malformed/bomb-65000.pgm", "declared 65000 x 65000 exceeds the data (0 bytes)"},
      {"pnm/pillow/malformed/negative_size.ppm", "no PNM magic (\"P632\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::Decoded d;
    test::DecodeBytes(PnmFormatRead, test::ReadFileBytes(test::TestDataDir() / c.path), d);
    EXPECT_TRUE(d.aborting);
    EXPECT_EQ(d.reason, c.reason);
  }
}

// The picture every tool case starts from.
fs::path SourcePicture() { return test::TestDataDir() / "pnm/libjpeg-turbo/valid/testorig.ppm"; }

// Covers plain and raw forms of all three kinds, with maximum values below, at and above 255. Each
// file is decoded by our reader and by both tools, and the results are compared.
TEST(PnmTools, FilesWrittenByNetpbmAndImageMagickReadAsTheyDecodeThem) {
  struct Case {
    const char* name;
    const char* command;  // $IN is the source picture, output to stdout or $OUT
  } cases[] = {
      {"plain colour", "pnmtoplainpnm $IN > $OUT"},
      {"raw colour, maximum 65535", "pamdepth 65535 $IN > $OUT"},
      {"plain colour, maximum 65535", "pamdepth 65535 $IN | pnmtoplainpnm > $OUT"},
      {"raw colour, maximum 1000", "pamdepth 1000 $IN > $OUT"},
      {"raw colour, maximum 7", "pamdepth 7 $IN > $OUT"},
      {"raw gray", "ppmtopgm $IN > $OUT"},
      {"raw gray, maximum 65535", "ppmtopgm $IN | pamdepth 65535 > $OUT"},
      {"raw gray, maximum 3", "ppmtopgm $IN | pamdepth 3 > $OUT"},
      {"plain gray", "ppmtopgm $IN | pnmtoplainpnm > $OUT"},
      {"plain gray, maximum 300", "ppmtopgm $IN | pamdepth 300 | pnmtoplainpnm > $OUT"},
      {"raw bilevel", "ppmtopgm $IN | pamditherbw | pamtopnm > $OUT"},
      {"plain bilevel", "ppmtopgm $IN | pamditherbw | pamtopnm | pnmtoplainpnm > $OUT"},
      {"ImageMagick plain colour", "convert $IN -compress none ppm:$OUT"},
      {"ImageMagick 16-bit colour", "convert $IN -depth 16 ppm:$OUT"},
      {"ImageMagick gray", "convert $IN -colorspace gray pgm:$OUT"},
      {"ImageMagick plain bilevel", "convert $IN -monochrome -compress none pbm:$OUT"},
      {"ImageMagick bilevel", "convert $IN -monochrome pbm:$OUT"},
  };
  test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes to the same name, so every command has to replace the file left by the case
    // before it.
    const std::string out = tmp.File("case.pnm");
    std::string command = c.command;
    // Placeholders are replaced until none is left; 3 and 4 are the lengths of "$IN" and "$OUT".
    for (size_t at; (at = command.find("$IN")) != std::string::npos;) command.replace(at, 3, Quote(SourcePicture().string()));
    for (size_t at; (at = command.find("$OUT")) != std::string::npos;) command.replace(at, 4, Quote(out));
    // The parentheses make the error redirection cover every stage of a pipeline and not only the
    // last one.
    ASSERT_EQ(test::RunCommand("(" + command + ") 2>/dev/null"), 0) << command;
    Rgba ours, netpbm, magick;
    ASSERT_TRUE(ReadOurs(out, &ours));
    ASSERT_TRUE(DecodeWithNetpbm(out, &netpbm));
    ExpectSame("netpbm", netpbm, ours);
    ASSERT_TRUE(test::DecodeWithImageMagick(out, &magick));
    // With maximum 7, a sample of 4 scales to 145.71: rounding gives 146 and truncating gives 145,
    // the one step the tolerance allows.
    ExpectSame("ImageMagick", magick, ours, kMagickTolerance);
  }
}

TEST(PnmTools, OurFilesReadTheSameInNetpbmAndImageMagick) {
  struct Case {
    const char* name;
    TIEPixelKind kind;
    // These become the write parameters. The gray case keeps its colour picture and gets P5 only
    // because one sample is asked for.
    int bits, samples;
    const char* magic;
  } cases[] = {
      {"colour", ie24Bgr, 8, 3, "P6"},
      {"gray", ie24Bgr, 8, 1, "P5"},
      {"bilevel", ie1Bit, 1, 1, "P4"},
  };
  test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap image;
    {
      TIEFileStream in(SourcePicture().string(), TIEFileStream::Mode::Read);
      TIOParamsVals params;
      TIEOwnProgress progress;
      ReadPnm(in, image, params, false, progress.rec);
      ASSERT_FALSE(progress.aborting);
    }
    // For P4 the picture itself is made bilevel first, so the writer has no conversion left to do.
    if (c.kind == ie1Bit) image.ConvertTo(ie1Bit);
    const std::string file = tmp.File("ours.pnm");
    {
      // The stream lives only in this block, so the file is flushed and closed before the tools
      // open it.
      TIEFileStream out(file, TIEFileStream::Mode::Create);
      TIOParamsVals params;
      params.BitsPerSample = c.bits;
      params.SamplesPerPixel = c.samples;
      params.PnmComments = {"written by the test", "second line"};
      TIEOwnProgress progress;
      WritePnm(out, image, params, progress.rec);
      ASSERT_FALSE(progress.aborting);
      ASSERT_TRUE(out.Flush());
    }
    const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), c.magic);
    Rgba ours, netpbm, magick;
    TIOParamsVals readParams;
    ASSERT_TRUE(ReadOurs(file, &ours, &readParams));
    // Both comment lines must come back in order and without their comment marks.
    EXPECT_EQ(readParams.PnmComments, (std::vector<std::string>{"written by the test", "second line"}));
    ASSERT_TRUE(DecodeWithNetpbm(file, &netpbm));
    ExpectSame("netpbm", netpbm, ours);
    ASSERT_TRUE(test::DecodeWithImageMagick(file, &magick));
    // No tolerance is needed: our gray and colour files use maximum 255, and a bilevel file holds
    // only black and white.
    ExpectSame("ImageMagick", magick, ours);
  }
}

}  // namespace
}  // namespace velmora
