// The reader on small hand-made files: page walking, layouts, damaged structures; the
// Exif block; the writer's own rules.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/tiff/tiff_ifd.h"
#include "tiff_test_util.h"

namespace velmora {
namespace {

using test::TiffRead;

// Builds little- or big-endian TIFF files entry by entry (values given as numbers; data
// blobs appended after the directory).
class TiffBuilder {
 public:
  explicit TiffBuilder(bool big = false) : big_(big) {}
  struct Entry {
    // The type codes are TIFF's own: 2 is ASCII, 3 is SHORT, 4 is LONG.
    uint16_t tag, type;
    std::vector<uint32_t> values;  // SHORT / LONG values
    std::vector<uint8_t> blob;     // other kinds: raw bytes
  };
  // Entries stay in the order of these calls, as Build does not sort them by tag.
  void Short(uint16_t tag, std::vector<uint32_t> v) { entries_.push_back({tag, 3, std::move(v), {}}); }
  void Long(uint16_t tag, std::vector<uint32_t> v) { entries_.push_back({tag, 4, std::move(v), {}}); }
  void Ascii(uint16_t tag, const std::string& s) {
    entries_.push_back({tag, 2, {}, std::vector<uint8_t>(s.begin(), s.end())});
    // TIFF counts the closing NUL as part of the text, so "ab" is stored with a count of 3.
    entries_.back().blob.push_back(0);
  }
  // A strip's bytes; returns its offset in the file.
  uint32_t Data(const std::vector<uint8_t>& bytes) {
    // Taken before the bytes are appended: the first strip starts at 8, and after 4 bytes the next
    // one starts at 12. Strips precede everything else Build writes, so the offset is final before
    // the directory exists.
    uint32_t at = uint32_t(kDataStart + data_.size());
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return at;
  }
  // The file: header, data, then the directory; nextIfd patched as given (0 ends).
  std::vector<uint8_t> Build(uint32_t nextIfd = 0, uint32_t* ifdOffset = nullptr) {
    std::vector<uint8_t> f(kDataStart, 0);
    f[0] = f[1] = big_ ? 'M' : 'I';
    Put16(f, 2, 42);
    f.insert(f.end(), data_.begin(), data_.end());
    // out-of-line values
    std::vector<uint32_t> valueAt(entries_.size(), 0);
    for (size_t i = 0; i < entries_.size(); ++i) {
      std::vector<uint8_t> bytes = Bytes(entries_[i]);
      // Values of up to four bytes live inside the entry itself, so no space is set aside for them
      // here.
      if (bytes.size() <= 4) continue;
      // TIFF wants out-of-line values on even offsets, hence the padding byte; the directory gets
      // the same treatment below.
      if (f.size() & 1) f.push_back(0);
      valueAt[i] = uint32_t(f.size());
      f.insert(f.end(), bytes.begin(), bytes.end());
    }
    if (f.size() & 1) f.push_back(0);
    const uint32_t ifd = uint32_t(f.size());
    if (ifdOffset) *ifdOffset = ifd;
    Put32(f, 4, ifd);
    // Two bytes of entry count, 12 per entry and four for the next offset; nine entries take 2 +
    // 108 + 4 = 114 bytes. The buffer must grow before Put16 and Put32, which write by index and
    // never extend it. The new bytes are zero, so unfilled parts of a value field stay zero.
    f.resize(f.size() + 2 + entries_.size() * 12 + 4);
    Put16(f, ifd, uint32_t(entries_.size()));
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      size_t at = ifd + 2 + i * 12;
      Put16(f, at, e.tag);
      Put16(f, at + 2, e.type);
      // The count is in units of the type: numbers for SHORT and LONG, bytes for a blob.
      Put32(f, at + 4, uint32_t(e.blob.empty() ? e.values.size() : e.blob.size()));
      std::vector<uint8_t> bytes = Bytes(e);
      // Must use the same limit as the first pass, since valueAt is filled just for entries longer
      // than four bytes.
      if (bytes.size() > 4) {
        Put32(f, at + 8, valueAt[i]);
      } else if (e.type == 3 && e.values.size() == 1) {
        // A lone SHORT occupies the first two bytes of the field in both byte orders, so it is not
        // written as a 32-bit number.
        Put16(f, at + 8, e.values[0]);
      } else {
        // Bytes has already applied the byte order, so two SHORTs, one LONG or a short text can be
        // copied as they are.
        std::memcpy(&f[at + 8], bytes.data(), bytes.size());
      }
    }
    Put32(f, ifd + 2 + entries_.size() * 12, nextIfd);
    return f;
  }

 private:
  // The length of the TIFF header: byte order mark, the number 42 and the offset of the first
  // directory.
  static constexpr size_t kDataStart = 8;
  std::vector<uint8_t> Bytes(const Entry& e) const {
    if (!e.blob.empty()) return e.blob;
    // Sizes the value by type, two bytes for a SHORT and four otherwise, so {8, 8, 8} as SHORTs
    // gives six bytes and goes out of line.
    std::vector<uint8_t> b(e.values.size() * (e.type == 3 ? 2 : 4));
    for (size_t i = 0; i < e.values.size(); ++i) {
      if (e.type == 3) Put16(b, i * 2, e.values[i]);
      else Put32(b, i * 4, e.values[i]);
    }
    return b;
  }
  void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v) const {
    // The number 42 becomes 00 2A in a big-endian file and 2A 00 in a little-endian one.
    f[at] = uint8_t(big_ ? v >> 8 : v);
    f[at + 1] = uint8_t(big_ ? v : v >> 8);
  }
  void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) const {
    // The shifts run 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 for little-endian.
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (big_ ? 24 - 8 * i : 8 * i));
  }
  bool big_;
  std::vector<Entry> entries_;
  std::vector<uint8_t> data_;
};

