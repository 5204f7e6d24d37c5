/*
 * Builds small GIF files in memory and checks what the reader makes of them: pixel kinds, masks,
 * composed animations, comments, frame counts and the reasons given for damaged data. Tests reach
 * the code by two paths, one reading a single raw frame with its mask, the other composing frames
 * up to an index into a finished picture. Both helpers collect the outcome in one record, and
 * pictures are converted to RGBA so that different pixel kinds can be compared. One test swaps the
 * default LZW hooks, which outlive it, and puts them back for later tests.
 */
#include <gtest/gtest.h>

#include <random>

#include "codecs/gif/giffilter.h"
#include "gif_fixtures.h"
#include "imageio/lzw_hooks.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::GifBuilder;
using test::Rgb;

// The pixel lists below hold indices into this palette, so 0 is red, 1 green, 2 blue and 3 yellow.
// Reordering it changes the expected pictures and colours in several tests.
const std::vector<Rgb> kFour = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// Filled by both Load and ReadFrame. Params set by a test before the call go into the reader,
// except GifImageIndex, which the helpers overwrite.
struct Loaded {
  TIEBitmap image;
  TIOParamsVals params;
  bool aborting = false;
  std::string reason;  // why the reader stopped, when aborting
  int count = 0;
};

// Goes through LoadGif, which composes the frames up to the index. The progress record is local,
// so its abort flag and reason are copied out before it disappears.
void Load(const std::vector<uint8_t>& bytes, int index, Loaded& out, bool native = false) {
  TIEMemoryStream stream(bytes);
  TIEOwnProgress progress;
  out.params.GifImageIndex = index;
  out.count = LoadGif(stream, out.image, out.params, progress.rec, native);
  out.aborting = progress.aborting;
  out.reason = progress.reason;
}

// Reads one frame without composing it. The count comes back through an out argument here, whereas
// LoadGif returns it, and the mask is handed over separately instead of becoming alpha.
void ReadFrame(const std::vector<uint8_t>& bytes, int index, Loaded& out, std::unique_ptr<TIEMask>& mask,
               bool paramsOnly = false, bool native = false) {
  TIEMemoryStream stream(bytes);
  TIEOwnProgress progress;
  out.params.GifImageIndex = index;
  ReadGifFrame(stream, out.image, out.count, false, mask, paramsOnly, progress.rec, out.params, native);
  out.aborting = progress.aborting;
  out.reason = progress.reason;
}

// Returns the pixel by value as red, green, blue, alpha, so gtest can compare and print it whole.
// Coordinates are not checked here.
std::array<uint8_t, 4> Px(const test::Rgba& im, int x, int y) {
  const uint8_t* p = im.At(x, y);
  return {p[0], p[1], p[2], p[3]};
}
std::array<uint8_t, 4> Opaque(Rgb c) { return {c.r, c.g, c.b, 255}; }

TEST(GifRead, BlackAndWhiteFramesAndTheirKinds) {
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    bool native;
    TIEPixelKind kind;
    int bits, samples;  // the record describes the picture delivered, which writers keep
  };
  // The order of a two-colour palette matters, not just its size: black first gives a 1-bit
  // picture, white first gives 24-bit, and native reading keeps the latter as 8-bit indexed.
  const Case cases[] = {
      {"black, white", {{0, 0, 0}, {255, 255, 255}}, false, ie1Bit, 1, 1},
      {"white, black", {{255, 255, 255}, {0, 0, 0}}, false, ie24Bgr, 8, 3},
      {"white, black native", {{255, 255, 255}, {0, 0, 0}}, true, ie8Indexed, 8, 1},
      {"blue, orange", {{0, 0, 255}, {255, 128, 0}}, false, ie24Bgr, 8, 3},
      {"four colours", kFour, false, ie24Bgr, 2, 1},
  };
  // Width 9: the ninth pixel lives alone in the second byte of a packed row.
  const std::vector<uint8_t> px = {0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = GifBuilder().Header(9, 2, c.palette).Image(0, 0, 9, 2, px, 2).Trailer().Bytes();
    Loaded l;
    std::unique_ptr<TIEMask> mask;
    ReadFrame(bytes, 0, l, mask, false, c.native);
    ASSERT_FALSE(l.aborting);
    EXPECT_EQ(l.image.PixelKind(), c.kind);
    EXPECT_EQ(l.count, 1);
    EXPECT_EQ(l.params.Width, 9);
    EXPECT_EQ(l.params.BitsPerSample, c.bits);
    EXPECT_EQ(l.params.SamplesPerPixel, c.samples);
    const test::Rgba rgba = test::ToRgba(l.image);
    // Index i walks the 9 x 2 picture row by row: i = 8 is (8, 0), the lone pixel in the second
    // byte, and i = 17 is (8, 1).
    for (int i = 0; i < 18; ++i)
      EXPECT_EQ(Px(rgba, i % 9, i / 9), Opaque(c.palette[px[size_t(i)]])) << "pixel " << i;
    // No transparency: the mask keeps every pixel.
    ASSERT_TRUE(mask);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(mask->GetMaskPixel(i % 9, i / 9), 255);
  }
}

