// JPEG reading: the public test pictures against djpeg, the read settings, malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_codec.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Rgba;

using test::Decoded;
using test::DecodeOptions;

// djpeg's decode of a file into RGBA; false when djpeg refuses the file.
bool DecodeWithDjpeg(const fs::path& file, const std::string& options, Rgba* out) {
  test::TempDir dir;
  const std::string ppm = dir.File("out.pnm");
  const int rc = test::RunCommand("djpeg -pnm " + options + " " + Quote(file.string()) + " > " + Quote(ppm) +
                                  " 2>/dev/null");
  // 2: decoded with warnings; 1 after all rows were written: an error in the trailer.
  if (rc != 0 && rc != 2 && rc != 1) return false;
  // Exit code 1 is let through above, so the output decides: it must parse and hold pixels. The
  // file is read before the temporary directory goes out of scope.
  return test::ReadNetpbm(ppm, out) && !out->px.empty();
}

// A status is matched as a whole directory name anywhere in the path, so "valid" does not pick up
// a directory called "invalid".
std::vector<fs::path> JpegFiles(const std::vector<std::string>& statuses) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::TestDataDir() / "jpeg")) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const std::string ext = entry.path().extension().string();
    if (ext != ".jpg" && ext != ".jpeg") continue;
    for (const std::string& s : statuses)
      if (path.find("/" + s + "/") != std::string::npos) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes every run visit the files in the same
  // sequence.
  std::sort(files.begin(), files.end());
  return files;
}

// Every valid or questionable test picture decodes exactly like djpeg with the same DCT
// method; four-channel files differ only by djpeg rounding its CMYK conversion.
TEST(JpegDecode, TestPicturesMatchDjpeg) {
  if (!test::HaveTool("djpeg")) GTEST_SKIP() << "djpeg missing";
  const auto files = JpegFiles({"valid", "questionable"});
  // Keeps the test from passing on an empty or badly incomplete picture directory, where the loop
  // would have little to compare.
  ASSERT_GT(files.size(), 40u);
  int compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    Decoded ours;
    test::DecodeBytes(JpegFormatRead, test::ReadFileBytes(file), ours);
    Rgba reference;
    // When djpeg gives no picture, our reader has to abort as well. Such a file is not counted as
    // compared.
    if (!DecodeWithDjpeg(file, "", &reference)) {
      EXPECT_TRUE(ours.aborting) << "djpeg refuses this file, we decoded it";
      continue;
    }
    ASSERT_FALSE(ours.aborting);
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(ours.image), reference);
    ASSERT_TRUE(diff.sameSize) << diff.Describe();
    // Colour spaces 3 and 4 are the four-channel ones, where a difference of one level is
    // accepted; everything else must match exactly.
    if (ours.params.JpegColorSpace >= 3) {
      EXPECT_LE(diff.maxDelta, 1) << diff.Describe();
    } else {
      EXPECT_EQ(diff.differing, 0) << diff.Describe();
    }
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

// The progressive pictures with image-rs reference decodes: close to them (another decoder
// with its own IDCT), and exactly djpeg for each DCT method and scale.
TEST(JpegDecode, DctMethodsAndScalesMatchDjpeg) {
  if (!test::HaveTool("djpeg")) GTEST_SKIP() << "djpeg missing";
  // Scale n stands for a reduction by 2 to the power n - 1, so 2, 3 and 4 pair with 1/2, 1/4 and
  // 1/8. The option string has to describe the same settings as the two numbers, or the exact
  // comparison below fails.
  struct Case {
    uint8_t dct, scale;
    const char* options;
  } cases[] = {
      {0, 1, "-dct int"},  {1, 1, "-dct fast"}, {2, 1, "-dct float"},
      {0, 2, "-scale 1/2"}, {0, 3, "-scale 1/4"}, {1, 4, "-dct fast -scale 1/8"},
  };
  const fs::path files[] = {test::TestDataDir() / "jpeg/image-rs/valid/progressive/cat.jpg",
                            test::TestDataDir() / "jpeg/libjpeg-turbo/valid/testorig.jpg",
                            test::TestDataDir() / "jpeg/pillow/valid/hopper_gray.jpg"};
  for (const fs::path& file : files) {
    for (const Case& c : cases) {
      SCOPED_TRACE(file.filename().string() + " " + c.options);
      Decoded ours;
      ours.params.JpegDctMethod = c.dct;
      ours.params.JpegScale = c.scale;
      test::DecodeBytes(JpegFormatRead, test::ReadFileBytes(file), ours);
      ASSERT_FALSE(ours.aborting);
      Rgba reference;
      ASSERT_TRUE(DecodeWithDjpeg(file, c.options, &reference));
      const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(ours.image), reference);
      EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
      // The reader reports the divisor rather than the setting: scale 4 gives 1 << 3 = 8.
      EXPECT_EQ(ours.params.JpegScaleUsed, 1 << (c.scale - 1));
    }
  }
}