// One uncompressed strip of the given samples.
std::vector<uint8_t> SimpleFile(int width, int height, std::vector<uint32_t> bits, int photometric,
                                const std::vector<uint8_t>& pixels, bool big = false) {
  TiffBuilder b(big);
  // The data goes in first because its offset is needed for the StripOffsets entry (273).
  uint32_t at = b.Data(pixels);
  b.Long(256, {uint32_t(width)});
  b.Long(257, {uint32_t(height)});
  // Read before the next line moves the vector away; afterwards its size could no longer be relied
  // on.
  uint32_t samples = uint32_t(bits.size());
  b.Short(258, std::move(bits));
  b.Short(259, {1});
  b.Short(262, {uint32_t(photometric)});
  b.Long(273, {at});
  b.Short(277, {samples});
  // RowsPerStrip equals the height, which makes the whole image one strip.
  b.Long(278, {uint32_t(height)});
  b.Long(279, {uint32_t(pixels.size())});
  return b.Build();
}

// index picks the page, counted from 0. With native set, the image keeps the file's own pixel
// kind, which the palette and gray tests depend on.
void ReadBytes(const std::vector<uint8_t>& bytes, TiffRead& out, int index = 0, bool native = false) {
  TIEMemoryStream stream(bytes);
  test::ReadTiffInto(stream, out, index, native);
}

// ---- layouts ---------------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  int width;
  std::vector<uint32_t> bits;
  int photometric;
  std::vector<uint8_t> pixels;  // one row
  bool big;
  std::vector<uint8_t> expectedRgb;  // R, G, B per pixel
};

