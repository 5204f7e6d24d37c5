// Icon writer: file layout per depth, masks from the alpha plane, several sizes, short
// writes, and icons written by us and by independent tools read back identically.
#include <gtest/gtest.h>

#include <cstring>

#include "ico_test_util.h"

namespace velmora::test {
namespace {

// A picture of few colours: blocks and a diagonal.
void FillPicture(TIEBitmap& image, int w, int h) {
  image.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    TIEBgr* row = reinterpret_cast<TIEBgr*>(image.ScanLine(y));
    // Blocks are 4 pixels wide and high, and each step adds 30. At 32 x 32 the last block has x /
    // 4 = 7, so 210, which still fits a byte. That makes 64 block colours plus the diagonal, 65 in
    // all, few enough for a 256-entry table to hold them exactly.
    for (int x = 0; x < w; ++x)
      row[x] = x == y ? MakeBgr(250, 250, 0) : MakeBgr(uint8_t(x / 4 * 30), uint8_t(y / 4 * 30), 100);
  }
}

// The image must have its pixels allocated first, since the loops run over its size. The plane
// gets just the values 0 and 255, so a one-bit mask can carry it without loss.
void SetAlpha(TIEBitmap& image, int transparentRows) {
  TIEBitmap& alpha = image.AlphaChannel();
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = alpha.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x) row[x] = y < transparentRows ? 0 : 255;
  }
}

struct Written {
  std::vector<uint8_t> bytes;
  // Copied from the progress record after the write; the bytes are whatever the stream holds by
  // then, also after an abort.
  bool aborted = false;
};

// The vectors are parallel: bits[i] is the depth for sizes[i]. The count comes from sizes alone
// and the writer gets bare pointers, so bits must be at least as long. The caller's params are
// passed through by reference because tests look at fields the writer fills in.
Written Write(TIEBitmap& image, TIOParamsVals& params, const std::vector<int>& bits,
              const std::vector<TIOParamsVals::IcoSize>& sizes) {
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WriteIco(out, image, params, bits.data(), sizes.data(), int(sizes.size()), progress.rec);
  return {out.Data(), progress.aborting};
}

// Reads four bytes, low byte first. Nothing checks the range, so at + 4 must not pass the end.
// Each byte is widened to unsigned before the shift; otherwise a top byte of 128 or more would be
// shifted into the sign bit of an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
unsigned U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