TEST(JpegDecode, ProgressiveReferencesAreClose) {
  for (const char* name : {"3.jpg", "cat.jpg", "test.jpg"}) {
    SCOPED_TRACE(name);
    const fs::path dir = test::TestDataDir() / "jpeg/image-rs";
    Decoded ours;
    test::DecodeBytes(JpegFormatRead, test::ReadFileBytes(dir / "valid/progressive" / name), ours);
    ASSERT_FALSE(ours.aborting);
    EXPECT_TRUE(ours.params.JpegProgressive);
    Rgba reference;
    ASSERT_TRUE(test::DecodeWithImageMagick(dir / "refs/progressive" / (std::string(name) + ".png"), &reference));
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(ours.image), reference);
    ASSERT_TRUE(diff.sameSize);
    // The reference comes from a decoder with different rounding, so the mean difference is
    // limited instead of asking for equal pixels.
    EXPECT_LE(diff.meanAbs, 1.0) << diff.Describe();
  }
}

TEST(JpegDecode, MalformedFilesAbortWithoutCrashing) {
  const auto files = JpegFiles({"malformed"});
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    Decoded ours;
    test::DecodeBytes(JpegFormatRead, test::ReadFileBytes(file), ours);
    // A malformed file may still decode in part, so an abort is not demanded here; but a read that
    // aborts has to say why.
    if (ours.aborting) {
      EXPECT_FALSE(ours.reason.empty());
    }
    // The bombs must be refused before their 12 GB raster is allocated.
    if (file.filename().string().rfind("bomb", 0) == 0) {
      EXPECT_TRUE(ours.aborting);
      EXPECT_NE(ours.reason.find("exceeds the data"), std::string::npos) << ours.reason;
      // One factor is widened to 64 bits before multiplying, since the product of two large
      // dimensions could overflow an int.
      EXPECT_EQ(ours.image.Width() * int64_t(ours.image.Height()) > 100000000, false);
    }
  }
}

// Little pictures made here with the writer, to show one read setting each.
std::vector<uint8_t> EncodeGradient(int width, int height, uint8_t colorSpace = 2) {
  TIEBitmap image(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // Spreads the ramp over the full 0 to 255. The divisor is held at 1 or more so that a
      // picture one pixel wide does not divide by zero; the next line does the same for the
      // height.
      row[x * 3] = uint8_t(x * 255 / std::max(1, width - 1));
      row[x * 3 + 1] = uint8_t(y * 255 / std::max(1, height - 1));
      row[x * 3 + 2] = uint8_t((x + y) & 0xFF);
    }
  }
  TIOParamsVals params;
  params.JpegColorSpace = colorSpace;
  params.JpegQuality = 90;
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WriteJpeg(stream, image, params, progress.rec);
  return stream.Data();
}

TEST(JpegDecode, StartMarkerMustBeWithinFirstHundredBytes) {
  const std::vector<uint8_t> jpeg = EncodeGradient(16, 16);
  struct Case {
    size_t junk;
    bool reads;
  } cases[] = {{0, true}, {80, true}, {99, true}, {100, false}, {150, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.junk);
    // The filler contains no 0xFF, so it cannot be taken for the start of a marker.
    std::vector<uint8_t> bytes(c.junk, 0x11);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    TIEMemoryStream probe(bytes);
    EXPECT_EQ(FindJpegStart(probe), c.reads ? int64_t(c.junk) : -1);
    // The search must put the position back, so that the caller can go on reading from where it
    // was.
    EXPECT_EQ(probe.Position(), 0);
    Decoded ours;
    test::DecodeBytes(JpegFormatRead, bytes, ours);
    EXPECT_EQ(ours.aborting, !c.reads);
    if (!c.reads) {
      EXPECT_EQ(ours.reason, "no start-of-image marker in the first 100 bytes");
    }
    if (c.reads) {
      EXPECT_EQ(ours.image.Width(), 16);
    }
  }
}

