// Fax row coders: exact codes for known rows, round trips through libtiff in both
// directions on a document-like A4 page, and decoders fed damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codecs/ccitt/tifccitt.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;
using test::RunCommand;
using test::TempDir;

// A bilevel page, rows of (width + 7) / 8 bytes, 1 = black (the encoders' convention).
struct Page {
  int width = 0, height = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> bits;
  uint8_t* Row(int y) { return bits.data() + size_t(y) * rowBytes; }
  const uint8_t* Row(int y) const { return bits.data() + size_t(y) * rowBytes; }
  void Set(int x, int y) { Row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7)); }
  void Box(int x0, int y0, int x1, int y1) {
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) Set(x, y);
  }
};

Page MakePage(int width, int height) {
  Page p;
  p.width = width;
  p.height = height;
  p.rowBytes = size_t(width + 7) / 8;
  p.bits.assign(p.rowBytes * size_t(height), 0);
  return p;
}

// Text-like lines of glyphs built from 3 x 3 pixel cells, rules, a filled box, stray dots
// and a run that starts at the very first pixel.
Page MakeDocument(int width, int height) {
  Page p = MakePage(width, height);
  std::mt19937 rng(1234);
  int y = 150;
  while (y + 40 < height - 150) {
    int x = 120 + int(rng() % 40);
    while (x + 20 < width - 120) {
      int word = 2 + int(rng() % 8);
      for (int c = 0; c < word && x + 20 < width - 120; ++c, x += 20)
        for (int gy = 0; gy < 8; ++gy)
          for (int gx = 0; gx < 6; ++gx)
            if (rng() % 3 == 0) p.Box(x + gx * 3, y + gy * 3, x + gx * 3 + 3, y + gy * 3 + 3);
      x += 20 + int(rng() % 30);
    }
    y += 40 + ((rng() % 7 == 0) ? 60 : 0);
    if (rng() % 11 == 0) {
      p.Box(100, y, width - 100, y + 3);
      y += 20;
    }
  }
  p.Box(width / 3, height - 140, width / 3 + 500, height - 60);
  p.Box(0, 10, width, 12);
  p.Box(0, 20, 1, 30);
  for (int i = 0; i < 200; ++i) p.Set(int(rng() % uint32_t(width)), int(rng() % uint32_t(height)));
  return p;
}

// ---- minimal single-strip TIFF files for the libtiff tools --------------------------------

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// 1-bit WhiteIsZero page with one strip of `data`.
std::vector<uint8_t> WrapStrip(int width, int height, int compression, int fillOrder, int t4Options,
                               const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f{'I', 'I', 42, 0};
  Put32(f, 8);
  struct E { uint16_t tag, type; uint32_t value; };
  const uint32_t dataAt = 8 + 2 + 12 * 12 + 4;  // room for up to 12 entries
  std::vector<E> e = {{256, 4, uint32_t(width)}, {257, 4, uint32_t(height)}, {258, 3, 1},
                      {259, 3, uint32_t(compression)}, {262, 3, 0}, {266, 3, uint32_t(fillOrder)},
                      {273, 4, dataAt}, {277, 3, 1}, {278, 4, uint32_t(height)},
                      {279, 4, uint32_t(data.size())}, {284, 3, 1}};
  if (compression == 3) e.push_back({292, 4, uint32_t(t4Options)});
  Put16(f, uint32_t(e.size()));
  for (const E& x : e) {
    Put16(f, x.tag);
    Put16(f, x.type);
    Put32(f, 1);
    if (x.type == 3) {
      Put16(f, x.value);
      Put16(f, 0);
    } else {
      Put32(f, x.value);
    }
  }
  Put32(f, 0);
  f.resize(dataAt, 0);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

uint32_t Get(const std::vector<uint8_t>& f, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | f.at(at + size_t(i));
  return v;
}

// The one strip of a little-endian single-strip file written by tiffcp.
struct StripFile {
  std::vector<uint8_t> data;
  int fillOrder = 1, photometric = 0;
  uint32_t t4 = 0;
};
StripFile ReadStrip(const std::vector<uint8_t>& f) {
  StripFile s;
  uint32_t ifd = Get(f, 4, 4);
  uint32_t n = Get(f, ifd, 2);
  uint32_t offset = 0, count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    size_t e = ifd + 2 + i * 12;
    uint32_t tag = Get(f, e, 2), type = Get(f, e + 2, 2);
    uint32_t v = type == 3 ? Get(f, e + 8, 2) : Get(f, e + 8, 4);
    if (tag == 273) offset = v;
    if (tag == 279) count = v;
    if (tag == 266) s.fillOrder = int(v);
    if (tag == 262) s.photometric = int(v);
    if (tag == 292) s.t4 = v;
  }
  s.data.assign(f.begin() + offset, f.begin() + offset + count);
  return s;
}

