// velmora-cli convert --effect: effects between reading and writing, in the order given.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "proc/picture_proc.h"
#include "cli/cli_run_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Cli;
using test::Magick;
using test::TRun;
using test::WriteNoisePpm;

TEST(CliEffects, EffectsRunInTheOrderGiven) {
  test::TempDir dir;
  const std::string in = dir.File("in.ppm");
  WriteNoisePpm(in, 7, 4, 1);
  struct TCase {
    std::vector<std::string> effects;
    const char* magick;
  };
  // A quarter turn and a mirror do not commute, nor do a negative and an emboss.
  const TCase cases[] = {
      {{"rotate90", "flip-h"}, "-rotate -90 -flop"},
      {{"flip-h", "rotate90"}, "-flop -rotate -90"},
      {{"rotate-90", "flip-v", "negative"}, "-rotate 90 -flip -negate"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"convert"};
    std::string names;
    for (const std::string& e : c.effects) {
      args.insert(args.end(), {"--effect", e});
      names += e + " ";
    }
    SCOPED_TRACE(names);
    const std::string out = dir.File("out.ppm");
    args.insert(args.end(), {in, out});
    const TRun run = Cli(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    test::Rgba ours, expected;
    ASSERT_TRUE(test::ReadNetpbm(out, &ours));
    ASSERT_TRUE(Magick(in, c.magick, &expected, dir));
    const test::RgbaDiff diff = test::CompareRgba(ours, expected);
    EXPECT_EQ(diff.differing, 0) << diff.Describe();
  }
  // Emboss then negative is not negative then emboss: the bias of 128 stays put.
  const TRun a = Cli(dir, {"convert", "--effect", "emboss", "--effect", "negative", in, dir.File("a.ppm")});
  const TRun b = Cli(dir, {"convert", "--effect", "negative", "--effect", "emboss", in, dir.File("b.ppm")});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_NE(test::ReadFileBytes(dir.File("a.ppm")), test::ReadFileBytes(dir.File("b.ppm")));
}

TEST(CliEffects, UnknownNameIsAUsageErrorNamingIt) {
  test::TempDir dir;
  const std::string in = dir.File("in.ppm");
  WriteNoisePpm(in, 3, 3, 2);
  struct TCase {
    std::vector<std::string> args;
    const char* named;
  };
  const TCase cases[] = {
      {{"convert", "--effect", "posterize", in, dir.File("o.ppm")}, "\"posterize\""},
      {{"convert", "--effect", "blur", "--effect", "Blur", in, dir.File("o.ppm")}, "\"Blur\""},
      {{"convert", in, dir.File("o.ppm"), "--effect"}, "--effect needs a value"},
  };
  for (const TCase& c : cases) {
    const TRun run = Cli(dir, c.args);
    EXPECT_EQ(run.status, 2) << c.named;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.ppm")));
  }
}

TEST(CliEffects, HelpListsEveryEffect) {
  test::TempDir dir;
  const TRun run = Cli(dir, {"--help"});
  ASSERT_EQ(run.status, 0);
  for (const TIEEffectRow& row : EffectRows())
    EXPECT_NE(run.out.find("\n  " + std::string(row.Name) + " "), std::string::npos) << row.Name;
}

// A filter turns a 1-bit picture into grey levels; they reach the file instead of being
// reduced to black and white again.
TEST(CliEffects, GreyLevelsAFilterMakesAreWritten) {
  test::TempDir dir;
  const std::string in = dir.File("in.pbm");
  // 8 x 2: left half black, right half white (bit set = black in PBM).
  const std::string pbm = std::string("P4\n8 2\n") + char(0xF0) + char(0xF0);
  test::WriteFileBytes(in, std::vector<uint8_t>(pbm.begin(), pbm.end()));
  const std::string out = dir.File("out.pgm");
  const TRun run = Cli(dir, {"convert", "--effect", "blur", in, out});
  ASSERT_EQ(run.status, 0) << run.err;
  test::Rgba px;
  ASSERT_TRUE(test::ReadNetpbm(out, &px));
  ASSERT_EQ(px.width, 8);
  // Columns 3 and 4 meet at the edge: (0 * 4 + 255 * 4 ... ) / 16 -> 64 and 191.
  EXPECT_EQ(px.At(3, 0)[0], 64);
  EXPECT_EQ(px.At(4, 0)[0], 191);
  EXPECT_EQ(px.At(0, 1)[0], 0);
  EXPECT_EQ(px.At(7, 1)[0], 255);
}

}  // namespace
}  // namespace velmora