TEST(IcoWriter, LayoutOfOneImagePerDepth) {
  // The table column is 4 bytes per palette entry (256 x 4 = 1024, 16 x 4 = 64), and colorRow is
  // one row of 32 pixels, as in 32 x 24 / 8 = 96. A colour count of 256 does not fit the directory
  // byte, so 8 bits expects 255. Planes and bit count are expected in the directory for 24 and 32
  // bits, while the image size is expected for the palette depths, for example 128 mask bytes +
  // 1024 colour bytes = 1152.
  const struct { int depth; size_t table; size_t colorRow; uint8_t colorCount; unsigned planes, bitCount; uint32_t imageSize; } cases[] = {
      {8, 1024, 32, 255, 0, 0, 32 * 32 / 8 + 32 * 32},
      {4, 64, 16, 16, 0, 0, 32 * 32 / 8 + 32 * 16},
      {24, 0, 96, 0, 1, 24, 0},
      {32, 0, 128, 0, 1, 32, 0},
  };
  for (const auto& c : cases) {
    TIEBitmap image;
    FillPicture(image, 32, 32);
    TIOParamsVals params;
    params.SetDpiX(96);
    params.SetDpiY(72);
    const Written file = Write(image, params, {c.depth}, {{32, 32}});
    ASSERT_FALSE(file.aborted) << c.depth;
    const std::vector<uint8_t>& b = file.bytes;
    // Header, one directory entry, bitmap header, palette, colour rows, mask rows. For 8 bits that
    // is 6 + 16 + 40 + 1024 + 1024 + 128 = 2238. A mask row of 32 pixels takes 4 bytes and needs
    // no padding.
    EXPECT_EQ(b.size(), 6 + 16 + 40 + c.table + 32 * c.colorRow + 32 * 4) << c.depth;
    EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.begin() + 6)), (std::vector<uint8_t>{0, 0, 1, 0, 1, 0})) << c.depth;
    EXPECT_EQ(b[6], 32);
    EXPECT_EQ(b[7], 32);
    EXPECT_EQ(b[8], c.colorCount) << c.depth;
    EXPECT_EQ(U16(b, 10), c.planes) << c.depth;
    EXPECT_EQ(U16(b, 12), c.bitCount) << c.depth;
    // The picture data is everything after the 6-byte header and the 16-byte directory entry, so
    // its size is the file size less 22 and its offset is 22.
    EXPECT_EQ(U32(b, 14), b.size() - 22) << c.depth;
    EXPECT_EQ(U32(b, 18), 22u) << c.depth;
    // The bitmap header starts here, so a field at offset k within it is found at 22 + k; the
    // depth, at 14, is read from 36.
    EXPECT_EQ(U32(b, 22), 40u);
    EXPECT_EQ(U32(b, 26), 32u);
    EXPECT_EQ(U32(b, 30), 64u) << "height counts both row sets";
    EXPECT_EQ(U16(b, 36), unsigned(c.depth));
    EXPECT_EQ(U32(b, 42), c.imageSize) << c.depth;
    // Resolution is stored per metre and rounded to the nearest: 96 / 0.0254 = 3779.5 gives 3780,
    // and 72 / 0.0254 = 2834.6 gives 2835.
    EXPECT_EQ(U32(b, 46), 3780u) << "96 dpi";
    EXPECT_EQ(U32(b, 50), 2835u) << "72 dpi";
    // The writer also hands the palette it used back through params, so the entry count can be
    // checked there.
    if (c.depth == 8) EXPECT_EQ(params.ColorMapCount(), 256);
    if (c.depth == 8 || c.depth == 4) EXPECT_EQ(U32(b, 62), 0u) << "table entry 0 is black";
  }
}

TEST(IcoWriter, AlphaBecomesMaskAndIndexZeroBelowTwentyFourBits) {
  // At 24 bits the mask stays clear although the top row is transparent in the alpha plane; at the
  // other depths listed that row must be set in the mask.
  const struct { int depth; bool maskSet; } cases[] = {{24, false}, {8, true}, {4, true}, {32, true}, {1, true}};
  for (const auto& c : cases) {
    TIEBitmap image;
    FillPicture(image, 8, 2);
    SetAlpha(image, 1);  // the top row transparent
    TIOParamsVals params;
    const Written file = Write(image, params, {c.depth}, {{8, 2}});
    ASSERT_FALSE(file.aborted) << c.depth;
    const std::vector<uint8_t>& b = file.bytes;
    // Mask rows are the last 2 x 4 bytes, bottom row first.
    const size_t maskAt = b.size() - 8;
    EXPECT_EQ(b[maskAt], 0) << c.depth << ": bottom row opaque";
    EXPECT_EQ(b[maskAt + 4], c.maskSet ? 0xFF : 0) << c.depth;
    if (c.depth == 8) {
      // The 8-bit rows follow the two headers and the 256-entry table. Eight pixels make 8 bytes,
      // already a multiple of four, so the second stored row starts 8 bytes on.
      const size_t rowsAt = 22 + 40 + 1024;
      EXPECT_EQ(b[rowsAt + 8], 0) << "top row (second in the file) uses index 0";
      EXPECT_NE(b[rowsAt], 0) << "bottom row uses palette entries above 0";
    }
  }
}

TEST(IcoWriter, NoSizesGivesAnEmptyDirectory) {
  TIEBitmap image;
  FillPicture(image, 4, 4);
  TIOParamsVals params;
  // Empties every size slot first, so that the entry set in slot 1 stands behind a zero width in
  // slot 0.
  params.IcoSizes.fill({});
  params.IcoSizes[1] = {16, 16};  // after a zero width nothing counts
  TIEMemoryStream out;
  TIEOwnProgress progress;
  // This entry point takes its sizes from params.IcoSizes, unlike WriteIco, which gets them as
  // arguments.
  IcoFormatWrite(out, image, params, progress.rec);
  // Type 1 and a count of 0: the 6-byte header is the whole file.
  EXPECT_EQ(out.Data(), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));
}

