// The one line velmora-cli prints when a read fails names the file and the reason.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

TEST(CliMessages, ReadFailuresSayWhy) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("doc.pdf"), {'%', 'P', 'D', 'F'});
  test::WriteFileBytes(dir.File("data.xyz"), {1, 2, 3});
  test::WriteFileBytes(dir.File("bad.bmp"), {'B', 'M', 0, 0});
  struct Case {
    std::string in;
    const char* expected;
  };
  const Case cases[] = {
      {dir.File("missing.bmp"), "Cannot open file"},
      {dir.File("doc.pdf"), "no reader for Adobe PDF (PDF)"},
      {dir.File("data.xyz"), "unknown file type"},
      {dir.File("bad.bmp"), "cannot be read as Windows Bitmap (BMP)"},
      // Port 9 (discard) on the loopback address: nothing listens there in the test machine.
      {"http://127.0.0.1:9/x.png", "download failed"},
  };
  for (const Case& c : cases) {
    std::string out;
    const int status = test::RunCommand(Quote(VELMORA_CLI) + " convert " + Quote(c.in) + " " +
                                        Quote(dir.File("out.bmp")) + " 2>&1", &out);
    EXPECT_EQ(status, 1) << c.in;
    EXPECT_NE(out.find(c.in + ": "), std::string::npos) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

}  // namespace
}  // namespace velmora
