// Transparency survives a conversion: pictures with alpha read from BMP, JPEG 2000,
// icons, Targa, palette PNG and TIFF files, saved through the input/output component as
// PNG, TIFF and Targa, hold the alpha (and the colours under it) that ImageMagick reads
// from the source.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;
using test::RunCommand;

bool HaveTools() {
  return test::HaveTool("convert") && test::HaveTool("pngtopam") && test::HaveTool("pamtotga") &&
         test::HaveTool("ppmtowinicon");
}

// ImageMagick's reading, turned upright (Targa rows may run bottom-up).
bool Magick(const std::string& file, test::Rgba* out) {
  test::TempDir tmp;
  const std::string pam = tmp.File("m.pam");
  return RunCommand("convert " + Quote(file + "[0]") + " -auto-orient -depth 8 -type TrueColorAlpha " +
                    Quote("pam:" + pam) + " 2>/dev/null") == 0 &&
         test::ReadNetpbm(pam, out);
}

// ---- sources made here ----------------------------------------------------------------

void PutLe(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A 32-bit bottom-up bitmap of the picture. headerSize 40 with compression 6 writes the
// four masks after the header; larger headers hold them at offset 40.
std::vector<uint8_t> Bmp32(const test::Rgba& p, uint32_t headerSize, uint32_t compression,
                           const uint32_t masks[4], bool zeroAlpha = false) {
  const bool masksAfter = headerSize == 40 && compression == 6;
  const uint32_t pixelsAt = 14 + headerSize + (masksAfter ? 16 : 0);
  const uint32_t size = pixelsAt + uint32_t(p.width * p.height * 4);
  std::vector<uint8_t> b = {'B', 'M'};
  PutLe(b, size, 4);
  PutLe(b, 0, 4);
  PutLe(b, pixelsAt, 4);
  PutLe(b, headerSize, 4);
  PutLe(b, uint32_t(p.width), 4);
  PutLe(b, uint32_t(p.height), 4);
  PutLe(b, 1, 2);
  PutLe(b, 32, 2);
  PutLe(b, compression, 4);
  PutLe(b, uint32_t(p.width * p.height * 4), 4);
  PutLe(b, 2835, 4);
  PutLe(b, 2835, 4);
  PutLe(b, 0, 4);
  PutLe(b, 0, 4);
  if (headerSize > 40) {
    for (int i = 0; i < 4; ++i) PutLe(b, masks[i], 4);
    if (headerSize >= 108) PutLe(b, 0x73524742, 4);  // 'sRGB'
    b.resize(14 + headerSize, 0);
  } else if (masksAfter) {
    for (int i = 0; i < 4; ++i) PutLe(b, masks[i], 4);
  }
  // A channel goes where its mask says: the lowest set bit gives the shift.
  auto shift = [](uint32_t m) { int s = 0; while (m && !(m & 1)) { m >>= 1; ++s; } return s; };
  for (int y = p.height - 1; y >= 0; --y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* c = p.At(x, y);
      const uint32_t a = zeroAlpha ? 0 : c[3];
      const uint32_t v = (uint32_t(c[0]) << shift(masks[0])) | (uint32_t(c[1]) << shift(masks[1])) |
                         (uint32_t(c[2]) << shift(masks[2])) | (masks[3] ? a << shift(masks[3]) : 0);
      PutLe(b, v, 4);
    }
  return b;
}

std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  for (int i = 3; i >= 0; --i) c.push_back(uint8_t(data.size() >> (8 * i)));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));  // a null buffer would restart it
  for (int i = 3; i >= 0; --i) c.push_back(uint8_t(crc >> (8 * i)));
  return c;
}

// An 8-bit palette PNG whose tRNS grades the first entries from clear to nearly opaque.
std::vector<uint8_t> GradedPalettePng(int w, int h) {
  const std::vector<uint8_t> plte = {255, 0, 0, 0, 160, 0, 0, 0, 255, 200, 100, 50, 30, 30, 30};
  const std::vector<uint8_t> trns = {0, 64, 128, 250};  // entry 4 stays opaque
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) raw.push_back(uint8_t((x + 2 * y) % 5));
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> idat(size);
  compress2(idat.data(), &size, raw.data(), uLong(raw.size()), 9);
  idat.resize(size);
  std::vector<uint8_t> ihdr;
  for (int v : {w, h})
    for (int i = 3; i >= 0; --i) ihdr.push_back(uint8_t(v >> (8 * i)));
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});
  std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
  for (const auto& c : {Chunk("IHDR", ihdr), Chunk("PLTE", plte), Chunk("tRNS", trns), Chunk("IDAT", idat),
                        Chunk("IEND", {})})
    png.insert(png.end(), c.begin(), c.end());
  return png;
}

