/*
 * Checks the TIFF LZW encoder and decoder against each other, against code streams packed by hand,
 * and against libtiff through ImageMagick. Both sides keep their progress behind a state pointer
 * that starts null, is carried from call to call, and is null again after a closing call with null
 * data. Two helpers wrap that protocol, one feeding the encoder in chunks and one collecting
 * decoded rows. A bit writer builds exact streams for the decoder, and a separate code reader
 * shows which codes the encoder chose.
 */
#include "codecs/lzw/tiflzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imageio/iestream.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Packs codes most significant bit first, as TIFF strips hold them.
class MsbCodeWriter {
 public:
  // The top bit of the code goes first. Code 256 in 9 bits is a 1 and eight 0s: it yields the byte
  // 0x80 and leaves one 0 bit pending in cur_.
  void Put(int code, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      cur_ = uint8_t((cur_ << 1) | ((code >> i) & 1));
      if (++count_ == 8) {
        bytes_.push_back(cur_);
        cur_ = 0;
        count_ = 0;
      }
    }
  }
  // Pads the last byte with zeros on the right and leaves the writer unchanged. Three 9-bit codes
  // make 27 bits, so the 3 left over are shifted up by 5.
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> out = bytes_;
    if (count_ > 0) out.push_back(uint8_t(cur_ << (8 - count_)));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t cur_ = 0;
  // Number of pending bits in cur_, 0 to 7 between calls.
  int count_ = 0;
};

// The codes of a strip, read with the decoder's width rules (early change).
std::vector<int> TiffCodesOf(const std::vector<uint8_t>& strip) {
  std::vector<int> codes;
  // Codes 256 and 257 mean clear and end, so the first table entry to define is 258.
  int width = 9, next = 258;
  bool first = true;
  const uint64_t bits = uint64_t(strip.size()) * 8;
  // Stops when fewer bits remain than a code needs, so short padding at the end isn't taken for a
  // code.
  for (uint64_t pos = 0; pos + uint64_t(width) <= bits;) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++pos) code = (code << 1) | ((strip[pos >> 3] >> (7 - (pos & 7))) & 1);
    codes.push_back(code);
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      next = 258;
      first = true;
      continue;
    }
    // The first code after a clear has no predecessor to extend, so it defines no entry.
    if (!first) {
      ++next;
      // Early change: the width grows once entry 510 is defined, one entry before 9 bits run out.
      // Switching at 512 would misread the codes that follow.
      if (next == 511) width = 10;
      else if (next == 1023) width = 11;
      else if (next == 2047) width = 12;
    }
    first = false;
  }
  return codes;
}

std::vector<uint8_t> EncodeChunked(const std::vector<uint8_t>& data, size_t chunk) {
  TIEMemoryStream out;
  void* state = nullptr;
  // Null data is the closing call, and an empty vector may hand out a null pointer. A real address
  // with length 0 opens the stream instead.
  if (data.empty()) {
    uint8_t dummy = 0;
    TiffLzwEncoder(&dummy, 0, &out, &state);
  }
  for (size_t at = 0; at < data.size(); at += chunk)
    TiffLzwEncoder(data.data() + at, int64_t(std::min(chunk, data.size() - at)), &out, &state);
  // The closing call writes what is still pending and resets the state, so the output is complete
  // only after it.
  TiffLzwEncoder(nullptr, 0, &out, &state);
  EXPECT_EQ(state, nullptr);
  return out.Data();
}

// Decodes `rows` rows; stops at the first null (error) result, whose fault goes to
// *failure when given.
std::vector<uint8_t> DecodeRows(const std::vector<uint8_t>& strip, int rowLength, int rows, bool* failed,
                                std::string* failure = nullptr) {
  std::vector<uint8_t> out;
  void* state = nullptr;
  *failed = false;
  for (int r = 0; r < rows; ++r) {
    // Each call gets the whole strip again; the position within it is kept in the state.
    const uint8_t* row = TiffLzwDecoder(strip.data(), int64_t(strip.size()), rowLength, &state);
    if (!row) {
      *failed = true;
      break;
    }
    // The row is copied out before the next call to the decoder, and the pointer is not freed
    // here.
    out.insert(out.end(), row, row + rowLength);
  }
  // The fault is read through the state, so this must come before the call below that releases it.
  if (failure) *failure = TiffLzwDecoderFailure(state);
  EXPECT_EQ(TiffLzwDecoder(nullptr, 0, 0, &state), nullptr);
  EXPECT_EQ(state, nullptr);
  return out;
}