TEST(TiffReaderLayouts, RowsConvertToTheirColours) {
  // Rows are padded to whole bytes: five 2-bit pixels need 10 bits, so two bytes. 0x1B is 00 01 10
  // 11, giving 0, 85, 170, 255, and the top bits of 0xC0 give the fifth pixel, 255. In the 5-5-5
  // case 0x7C1F splits into 31, 0, 31, and 31 shifted left by 3 is 248. Sixteen-bit samples keep
  // their high byte, so the two byte orders need their bytes the other way round.
  const std::vector<LayoutCase> cases = {
      {"1-bit WhiteIsZero: set bits are black", 8, {1}, 0, {0xF0}, false,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {"1-bit BlackIsZero: set bits are white", 4, {1}, 1, {0x50}, false,
       {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}},
      {"width 5 at 2 bits uses 2-byte rows", 5, {2}, 1, {0x1B, 0xC0}, false,
       {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255, 255, 255, 255}},
      {"4-bit gray WhiteIsZero", 2, {4}, 0, {0x0F}, false, {255, 255, 255, 0, 0, 0}},
      {"8-bit RGB", 2, {8, 8, 8}, 2, {10, 20, 30, 40, 50, 60}, false, {10, 20, 30, 40, 50, 60}},
      {"16-bit RGB, 4 samples step 8 bytes (big-endian)", 2, {16, 16, 16, 16}, 2,
       {1, 0, 2, 0, 3, 0, 255, 255, 4, 0, 5, 0, 6, 0, 255, 255}, true, {1, 2, 3, 4, 5, 6}},
      {"16-bit RGB little-endian takes the high byte", 1, {16, 16, 16}, 2, {0, 7, 0, 8, 0, 9}, false, {7, 8, 9}},
      {"16-bit gray", 2, {16}, 1, {0x12, 0x00, 0xFF, 0xFF}, true, {0x12, 0x12, 0x12, 255, 255, 255}},
      {"5-5-5 packed", 1, {16}, 2, {0x7C, 0x1F}, true, {248, 0, 248}},
      {"CMYK counts ink", 2, {8, 8, 8, 8}, 5, {0, 0, 0, 0, 0, 0, 0, 255}, false, {255, 255, 255, 0, 0, 0}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiffRead r;
    ReadBytes(SimpleFile(c.width, 1, c.bits, c.photometric, c.pixels, c.big), r);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.rgba.width, c.width);
    std::vector<uint8_t> rgb;
    // Copies three bytes per pixel, leaving the fourth, alpha, out of the comparison.
    for (int x = 0; x < c.width; ++x) rgb.insert(rgb.end(), r.rgba.At(x, 0), r.rgba.At(x, 0) + 3);
    EXPECT_EQ(rgb, c.expectedRgb);
  }
}

TEST(TiffReaderLayouts, NativeFormatsKeepPaletteAndGray) {
  TiffRead gray;
  ReadBytes(SimpleFile(3, 1, {8}, 1, {1, 2, 3}), gray, 0, true);
  EXPECT_EQ(gray.image.PixelKind(), ie8Gray);
  TiffRead gray16;
  ReadBytes(SimpleFile(1, 1, {16}, 1, {0x12, 0x34}, true), gray16, 0, true);
  ASSERT_EQ(gray16.image.PixelKind(), ie16Gray);
  // The file is big-endian, but the scan line holds the low byte first, so the two bytes are
  // joined in that order to give 0x1234.
  EXPECT_EQ(gray16.image.ScanLine(0)[0] | (gray16.image.ScanLine(0)[1] << 8), 0x1234);

  TiffBuilder b;
  uint32_t at = b.Data({0, 1});
  b.Long(256, {2});
  b.Long(257, {1});
  b.Short(258, {8});
  b.Short(262, {3});
  b.Long(273, {at});
  b.Long(279, {2});
  // A TIFF colour map stores 256 reds, then 256 greens, then 256 blues, so entry i has its red at
  // i, its green at 256 + i and its blue at 512 + i.
  std::vector<uint32_t> map(768, 0);
  map[1] = 0xFF00;        // red of entry 1
  map[512 + 0] = 0x8000;  // blue of entry 0
  b.Short(320, map);
  TiffRead pal;
  ReadBytes(b.Build(), pal, 0, true);
  ASSERT_EQ(pal.image.PixelKind(), ie8Indexed);
  // Map values have 16 bits and come down to 8: 0xFF00 becomes 255 and 0x8000 becomes 128.
  EXPECT_EQ(pal.image.Palette(1), MakeBgr(255, 0, 0));
  EXPECT_EQ(pal.image.Palette(0), MakeBgr(0, 0, 128));
  EXPECT_EQ(pal.params->ColorMapCount(), 256);
}

// ---- pages -------------------------------------------------------------------------------------

TEST(TiffReaderPages, IndexPastTheLastPageFailsAndChangesNothing) {
  TiffRead r;
  // A marker value: if the failed read had touched the parameters, 77 would be gone.
  r.params->Width = 77;
  ReadBytes(SimpleFile(2, 2, {8}, 1, {1, 2, 3, 4}), r, 5);
  EXPECT_TRUE(r.aborted);
  // The message repeats the index as it was given, counted from 0, next to the number of pages.
  EXPECT_EQ(r.reason, "page 5 requested, the file holds 1");
  EXPECT_EQ(r.pages, 1);
  EXPECT_EQ(r.params->Width, 77);
  // Width 0 shows that no raster was set up for the refused page.
  EXPECT_EQ(r.image.Width(), 0);
}

TEST(TiffReaderPages, ChainsThatLoopOrPointAwayEnd) {
  struct Case { const char* name; int next; int pages; };
  // next: -1 the directory itself, -2 past the end of the file
  for (const Case& c : {Case{"points to itself", -1, 1}, Case{"past the end", -2, 1}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> f = SimpleFile(2, 1, {8}, 1, {5, 6});
    // Patch the next-IFD offset of the only directory.
    uint32_t ifd = uint32_t(f[4] | (f[5] << 8) | (f[6] << 16) | (f[7] << 24));
    uint32_t count = uint32_t(f[ifd] | (f[ifd + 1] << 8));
    // The next offset follows the two-byte entry count and the 12-byte entries.
    size_t nextAt = ifd + 2 + count * 12;
    // The marks -1 and -2 are resolved here because the real offsets are known only once the file
    // is built.
    uint32_t next = c.next == -1 ? ifd : c.next == -2 ? uint32_t(f.size() + 100) : uint32_t(c.next);
    for (int i = 0; i < 4; ++i) f[nextAt + size_t(i)] = uint8_t(next >> (8 * i));
    TIEMemoryStream s(f);
    // The broken link ends the chain but costs nothing before it: the one good page is counted,
    // and below it is read without an abort.
    EXPECT_EQ(CountTiffPages(s), c.pages);
    TiffRead r;
    ReadBytes(f, r);
    EXPECT_FALSE(r.aborted);
  }
}

TEST(TiffReaderPages, TwoPagesChainedReadEachPage) {
  // Page 1 is a second directory after the first.
  std::vector<uint8_t> f = SimpleFile(2, 1, {8}, 1, {1, 2});
  // Append a second directory: copy of the first with another width.
  uint32_t ifd = uint32_t(f[4] | (f[5] << 8) | (f[6] << 16) | (f[7] << 24));
  uint32_t count = uint32_t(f[ifd] | (f[ifd + 1] << 8));
  // Offsets in a directory count from the start of the file, so the copy refers to the same strip
  // as the first directory.
  std::vector<uint8_t> dir(f.begin() + ifd, f.begin() + ifd + 2 + count * 12 + 4);
  const uint32_t second_ifd = uint32_t(f.size());
  f.insert(f.end(), dir.begin(), dir.end());
  // Links the first directory to the appended one; the field is little-endian, as SimpleFile
  // builds by default.
  for (int i = 0; i < 4; ++i) f[ifd + 2 + count * 12 + size_t(i)] = uint8_t(second_ifd >> (8 * i));
  // In the second directory, width 1 (tag 256 is the first entry).
  f[second_ifd + 2 + 8] = 1;
  // The second directory points back to the first: the chain ends there.
  const size_t secondNext = second_ifd + 2 + count * 12;
  // Overwrites the copied next offset, which was 0, to close the loop.
  for (int i = 0; i < 4; ++i) f[secondNext + size_t(i)] = uint8_t(ifd >> (8 * i));
  TIEMemoryStream counted(f);
  // The walk has to notice a directory it has already visited; otherwise the two would alternate
  // without end.
  EXPECT_EQ(CountTiffPages(counted), 2);
  TiffRead p0, p1;
  ReadBytes(f, p0, 0);
  ReadBytes(f, p1, 1);
  EXPECT_EQ(p0.pages, 2);
  EXPECT_EQ(p0.image.Width(), 2);
  // With width 1, page 1 shows just the first byte of the shared strip, so the width tells which
  // directory was read.
  EXPECT_EQ(p1.image.Width(), 1);
  // The total is reported with whichever page is read, not just with the first.
  EXPECT_EQ(p1.params->TiffImageCount, 2);
}

// ---- damaged structures ---------------------------------------------------------------------------

TEST(TiffReaderHostile, DamagedFilesAbortOrReadWhatIsThere) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool aborts;
    const char* reason;  // a part of the reason, when it aborts
  };
  auto strip = [](std::vector<uint32_t> offsets, std::vector<uint32_t> counts, uint32_t w, uint32_t h,
                  int compression, std::vector<uint8_t> data, uint32_t rowsPerStrip = 0) {
    TiffBuilder b;
    uint32_t at = b.Data(data);
    // 0xFFFFFFFF stands for the real data offset, which the caller cannot know before Data has
    // run. Other values are kept, so 5000000 yields a strip far outside the file.
    for (uint32_t& o : offsets) o = o == 0xFFFFFFFF ? at : o;
    b.Long(256, {w});
    b.Long(257, {h});
    b.Short(258, {8});
    b.Short(259, {uint32_t(compression)});
    b.Short(262, {1});
    b.Long(273, offsets);
    b.Long(279, counts);
    // With 0 the entry is left out, and by TIFF's default the whole image is then one strip.
    if (rowsPerStrip) b.Long(278, {rowsPerStrip});
    return b.Build();
  };
  // Uncompressed data must cover the rows: with one of two strips missing, 8 of the 16 bytes are
  // there and the page is refused. The PackBits page with the same gap is read. In PackBits a lead
  // byte of 3 announces four literal bytes, so {3, 5} ends early in row 1. LZW codes start at 9
  // bits, which makes the first code of FF FF 511, and after a clear code only a byte value may
  // follow.
  const std::vector<Case> cases = {
      {"byte order mark", {'X', 'X', 42, 0, 8, 0, 0, 0}, true, "byte order mark is neither II nor MM"},
      {"header cut short", {'I', 'I', 42, 0}, true, "too short for a TIFF header (4 bytes)"},
      {"no pages", {'I', 'I', 42, 0, 0, 0, 0, 0}, true, "no image directory (first offset 0, file of 8 bytes)"},
      {"first directory past the end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0, 0, 0}, true,
       "no image directory (first offset 65535, file of 10 bytes)"},
      {"strip outside the file", strip({5000000}, {100}, 4, 4, 1, {1, 2, 3}), true,
       "declared 4 x 4 exceeds the data (0 bytes)"},
      {"strip shorter than its rows", strip({0xFFFFFFFF}, {3}, 4, 4, 1, {1, 2, 3}), true,
       "declared 4 x 4 exceeds the data (3 bytes)"},
      {"uncompressed strip outside the file: the data cannot hold the rows",
       strip({0xFFFFFFFF, 5000000}, {8, 8}, 4, 4, 1, std::vector<uint8_t>(8, 7), 2), true,
       "declared 4 x 4 exceeds the data (8 bytes)"},
      {"PackBits strip outside the file is skipped",
       strip({0xFFFFFFFF, 5000000}, {10, 10}, 4, 4, 32773, {3, 1, 2, 3, 4, 3, 5, 6, 7, 8}, 2), false, ""},
      {"PackBits run cut short in the second row",
       strip({0xFFFFFFFF}, {7}, 4, 4, 32773, {3, 1, 2, 3, 4, 3, 5}), true, "row 1 of strip 0: PackBits data ends early"},
      {"LZW data without a clear code", strip({0xFFFFFFFF}, {4}, 4, 4, 5, {0xFF, 0xFF, 0xFF, 0xFF}), true,
       "row 0 of strip 0: LZW code 511 after a clear code is not a byte"},
      {"60000 x 60000 from 3 bytes", strip({0xFFFFFFFF}, {3}, 60000, 60000, 1, {1, 2, 3}), true,
       "declared 60000 x 60000 exceeds the data (3 bytes)"},
      {"60000 x 60000 PackBits from 3 bytes", strip({0xFFFFFFFF}, {3}, 60000, 60000, 32773, {1, 2, 3}), true,
       "declared 60000 x 60000 exceeds the data (3 bytes)"},
      {"60000 x 60000 LZW from 3 bytes", strip({0xFFFFFFFF}, {3}, 60000, 60000, 5, {1, 2, 3}), true,
       "declared 60000 x 60000 exceeds the data (3 bytes)"},
      {"zero size", strip({0xFFFFFFFF}, {3}, 0, 0, 1, {1, 2, 3}), true, "page 0 is 0 x 0 pixels"},
      {"unknown compression", strip({0xFFFFFFFF}, {16}, 4, 4, 99, std::vector<uint8_t>(16, 1)), true,
       "compression 99 not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffRead r;
    ReadBytes(c.file, r);
    EXPECT_EQ(r.aborted, c.aborts);
    if (c.aborts) {
      // The reason is searched for a part, because the message may carry more text around it.
      EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    }
  }
}

TEST(TiffReaderHostile, StripOutsideTheFileLeavesItsRowsBlack) {
  TiffBuilder b;
  // Two PackBits rows of 4 bytes: 1 2 3 4 and 200 x 4; the second strip lies outside.
  uint32_t at = b.Data({3, 1, 2, 3, 4, 0xFD, 200});
  // The lead byte 3 takes four literal bytes, and 0xFD, which is -3 as a signed byte, repeats the
  // next byte four times. The first strip is therefore 5 + 2 = 7 bytes for two rows.
  b.Long(256, {4});
  b.Long(257, {4});
  b.Short(258, {8});
  b.Short(259, {32773});
  b.Short(262, {1});
  // The second offset lies beyond the end of the file, and at two rows per strip it belongs to
  // rows 2 and 3.
  b.Long(273, {at, 9000000});
  b.Long(279, {7, 7});
  b.Long(278, {2});
  TiffRead r;
  ReadBytes(b.Build(), r);
  ASSERT_FALSE(r.aborted);
  // The rows of the good strip must survive: the last literal of row 0 is 4, and row 1 is filled
  // with 200.
  EXPECT_EQ(r.rgba.At(3, 0)[0], 4);
  EXPECT_EQ(r.rgba.At(2, 1)[0], 200);
  for (int y = 2; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r.rgba.At(x, y)[0], 0) << x << "," << y;
}

// A page its few coded bytes could never fill is refused before its raster exists.
struct HugePageCase {
  const char* name;
  uint32_t compression;
  uint32_t photometric;
  // With the entry left out, TIFF's default of one bit per sample applies, as is usual for fax
  // pages.
  std::vector<uint32_t> bits;  // empty: no BitsPerSample entry
  uint32_t samples;
  const char* reason;          // a part of the reason
};

TEST(TiffReaderHostile, HugePageFromFewBytesIsRefused) {
  // 2000 x 2000 is four million pixels, 500000 bytes even at one bit each, against 64 coded bytes.
  // The JPEG rows with 0 samples or 1 bit show that understated tags do not get a page past the
  // size check. LZW with 0 samples is turned away for its pixel layout instead, hence the other
  // message.
  const HugePageCase cases[] = {
      {"fax", 4, 0, {}, 1, "declared 2000 x 2000 exceeds the data (64 bytes)"},
      {"jpeg rgb", 7, 2, {8, 8, 8}, 3, "declared 2000 x 2000 exceeds the data (64 bytes)"},
      {"jpeg claiming no samples", 7, 2, {8}, 0, "declared 2000 x 2000 exceeds the data (64 bytes)"},
      {"jpeg claiming one-bit samples", 7, 6, {1}, 1, "declared 2000 x 2000 exceeds the data (64 bytes)"},
      {"lzw", 5, 1, {8}, 1, "declared 2000 x 2000 exceeds the data (64 bytes)"},
      {"lzw claiming no samples", 5, 1, {8}, 0, "photometric 1 with 0 samples of 8 bits not supported"},
      {"packbits", 32773, 1, {8}, 1, "declared 2000 x 2000 exceeds the data (64 bytes)"},
  };
  for (const HugePageCase& hc : cases) {
    SCOPED_TRACE(hc.name);
    TiffBuilder b;
    // The content does not matter here, since the expected refusals rest on sizes and tags and
    // come before decoding.
    uint32_t at = b.Data(std::vector<uint8_t>(64, 0x80));
    b.Long(256, {2000});
    b.Long(257, {2000});
    if (!hc.bits.empty()) b.Short(258, hc.bits);
    b.Short(259, {hc.compression});
    b.Short(262, {hc.photometric});
    b.Long(273, {at});
    b.Short(277, {hc.samples});
    b.Long(279, {64});
    TiffRead r;
    ReadBytes(b.Build(), r);
    EXPECT_TRUE(r.aborted);
    EXPECT_NE(r.reason.find(hc.reason), std::string::npos) << r.reason;
    EXPECT_EQ(r.image.Width(), 0) << "raster allocated before refusing";
  }
}

TEST(TiffReaderHostile, JpegPageDeclaringGigabytesFromFewBytesIsRefused) {
  TiffRead r;
  // Reads a file kept in the fuzz corpus, so this test needs the source tree at run time.
  ReadTiffFile(std::string(VELMORA_SOURCE_DIR) + "/fuzz/corpus/tiff/jpeg_huge_page_from_few_bytes.tif", r);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.image.Width(), 0);
}

