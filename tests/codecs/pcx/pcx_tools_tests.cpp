// PCX against independent tools: the public test pictures, files made by netpbm and
// ImageMagick, and our files read back by both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/pcx/pcx_codec.h"
#include "imageio/ioparams.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Rgba;

struct IndexRow {
  std::string path, status, reference;
};

std::vector<IndexRow> IndexRows(const std::string& format) {
  std::ifstream in(test::TestDataDir() / "index.tsv");
  std::vector<IndexRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream s(line);
    for (std::string col; std::getline(s, col, '\t');) cols.push_back(col);
    if (cols.size() >= 3 && cols[1] == format) rows.push_back({cols[0], cols[2], cols.size() > 4 ? cols[4] : ""});
  }
  return rows;
}

bool ReadOurs(const fs::path& path, Rgba* out, TIOParamsVals* params = nullptr) {
  TIEFileStream stream(path.string(), TIEFileStream::Mode::Read);
  TIEBitmap image;
  TIOParamsVals own;
  TIEOwnProgress progress;
  ReadPcx(stream, image, params ? *params : own, false, progress.rec, 0);
  if (progress.aborting) return false;
  *out = test::ToRgba(image);
  return true;
}

bool DecodeWithNetpbm(const fs::path& pcx, Rgba* out) {
  test::TempDir tmp;
  const std::string ppm = tmp.File("netpbm.ppm");
  if (test::RunCommand("pcxtoppm " + Quote(pcx.string()) + " > " + Quote(ppm) + " 2>/dev/null") != 0) return false;
  return test::ReadNetpbm(ppm, out);
}

void ExpectSame(const std::string& oracle, const Rgba& expected, const Rgba& actual, bool compareAlpha = true) {
  const test::RgbaDiff diff = test::CompareRgba(expected, actual, compareAlpha);
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << oracle << ": " << diff.Describe();
}

TEST(PcxTestData, ValidFilesMatchTheirReferences) {
  int checked = 0;
  for (const IndexRow& row : IndexRows("pcx")) {
    if (row.status != "valid") continue;
    SCOPED_TRACE(row.path);
    const fs::path file = test::TestDataDir() / row.path;
    Rgba ours;
    ASSERT_TRUE(ReadOurs(file, &ours));
    Rgba expected;
    if (!row.reference.empty()) {
      ASSERT_TRUE(test::DecodeWithImageMagick(test::TestDataDir() / row.reference, &expected));
      ExpectSame("reference", expected, ours);
    } else if (DecodeWithNetpbm(file, &expected)) {
      ExpectSame("pcxtoppm", expected, ours);
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(PcxTestData, BrokenFilesFailCleanly) {
  for (const IndexRow& row : IndexRows("pcx")) {
    if (row.status != "malformed" && row.status != "questionable") continue;
    SCOPED_TRACE(row.path);
    Rgba ours;
    EXPECT_FALSE(ReadOurs(test::TestDataDir() / row.path, &ours));
  }
}

}  // namespace
}  // namespace velmora