// ---- our coders over whole pages ------------------------------------------------------------

enum class Coding { Huffman, G3OneD, G3TwoD, G4 };

std::vector<uint8_t> EncodePage(const Page& p, Coding coding) {
  TIEMemoryStream out;
  bool abort = false;
  int pendingBits = 0;
  uint8_t pendingByte = 0;
  std::vector<uint8_t> ref;
  for (int y = 0; y <= p.height; ++y) {
    const uint8_t* row = y < p.height ? p.Row(y) : nullptr;
    switch (coding) {
      case Coding::Huffman: EncodeHuffmanRow(row, p.width, out, abort); break;
      case Coding::G3OneD: EncodeG3Row1D(row, p.width, out, abort, pendingBits, pendingByte); break;
      case Coding::G3TwoD: EncodeG3Row2D(row, p.width, out, abort, ref, pendingBits, pendingByte); break;
      case Coding::G4: EncodeG4Row(row, p.width, out, abort, ref, pendingBits, pendingByte); break;
    }
  }
  EXPECT_FALSE(abort);
  EXPECT_EQ(pendingBits, 0);
  return out.Data();
}

// Decodes a strip into a page in the encoders' convention (1 = black).
Page DecodePage(const std::vector<uint8_t>& data, int width, int height, Coding coding, int fillOrder,
                bool fillBits = false) {
  Page p = MakePage(width, height);
  std::vector<uint8_t> row(p.rowBytes), ref(p.rowBytes, 0xFF);
  TCcittDecodeState state;
  int64_t pos = 0;
  const int64_t n = int64_t(data.size());
  for (int y = 0; y < height; ++y) {
    switch (coding) {
      case Coding::Huffman:
        pos += DecodeHuffmanRow(row.data(), data.data() + pos, n - pos, width, fillOrder);
        break;
      case Coding::G3OneD:
        pos = DecodeG3Row1D(row.data(), data.data(), n, width, fillOrder, pos);
        break;
      case Coding::G3TwoD:
      case Coding::G4:
        pos = DecodeRow2D(row.data(), data.data(), n, fillBits, fillOrder, pos, ref.data(), width, &state);
        break;
    }
    for (size_t i = 0; i < p.rowBytes; ++i) p.Row(y)[i] = uint8_t(~row[i]);
    if (width % 8) p.Row(y)[p.rowBytes - 1] &= uint8_t(0xFF << (8 - width % 8));
  }
  return p;
}

// First row that differs, or -1.
int FirstDifferentRow(const Page& a, const Page& b) {
  if (a.width != b.width || a.height != b.height) return -2;
  for (int y = 0; y < a.height; ++y)
    if (std::memcmp(a.Row(y), b.Row(y), a.rowBytes) != 0) return y;
  return -1;
}

std::vector<uint8_t> RawPage(const Page& p) { return p.bits; }

bool HaveLibtiffTools() { return test::HaveTool("tiffcp"); }

// ---- exact codes ------------------------------------------------------------------------------

struct KnownRow {
  const char* name;
  Coding coding;
  int width;
  std::vector<std::pair<int, int>> blackRuns;  // [from, to)
  std::vector<uint8_t> expected;
};