// Index 3 is the transparent one, so pixels (1, 0) and (0, 1) drop out, while (0, 0) and (1, 1)
// stay opaque.
TEST(GifRead, TransparencyBecomesMaskAndAlpha) {
  const std::vector<uint8_t> px = {0, 3, 3, 1};
  const auto bytes =
      GifBuilder().Header(2, 2, kFour).Control(0, true, 3, 7).Image(0, 0, 2, 2, px, 2).Trailer().Bytes();
  Loaded l;
  std::unique_ptr<TIEMask> mask;
  ReadFrame(bytes, 0, l, mask);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetMaskPixel(0, 0), 255);
  EXPECT_EQ(mask->GetMaskPixel(1, 0), 0);
  EXPECT_EQ(mask->GetMaskPixel(0, 1), 0);
  EXPECT_TRUE(l.params.GifTransparent);
  EXPECT_EQ(l.params.GifTransparentColor, MakeBgr(255, 255, 0));
  EXPECT_EQ(l.params.GifDelay, 7);

  // The same bytes through the composing path carry transparency as an alpha channel. For the
  // transparent pixel only alpha is compared; its colour is left open.
  Loaded composed;
  Load(bytes, 0, composed);
  ASSERT_TRUE(composed.image.HasAlphaChannel());
  const test::Rgba rgba = test::ToRgba(composed.image);
  EXPECT_EQ(Px(rgba, 0, 0), Opaque(kFour[0]));
  EXPECT_EQ(Px(rgba, 1, 0)[3], 0);
  EXPECT_EQ(Px(rgba, 1, 1), Opaque(kFour[1]));
}

// Three frames on a 6 x 4 screen whose background is entry 3 (yellow).
std::vector<uint8_t> ThreeFrameAnimation(int firstDisposal, int secondDisposal) {
  // A frame's disposal takes effect before the next frame is drawn, so the second one shows only
  // in the third picture. The blue square covers (1, 1) to (2, 2), and its index 1 pixel at (2, 1)
  // lets the red below show through.
  return GifBuilder()
      .Header(6, 4, kFour, 3)
      .Control(firstDisposal, false, 0)
      .Image(0, 0, 6, 4, std::vector<uint8_t>(24, 0), 2)  // red everywhere
      .Control(secondDisposal, true, 1)
      .Image(1, 1, 2, 2, {2, 1, 2, 2}, 2)  // blue square, one pixel transparent
      .Control(0, false, 0)
      .Image(4, 0, 2, 1, {1, 1}, 2)  // green at the top right
      .Trailer()
      .Bytes();
}

