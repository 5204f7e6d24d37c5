// Pages of many strips held in memory are decoded on several threads; the result must be
// what libtiff gives, and for a damaged strip exactly what strip-by-strip decoding gives
// (the same page read into the temporary-file store, which decodes strip after strip).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tiff_test_util.h"

namespace velmora {
namespace {

using test::Quote;
using test::RunCommand;
using test::TiffRead;

bool HaveTools() { return test::HaveTool("tiffcp") && test::HaveTool("convert"); }

class TiffStrips : public ::testing::Test {
 protected:
  // Sources large enough for the threads: 700 x 500 colour and an A4-wide bilevel page.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    if (!HaveTools()) return;
    const std::string d = dir_->Path().string() + "/";
    RunCommand("convert -size 700x500 -seed 3 plasma:fractal -depth 8 -compress none " + Quote(d + "rgb.tif"));
    RunCommand("convert -size 700x500 -seed 3 plasma:fractal -alpha set -channel A -evaluate set 70% +channel "
               "-depth 8 -compress none " + Quote(d + "rgba.tif"));
    RunCommand("convert -size 700x500 gradient:white-black -depth 16 -compress none -type grayscale " + Quote(d + "gray16.tif"));
    std::vector<uint8_t> pbm = {'P', '4', '\n', '2', '4', '8', '0', ' ', '2', '0', '0', '0', '\n'};
    std::mt19937 rng(9);
    for (int y = 0; y < 2000; ++y)
      for (int x = 0; x < 310; ++x) pbm.push_back((y / 20) % 2 ? uint8_t(rng() & rng() & rng()) : 0);
    test::WriteFileBytes(d + "bw.pbm", pbm);
    RunCommand("pnmtotiff " + Quote(d + "bw.pbm") + " > " + Quote(d + "bw.tif") + " 2>/dev/null");
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static test::TempDir* dir_;
};
test::TempDir* TiffStrips::dir_ = nullptr;

// The same file read strip by strip: a store limit of 1000 bytes puts the page into the
// temporary-file store.
void ReadStripByStrip(const std::string& path, TiffRead& out) {
  out.image.SetMinFileSize(1000);
  test::ReadTiffFile(path, out);
  EXPECT_EQ(out.image.Location(), ieTempFile);
}

TEST_F(TiffStrips, ManyStripsDecodeLikeLibtiff) {
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
  struct Case {
    const char* source;
    const char* options;
    int tolerance;  // 16-bit samples: libtiff rounds, we take the high byte
  };
  const Case cases[] = {
      {"rgb.tif", "-c none -r 16", 0},     {"rgb.tif", "-c packbits -r 9", 0}, {"rgb.tif", "-c lzw -r 16", 0},
      {"rgb.tif", "-c lzw:2 -r 5", 0},     {"rgb.tif", "-B -c lzw:2 -r 32", 0}, {"rgba.tif", "-c lzw -r 16", 1},
      {"gray16.tif", "-c lzw:2 -r 8", 1},  {"bw.tif", "-c none -r 64", 0},     {"bw.tif", "-c g3 -r 100", 0},
      {"bw.tif", "-c g3:2d:fill -r 40", 0}, {"bw.tif", "-c g4 -r 128", 0},     {"bw.tif", "-c g4 -f lsb2msb -r 64", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.options);
    const std::string made = File("made.tif");
    ASSERT_EQ(RunCommand("tiffcp " + std::string(c.options) + " " + Quote(File(c.source)) + " " + Quote(made) +
                         " 2>/dev/null"), 0);
    TiffRead ours;
    test::ReadTiffFile(made, ours);
    ASSERT_FALSE(ours.aborted);
    EXPECT_EQ(ours.image.Location(), ieInMemory);
    test::Rgba theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(made, &theirs));
    const test::RgbaDiff d = test::CompareRgba(ours.rgba, theirs);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.maxDelta, c.tolerance) << d.Describe();
  }
}

TEST_F(TiffStrips, DamagedStripEndsThePageAsStripByStripDecodingDoes) {
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
  struct Case {
    const char* options;
    double from;  // where the damage starts, as a fraction of the file
    uint8_t fill;
  };
  const Case cases[] = {{"-c lzw -r 8", 0.45, 0xFF}, {"-c packbits -r 8", 0.5, 0x80}, {"-c lzw:2 -r 4", 0.2, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string made = File("damaged.tif");
    ASSERT_EQ(RunCommand("tiffcp " + std::string(c.options) + " " + Quote(File("rgb.tif")) + " " + Quote(made)), 0);
    std::vector<uint8_t> bytes = test::ReadFileBytes(made);
    // tiffcp writes the strips first and the directory last, so this hits strip data.
    const size_t at = size_t(double(bytes.size()) * c.from);
    for (size_t i = at; i < at + 3000; ++i) bytes[i] = c.fill;
    test::WriteFileBytes(made, bytes);

    TiffRead threaded, sequential;
    test::ReadTiffFile(made, threaded);
    ReadStripByStrip(made, sequential);
    EXPECT_TRUE(threaded.aborted);
    EXPECT_TRUE(sequential.aborted);
    // The first damaged strip in strip order names the fault, as strip by strip.
    EXPECT_NE(threaded.reason.find(" of strip "), std::string::npos) << threaded.reason;
    EXPECT_EQ(threaded.reason, sequential.reason);
    EXPECT_EQ(threaded.image.Location(), ieInMemory);
    ASSERT_EQ(threaded.image.Width(), 700);
    // The aborted read keeps its rows: compare the rasters row by row.
    int differingRows = 0, blankBottomRows = 0;
    for (int y = 0; y < 500; ++y) {
      const uint8_t* a = threaded.image.ScanLine(y);
      std::vector<uint8_t> rowA(a, a + threaded.image.RowBytes());
      const uint8_t* b = sequential.image.ScanLine(y);
      differingRows += std::memcmp(rowA.data(), b, rowA.size()) != 0;
      blankBottomRows += y == 499 && std::all_of(rowA.begin(), rowA.end(), [](uint8_t v) { return v == 0; });
    }
    EXPECT_EQ(differingRows, 0);
    EXPECT_EQ(blankBottomRows, 1);  // rows after the damage are cleared, not left from later strips
    // The rows before the damage are the picture's.
    test::Rgba theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(File("rgb.tif"), &theirs));
    const uint8_t* top = threaded.image.ScanLine(0);
    EXPECT_EQ(top[2], theirs.At(0, 0)[0]);
    EXPECT_EQ(top[3 * 699], theirs.At(699, 0)[2]);
  }
}