TEST(CcittCodes, KnownRowsEncodeToTheirCodes) {
  const std::vector<KnownRow> cases = {
      // make-up 1728 (010011011) + terminating 0 (00110101), padded
      {"white A4 row, Modified Huffman", Coding::Huffman, 1728, {}, {0x4D, 0x9A, 0x80}},
      // extended make-up 2560 (000000011111) + white 40 (00101001)
      {"white run of 2600", Coding::Huffman, 2600, {}, {0x01, 0xF2, 0x90}},
      // white 0 (00110101), black 8 (000101), padded
      {"one black byte", Coding::Huffman, 8, {{0, 8}}, {0x35, 0x14}},
      // V0, then EOFB: two EOLs, padded to whole bytes
      {"white row of 8, Group 4", Coding::G4, 8, {}, {0x80, 0x08, 0x00, 0x80}},
      // EOL, tag 1, white 8 (10011); then the closing EOL; padded
      {"white row of 8, Group 3 2-D", Coding::G3TwoD, 8, {}, {0x00, 0x1C, 0xC0, 0x04}},
  };
  for (const KnownRow& c : cases) {
    Page p = MakePage(c.width, 1);
    for (auto [from, to] : c.blackRuns) p.Box(from, 0, to, 1);
    EXPECT_EQ(EncodePage(p, c.coding), c.expected) << c.name;
  }
}

TEST(CcittCodes, LeadingEolsAreSkipped) {
  Page page = MakeDocument(300, 40);
  std::vector<uint8_t> data = EncodePage(page, Coding::G3OneD);
  // Three byte-aligned EOLs in front of the first row's own EOL.
  std::vector<uint8_t> prefixed = {0x00, 0x10, 0x01, 0x00, 0x10, 0x01};
  prefixed.insert(prefixed.end(), data.begin(), data.end());
  EXPECT_EQ(FirstDifferentRow(DecodePage(prefixed, 300, 40, Coding::G3OneD, 1), page), -1);
}

TEST(CcittCodes, FillOrderTwoDecodesLikeReversedBits) {
  Page page = MakeDocument(500, 60);
  for (Coding coding : {Coding::Huffman, Coding::G3OneD, Coding::G3TwoD, Coding::G4}) {
    std::vector<uint8_t> data = EncodePage(page, coding);
    for (uint8_t& b : data) {
      uint8_t r = 0;
      for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r |= uint8_t(0x80 >> i);
      b = r;
    }
    EXPECT_EQ(FirstDifferentRow(DecodePage(data, 500, 60, coding, 2), page), -1) << int(coding);
  }
}

TEST(CcittCodes, OwnRoundTripOnOddWidthsAndLongRuns) {
  // Widths that are no multiple of 8, and runs above the 2560 make-up code.
  for (int width : {1, 7, 13, 1729, 2561, 6000}) {
    Page page = MakePage(width, 9);
    page.Box(0, 1, width, 2);
    page.Box(width / 2, 3, width, 4);
    page.Box(0, 5, 1, 6);
    page.Box(width - 1, 6, width, 7);
    for (int x = 0; x < width; x += 2) page.Set(x, 7);
    for (Coding coding : {Coding::Huffman, Coding::G3OneD, Coding::G3TwoD, Coding::G4}) {
      std::vector<uint8_t> data = EncodePage(page, coding);
      EXPECT_EQ(FirstDifferentRow(DecodePage(data, width, 9, coding, 1), page), -1)
          << "width " << width << " coding " << int(coding);
    }
  }
}

TEST(CcittCodes, WriteShortfallSetsAbort) {
  Page page = MakeDocument(800, 100);
  test::FailingStream out(50);
  bool abort = false;
  std::vector<uint8_t> ref;
  int bits = 0;
  uint8_t byte = 0;
  for (int y = 0; y < page.height && !abort; ++y) EncodeG4Row(page.Row(y), page.width, out, abort, ref, bits, byte);
  EXPECT_TRUE(abort);
}

// Bits from text, most significant first, zero-padded to whole bytes.
std::vector<uint8_t> BitsFrom(const std::string& text) {
  std::vector<uint8_t> out((text.size() + 7) / 8, 0);
  size_t n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (c == '1') out[n / 8] |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  out.resize((n + 7) / 8);
  return out;
}