TEST(TiffReaderHostile, UnequalBitsPerSampleAbort) {
  TiffRead r;
  // The third sample differs from the first, and the message names those two sizes, 8 and 4.
  ReadBytes(SimpleFile(1, 1, {8, 8, 4}, 2, {1, 2, 3}), r);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.reason, "samples of different sizes (8 and 4 bits) not supported");
}

TEST(TiffReaderStrips, ZeroByteCountReadsToTheEnd) {
  TiffBuilder b;
  uint32_t at = b.Data({10, 20, 30, 40});
  b.Long(256, {2});
  b.Long(257, {2});
  b.Short(258, {8});
  b.Short(262, {1});
  b.Long(273, {at});
  // A byte count of 0 is taken as unknown, and the strip is read up to the end of the file.
  // Compression and RowsPerStrip are left out, so their defaults apply: uncompressed, one strip.
  b.Long(279, {0});
  std::vector<uint8_t> f = b.Build();
  // The directory follows the data, so "to the end" covers it too: the rows come first.
  TiffRead r;
  ReadBytes(f, r);
  ASSERT_FALSE(r.aborted);
  // The last of the four data bytes; it comes out right although the strip as read runs on into
  // the directory.
  EXPECT_EQ(r.rgba.At(1, 1)[0], 40);
}

