// IPTC records in APP13 markers on the load and save paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/iptc/iptc.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "support/test_support.h"

namespace velmora {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(JpegIptc, TestPictureRecordsMatchExiftool) {
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  const auto file = test::TestDataDir() / "jpeg/pillow/valid/iptc.jpg";
  TIEMemoryStream stream(test::ReadFileBytes(file));
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  // Only the parameters are read here. The assertions then work on the IPTC list as
  // ApplyJpegMarkersAfterRead leaves it in params.
  ReadJpeg(stream, image, TJpegReadOptions{.ParamsOnly = true}, progress.rec, params);
  ApplyJpegMarkersAfterRead(params);
  std::string city, keywords;
  ASSERT_EQ(test::RunCommand("exiftool -s3 -IPTC:City " + test::Quote(file.string()), &city), 0);
  ASSERT_EQ(test::RunCommand("exiftool -s3 -sep , -IPTC:Keywords " + test::Quote(file.string()), &keywords), 0);
  while (!city.empty() && city.back() == '\n') city.pop_back();
  while (!keywords.empty() && keywords.back() == '\n') keywords.pop_back();
  std::string ourCity, ourKeywords;
  for (const TIEIptcRecord& r : params.IptcInfo.Items()) {
    if (r.Record == 2 && r.DataSet == 90) ourCity = Text(r.Data);
    // Keywords repeat as separate 2:25 records, so they are joined with the comma that -sep gives
    // exiftool, in file order.
    if (r.Record == 2 && r.DataSet == 25) ourKeywords += (ourKeywords.empty() ? "" : ",") + Text(r.Data);
  }
  // Without this check, a file with no city would let two empty strings pass as a match.
  EXPECT_FALSE(city.empty());
  EXPECT_EQ(ourCity, city);
  EXPECT_EQ(ourKeywords, keywords);
  // Loading must not count as an edit, because the save path rewrites APP13 by this flag.
  EXPECT_FALSE(params.IptcInfo.UserChanged());
}

TEST(JpegIptc, SavePathReplacesAddsOrDeletesTheApp13Marker) {
  struct Case {
    bool hadMarker;
    bool userChanged;
    bool emptyList;
    int app13Count;
  } cases[] = {{false, true, false, 1}, {true, true, false, 1}, {true, true, true, 0}, {true, false, true, 1}};
  // The last case has an empty list without the changed flag, and the old marker must survive.
  // With the flag set, the same empty list deletes it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hadMarker * 100 + c.userChanged * 10 + c.emptyList);
    TIOParamsVals params;
    params.JpegMarkers.Add(0xFE, Bytes("comment"));
    if (c.hadMarker) params.JpegMarkers.Add(0xED, Bytes("old"));
    if (!c.emptyList) params.IptcInfo.Add(2, 120, Bytes("new caption"));
    if (c.emptyList) params.IptcInfo.Clear();
    // Set after Add and Clear, so the case's value holds whatever those calls do to the flag.
    params.IptcInfo.SetUserChanged(c.userChanged);
    PrepareJpegMarkersForWrite(params);
    int count = 0;
    for (const TIEMarker& m : params.JpegMarkers.Items()) count += m.Code == 0xED;
    EXPECT_EQ(count, c.app13Count);
    const int at = params.JpegMarkers.IndexOf(0xED);
    // An unchanged list keeps the raw bytes "old", which are no IPTC data to parse.
    if (at >= 0 && c.userChanged) {
      TIEIptcList back;
      ParseIptc(params.JpegMarkers[at].Data.data(), params.JpegMarkers[at].Data.size(), back);
      ASSERT_EQ(back.Count(), 1);
      EXPECT_EQ(Text(back[0].Data), "new caption");
    }
    // The comment marker was added first and must keep its place through replacing, adding and
    // deleting.
    EXPECT_EQ(params.JpegMarkers[0].Code, 0xFE);
  }
}

}  // namespace
}  // namespace velmora