TEST(IcoWriter, PicturesItCannotWriteAreRefusedWithTheirReason) {
  TIEBitmap empty;
  TIEBitmap gray(4, 4, ie8Gray);
  const struct { const char* name; TIEBitmap* image; const char* reason; } cases[] = {
      {"no pixels", &empty, "nothing to write: the picture is empty"},
      {"8-bit gray", &gray, "icons are written from 24-bit or 1-bit pictures only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIEMemoryStream out;
    TIOParamsVals params;
    TIEOwnProgress progress;
    // Depth and size are ones the writer accepts, so the picture alone can be the cause of the
    // refusal.
    const int bits[] = {24};
    const TIOParamsVals::IcoSize sizes[] = {{16, 16}};
    WriteIco(out, *c.image, params, bits, sizes, 1, progress.rec);
    EXPECT_TRUE(progress.aborting);
    EXPECT_EQ(progress.reason, c.reason);
  }
}

TEST(IcoWriter, ShortWritesSetAborting) {
  TIEBitmap image;
  FillPicture(image, 16, 16);
  // With two entries the directory ends at 6 + 2 x 16 = 38. As file offsets, 0 and 5 fall in the
  // header, 30 in the directory, and 100 and 1000 in the palette of the first picture, which runs
  // from 78 to 1102.
  for (int64_t limit : {0, 5, 30, 100, 1000}) {
    FailingStream out(limit);
    TIOParamsVals params;
    TIEOwnProgress progress;
    const int bits[] = {8, 24};
    const TIOParamsVals::IcoSize sizes[] = {{16, 16}, {32, 32}};
    WriteIco(out, image, params, bits, sizes, 2, progress.rec);
    EXPECT_TRUE(progress.aborting) << limit;
    EXPECT_EQ(progress.reason, "write failed: the stream took fewer bytes than given") << limit;
  }
}

// Icons we write, several sizes and depths in one file, read back by our reader and by
// ImageMagick; at the picture's own size the colours are exact.
TEST(IcoWriter, IconsWeWriteReadBackIdentically) {
  TempDir tmp;
  TIEBitmap image;
  FillPicture(image, 32, 32);
  // The transparency has to be set before the reference is taken, because the comparison below
  // includes alpha.
  SetAlpha(image, 3);
  const Rgba source = ToRgba(image);
  TIOParamsVals params;
  const std::vector<int> bits = {32, 24, 8, 4, 1, 0};
  const std::vector<TIOParamsVals::IcoSize> sizes = {{32, 32}, {32, 32}, {32, 32}, {16, 16}, {48, 48}, {24, 24}};
  const Written file = Write(image, params, bits, sizes);
  ASSERT_FALSE(file.aborted);
  const std::string path = tmp.File("ours.ico");
  WriteFileBytes(path, file.bytes);
  for (int i = 0; i < int(sizes.size()); ++i) {
    TIOParamsVals back;
    // Selects the directory entry to decode. Params are made afresh for each entry so that nothing
    // filled in by the previous read carries over.
    back.IcoImageIndex = i;
    const IconDecode ours = DecodeIcon(file.bytes, back);
    ASSERT_FALSE(ours.aborted) << i;
    EXPECT_EQ(ours.rgba.width, sizes[size_t(i)].Width) << i;
    Rgba theirs;
    ASSERT_TRUE(DecodeWithImageMagick(path, &theirs, i)) << i;
    const RgbaDiff agree = CompareRgba(ours.rgba, theirs);
    EXPECT_EQ(agree.differing, 0) << "entry " << i << ": " << agree.Describe();
    // Exact colours need the picture's own size, which leaves the entries of 32 pixels. The 24-bit
    // one is excluded because its mask is left clear, so the three transparent rows would come
    // back opaque. The 8-bit one stays in, since the 65 colours fit its table.
    if (sizes[size_t(i)].Width == 32 && bits[size_t(i)] != 24) {
      const RgbaDiff exact = CompareRgba(ours.rgba, source);
      EXPECT_EQ(exact.differing, 0) << "entry " << i << ": " << exact.Describe();
    }
  }
}

TEST(IcoWriter, OneBitPictureIsWrittenAsItStands) {
  TIEBitmap image;
  image.Allocate(16, 2, ie1Bit);
  for (int y = 0; y < 2; ++y) {
    uint8_t* row = image.ScanLine(y);
    // Clears the whole stored row, padding included, before the two bytes that hold the 16 pixels
    // are set.
    std::memset(row, 0, size_t(image.RowBytes()));
    row[0] = y ? 0x0F : 0xA5;
    row[1] = 0x81;
  }
  TIOParamsVals params;
  const Written file = Write(image, params, {1}, {{16, 2}});
  ASSERT_FALSE(file.aborted);
  const std::vector<uint8_t>& b = file.bytes;
  // The two-entry table follows the headers at 22 + 40 = 62: black, then white, 4 bytes each. The
  // rows therefore start at 70, and with 2 bytes of pixels padded to 4 the second one starts at
  // 74.
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 62, b.begin() + 70)), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 70, b.begin() + 72)), (std::vector<uint8_t>{0x0F, 0x81}));  // bottom row first
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 74, b.begin() + 76)), (std::vector<uint8_t>{0xA5, 0x81}));
  EXPECT_EQ(params.BitsPerSample, 1);
  EXPECT_EQ(params.SamplesPerPixel, 1);
}