struct Source {
  std::string name, file;
  bool coloursKept = true;  // 1-bit icons show their rows as black and white
  // The picture the file was made from, when ImageMagick reads no alpha from it (plain
  // 32-bit bitmaps whose header names the alpha byte); empty: ImageMagick's reading.
  std::string madeFrom;
};

class AlphaKept : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    if (!HaveTools()) return;
    auto f = [](const std::string& n) { return Quote(dir_->File(n)); };
    // A picture with every alpha level, top opaque to bottom clear.
    RunCommand("convert -size 33x21 -seed 3 plasma:fractal \\( -size 33x21 gradient:white-black \\) -alpha off "
               "-compose copy_opacity -composite -depth 8 " + f("src.png"));
    test::Rgba src;
    Magick(dir_->File("src.png"), &src);
    // An icon mask: the lower half transparent.
    RunCommand("convert " + f("src.png") + " -resize 32x32! -alpha off " + f("icon.ppm"));
    RunCommand("convert -size 32x32 xc:black -fill white -draw 'rectangle 0,16 31,31' " + f("and.pgm"));
    for (const auto& [colours, name] : {std::pair{2, "icon1.ico"}, {16, "icon4.ico"}, {200, "icon8.ico"}}) {
      RunCommand("convert " + f("icon.ppm") + " -colors " + std::to_string(colours) + " " + f("few.ppm"));
      RunCommand("ppmtowinicon -andpgms " + f("few.ppm") + " " + f("and.pgm") + " > " + f(name) + " 2>/dev/null");
      Add(std::string("icon ") + name, dir_->File(name), colours != 2);
    }
    RunCommand("convert " + f("src.png") + " " + f("v5.bmp"));
    Add("bmp written by ImageMagick", dir_->File("v5.bmp"));
    const uint32_t bgra[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const uint32_t rgba[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    const struct { const char* name; uint32_t header, compression; const uint32_t* masks; } bmps[] = {
        {"v4.bmp", 108, 3, bgra},       // bit fields with an alpha mask
        {"v4rgba.bmp", 108, 3, rgba},   // the same, channels in another order
        {"v5rgb.bmp", 124, 0, bgra},    // plain 32-bit pixels, the header naming the alpha byte
        {"alphabits.bmp", 40, 6, bgra}, // alpha bit fields after a version 3 header
    };
    for (const auto& b : bmps) {
      test::WriteFileBytes(dir_->File(b.name), Bmp32(src, b.header, b.compression, b.masks));
      Add(std::string("bmp ") + b.name, dir_->File(b.name), true, dir_->File("src.png"));
    }
    RunCommand("convert " + f("src.png") + " " + f("a.jp2"));
    RunCommand("convert " + f("src.png") + " " + f("a.j2k"));
    Add("jp2", dir_->File("a.jp2"));
    Add("j2k code stream", dir_->File("a.j2k"));
    RunCommand("pngtopam -alphapam " + f("src.png") + " | pamtotga > " + f("netpbm.tga") + " 2>/dev/null");
    Add("tga by pamtotga", dir_->File("netpbm.tga"));
    test::WriteFileBytes(dir_->File("graded.png"), GradedPalettePng(13, 7));
    Add("palette png with graded tRNS", dir_->File("graded.png"));
    RunCommand("convert " + f("src.png") + " -depth 16 -define tiff:alpha=associated " + f("assoc.tif"));
    Add("tiff, associated alpha", dir_->File("assoc.tif"));
  }
  static void Add(std::string name, std::string file, bool coloursKept = true, std::string madeFrom = "") {
    sources_.push_back(Source{std::move(name), std::move(file), coloursKept, std::move(madeFrom)});
  }
  static void TearDownTestSuite() {
    delete dir_;
    sources_.clear();
  }
  static test::TempDir* dir_;
  static std::vector<Source> sources_;
};
test::TempDir* AlphaKept::dir_ = nullptr;
std::vector<Source> AlphaKept::sources_;

// Largest alpha difference, and largest colour difference where the reference is not clear.
struct Differences {
  int alpha = 0, colour = 0;
};
Differences Compare(const test::Rgba& ours, const test::Rgba& ref) {
  Differences d;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const uint8_t* a = ours.At(x, y);
      const uint8_t* b = ref.At(x, y);
      d.alpha = std::max(d.alpha, std::abs(a[3] - b[3]));
      if (b[3] == 0) continue;
      for (int c = 0; c < 3; ++c) d.colour = std::max(d.colour, std::abs(a[c] - b[c]));
    }
  return d;
}

