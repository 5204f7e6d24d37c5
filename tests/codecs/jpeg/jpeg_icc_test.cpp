#include <gtest/gtest.h>

#include <cstring>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_format.h"
#include "imageio/ie_colour.h"
#include "imageio/pictureio.h"
#include "support/colour_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// One APP2 chunk: "ICC_PROFILE\0", sequence number, chunk count, the bytes.
std::vector<uint8_t> Chunk(int seq, int count, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> m = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(seq), uint8_t(count)};
  m.insert(m.end(), bytes.begin(), bytes.end());
  return m;
}

TEST(JpegIcc, ChunksAreJoinedInSequenceOrderAndBrokenSetsGiveNoProfile) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> chunks;  // (sequence number, count) in file order
    std::vector<uint8_t> expected;            // chunk i holds the byte 'A' + i - 1
  } cases[] = {
      {"one chunk", {{1, 1}}, {'A'}},
      {"in order", {{1, 3}, {2, 3}, {3, 3}}, {'A', 'B', 'C'}},
      {"out of order", {{3, 3}, {1, 3}, {2, 3}}, {'A', 'B', 'C'}},
      {"a chunk missing", {{1, 3}, {3, 3}}, {}},
      {"a chunk twice", {{1, 2}, {1, 2}, {2, 2}}, {}},
      {"counts differ", {{1, 2}, {2, 3}}, {}},
      {"number 0", {{0, 1}}, {}},
      {"number past the count", {{2, 1}}, {}},
      {"count 0", {{1, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEMarkerList markers;
    markers.Add(kMarkerApp1, {'E', 'x', 'i', 'f', 0, 0});
    for (auto [seq, count] : c.chunks) markers.Add(kMarkerApp2, Chunk(seq, count, {uint8_t('A' + seq - 1)}));
    // An APP2 of another kind is no chunk.
    markers.Add(kMarkerApp2, {'M', 'P', 'F', 0, 1, 2});
    EXPECT_EQ(JpegIccProfile(markers), c.expected);
  }
}

// A picture with a profile goes through our writer and reader; the profile comes back
// byte for byte, in as many chunks as it needs.
TEST(JpegIcc, AProfileIsWrittenBackAndReadAgain) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "several chunks" : "one chunk");
    const std::vector<uint8_t> profile = test::MakeWideGamutProfile(large);
    ASSERT_TRUE(InspectIccProfile(profile).Valid);
    ASSERT_EQ(profile.size() > size_t(kMaxMarkerData), large);
    test::TempDir dir;
    TPictureIO io;
    test::MakeColourGradient(io.Bitmap(), 32, 24);
    io.Params().IccProfile = profile;
    io.SaveToFile(dir.File("p.jpg"));
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    TPictureIO back;
    back.LoadFromFile(dir.File("p.jpg"));
    ASSERT_FALSE(back.Aborting) << back.AbortReason;
    EXPECT_EQ(back.Params().IccProfile, profile);
    int chunks = 0;
    for (const TIEMarker& m : back.Params().JpegMarkers.Items()) chunks += m.Code == kMarkerApp2;
    EXPECT_EQ(chunks, large ? int(profile.size() / 65519 + 1) : 1);
    if (test::HaveTool("exiftool")) {
      // Another reader finds the same profile.
      ASSERT_EQ(test::RunCommand("exiftool -b -icc_profile " + test::Quote(dir.File("p.jpg")) + " > " +
                                 test::Quote(dir.File("p.icc"))),
                0);
      EXPECT_EQ(test::ReadFileBytes(dir.File("p.icc")), profile);
    }
  }
}

