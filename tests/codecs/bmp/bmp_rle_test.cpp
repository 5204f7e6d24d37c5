// Run-length coders on their own: the exact commands of the row encoders, and rows that
// go through encoder and decoder unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/bmp/bmp_codec.h"

namespace velmora {
namespace {

// Expected bytes include the closing 0, 0 that ends every row. The indices hold one pixel per byte
// for the four-bit cases too; packing into nibbles is left to the encoder.
struct EncodeCase {
  const char* name;
  bool fourBit;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> commands;
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A literal block is 0, a count, the indices, then a zero if the data bytes are odd in number.
// Five four-bit literals take the three bytes 0x12 0x34 0x50 and so get a pad, while three take
// two bytes and need none. Counts 1 and 2 after a 0 mean end of bitmap and a position jump, so
// shorter literals have to be written as runs.
std::vector<EncodeCase> EncodeCases() {
  std::vector<uint8_t> alternating(300);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = uint8_t(i % 2);
  // No two neighbours are equal, so runs don't help, and a count byte stops at 255: 300 pixels
  // split into 255 and 45. Both are odd, hence a pad after each part.
  std::vector<uint8_t> first255(alternating.begin(), alternating.begin() + 255);
  std::vector<uint8_t> last45(alternating.begin() + 255, alternating.end());
  return {
      {"rle8 empty row", false, {}, {0, 0}},
      {"rle8 single pixel is a run of one", false, {5}, {1, 5, 0, 0}},
      {"rle8 run", false, {5, 5, 5}, {3, 5, 0, 0}},
      {"rle8 two literals are two runs", false, {1, 2}, {1, 1, 1, 2, 0, 0}},
      {"rle8 three literals, odd, padded", false, {1, 2, 3}, {0, 3, 1, 2, 3, 0, 0, 0}},
      {"rle8 four literals", false, {1, 2, 3, 4}, {0, 4, 1, 2, 3, 4, 0, 0}},
      {"rle8 literals around a run", false, {1, 2, 2, 2, 3}, {1, 1, 3, 2, 1, 3, 0, 0}},
      {"rle8 run longer than 255", false, std::vector<uint8_t>(300, 7), {255, 7, 45, 7, 0, 0}},
      {"rle8 literals longer than 255", false, alternating,
       Concat({{0, 255}, first255, {0}, {0, 45}, last45, {0}, {0, 0}})},
      {"rle4 single pixel", true, {1}, {1, 0x11, 0, 0}},
      {"rle4 two literals share a byte", true, {1, 2}, {2, 0x12, 0, 0}},
      {"rle4 three literals fill two bytes", true, {1, 2, 3}, {0, 3, 0x12, 0x30, 0, 0}},
      {"rle4 five literals padded", true, {1, 2, 3, 4, 5}, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}},
      {"rle4 run in both nibbles", true, {3, 3, 3, 3}, {4, 0x33, 0, 0}},
      {"rle4 run then literal", true, {3, 3, 9}, {2, 0x33, 1, 0x99, 0, 0}},
  };
}

TEST(BmpRle, RowEncoderCommands) {
  for (const EncodeCase& c : EncodeCases()) {
    SCOPED_TRACE(c.name);
    // The marker byte shows that bytes already in the vector survive; it is dropped again before
    // the comparison.
    std::vector<uint8_t> out = {0xEE};  // the encoder appends
    if (c.fourBit)
      EncodeRle4Row(c.indices.data(), int(c.indices.size()), out);
    else
      EncodeRle8Row(c.indices.data(), int(c.indices.size()), out);
    ASSERT_EQ(out.front(), 0xEE);
    out.erase(out.begin());
    EXPECT_EQ(out, c.commands);
  }
}

// The target holds one byte per pixel for both depths, so the decoded row compares directly with
// the encoder's input.
std::vector<uint8_t> DecodeRow(bool fourBit, const std::vector<uint8_t>& commands, int width) {
  TIEBitmap image(width, 1, ie8Indexed);
  // A pixel the decoder skips keeps 0xCC instead of a zero that might match by chance. No four-bit
  // index can equal it.
  std::memset(image.ScanLine(0), 0xCC, size_t(image.RowBytes()));
  TIEOwnProgress progress;
  const std::vector<TIEBgr> noTable;
  if (fourBit)
    DecodeRle4(commands.data(), int64_t(commands.size()), image, false, progress.rec, noTable);
  else
    DecodeRle8(commands.data(), int64_t(commands.size()), image, false, progress.rec, noTable);
  const uint8_t* row = image.ScanLine(0);
  // Only the pixels are copied, as a scan line may be longer than its width.
  return std::vector<uint8_t>(row, row + width);
}

TEST(BmpRle, EncodedRowsDecodeUnchanged) {
  // The fixed seed gives the same rows on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (bool fourBit : {false, true}) {
    // The widths sit around the shortest literal block and around the count limit of 255.
    for (int width : {1, 2, 3, 7, 254, 255, 256, 257, 600}) {
      for (int runBias : {0, 3, 20}) {  // from noise to long runs
        SCOPED_TRACE(testing::Message() << (fourBit ? "rle4" : "rle8") << " width " << width << " bias " << runBias);
        std::vector<uint8_t> row(static_cast<size_t>(width));
        uint8_t v = 0;
        for (auto& px : row) {
          // Bias 20 draws a new value about once in twenty pixels. Testing for 0 first also avoids
          // a modulo by zero.
          if (runBias == 0 || rng() % uint32_t(runBias) == 0) v = uint8_t(rng() % (fourBit ? 16 : 256));
          px = v;
        }
        std::vector<uint8_t> commands;
        if (fourBit)
          EncodeRle4Row(row.data(), width, commands);
        else
          EncodeRle8Row(row.data(), width, commands);
        // This has to stop the test, because size() - 2 would wrap around on a shorter vector.
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands[commands.size() - 2], 0);
        EXPECT_EQ(commands.back(), 0);
        EXPECT_EQ(commands.size() % 2, 0u);
        EXPECT_EQ(DecodeRow(fourBit, commands, width), row);
      }
    }
  }
}

TEST(BmpRle, DecoderIgnoresImagesItCannotFill) {
  // A 24-bit image expands through the table; other kinds are left untouched.
  const std::vector<uint8_t> commands = {2, 1, 0, 1};
  TIEBitmap gray(2, 1, ie8Gray);
  gray.ScanLine(0)[0] = 77;
  TIEOwnProgress progress;
  DecodeRle8(commands.data(), int64_t(commands.size()), gray, false, progress.rec, {});
  EXPECT_EQ(gray.ScanLine(0)[0], 77);

  TIEBitmap color(2, 1, ie24Bgr);
  const std::vector<TIEBgr> table = {TIEBgr{1, 2, 3}, TIEBgr{4, 5, 6}};
  DecodeRle8(commands.data(), int64_t(commands.size()), color, false, progress.rec, table);
  // Bytes 3 to 5 are the second pixel, so this checks both the table lookup and that the run went
  // past the first pixel.
  EXPECT_EQ(color.ScanLine(0)[3], 4);
  EXPECT_EQ(color.ScanLine(0)[5], 6);
}

}  // namespace
}  // namespace velmora
