// Every picture of the test data that fails to load says why.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

TEST(FailureReasons, EveryMalformedPictureThatFailsSaysWhy) {
  std::map<std::string, int> reasons;
  int failed = 0;
  for (const char* format : {"bmp", "ico", "pcx", "tga", "pnm", "wbmp", "gif", "tiff", "png", "jpeg", "jpeg2000"}) {
    for (const test::TestDataRow& row : test::TestDataRows(format)) {
      if (row.status != "malformed") continue;
      const std::string path = (test::TestDataDir() / row.path).string();
      TPictureIO io;
      try {
        io.LoadFromFile(path);
      } catch (const std::exception&) {
        // A failure reported by exception keeps its text as the reason.
      }
      if (!io.Aborting) continue;
      ++failed;
      EXPECT_FALSE(io.AbortReason.empty()) << row.path;
      ++reasons[io.AbortReason];
    }
  }
  EXPECT_GT(failed, 0);
  RecordProperty("failed", failed);
  RecordProperty("distinct_reasons", int(reasons.size()));
}

}  // namespace
}  // namespace velmora
