// Cross-checks with independent tools: animations composed frame by frame against
// ImageMagick's -coalesce, and our written files read back by ImageMagick and giflib.
#include <gtest/gtest.h>

#include <random>

#include "codecs/gif/giffilter.h"
#include "imageio/lzw_hooks.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Compares the codec with ImageMagick and giflib in both directions. For reading, ImageMagick's
// coalesced frames are dumped to PAM files and matched pixel by pixel with what LoadGif gives for
// the same frame index. For writing, pictures of several pixel kinds go through WriteGif into
// memory, then to a file that the outside tools and LoadGif read back. Further tests check exact
// byte positions and the reasons reported on failure. Tests that need ImageMagick skip themselves
// when convert is absent; the giflib checks are left out tool by tool.
const char* const kConvert = "/usr/bin/convert";

bool HaveImageMagick() { return test::HaveTool(kConvert); }

// Frame i of ImageMagick's coalesced animation; false when ImageMagick fails.
bool CoalescedFrames(const std::string& gif, test::TempDir& dir, int frames, std::vector<test::Rgba>* out) {
  // ImageMagick replaces %d with the frame number, counting from 0, which is why the loop below
  // can rebuild the names with to_string(i).
  const std::string pattern = dir.File("coalesced-%d.pam");
  // Eight bits and TrueColorAlpha force four byte-sized channels even for a frame that is grey or
  // fully opaque.
  if (test::RunCommand(std::string(kConvert) + " " + test::Quote(gif) +
                       " -coalesce -depth 8 -type TrueColorAlpha " + test::Quote("pam:" + pattern) +
                       " 2>/dev/null") != 0)
    return false;
  out->resize(size_t(frames));
  for (int i = 0; i < frames; ++i)
    if (!test::ReadNetpbm(dir.File("coalesced-" + std::to_string(i) + ".pam"), &(*out)[size_t(i)])) return false;
  return true;
}

// Where ImageMagick's frame is opaque ours must have the same colour; where it cleared
// to transparent ours shows the background colour.
void ExpectSameComposition(const std::string& gif, const std::string& label) {
  const int frames = CountGifFrames(gif);
  // A single-frame file may be shown without its screen, so its size could differ from the
  // coalesced one. A failed ASSERT leaves only this helper; the calling test goes on with its next
  // file.
  ASSERT_GT(frames, 1) << label;
  test::TempDir dir;
  std::vector<test::Rgba> theirs;
  ASSERT_TRUE(CoalescedFrames(gif, dir, frames, &theirs)) << label;
  for (int i = 0; i < frames; ++i) {
    // Image, parameters and stream are new in each pass, because LoadGif reads from the start of
    // the file and nothing from the previous frame may carry over.
    TIEBitmap image;
    TIOParamsVals params;
    TIEOwnProgress progress;
    params.GifImageIndex = i;
    TIEFileStream stream(gif, TIEFileStream::Mode::Read);
    LoadGif(stream, image, params, progress.rec);
    ASSERT_FALSE(progress.aborting) << label << " frame " << i;
    const test::Rgba ours = test::ToRgba(image);
    const test::Rgba& ref = theirs[size_t(i)];
    ASSERT_EQ(ours.width, ref.width) << label;
    ASSERT_EQ(ours.height, ref.height) << label;
    // Read after LoadGif, which fills in the background that cleared pixels are compared with.
    const TIEBgr bg = params.GifBackground;
    int64_t bad = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < ref.height; ++y)
      for (int x = 0; x < ref.width; ++x) {
        const uint8_t* r = ref.At(x, y);
        const uint8_t* o = ours.At(x, y);
        const bool same = r[3] == 255 ? (o[0] == r[0] && o[1] == r[1] && o[2] == r[2])
                                      : (o[0] == bg.r && o[1] == bg.g && o[2] == bg.b);
        // The increment runs only for a wrong pixel, so bad counts them all while firstX and
        // firstY keep the first one in row order.
        if (!same && bad++ == 0) firstX = x, firstY = y;
      }
    EXPECT_EQ(bad, 0) << label << " frame " << i << " first at " << firstX << "," << firstY;
  }
}

