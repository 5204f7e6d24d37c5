// SVG and SVGZ drawings through the toolkit module: against rsvg-convert within an
// antialiasing tolerance, at their own size, at a size asked for and at a thumbnail's side;
// nothing outside the file is read; damaged and huge drawings handled.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

// Shapes with curved, antialiased edges, partly transparent, over a clear background.
const char kDrawing[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- drawn for the tests -->
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80" viewBox="0 0 120 80">
  <rect x="4" y="4" width="70" height="50" rx="8" fill="#3060c0"/>
  <circle cx="78" cy="44" r="30" fill="#f0c020" fill-opacity="0.75"/>
  <path d="M10 70 C 40 40, 80 90, 112 60" stroke="#c02040" stroke-width="5" fill="none"/>
</svg>
)";

// Returns the full path. The file lasts as long as tmp, so the caller keeps that alive while using
// it.
std::string Write(const test::TempDir& tmp, const std::string& name, const std::string& text) {
  const std::string file = tmp.File(name);
  test::WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
  return file;
}

test::Rgba Rsvg(const std::string& file, const test::TempDir& tmp, const std::string& options = "") {
  // Repeated calls in one folder reuse this name; that works because the PNG is decoded into
  // memory before returning.
  const std::string png = tmp.File("rsvg-out.png");
  EXPECT_EQ(test::RunCommand("rsvg-convert " + options + " " + Quote(file) + " -o " + Quote(png)), 0);
  test::Rgba out;
  EXPECT_TRUE(test::DecodeWithImageMagick(png, &out));
  return out;
}

// Two renderers antialias edges differently; the inside of every shape must agree.
void ExpectCloseTo(const test::Rgba& reference, TIEBitmap& ours) {
  const test::RgbaDiff diff = test::CompareRgba(reference, test::ToRgba(ours));
  // The limits below mean nothing for pictures of different size, so the helper stops here.
  ASSERT_TRUE(diff.sameSize) << diff.Describe();
  EXPECT_LT(diff.meanAbs, 1.5) << diff.Describe();
  // At most an eighth of the pixels may differ, which leaves room for the edges: fewer than 1200
  // of the 9600 in a 120 x 80 drawing.
  EXPECT_LT(diff.differing, int64_t(reference.width) * reference.height / 8) << diff.Describe();
}

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, and
// that has to be the test itself.
#define REQUIRE_RSVG() \
  if (!test::HaveTool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is needed"

TEST(SvgRead, DrawnLikeRsvgAtItsOwnSizeWithAlpha) {
  REQUIRE_RSVG();
  test::TempDir tmp;
  const std::string file = Write(tmp, "d.svg", kDrawing);
  TPictureIO io;
  io.LoadFromFile(file);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(io.Params().FileType, ioSVG);
  EXPECT_EQ(io.Bitmap().Width(), 120);
  EXPECT_EQ(io.Bitmap().Height(), 80);
  // The drawing paints no background, so the clear parts survive only if the bitmap has an alpha
  // channel.
  ASSERT_TRUE(io.Bitmap().HasAlphaChannel());
  ExpectCloseTo(Rsvg(file, tmp), io.Bitmap());
}

TEST(SvgRead, DrawnSharplyAtTheSizeAskedFor) {
  REQUIRE_RSVG();
  test::TempDir tmp;
  const std::string file = Write(tmp, "d.svg", kDrawing);
  TPictureIO io;
  // With a height of -1 the height follows from the drawing's proportions: 480 x 80 / 120 = 320.
  io.ImportMetafile(file, 480, -1, true);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(io.Bitmap().Width(), 480);
  EXPECT_EQ(io.Bitmap().Height(), 320);
  // drawn at 480, not 120 scaled up: rsvg's own 480-pixel drawing is the reference
  ExpectCloseTo(Rsvg(file, tmp, "-w 480 -h 320"), io.Bitmap());
}

TEST(SvgRead, AThumbnailIsDrawnAtItsSide) {
  test::TempDir tmp;
  const std::string file = Write(tmp, "d.svg", kDrawing);
  TPictureIO io;
  // Must be set before loading, since it decides the size drawn. The longer side becomes 60, so
  // 120 x 80 turns into 60 x 40.
  io.Params().WantedSide = 60;
  io.LoadFromFile(file);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(io.Bitmap().Width(), 60);
  EXPECT_EQ(io.Bitmap().Height(), 40);
}

TEST(SvgRead, SvgzIsTheSameDrawing) {
  test::TempDir tmp;
  const std::string svg = Write(tmp, "d.svg", kDrawing);
  const std::string svgz = tmp.File("d.svgz");
  // With -c gzip writes to standard output and leaves the .svg in place, which is still needed for
  // the comparison.
  ASSERT_EQ(test::RunCommand("gzip -c " + Quote(svg) + " > " + Quote(svgz)), 0);
  TPictureIO plain, compressed;
  plain.LoadFromFile(svg);
  compressed.LoadFromFile(svgz);
  ASSERT_FALSE(compressed.Aborting) << compressed.AbortReason;
  const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(plain.Bitmap()), test::ToRgba(compressed.Bitmap()));
  // Both files go through the same renderer, so unlike the comparison with rsvg this one allows no
  // difference.
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
}

