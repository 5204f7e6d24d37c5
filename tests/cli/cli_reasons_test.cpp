// A failed read or write names the file, the format and what was wrong with it.
#include <gtest/gtest.h>

#include <regex>

#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

TEST(CliReasons, FailuresEndWithTheReason) {
  test::TempDir dir;
  // A bitmap whose header promises more than the file holds, a PCX cut off after its
  // header, a TIFF whose only directory lies beyond the end.
  std::vector<uint8_t> bmp(54, 0);
  bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 100, bmp[22] = 100, bmp[26] = 1, bmp[28] = 24;
  test::WriteFileBytes(dir.File("short.bmp"), bmp);
  std::vector<uint8_t> pcx(128, 0);
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 99, pcx[10] = 99, pcx[65] = 3, pcx[66] = 100;
  test::WriteFileBytes(dir.File("short.pcx"), pcx);
  test::WriteFileBytes(dir.File("nowhere.tif"), {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0, 0, 0});
  struct Case {
    std::string file;
    const char* format;
  };
  const Case cases[] = {
      {dir.File("short.bmp"), "Windows Bitmap (BMP)"},
      {dir.File("short.pcx"), "PaintBrush (PCX)"},
      {dir.File("nowhere.tif"), "TIFF Bitmap (TIF)"},
  };
  for (const Case& c : cases) {
    std::string out;
    const int status = test::RunCommand(Quote(VELMORA_CLI) + " convert " + Quote(c.file) + " " +
                                        Quote(dir.File("out.png")) + " 2>&1", &out);
    EXPECT_EQ(status, 1) << c.file;
    // "velmora-cli: FILE: cannot be read as FORMAT: REASON", the reason in lower case.
    const std::regex line("velmora-cli: " + std::regex_replace(c.file, std::regex(R"([.()])"), R"(\$&)") +
                          ": cannot be read as " +
                          std::regex_replace(std::string(c.format), std::regex(R"([.()])"), R"(\$&)") +
                          ": [a-z0-9\"].+\n");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
  }
}

}  // namespace
}  // namespace velmora
