// velmora-cli thumbnail: pictures fitted into the box, upright, one PNG per file, failures
// reported without stopping the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Checks the thumbnail command from end to end on pictures it makes itself. MakePicture writes a
// one-colour file through TPictureIO, Cli runs the program and returns its exit status alone, and
// ReadBack loads the PNG that was written and reports its size and centre pixel. Near allows for
// the small colour changes of JPEG and scaling. The tests depend on the output being named after
// the input, with the extension .png, in the folder given by -o.
int Cli(const std::vector<std::string>& args) {
  std::string cmd = test::Quote(VELMORA_CLI);
  for (const std::string& a : args) cmd += " " + test::Quote(a);
  return test::RunCommand(cmd + " 2>/dev/null");
}

// A picture of one colour, written by the extension of `file`.
void MakePicture(const std::string& file, int width, int height, TIEBgr colour) {
  TPictureIO io;
  io.Bitmap().Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = io.Bitmap().ScanLine(y);
    // Pixels of an ie24Bgr row take three bytes each, in the order blue, green, red.
    for (int x = 0; x < width; ++x) row[3 * x] = colour.b, row[3 * x + 1] = colour.g, row[3 * x + 2] = colour.r;
  }
  // High quality keeps the JPEG cases within the tolerance of Near.
  io.Params().JpegQuality = 95;
  io.SaveToFile(file);
  // ASSERT leaves only this helper, which must return void for it; the calling test carries on.
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
}

struct Read {
  int width = 0, height = 0;
  TIEBgr centre{};
};

Read ReadBack(const std::string& file) {
  TPictureIO io;
  io.LoadFromFile(file);
  Read r;
  // A failed load returns the zero size, which then fails the caller's comparison, and no pixel of
  // an empty bitmap is touched.
  if (io.Aborting) return r;
  r.width = io.Bitmap().Width();
  r.height = io.Bitmap().Height();
  // For a 128 x 77 picture this is row 38, byte 192. It counts on three bytes per pixel.
  const uint8_t* p = io.Bitmap().ScanLine(r.height / 2) + 3 * (r.width / 2);
  r.centre = TIEBgr{p[0], p[1], p[2]};
  return r;
}

bool Near(TIEBgr a, TIEBgr b) {
  // A stored 90 accepts 84 to 96 in that channel.
  return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

TEST(CliThumbnail, PicturesAreFittedIntoTheBoxAndNeverEnlarged) {
  test::TempDir dir;
  const TIEBgr colour{90, 40, 200};  // blue, green, red
  // The longer side fills the box and the other is rounded: 128 * 600 / 1000 = 76.8 gives 77, and
  // 64 * 2000 / 3000 = 42.7 gives 43.
  const struct {
    const char* name;
    int width, height, size, wantWidth, wantHeight;
  } cases[] = {
      {"wide.jpg", 1000, 600, 128, 128, 77},   // decoded at 1/4, then fitted
      {"tall.png", 600, 1000, 128, 77, 128},
      {"small.bmp", 50, 80, 128, 50, 80},      // smaller than the box: as it is
      {"big.jpg", 3000, 2000, 64, 64, 43},     // decoded at 1/8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.File(c.name);
    MakePicture(in, c.width, c.height, colour);
    ASSERT_EQ(Cli({"thumbnail", "-s", std::to_string(c.size), "-o", dir.File("out"), in}), 0);
    const Read r = ReadBack(dir.File("out/" + std::filesystem::path(c.name).stem().string() + ".png"));
    EXPECT_EQ(r.width, c.wantWidth);
    EXPECT_EQ(r.height, c.wantHeight);
    EXPECT_TRUE(Near(r.centre, colour)) << int(r.centre.r) << " " << int(r.centre.g) << " " << int(r.centre.b);
  }
}

TEST(CliThumbnail, APictureStoredTurnedComesOutUpright) {
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  test::TempDir dir;
  const std::string in = dir.File("turned.jpg");
  MakePicture(in, 1000, 600, TIEBgr{10, 200, 30});
  // The # makes exiftool take the raw number. Orientation 6 needs a quarter turn to stand upright,
  // so the stored 1000 x 600 is shown as 600 x 1000.
  ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original -Orientation#=6 " + test::Quote(in)), 0);
  ASSERT_EQ(Cli({"thumbnail", "-o", dir.File("out"), in}), 0);
  const Read r = ReadBack(dir.File("out/turned.png"));
  EXPECT_EQ(r.width, 77);
  EXPECT_EQ(r.height, 128);
}

TEST(CliThumbnail, AFileThatCannotBeReadFailsTheRunButNotTheOthers) {
  test::TempDir dir;
  MakePicture(dir.File("good.png"), 300, 200, TIEBgr{1, 2, 3});
  // The missing file comes first, so good.png is written only if the run goes on after a failure.
  EXPECT_EQ(Cli({"thumbnail", "-o", dir.File("out"), dir.File("missing.jpg"), dir.File("good.png")}), 1);
  EXPECT_EQ(ReadBack(dir.File("out/good.png")).width, 128);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/missing.png")));
  // No folder named, a bad size: usage errors.
  EXPECT_EQ(Cli({"thumbnail", dir.File("good.png")}), 2);
  EXPECT_EQ(Cli({"thumbnail", "-s", "0", "-o", dir.File("out"), dir.File("good.png")}), 2);
}

}  // namespace
}  // namespace velmora
