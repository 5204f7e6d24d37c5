/*
 * Checks the Ascii85 and run-length encoders both against exact expected output and by decoding
 * the result with decoders written here. The tests hand raw bytes to an encoder, which fills a
 * string or a vector, and compare the decoded copy with the input. The last test chains the two:
 * run-length output goes on into Ascii85 and must come back unchanged.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/ps/ps_encoders.h"

namespace velmora {
namespace {

// Independent decoders, so every encoding is checked by what it means, not only by bytes.
std::vector<uint8_t> DecodeRunLength(const std::vector<uint8_t>& coded, bool* sawEnd) {
  std::vector<uint8_t> out;
  *sawEnd = false;
  size_t i = 0;
  while (i < coded.size()) {
    const int n = coded[i++];
    // 128 is the end marker. sawEnd becomes true only if it is the last byte, so a missing marker
    // and bytes left after it both make a test fail.
    if (n == 128) {
      *sawEnd = i == coded.size();
      break;
    }
    if (n < 128) {
      // A count below 128 is followed by n + 1 literal bytes: 0 stands for one byte, 127 for 128.
      out.insert(out.end(), coded.begin() + std::ptrdiff_t(i), coded.begin() + std::ptrdiff_t(i + n + 1));
      i += size_t(n) + 1;
    } else {
      // Counts from 129 up repeat one byte 257 - n times: 129 gives 128 copies, 255 gives two.
      out.insert(out.end(), size_t(257 - n), coded[i++]);
    }
  }
  return out;
}

std::vector<uint8_t> DecodeAscii85(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t digits[5];
  int n = 0;
  auto flush = [&](int count) {
    // A short tail is padded with the highest digit, 84, to make up for the low digits the encoder
    // dropped. For "rr" (81, 81) this gives 4278608874, whose top byte is 255; padding with zeros
    // would give 254.
    for (int k = count; k < 5; ++k) digits[k] = 84;
    uint64_t v = 0;
    for (int k = 0; k < 5; ++k) v = v * 85 + digits[k];
    for (int k = 0; k < count - 1; ++k) out.push_back(uint8_t(v >> (24 - 8 * k)));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '~') break;
    if (c == '\r' || c == '\n') continue;
    if (c == 'z' && n == 0) {
      out.insert(out.end(), 4, 0);
      continue;
    }
    digits[n++] = uint32_t(c - 33);
    if (n == 5) {
      flush(5);
      n = 0;
    }
  }
  if (n > 0) flush(n);
  return out;
}

TEST(Ascii85, GroupsAndTails) {
  struct Case {
    std::vector<uint8_t> data;
    std::string expected;  // without the end marker
    int64_t groupChars;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, "z", 1},
      {{0, 0, 0, 1}, "!!!!\"", 5},
      {{0, 0, 0}, "!!!!", 4},             // a 3-byte tail writes 4 characters
      {{255}, "rr", 2},                   // 0xFF000000 -> s8W-! -> first two
      {{0, 0, 0, 0, 1}, "z!<", 3},        // a zero group, then a 1-byte tail
      {{'M', 'a', 'n', ' '}, "9jqo^", 5},
      {{}, "", 0},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(EncodeAscii85(c.data.data(), c.data.size(), out), c.groupChars);
    EXPECT_EQ(out, c.expected + "~>\r\n");
    EXPECT_EQ(DecodeAscii85(out), c.data);
  }
}

TEST(Ascii85, BreaksLinesAfterSeventyFourCharacters) {
  std::vector<uint8_t> data(400);
  // Neighbouring bytes differ by 37 modulo 256, so no group is all zeros and none shrinks to z:
  // 100 groups give exactly 500 characters.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 1);
  std::string out;
  const int64_t chars = EncodeAscii85(data.data(), data.size(), out);
  EXPECT_EQ(chars, 500);
  size_t start = 0;
  int lines = 0;
  while (start < out.size()) {
    const size_t end = out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = out.substr(start, end - start);
    if (line != "~>") {
      EXPECT_LE(line.size(), 79u);
      ++lines;
    }
    start = end + 2;
  }
  EXPECT_EQ(lines, 7);  // 75 characters (15 groups) per full line: 500 = 6 x 75 + 50
  EXPECT_EQ(DecodeAscii85(out), data);
}

TEST(RunLength, RunsLiteralsAndLimits) {
  struct Case {
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected;
  };
  std::vector<uint8_t> run128(128, 7), run129(129, 7), run130(130, 7);
  std::vector<uint8_t> literal129(129);
  for (size_t i = 0; i < literal129.size(); ++i) literal129[i] = uint8_t(i);
  std::vector<uint8_t> literal129Coded = {127};
  literal129Coded.insert(literal129Coded.end(), literal129.begin(), literal129.begin() + 128);
  // The last literal byte is itself 128, so the tail reads count 0, data byte 128, end marker 128.
  literal129Coded.insert(literal129Coded.end(), {0, 128, 128});
  const Case cases[] = {
      {{}, {128}},
      {{5}, {0, 5, 128}},
      {{5, 5}, {255, 5, 128}},
      {run128, {129, 7, 128}},
      {run129, {129, 7, 0, 7, 128}},
      {run130, {129, 7, 255, 7, 128}},
      // A literal ends with the first byte of the next equal pair.
      {{1, 2, 3, 3, 3}, {2, 1, 2, 3, 255, 3, 128}},
      {literal129, literal129Coded},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EncodeRunLength(c.data.data(), c.data.size(), out);
    EXPECT_EQ(out, c.expected);
    bool end = false;
    EXPECT_EQ(DecodeRunLength(out, &end), c.data);
    EXPECT_TRUE(end);
  }
}

TEST(RunLength, RandomDataRoundTrips) {
  std::mt19937 rng(11);
  for (int size : {1, 2, 3, 127, 128, 129, 255, 256, 1000, 4099}) {
    for (int alphabet : {2, 3, 256}) {
      std::vector<uint8_t> data(static_cast<size_t>(size));
      // Two or three symbols give many runs, 256 symbols mostly literals; several sizes sit right
      // at the 128-byte limit of a run or literal.
      for (auto& b : data) b = uint8_t(rng() % unsigned(alphabet));
      std::vector<uint8_t> coded;
      EncodeRunLength(data.data(), data.size(), coded);
      bool end = false;
      EXPECT_EQ(DecodeRunLength(coded, &end), data) << size << "/" << alphabet;
      EXPECT_TRUE(end);
      std::string text;
      EncodeAscii85(coded.data(), coded.size(), text);
      EXPECT_EQ(DecodeAscii85(text), coded);
    }
  }
}

}  // namespace
}  // namespace velmora
