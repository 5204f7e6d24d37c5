// PCX against independent tools: the public test pictures, files made by netpbm and
// ImageMagick, and our files read back by both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/pcx/pcx_codec.h"
#include "imageio/ioparams.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Rgba;

// Returns false when the reader aborts and then leaves *out as it was. Callers that want the
// header values pass params; otherwise they go into a local that is dropped.
bool ReadOurs(const fs::path& path, Rgba* out, TIOParamsVals* params = nullptr) {
  TIEFileStream stream(path.string(), TIEFileStream::Mode::Read);
  TIEBitmap image;
  TIOParamsVals own;
  TIEOwnProgress progress;
  ReadPcx(stream, image, params ? *params : own, false, progress.rec, 0);
  if (progress.aborting) return false;
  *out = test::ToRgba(image);
  return true;
}

// Returns false both when pcxtoppm fails and when its output cannot be parsed, so callers decide
// whether that matters. The pixels are read into *out before the temporary directory goes.
bool DecodeWithNetpbm(const fs::path& pcx, Rgba* out) {
  test::TempDir tmp;
  const std::string ppm = tmp.File("netpbm.ppm");
  if (test::RunCommand("pcxtoppm " + Quote(pcx.string()) + " > " + Quote(ppm) + " 2>/dev/null") != 0) return false;
  return test::ReadNetpbm(ppm, out);
}

// Demands equal size and no differing pixel. A mismatch is recorded without ending the test, so
// the remaining tools and cases still run.
void ExpectSame(const std::string& oracle, const Rgba& expected, const Rgba& actual, bool compareAlpha = true) {
  const test::RgbaDiff diff = test::CompareRgba(expected, actual, compareAlpha);
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << oracle << ": " << diff.Describe();
}

// A row with a reference picture must match it as ImageMagick decodes it. Without one, pcxtoppm is
// asked instead, and a file it cannot read is checked just for being decoded by our reader.
TEST(PcxTestData, ValidFilesMatchTheirReferences) {
  int checked = 0;
  for (const test::TestDataRow& row : test::TestDataRows("pcx")) {
    if (row.status != "valid") continue;
    SCOPED_TRACE(row.path);
    const fs::path file = test::TestDataDir() / row.path;
    Rgba ours;
    ASSERT_TRUE(ReadOurs(file, &ours));
    Rgba expected;
    if (!row.reference.empty()) {
      ASSERT_TRUE(test::DecodeWithImageMagick(test::TestDataDir() / row.reference, &expected));
      ExpectSame("reference", expected, ours);
    } else if (DecodeWithNetpbm(file, &expected)) {
      ExpectSame("pcxtoppm", expected, ours);
    }
    ++checked;
  }
  // An empty table or one without valid rows would otherwise pass without testing anything.
  EXPECT_GT(checked, 0);
}

// Questionable files are held to the same rule as malformed ones: the read aborts and gives some
// reason. The wording is left open here and pinned for chosen files in the next test.
TEST(PcxTestData, BrokenFilesFailCleanly) {
  for (const test::TestDataRow& row : test::TestDataRows("pcx")) {
    if (row.status != "malformed" && row.status != "questionable") continue;
    SCOPED_TRACE(row.path);
    test::Decoded d;
    test::DecodeBytes(PcxFormatRead, test::ReadFileBytes(test::TestDataDir() / row.path), d);
    EXPECT_TRUE(d.aborting);
    EXPECT_FALSE(d.reason.empty());
  }
}

