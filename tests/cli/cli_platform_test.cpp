// velmora-cli on downloads, video files and metafiles.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "imageio/http_server.h"
#include "imageio/metafile_fixtures.h"
#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// The converter runs as a separate process on a picture served by a local HTTP server, a clip made
// by ffmpeg and metafiles built in memory. RunCli returns the exit status and both output streams,
// kept apart so that the info text and the error text can be searched separately. Results are
// judged from those texts or by loading the written bitmap in this process.
struct TCliRun {
  int Status = -1;
  std::string Out, Err;
};

TCliRun RunCli(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = test::Quote(VELMORA_CLI);
  for (const std::string& a : args) command += " " + test::Quote(a);
  const std::string errFile = dir.File("stderr.txt");
  command += " 2>" + test::Quote(errFile);
  TCliRun run;
  run.Status = test::RunCommand(command, &run.Out);
  std::ifstream err(errFile);
  std::stringstream text;
  text << err.rdbuf();
  run.Err = text.str();
  return run;
}

TEST(CliPlatform, ConvertsADownloadedPicture) {
  const std::filesystem::path source = test::TestDataDir() / "png/pngsuite/valid/basn2c08.png";
  const std::vector<uint8_t> bytes = test::ReadFileBytes(source);
  // An empty sample would be served as an empty body and fail later, looking like a download
  // error.
  ASSERT_FALSE(bytes.empty());
  test::TLocalHttpServer server(test::TLocalHttpServer::Ok(std::string(bytes.begin(), bytes.end())));
  test::TempDir dir;
  const std::string out = dir.File("out.bmp");
  const TCliRun run = RunCli(dir, {"convert", "http://127.0.0.1:" + std::to_string(server.Port()) + "/x.png", out});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The same pixels as the picture read from the disk.
  TPictureIO local, converted;
  local.LoadFromFile(source.string());
  converted.LoadFromFile(out);
  ASSERT_FALSE(local.Aborting);
  ASSERT_FALSE(converted.Aborting);
  const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(local.Bitmap()), test::ToRgba(converted.Bitmap()));
  // Neither PNG nor BMP loses anything of an 8-bit picture, so no difference is allowed.
  EXPECT_EQ(diff.differing, 0) << diff.Describe();
}

TEST(CliPlatform, FailedDownloadIsOneLine) {
  // The reply is complete, with an empty body and a closed connection, so the client need not wait
  // for more data.
  test::TLocalHttpServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  test::TempDir dir;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/missing.png";
  const TCliRun run = RunCli(dir, {"convert", url, dir.File("out.bmp")});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find(url), std::string::npos) << run.Err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
}

TEST(CliPlatform, InfoOnAVideoShowsItsFrames) {
  if (!test::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  test::TempDir dir;
  const std::string avi = dir.File("clip.avi");
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=48x32:rate=5:duration=2 "
                           "-c:v rawvideo -pix_fmt bgr24 " + test::Quote(avi);
  ASSERT_EQ(test::RunCommand(make), 0);
  const TCliRun run = RunCli(dir, {"info", avi});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("type: 15\n"), std::string::npos) << run.Out;
  // 5 frames a second for 2 seconds give 10; the line end in the pattern keeps 100 from matching.
  EXPECT_NE(run.Out.find("frames: 10\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("width: 48\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("height: 32\n"), std::string::npos) << run.Out;
}

TEST(CliPlatform, ConvertsMetafiles) {
  test::TempDir dir;
  const std::vector<test::TMetaRect> rects = {{0, 0, 50, 25, 0x0000FF}, {50, 25, 100, 50, 0x00FF00}};
  const std::string wmf = dir.File("a.wmf"), emf = dir.File("a.emf");
  test::WriteFileBytes(wmf, test::MakeWmf(100, 50, 96, rects));
  test::WriteFileBytes(emf, test::MakeEmf(100, 50, rects));
  for (const std::string& in : {wmf, emf}) {
    SCOPED_TRACE(in);
    // Gives a.wmf.bmp and a.emf.bmp, so the second round cannot pass on the output of the first.
    const std::string out = in + ".bmp";
    const TCliRun run = RunCli(dir, {"convert", in, out});
    ASSERT_EQ(run.Status, 0) << run.Err;
    TPictureIO io;
    io.LoadFromFile(out);
    ASSERT_FALSE(io.Aborting);
    // The size is asserted first because the pointers below stay inside the picture only if it is
    // large enough.
    ASSERT_EQ(io.Bitmap().Width(), 100);
    ASSERT_EQ(io.Bitmap().Height(), 50);
    // Points (25, 12) and (75, 37) lie in the middle of the top left and bottom right quarters,
    // away from edges where rounding could matter.
    const uint8_t* red = io.Bitmap().ScanLine(12) + 25 * 3;
    const uint8_t* green = io.Bitmap().ScanLine(37) + 75 * 3;
    // The colour 0x0000FF has red in its low byte, while a row stores blue, green, red, so red
    // reads back as 0, 0, 255.
    EXPECT_EQ(std::vector<uint8_t>(red, red + 3), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(green, green + 3), (std::vector<uint8_t>{0, 255, 0}));
  }
}

}  // namespace
}  // namespace velmora
