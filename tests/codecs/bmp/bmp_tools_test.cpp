// Round trips with independent tools: bitmaps written by ImageMagick and netpbm read the
// same as those tools read them, and ImageMagick reads our files as we meant them.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_test_util.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A picture with runs and at most `colours` colours (2, 16 or many).
std::unique_ptr<TIEBitmap> TestPicture(int width, int height, int colours) {
  // Rows are in blue, green, red order, so p[0] is blue. The colour count picks one of three
  // patterns: 2 a checkerboard, up to 16 a block pattern, and anything larger, such as the 1000
  // used below, smooth gradients.
  auto image = std::make_unique<TIEBitmap>(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * x;
      if (colours == 2) {
        // Fields of 4 by 3 pixels: x 0 to 3 in rows 0 to 2 is white, x 4 to 7 in the same rows is
        // black.
        const bool on = ((x / 4) + (y / 3)) % 2 == 0;
        p[0] = p[1] = p[2] = on ? 255 : 0;
      } else if (colours <= 16) {
        // Blocks 5 pixels wide and 4 high give the run-length coders runs to work on. k stays at
        // 15 or below, so k * 17 reaches 255 at most and each k has its own blue value, hence its
        // own colour.
        const int k = ((x / 5) + 3 * (y / 4)) % colours;
        p[0] = uint8_t(k * 17);
        p[1] = uint8_t(255 - k * 13);
        p[2] = uint8_t((k * 71) % 256);
      } else {
        // Spreads 0 to 255 over the full width, so width and height must be at least 2 here or the
        // division is by zero.
        p[0] = uint8_t(x * 255 / (width - 1));
        p[1] = uint8_t(y * 255 / (height - 1));
        p[2] = uint8_t((x * y) % 256);
      }
    }
  }
  return image;
}

// Binary PPM has no alpha, so three bytes of each four-byte pixel are written. The stream is
// opened as binary to keep pixel bytes that look like line ends unchanged.
void WritePpm(const fs::path& path, const test::Rgba& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (size_t i = 0; i < image.px.size(); i += 4) out.write(reinterpret_cast<const char*>(&image.px[i]), 3);
}

std::string Expand(std::string command, const std::string& in, const std::string& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"IN", in}, {"OUT", out}}) {
    // Only the first match is replaced and case counts, so the "in" of "-define" is left alone. A
    // new command must not hold a capital "IN" or "OUT" ahead of its placeholder.
    const size_t at = command.find(key);
    if (at != std::string::npos) command.replace(at, key.size(), test::Quote(value));
  }
  return command;
}