TEST(GifCrossCheck, AnimationsComposeLikeImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  struct Case { const char* name; std::string recipe; };
  // The doubled backslashes leave \( for the shell, which passes a bare parenthesis to convert. A
  // -dispose setting applies to the images created after it, until the next one. The 33 by 1 frame
  // in the last recipe has just one row, so only the first interlace pass holds data.
  const Case cases[] = {
      {"disposal none, background, previous, offsets",
       "-dispose None -size 40x30 gradient:red-blue -colors 32 "
       "-dispose Background \\( -size 10x8 xc:lime -repage +5+4 \\) "
       "-dispose Previous \\( -size 12x10 xc:none -fill yellow -draw 'circle 6,5 6,1' -repage +20+12 \\) "
       "-dispose None \\( -size 6x6 xc:magenta -repage +30+2 \\) "
       "-dispose Background \\( -size 40x5 xc:navy -repage +0+25 \\) "
       "\\( -size 3x3 xc:white -repage +1+1 \\)"},
      {"transparent frames over each other",
       "-dispose None -size 24x24 xc:gray50 "
       "\\( -size 16x16 xc:none -fill red -draw 'rectangle 0,0 7,15' -repage +4+4 \\) "
       "-dispose Previous \\( -size 10x10 xc:none -fill cyan -draw 'point 5,5' -draw 'line 0,0 9,9' -repage +10+2 \\) "
       "\\( -size 8x8 xc:orange -repage +16+16 \\)"},
      {"interlaced frames", "-interlace GIF -dispose Background -size 33x17 plasma:fractal -colors 64 "
                            "\\( -size 9x13 gradient:black-white -colors 8 -repage +20+3 \\) "
                            "\\( -size 33x1 xc:teal -repage +0+16 \\)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string gif = dir.File("anim" + std::to_string(n++) + ".gif");
    // The fixed seed makes plasma:fractal give the same picture on every run.
    ASSERT_EQ(test::RunCommand(std::string(kConvert) + " -seed 3 " + c.recipe + " " + test::Quote(gif) + " 2>/dev/null"), 0)
        << c.name;
    ExpectSameComposition(gif, c.name);
  }
}

TEST(GifCrossCheck, PublicAnimationsComposeLikeImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick missing";
  // Each file must hold at least two frames, or ExpectSameComposition fails its frame count check.
  for (const char* file : {"pillow/valid/dispose_bgnd.gif", "pillow/valid/dispose_none.gif",
                           "pillow/valid/dispose_prev.gif", "pillow/valid/iss634.gif",
                           "image-rs/valid/anim/mixed-disposal.gif"})
    ExpectSameComposition((test::TestDataDir() / "gif" / file).string(), file);
}

// --- writing -------------------------------------------------------------------------

struct Written {
  // Filled even when writing aborts, so a test can measure how far the writer got.
  std::vector<uint8_t> bytes;
  bool aborting = false;
  std::string reason;
};

// The parameters are passed by non-const reference because WriteGif changes them:
// FileLayoutDetails reads GifTransparent back afterwards.
Written Write(TIEBitmap& image, TIOParamsVals& params) {
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WriteGif(out, image, params, progress.rec);
  return {out.Data(), progress.aborting, progress.reason};
}

// A picture of `colors` distinct colours in blocks.
void MakePicture(TIEBitmap& image, int w, int h, int colors, bool alpha) {
  image.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Blocks are 3 pixels wide and 2 high. At (4, 2) k is 1 + 7 = 8, giving blue 296 - 256 = 40,
      // green 167 and red 43. As 37 is odd, the blue byte differs for every k below 256, even
      // though it wraps.
      const int k = ((x / 3) + (y / 2) * 7) % colors;
      row[3 * x] = uint8_t(k * 37);
      row[3 * x + 1] = uint8_t(255 - k * 11);
      row[3 * x + 2] = uint8_t(k * 5 + 3);
    }
  }
  if (alpha) {
    TIEBitmap& a = image.AlphaChannel();
    for (int y = 0; y < h; ++y) {
      uint8_t* row = a.ScanLine(y);
      // Alpha is either 0 or 255, since GIF has one transparent index and no partial transparency.
      // Diagonals where x + y is a multiple of 5 are clear, starting at (0, 0).
      for (int x = 0; x < w; ++x) row[x] = (x + y) % 5 == 0 ? 0 : 255;
    }
  }
}