// The handler aborts at 30 % of the 125 strips. Strips go out to the threads at most a
// few beyond the first one not yet done, and the handler sees the rows done before each
// strip goes out: whatever the threads' speed, the abort lands after the first strip and
// long before the last, so the test cannot pass or fail by timing.
TEST_F(TiffStrips, AbortWhileThreadsDecodeKeepsTheStartAndClearsTheRest) {
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
  const std::string made = File("abort.tif");
  ASSERT_EQ(RunCommand("tiffcp -c lzw -r 4 " + Quote(File("rgb.tif")) + " " + Quote(made)), 0);
  TiffRead r;
  TIEOwnProgress progress;
  int reports = 0;
  TIEProgressEvent onProgress = [&](void*, int percent) {
    ++reports;
    if (percent >= 30) progress.aborting = true;
  };
  progress.rec.OnProgress = &onProgress;
  TIEFileStream stream(made, TIEFileStream::Mode::Read);
  std::unique_ptr<TIEMask> mask;
  ReadTiff(r.image, stream, *r.params, progress.rec, TTiffReadOptions{}, &mask);
  EXPECT_TRUE(progress.aborting);
  EXPECT_EQ(progress.reason.rfind("stopped at row ", 0), 0u) << progress.reason;
  EXPECT_GT(reports, 0);
  ASSERT_EQ(r.image.Width(), 700);
  ASSERT_EQ(r.image.Height(), 500);
  test::Rgba theirs;
  ASSERT_TRUE(test::DecodeWithImageMagick(File("rgb.tif"), &theirs));
  EXPECT_EQ(r.image.ScanLine(0)[2], theirs.At(0, 0)[0]);
  const uint8_t* last = r.image.ScanLine(499);
  EXPECT_TRUE(std::all_of(last, last + 3 * 700, [](uint8_t v) { return v == 0; }));
}

// Large pictures are encoded strip by strip on several threads: the file must be byte for
// byte what one thread writes (the same picture from the temporary-file store), pass
// tiffinfo -D and decode with libtiff to the picture.
TEST_F(TiffStrips, StripsEncodedOnSeveralThreadsMatchOneThreadAndLibtiff) {
  if (!HaveTools() || !test::HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
  TIEBitmap colour, page;
  test::MakeColourGradient(colour, 1000, 700);
  test::MakeDocumentPage(page, 2480, 3508);
  struct Case {
    const char* name;
    TIEBitmap* picture;
    int compression;  // TiffCompression
    int bits, samples;
  };
  const Case cases[] = {
      {"rgb none", &colour, 0, 8, 3},    {"rgb lzw", &colour, 5, 8, 3},     {"rgb packbits", &colour, 8, 8, 3},
      {"gray lzw", &colour, 5, 8, 1},    {"bilevel g3", &page, 2, 1, 1},    {"bilevel g3 2-D", &page, 3, 1, 1},
      {"bilevel g4", &page, 4, 1, 1},    {"bilevel huffman", &page, 1, 1, 1}, {"bilevel lzw", &page, 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto write = [&](TIEBitmap& picture) {
      TIOParamsVals params;
      params.TiffCompression = uint8_t(c.compression);
      params.BitsPerSample = c.bits;
      params.SamplesPerPixel = c.samples;
      TIEMemoryStream out;
      TIEOwnProgress progress;
      EXPECT_EQ(WriteTiff(out, &picture, progress.rec, params), 1);
      EXPECT_FALSE(progress.aborting);
      return out.Data();
    };
    ASSERT_EQ(c.picture->Location(), ieInMemory);
    const std::vector<uint8_t> threaded = write(*c.picture);
    TIEBitmap stored;
    stored.Assign(*c.picture);
    stored.MoveToLocation(ieTempFile);
    ASSERT_EQ(stored.Location(), ieTempFile);
    EXPECT_TRUE(threaded == write(stored)) << "the threads changed the file";

    const std::string path = File("written.tif");
    test::WriteFileBytes(path, threaded);
    std::string info;
    EXPECT_EQ(RunCommand("tiffinfo -D " + Quote(path) + " 2>&1", &info), 0);
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    test::Rgba theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(path, &theirs));
    // Gray from colour follows the writer's own rule: compare with our reading of the file.
    TiffRead back;
    test::ReadTiffFile(path, back);
    const test::Rgba source = c.samples == 1 && c.bits == 8 ? back.rgba : test::ToRgba(*c.picture);
    const test::RgbaDiff d = test::CompareRgba(theirs, source);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.maxDelta, 1) << d.Describe();
  }
}

}  // namespace
}  // namespace velmora
