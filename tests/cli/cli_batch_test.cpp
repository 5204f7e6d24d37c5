// velmora-cli batch run as a script would: outputs and their names, exit statuses,
// existing outputs, failures in the middle of a run, and the same bytes on any number of
// workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// What one run left behind. The status starts at -1, which no test here expects, so an unfilled
// result cannot pass for a real one.
struct CliResult {
  int status = -1;
  std::string out, err;
};

// Runs the batch command through the shell and waits for it. Standard output comes back from
// RunCommand, while standard error goes to a file that is read afterwards, so the two can be
// checked apart. Every argument is quoted, so paths with spaces stay whole.
CliResult Batch(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = test::Quote(VELMORA_CLI) + " batch";
  for (const std::string& a : args) cmd += " " + test::Quote(a);
  // Rewritten by each call. It lies beside the sources and not in the output folder, where it
  // would upset the file counts.
  const std::string errFile = dir.File("stderr.txt");
  cmd += " 2>" + test::Quote(errFile);
  CliResult r;
  r.status = test::RunCommand(cmd, &r.out);
  std::ifstream f(errFile);
  std::stringstream ss;
  ss << f.rdbuf();
  r.err = ss.str();
  return r;
}

// A gradient of its own size per file, so outputs that were swapped would show.
void WritePicture(const std::string& path, int width, int height) {
  // The ASSERT below leaves only this helper: the failure is recorded, but the calling test
  // carries on.
  TPictureIO io;
  test::MakeColourGradient(io.Bitmap(), width, height);
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path << ": " << io.AbortReason;
}

// The zeros remain when a picture cannot be loaded, so a comparison with a real width or height
// fails.
struct TReadBack {
  int fileType = 0, width = 0, height = 0;
  test::Rgba pixels;
};

// Loads a picture with the library itself and reports what the loader found. The file type comes
// from the loader's parameters, which lets a test check the format behind an unusual extension
// such as .JPE.
TReadBack ReadBack(const std::string& path) {
  TPictureIO io;
  TReadBack r;
  io.LoadFromFile(path);
  if (io.Aborting) return r;
  r.fileType = io.Params().FileType;
  r.width = io.Bitmap().Width();
  r.height = io.Bitmap().Height();
  r.pixels = test::ToRgba(io.Bitmap());
  return r;
}

// Googletest builds a new fixture for each test, so each has its own temporary folder with three
// fresh sources and an empty output folder. The sources differ in size (31 x 17, 12 x 40, 25 x
// 25), so the width alone tells which one an output came from.
class CliBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Batch does not create a missing output folder but fails with status 1, so it has to exist
    // beforehand.
    fs::create_directory(out());
    WritePicture(src("a.png"), 31, 17);
    WritePicture(src("b.bmp"), 12, 40);
    WritePicture(src("c.tif"), 25, 25);
  }
  std::string src(const char* name) const { return dir.File(name); }
  std::string out() const { return dir.File("out"); }
  std::string out(const char* name) const { return (fs::path(out()) / name).string(); }
  test::TempDir dir;
};

TEST_F(CliBatch, WritesEveryFileUnderItsNameWithTheFormatsExtension) {
  // A name without an extension and one with two dots: only the last one is replaced.
  fs::copy_file(src("b.bmp"), src("plain"));
  fs::copy_file(src("a.png"), src("x.y.png"));
  // The cases also cover how options are spelled: --ext works with or without its dot and keeps
  // its letter case, and the format name may be in capitals.
  struct Case {
    std::vector<std::string> options;
    int fileType;
    std::vector<const char*> outputs;  // of a.png, b.bmp, c.tif, plain, x.y.png
    bool lossless;
  } cases[] = {
      {{"--format", "tiff"}, ioTIFF, {"a.tif", "b.tif", "c.tif", "plain.tif", "x.y.tif"}, true},
      {{"--format", "png", "--ext", ".PNG"}, ioPNG, {"a.PNG", "b.PNG", "c.PNG", "plain.PNG", "x.y.PNG"}, true},
      {{"--format", "jpg", "--ext", "JPE"}, ioJPEG, {"a.JPE", "b.JPE", "c.JPE", "plain.JPE", "x.y.JPE"}, false},
      {{"--format", "BMP", "--ext", ".rle"}, ioBMP, {"a.rle", "b.rle", "c.rle", "plain.rle", "x.y.rle"}, true},
  };
  const char* sources[] = {"a.png", "b.bmp", "c.tif", "plain", "x.y.png"};
  // Runs parallel to sources and to each case's outputs: index 3 is plain, a copy of b.bmp, and
  // index 4 is x.y.png, a copy of a.png.
  const char* originals[] = {"a.png", "b.bmp", "c.tif", "b.bmp", "a.png"};  // same pictures, readable names
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    // Outputs of the previous case would otherwise be counted among the five expected below.
    fs::remove_all(out());
    fs::create_directory(out());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--out", out()});
    for (const char* s : sources) args.push_back(src(s));
    const CliResult r = Batch(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "converted 5 of 5 files; 0 failed\n");
    EXPECT_EQ(r.err, "");  // no progress bar when standard error is no terminal
    // Counting the folder's files catches extra ones, such as leftovers, that a check of the
    // expected names would miss.
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(out())) written += entry.is_regular_file();
    EXPECT_EQ(written, 5u);
    for (size_t i = 0; i < 5; ++i) {
      const TReadBack got = ReadBack(out(c.outputs[i]));
      const TReadBack want = ReadBack(src(originals[i]));
      EXPECT_EQ(got.fileType, c.fileType) << c.outputs[i];
      EXPECT_EQ(got.width, want.width) << c.outputs[i];
      EXPECT_EQ(got.height, want.height) << c.outputs[i];
      // JPEG changes pixel values, so for it only type and size are compared.
      if (c.lossless) {
        const test::RgbaDiff diff = test::CompareRgba(got.pixels, want.pixels, false);
        EXPECT_EQ(diff.differing, 0) << c.outputs[i] << ": " << diff.Describe();
      }
    }
  }
}