TEST(TiffReaderStrips, TrickledStreamReadsTheSame) {
  std::vector<uint8_t> f = SimpleFile(3, 2, {8, 8, 8}, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  TiffRead whole, trickled;
  ReadBytes(f, whole);
  test::TrickleStream s(f, 3);
  test::ReadTiffInto(s, trickled);
  ASSERT_FALSE(trickled.aborted);
  // The expectation is the plain read of the same bytes, so this checks that the way a stream
  // hands out data does not change the picture.
  EXPECT_EQ(trickled.rgba.px, whole.rgba.px);
}

TEST(TiffReaderStrips, OffsetsCountFromTheStreamPosition) {
  std::vector<uint8_t> f = SimpleFile(2, 1, {8}, 1, {50, 60});
  // Twelve foreign bytes go in front while the offsets inside the file stay as they were. The
  // strip at offset 8 now lies at stream position 20, so offsets taken from the stream's start
  // would hit the wrong bytes.
  std::vector<uint8_t> shifted(12, 0xEE);
  shifted.insert(shifted.end(), f.begin(), f.end());
  TIEMemoryStream s(shifted);
  s.SetPosition(12);
  TiffRead r;
  test::ReadTiffInto(s, r);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.rgba.At(1, 0)[0], 60);
}

TEST(TiffReaderStrips, LargePageGoesThroughTheTemporaryFile) {
  // Lowers the limit for keeping the raster in memory; the 64 x 64 x 3 = 12288 bytes of this page
  // are well above 1000.
  TIEBitmap::SetMinFileSizeOverride(1000);
  std::vector<uint8_t> pixels(64 * 64 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  TiffRead r;
  ReadBytes(SimpleFile(64, 64, {8, 8, 8}, 2, pixels), r);
  // The override is static and would reach the tests that follow, so it is reset before the first
  // ASSERT can leave the test.
  TIEBitmap::SetMinFileSizeOverride(-1);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.image.Location(), ieTempFile);
  // Samples the last byte and one in the middle: pixel (5, 9) starts at (9 * 64 + 5) * 3 = 1743.
  EXPECT_EQ(r.rgba.At(63, 63)[2], pixels[pixels.size() - 1]);
  EXPECT_EQ(r.rgba.At(5, 9)[0], pixels[(9 * 64 + 5) * 3]);
}

// ---- orientation ------------------------------------------------------------------------------------

