// velmora-cli convert --effect NAME=ARGS: the adjustments with their values, their help
// and the usage errors that name a value out of range.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "proc/adjust.h"
#include "cli/cli_run_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Cli;
using test::Magick;
using test::TRun;
using test::WriteNoisePpm;

// Each case runs one effect through the CLI and the equivalent ImageMagick operation on the same
// noise picture, then compares the two results pixel by pixel. Noise gives neighbouring pixels
// different values, so a shifted window or a wrong turn shows up.
TEST(CliAdjust, AdjustmentsMatchImageMagick) {
  test::TempDir dir;
  const std::string in = dir.File("in.ppm");
  WriteNoisePpm(in, 31, 17, 3);
  // The two tools count differently. hsl takes offsets and -modulate percentages in the order
  // brightness, saturation, hue: -20 becomes 80, -30 becomes 70, and a hue turn of 36 degrees
  // becomes 100 + 36 / 1.8 = 120. A positive rotate angle turns counterclockwise here but
  // clockwise in ImageMagick, hence the opposite signs.
  struct TCase {
    const char* effect;
    const char* magick;
    // Largest channel difference accepted: 1 where the values are computed and may round
    // differently, 0 where pixels are only moved or picked.
    int tolerance;
  } cases[] = {
      {"gamma=1.8", "-gamma 1.8", 1},
      {"hsl=36,-30,-20", "-modulate 80,70,120", 1},
      {"morph=dilate,3", "-morphology Dilate Square:3", 0},
      {"morph=erode", "-morphology Erode Square:1", 0},  // the radius defaults to 1
      {"rotate=90", "-rotate -90", 0},
      {"rotate=-90,white,none", "-rotate 90", 0},
  };
  for (const TCase& c : cases) {
    const std::string out = dir.File("out.ppm");
    const TRun run = Cli(dir, {"convert", "--effect", c.effect, in, out});
    // Every case writes the same out.ppm, so a failed run has to stop here or the previous case's
    // picture would be compared.
    ASSERT_EQ(run.status, 0) << c.effect << ": " << run.err;
    test::Rgba ours, expected;
    ASSERT_TRUE(test::ReadNetpbm(out, &ours)) << c.effect;
    ASSERT_TRUE(Magick(in, c.magick, &expected, dir)) << c.magick;
    const test::RgbaDiff diff = test::CompareRgba(ours, expected);
    EXPECT_TRUE(diff.sameSize) << c.effect;
    EXPECT_LE(diff.maxDelta, c.tolerance) << c.effect << ": " << diff.Describe();
  }
}

// Eleven values are nine weights and two trailing numbers, twenty-seven are twenty-five weights
// and the same two. Padding the 3 x 3 weights with a ring of zeros must therefore give an
// identical file.
TEST(CliAdjust, ThreeByThreeUserFilterIsTheMiddleOfTheFiveByFive) {
  test::TempDir dir;
  const std::string in = dir.File("in.ppm");
  WriteNoisePpm(in, 12, 9, 4);
  const TRun a = Cli(dir, {"convert", "--effect", "userfilter=0,-1,0,-1,5,-1,0,-1,0,1,7", in, dir.File("a.ppm")});
  const TRun b = Cli(dir, {"convert", "--effect",
                           "userfilter=0,0,0,0,0,0,0,-1,0,0,0,-1,5,-1,0,0,0,-1,0,0,0,0,0,0,0,1,7", in,
                           dir.File("b.ppm")});
  // Ten values: the last trailing number may be left out.
  const TRun blurred = Cli(dir, {"convert", "--effect", "userfilter=1,1,1,1,1,1,1,1,1,9", in, dir.File("c.ppm")});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_EQ(blurred.status, 0) << blurred.err;
  EXPECT_EQ(test::ReadFileBytes(dir.File("a.ppm")), test::ReadFileBytes(dir.File("b.ppm")));
  // These two guard the equality above, which would also hold if the weights were ignored or the
  // picture passed through unchanged.
  EXPECT_NE(test::ReadFileBytes(dir.File("a.ppm")), test::ReadFileBytes(dir.File("c.ppm")));
  EXPECT_NE(test::ReadFileBytes(in), test::ReadFileBytes(dir.File("a.ppm")));
}

TEST(CliAdjust, BadValuesAreUsageErrorsNamingTheParameter) {
  test::TempDir dir;
  const std::string in = dir.File("in.ppm");
  WriteNoisePpm(in, 4, 4, 5);
  const std::string out = dir.File("o.ppm");
  // Each message must name the value at fault, not just the effect: in contrast=20,101 the 20 is
  // accepted and 101 reported. An empty value between commas is an error, whereas trailing values
  // may be omitted.
  struct TCase {
    const char* effect;
    const char* named;
  } cases[] = {
      {"gamma=20", "gamma 20 is out of range 0.1..10"},
      {"contrast=20,101", "brightness 101 is out of range -100..100"},
      {"morph=dilate,0", "radius 0 is out of range 1..25"},
      {"morph=shrink,2", "operation \"shrink\" is not one of erode|dilate|open|close"},
      {"hsv=1,2,3,4", "hsv takes at most 3 values"},
      {"rotate=abc", "angle \"abc\" is not a number"},
      {"rotate=nan", "angle \"nan\" is not a number"},
      {"sharpen=1,,0", "radius \"\" is not a number"},
      {"negative=1", "effect \"negative\" takes no values"},
      {"wave=5,20,0,sideways", "direction \"sideways\" is not one of horizontal|vertical"},
  };
  for (const TCase& c : cases) {
    const TRun run = Cli(dir, {"convert", "--effect", c.effect, in, out});
    EXPECT_EQ(run.status, 2) << c.effect;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << c.effect << ": " << run.err;
    // All cases share this path, so it stays a valid check only while no case writes a file.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.effect;
  }
}

TEST(CliAdjust, HelpListsEveryAdjustmentWithItsParameters) {
  test::TempDir dir;
  const TRun run = Cli(dir, {"convert", "--help"});
  ASSERT_EQ(run.status, 0);
  for (const TIEAdjustPage& page : AdjustPages()) {
    // The leading line break and two spaces tie the match to the start of a help line, and the
    // space after the name keeps a longer name with the same beginning from matching.
    const size_t at = run.out.find("\n  " + std::string(page.Name) + " ");
    ASSERT_NE(at, std::string::npos) << page.Name;
    // Cuts out that line without its line breaks: with breaks at 10 and 50 it takes 39 characters
    // from 11.
    const std::string line = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
    // Skipped only after its help line was found, so the user filter must still be listed, just
    // not parameter by parameter.
    if (page.Op == aoUserFilter) continue;
    for (const TIEAdjustParam& p : page.Params)
      EXPECT_NE(line.find(" " + std::string(p.Name) + " "), std::string::npos) << page.Name << ": " << line;
  }
  EXPECT_NE(run.out.find("gamma 0.1..10 (1)"), std::string::npos);
  EXPECT_NE(run.out.find("operation erode|dilate|open|close (erode)"), std::string::npos);
}

}  // namespace
}  // namespace velmora