// A red PNG beside the drawing, referenced by a file address and by its path: it is not
// read, so the blue rectangle under it shows. The same picture inline as data is drawn.
TEST(SvgRead, NothingOutsideTheFileIsRead) {
  test::TempDir tmp;
  TPictureIO red;
  red.Bitmap().Allocate(8, 8, ie24Bgr);
  red.Bitmap().Fill(0);
  // Pixels are stored as blue, green, red, so byte 2 is red; the other two stay 0 from Fill.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) red.Bitmap().ScanLine(y)[x * 3 + 2] = 255;
  const std::string png = tmp.File("red.png");
  red.SaveToFile(png);
  ASSERT_FALSE(red.Aborting);
  const std::vector<uint8_t> pngBytes = test::ReadFileBytes(png);
  static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  // Three bytes become four characters of six bits. With one byte left over, two characters and
  // two = signs are written; with two left, three characters and one =.
  for (size_t i = 0; i < pngBytes.size(); i += 3) {
    const uint32_t v = uint32_t(pngBytes[i]) << 16 | (i + 1 < pngBytes.size() ? pngBytes[i + 1] << 8 : 0) |
                       (i + 2 < pngBytes.size() ? pngBytes[i + 2] : 0);
    base64 += kBase64[(v >> 18) & 63];
    base64 += kBase64[(v >> 12) & 63];
    base64 += i + 1 < pngBytes.size() ? kBase64[(v >> 6) & 63] : '=';
    base64 += i + 2 < pngBytes.size() ? kBase64[v & 63] : '=';
  }
  // Three images of 20 x 20 lie side by side over the blue rectangle: by file address, by plain
  // path and as inline data. The inline one shows that a picture missing from the first two places
  // was refused and not merely undrawable.
  const std::string drawing =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"60\" "
      "height=\"20\"><rect width=\"60\" height=\"20\" fill=\"#0000ff\"/>"
      "<image x=\"0\" y=\"0\" width=\"20\" height=\"20\" xlink:href=\"file://" + png + "\"/>"
      "<image x=\"20\" y=\"0\" width=\"20\" height=\"20\" xlink:href=\"" + png + "\"/>"
      "<image x=\"40\" y=\"0\" width=\"20\" height=\"20\" xlink:href=\"data:image/png;base64," + base64 + "\"/></svg>";
  TPictureIO io;
  io.LoadFromFile(Write(tmp, "refs.svg", drawing));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  const test::Rgba got = test::ToRgba(io.Bitmap());
  // The probes sit in the middle of the three images, away from their edges.
  struct Probe {
    int x;
    bool red;
  } probes[] = {{10, false}, {30, false}, {50, true}};
  for (const Probe& p : probes) {
    const uint8_t* px = got.At(p.x, 10);
    EXPECT_EQ(px[0] > 200 && px[2] < 50, p.red) << p.x << ": " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
    // A spot that is not red must be clearly blue, so a blank or half-covered one fails as well.
    EXPECT_EQ(px[2] > 200 && px[0] < 50, !p.red) << p.x;
  }
}

TEST(SvgRead, ContentDetectionFindsTheSvgRoot) {
  test::TempDir tmp;
  // A byte order mark and a DOCTYPE may stand before the root. An svg element inside another root
  // does not count, nor does a longer name that merely begins with svg.
  struct Case {
    const char* text;
    bool svg;
  } cases[] = {
      {kDrawing, true},
      {"\xEF\xBB\xBF<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x\">\n<svg width=\"1\" height=\"1\"/>", true},
      {"<?xml version=\"1.0\"?><html><svg/></html>", false},
      {"<svgfont/>", false},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    TIEMemoryStream stream(text.data(), text.size());
    TPictureIO io;
    EXPECT_EQ(io.DetectStreamFormat(stream) == ioSVG, c.svg) << c.text;
  }
}

std::vector<uint8_t> Gzip(const std::string& text) {
  // compressBound is meant for the zlib wrapper; the extra 64 bytes leave room for the longer gzip
  // header and trailer.
  std::vector<uint8_t> out(compressBound(uLong(text.size())) + 64);
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper, the form an SVGZ file has.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  // The whole input is there and the output buffer is large enough, so a single call with Z_FINISH
  // completes the stream.
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(SvgRead, DamagedAndHugeDrawings) {
  test::TempDir tmp;
  // The truncated drawing is cut inside its opening svg tag. The huge one opens at a reduced size:
  // 100000 x 50000 becomes 4096 x 2048, with the 2:1 shape kept.
  struct Case {
    const char* name;
    std::string text;
    bool opens;
    int width, height;  // when it opens
  } cases[] = {
      {"truncated.svg", std::string(kDrawing).substr(0, 150), false, 0, 0},
      {"not-well-formed.svg", "<svg width=\"10\" height=\"10\"><rect></svg>", false, 0, 0},
      {"other-root.svg", "<html width=\"10\" height=\"10\"/>", false, 0, 0},
      {"no-size.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false, 0, 0},
      {"huge.svg",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"50000\"><rect width=\"100%\" "
       "height=\"100%\" fill=\"red\"/></svg>",
       true, 4096, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureIO io;
    io.LoadFromFile(Write(tmp, c.name, c.text));
    EXPECT_EQ(io.Aborting, !c.opens) << io.AbortReason;
    if (!c.opens) {
      EXPECT_FALSE(io.AbortReason.empty());
      // A refused drawing has no size to compare.
      continue;
    }
    EXPECT_EQ(io.Bitmap().Width(), c.width);
    EXPECT_EQ(io.Bitmap().Height(), c.height);
  }
  // 100 MiB of text in a small SVGZ is refused, not inflated whole.
  const std::string bomb = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">" +
                           std::string(size_t(100) << 20, ' ') + "</svg>";
  const std::string file = tmp.File("bomb.svgz");
  // Deflate packs a long run of spaces about a thousand to one, so the file on disk is small and
  // its size does not reveal what it expands to.
  test::WriteFileBytes(file, Gzip(bomb));
  TPictureIO io;
  io.LoadFromFile(file);
  EXPECT_TRUE(io.Aborting);
}

}  // namespace
}  // namespace velmora