TEST(GifWrite, ImageMagickAndGiflibReadWhatWeWrite) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  struct Case {
    const char* name;
    TIEPixelKind kind;
    int bits, colors;
    bool alpha, interlaced, comments;
  };
  // Colour counts fit the depth, so the comparison can demand exact colours. The alpha case asks
  // for 100 of 256, which leaves room for the transparent index.
  const Case cases[] = {
      {"24-bit, 200 colours", ie24Bgr, 8, 200, false, false, true},
      {"24-bit, 16 colours at 4 bits", ie24Bgr, 4, 16, false, true, false},
      {"24-bit with alpha", ie24Bgr, 8, 100, true, false, true},
      {"indexed", ie8Indexed, 8, 256, false, false, false},
      {"black and white", ie1Bit, 1, 2, false, true, true},
      {"black and white odd width", ie1Bit, 1, 2, false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap image;
    // n rises once per case, so widths run from 61 to 66. The 1-bit cases get 65 and 66, neither a
    // multiple of 8, and so end each row in a partly used byte.
    const int w = 61 + n, h = 37;
    MakePicture(image, w, h, c.colors, c.alpha);
    if (c.kind == ie1Bit) {
      image.Allocate(w, h, ie1Bit);
      for (int y = 0; y < h; ++y) {
        uint8_t* row = image.ScanLine(y);
        // The pattern covers the whole row, including the unused bits after the last pixel.
        for (int b = 0; b < image.RowBytes(); ++b) row[b] = uint8_t(0x5A ^ (y * 29) ^ b);
      }
    } else if (c.kind == ie8Indexed) {
      image.Allocate(w, h, ie8Indexed);
      for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, MakeBgr(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)));
      for (int y = 0; y < h; ++y) {
        uint8_t* row = image.ScanLine(y);
        // The index wraps at 256: x = 52 in row 0 gives 260, stored as 4.
        for (int x = 0; x < w; ++x) row[x] = uint8_t(x * 5 + y * 3);
      }
    }
    TIOParamsVals params;
    params.BitsPerSample = c.bits;
    params.GifInterlaced = c.interlaced;
    params.GifDelay = 12;
    // A GIF sub-block holds at most 255 bytes, so the 300-character comment has to be split; the
    // reader returns the pieces separately, as 255 and 45.
    if (c.comments) params.GifComments = {"made by the tests", std::string(300, 'x')};
    const Written written = Write(image, params);
    ASSERT_FALSE(written.aborting);
    const std::string file = dir.File("w" + std::to_string(n++) + ".gif");
    test::WriteFileBytes(file, written.bytes);

    test::Rgba theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(file, &theirs));
    const test::Rgba source = test::ToRgba(image);
    const test::RgbaDiff diff = test::CompareRgba(theirs, source, true, true);
    EXPECT_TRUE(diff.sameSize);
    EXPECT_EQ(diff.differing, 0) << diff.Describe();

    // Our own reader gives the same picture back.
    TIEBitmap back;
    // Starts from defaults, so the values checked below come from the file and not from the
    // writer's parameters.
    TIOParamsVals readParams;
    TIEOwnProgress progress;
    TIEMemoryStream in(written.bytes);
    LoadGif(in, back, readParams, progress.rec);
    ASSERT_FALSE(progress.aborting);
    EXPECT_EQ(test::CompareRgba(test::ToRgba(back), source).differing, 0);
    EXPECT_EQ(readParams.GifDelay, 12);
    EXPECT_EQ(readParams.GifInterlaced, c.interlaced);
    EXPECT_EQ(readParams.GifTransparent, c.alpha);
    EXPECT_EQ(readParams.BitsPerSample, c.kind == ie1Bit ? 1 : c.bits);
    if (c.comments) {
      EXPECT_EQ(readParams.GifComments, (std::vector<std::string>{"made by the tests", std::string(255, 'x'),
                                                                  std::string(45, 'x')}));
    } else {
      EXPECT_TRUE(readParams.GifComments.empty());
    }

    if (test::HaveTool("giftext")) {
      std::string text;
      EXPECT_EQ(test::RunCommand("giftext " + test::Quote(file) + " 2>&1", &text), 0) << text;
      EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;
      EXPECT_NE(text.find(c.interlaced ? "Image is Interlaced" : "Image is Non Interlaced"), std::string::npos);
    }
    if (test::HaveTool("gifbuild")) {
      std::string dump;
      EXPECT_EQ(test::RunCommand("gifbuild -d " + test::Quote(file) + " 2>&1", &dump), 0) << dump;
      // Tests both ways: the comment must appear when it was set and must be missing otherwise.
      EXPECT_EQ(dump.find("made by the tests") != std::string::npos, c.comments);
      EXPECT_NE(dump.find("delay 12"), std::string::npos);
    }
  }
}