// Some encoders emit a horizontal mode with two runs of 0 at the start of a row; the
// empty runs are changing elements of that row, so a pass at the start of the next row
// ends at pixel 0, not at the row's first real change.
TEST(CcittCodes, ZeroLengthRunsAreChangingElements) {
  const int width = 16;
  const std::string rows =
      // row 0: H(w0, b0), H(w4, b4), V0: white 4, black 4, white 8
      "001 00110101 0000110111  001 1011 011  1"
      // row 1: P (b1 = b2 = 0), H(w2, b1), then V0 V0 V0 against 4, 8 and the end
      "0001  001 0111 010  1 1 1";
  std::vector<uint8_t> data = BitsFrom(rows);
  Page decoded = DecodePage(data, width, 2, Coding::G4, 1);
  Page expected = MakePage(width, 2);
  expected.Box(4, 0, 8, 1);
  expected.Box(2, 1, 3, 1 + 1);
  expected.Box(4, 1, 8, 2);
  EXPECT_EQ(FirstDifferentRow(decoded, expected), -1);
  if (!HaveLibtiffTools()) return;
  // libtiff reads the same bits the same way.
  TempDir dir;
  test::WriteFileBytes(dir.File("z.tif"), WrapStrip(width, 2, 4, 1, 0, data));
  ASSERT_EQ(RunCommand("tiffcp -c none " + Quote(dir.File("z.tif")) + " " + Quote(dir.File("p.tif")) + " 2>/dev/null"), 0);
  Page theirs = MakePage(width, 2);
  theirs.bits = ReadStrip(test::ReadFileBytes(dir.File("p.tif"))).data;
  EXPECT_EQ(FirstDifferentRow(theirs, expected), -1);
}

TEST(CcittCodes, UncompressedPixelsInsideATwoDimensionalRow) {
  const int width = 16;
  const std::string rows =
      // row 0: H(w3, b2); extension to uncompressed mode; "001" two white pixels and a black
      // one; "0000001" leaves the mode with no more pixels, tag 0: white goes on; V0 to the end
      "001 1000 11  0000001 111  001  0000001 0  1"
      // row 1: V0 five times copies row 0, whose changes come from its pixels
      "1 1 1 1 1";
  Page decoded = DecodePage(BitsFrom(rows), width, 2, Coding::G4, 1);
  Page expected = MakePage(width, 2);
  expected.Box(3, 0, 5, 2);
  expected.Box(7, 0, 8, 2);
  EXPECT_EQ(FirstDifferentRow(decoded, expected), -1);
}

// ---- libtiff in both directions on an A4 page at 300 dpi -----------------------------------------

struct LibtiffCase {
  const char* name;
  const char* tiffcpOptions;
  Coding coding;
};

const LibtiffCase kLibtiffCases[] = {
    {"g3 1-D", "-c g3:1d", Coding::G3OneD},
    {"g3 1-D fill", "-c g3:1d:fill", Coding::G3OneD},
    {"g3 2-D", "-c g3:2d", Coding::G3TwoD},
    {"g3 2-D fill", "-c g3:2d:fill", Coding::G3TwoD},
    {"g4", "-c g4", Coding::G4},
    {"g3 2-D lsb2msb", "-c g3:2d -f lsb2msb", Coding::G3TwoD},
    {"g4 lsb2msb", "-c g4 -f lsb2msb", Coding::G4},
};

class CcittLibtiff : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { page_ = new Page(MakeDocument(2480, 3508)); }
  static void TearDownTestSuite() { delete page_; }
  static Page* page_;
  TempDir dir_;
};
Page* CcittLibtiff::page_ = nullptr;

TEST_F(CcittLibtiff, WeDecodeWhatLibtiffEncodes) {
  if (!HaveLibtiffTools()) GTEST_SKIP() << "tiffcp not installed";
  const Page& page = *page_;
  test::WriteFileBytes(dir_.File("raw.tif"), WrapStrip(page.width, page.height, 1, 1, 0, RawPage(page)));
  for (const LibtiffCase& c : kLibtiffCases) {
    std::string out = dir_.File("coded.tif");
    ASSERT_EQ(RunCommand("tiffcp " + std::string(c.tiffcpOptions) + " -r 100000 " +
                         Quote(dir_.File("raw.tif")) + " " + Quote(out)), 0) << c.name;
    StripFile s = ReadStrip(test::ReadFileBytes(out));
    Page decoded = DecodePage(s.data, page.width, page.height, c.coding, s.fillOrder, (s.t4 & 4) != 0);
    EXPECT_EQ(FirstDifferentRow(decoded, page), -1) << c.name;
  }
}

