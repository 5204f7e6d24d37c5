#include "codecs/lzw/giflzw.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imageio/iestream.h"

namespace velmora {
namespace {

// Packs codes least significant bit first into GIF sub-blocks behind a minimum code size.
class GifCodeWriter {
 public:
  void Put(int code, int bits) {
    acc_ |= uint64_t(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      bytes_.push_back(uint8_t(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  std::vector<uint8_t> Stream(int minCodeSize) {
    if (count_ > 0) bytes_.push_back(uint8_t(acc_));
    count_ = 0;
    std::vector<uint8_t> out{uint8_t(minCodeSize)};
    for (size_t at = 0; at < bytes_.size(); at += 255) {
      const size_t n = std::min<size_t>(255, bytes_.size() - at);
      out.push_back(uint8_t(n));
      out.insert(out.end(), bytes_.begin() + long(at), bytes_.begin() + long(at + n));
    }
    out.push_back(0);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Reads the codes of an encoded frame back with the decoder's width rules, for checks
// on what the encoder emitted.
std::vector<int> GifCodesOf(const std::vector<uint8_t>& stream) {
  const int m = stream[0];
  std::vector<uint8_t> data;
  size_t p = 1;
  while (p < stream.size() && stream[p] != 0) {
    data.insert(data.end(), stream.begin() + long(p + 1), stream.begin() + long(p + 1 + stream[p]));
    p += stream[p] + 1;
  }
  std::vector<int> codes;
  const int clear = 1 << m, end = clear + 1;
  int width = m + 1, next = end + 1;
  bool first = true;
  uint64_t acc = 0;
  int count = 0;
  size_t at = 0;
  for (;;) {
    while (count < width && at < data.size()) {
      acc |= uint64_t(data[at++]) << count;
      count += 8;
    }
    if (count < width) break;
    const int code = int(acc & ((1u << width) - 1));
    acc >>= width;
    count -= width;
    codes.push_back(code);
    if (code == end) break;
    if (code == clear) {
      width = m + 1;
      next = end + 1;
      first = true;
      continue;
    }
    if (!first && next < 4096) {
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
    first = false;
  }
  return codes;
}

std::vector<uint8_t> Encode(int w, int h, int bits, const std::vector<uint8_t>& pixels, bool interlaced) {
  TIEMemoryStream out;
  GifLzwEncode(out, w, h, bits, pixels.data(), interlaced);
  return out.Data();
}

TEST(GifLzw, RoundTripsRandomPixelsOfManyShapes) {
  struct Case { int w, h, bits; bool interlaced; };
  const Case cases[] = {
      {1, 1, 8, false},   {1, 1, 1, true},     {2, 3, 2, false},   {7, 9, 3, true},
      {64, 1, 4, false},  {1, 64, 5, true},    {100, 100, 8, false}, {257, 13, 6, true},
      {640, 480, 8, false}, {333, 211, 1, true}, {1000, 50, 7, false},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    std::vector<uint8_t> px(size_t(c.w) * c.h);
    // Random pixels with runs, so long strings and table clears both occur.
    for (size_t i = 0; i < px.size(); ++i)
      px[i] = (rng() % 4 == 0 && i > 0) ? px[i - 1] : uint8_t(rng() & ((1 << c.bits) - 1));
    std::vector<uint8_t> encoded = Encode(c.w, c.h, c.bits, px, c.interlaced);
    encoded.push_back(0x3B);  // the trailer must stay unread
    TIEMemoryStream in(encoded);
    std::vector<uint8_t> back(px.size(), 0xEE);
    GifLzwDecode(in, c.w, c.h, back.data(), c.interlaced);
    EXPECT_EQ(in.Position(), int64_t(encoded.size()) - 1) << c.w << "x" << c.h;
    EXPECT_EQ(back, px) << c.w << "x" << c.h << " bits " << c.bits;
  }
}

TEST(GifLzw, EncoderCodeStreams) {
  // 1 x 1 frame: clear, the pixel, end.
  std::vector<uint8_t> one = Encode(1, 1, 8, {200}, false);
  EXPECT_EQ(one[0], 8);
  EXPECT_EQ(GifCodesOf(one), (std::vector<int>{256, 200, 257}));

  // 1 bit per pixel: minimum code size 2, so the first codes are 3 bits wide.
  std::vector<uint8_t> bw = Encode(4, 1, 1, {1, 0, 1, 1}, false);
  EXPECT_EQ(bw[0], 2);
  ASSERT_GE(bw.size(), 3u);
  EXPECT_EQ(bw[2] & 0x07, 4);         // clear code in the first 3 bits
  EXPECT_EQ((bw[2] >> 3) & 0x07, 1);  // then the first pixel, also 3 bits
  EXPECT_EQ(GifCodesOf(bw), (std::vector<int>{4, 1, 0, 1, 1, 5}));

  // Sub-blocks are 254 bytes long, the last one shorter.
  std::vector<uint8_t> px(20000);
  std::mt19937 rng(3);
  for (auto& p : px) p = uint8_t(rng());
  std::vector<uint8_t> big = Encode(200, 100, 8, px, false);
  EXPECT_EQ(big[1], 254);
  EXPECT_EQ(big[1 + 255], 254);
  EXPECT_EQ(big.back(), 0);

  // Random 8-bit data fills the table: the encoder clears and stays within 12 bits.
  const std::vector<int> codes = GifCodesOf(big);
  int clears = 0;
  for (int c : codes) {
    EXPECT_LT(c, 4096);
    clears += c == 256;
  }
  EXPECT_GE(clears, 2);
  EXPECT_EQ(codes.back(), 257);
}

TEST(GifLzw, InterlacedRowsOfHeightsOneToEight) {
  // Storage order of the rows, pass by pass.
  const std::vector<std::vector<int>> order = {
      {0}, {0, 1}, {0, 2, 1}, {0, 2, 1, 3}, {0, 4, 2, 1, 3}, {0, 4, 2, 1, 3, 5},
      {0, 4, 2, 6, 1, 3, 5}, {0, 4, 2, 6, 1, 3, 5, 7}};
  const int w = 3;
  for (int h = 1; h <= 8; ++h) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[size_t(y * w + x)] = uint8_t(y * 16 + x);
    const std::vector<uint8_t> inter = Encode(w, h, 8, px, true);
    // Decoded as interlaced: the same rows as a plain frame.
    TIEMemoryStream in(inter);
    std::vector<uint8_t> back(px.size(), 0xEE);
    GifLzwDecode(in, w, h, back.data(), true);
    EXPECT_EQ(back, px) << "height " << h;
    // Decoded as plain: the rows come out in storage order.
    TIEMemoryStream raw(inter);
    std::vector<uint8_t> stored(px.size(), 0xEE);
    GifLzwDecode(raw, w, h, stored.data(), false);
    for (int i = 0; i < h; ++i)
      EXPECT_EQ(stored[size_t(i * w)], uint8_t(order[size_t(h - 1)][size_t(i)] * 16)) << h << " row " << i;
    // And the walker used by both visits the same order.
    TGifInterlaceWalk walk(h);
    for (int i = 0; i < h; ++i, walk.Next()) EXPECT_EQ(walk.Row(), order[size_t(h - 1)][size_t(i)]);
    EXPECT_EQ(walk.Row(), h);
  }
}

TEST(GifLzw, DecoderOutcomes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    int width;
    bool fails;
    std::vector<uint8_t> expectPrefix;  // first pixels expected (when it does not fail)
    const char* failure = "";           // what the decoder names as the fault
  };
  auto codes = [](int m, std::vector<std::pair<int, int>> list) {
    GifCodeWriter w;
    for (auto [code, bits] : list) w.Put(code, bits);
    return w.Stream(m);
  };
  std::vector<uint8_t> fullThenClear;
  {
    GifCodeWriter w;
    w.Put(4, 3);
    int width = 3, next = 6;
    w.Put(0, width);
    while (next < 4096) {
      w.Put(0, width);
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
    w.Put(4, 12);  // clear right after the table filled
    w.Put(3, 3);
    w.Put(5, 3);
    fullThenClear = w.Stream(2);
  }
  std::vector<uint8_t> fullThenLiteral;
  {
    GifCodeWriter w;
    w.Put(4, 3);
    int width = 3, next = 6;
    w.Put(0, width);
    while (next < 4096) {
      w.Put(0, width);
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
    w.Put(3, 12);  // a deferred clear: the encoder goes on with the full table
    w.Put(5, 12);
    fullThenLiteral = w.Stream(2);
  }
  std::vector<uint8_t> filled(4091, 0);
  filled.push_back(3);

  const Case cases[] = {
      {"min code size 1", codes(1, {{2, 2}, {1, 2}, {3, 2}}), 4, true, {}, "LZW minimum code size 1 outside 2 to 9"},
      {"min code size 10", codes(10, {{1024, 11}, {1, 11}, {1025, 11}}), 4, true, {},
       "LZW minimum code size 10 outside 2 to 9"},
      {"min code size 0", std::vector<uint8_t>{0, 1, 0, 0}, 4, true, {}, "LZW minimum code size 0 outside 2 to 9"},
      {"first code not a clear", codes(2, {{1, 3}, {1, 3}, {6, 3}, {5, 4}}), 4, false, {1, 1, 1, 1}},
      {"end right after clear with data left", codes(2, {{4, 3}, {5, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}}), 4, true,
       {}, "LZW end code right after a clear code, before the data ends"},
      {"code above next code", codes(2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}), 4, true, {},
       "LZW code 7 before the table holds it (next code 6)"},
      {"clear then end only", codes(2, {{4, 3}, {5, 3}}), 4, false, {0xEE, 0xEE}},
      {"table full then clear", fullThenClear, 8192, false, filled},
      {"table full then another code", fullThenLiteral, 8192, false, filled},
      {"data ends early", codes(7, {{128, 8}, {1, 8}, {2, 8}}), 6, false, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE}},
      // The last byte holds a whole code and the end code: both are read.
      {"codes within the last byte", codes(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}), 4, false, {1, 2, 3, 0xEE}},
      {"KwKwK code", codes(2, {{4, 3}, {2, 3}, {6, 3}, {5, 3}}), 3, false, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.stream;
    bytes.push_back(0x3B);
    // The form that says why gives the same pixels and position, and the fault.
    TIEMemoryStream why(bytes);
    std::vector<uint8_t> whyPx(size_t(c.width), 0xEE);
    std::string failure;
    EXPECT_EQ(GifLzwDecodeFrame(why, c.width, 1, whyPx.data(), false, &failure), !c.fails) << c.name;
    EXPECT_EQ(failure, c.failure) << c.name;

    TIEMemoryStream in(bytes);
    in.SetPosition(0);
    std::vector<uint8_t> px(size_t(c.width), 0xEE);
    GifLzwDecode(in, c.width, 1, px.data(), false);
    EXPECT_EQ(why.Position(), in.Position()) << c.name;
    EXPECT_EQ(whyPx, px) << c.name;
    if (c.fails) {
      EXPECT_EQ(in.Position(), 0) << c.name;
      continue;
    }
    EXPECT_EQ(in.Position(), int64_t(bytes.size()) - 1) << c.name;
    ASSERT_GE(px.size(), c.expectPrefix.size()) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + long(c.expectPrefix.size())), c.expectPrefix)
        << c.name;
  }
}

TEST(GifLzw, EmptyDataMovesTheStreamWithoutTouchingPixels) {
  const std::vector<uint8_t> bytes{2, 0, 0x3B};
  TIEMemoryStream in(bytes);
  std::vector<uint8_t> px(4, 0xEE);
  GifLzwDecode(in, 2, 2, px.data(), false);
  EXPECT_EQ(in.Position(), 2);
  EXPECT_EQ(px, std::vector<uint8_t>(4, 0xEE));
}

}  // namespace
}  // namespace velmora