TEST(GifWrite, FileLayoutDetails) {
  // Alpha at 8 bits: 255 colours plus the transparent index 255.
  TIEBitmap image;
  MakePicture(image, 20, 10, 255, true);
  TIOParamsVals params;
  params.BitsPerSample = 8;
  const Written alpha = Write(image, params);
  ASSERT_FALSE(alpha.aborting);
  // Signature and screen descriptor take 13 bytes, 256 colours take 768 and the control extension
  // 8. The check must be fatal, as the raw indexing below relies on it.
  ASSERT_GT(alpha.bytes.size(), 13u + 768u + 8u);
  EXPECT_EQ(alpha.bytes[10], 0xF7);  // global table of 256 entries, 8-bit resolution
  // Three lead bytes (0x21, 0xF9 and the length) come first, then the flags at 3, the delay at 4
  // and 5 and the transparent index at 6.
  const uint8_t* control = alpha.bytes.data() + 13 + 768;
  EXPECT_EQ(control[0], 0x21);
  EXPECT_EQ(control[1], 0xF9);
  EXPECT_EQ(control[3] & 1, 1);     // transparency on
  EXPECT_EQ(control[3] >> 2, 2);    // disposal: to background
  EXPECT_EQ(control[6], 255);       // the reserved index
  EXPECT_TRUE(params.GifTransparent);

  // Depth 1 of a red and blue picture: black and white, red (met first) black.
  TIEBitmap two;
  two.Allocate(5, 2, ie24Bgr);
  for (int y = 0; y < 2; ++y) {
    uint8_t* row = two.ScanLine(y);
    for (int x = 0; x < 5; ++x) {
      // A checkerboard with red at (0, 0), so red is the first colour met. Rows store blue, green,
      // red.
      const bool red = (x + y) % 2 == 0;
      row[3 * x] = red ? 0 : 255;
      row[3 * x + 2] = red ? 255 : 0;
      row[3 * x + 1] = 0;
    }
  }
  TIOParamsVals one;
  one.BitsPerSample = 1;
  const Written bw = Write(two, one);
  ASSERT_FALSE(bw.aborting);
  // With two colours the global table is 6 bytes long, directly after the 13 header bytes.
  EXPECT_EQ(std::vector<uint8_t>(bw.bytes.begin() + 13, bw.bytes.begin() + 19),
            (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
  TIEBitmap back;
  TIOParamsVals readParams;
  TIEOwnProgress progress;
  TIEMemoryStream in(bw.bytes);
  LoadGif(in, back, readParams, progress.rec);
  EXPECT_EQ(back.PixelKind(), ie1Bit);
  const test::Rgba rgba = test::ToRgba(back);
  EXPECT_EQ(rgba.At(0, 0)[0], 0);
  EXPECT_EQ(rgba.At(1, 0)[0], 255);

  // Version and position fields go out as given.
  TIOParamsVals placed;
  placed.GifVersion = "GIF87a";
  placed.GifLeft = 3;
  placed.GifTop = 4;
  const Written p = Write(two, placed);
  EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.begin() + 6), "GIF87a");
  TIEMemoryStream pin(p.bytes);
  TIEBitmap pimage;
  TIOParamsVals pparams;
  std::unique_ptr<TIEMask> mask;
  int frames = 0;
  TIEOwnProgress pprogress;
  // Reads the frame directly with ReadGifFrame, which reports its position in the parameters.
  ReadGifFrame(pin, pimage, frames, true, mask, true, pprogress.rec, pparams);
  EXPECT_EQ(pparams.GifLeft, 3);
  EXPECT_EQ(pparams.GifTop, 4);
}

TEST(GifWrite, FailuresSetAborting) {
  TIEBitmap image;
  MakePicture(image, 30, 30, 50, false);
  // Every truncation point of the output is reported.
  TIOParamsVals params;
  const size_t full = Write(image, params).bytes.size();
  // The limits cut at nothing, inside the six-byte signature, 100 bytes into the colour table,
  // halfway, and one byte before the end.
  for (int64_t limit : {int64_t(0), int64_t(5), int64_t(13 + 100), int64_t(full / 2), int64_t(full - 1)}) {
    test::FailingStream out(limit);
    TIEOwnProgress progress;
    WriteGif(out, image, params, progress.rec);
    EXPECT_TRUE(progress.aborting) << "limit " << limit;
    EXPECT_EQ(progress.reason, "write failed: the stream took fewer bytes than given") << "limit " << limit;
  }
  // No encoder: nothing after the image descriptor.
  TIOParamsVals noEncoder;
  TIELzwHooks& hooks = DefaultLzwHooks();
  // hooks refers to the shared defaults, so a copy is kept and put back before the checks;
  // otherwise later tests in this process would have no encoder.
  const TIELzwHooks saved = hooks;
  hooks.GifEncode = nullptr;
  // Cleared as well as the shared default, so that neither place offers an encoder.
  noEncoder.GifLzwEncodeHook = nullptr;
  const Written w = Write(image, noEncoder);
  hooks = saved;
  EXPECT_TRUE(w.aborting);
  EXPECT_EQ(w.reason, "no LZW encoder");
  // Header, 256-entry table, control extension and image descriptor add up to 799 bytes; the
  // control extension is written even without transparency.
  EXPECT_EQ(w.bytes.size(), 13u + 768u + 8u + 10u);
  // Nothing to write.
  TIEBitmap empty;
  const Written none = Write(empty, params);
  EXPECT_TRUE(none.aborting);
  EXPECT_EQ(none.reason, "nothing to write: the picture is empty");
}

}  // namespace
}  // namespace velmora