TEST(TiffLzw, RoundTripsOfManySizesAndChunkings) {
  // Chunk is how many bytes the encoder gets at a time and is independent of the row length: one
  // case encodes in pieces of 333 and decodes rows of 4096. Alphabet is the number of different
  // byte values.
  struct Case { int rowLength, rows; size_t chunk; int alphabet; };
  const Case cases[] = {
      {1, 1, 1, 256},     {3, 7, 2, 256},     {17, 1, 17, 4},    {100, 100, 100, 256},
      {640, 50, 640, 16}, {999, 31, 4096, 256}, {4096, 20, 333, 2}, {5, 5000, 5, 256},
      // Long strips: the decoder's history is compacted and grown many times over.
      {12000, 150, 12000, 256}, {3000, 400, 777, 3},
      // One long run: strings far longer than the short-string path, each new one a
      // code that is being defined.
      {5000, 12, 5000, 1},
  };
  // A fixed seed gives the same data on each run, so a failing case can be repeated.
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    std::vector<uint8_t> data(size_t(c.rowLength) * size_t(c.rows));
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = (i > 0 && rng() % 3 == 0) ? data[i - 1] : uint8_t(rng() % unsigned(c.alphabet));
    const std::vector<uint8_t> strip = EncodeChunked(data, c.chunk);
    bool failed = false;
    EXPECT_EQ(DecodeRows(strip, c.rowLength, c.rows, &failed), data)
        << c.rowLength << " x " << c.rows << " chunk " << c.chunk;
    EXPECT_FALSE(failed);
  }
}

TEST(TiffLzw, EncoderStaysBelow4094AndClears) {
  // Random bytes seldom repeat a string, so nearly every code adds an entry and 60000 of them fill
  // the table several times over.
  std::vector<uint8_t> data(60000);
  std::mt19937 rng(5);
  for (auto& b : data) b = uint8_t(rng());
  const std::vector<int> codes = TiffCodesOf(EncodeChunked(data, 1000));
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 256);
  EXPECT_EQ(codes.back(), 257);
  int clears = 0;
  for (int c : codes) {
    EXPECT_LE(c, 4093);
    clears += c == 256;
  }
  EXPECT_GE(clears, 2);  // the opening clear and at least one table reset

  // An empty input still makes a valid code stream: clear, end.
  EXPECT_EQ(TiffCodesOf(EncodeChunked({}, 1)), (std::vector<int>{256, 257}));
  // A single byte gives one literal between clear and end.
  EXPECT_EQ(TiffCodesOf(EncodeChunked({42}, 1)), (std::vector<int>{256, 42, 257}));
}

