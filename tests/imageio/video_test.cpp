#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;
using test::RunCommand;
using test::TempDir;

constexpr int kWidth = 32, kHeight = 16, kFrames = 6;

// The colour of pixel (x, y) in frame k: every frame differs from the others, and no
// sample comes near 0 or 255 where encoders clip.
TIEBgr FrameColour(int x, int y, int k) {
  return TIEBgr{uint8_t(240 - x * 4 - k * 20), uint8_t(10 + y * 14), uint8_t(12 + x * 4 + k * 20)};
}

void WriteFrames(const TempDir& dir) {
  for (int k = 0; k < kFrames; ++k) {
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const TIEBgr c = FrameColour(x, y, k);
        ppm += char(c.r);
        ppm += char(c.g);
        ppm += char(c.b);
      }
    test::WriteFileBytes(dir.File("f" + std::to_string(k) + ".ppm"),
                         std::vector<uint8_t>(ppm.begin(), ppm.end()));
  }
}

// Makes an AVI of the known frames at 8 frames a second; empty on failure.
std::string MakeAvi(const TempDir& dir, const std::string& name, const std::string& codec) {
  const std::string out = dir.File(name);
  const std::string command = "ffmpeg -loglevel error -y -framerate 8 -i " +
                              Quote(dir.File("f%d.ppm")) + " " + codec + " " + Quote(out);
  return RunCommand(command) == 0 ? out : std::string();
}

// ffmpeg's own decode of every frame, B, G, R, top row first.
std::vector<uint8_t> ReferenceDecode(const TempDir& dir, const std::string& avi) {
  const std::string raw = dir.File("reference.raw");
  const std::string command = "ffmpeg -loglevel error -y -i " + Quote(avi) +
                              " -f rawvideo -pix_fmt bgr24 " + Quote(raw);
  return RunCommand(command) == 0 ? test::ReadFileBytes(raw) : std::vector<uint8_t>();
}

int MaxDifferenceFrom(TIEBitmap& image, const std::vector<uint8_t>& reference, int k) {
  const size_t frameBytes = size_t(kWidth) * kHeight * 3;
  if (reference.size() < frameBytes * size_t(k + 1)) return 256;
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = image.ScanLine(y);
    const uint8_t* want = reference.data() + frameBytes * size_t(k) + size_t(y) * kWidth * 3;
    for (int i = 0; i < kWidth * 3; ++i) worst = std::max(worst, std::abs(row[i] - want[i]));
  }
  return worst;
}

int MaxDifference(TIEBitmap& image, int k) {
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const TIEBgr c = FrameColour(x, y, k);
      worst = std::max({worst, std::abs(row[x * 3] - c.b), std::abs(row[x * 3 + 1] - c.g),
                        std::abs(row[x * 3 + 2] - c.r)});
    }
  }
  return worst;
}

struct TVideoCase {
  const char* Name;
  const char* Codec;
  int Tolerance;           // against the frames the video was made from
  int ReferenceTolerance;  // against ffmpeg's decode of the video
  int BitsPerSample;
};

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    WriteFrames(dir_);
  }
  TempDir dir_;
};

TEST_F(VideoTest, FramesOfVideoFilesComeOutAsTrueColour) {
  const TVideoCase cases[] = {
      {"uncompressed", "-c:v rawvideo -pix_fmt bgr24", 0, 0, 8},
      // Five bits a sample, and the encoder dithers.
      {"fifteen-bit", "-c:v rawvideo -pix_fmt rgb555le", 16, 1, 5},
      {"motion jpeg", "-c:v mjpeg -q:v 2 -pix_fmt yuvj444p", 12, 2, 8},
  };
  for (const TVideoCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string avi = MakeAvi(dir_, std::string(c.Name) + ".avi", c.Codec);
    ASSERT_FALSE(avi.empty());
    const std::vector<uint8_t> reference = ReferenceDecode(dir_, avi);
    TPictureIO io;
    int finished = 0;
    io.OnFinishWork = [&](void*) { ++finished; };
    ASSERT_EQ(io.OpenVideoFile(avi), kFrames);
    EXPECT_EQ(io.Params().AviFrameCount, kFrames);
    EXPECT_EQ(io.Params().AviFrameDelay, 0);  // known only once a frame is read
    // Forward, backward and the same frame again.
    for (int k : {0, 4, 1, 5, 5, 2}) {
      SCOPED_TRACE(k);
      io.LoadVideoFrame(k);
      ASSERT_FALSE(io.Aborting);
      ASSERT_EQ(io.Bitmap().PixelKind(), ie24Bgr);
      ASSERT_EQ(io.Bitmap().Width(), kWidth);
      ASSERT_EQ(io.Bitmap().Height(), kHeight);
      EXPECT_LE(MaxDifference(io.Bitmap(), k), c.Tolerance);
      EXPECT_LE(MaxDifferenceFrom(io.Bitmap(), reference, k), c.ReferenceTolerance);
    }
    EXPECT_EQ(io.Params().AviFrameDelay, 125);
    EXPECT_EQ(io.Params().BitsPerSample, c.BitsPerSample);
    EXPECT_EQ(io.Params().SamplesPerPixel, 3);
    EXPECT_EQ(io.Params().Width, kWidth);
    EXPECT_EQ(io.Params().Height, kHeight);
    EXPECT_EQ(finished, 7);
    io.CloseVideoFile();
  }
}

TEST_F(VideoTest, IndexOutsideTheVideoChangesNothing) {
  const std::string avi = MakeAvi(dir_, "raw.avi", "-c:v rawvideo -pix_fmt bgr24");
  ASSERT_FALSE(avi.empty());
  TPictureIO io;
  ASSERT_EQ(io.OpenVideoFile(avi), kFrames);
  io.LoadVideoFrame(3);
  for (int index : {kFrames, -1, 1000}) {
    io.LoadVideoFrame(index);
    EXPECT_EQ(MaxDifference(io.Bitmap(), 3), 0) << index;
  }
  io.CloseVideoFile();
  io.LoadVideoFrame(1);  // closed: nothing to read
  EXPECT_EQ(MaxDifference(io.Bitmap(), 3), 0);
}

TEST_F(VideoTest, LoadFromFileReadsTheFirstFrame) {
  const std::string avi = MakeAvi(dir_, "Clip.AVI", "-c:v rawvideo -pix_fmt bgr24");
  ASSERT_FALSE(avi.empty());
  TPictureIO io;
  io.LoadFromFile(avi);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioAVI);
  EXPECT_EQ(io.Params().FileName, avi);
  EXPECT_EQ(io.Params().AviFrameCount, kFrames);
  EXPECT_EQ(MaxDifference(io.Bitmap(), 0), 0);
}

TEST_F(VideoTest, FilesThatAreNoVideoFail) {
  const std::string notVideo = dir_.File("fake.avi");
  test::WriteFileBytes(notVideo, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0});
  for (const std::string& name : {notVideo, dir_.File("f0.ppm"), dir_.File("missing.avi")}) {
    SCOPED_TRACE(name);
    TPictureIO io;
    EXPECT_EQ(io.OpenVideoFile(name), 0);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.Params().AviFrameCount, 0);
    EXPECT_EQ(io.Params().FileType, 0);
  }
  TPictureIO io;
  io.LoadFromFile(notVideo);
  EXPECT_TRUE(io.Aborting);
  EXPECT_NE(io.Params().FileType, ioAVI);
}

}  // namespace
}  // namespace velmora
