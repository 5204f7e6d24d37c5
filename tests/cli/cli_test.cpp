// Runs the built velmora-cli as a script would.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace velmora {
namespace {

// Starts the built program with a list of arguments and checks what it prints, how it exits and
// what it writes. Cli quotes the arguments, redirects standard error to a file and returns both
// texts with the status. Most tests run a table of cases through it in one temporary folder, where
// the outputs also land. Status 1 is expected when a file cannot be read or written, status 2 when
// the command line itself is wrong. Written pictures are then checked by ImageMagick, by single
// header bytes or by the program's own info command.
struct CliResult {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// An empty argument list is allowed and runs the bare program, which the usage test needs. Each
// call overwrites stderr.txt, so a result holds the messages of its own run.
CliResult Cli(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = test::Quote(VELMORA_CLI);
  for (const std::string& a : args) cmd += " " + test::Quote(a);
  const std::string errFile = dir.File("stderr.txt");
  cmd += " 2>" + test::Quote(errFile);
  CliResult r;
  r.status = test::RunCommand(cmd, &r.out);
  r.err = Slurp(errFile);
  return r;
}

// Counts newline characters, so an unfinished last line is not counted: "a\nb" gives 1.
int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

std::string Bmp24() { return (test::TestDataDir() / "bmp/bmpsuite/g/rgb24.bmp").string(); }
std::string Bmp8() { return (test::TestDataDir() / "bmp/bmpsuite/g/pal8.bmp").string(); }

TEST(Cli, InfoReportsTheHeaderAsTextAndJson) {
  test::TempDir dir;
  CliResult text = Cli(dir, {"info", Bmp24()});
  ASSERT_EQ(text.status, 0) << text.err;
  // The newline inside the searched text ends the number, so "type: 5" cannot match a type of 50.
  EXPECT_NE(text.out.find("type: 5\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("description: Windows Bitmap (BMP) ver.3\n"), std::string::npos);
  EXPECT_NE(text.out.find("width: 127\n"), std::string::npos);
  EXPECT_NE(text.out.find("height: 64\n"), std::string::npos);

  CliResult json = Cli(dir, {"info", "--json", Bmp24(), Bmp8()});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(LineCount(json.out), 2) << json.out;  // one object per file
  EXPECT_NE(json.out.find("\"width\": 127, \"height\": 64"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"description\": \"Windows Bitmap (BMP) ver.3\""), std::string::npos);
}

TEST(Cli, FailuresAreOneLineNamingTheFile) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.bmp");
  const std::string garbage = dir.File("garbage.bmp");
  // The content is no bitmap but the name says .bmp; the error is still expected to name the
  // Windows Bitmap format.
  test::WriteFileBytes(garbage, std::vector<uint8_t>(64, 0x5A));
  const std::string noType = dir.File("notes.xyz");
  // Here neither the extension nor the content points to a format, which must give "unknown file
  // type" and not a reader's complaint.
  test::WriteFileBytes(noType, std::vector<uint8_t>(64, 0x20));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string file;       // named on the error line
    std::string mentions;   // part of the reason
    bool openError;         // the file itself could not be opened
  };
  const Case cases[] = {
      {{"info", missing}, 1, missing, "No such file or directory", true},
      {{"info", garbage}, 1, garbage, "Windows Bitmap", false},
      {{"info", noType}, 1, noType, "unknown file type", false},
      {{"convert", missing, dir.File("o.png")}, 1, missing, "No such file or directory", true},
      {{"convert", garbage, dir.File("o.png")}, 1, garbage, "Windows Bitmap", false},
      {{"convert", Bmp24(), dir.File("o.cur")}, 1, dir.File("o.cur"), "no writer", false},
      {{"convert", Bmp24(), dir.File("o.wmf")}, 1, dir.File("o.wmf"), "no writer", false},
      {{"convert", Bmp24(), dir.File("no/such/dir/o.png")}, 1, "o.png", "Cannot create file", false},
      {{"convert", Bmp24(), dir.File("full.pcx")}, 1, "full.pcx", "write failed", false},
  };
  // Opening /dev/full works but writing to it fails for lack of space, which separates "write
  // failed" from "Cannot create file". The link must exist before the loop runs its case.
  std::filesystem::create_symlink("/dev/full", dir.File("full.pcx"));
  for (const Case& c : cases) {
    CliResult r = Cli(dir, c.args);
    // Reads two arguments, so a case added to this table needs at least that many.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(r.status, c.status);
    // Exactly one line: neither a silent failure nor a second message from a deeper layer is
    // accepted.
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    // Compares two truth values, so the phrase must be present when openError is set and absent
    // when it is not. A damaged file must not be reported as one that could not be opened.
    EXPECT_EQ(r.err.find("Cannot open file") != std::string::npos, c.openError) << r.err;
  }
}

TEST(Cli, UsageErrorsAreRefusedBeforeAnythingIsRead) {
  test::TempDir dir;
  // The convert cases that name an output share this one, so a single check after the loop shows
  // that no refused call wrote it.
  const std::string out = dir.File("o.jpg");
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  // Bmp24 is a readable picture, so the refusal can only come from the arguments. The misspelt
  // JpegQualty is intended: it must be reported as an unknown field, not ignored.
  const Case cases[] = {
      {{}, "usage"},
      {{"frobnicate"}, "unknown command"},
      {{"info"}, "at least one file"},
      {{"convert", Bmp24()}, "IN and OUT"},
      {{"convert", "--index", "x", Bmp24(), out}, "--index"},
      {{"convert", "--set", "JpegQuality", Bmp24(), out}, "Field=Value"},
      {{"convert", "--set", "JpegQuality=high", Bmp24(), out}, "bad value"},
      {{"convert", "--set", "JpegQualty=50", Bmp24(), out}, "unknown field"},
      {{"convert", "--set", "PngFilter=300", Bmp24(), out}, "bad value"},
      {{"convert", "--set", "TgaGrayLevel=maybe", Bmp24(), out}, "bad value"},
      {{"convert", "--bogus", Bmp24(), out}, "unknown option"},
  };
  for (const Case& c : cases) {
    CliResult r = Cli(dir, c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Cli, ConvertKeepsThePixels) {
  if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  const std::pair<std::string, const char*> cases[] = {
      {Bmp24(), "out.ppm"}, {Bmp8(), "out.png"}, {Bmp8(), "out.tga"}, {Bmp24(), "out.pcx"}};
  for (const auto& [in, outName] : cases) {
    const std::string out = dir.File(outName);
    CliResult r = Cli(dir, {"convert", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    test::Rgba ours, reference;
    // ImageMagick decodes both the result and the source. Reading the result back with the program
    // itself could hide an error that its reader and writer share.
    ASSERT_TRUE(test::DecodeWithImageMagick(out, &ours));
    ASSERT_TRUE(test::DecodeWithImageMagick(in, &reference));
    const test::RgbaDiff diff = test::CompareRgba(ours, reference, false);
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << in << ": " << diff.Describe();
  }
}

TEST(Cli, SetFieldsReachTheWriter) {
  test::TempDir dir;
  struct Case {
    std::string out;
    std::vector<std::string> sets;
    size_t offset;  // header byte that shows the option
    uint8_t value;
  };
  // The first case sets nothing and shows that PCX is run-length encoded by default, so the 0 in
  // the second case must come from the option.
  const Case cases[] = {
      {"a.pcx", {}, 2, 1},                             // run-length encoding
      {"b.pcx", {"PcxCompression=0"}, 2, 0},           // none
      {"c.tga", {"TgaCompressed=false"}, 2, 2},        // plain true colour
      {"d.tga", {"TgaCompressed=1"}, 2, 10},           // run-length true colour
      {"e.pcx", {"PcxVersion=3"}, 1, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert"};
    // Each setting becomes two arguments in front of the file names, for example convert --set
    // PcxVersion=3 IN OUT.
    for (const std::string& s : c.sets) {
      args.push_back("--set");
      args.push_back(s);
    }
    args.push_back(Bmp24());
    args.push_back(dir.File(c.out));
    CliResult r = Cli(dir, args);
    ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
    const std::vector<uint8_t> bytes = test::ReadFileBytes(dir.File(c.out));
    // Stops the test before the header byte is read from a file that is too short.
    ASSERT_GT(bytes.size(), c.offset);
    EXPECT_EQ(bytes[c.offset], c.value) << c.out;
  }
  // The resolution is written and read back.
  CliResult r = Cli(dir, {"convert", "--set", "DpiX=150", "--set", "DpiY=75", Bmp24(),
                          dir.File("f.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  CliResult info = Cli(dir, {"info", dir.File("f.bmp")});
  // BMP stores whole pixels per metre: 150 dpi becomes about 5906, which rounds back to 150.
  // Different values for x and y would expose a swap.
  EXPECT_NE(info.out.find("dpi_x: 150\ndpi_y: 75\n"), std::string::npos) << info.out;
}

TEST(Cli, IndexPicksTheFrame) {
  if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  const std::string gif = dir.File("two.gif");
  // Three colours per frame, so neither frame is a two-colour picture.
  const std::string frame = " -fill lime -draw 'point 0,0' -fill white -draw 'point 1,0' ";
  ASSERT_EQ(test::RunCommand("convert -size 4x3 xc:red" + frame + "xc:blue" + frame +
                             test::Quote(gif)),
            0);
  struct Case {
    const char* index;
    uint8_t r, b;
  };
  // Index 0 is the red frame and index 1 the blue one, so counting from 1 would fail on both.
  for (const Case& c : {Case{"0", 255, 0}, Case{"1", 0, 255}}) {
    const std::string out = dir.File(std::string("f") + c.index + ".ppm");
    CliResult r = Cli(dir, {"convert", "--index", c.index, gif, out});
    ASSERT_EQ(r.status, 0) << r.err;
    test::Rgba px;
    ASSERT_TRUE(test::ReadNetpbm(out, &px));
    ASSERT_EQ(px.width, 4);
    // Rgba pixels hold red first, so red is byte 0 and blue byte 2, the reverse of TIEBgr.
    EXPECT_EQ(px.At(2, 1)[0], c.r) << "frame " << c.index;
    EXPECT_EQ(px.At(2, 1)[2], c.b) << "frame " << c.index;
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(Cli, ConvertReadsAPictureWhoseExtensionLiesByItsContent) {
  test::TempDir dir;
  // a BMP of the test pictures copied under a PNG name
  test::WriteFileBytes(dir.File("bmp-inside.png"), test::ReadFileBytes(Bmp24()));
  CliResult r = Cli(dir, {"convert", dir.File("bmp-inside.png"), dir.File("out.ppm")});
  ASSERT_EQ(r.status, 0) << r.err;
  CliResult info = Cli(dir, {"info", dir.File("out.ppm")});
  CliResult original = Cli(dir, {"info", Bmp24()});
  ASSERT_EQ(info.status, 0);
  // same size as the original
  auto sizeLine = [](const std::string& text) {
    // Takes the text from "width" to the end of that line, or an empty string when the word is
    // missing.
    const size_t at = text.find("width");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  // Without this check two outputs lacking a width line would compare as equal empty strings.
  EXPECT_FALSE(sizeLine(original.out).empty()) << original.out;
  EXPECT_EQ(sizeLine(info.out), sizeLine(original.out)) << info.out;
}

}  // namespace
}  // namespace velmora
