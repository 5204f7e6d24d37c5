// Every valid TIFF of the shared test pictures: decoded like libtiff decodes it, or, for
// codings and sample formats this reader does not handle, refused cleanly. Malformed and
// questionable files only must not crash.
#include <gtest/gtest.h>

#include <filesystem>

#include "tiff_test_util.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TiffRead;

// Valid files outside what the reader handles: other codings (WebP, LZMA, SGILog, the
// pre-standard LZW bit order, JPEG streams without an interchange format), signed
// samples, 9 to 15 bits, 2- and 4-bit RGB, uncompressed YCbCr, 16-bit CMYK. Each must end
// with Aborting, never with a picture.
const char* const kRefused[] = {
    "webp", "lzma", "logluv", "8bit.s.", "16bit.s.", "12bit.cropped",
    "ycbcr_lzw", "cmyk_16l", "quad-lzw-compat", "ojpeg_",
    "separate_planar_extra_samples",
    "flower-minisblack-09", "flower-minisblack-1", "flower-rgb-contig-02", "flower-rgb-contig-04",
    "flower-rgb-contig-1", "flower-rgb-planar-02", "flower-rgb-planar-04", "flower-rgb-planar-1",
};

bool Refused(const std::string& path) {
  // flower-*-16 holds 16-bit samples, which are read
  if (path.find("-16.tif") != std::string::npos) return false;
  for (const char* r : kRefused)
    if (path.find(r) != std::string::npos) return true;
  return false;
}

// Largest channel difference allowed against libtiff: 16-bit samples and colour maps are
// reduced to their high byte where libtiff rounds; JPEG upsampling and the L*a*b*
// conversion differ slightly.
int Tolerance(const TIOParamsVals& p) {
  if (p.TiffPhotometric == 7) return 6;
  if (p.TiffCompression == 7) return 3;
  return 1;
}

// ImageMagick's libtiff decode of the first page (netpbm's for bilevel pages); files it
// misreads (planar gray with alpha) go through libtiff's own RGBA rendering.
bool Oracle(const std::string& path, const test::TempDir& dir, bool bilevel, test::Rgba* out) {
  if (bilevel && test::HaveTool("tifftopnm")) {  // netpbm's libtiff reader, quicker on big fax pages
    const std::string pbm = dir.File("page.pbm"), err = dir.File("err.txt");
    // It applies the orientation, and a page libtiff reports broken is no reference.
    const int status = test::RunCommand("tifftopnm -orientraw " + test::Quote(path) + " > " + test::Quote(pbm) +
                                        " 2> " + test::Quote(err));
    const std::vector<uint8_t> e = test::ReadFileBytes(err);
    const std::string messages(e.begin(), e.end());
    return status == 0 && messages.find("rror") == std::string::npos &&
           messages.find("overflow") == std::string::npos && test::ReadNetpbm(pbm, out);
  }
  if (path.find("old-style-jpeg") != std::string::npos) {
    // libtiff converts this YCbCr stream twice; the JPEG stream itself is the reference.
    std::string info;
    test::RunCommand("tiffinfo " + test::Quote(path) + " 2>/dev/null", &info);
    size_t at = info.find("JpegInterchangeFormat: ");
    if (at == std::string::npos) return false;
    const size_t offset = std::stoul(info.substr(at + 23));
    std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    test::WriteFileBytes(dir.File("stream.jpg"), std::vector<uint8_t>(bytes.begin() + long(offset), bytes.end()));
    return test::DecodeWithImageMagick(dir.File("stream.jpg"), out);
  }
  if (path.find("minisblack-2c-8b-alpha") == std::string::npos) return test::DecodeWithImageMagick(path, out);
  const std::string rgba = dir.File("rgba.tif");
  return test::RunCommand("tiff2rgba -c none " + test::Quote(path) + " " + test::Quote(rgba) + " 2>/dev/null") == 0 &&
         test::DecodeWithImageMagick(rgba, out);
}

TEST(TiffCorpus, ValidFilesDecodeLikeLibtiff) {
  if (!test::HaveTool("tiff2rgba")) GTEST_SKIP() << "libtiff tools not installed";
  test::TempDir dir;
  fs::path root = test::TestDataDir() / "tiff";
  int compared = 0, unrendered = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string p = entry.path().string();
    if (!entry.is_regular_file() || p.find("/valid/") == std::string::npos) continue;
    SCOPED_TRACE(p);
    TiffRead ours;
    test::ReadTiffFile(p, ours);
    if (Refused(p)) {
      EXPECT_TRUE(ours.aborted);
      continue;
    }
    ASSERT_FALSE(ours.aborted);
    test::Rgba theirs;
    const bool bilevel = ours.params->BitsPerSample == 1 && ours.params->SamplesPerPixel == 1;
    if (!Oracle(p, dir, bilevel, &theirs)) {  // libtiff reports the page broken
      ++unrendered;
      continue;
    }
    test::RgbaDiff d = test::CompareRgba(ours.rgba, theirs);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.maxDelta, Tolerance(*ours.params)) << d.Describe();
    ++compared;
  }
  EXPECT_GE(compared, 96);
  EXPECT_LE(unrendered, 2);  // testfax3_bug_513 (libtiff: buffer overflow), tiff_tiled_cmyk_jpeg (ImageMagick)
}

TEST(TiffCorpus, DamagedFilesEndCleanly) {
  fs::path root = test::TestDataDir() / "tiff";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string p = entry.path().string();
    if (!entry.is_regular_file()) continue;
    if (p.find("/malformed/") == std::string::npos && p.find("/questionable/") == std::string::npos) continue;
    SCOPED_TRACE(p);
    for (int page = 0; page < 2; ++page) {
      TiffRead ours;
      test::ReadTiffFile(p, ours, page);
      if (ours.aborted) {
        EXPECT_FALSE(ours.reason.empty());
      }
      if (!ours.aborted && ours.image.Width() > 0) {
        EXPECT_EQ(ours.image.Width(), ours.params->Width);
        EXPECT_EQ(ours.image.Height(), ours.params->Height);
      }
    }
  }
}

}  // namespace
}  // namespace velmora