TEST_F(CcittLibtiff, LibtiffDecodesWhatWeEncode) {
  if (!HaveLibtiffTools()) GTEST_SKIP() << "tiffcp not installed";
  const Page& page = *page_;
  struct Ours { const char* name; Coding coding; int compression, t4; };
  for (const Ours& c : {Ours{"huffman", Coding::Huffman, 2, 0}, Ours{"g3 1-D", Coding::G3OneD, 3, 0},
                        Ours{"g3 2-D", Coding::G3TwoD, 3, 1}, Ours{"g4", Coding::G4, 4, 0}}) {
    std::vector<uint8_t> data = EncodePage(page, c.coding);
    test::WriteFileBytes(dir_.File("ours.tif"), WrapStrip(page.width, page.height, c.compression, 1, c.t4, data));
    std::string plain = dir_.File("plain.tif");
    ASSERT_EQ(RunCommand("tiffcp -c none -r 100000 " + Quote(dir_.File("ours.tif")) + " " + Quote(plain) +
                         " 2>&1"), 0) << c.name;
    StripFile s = ReadStrip(test::ReadFileBytes(plain));
    Page decoded = MakePage(page.width, page.height);
    ASSERT_EQ(s.data.size(), decoded.bits.size()) << c.name;
    decoded.bits = s.data;
    EXPECT_EQ(FirstDifferentRow(decoded, page), -1) << c.name;
  }
}

// ---- damaged data -----------------------------------------------------------------------------------

TEST(CcittHostile, DecodersStayInsideTheirBuffersAndEnd) {
  std::mt19937 rng(99);
  const uint8_t kGuard = 0xA5;
  for (int round = 0; round < 300; ++round) {
    int width = 1 + int(rng() % 300);
    size_t rowBytes = size_t(width + 7) / 8;
    std::vector<uint8_t> data(rng() % 64);
    for (uint8_t& b : data) b = uint8_t(rng() % 4 == 0 ? 0 : rng());
    std::vector<uint8_t> row(rowBytes + 8, kGuard), ref(rowBytes + 8, kGuard);
    std::memset(ref.data(), 0xFF, rowBytes);
    const int64_t bits = int64_t(data.size()) * 8;
    int fill = 1 + int(rng() % 2);
    int64_t pos = 0, used = 0;
    for (int y = 0; y < 20; ++y) {
      switch (round % 3) {
        case 0: {
          int64_t n = DecodeHuffmanRow(row.data(), data.data() + used, int64_t(data.size()) - used, width, fill);
          ASSERT_GE(n, 0);
          used += n;
          ASSERT_LE(used, int64_t(data.size()));
          break;
        }
        case 1: {
          int64_t next = DecodeG3Row1D(row.data(), data.data(), int64_t(data.size()), width, fill, pos);
          ASSERT_GE(next, pos);
          pos = next;
          break;
        }
        default: {
          int64_t next = DecodeRow2D(row.data(), data.data(), int64_t(data.size()), y % 2 == 0, fill, pos,
                                     ref.data(), width);
          ASSERT_GE(next, pos);
          pos = next;
          break;
        }
      }
      ASSERT_LE(pos, bits);
      for (size_t i = rowBytes; i < row.size(); ++i) ASSERT_EQ(row[i], kGuard) << "row overrun, width " << width;
      for (size_t i = rowBytes; i < ref.size(); ++i) ASSERT_EQ(ref[i], kGuard) << "reference overrun";
    }
  }
}

TEST(CcittHostile, TruncatedStripsDecodeTheirStartAndStop) {
  Page page = MakeDocument(640, 200);
  for (Coding coding : {Coding::G3OneD, Coding::G3TwoD, Coding::G4}) {
    std::vector<uint8_t> data = EncodePage(page, coding);
    data.resize(data.size() / 2);
    Page decoded = DecodePage(data, page.width, page.height, coding, 1);
    // The rows coded in the first half come out intact; the rest is whatever remained.
    EXPECT_GT(FirstDifferentRow(decoded, page), 20) << int(coding);
  }
}

}  // namespace
}  // namespace velmora