// Works for any case type with a C string called name; "magick os2" becomes "magick_os2", since
// GoogleTest allows no blanks in test names.
template <typename C>
std::string CaseName(const testing::TestParamInfo<C>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

struct ToolCase {
  const char* name;
  const char* tool;     // must be on PATH
  const char* command;  // IN = source picture, OUT = bitmap file
  int colours;
  int headerSize;       // what the tool should have written
  int fieldBits[3] = {8, 8, 8};  // 16-bit files: tools scale fields differently
};

// A count of 1000 asks TestPicture for gradients, not for exactly that many colours. The header
// sizes differ on purpose, so the reader meets the 12, 40 and 124 byte forms as other programs
// write them.
const ToolCase kToolCases[] = {
    {"magick 24-bit", "convert", "convert IN BMP3:OUT", 1000, 40},
    {"magick palette", "convert", "convert IN -type Palette BMP3:OUT", 16, 40},
    {"magick palette rle8", "convert", "convert IN -type Palette -compress RLE BMP3:OUT", 16, 40},
    {"magick many colours rle8", "convert", "convert IN -colors 200 -type Palette -compress RLE BMP3:OUT", 1000, 40},
    {"magick bilevel", "convert", "convert IN -type Bilevel BMP3:OUT", 2, 40},
    {"magick os2", "convert", "convert IN -type Palette BMP2:OUT", 16, 12},
    {"magick v5 24-bit", "convert", "convert IN BMP:OUT", 1000, 124},
    {"magick 16-bit", "convert", "convert IN -define bmp:subtype=RGB565 BMP:OUT", 1000, 124, {5, 6, 5}},
    {"magick top-down", "convert", "convert IN -orient TopLeft -define bmp:top-down=true BMP3:OUT", 1000, 40},
    {"netpbm default", "ppmtobmp", "ppmtobmp IN > OUT", 1000, 40},
    {"netpbm os2", "ppmtobmp", "ppmtobmp -os2 IN > OUT", 1000, 12},
    {"netpbm 1 bit", "ppmtobmp", "ppmtobmp -bpp 1 IN > OUT", 2, 40},
    {"netpbm 4 bit", "ppmtobmp", "ppmtobmp -bpp 4 IN > OUT", 16, 40},
    {"netpbm 8 bit", "ppmtobmp", "ppmtobmp -bpp 8 IN > OUT", 16, 40},
    {"netpbm os2 8 bit", "ppmtobmp", "ppmtobmp -os2 -bpp 8 IN > OUT", 16, 12},
    {"netpbm 24 bit", "ppmtobmp", "ppmtobmp -bpp 24 IN > OUT", 16, 40},
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class BmpFromTool : public testing::TestWithParam<ToolCase> {};

// Files that ImageMagick and netpbm write read as ImageMagick reads them.
TEST_P(BmpFromTool, ReadsAsImageMagickDoes) {
  const ToolCase& c = GetParam();
  // Two tools may be needed: c.tool writes the bitmap, and ImageMagick is the judge of what it
  // holds.
  if (!test::HaveTool(c.tool) || !test::HaveTool("convert")) GTEST_SKIP() << c.tool << " missing";
  test::TempDir tmp;
  // At 37 pixels the rows need padding at every depth used here: 24-bit rows have 111 bytes of
  // pixels padded to 112, and 4-bit rows 19 padded to 20.
  auto source = TestPicture(37, 23, c.colours);
  const std::string in = tmp.File("in.ppm"), out = tmp.File("out.bmp");
  WritePpm(in, test::ToRgba(*source));
  ASSERT_EQ(test::RunCommand(Expand(c.command, in, out) + " 2>/dev/null"), 0);
  const auto bytes = test::ReadFileBytes(out);
  ASSERT_GT(bytes.size(), 30u);
  // The header size sits right after the 14-byte file header. Without this check a tool that chose
  // another header form would quietly leave the intended one untested.
  EXPECT_EQ(bmptest::U32At(bytes, 14), uint32_t(c.headerSize));

  auto ours = bmptest::ReadBytes(bytes);
  ASSERT_FALSE(ours.aborted);
  test::Rgba theirs;
  ASSERT_TRUE(test::DecodeWithImageMagick(out, &theirs));
  std::string why;
  // Compared with ImageMagick's reading of the file, not with the source picture, because a tool
  // may have reduced the colours while writing, as "-colors 200" does.
  EXPECT_TRUE(bmptest::FieldsMatch(test::ToRgba(*ours.image), theirs, c.fieldBits, &why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Tools, BmpFromTool, testing::ValuesIn(kToolCases), CaseName<ToolCase>);

struct OurCase {
  const char* name;
  int bitsPerSample, samplesPerPixel, version, compression;
  int colours;
};

TEST(BmpTools, ImageMagickReadsOurFiles) {
  if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  // The palette cases use no more colours than their depth can hold, so the writer has nothing to
  // approximate and the comparison can demand equality.
  const OurCase cases[] = {
      {"1 bit", 1, 1, 1, 0, 2},          {"4 bit", 4, 1, 1, 0, 16},
      {"8 bit", 8, 1, 1, 0, 16},         {"24 bit", 8, 3, 1, 0, 1000},
      {"rle4", 4, 1, 1, 1, 16},          {"rle8", 8, 1, 1, 1, 16},
      {"os2 8 bit", 8, 1, 2, 0, 16},     {"os2 24 bit", 8, 3, 2, 0, 1000},
      {"version 0 24 bit", 8, 3, 0, 0, 1000}, {"64-byte header 24 bit", 8, 3, 3, 0, 1000},
      // Not "64-byte header 8 bit": ImageMagick takes the colour table after a 64-byte
      // header as 3-byte entries (it misreads the BMP Suite's pal8os2v2.bmp the same way).
  };
  test::TempDir tmp;
  for (const OurCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = TestPicture(37, 23, c.colours);
    bmptest::WriteOptions o{c.bitsPerSample, c.samplesPerPixel, c.version, c.compression};
    // Starts as true, so the check below passes only if WriteBytes really reports success.
    bool aborted = true;
    const auto bytes = bmptest::WriteBytes(*source, o, nullptr, &aborted);
    ASSERT_FALSE(aborted);
    const fs::path file = tmp.File("ours.bmp");
    test::WriteFileBytes(file, bytes);
    test::Rgba theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(file, &theirs));
    // The yardstick is the source picture, so a mistake shared by our writer and our reader would
    // still show. Alpha is left out of the comparison.
    const auto d = test::CompareRgba(test::ToRgba(*source), theirs, false);
    EXPECT_TRUE(d.sameSize && d.differing == 0) << d.Describe();
  }
}

}  // namespace
}  // namespace velmora