TEST(TiffReaderOrientation, AdjustedLikeImageMagickOrientsIt) {
  if (!test::HaveTool("convert")) GTEST_SKIP();
  test::TempDir dir;
  // TIFF defines the orientations 1 to 8, and there is one sample file for each.
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const std::string path = (test::TestDataDir() / "tiff/pillow/valid" / ("g4_orientation_" + std::to_string(o) + ".tif")).string();
    TiffRead ours;
    ours.params->TiffAdjustOrientation = true;
    {
      TIEFileStream s(path, TIEFileStream::Mode::Read);
      TIEOwnProgress progress;
      std::unique_ptr<TIEMask> mask;
      ReadTiff(ours.image, s, *ours.params, progress.rec, TTiffReadOptions{}, &mask);
      ASSERT_FALSE(progress.aborting);
    }
    const std::string pam = dir.File("o.pam");
    // The -auto-orient option makes ImageMagick apply the orientation tag, which is what
    // TiffAdjustOrientation asks of the reader.
    ASSERT_EQ(test::RunCommand("convert " + test::Quote(path) + " -auto-orient -depth 8 -type TrueColorAlpha " +
                               test::Quote("pam:" + pam) + " 2>/dev/null"), 0);
    test::Rgba theirs;
    ASSERT_TRUE(test::ReadNetpbm(pam, &theirs));
    test::RgbaDiff d = test::CompareRgba(test::ToRgba(ours.image), theirs);
    // Orientations 5 to 8 swap width and height, so a turn that was missed shows here first.
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.differing, 0) << d.Describe();
  }
}

// ---- Exif --------------------------------------------------------------------------------------------

TEST(TiffExif, BuiltBlockParsesBack) {
  TIOParamsVals p;
  p.ExifPresent = true;
  p.ExifMake = "Velmora";
  p.ExifModel = "X";  // one character: written out of line
  p.ExifExposureTime = 0.004;
  // A negative value needs Exif's signed fraction type, unlike the exposure time above.
  p.ExifExposureBiasValue = -0.7;
  p.ExifIsoSpeedRatings = {400, 0};
  p.ExifVersion = "0230";
  p.ExifDateTimeOriginal = "2024:01:02 03:04:05";
  p.ExifUserCommentCode = "ASCII";
  p.ExifUserComment = "hello";
  p.ExifFlash = 9;
  p.ExifImageWidth = 4000;
  p.ExifSceneType = 1;
  p.ExifWhitePoint = {0.3127, 0.329};
  p.ExifXResolution = 72;
  p.SetExifOrientation(6);
  std::vector<uint8_t> block = BuildExif(p);
  ASSERT_FALSE(block.empty());
  TIOParamsVals q;
  ASSERT_TRUE(ParseExif(block.data(), block.size(), q));
  EXPECT_TRUE(q.ExifPresent);
  EXPECT_EQ(q.ExifMake, "Velmora");
  EXPECT_EQ(q.ExifModel, "X");
  // Fractions are stored as two integers, so values come back close to what was set, not always
  // identical.
  EXPECT_NEAR(q.ExifExposureTime, 0.004, 1e-6);
  EXPECT_NEAR(q.ExifExposureBiasValue, -0.7, 1e-6);
  EXPECT_EQ(q.ExifIsoSpeedRatings[0], 400);
  EXPECT_EQ(q.ExifVersion, "0230");
  EXPECT_EQ(q.ExifDateTimeOriginal, "2024:01:02 03:04:05");
  EXPECT_EQ(q.ExifUserCommentCode, "ASCII");
  EXPECT_EQ(q.ExifUserComment, "hello");
  EXPECT_EQ(q.ExifFlash, 9);
  EXPECT_EQ(q.ExifImageWidth, 4000);
  EXPECT_EQ(q.ExifSceneType, 1);
  EXPECT_NEAR(q.ExifWhitePoint[1], 0.329, 1e-6);
  EXPECT_NEAR(q.ExifXResolution, 72, 1e-6);
  EXPECT_EQ(q.ExifOrientation(), 6);
  // exiftool's reading of the same structure.
  if (test::HaveTool("exiftool")) {
    test::TempDir dir;
    // The block starts with a TIFF header of its own, so exiftool can open it as a small TIFF
    // file.
    test::WriteFileBytes(dir.File("exif.tif"), block);
    std::string info;
    test::RunCommand("exiftool -s -s " + test::Quote(dir.File("exif.tif")) + " 2>&1", &info);
    // Independent names for the same values: 0.004 s is 1/250 and orientation 6 is a 90 degree
    // clockwise turn.
    for (const char* line : {"Make: Velmora", "Model: X", "ExposureTime: 1/250", "ExposureCompensation: -0.7",
                             "ISO: 400", "ExifVersion: 0230", "UserComment: hello", "Orientation: Rotate 90 CW",
                             "DateTimeOriginal: 2024:01:02 03:04:05", "ExifImageWidth: 4000"})
      EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  }
}

TEST(TiffExif, DamagedBlocksAreHandled) {
  std::vector<uint8_t> ok;
  {
    TIOParamsVals p;
    p.ExifPresent = true;
    p.ExifMake = "M";
    p.ExifFNumber = 2.8;
    ok = BuildExif(p);
  }
  TIOParamsVals q;
  // Four bytes cannot hold the eight-byte TIFF header.
  EXPECT_FALSE(ParseExif(ok.data(), 4, q));
  EXPECT_FALSE(ParseExif(nullptr, 0, q));
  // Every truncation and every single-byte change parses without reading outside.
  for (size_t n = 0; n <= ok.size(); ++n) {
    TIOParamsVals t;
    // The result is ignored on purpose, as some shortened blocks may still parse. What counts is
    // that the call returns without leaving the buffer, which a sanitizer build would report.
    ParseExif(ok.data(), n, t);
  }
  for (size_t i = 0; i < ok.size(); ++i) {
    std::vector<uint8_t> bad = ok;
    // Inverts all bits of one byte, so in turn the counts, types and offsets of the block take
    // wild values.
    bad[i] ^= 0xFF;
    TIOParamsVals t;
    ParseExif(bad.data(), bad.size(), t);
  }
  // An Exif IFD pointing at IFD 0 does not loop.
  std::vector<uint8_t> loop = ok;
  // Two of the four offset bytes are enough, because a block this small has its directory below
  // 65536.
  uint32_t ifd0 = uint32_t(loop[4] | (loop[5] << 8));
  TIOParamsVals t;
  // The directory is listed before the patch, just to find which entry is the Exif pointer.
  TIEMemoryStream s(loop);
  TTiffDirReader r(s, 0, false);
  std::vector<TTiffEntry> entries;
  // The patch below computes file positions from i, so it relies on the entries coming back in
  // file order.
  ASSERT_TRUE(r.ReadDirectory(ifd0, entries));
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Tag == 34665)
      for (int k = 0; k < 4; ++k) loop[ifd0 + 2 + i * 12 + 8 + size_t(k)] = uint8_t(ifd0 >> (8 * k));
  // Parsing still succeeds, and the tags of IFD 0 are kept although its Exif pointer leads back to
  // itself.
  EXPECT_TRUE(ParseExif(loop.data(), loop.size(), t));
  EXPECT_EQ(t.ExifMake, "M");
}