// The counterpart of the empty standard error expected elsewhere: the bar appears only when the
// command runs on a terminal.
TEST_F(CliBatch, ATerminalGetsAProgressBar) {
  if (!test::HaveTool("script")) GTEST_SKIP() << "script (bsdutils) missing";
  // Quoted twice: each path here for the inner shell, then the whole command as the single
  // argument of script -c.
  const std::string inner = test::Quote(VELMORA_CLI) + " batch --format png --out " + test::Quote(out()) + " " +
                            test::Quote(src("a.png")) + " " + test::Quote(src("b.bmp"));
  // script runs the command on a pseudo-terminal and passes on what it shows
  std::string shown;
  // With -e script returns the command's own exit status; without it, a failed batch could still
  // give 0. The typescript goes to /dev/null, since only the passed-on output matters.
  EXPECT_EQ(test::RunCommand("script -qec " + test::Quote(inner) + " /dev/null", &shown), 0);
  // The bar has to be drawn before the first file is finished as well as after the last.
  EXPECT_NE(shown.find("] 0/2 "), std::string::npos) << shown;
  EXPECT_NE(shown.find("] 2/2 "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" files/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("converted 2 of 2 files; 0 failed"), std::string::npos) << shown;
}

// The unreadable and the missing file stand between two good ones, so b.png can only appear if the
// run goes on after both failures. One worker keeps the files in the order given. A partial
// failure gives status 1, and neither bad source leaves an output.
TEST_F(CliBatch, AFailureInTheMiddleIsNamedAndTheOthersAreConverted) {
  test::WriteFileBytes(src("broken.bmp"), std::vector<uint8_t>(40, 0x42));
  const CliResult r = Batch(dir, {"--format", "png", "--out", out(), "--jobs", "1", src("a.png"), src("broken.bmp"),
                                  src("missing.tif"), src("b.bmp")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "converted 2 of 4 files; 2 failed\n");
  EXPECT_NE(r.err.find(src("broken.bmp") + ": cannot be read as Windows Bitmap"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(src("missing.tif") + ": Cannot open file"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(out("a.png")));
  EXPECT_TRUE(fs::exists(out("b.png")));
  EXPECT_FALSE(fs::exists(out("broken.png")));
  EXPECT_FALSE(fs::exists(out("missing.png")));
}

// A skipped file is not a failure but has its own status, 3, and its own part in the summary.
TEST_F(CliBatch, ExistingOutputsAreSkippedUnlessOverwriteIsGiven) {
  // These bytes are no picture, so any rewriting of b.png would show.
  const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
  test::WriteFileBytes(out("b.png"), kept);
  const CliResult skip = Batch(dir, {"--format", "png", "--out", out(), src("a.png"), src("b.bmp")});
  EXPECT_EQ(skip.status, 3) << skip.err;
  EXPECT_EQ(skip.out, "converted 1 of 2 files; 0 failed; 1 skipped (output exists)\n");
  EXPECT_EQ(test::ReadFileBytes(out("b.png")), kept);
  EXPECT_EQ(ReadBack(out("a.png")).fileType, ioPNG);

  // By now a.png exists too, written by the first run, so --overwrite has to replace both files to
  // reach 2 of 2.
  const CliResult replace = Batch(dir, {"--format", "png", "--out", out(), "--overwrite", src("a.png"), src("b.bmp")});
  EXPECT_EQ(replace.status, 0) << replace.err;
  EXPECT_EQ(replace.out, "converted 2 of 2 files; 0 failed\n");
  EXPECT_EQ(ReadBack(out("b.png")).width, 12);
}

// Both sources map to a.jpg. The first one given keeps the name and the second is counted as
// failed, not as skipped, with a message naming both. The width tells them apart: 31 from a.png, 9
// from a.bmp.
TEST_F(CliBatch, TwoSourcesOfOneOutputNameDoNotReplaceEachOther) {
  WritePicture(src("a.bmp"), 9, 9);
  const CliResult r = Batch(dir, {"--format", "jpeg", "--out", out(), src("a.png"), src("a.bmp")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "converted 1 of 2 files; 1 failed\n");
  EXPECT_NE(r.err.find(src("a.bmp") + ": has the same output name as " + src("a.png")), std::string::npos) << r.err;
  EXPECT_EQ(ReadBack(out("a.jpg")).width, 31);
}

// Each case has one thing wrong in an otherwise usable command. Mistakes in the arguments give
// status 2; a missing output folder, which depends on the disk, gives 1.
TEST_F(CliBatch, RefusesBeforeWritingAnything) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* mentions;
  } cases[] = {
      {{"--out", out(), src("a.png")}, 2, "--format"},
      {{"--format", "png", src("a.png")}, 2, "--out"},
      {{"--format", "png", "--out", out()}, 2, "at least one file"},
      {{"--format", "wmf", "--out", out(), src("a.png")}, 2, "no writer"},
      {{"--format", "cur", "--out", out(), src("a.png")}, 2, "no writer"},
      {{"--format", "png", "--out", out(), "--jobs", "0", src("a.png")}, 2, "--jobs"},
      {{"--format", "png", "--out", out(), "--set", "PngFiltr=1", src("a.png")}, 2, "unknown field"},
      {{"--format", "png", "--out", out(), "--frobnicate", src("a.png")}, 2, "unknown option"},
      {{"--format", "png", "--out", out(), "--effect", "sparkle", src("a.png")}, 2, "unknown effect"},
      {{"--format", "png", "--out", dir.File("no/such"), src("a.png")}, 1, "output folder does not exist"},
  };
  for (const Case& c : cases) {
    const CliResult r = Batch(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.mentions;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
  // Checked once after all cases, so an output from any of them would be noticed.
  EXPECT_TRUE(fs::is_empty(out()));
}

// Reads the compression back from both outputs, since a setting applied to the first file alone
// would pass a check of a.tif.
TEST_F(CliBatch, WriteOptionsReachEveryFile) {
  const CliResult r = Batch(dir, {"--format", "tiff", "--out", out(), "--set", "TiffCompression=5", src("a.png"),
                                  src("b.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"a.tif", "b.tif"}) {
    TPictureIO io;
    io.ParamsFromFile(out(name));
    EXPECT_EQ(int(io.Params().TiffCompression), 5) << name;  // LZW
  }
}

// Uses convert as the reference: the same effects in the same order must give byte-identical
// files. Two pictures are needed to show that the effects are applied to each one.
TEST_F(CliBatch, EffectsChangeEveryPictureAsConvertDoes) {
  const CliResult r = Batch(dir, {"--format", "bmp", "--out", out(), "--effect", "rotate90", "--effect", "negative",
                                  src("a.png"), src("b.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"a", "b"}) {
    const std::string in = src(std::string(name) == "a" ? "a.png" : "b.bmp");
    const std::string single = dir.File(std::string(name) + "-convert.bmp");
    const std::string cmd = test::Quote(VELMORA_CLI) + " convert --effect rotate90 --effect negative " +
                            test::Quote(in) + " " + test::Quote(single);
    ASSERT_EQ(test::RunCommand(cmd), 0);
    // The out overload with a name takes a C string, hence the c_str() on the joined name.
    EXPECT_EQ(test::ReadFileBytes(out((std::string(name) + ".bmp").c_str())), test::ReadFileBytes(single)) << name;
  }
  // turned: the 31 x 17 picture is now 17 wide
  EXPECT_EQ(ReadBack(out("a.bmp")).width, 17);
}

// Results must not depend on how the files are shared among workers. The 24 pictures grow from 40
// x 30 to 201 x 99, so they take unequal time and may finish out of order with eight workers.
TEST_F(CliBatch, OneWorkerAndEightWorkersWriteTheSameBytes) {
  std::vector<std::string> sources;
  for (int i = 0; i < 24; ++i) {
    const std::string name = src(("p" + std::to_string(i) + (i % 2 ? ".bmp" : ".png")).c_str());
    WritePicture(name, 40 + i * 7, 30 + i * 3);
    sources.push_back(name);
  }
  for (const char* format : {"tiff", "jpeg", "png"}) {
    SCOPED_TRACE(format);
    // One map per worker count, from file name to contents, so comparing the maps checks names and
    // bytes together.
    std::map<std::string, std::vector<uint8_t>> byJobs[2];
    const char* jobs[] = {"1", "8"};
    for (int j = 0; j < 2; ++j) {
      // Without an empty folder the second run would find the first run's outputs, skip them and
      // return 3.
      fs::remove_all(out());
      fs::create_directory(out());
      std::vector<std::string> args = {"--format", format, "--out", out(), "--jobs", jobs[j]};
      args.insert(args.end(), sources.begin(), sources.end());
      const CliResult r = Batch(dir, args);
      ASSERT_EQ(r.status, 0) << r.err;
      for (const auto& entry : fs::directory_iterator(out()))
        byJobs[j][entry.path().filename().string()] = test::ReadFileBytes(entry.path());
    }
    // Equality alone would also hold if both runs lacked the same files.
    EXPECT_EQ(byJobs[0].size(), sources.size());
    EXPECT_TRUE(byJobs[0] == byJobs[1]);
  }
}

}  // namespace
}  // namespace velmora