TEST(TiffLzw, DecoderOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> codes;  // code, width
    int rowLength;
    bool fails;
    // Compared only when the case is expected to succeed.
    std::vector<uint8_t> expect;
    const char* failure = "";  // what the decoder names as the fault
  };
  // Code 510 is the last 9-bit definition: the code after it is 10 bits wide.
  std::vector<std::pair<int, int>> widthChange{{256, 9}, {0, 9}};
  // The literal already in the list defines nothing; these 253 define entries 258 to 510. The 7
  // that follows must therefore be read with 10 bits, after 254 zeros of output.
  for (int i = 0; i < 253; ++i) widthChange.push_back({0, 9});
  widthChange.push_back({7, 10});
  widthChange.push_back({257, 10});
  std::vector<uint8_t> widthChangeOut(254, 0);
  widthChangeOut.push_back(7);
  // Literals until the table's last entry is defined, then one more with no clear.
  std::vector<std::pair<int, int>> overfull{{256, 9}, {0, 9}};
  // The width steps as the decoder's does: next + 1 is the entry to be defined after this code.
  // All literals together give 3839 bytes, less than the row of 5000, so the decoder can't finish
  // the row early and has to meet the full table.
  for (int next = 258, width = 9; next <= 4095; ++next) {
    overfull.push_back({0, width});
    if (next + 1 == 511) width = 10;
    else if (next + 1 == 1023) width = 11;
    else if (next + 1 == 2047) width = 12;
  }

  // In the KwKwK case code 258 arrives while it is still being defined. It stands for the previous
  // string plus that string's first byte, so 9 then 258 gives 9, 9, 9. In the string case 258 is
  // already known as 65, 66.
  const Case cases[] = {
      {"clear and end only", {{256, 9}, {257, 9}}, 4, false, {0, 0, 0, 0}},
      {"literals", {{256, 9}, {65, 9}, {66, 9}, {257, 9}}, 2, false, {65, 66}},
      {"string code", {{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}, 4, false, {65, 66, 65, 66}},
      {"KwKwK code", {{256, 9}, {9, 9}, {258, 9}, {257, 9}}, 3, false, {9, 9, 9}},
      {"width grows after code 510", widthChange, 255, false, widthChangeOut},
      {"code above next code", {{256, 9}, {65, 9}, {300, 9}, {257, 9}}, 4, true, {},
       "LZW code 300 before the table holds it (next code 258)"},
      {"string code right after a clear", {{256, 9}, {258, 9}, {257, 9}}, 4, true, {},
       "LZW code 258 after a clear code is not a byte"},
      {"table full without a clear", overfull, 5000, true, {}, "LZW table full at code 0 and no clear code came"},
      {"no opening clear", {{65, 9}, {66, 9}, {258, 9}, {257, 9}}, 4, false, {65, 66, 65, 66}},
  };
  for (const Case& c : cases) {
    MsbCodeWriter w;
    for (auto [code, bits] : c.codes) w.Put(code, bits);
    const std::vector<uint8_t> strip = w.Bytes();
    bool failed = false;
    std::string failure;
    const std::vector<uint8_t> out = DecodeRows(strip, c.rowLength, 1, &failed, &failure);
    EXPECT_EQ(failed, c.fails) << c.name;
    EXPECT_EQ(failure, c.failure) << c.name;
    if (!c.fails) {
      EXPECT_EQ(out, c.expect) << c.name;
    }
  }
}

TEST(TiffLzw, RowsCarryOverflowIntoTheNextRow) {
  // One string code crossing a row boundary: "ABAB" over rows of 3.
  MsbCodeWriter w;
  // Decodes to 65, 66, 65, 66, 66. The first row ends in the middle of string 258, whose second
  // byte has to be held back for the next row.
  for (auto [code, bits] : std::vector<std::pair<int, int>>{{256, 9}, {65, 9}, {66, 9}, {258, 9}, {66, 9}, {257, 9}})
    w.Put(code, bits);
  bool failed = false;
  const std::vector<uint8_t> rows = DecodeRows(w.Bytes(), 3, 2, &failed);
  EXPECT_FALSE(failed);
  // What the data does not deliver is zero.
  EXPECT_EQ(rows, (std::vector<uint8_t>{65, 66, 65, 66, 66, 0}));
}