// ---- writer rules ---------------------------------------------------------------------------------

struct WriterOut {
  std::vector<uint8_t> bytes;
  bool aborted = false;
  std::string info;  // tiffinfo of the file
};

// Each call gets its own stream and progress record, so an abort in one write does not carry over
// to the next.
WriterOut Write(TIEBitmap& image, TIOParamsVals& p) {
  WriterOut out;
  TIEMemoryStream s;
  TIEOwnProgress progress;
  WriteTiff(s, &image, progress.rec, p);
  out.aborted = progress.aborting;
  out.bytes = s.Data();
  return out;
}

std::vector<TTiffEntry> Directory(const std::vector<uint8_t>& f, TIEMemoryStream& s, TTiffDirReader*& reader) {
  // The static pointer owns the reader after the function returns. The next call destroys it, so a
  // reader obtained earlier must no longer be used then. The stream stays with the caller and has
  // to outlive the reader.
  static std::unique_ptr<TTiffDirReader> keep;
  keep = std::make_unique<TTiffDirReader>(s, 0, false);
  reader = keep.get();
  std::vector<TTiffEntry> e;
  // Reads the first directory's offset as little-endian, matching the false given to the reader.
  uint32_t ifd = uint32_t(f[4] | (f[5] << 8) | (f[6] << 16) | (f[7] << 24));
  reader->ReadDirectory(ifd, e);
  return e;
}

TEST(TiffWriterRules, BilevelGroup4FromColourReadsBackBlackOnWhite) {
  TIEBitmap image(40, 8, ie24Bgr);
  // White everywhere except ten black pixels at the start of row 3, which gives the two-colour
  // page one run to check.
  image.Fill(1.0);
  for (int x = 0; x < 10; ++x) std::memset(image.ScanLine(3) + 3 * x, 0, 3);
  TIOParamsVals p;
  p.BitsPerSample = 1;
  p.SamplesPerPixel = 1;
  p.TiffCompression = 4;
  WriterOut w = Write(image, p);
  ASSERT_FALSE(w.aborted);
  TIEMemoryStream s(w.bytes);
  TTiffDirReader* r;
  std::vector<TTiffEntry> e = Directory(w.bytes, s, r);
  // Photometric 0 means WhiteIsZero, the usual choice for fax data; 266 is FillOrder, where 1 puts
  // the first pixel in the highest bit.
  EXPECT_EQ(r->Int(*FindTiffEntry(e, 262)), 0);
  EXPECT_EQ(r->Int(*FindTiffEntry(e, 266)), 1);
  EXPECT_EQ(r->Int(*FindTiffEntry(e, 259)), 4);
  TiffRead back;
  ReadBytes(w.bytes, back);
  ASSERT_FALSE(back.aborted);
  EXPECT_EQ(back.rgba.At(0, 0)[0], 255);
  // Pixel 5 lies inside the black run and pixel 20 behind it, so swapped colours or a shifted run
  // would both show.
  EXPECT_EQ(back.rgba.At(5, 3)[0], 0);
  EXPECT_EQ(back.rgba.At(20, 3)[0], 255);
}

TEST(TiffWriterRules, FourBitLzwGivesASixteenEntryColourMap) {
  TIEBitmap image(20, 4, ie24Bgr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) {
      // Every pixel has its own colour, 20 x 4 = 80 of them, so the writer must reduce them to fit
      // 4 bits.
      uint8_t* px = image.ScanLine(y) + 3 * x;
      px[0] = uint8_t(x * 12);
      px[1] = uint8_t(y * 60);
      px[2] = uint8_t(255 - x * 12);
    }
  TIOParamsVals p;
  p.BitsPerSample = 4;
  p.SamplesPerPixel = 1;
  p.TiffCompression = 5;
  WriterOut w = Write(image, p);
  TIEMemoryStream s(w.bytes);
  TTiffDirReader* r;
  std::vector<TTiffEntry> e = Directory(w.bytes, s, r);
  ASSERT_NE(FindTiffEntry(e, 320), nullptr);
  // Sixteen entries times three channels make 48 values; photometric 3 below marks the page as
  // palette based.
  EXPECT_EQ(FindTiffEntry(e, 320)->Count, 48u);
  EXPECT_EQ(r->Int(*FindTiffEntry(e, 258)), 4);
  EXPECT_EQ(r->Int(*FindTiffEntry(e, 262)), 3);
}

TEST(TiffWriterRules, LzwWithoutAnEncoderIsWrittenUncompressed) {
  TIEBitmap image(8, 2, ie24Bgr);
  image.Fill(0.5);
  TIOParamsVals p;
  p.TiffCompression = 5;
  // An encoder can come from the parameters or from the shared defaults, so both are cleared.
  p.TiffLzwEncodeHook = nullptr;
  TTiffLzwEncodeHook saved = DefaultLzwHooks().TiffEncode;
  DefaultLzwHooks().TiffEncode = nullptr;
  WriterOut w = Write(image, p);
  // Restored before the checks, since the defaults are shared with the other tests in this
  // process.
  DefaultLzwHooks().TiffEncode = saved;
  TIEMemoryStream s(w.bytes);
  TTiffDirReader* r;
  std::vector<TTiffEntry> e = Directory(w.bytes, s, r);
  EXPECT_EQ(r->Int(*FindTiffEntry(e, 259)), 1);
  // Tag 317 is the Predictor, which has no meaning without LZW coding and must not be left in the
  // directory.
  EXPECT_EQ(FindTiffEntry(e, 317), nullptr);
}