TEST(JpegDecode, EmptyAndTruncatedInputAbort) {
  const std::vector<uint8_t> jpeg = EncodeGradient(64, 64);
  // Makes sure that cutting 300 bytes still leaves well over 200, which sends the last case into
  // the final branch below.
  ASSERT_GT(jpeg.size(), 1000u);
  struct Case {
    size_t keep;
    const char* reason;  // for the cut ones, in the library's words where it raised the error
  } cases[] = {{0, "no start-of-image marker in the first 100 bytes"},
               {3, "JPEG datastream contains no image"},
               {20, "JPEG datastream contains no image"},
               {jpeg.size() - 300, ""}};
  for (const Case& c : cases) {
    const size_t keep = c.keep;
    SCOPED_TRACE(keep);
    Decoded ours;
    // Three bytes hold the start marker and one byte more. Twenty hold the start marker and the
    // complete 18-byte JFIF segment, but no frame header. Both get past the marker search and fail
    // inside the library.
    test::DecodeBytes(JpegFormatRead, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(keep)), ours);
    if (keep < 3) {
      EXPECT_TRUE(ours.aborting);
      EXPECT_EQ(ours.reason, c.reason);
    } else if (keep < 200) {
      EXPECT_TRUE(ours.aborting);  // the header itself is cut
      EXPECT_EQ(ours.reason, c.reason);
    } else {
      // Data cut in the entropy-coded part: the library pads with an end marker and warns.
      EXPECT_GT(ours.params.JpegWarningTotal, 0);
      // A cut in the pixel data does not shorten the picture; it keeps its full height.
      EXPECT_EQ(ours.image.Height(), 64);
    }
  }
}

TEST(JpegDecode, ColourSpacesReportedFromTheFile) {
  // Columns: colour space asked of the writer, colour space the reader must report, and channels
  // in the file.
  struct Case {
    uint8_t written;
    uint8_t reported;
    int samples;
  } cases[] = {{0, 0, 3}, {1, 1, 1}, {2, 2, 3}, {3, 3, 4}, {4, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.written));
    Decoded ours;
    test::DecodeBytes(JpegFormatRead, EncodeGradient(24, 8, c.written), ours);
    ASSERT_FALSE(ours.aborting);
    EXPECT_EQ(ours.params.JpegColorSpace, c.reported);
    EXPECT_EQ(ours.params.SamplesPerPixel, c.samples);
    EXPECT_EQ(ours.params.BitsPerSample, 8);
    // The bitmap is 24-bit whatever the file holds; the single gray channel and the four-channel
    // data are both converted. SamplesPerPixel describes the file, not this bitmap.
    EXPECT_EQ(ours.image.PixelKind(), ie24Bgr);
  }
}

TEST(JpegDecode, AdobeFourChannelPicturesReadAsBgr) {
  for (const char* name : {"pillow/valid/pil_sample_cmyk.jpg", "oiio/valid/YCbCrK.jpg"}) {
    SCOPED_TRACE(name);
    Decoded ours;
    test::DecodeBytes(JpegFormatRead, test::ReadFileBytes(test::TestDataDir() / "jpeg" / name), ours);
    ASSERT_FALSE(ours.aborting);
    EXPECT_EQ(ours.params.JpegColorSpace, 4);  // both are YCCK (Adobe transform 2)
    EXPECT_EQ(ours.params.SamplesPerPixel, 4);
    EXPECT_EQ(ours.image.PixelKind(), ie24Bgr);
  }
}

// Patches the JFIF density of a file we wrote (unit at offset 13, X at 14, Y at 16).
std::vector<uint8_t> WithDensity(std::vector<uint8_t> jpeg, int unit, int x, int y) {
  // The fixed offsets hold only when the JFIF segment directly follows the start marker, so its
  // name is checked at offset 6 first.
  EXPECT_EQ(std::memcmp(jpeg.data() + 6, "JFIF", 4), 0);
  jpeg[13] = uint8_t(unit);
  // JPEG stores 16-bit values with the high byte first.
  jpeg[14] = uint8_t(x >> 8);
  jpeg[15] = uint8_t(x);
  jpeg[16] = uint8_t(y >> 8);
  jpeg[17] = uint8_t(y);
  return jpeg;
}

TEST(JpegDecode, DensityBecomesDotsPerInch) {
  struct Case {
    int unit, x, y, dpiX, dpiY;
  } cases[] = {{1, 72, 96, 72, 96}, {0, 3, 2, 3, 2}, {2, 118, 118, 300, 300}, {2, 100, 40, 254, 102}};
  for (const Case& c : cases) {
    // Unit and X together give each case its own number, such as 2118 and 2100 for the two in
    // centimetres.
    SCOPED_TRACE(c.unit * 1000 + c.x);
    Decoded ours;
    test::DecodeBytes(JpegFormatRead, WithDensity(EncodeGradient(8, 8), c.unit, c.x, c.y), ours,
                      DecodeOptions{.paramsOnly = true});
    EXPECT_EQ(ours.params.DpiX(), c.dpiX);
    EXPECT_EQ(ours.params.DpiY(), c.dpiY);
  }
}

