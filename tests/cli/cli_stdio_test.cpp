// The command line as scripts use it: version and per-command help, standard input and
// output as picture files, and the list of formats.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imageio/codec_api.h"
#include "support/test_support.h"
#include "velmora_version.h"

namespace velmora {
namespace {

// Runs the built velmora-cli through a shell and judges it by its exit status, its standard output
// and its standard error. Cli puts the command together, sends standard error to a file in the
// test's folder, lets RunCommand collect standard output, and returns the three as a CliRun. A
// test that feeds a pipe passes "cat file | " as the prefix. TMPDIR points into the same folder,
// so after the runs ScratchLeft can tell whether the program left temporary files behind.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps picture bytes as they are. A file that cannot be opened gives an empty string,
// so check the exit status before comparing two results.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs `prefix velmora-cli args`, with the temporary folder inside `dir`.
CliRun Cli(const test::TempDir& dir, const std::vector<std::string>& args, const std::string& prefix = "") {
  // An existing folder is no error here, so one TempDir serves many runs. ScratchLeft relies on
  // the folder being there.
  std::filesystem::create_directories(dir.Path() / "tmp");
  // The prefix is joined unquoted so that its pipe reaches the shell; paths inside it must be
  // quoted by the caller.
  std::string cmd = prefix + "env TMPDIR=" + test::Quote(dir.File("tmp")) + " " + test::Quote(VELMORA_CLI);
  for (const std::string& a : args) cmd += " " + test::Quote(a);
  // In a pipeline this redirection belongs to the last command, velmora-cli. Keeping messages out
  // of standard output is what allows the byte comparisons below.
  cmd += " 2>" + test::Quote(dir.File("stderr.txt"));
  CliRun r;
  r.status = test::RunCommand(cmd, &r.out);
  r.err = Slurp(dir.File("stderr.txt"));
  return r;
}

std::string Png() { return (test::TestDataDir() / "png/pngsuite/valid/basn2c08.png").string(); }

// Call it after at least one Cli run on the same folder: is_empty throws when "tmp" does not
// exist.
bool ScratchLeft(const test::TempDir& dir) { return !std::filesystem::is_empty(dir.Path() / "tmp"); }

TEST(CliScripting, VersionAndHelpPerCommand) {
  test::TempDir dir;
  for (const char* flag : {"--version", "-V"}) {
    const CliRun r = Cli(dir, {flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out, std::string("velmora-cli ") + kVelmoraVersion + "\n") << flag;
  }
  // The first dot must be the second character, as in "1.2"; an empty version gives npos and a
  // two-digit major number fails as well.
  EXPECT_EQ(std::string(kVelmoraVersion).find('.'), 1u) << "the project version reaches the program";

  struct Case {
    std::vector<std::string> args;
    const char* shown;
    const char* notShown;
  };
  const Case cases[] = {
      {{"convert", "--help"}, "usage: velmora-cli convert", "usage: velmora-cli info"},
      {{"info", "-h"}, "usage: velmora-cli info", "usage: velmora-cli convert"},
      {{"help", "formats"}, "usage: velmora-cli formats", "usage: velmora-cli convert"},
      {{"--help"}, "usage: velmora-cli convert", "no command"},
  };
  for (const Case& c : cases) {
    const CliRun r = Cli(dir, c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    // Requested help goes to standard output with status 0, while the unknown command further down
    // reports on standard error with status 2.
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(c.notShown), std::string::npos) << r.out;
  }
  const CliRun unknown = Cli(dir, {"help", "paint"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no command paint"), std::string::npos) << unknown.err;
}

TEST(CliScripting, StandardInputAndOutputCarryTheSameBytesAsFiles) {
  test::TempDir dir;
  // The reference pictures are made from file to file first; the piped runs are then held against
  // them byte for byte.
  ASSERT_EQ(Cli(dir, {"convert", Png(), dir.File("ref.bmp")}).status, 0);
  ASSERT_EQ(Cli(dir, {"convert", Png(), dir.File("ref.tif")}).status, 0);
  const std::string ref = Slurp(dir.File("ref.bmp"));

  // In from a pipe, the format told by the content; the name has no extension to go by.
  const CliRun in = Cli(dir, {"convert", "-", dir.File("in.bmp")}, "cat " + test::Quote(Png()) + " | ");
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(Slurp(dir.File("in.bmp")), ref);

  struct Case {
    const char* option;
    const char* value;
    const char* reference;
  };
  // The format name is accepted with or without its dot, and --as and --format both choose the
  // writer when there is no file name to go by.
  for (const Case& c : {Case{"--as", "bmp", "ref.bmp"}, Case{"--as", ".bmp", "ref.bmp"},
                        Case{"--format", "tif", "ref.tif"}}) {
    const CliRun out = Cli(dir, {"convert", Png(), "-", c.option, c.value});
    ASSERT_EQ(out.status, 0) << c.option << " " << c.value << ": " << out.err;
    // Anything else printed to standard output, even one progress line, would break this equality.
    EXPECT_EQ(out.out, Slurp(dir.File(c.reference))) << c.option << " " << c.value;
  }

  // Both ends at once, and info from a pipe.
  const CliRun both = Cli(dir, {"convert", "-", "-", "--as", "bmp"}, "cat " + test::Quote(Png()) + " | ");
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.out, ref);
  const CliRun info = Cli(dir, {"info", "-"}, "cat " + test::Quote(Png()) + " | ");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("file: -\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("width: 32\n"), std::string::npos) << info.out;
  // One check at the end covers the runs above, since they share the folder.
  EXPECT_FALSE(ScratchLeft(dir));
}

TEST(CliScripting, StandardStreamsFailClearly) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* input;  // fed on standard input, or null
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"convert", Png(), "-"}, nullptr, 2, "OUT - needs --format or --as"},
      {{"convert", Png(), "-", "--as", "xyz"}, nullptr, 2, "no writer for the format \"xyz\""},
      {{"convert", Png(), "-", "--as", "pdf", "--all-pages"}, nullptr, 2, "not standard output"},
      {{"convert", "-", dir.File("x.bmp")}, "not a picture at all", 1, "-: unknown file type"},
      {{"convert", "-", dir.File("x.bmp")}, "", 1, "-: unknown file type"},
      {{"info", "-"}, "\x89PNG\r\n\x1a\n broken", 1, "-: cannot read the header as Portable Network Graphics"},
  };
  for (const Case& c : cases) {
    std::string prefix;
    // Null means no pipe at all. An empty string still makes one, from an empty file, so the
    // program meets the end of its input at once.
    if (c.input) {
      // The length comes from strlen, so an input in the table cannot contain a zero byte.
      test::WriteFileBytes(dir.File("input"), std::vector<uint8_t>(c.input, c.input + std::strlen(c.input)));
      prefix = "cat " + test::Quote(dir.File("input")) + " | ";
    }
    const CliRun r = Cli(dir, c.args, prefix);
    EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A failed run must leave standard output empty, or the next program in a pipe would take the
    // remains for a picture.
    EXPECT_TRUE(r.out.empty()) << c.message;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.bmp")));
  EXPECT_FALSE(ScratchLeft(dir));
}

TEST(CliScripting, FormatsListsEveryBuiltInType) {
  test::TempDir dir;
  const CliRun r = Cli(dir, {"formats"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const TIEFormatRow* row : FormatRows()) {
    if (!row->InFormatTable()) continue;
    // The first of the extensions separated by semicolons names the row; without a semicolon find
    // gives npos and substr takes the whole string.
    std::string first = row->Extensions.substr(0, row->Extensions.find(';'));
    // The cast matters because tolower is undefined for negative char values.
    for (char& ch : first) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The newline in front and the blank behind make this match a whole name at the start of a
    // line, not part of a longer word.
    const size_t at = r.out.find("\n" + first + " ");
    ASSERT_NE(at, std::string::npos) << first << "\n" << r.out;
    // With the newline before the line at 10 and the next one at 30, this takes 19 characters from
    // 11, the line without either newline.
    const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    // A row of another kind than ieCodec counts as readable even when it has no Read function.
    const bool reads = row->Read || row->Kind != ieCodec;
    EXPECT_NE(line.find(std::string(" ") + (reads ? "r" : "-") + (row->Write ? "w" : "-") + " "), std::string::npos)
        << line;
    EXPECT_NE(line.find(row->Description), std::string::npos) << line;
  }
  // What it says matches what the program does: bmp both ways, cursors only read, PDF only written.
  for (const char* expected : {"\nbmp    rw ", "\ncur    r- ", "\npdf    -w "})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace velmora
