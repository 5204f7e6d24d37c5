// The public Targa test pictures: valid files decode to their reference pictures (or
// to ImageMagick's decode where no reference is given); malformed and questionable
// ones end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tga_test_util.h"

namespace velmora::test {
namespace {

struct IndexRow {
  std::string path, status, reference;
};

std::vector<IndexRow> TgaRows() {
  std::vector<IndexRow> rows;
  for (const TestDataRow& r : TestDataRows("tga")) {
    if (r.status == "reference") continue;
    rows.push_back({r.path, r.status, r.reference.substr(0, r.reference.find(';'))});
  }
  return rows;
}

// ImageMagick keeps Targa rows in file order unless told to apply the origin.
bool DecodeOriented(const std::filesystem::path& path, Rgba* out) {
  TempDir tmp;
  const std::string pam = tmp.File("decoded.pam");
  const std::string cmd = "convert " + Quote(path.string()) + " -auto-orient -depth 8 -type TrueColorAlpha " +
                          Quote("pam:" + pam) + " 2>/dev/null";
  return RunCommand(cmd) == 0 && ReadNetpbm(pam, out);
}

// Files without a reference whose ImageMagick decode is known to be wrong.
const char* const kOracleWrong[] = {
    // 16-bit gray with alpha: ImageMagick takes the gray byte for something else; the
    // same layout in pillow/valid/common/200x32_la_* matches Pillow's references.
    "tga/pillow/valid/la.tga",
};

bool Is555(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 18) return false;
  const bool gray = (bytes[2] & 7) == 3;
  const bool map16 = bytes[1] == 1 && (bytes[7] == 15 || bytes[7] == 16) && bytes[16] == 8;
  return (bytes[16] == 16 && !gray) || map16;
}

TEST(TgaCorpus, ValidFilesMatchTheirReferences) {
  const std::vector<IndexRow> rows = TgaRows();
  ASSERT_GT(rows.size(), 50u);
  int compared = 0;
  for (const IndexRow& row : rows) {
    if (row.status != "valid") continue;
    SCOPED_TRACE(row.path);
    const std::vector<uint8_t> bytes = ReadFileBytes(TestDataDir() / row.path);
    const TgaDecode ours = DecodeTgaBytes(bytes);
    ASSERT_FALSE(ours.aborted || ours.raised);
    if (std::find(std::begin(kOracleWrong), std::end(kOracleWrong), row.path) != std::end(kOracleWrong))
      continue;
    Rgba expected;
    if (row.reference.empty()) ASSERT_TRUE(DecodeOriented(TestDataDir() / row.path, &expected));
    else ASSERT_TRUE(DecodeWithImageMagick(TestDataDir() / row.reference, &expected));
    // Our 5-bit fields are scaled by 8 (31 gives 248), other decoders replicate the top
    // bits (31 gives 255): allow that step.
    const int tolerance = Is555(bytes) ? 7 : 0;
    // Alpha only counts where the file declares it the way we read it (8 alpha bits).
    if (!ours.hasAlpha)
      for (size_t i = 3; i < expected.px.size(); i += 4) expected.px[i] = 255;
    const RgbaDiff diff = CompareRgba(ours.rgba, expected, ours.hasAlpha);
    EXPECT_TRUE(diff.sameSize) << diff.Describe();
    EXPECT_LE(diff.maxDelta, tolerance) << diff.Describe();
    ++compared;
  }
  EXPECT_GT(compared, 50);
}

TEST(TgaCorpus, MalformedAndQuestionableFilesEndCleanly) {
  int refused = 0;
  for (const IndexRow& row : TgaRows()) {
    if (row.status == "valid") continue;
    SCOPED_TRACE(row.path);
    const TgaDecode d = DecodeTgaBytes(ReadFileBytes(TestDataDir() / row.path));
    // Either refused, saying why, or decoded to a picture of the declared size.
    if (d.aborted || d.raised) {
      EXPECT_FALSE(d.reason.empty());
      ++refused;
    } else {
      EXPECT_GT(d.rgba.width, 0);
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(TgaCorpus, RefusedFilesNameTheirFault) {
  const struct { const char* path; const char* reason; } cases[] = {
      {"tga/image-rs/malformed/flip-zero-height.tga", "image type 163 not supported"},
      {"tga/image-rs/malformed/slice-copy-length.tga", "declared 8224 x 32 exceeds the data (0 bytes)"},
      {"tga/oiio/malformed/crash1.tga", "declared 16072 x 46865 exceeds the data (1886 bytes)"},
      {"tga/oiio/malformed/crash6.tga", "declared 128 x 128 exceeds the data (349 bytes)"},
      {"tga/pillow/malformed/cross_scan_line_truncated.tga", "Targa data ends early (pixel rows)"},
      {"tga/pillow/malformed/p_8.tga", "Targa data ends early (image identifier)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const TgaDecode d = DecodeTgaBytes(ReadFileBytes(TestDataDir() / c.path));
    EXPECT_TRUE(d.aborted || d.raised);
    EXPECT_EQ(d.reason, c.reason);
  }
}

TEST(TgaCorpus, ExtensionAreaOfAKdeFileIsRead) {
  TIOParamsVals params;
  DecodeTgaBytes(ReadFileBytes(TestDataDir() / "tga/kimageformats/valid/extarea.tga"), params);
  EXPECT_EQ(params.TgaAuthor, "KDE Project");
  EXPECT_EQ(params.TgaDescriptor, "Test Card");
  int y, mo, d, h, mi, s;
  TgaDecodeDate(params.TgaDate, y, mo, d, h, mi, s);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2025, 8, 21, 7, 32, 45}));
}

TEST(TgaCorpus, BombDeclaringGigabytesIsRefusedBeforeAllocation) {
  TIEMemoryStream stream(ReadFileBytes(TestDataDir() / "tga/oiio/malformed/crash-bomb-65535.tga"));
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  ReadTga(stream, image, params, false, mask, false, progress.rec);
  EXPECT_TRUE(progress.aborting);
  EXPECT_EQ(progress.reason, "declared 65535 x 65535 exceeds the data (0 bytes)");
  EXPECT_EQ(image.Width(), 0);
}

}  // namespace
}  // namespace velmora::test
