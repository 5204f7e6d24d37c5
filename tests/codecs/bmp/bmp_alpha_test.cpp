// Alpha masks of 16- and 32-bit bitmaps: the alpha field of each pixel becomes the
// transparency mask, spread over 0..255; pixels whose alpha is 0 everywhere are opaque.
#include <gtest/gtest.h>

#include "codecs/bmp/bmp_codec.h"
#include "support/decode_support.h"

namespace velmora {
namespace {

void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A one-row bit-field bitmap with a version 4 header (masks at offset 40).
std::vector<uint8_t> Row(int bits, const uint32_t masks[4], const std::vector<uint32_t>& pixels) {
  const int width = int(pixels.size());
  const uint32_t rowBytes = uint32_t((width * bits / 8 + 3) / 4 * 4);
  const uint32_t at = 14 + 108;
  std::vector<uint8_t> b = {'B', 'M'};
  PutLe(b, at + rowBytes, 4);
  PutLe(b, 0, 4);
  PutLe(b, at, 4);
  PutLe(b, 108, 4);
  PutLe(b, uint32_t(width), 4);
  PutLe(b, 1, 4);
  PutLe(b, 1, 2);
  PutLe(b, uint32_t(bits), 2);
  PutLe(b, 3, 4);  // bit fields
  PutLe(b, rowBytes, 4);
  for (int i = 0; i < 4; ++i) PutLe(b, 0, 4);
  for (int i = 0; i < 4; ++i) PutLe(b, masks[i], 4);
  b.resize(at, 0);
  for (uint32_t p : pixels) PutLe(b, p, bits / 8);
  b.resize(at + rowBytes, 0);
  return b;
}

TEST(BmpAlpha, AlphaFieldsBecomeTheMask) {
  const uint32_t a1[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
  const uint32_t a4[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
  const uint32_t a8[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  const uint32_t a8low[4] = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
  struct Case {
    const char* name;
    int bits;
    const uint32_t* masks;
    std::vector<uint32_t> pixels;
    std::vector<int> alpha;  // -1: no mask at all
  } const cases[] = {
      {"1-bit alpha", 16, a1, {0x8000 | 0x7FFF, 0x1234, 0x8000}, {255, 0, 255}},
      {"4-bit alpha", 16, a4, {0xF123, 0x8123, 0x0123}, {255, 136, 0}},
      {"8-bit alpha, top byte", 32, a8, {0xFF102030, 0x80102030, 0x00102030}, {255, 128, 0}},
      {"8-bit alpha, low byte", 32, a8low, {0x102030FF, 0x10203040, 0x10203000}, {255, 64, 0}},
      {"alpha 0 everywhere", 32, a8, {0x00102030, 0x00405060}, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Decoded d;
    test::DecodeOptions options;
    options.applyMask = false;
    test::DecodeBytes(BmpFormatRead, Row(c.bits, c.masks, c.pixels), d, options);
    ASSERT_FALSE(d.aborting) << d.reason;
    if (c.alpha[0] < 0) {
      EXPECT_FALSE(d.mask);
      continue;
    }
    ASSERT_TRUE(d.mask);
    for (size_t x = 0; x < c.alpha.size(); ++x) EXPECT_EQ(d.mask->GetMaskPixel(int(x), 0), c.alpha[x]) << x;
  }
  // The colours are those of the fields, alpha or not.
  test::Decoded d;
  test::DecodeBytes(BmpFormatRead, Row(32, a8low, {0x102030FF}), d);
  ASSERT_FALSE(d.aborting);
  const uint8_t* p = d.image.ScanLine(0);
  EXPECT_EQ(p[0], 0x30);  // blue
  EXPECT_EQ(p[1], 0x20);
  EXPECT_EQ(p[2], 0x10);
}

}  // namespace
}  // namespace velmora