TEST_F(AlphaKept, ConvertedToPngTiffAndTargaKeepsTheAlphaImageMagickReads) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick or netpbm not installed";
  ASSERT_FALSE(sources_.empty());
  // One conversion; its failures stop only it.
  auto check = [](const Source& s, const test::Rgba& reference, const char* ext) {
    SCOPED_TRACE(ext);
    TPictureIO io;
    io.LoadFromFile(s.file);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const std::string out = dir_->File(std::string("out") + ext);
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    test::Rgba written;
    ASSERT_TRUE(Magick(out, &written));
    ASSERT_EQ(written.width, reference.width);
    ASSERT_EQ(written.height, reference.height);
    const Differences d = Compare(written, reference);
    // JPEG 2000 and 16-bit samples: ImageMagick rounds where we keep the high byte.
    EXPECT_LE(d.alpha, 1);
    if (s.coloursKept) {
      EXPECT_LE(d.colour, 1);
    }
  };
  for (const Source& s : sources_) {
    SCOPED_TRACE(s.name);
    test::Rgba reference;
    ASSERT_TRUE(Magick(s.madeFrom.empty() ? s.file : s.madeFrom, &reference));
    // The source has transparency to keep, and some opaque parts.
    bool clear = false, opaque = false;
    for (size_t i = 3; i < reference.px.size(); i += 4) {
      clear = clear || reference.px[i] == 0;
      opaque = opaque || reference.px[i] == 255;
    }
    EXPECT_TRUE(clear && opaque);
    for (const char* ext : {".png", ".tif", ".tga"}) check(s, reference, ext);
  }
}

// Hand-made bitmaps whose pixels we know, read by ourselves.
TEST_F(AlphaKept, BitmapAlphaMasksGiveTheAlphaPlane) {
  if (!HaveTools()) GTEST_SKIP();
  test::Rgba src;
  ASSERT_TRUE(Magick(dir_->File("src.png"), &src));
  for (const char* name : {"v4.bmp", "v4rgba.bmp", "v5rgb.bmp", "alphabits.bmp"}) {
    SCOPED_TRACE(name);
    TPictureIO io;
    io.LoadFromFile(dir_->File(name));
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const test::RgbaDiff d = test::CompareRgba(test::ToRgba(io.Bitmap()), src);
    EXPECT_EQ(d.maxDelta, 0) << d.Describe();
  }
}

// Writers that leave the alpha byte 0 mean opaque pixels; alpha bits 0 where the header
// names no alpha are colour padding.
TEST_F(AlphaKept, BitmapsWithoutUsableAlphaStayOpaque) {
  if (!HaveTools()) GTEST_SKIP();
  test::Rgba src;
  ASSERT_TRUE(Magick(dir_->File("src.png"), &src));
  const uint32_t bgra[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  const uint32_t noAlpha[4] = {0xFF0000, 0xFF00, 0xFF, 0};
  const struct { const char* name; std::vector<uint8_t> file; } cases[] = {
      {"alpha mask, every alpha byte 0", Bmp32(src, 108, 3, bgra, true)},
      {"version 3 header, fourth byte set", Bmp32(src, 40, 0, bgra)},
      {"bit fields without an alpha mask", Bmp32(src, 108, 3, noAlpha)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_->File("opaque.bmp");
    test::WriteFileBytes(file, c.file);
    TPictureIO io;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    const test::Rgba got = test::ToRgba(io.Bitmap());
    ASSERT_EQ(got.width, src.width);
    for (int y = 0; y < got.height; ++y)
      for (int x = 0; x < got.width; ++x) {
        ASSERT_EQ(got.At(x, y)[3], 255) << x << "," << y;
        ASSERT_EQ(got.At(x, y)[0], src.At(x, y)[0]) << x << "," << y;
      }
  }
}

// A palette PNG saved as PNG stays a palette PNG, its graded tRNS kept.
TEST_F(AlphaKept, GradedPaletteTransparencyStaysAPalette) {
  if (!HaveTools()) GTEST_SKIP();
  TPictureIO io;
  io.LoadFromFile(dir_->File("graded.png"));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  const std::string out = dir_->File("graded-out.png");
  io.SaveToFile(out);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  const std::vector<uint8_t> png = test::ReadFileBytes(out);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png[25], 3) << "colour type";
  std::string report;
  if (test::HaveTool("pngcheck")) {
    EXPECT_EQ(RunCommand("pngcheck " + Quote(out) + " 2>&1", &report), 0) << report;
  }
  test::Rgba before, after;
  ASSERT_TRUE(Magick(dir_->File("graded.png"), &before));
  ASSERT_TRUE(Magick(out, &after));
  const test::RgbaDiff d = test::CompareRgba(after, before);
  EXPECT_EQ(d.maxDelta, 0) << d.Describe();
}

}  // namespace
}  // namespace velmora