// A profile replaced in the record replaces the file's chunks; one for another colour
// space than the one written is left out.
TEST(JpegIcc, ChunksFollowTheRecordsProfile) {
  const std::vector<uint8_t> rgb = test::MakeWideGamutProfile();
  const std::vector<uint8_t> gray = test::MakeLinearGrayProfile();
  struct Case {
    const char* name;
    std::vector<uint8_t> profile;
    uint8_t colorSpace;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"RGB profile, YCbCr data", rgb, kJpegSpaceYCbCr, rgb},
      {"gray profile, gray data", gray, kJpegSpaceGray, gray},
      {"gray profile, YCbCr data", gray, kJpegSpaceYCbCr, {}},
      {"RGB profile, gray data", rgb, kJpegSpaceGray, {}},
      {"no profile", {}, kJpegSpaceYCbCr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals p;
    p.JpegMarkers.Add(kMarkerApp1, {'E', 'x', 'i', 'f', 0, 0});
    p.JpegMarkers.Add(kMarkerApp2, Chunk(1, 1, {1, 2, 3}));  // what the file had
    p.JpegMarkers.Add(kMarkerCom, {'x'});
    p.IccProfile = c.profile;
    p.JpegColorSpace = c.colorSpace;
    PrepareJpegIccMarkers(p);
    EXPECT_EQ(JpegIccProfile(p.JpegMarkers), c.expected);
    // The other markers keep their places: Exif first, the comment last.
    EXPECT_EQ(p.JpegMarkers[0].Code, kMarkerApp1);
    EXPECT_EQ(p.JpegMarkers[p.JpegMarkers.Count() - 1].Code, kMarkerCom);
  }
}

TEST(JpegIcc, ChunksThatAlreadyHoldTheProfileStayAsTheFileHadThem) {
  const std::vector<uint8_t> profile = test::MakeWideGamutProfile(true);
  TIOParamsVals p;
  // The file's chunks in an unusual order (last one first) and size.
  const size_t half = profile.size() / 2;
  p.JpegMarkers.Add(kMarkerApp2, Chunk(2, 2, std::vector<uint8_t>(profile.begin() + std::ptrdiff_t(half), profile.end())));
  p.JpegMarkers.Add(kMarkerApp2, Chunk(1, 2, std::vector<uint8_t>(profile.begin(), profile.begin() + std::ptrdiff_t(half))));
  p.IccProfile = profile;
  const std::vector<TIEMarker> before = p.JpegMarkers.Items();
  PrepareJpegIccMarkers(p);
  ASSERT_EQ(p.JpegMarkers.Count(), 2);
  EXPECT_EQ(p.JpegMarkers[0].Data, before[0].Data);
  EXPECT_EQ(p.JpegMarkers[1].Data, before[1].Data);

  // Chunks that make up no profile are the file's business while the record has none.
  TIOParamsVals broken;
  broken.JpegMarkers.Add(kMarkerApp2, Chunk(2, 3, {1, 2}));
  PrepareJpegIccMarkers(broken);
  ASSERT_EQ(broken.JpegMarkers.Count(), 1);
  EXPECT_EQ(broken.JpegMarkers[0].Data, Chunk(2, 3, {1, 2}));
  // A profile given to the record replaces them.
  broken.IccProfile = test::MakeWideGamutProfile();
  PrepareJpegIccMarkers(broken);
  EXPECT_EQ(JpegIccProfile(broken.JpegMarkers), broken.IccProfile);
}

TEST(JpegIcc, HeaderChecksRefuseWhatCannotBeAProfile) {
  const std::vector<uint8_t> good = test::MakeWideGamutProfile();
  ASSERT_TRUE(InspectIccProfile(good).Valid);
  EXPECT_EQ(InspectIccProfile(good).Space, TIccSpace::Rgb);
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
  } cases[] = {
      {"too short", [](std::vector<uint8_t>& p) { p.resize(100); }},
      {"declared size beyond the data", [](std::vector<uint8_t>& p) { p.resize(p.size() - 1); }},
      {"no acsp signature", [](std::vector<uint8_t>& p) { p[36] = 'x'; }},
      {"tag count beyond the profile", [](std::vector<uint8_t>& p) { p[128] = 0x7F; }},
      {"tag outside the profile", [](std::vector<uint8_t>& p) { p[132 + 4] = 0x7F; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> p = good;
    c.spoil(p);
    EXPECT_FALSE(InspectIccProfile(p).Valid) << c.name;
  }
}

}  // namespace
}  // namespace velmora