// Strips written by libtiff (through ImageMagick) decode to the raw pixels.
TEST(TiffLzw, DecodesLibtiffStrips) {
  if (!test::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  const std::string tif = dir.File("p.tif"), raw = dir.File("p.gray");
  // Predictor 1 means that the pixels are stored without differencing, and 40 rows per strip put
  // the picture in a single strip. The raw copy is made from the TIFF itself, so both describe the
  // same pixels.
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 300x40 plasma:fractal -seed 4 -colorspace gray -depth 8 "
                             "-compress lzw -define tiff:predictor=1 -define tiff:rows-per-strip=40 " + test::Quote(tif) +
                             " && /usr/bin/convert " + test::Quote(tif) + " -depth 8 gray:" + test::Quote(raw)),
            0);
  const std::vector<uint8_t> file = test::ReadFileBytes(tif);
  const std::vector<uint8_t> pixels = test::ReadFileBytes(raw);
  ASSERT_EQ(pixels.size(), 300u * 40u);
  ASSERT_EQ(file[0], 'I');
  auto u16 = [&](size_t at) { return uint32_t(file[at] | (file[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  const size_t ifd = u32(4);
  uint32_t offset = 0, count = 0, compression = 0;
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    // The directory begins with a 2-byte count, followed by entries of 12 bytes.
    const size_t e = ifd + 2 + 12 * i;
    const uint32_t tag = u16(e), type = u16(e + 2);
    // Type 3 is a 16-bit value held in the first two bytes of the value field; the other types are
    // read as 32 bits.
    const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 259) compression = value;
    // With one strip the field holds the offset itself. With several it would point to a list of
    // offsets.
    if (tag == 273) offset = value;
    if (tag == 279) count = value;
  }
  ASSERT_EQ(compression, 5u);
  // Checked before the strip is cut out, since a range past the end of the file would be undefined
  // behaviour.
  ASSERT_LE(size_t(offset) + count, file.size());
  const std::vector<uint8_t> strip(file.begin() + offset, file.begin() + offset + count);
  bool failed = false;
  EXPECT_EQ(DecodeRows(strip, 300, 40, &failed), pixels);
  EXPECT_FALSE(failed);
}

// Our strips inside a minimal grey TIFF decode with libtiff (through ImageMagick).
TEST(TiffLzw, LibtiffDecodesOurStrips) {
  if (!test::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
  const int w = 257, h = 64;
  std::vector<uint8_t> pixels(size_t(w) * h);
  std::mt19937 rng(9);
  // Every seventh byte is noise and the others form a gradient, so strings both repeat and break
  // off. The gradient peaks at 63 * 3 + 16 = 205 and fits a byte.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (i % 7 == 0) ? uint8_t(rng()) : uint8_t((i / w) * 3 + (i % w) / 16);
  const std::vector<uint8_t> strip = EncodeChunked(pixels, size_t(w));

  std::vector<uint8_t> tif{'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) { tif.push_back(uint8_t(v)); tif.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  // The strip follows the header, entry count, entries and next-directory offset: 8 + 2 + 108 + 4
  // = 122. The number of entry calls below must stay equal to entries, or dataAt points to the
  // wrong place.
  const uint32_t entries = 9, dataAt = 8 + 2 + entries * 12 + 4;
  put16(entries);
  // Writes 12 bytes with a count of 1. A 16-bit value takes the first half of the value field and
  // zeros fill the rest.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put16(tag); put16(type); put32(1);
    if (type == 3) { put16(value); put16(0); } else { put32(value); }
  };
  // TIFF wants the tags in ascending order, so a new entry has to go in at its place.
  entry(256, 4, w);
  entry(257, 4, h);
  entry(258, 3, 8);
  entry(259, 3, 5);  // LZW
  entry(262, 3, 1);  // black is zero
  entry(273, 4, dataAt);
  entry(277, 3, 1);
  entry(278, 4, h);
  entry(279, 4, uint32_t(strip.size()));
  // Offset of the next directory; 0 ends the chain. The strip comes right after it, at dataAt.
  put32(0);
  tif.insert(tif.end(), strip.begin(), strip.end());

  test::TempDir dir;
  test::WriteFileBytes(dir.File("ours.tif"), tif);
  ASSERT_EQ(test::RunCommand("/usr/bin/convert " + test::Quote(dir.File("ours.tif")) + " -depth 8 gray:" +
                             test::Quote(dir.File("ours.gray")) + " 2>/dev/null"),
            0);
  EXPECT_EQ(test::ReadFileBytes(dir.File("ours.gray")), pixels);
}

}  // namespace
}  // namespace velmora