// Icons made by independent tools read the same as their source picture (or, where the
// tool resized it, as ImageMagick reads them).
TEST(IcoWriter, IconsOfIndependentToolsReadIdentically) {
  TempDir tmp;
  TIEBitmap image;
  FillPicture(image, 32, 32);
  const Rgba source = ToRgba(image);
  ASSERT_TRUE(WritePam(tmp.File("source.pam"), source));
  const std::string ppm = Quote(tmp.File("source.ppm"));
  ASSERT_EQ(RunCommand("pamtopnm " + Quote(tmp.File("source.pam")) + " > " + ppm + " 2>/dev/null"), 0);
  // SRC and OUT stand for the quoted paths put in below. Each command must contain both, because
  // replace throws when find has no match.
  const struct { const char* name; std::string command; bool sameAsSource; } cases[] = {
      {"ppmtowinicon", "ppmtowinicon SRC > OUT", true},
      {"pamtowinicon", "pamtowinicon SRC > OUT", true},
      {"ImageMagick", "convert SRC ico:OUT", true},
      {"ImageMagick several sizes", "convert SRC -define icon:auto-resize=48,32,16 ico:OUT", false},
  };
  for (const auto& c : cases) {
    std::string cmd = c.command;
    cmd.replace(cmd.find("SRC"), 3, ppm);
    cmd.replace(cmd.find("OUT"), 3, Quote(tmp.File("out.ico")));
    ASSERT_EQ(RunCommand(cmd + " 2>/dev/null"), 0) << c.name;
    const std::vector<uint8_t> bytes = ReadFileBytes(tmp.File("out.ico"));
    TIEMemoryStream stream(bytes);
    const int count = IcoImageCount(stream);
    ASSERT_GE(count, 1) << c.name;
    for (int i = 0; i < count; ++i) {
      TIOParamsVals params;
      params.IcoImageIndex = i;
      const IconDecode ours = DecodeIcon(bytes, params);
      ASSERT_FALSE(ours.aborted) << c.name << " entry " << i;
      Rgba expected = source;
      // Resized entries have no counterpart in the source picture, so ImageMagick's decode of the
      // same entry becomes the expected result.
      if (!c.sameAsSource) ASSERT_TRUE(DecodeWithImageMagick(tmp.File("out.ico"), &expected, i)) << c.name;
      const RgbaDiff diff = CompareRgba(ours.rgba, expected);
      EXPECT_EQ(diff.differing, 0) << c.name << " entry " << i << ": " << diff.Describe();
    }
  }
}

}  // namespace
}  // namespace velmora::test
