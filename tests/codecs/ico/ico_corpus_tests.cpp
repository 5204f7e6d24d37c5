// The public icon and cursor pictures: valid files decode to their references (or to
// ImageMagick's decode where none is given); malformed and questionable ones end
// cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "ico_test_util.h"

namespace velmora::test {
namespace {

// Runs the icon and cursor reader over the test data index and compares it with ImageMagick.
// IcoRows turns the index into rows of path, status and reference; valid rows must match their
// reference pixel for pixel, and other rows may fail but must then give a reason. ReferenceEntry
// picks which image of an icon to decode, so that ours and the reference show the same one. Two
// further tests pin the refusal texts of named files and decode each entry of a nine-image icon.
struct IndexRow {
  std::string path, status, reference;
};

std::vector<IndexRow> IcoRows() {
  std::vector<IndexRow> rows;
  for (const TestDataRow& r : TestDataRows("ico")) {
    // These rows list the comparison pictures themselves, not icons to be read.
    if (r.status == "reference") continue;
    // Keeps the text before the first semicolon: "a.png;b.png" gives "a.png". Without a semicolon
    // find returns npos and substr keeps the whole string.
    rows.push_back({r.path, r.status, r.reference.substr(0, r.reference.find(';'))});
  }
  return rows;
}

// Files without a reference whose ImageMagick decode is known to be wrong.
const char* const kOracleWrong[] = {
    // A 124-byte (version 5) information header: ImageMagick starts the pixels 40 bytes
    // after the header's start and so shifts the picture; the rows begin after the
    // header's own size, which gives the intended "BMP" test card.
    "ico/image-rs/valid/bmp_v5_with_icc.ico",
};

// The references show the entry those decoders pick: the largest, then the deepest.
int ReferenceEntry(const std::vector<uint8_t>& bytes) {
  TIEMemoryStream stream(bytes);
  const int count = IcoImageCount(stream);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  // A params-only read: it fills the sizes and bit counts of the entries without decoding a
  // picture.
  ReadIco(stream, image, params, true, false, mask, progress.rec);
  int best = 0;
  int64_t bestKey = -1;
  for (int i = 0; i < 16 && i < count; ++i) {
    // The directory stores a side in one byte, so 256 is written as 0; taken literally, the
    // largest entry would get the smallest key.
    const int w = params.IcoSizes[size_t(i)].Width ? params.IcoSizes[size_t(i)].Width : 256;
    const int h = params.IcoSizes[size_t(i)].Height ? params.IcoSizes[size_t(i)].Height : 256;
    // Area times 64 leaves room for the bit count below it, so depth decides just between equal
    // areas: 48 x 48 at 4 bits gives 147460 and beats 32 x 32 at 32 bits with 65568. This holds
    // while bit counts stay below 64.
    const int64_t key = int64_t(w) * h * 64 + params.IcoBitCounts[size_t(i)];
    // The strict comparison keeps the first of several equal entries.
    if (key > bestKey) {
      bestKey = key;
      best = i;
    }
  }
  return best;
}

// The comparison is case-sensitive, and a path that is nothing but ".cur" does not count.
bool IsCursorPath(const std::string& path) { return path.size() > 4 && path.substr(path.size() - 4) == ".cur"; }

TEST(IcoCorpus, ValidFilesMatchTheirReferences) {
  int compared = 0;
  for (const IndexRow& row : IcoRows()) {
    if (row.status != "valid") continue;
    SCOPED_TRACE(row.path);
    if (std::find(std::begin(kOracleWrong), std::end(kOracleWrong), row.path) != std::end(kOracleWrong))
      continue;
    const std::vector<uint8_t> bytes = ReadFileBytes(TestDataDir() / row.path);
    const bool cursor = IsCursorPath(row.path);
    TIOParamsVals params;
    // An index is chosen just for icons that have a reference picture. Otherwise ImageMagick
    // decodes the file itself and the index keeps its default.
    if (!row.reference.empty() && !cursor) params.IcoImageIndex = ReferenceEntry(bytes);
    const IconDecode ours = DecodeIcon(bytes, params, cursor);
    ASSERT_FALSE(ours.aborted);
    Rgba expected;
    ASSERT_TRUE(DecodeWithImageMagick(TestDataDir() / (row.reference.empty() ? row.path : row.reference), &expected));
    const RgbaDiff diff = CompareRgba(ours.rgba, expected);
    EXPECT_TRUE(diff.sameSize) << diff.Describe();
    EXPECT_EQ(diff.differing, 0) << diff.Describe();
    ++compared;
  }
  // Without this, an empty or unreadable index would pass, as the loop would compare nothing.
  EXPECT_GT(compared, 15);
}

TEST(IcoCorpus, MalformedAndQuestionableFilesEndCleanly) {
  int refused = 0;
  for (const IndexRow& row : IcoRows()) {
    if (row.status == "valid") continue;
    SCOPED_TRACE(row.path);
    const std::vector<uint8_t> bytes = ReadFileBytes(TestDataDir() / row.path);
    for (int index = 0; index < 3; ++index) {
      TIOParamsVals params;
      // Icons and cursors take their index from different fields, so both are set and one loop
      // serves both kinds.
      params.IcoImageIndex = params.CurImageIndex = index;
      const IconDecode d = DecodeIcon(bytes, params, IsCursorPath(row.path));
      if (!d.aborted && d.rgba.width > 0) EXPECT_EQ(d.rgba.width, params.Width);
      if (d.aborted) {
        EXPECT_FALSE(d.reason.empty()) << "image " << index << " aborted without a reason";
        ++refused;
      }
    }
  }
  // Shows that the reader really refuses some of these files; otherwise the check for a reason
  // might never have run.
  EXPECT_GT(refused, 0);
}

TEST(IcoCorpus, RefusedFilesNameTheirFault) {
  const struct { const char* path; const char* reason; } cases[] = {
      {"ico/image-rs/malformed/crash-981fee302fe0fc543ee48292cc3d6ace7e97e633.ico",
       "image 0: declared 32 x 32 exceeds the data (145 bytes)"},
      {"ico/oiio/malformed/bad1.ico", "directory of 256 entries ends early at entry 3"},
      {"ico/pillow/questionable/hopper_unexpected.ico", "image 0: declared 16 x 32 exceeds the data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The expected texts are matched as substrings, so the 16 x 32 case can leave out the byte
    // count at its end.
    const IconDecode d = DecodeIcon(ReadFileBytes(TestDataDir() / c.path));
    EXPECT_TRUE(d.aborted);
    EXPECT_NE(d.reason.find(c.reason), std::string::npos) << d.reason;
  }
}

TEST(IcoCorpus, EveryEntryOfAMultiSizeIconDecodes) {
  const std::vector<uint8_t> bytes =
      ReadFileBytes(TestDataDir() / "ico/image-rs/valid/multiple_entries_with_different_bit_depth.ico");
  TIEMemoryStream stream(bytes);
  const int count = IcoImageCount(stream);
  // Fixes the number of rounds below; a count of 0 would otherwise let the loop pass without
  // decoding anything.
  ASSERT_EQ(count, 9);
  for (int i = 0; i < count; ++i) {
    TIOParamsVals params;
    params.IcoImageIndex = i;
    const IconDecode ours = DecodeIcon(bytes, params);
    ASSERT_FALSE(ours.aborted) << i;
    Rgba expected;
    // The last argument picks the same entry on ImageMagick's side, so the two decodes stay in
    // step.
    ASSERT_TRUE(DecodeWithImageMagick(TestDataDir() / "ico/image-rs/valid/multiple_entries_with_different_bit_depth.ico",
                                      &expected, i));
    const RgbaDiff diff = CompareRgba(ours.rgba, expected);
    EXPECT_EQ(diff.differing, 0) << i << ": " << diff.Describe();
  }
}

}  // namespace
}  // namespace velmora::test
