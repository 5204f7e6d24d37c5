// Converting as a stream of rows gives the very bytes of the whole-picture path, or gives
// up and leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "imageio/codec_api.h"
#include "imageio/ie_stream_convert.h"
#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TStreamConvertJob JobFor(TPictureIO& io, const std::string& in, const std::string& out) {
  TStreamConvertJob job;
  job.In = in;
  job.Out = out;
  job.InType = FormatRowOfName(in)->FileType;
  job.OutType = FormatRowOfName(out)->FileType;
  job.Background = TColorToBgr(TColor(io.Background));
  job.MinBytes = 0;  // the small test pictures stream too
  return job;
}

const char* const kOutputs[] = {"ppm", "pcx", "tga", "tif", "png", "jpg"};

// Every test file a streaming reader takes, to every streaming writer: a streamed file is
// byte for byte the whole-picture path's file; a given-up attempt leaves no file.
TEST(StreamConvert, EveryStreamingPairOfTheTestDataMatchesTheWholePicturePath) {
  TempDir dir;
  std::map<int, int> streamedPerReader;
  for (const auto& entry : fs::recursive_directory_iterator(test::TestDataDir())) {
    if (!entry.is_regular_file() || entry.path().string().find("LICENSES") != std::string::npos) continue;
    const std::string in = entry.path().string();
    const TIEFormatRow* inRow = FormatRowOfName(in);
    if (!inRow || !StreamablePair(inRow->FileType, ioPNG)) continue;
    for (const char* ext : kOutputs) {
      SCOPED_TRACE(in + " -> " + ext);
      const std::string streamed = dir.File(std::string("stream.") + ext);
      const std::string whole = dir.File(std::string("whole.") + ext);
      fs::remove(streamed);
      fs::remove(whole);
      TPictureIO io;  // one record for both, so the date a Targa file carries is the same
      const bool done = StreamConvert(JobFor(io, in, streamed), io.Params());
      if (!done) {
        EXPECT_FALSE(fs::exists(streamed));
        continue;
      }
      ++streamedPerReader[inRow->FileType];
      try {
        io.LoadFromFile(in);
      } catch (const std::exception&) {
      }
      ASSERT_FALSE(io.Aborting) << "streamed a file the whole-picture path cannot read";
      io.SaveToFile(whole);
      ASSERT_FALSE(io.Aborting) << io.AbortReason;
      EXPECT_TRUE(Bytes(streamed) == Bytes(whole));
    }
  }
  // Each reader delivered rows as a stream for some of its files.
  for (int type : {ioBMP, ioPXM, ioPCX, ioTGA, ioTIFF, ioJPEG, ioGIF})
    EXPECT_GT(streamedPerReader[type], 0) << FindFormatRow(type)->Description;
}

// A picture made here, streamed between the formats whose rows go straight through.
TEST(StreamConvert, PlainPicturesStreamBetweenEveryPair) {
  TempDir dir;
  TPictureIO source;
  source.Bitmap().Allocate(301, 203, ie24Bgr);
  for (int y = 0; y < 203; ++y) {
    uint8_t* row = source.Bitmap().ScanLine(y);
    for (int x = 0; x < 301 * 3; ++x) row[x] = uint8_t(x * 7 + y * 13);
  }
  const struct {
    const char* in;
    const char* out;
  } pairs[] = {{"ppm", "tif"}, {"ppm", "png"}, {"ppm", "jpg"}, {"tif", "ppm"}, {"tif", "jpg"},
               {"pcx", "tga"}, {"tga", "pcx"}, {"bmp", "png"}, {"jpg", "ppm"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair.in) + " -> " + pair.out);
    const std::string in = dir.File(std::string("in.") + pair.in);
    source.SaveToFile(in);
    ASSERT_FALSE(source.Aborting);
    const std::string streamed = dir.File(std::string("stream.") + pair.out);
    const std::string whole = dir.File(std::string("whole.") + pair.out);
    TPictureIO io;
    ASSERT_TRUE(StreamConvert(JobFor(io, in, streamed), io.Params()));
    io.LoadFromFile(in);
    io.SaveToFile(whole);
    ASSERT_FALSE(io.Aborting);
    EXPECT_TRUE(Bytes(streamed) == Bytes(whole));
    EXPECT_EQ(io.Params().Width, 301);
  }
}

// A file cut short fails part way through the rows: nothing appears at the output name
// and a file already there stays as it was.
TEST(StreamConvert, AFailureLeavesNoPartialOutput) {
  TempDir dir;
  TPictureIO source;
  source.Bitmap().Allocate(400, 300, ie24Bgr);
  source.Bitmap().Fill(90);
  const std::string full = dir.File("full.ppm");
  source.SaveToFile(full);
  const std::string cut = dir.File("cut.ppm");
  {
    std::string bytes = Bytes(full);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  for (const char* ext : {"tif", "png"}) {
    SCOPED_TRACE(ext);
    const std::string fresh = dir.File(std::string("fresh.") + ext);
    TPictureIO io;
    EXPECT_FALSE(StreamConvert(JobFor(io, cut, fresh), io.Params()));
    EXPECT_FALSE(fs::exists(fresh));
    const std::string kept = dir.File(std::string("kept.") + ext);
    std::ofstream(kept) << "old contents";
    EXPECT_FALSE(StreamConvert(JobFor(io, cut, kept), io.Params()));
    EXPECT_EQ(Bytes(kept), "old contents");
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.Path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"full.ppm", "cut.ppm", "kept.tif", "kept.png"}));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The header alone decides: a picture of fewer raster bytes than the limit is left to
// the whole-picture path before any row is read; one at the limit streams.
TEST(StreamConvert, PicturesUnderTheSizeLimitAreLeftToTheWholePicturePath) {
  TempDir dir;
  const struct {
    const char* name;
    TIEPixelKind kind;
    int64_t rasterBytes;  // as the header declares them
  } cases[] = {{"colour.tif", ie24Bgr, int64_t(301) * 3 * 203},
               {"bilevel.tif", ie1Bit, int64_t(301 + 7) / 8 * 203},
               {"colour.ppm", ie24Bgr, int64_t(301) * 3 * 203},
               {"colour.jpg", ie24Bgr, int64_t(301) * 3 * 203}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureIO source;
    source.Bitmap().Allocate(301, 203, c.kind);
    source.Bitmap().Fill(0);
    if (c.kind == ie1Bit) source.Params().BitsPerSample = 1, source.Params().SamplesPerPixel = 1;
    const std::string in = dir.File(c.name);
    source.SaveToFile(in);
    ASSERT_FALSE(source.Aborting) << source.AbortReason;
    const std::string out = dir.File("out.png");
    std::filesystem::remove(out);
    TPictureIO io;
    TStreamConvertJob job = JobFor(io, in, out);
    job.MinBytes = c.rasterBytes + 1;
    EXPECT_FALSE(StreamConvert(job, io.Params()));
    EXPECT_FALSE(fs::exists(out));
    job.MinBytes = c.rasterBytes;
    EXPECT_TRUE(StreamConvert(job, io.Params()));
    EXPECT_TRUE(fs::exists(out));
  }
}

}  // namespace
}  // namespace velmora