TEST(PcxTestData, BrokenFilesNameTheirFault) {
  const struct { const char* path; const char* reason; } cases[] = {
      {"pcx/pillow/malformed/ossfuzz-4836216264589312.pcx", "encoding 32 not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::Decoded d;
    test::DecodeBytes(PcxFormatRead, test::ReadFileBytes(test::TestDataDir() / c.path), d);
    EXPECT_TRUE(d.aborting);
    EXPECT_EQ(d.reason, c.reason);
  }
}


fs::path SourcePicture() { return test::TestDataDir() / "pnm/libjpeg-turbo/valid/testorig.ppm"; }

// Fills every $IN and $OUT with a shell-quoted path. Each search starts again from the front of
// the command, so the paths themselves must not contain either placeholder, or the loop would not
// end.
std::string Expand(std::string command, const std::string& in, const std::string& out) {
  for (size_t at; (at = command.find("$IN")) != std::string::npos;) command.replace(at, 3, Quote(in));
  for (size_t at; (at = command.find("$OUT")) != std::string::npos;) command.replace(at, 4, Quote(out));
  return command;
}

TEST(PcxTools, FilesWrittenByNetpbmAndImageMagickReadAsTheyDecodeThem) {
  struct Case {
    const char* name;
    const char* command;
  } cases[] = {
      {"24-bit planes", "ppmtopcx -24bit $IN > $OUT"},
      {"256 colours", "pnmquant 256 $IN | ppmtopcx -8bit > $OUT"},
      {"16 colours in 4 planes", "pnmquant 16 $IN | ppmtopcx > $OUT"},
      {"4 colours in 2 planes", "pnmquant 4 $IN | ppmtopcx -planes=2 > $OUT"},
      {"16 colours packed", "pnmquant 16 $IN | ppmtopcx -packed > $OUT"},
      {"4 colours packed", "pnmquant 4 $IN | ppmtopcx -packed > $OUT"},
      {"8 colours in 3 planes", "pnmquant 8 $IN | ppmtopcx -planes=3 > $OUT"},
      {"2 colours", "ppmtopgm $IN | pamditherbw | pamtopnm | ppmtopcx > $OUT"},
      {"ImageMagick 24-bit", "convert $IN pcx:$OUT"},
      {"ImageMagick 256 colours", "convert $IN -colors 256 -type Palette pcx:$OUT"},
      {"ImageMagick bilevel", "convert $IN -monochrome pcx:$OUT"},
  };
  // ImageMagick 6 shows 1-bit, 1-plane files inverted against their black, white header
  // palette (pcxtoppm and the kimageformats references agree with us), so bilevel files
  // are checked against netpbm only.
  auto bilevel = [](const std::string& name) { return name.find("2 colours") != std::string::npos ||
                                                      name.find("bilevel") != std::string::npos; };
  test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = tmp.File("case.pcx");
    const std::string command = Expand(c.command, SourcePicture().string(), out);
    // The parentheses make the redirection cover each command of the pipeline, not just the last.
    // The exit status is that of the last command, so an earlier failure shows up through what
    // that one makes of its input.
    ASSERT_EQ(test::RunCommand("(" + command + ") 2>/dev/null"), 0) << command;
    Rgba ours, netpbm, magick;
    ASSERT_TRUE(ReadOurs(out, &ours));
    // Unlike in the test data above, pcxtoppm has to read each of these files: a failure here ends
    // the test.
    ASSERT_TRUE(DecodeWithNetpbm(out, &netpbm));
    ExpectSame("pcxtoppm", netpbm, ours);
    // The choice goes by words in the case name, so renaming a case can add or drop its
    // ImageMagick comparison.
    if (bilevel(c.name)) continue;
    ASSERT_TRUE(test::DecodeWithImageMagick(out, &magick));
    ExpectSame("ImageMagick", magick, ours);
  }
}