TEST(TiffWriterRules, StripsHoldAboutHalfAMegabyte) {
  TIEBitmap image(3000, 2000, ie24Bgr);
  image.Fill(0.25);
  TIOParamsVals p;
  p.TiffCompression = 0;
  WriterOut w = Write(image, p);
  TIEMemoryStream s(w.bytes);
  TTiffDirReader* r;
  std::vector<TTiffEntry> e = Directory(w.bytes, s, r);
  const int64_t rows = r->Int(*FindTiffEntry(e, 278));
  const int64_t strips = FindTiffEntry(e, 273)->Count;
  // Strips are rows rounded up: with 58 rows per strip, for example, (2000 + 57) / 58 gives 35.
  EXPECT_EQ(strips, (2000 + rows - 1) / rows);
  // A row takes 3000 * 3 = 9000 bytes, so the two bounds admit 45 to 66 rows per strip. The window
  // leaves the writer free to choose the exact number.
  EXPECT_GT(rows * 9000, 400000);
  EXPECT_LE(rows * 9000, 600000);
}

TEST(TiffWriterRules, PageNumberAndShortTexts) {
  TIEBitmap image(2, 2, ie24Bgr);
  image.Fill(0);
  TIOParamsVals p;
  p.TiffPageNumber = 2;
  p.TiffPageTotal = 5;
  p.TiffPageName = "ab";
  p.TiffDocumentName = "d";
  WriterOut w = Write(image, p);
  TIEMemoryStream s(w.bytes);
  TTiffDirReader* r;
  std::vector<TTiffEntry> e = Directory(w.bytes, s, r);
  const TTiffEntry* pn = FindTiffEntry(e, 297);
  ASSERT_NE(pn, nullptr);
  // PageNumber holds two SHORTs in one entry, the page first and the total second.
  EXPECT_EQ(r->Int(*pn, 0), 2);
  EXPECT_EQ(r->Int(*pn, 1), 5);
  // Short texts sit in the value field, where libtiff looks for them.
  if (test::HaveTool("tiffinfo")) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("t.tif"), w.bytes);
    std::string info;
    test::RunCommand("tiffinfo " + test::Quote(dir.File("t.tif")) + " 2>&1", &info);
    EXPECT_NE(info.find("PageName: ab"), std::string::npos) << info;
    EXPECT_NE(info.find("DocumentName: d"), std::string::npos) << info;
    EXPECT_NE(info.find("Page Number: 2-5"), std::string::npos) << info;
  }
  TiffRead back;
  ReadBytes(w.bytes, back);
  // With its closing NUL "ab" takes three bytes and "d" two, so both fit the four-byte value field
  // and the reader must look there as well.
  EXPECT_EQ(back.params->TiffPageName, "ab");
  EXPECT_EQ(back.params->TiffDocumentName, "d");
}

TEST(TiffWriterRules, IptcAnnotationsAndPositionsReadBack) {
  TIEBitmap image(3, 2, ie24Bgr);
  image.Fill(0.5);
  TIOParamsVals p;
  const std::string caption = "A caption";
  p.IptcInfo.Add(2, 120, std::vector<uint8_t>(caption.begin(), caption.end()));
  p.TiffAnnotations.Bytes = {9, 8, 7, 6, 5};
  p.TiffXPos = 3;
  p.TiffYPos = 12;
  // Different values for X and Y, here and for the positions, make a swap of the two visible.
  p.SetDpiX(150);
  p.SetDpiY(75);
  WriterOut w = Write(image, p);
  ASSERT_FALSE(w.aborted);
  TiffRead back;
  ReadBytes(w.bytes, back);
  ASSERT_FALSE(back.aborted);
  std::string readCaption;  // the record version 2:0 comes along
  // The writer adds a version record of its own, so the caption is looked up by its numbers 2:120
  // instead of by position.
  for (const TIEIptcRecord& r : back.params->IptcInfo.Items())
    if (r.Record == 2 && r.DataSet == 120) readCaption.assign(r.Data.begin(), r.Data.end());
  EXPECT_EQ(readCaption, caption);
  EXPECT_EQ(back.params->TiffAnnotations.Bytes, p.TiffAnnotations.Bytes);
  EXPECT_EQ(back.params->TiffXPos, 3);
  EXPECT_EQ(back.params->TiffYPos, 12);
  EXPECT_EQ(back.params->DpiX(), 150);
  EXPECT_EQ(back.params->DpiY(), 75);
}

TEST(TiffWriterRules, WriteShortfallAborts) {
  TIEBitmap image(200, 100, ie24Bgr);
  image.Fill(0.5);
  // The limits stop the write at the very start, inside the eight-byte header, and at two later
  // points. The image has 200 * 100 * 3 = 60000 bytes of pixels.
  for (int64_t limit : {0, 7, 100, 20000}) {
    SCOPED_TRACE(limit);
    test::FailingStream s(limit);
    TIEOwnProgress progress;
    TIOParamsVals p;
    // A failed write reports 0, and the progress record carries the cause.
    EXPECT_EQ(WriteTiff(s, &image, progress.rec, p), 0);
    EXPECT_TRUE(progress.aborting);
    // The offset in the message must equal the limit, which shows that bytes taken before the
    // failure were counted correctly.
    EXPECT_NE(progress.reason.find("the stream took no more bytes at offset " + std::to_string(limit)),
              std::string::npos)
        << progress.reason;
  }
}

}  // namespace
}  // namespace velmora