TEST(JpegDecode, AutomaticScaleChoosesTheLargestFittingReduction) {
  const std::vector<uint8_t> jpeg = EncodeGradient(3200, 2400);
  struct Case {
    // The result must cover the wanted size in both directions. For 401 x 300 an eighth gives 400
    // x 300, one column short, so a quarter is used. For 1601 x 10 the width alone rules out a
    // half, and 0 x 0 asks for no reduction.
    int wantW, wantH, used, width, height;
  } cases[] = {{400, 300, 8, 400, 300}, {401, 300, 4, 800, 600}, {800, 601, 2, 1600, 1200},
               {1601, 10, 1, 3200, 2400}, {0, 0, 1, 3200, 2400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantW);
    Decoded ours;
    // Zero asks for the automatic choice. Width and Height are then inputs with the wanted size,
    // and the read overwrites them with the size it chose, so they have to be set again for every
    // case.
    ours.params.JpegScale = 0;
    ours.params.Width = c.wantW;
    ours.params.Height = c.wantH;
    test::DecodeBytes(JpegFormatRead, jpeg, ours, DecodeOptions{.paramsOnly = true});
    EXPECT_EQ(ours.params.JpegScaleUsed, c.used);
    EXPECT_EQ(ours.params.Width, c.width);
    EXPECT_EQ(ours.params.Height, c.height);
    EXPECT_EQ(ours.params.JpegOriginalWidth, 3200);
    EXPECT_EQ(ours.params.JpegOriginalHeight, 2400);
  }
}

TEST(JpegDecode, RawYCbCrKeepsTheCodedComponents) {
  // A flat colour: the raw bytes are its Y, Cb, Cr, not its blue, green, red.
  TIEBitmap image(16, 16, ie24Bgr);
  for (int y = 0; y < 16; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < 16; ++x) {
      row[x * 3] = 0;      // blue
      row[x * 3 + 1] = 0;  // green
      row[x * 3 + 2] = 255;
    }
  }
  TIOParamsVals params;
  // The highest quality keeps quantisation from moving the flat colour beyond the tolerance of 2
  // below.
  params.JpegQuality = 100;
  TIEMemoryStream stream;
  TIEOwnProgress progress;
  WriteJpeg(stream, image, params, progress.rec);
  // The same stream is read back, so it has to be rewound from where the writer left it.
  stream.SetPosition(0);
  TIEBitmap raw;
  TIOParamsVals readParams;
  TIEOwnProgress readProgress;
  ReadJpeg(stream, raw, TJpegReadOptions{.RawYCbCr = true}, readProgress.rec, readParams);
  ASSERT_FALSE(readProgress.aborting);
  // Pixel 8 of row 8, well inside the flat area. In raw mode its three bytes are Y, Cb and Cr in
  // that order.
  const uint8_t* px = raw.ScanLine(8) + 8 * 3;
  // Pure red: Y 76, Cb 85, Cr 255 (JFIF equations).
  EXPECT_NEAR(px[0], 76, 2);
  EXPECT_NEAR(px[1], 85, 2);
  EXPECT_NEAR(px[2], 255, 2);
}

TEST(JpegDecode, TrickledStreamReadsTheSame) {
  const std::vector<uint8_t> jpeg =
      test::ReadFileBytes(test::TestDataDir() / "jpeg/libjpeg-turbo/valid/testorig.jpg");
  Decoded whole;
  test::DecodeBytes(JpegFormatRead, jpeg, whole);
  test::TrickleStream stream(jpeg, 7);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  ReadJpeg(stream, image, TJpegReadOptions{}, progress.rec, params);
  ASSERT_FALSE(progress.aborting);
  // The decode must not depend on how the stream portions out its bytes, so both pictures have to
  // be equal to the last pixel.
  const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(image), test::ToRgba(whole.image));
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
}

TEST(JpegDecode, ProgressHandlerCanStopTheRead) {
  const std::vector<uint8_t> jpeg = EncodeGradient(32, 200);
  TIEMemoryStream stream(jpeg);
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  int calls = 0;
  TIEProgressEvent handler = [&](void*, int) {
    // Sets the flag that the reader shares through the progress record; the handler has no return
    // value to stop it with.
    if (++calls == 10) progress.aborting = true;
  };
  // The record keeps a pointer, so the handler must live until the read has returned.
  progress.rec.OnProgress = &handler;
  ReadJpeg(stream, image, TJpegReadOptions{}, progress.rec, params);
  EXPECT_TRUE(progress.aborting);
  // Exactly 10 calls show that the reader looks at the flag after the handler returns and does not
  // report progress again.
  EXPECT_EQ(calls, 10);
}

}  // namespace
}  // namespace velmora