// The source picture as our raster (read by the test support, not by a codec under test).
bool LoadSource(const std::string& command, TIEBitmap& image, test::TempDir& tmp) {
  // Runs the preparing command, parses the PPM it leaves and copies the pixels into a 24-bit
  // bitmap; false means one of the first two steps failed. The file name is reused, so each case
  // overwrites the last one's source.
  const std::string ppm = tmp.File("source.ppm");
  if (test::RunCommand("(" + Expand(command, SourcePicture().string(), ppm) + ") 2>/dev/null") != 0) return false;
  Rgba rgba;
  if (!test::ReadNetpbm(ppm, &rgba)) return false;
  image.Allocate(rgba.width, rgba.height, ie24Bgr);
  for (int y = 0; y < rgba.height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < rgba.width; ++x, row += 3) {
      const uint8_t* p = rgba.At(x, y);
      // The parsed pixels are red, green, blue, alpha and the bitmap is blue, green, red: the
      // order is turned round and alpha is dropped.
      row[0] = p[2], row[1] = p[1], row[2] = p[0];
    }
  }
  return true;
}

TEST(PcxTools, OurFilesReadTheSameInNetpbmAndImageMagick) {
  // exact holds where the source has no more colours than the format can store: 200 colours fit 8
  // bits, 16 fit 4 bits and two fit 1 bit. The other palette cases lose colours, so there the
  // tools need only agree on what the file shows.
  struct Case {
    const char* name;
    const char* source;  // how the test picture is prepared
    int bits, samples;
    uint8_t compression;
    bool exact;  // every colour survives (no palette reduction)
  } cases[] = {
      {"24-bit run-length", "cat $IN > $OUT", 8, 3, 1, true},
      {"24-bit uncompressed", "cat $IN > $OUT", 8, 3, 0, true},
      {"8-bit run-length", "cat $IN > $OUT", 8, 1, 1, false},
      {"8-bit uncompressed, few colours", "pnmquant 200 $IN > $OUT", 8, 1, 0, true},
      {"4-bit run-length, 16 colours", "pnmquant 16 $IN > $OUT", 4, 1, 1, true},
      {"4-bit uncompressed", "cat $IN > $OUT", 4, 1, 0, false},
      {"1-bit, two colours", "ppmtopgm $IN | pamditherbw | pamtopnm | pnmtoplainpnm | ppmtoppm > $OUT", 1, 1, 1, true},
      {"1-bit from colour", "cat $IN > $OUT", 1, 1, 1, false},
  };
  test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap image;
    ASSERT_TRUE(LoadSource(c.source, image, tmp));
    const Rgba original = test::ToRgba(image);
    const std::string file = tmp.File("ours.pcx");
    {
      // The inner block ends the output stream's life before the file is opened again for reading,
      // and Flush is checked so that a failed last write is noticed here and not as a decoding
      // error.
      TIEFileStream out(file, TIEFileStream::Mode::Create);
      TIOParamsVals params;
      params.BitsPerSample = c.bits;
      params.SamplesPerPixel = c.samples;
      params.PcxCompression = c.compression;
      TIEOwnProgress progress;
      WritePcx(out, image, params, progress.rec);
      ASSERT_FALSE(progress.aborting);
      ASSERT_TRUE(out.Flush());
    }
    Rgba ours, netpbm, magick;
    TIOParamsVals readParams;
    ASSERT_TRUE(ReadOurs(file, &ours, &readParams));
    // Compares the total depth, not the two numbers apart, since the same depth can be split
    // differently between bits and samples.
    EXPECT_EQ(readParams.BitsPerSample * readParams.SamplesPerPixel, c.bits * c.samples);
    if (c.exact) ExpectSame("original", original, ours);
    // pcxtoppm has no reader for uncompressed files.
    if (c.compression != 0) {
      ASSERT_TRUE(DecodeWithNetpbm(file, &netpbm));
      ExpectSame("pcxtoppm", netpbm, ours);
    }
    if (c.bits == 1) continue;  // ImageMagick inverts 1-bit files, see above
    // For the uncompressed files this is the one outside check. The 1-bit cases skipped above are
    // both run-length coded, so pcxtoppm has already covered them.
    ASSERT_TRUE(test::DecodeWithImageMagick(file, &magick));
    ExpectSame("ImageMagick", magick, ours);
  }
}

}  // namespace
}  // namespace velmora