TEST(GifAnimation, ComposesFramesWithDisposal) {
  const Rgb R = kFour[0], G = kFour[1], B = kFour[2], Y = kFour[3];
  struct Case {
    const char* name;
    int secondDisposal, index;
    std::vector<Rgb> expect;  // 6 x 4
  };
  // In the flat lists, the square is entries 7, 8, 13 and 14. Disposal to background turns all
  // four yellow, including the transparent pixel at 8; disposal to previous brings back red. Index
  // 9 of three frames yields the last picture.
  const Case cases[] = {
      {"first frame", 1, 0, {R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R}},
      {"second frame", 1, 1, {R, R, R, R, R, R, R, B, R, R, R, R, R, B, B, R, R, R, R, R, R, R, R, R}},
      {"third, kept", 1, 2, {R, R, R, R, G, G, R, B, R, R, R, R, R, B, B, R, R, R, R, R, R, R, R, R}},
      {"third, to background", 2, 2, {R, R, R, R, G, G, R, Y, Y, R, R, R, R, Y, Y, R, R, R, R, R, R, R, R, R}},
      {"third, to previous", 3, 2, {R, R, R, R, G, G, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R}},
      {"past the end", 2, 9, {R, R, R, R, G, G, R, Y, Y, R, R, R, R, Y, Y, R, R, R, R, R, R, R, R, R}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l;
    Load(ThreeFrameAnimation(1, c.secondDisposal), c.index, l);
    ASSERT_FALSE(l.aborting);
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(l.params.GifImageCount, 3);
    // The requested index is kept as given, even 9 in the case past the end; it is not clamped to
    // the last frame.
    EXPECT_EQ(l.params.GifImageIndex, c.index);
    const test::Rgba rgba = test::ToRgba(l.image);
    ASSERT_EQ(rgba.width, 6);
    ASSERT_EQ(rgba.height, 4);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(Px(rgba, i % 6, i / 6), Opaque(c.expect[size_t(i)])) << "pixel " << i;
  }
  // The frame reader alone finds nothing past the last frame.
  Loaded past;
  std::unique_ptr<TIEMask> mask;
  ReadFrame(ThreeFrameAnimation(1, 1), 5, past, mask);
  EXPECT_FALSE(past.aborting);
  EXPECT_EQ(past.count, 3);
  // Past the last frame is not an error for this path: the count is still complete, and an empty
  // image is the only sign that nothing was read.
  EXPECT_EQ(past.image.Width(), 0);
}

TEST(GifRead, CommentsAndHeaderFields) {
  const auto bytes = GifBuilder()
                         .Header(3, 1, kFour, 2, "GIF87a")
                         .Comment({"first", "second"})
                         .Image(0, 0, 3, 1, {0, 1, 2}, 2, true)
                         .Comment({"after"})
                         .Trailer()
                         .Bytes();
  Loaded l;
  std::unique_ptr<TIEMask> mask;
  // Parameters only, yet the walk goes on beyond the requested frame, since the comment placed
  // after it must be collected too.
  ReadFrame(bytes, 0, l, mask, true);
  EXPECT_EQ(l.params.GifComments, (std::vector<std::string>{"first", "second", "after"}));
  EXPECT_EQ(l.params.GifVersion, "GIF87a");
  EXPECT_EQ(l.params.GifBackground, MakeBgr(0, 0, 255));
  EXPECT_TRUE(l.params.GifInterlaced);
  EXPECT_EQ(l.image.Width(), 0);  // parameters only
  EXPECT_EQ(l.params.ColorMapCount(), 4);
  EXPECT_EQ(l.params.ColorMap[1], MakeBgr(0, 255, 0));
}

TEST(GifRead, HostileAndDamagedFiles) {
  const std::vector<uint8_t> good = GifBuilder().Header(4, 4, kFour).Image(0, 0, 4, 4, std::vector<uint8_t>(16, 1), 2).Trailer().Bytes();
  // Keeps the first n bytes of the good file; n must not exceed its size.
  auto truncated = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  std::vector<uint8_t> notGif = good;
  notGif[0] = 'J';
  // 65535 x 65535 frame with a few bytes of data.
  std::vector<uint8_t> bomb = GifBuilder().Header(65535, 65535, kFour).Image(0, 0, 1, 1, {1}, 2).Trailer().Bytes();
  // The signature and screen descriptor take 13 bytes and the four-entry table 12, so the image
  // descriptor starts at 25. Its bytes 5 to 8 are width and height, which makes the declared size
  // disagree with the one pixel of data.
  bomb[13 + 12 + 5] = bomb[13 + 12 + 6] = bomb[13 + 12 + 7] = bomb[13 + 12 + 8] = 0xFF;
  // Huge screen, two tiny frames: the canvas is not the screen.
  const auto hugeScreen = GifBuilder()
                              .Header(65535, 65535, kFour)
                              .Image(0, 0, 2, 2, {1, 1, 1, 1}, 2)
                              .Image(60000, 60000, 2, 2, {2, 2, 2, 2}, 2)
                              .Trailer()
                              .Bytes();
  // A long chain of unknown extensions and stray bytes before the frame.
  GifBuilder chain;
  chain.Header(4, 4, kFour);
  // Each round is an extension with unknown label 0x99, one data byte and a terminator, followed
  // by a stray 0x07 that belongs to no block.
  for (int i = 0; i < 5000; ++i) chain.Raw({0x21, 0x99, 1, 0, 0, 0x07});
  chain.Image(0, 0, 4, 4, std::vector<uint8_t>(16, 2), 2).Trailer();
  // A graphic control extension shorter than it should be.
  const auto shortControl = GifBuilder().Header(2, 1, kFour).Raw({0x21, 0xF9, 2, 0x01, 0x05, 0}).Image(0, 0, 2, 1, {1, 1}, 2).Trailer().Bytes();

  // A 2 x 1 frame whose second code (7) is past the table's next free code (6).
  const auto unknownCode = GifBuilder()
                               .Header(2, 1, kFour)
                               .Raw({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0xCC, 0x01, 0})
                               .Trailer()
                               .Bytes();
  // The same frame with a minimum code size of 12.
  const auto wideCodes = GifBuilder()
                             .Header(2, 1, kFour)
                             .Raw({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 12, 2, 0xCC, 0x01, 0})
                             .Trailer()
                             .Bytes();

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool aborts;
    int width, height;
    const char* reason;  // when it aborts
  };
  // Cuts are measured against the 13-byte header and 12-byte table: 20 ends inside the table, 29
  // four bytes into the descriptor. Once a frame has its descriptor, missing data or a missing
  // trailer does not abort. In the unknown code case, 0xCC 0x01 read low bit first in 3-bit codes
  // gives 4 (clear), 1, then 7.
  const Case cases[] = {
      {"good", good, false, 4, 4, ""},
      {"not a GIF", notGif, true, 0, 0, "no GIF signature"},
      {"header only", truncated(13), true, 0, 0, "global colour table ends early"},
      {"inside the table", truncated(20), true, 0, 0, "global colour table ends early"},
      {"inside the descriptor", truncated(13 + 12 + 4), true, 0, 0, "no frame in the file"},
      {"inside the data", truncated(good.size() - 4), false, 4, 4, ""},
      {"no trailer", truncated(good.size() - 1), false, 4, 4, ""},
      {"frame larger than its data", bomb, true, 0, 0, "frame 0: declared 65535 x 65535 exceeds its LZW data"},
      {"huge screen", hugeScreen, false, 2, 2, ""},
      {"extension chain", chain.Bytes(), false, 4, 4, ""},
      {"short graphic control", shortControl, false, 2, 1, ""},
      {"code before the table holds it", unknownCode, true, 0, 0,
       "frame 0: LZW code 7 before the table holds it (next code 6)"},
      {"minimum code size 12", wideCodes, true, 0, 0, "frame 0: LZW minimum code size 12 outside 2 to 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l;
    Load(c.bytes, 0, l);
    EXPECT_EQ(l.aborting, c.aborts);
    if (c.aborts) {
      // A substring match, so the reader may put more text around the expected reason.
      EXPECT_NE(l.reason.find(c.reason), std::string::npos) << l.reason;
    }
    if (!c.aborts) {
      EXPECT_EQ(l.image.Width(), c.width);
      EXPECT_EQ(l.image.Height(), c.height);
    }
    // A trickling stream reads the same.
    test::TrickleStream trickle(c.bytes, 3);
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    LoadGif(trickle, image, params, progress.rec);
    EXPECT_EQ(progress.aborting, c.aborts);
    if (!c.aborts) EXPECT_EQ(test::CompareRgba(test::ToRgba(image), test::ToRgba(l.image)).differing, 0);
  }
  // The short control still gives its flags and delay.
  Loaded l;
  // The block holds two bytes instead of four: flags 0x01 set transparency, and 0x05 is the low
  // byte of a delay whose high byte is absent, giving 5.
  Load(shortControl, 0, l);
  EXPECT_TRUE(l.params.GifTransparent);
  EXPECT_EQ(l.params.GifDelay, 5);
  // Two long thin frames crossing each other would need a 65535 x 65535 canvas.
  const auto crossed = GifBuilder()
                           .Header(1, 1, kFour)
                           .Image(0, 0, 65535, 1, std::vector<uint8_t>(65535, 1), 2)
                           .Image(0, 0, 1, 65535, std::vector<uint8_t>(65535, 2), 2)
                           .Trailer()
                           .Bytes();
  // Index 1 forces both frames to be composed. The first fits on its own, so the failure comes
  // only when the second would stretch the canvas, and the 65535 x 1 result survives.
  Loaded cross;
  Load(crossed, 1, cross);
  EXPECT_TRUE(cross.aborting);
  EXPECT_EQ(cross.reason, "frame 1: canvas of 65535 x 65535 exceeds what the frames' data can fill");
  EXPECT_EQ(cross.image.Width(), 65535);  // what was composed before the failure
  EXPECT_EQ(cross.image.Height(), 1);
  // The huge screen: the second frame sits outside the canvas, the first one is shown.
  Loaded huge;
  Load(hugeScreen, 1, huge);
  EXPECT_EQ(huge.image.Width(), 2);
  EXPECT_EQ(Px(test::ToRgba(huge.image), 0, 0), Opaque(kFour[1]));
}

TEST(GifRead, NoDecoderMeansFailure) {
  const auto bytes = GifBuilder().Header(2, 1, kFour).Image(0, 0, 2, 1, {1, 1}, 2).Trailer().Bytes();
  TIELzwHooks& hooks = DefaultLzwHooks();
  // A copy by value, because the reference points at the shared defaults. Both those and the hook
  // in the record are cleared, so neither can supply a decoder.
  const TIELzwHooks saved = hooks;
  hooks.GifDecode = nullptr;
  Loaded l;
  l.params.GifLzwDecodeHook = nullptr;
  Load(bytes, 0, l);
  hooks = saved;
  EXPECT_TRUE(l.aborting);
  EXPECT_EQ(l.reason, "no LZW decoder");
}

TEST(GifCount, CountsFramesOfFiles) {
  test::TempDir dir;
  struct Case { const char* name; std::vector<uint8_t> bytes; int frames; };
  const auto three = ThreeFrameAnimation(1, 2);
  // A frame counts once its descriptor is whole, even if its data is cut: dropping 3 bytes still
  // gives 3, dropping 12 reaches into the third descriptor and gives 2. The text is 14 bytes,
  // longer than a GIF header, so its length alone does not rule it out.
  const Case cases[] = {
      {"three.gif", three, 3},
      {"cut.gif", std::vector<uint8_t>(three.begin(), three.end() - 3), 3},
      {"cut in a descriptor.gif", std::vector<uint8_t>(three.begin(), three.end() - 12), 2},
      {"text.gif", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, 0},
      {"empty.gif", {}, 0},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(dir.File(c.name), c.bytes);
    EXPECT_EQ(CountGifFrames(dir.File(c.name)), c.frames) << c.name;
  }
  // A missing file gives 0 as well, so the result does not tell it from an empty or foreign one.
  EXPECT_EQ(CountGifFrames(dir.File("missing.gif")), 0);
}

}  // namespace
}  // namespace velmora
