// velmora-cli on a machine without libwebp, libheif, libjxl or LibRaw (simulated with
// VELMORA_DISABLE_LIBS): reading, header reading and writing those formats exit non-zero
// with one line naming the file and the missing library; other formats still convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

// Runs the converter with four optional libraries switched off and checks how it fails. The
// variable stands in front of the command, so it is set for that one process and not for the test
// program. Standard error goes to a file and is read back apart from standard output, since the
// tests match messages from their first character. Each run overwrites that file, so runs sharing
// a folder must follow one another.
test::TRun CliWithout(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = "VELMORA_DISABLE_LIBS=webp,heif,jxl,raw " + Quote(VELMORA_CLI);
  for (const std::string& a : args) cmd += " " + Quote(a);
  const std::string errFile = dir.File("stderr.txt");
  cmd += " 2>" + Quote(errFile);
  test::TRun r;
  r.status = test::RunCommand(cmd, &r.out);
  const std::vector<uint8_t> err = test::ReadFileBytes(errFile);
  r.err.assign(err.begin(), err.end());
  return r;
}

std::string Corpus(const char* name) { return (std::filesystem::path(VELMORA_SOURCE_DIR) / "fuzz/corpus" / name).string(); }

TEST(CliMissingLibrary, ReadingAndHeaderReadingFailNamingTheLibrary) {
  const struct {
    const char* file;
    const char* says;  // up to the library's file name
    const char* library;
  } cases[] = {
      {"webp/lossy.webp", "WebP is not available: ", "libwebp.so."},
      {"heif/small.avif", "AVIF and HEIC are not available: ", "libheif.so."},
      {"heif/alpha.heic", "AVIF and HEIC are not available: ", "libheif.so."},
      {"jxl/anim.jxl", "JPEG XL is not available: ", "libjxl.so."},
      {"raw/linear.dng", "camera RAW files are not available: ", "libraw.so."},
  };
  test::TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string in = Corpus(c.file);
    const std::string out = tmp.File("out.png");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"convert", in, out},
                                                 std::vector<std::string>{"info", in}}) {
      SCOPED_TRACE(args[0]);
      const test::TRun r = CliWithout(tmp, args);
      EXPECT_NE(r.status, 0);
      // rfind with position 0 matches only at the very start, so nothing may be printed before the
      // program and file name.
      EXPECT_EQ(r.err.rfind("velmora-cli: " + in + ": ", 0), 0u) << r.err;
      // The two columns join into one text, such as "WebP is not available: libwebp.so."; it stops
      // at the dot, so whatever follows in the library's name is left open.
      EXPECT_NE(r.err.find(std::string(c.says) + c.library), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(" is not installed\n"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

TEST(CliMissingLibrary, WritingFailsNamingTheLibraryAndLeavesNoFile) {
  test::TempDir tmp;
  const std::string in = tmp.File("in.ppm");
  test::WriteNoisePpm(in, 12, 8, 3);
  const struct {
    const char* ext;
    const char* says;
  } cases[] = {
      {".webp", "WebP is not available: libwebp.so."},
      {".avif", "AVIF writing is not available: libheif.so."},
      {".heic", "HEIC writing is not available: libheif.so."},
      {".jxl", "JPEG XL is not available: libjxl.so."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string out = tmp.File(std::string("out") + c.ext);
    const test::TRun r = CliWithout(tmp, {"convert", in, out});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" is not installed\n"), std::string::npos) << r.err;
    // An output opened before the library is looked for could be left behind empty.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The control: the same input and the same libraries switched off, but a format that needs none
  // of them. It shows that the failures above come from the output format, not from the input or
  // the way the command is run.
  const test::TRun png = CliWithout(tmp, {"convert", in, tmp.File("out.png")});
  EXPECT_EQ(png.status, 0) << png.err;
}

}  // namespace
}  // namespace velmora
