// JPEG 2000 adapter: conformance pictures against opj_decompress, the component rules
// (types, subsampling, precision, YCbCr) on streams made here, writing both forms.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/jpeg2000/jpeg2000_stream.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Quote;

using test::Decoded;
using test::DecodeOptions;

// --- OpenJPEG used directly, to make and inspect streams -----------------------------------

struct Component {
  // Width and height count the component's own samples; dx and dy are the steps between them on
  // the image grid. A 4 x 3 component with steps of 2 therefore covers 8 x 6 pixels.
  int w, h, dx = 1, dy = 1, prec = 8;
  bool sgnd = false;
  // Samples row by row, w * h of them. EncodeComponents copies the whole vector into a buffer
  // sized from w and h, so the two must agree.
  std::vector<int32_t> data;
};

// Builds a small lossless stream straight from component samples, so the reader can be tested on
// layouts our writer does not choose. The list must not be empty, since the first component sets
// the image size.
std::vector<uint8_t> EncodeComponents(const std::vector<Component>& comps, OPJ_COLOR_SPACE space, bool jp2) {
  std::vector<opj_image_cmptparm_t> parms(comps.size());
  for (size_t i = 0; i < comps.size(); ++i) {
    // Fields not set below, such as the component origin, must be zero rather than leftover
    // memory.
    std::memset(&parms[i], 0, sizeof(parms[i]));
    parms[i].w = OPJ_UINT32(comps[i].w);
    parms[i].h = OPJ_UINT32(comps[i].h);
    parms[i].dx = OPJ_UINT32(comps[i].dx);
    parms[i].dy = OPJ_UINT32(comps[i].dy);
    parms[i].prec = OPJ_UINT32(comps[i].prec);
    parms[i].sgnd = comps[i].sgnd;
  }
  opj_image_t* image = opj_image_create(OPJ_UINT32(comps.size()), parms.data(), space);
  image->x0 = image->y0 = 0;
  // The image area comes from component 0 at full extent. In a 4:2:0 picture that is the 8 x 6
  // luma, which the 4 x 3 chroma with steps of 2 also covers.
  image->x1 = OPJ_UINT32(comps[0].w * comps[0].dx);
  image->y1 = OPJ_UINT32(comps[0].h * comps[0].dy);
  for (size_t i = 0; i < comps.size(); ++i)
    std::copy(comps[i].data.begin(), comps[i].data.end(), image->comps[i].data);
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1;
  // In OpenJPEG a rate of 0 for the single layer means no truncation, so with the default
  // reversible transform the samples come back exactly.
  p.tcp_rates[0] = 0;
  p.cp_disto_alloc = 1;
  // Two resolutions mean one wavelet split, which suits the tiny pictures made here, some only 2 x
  // 2.
  p.numresolution = 2;
  TIEMemoryStream out;
  j2kglue::StreamContext context{&out, 0, nullptr, false};
  opj_stream_t* stream = j2kglue::CreateStream(context, false);
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  const bool ok = opj_setup_encoder(codec, &p, image) && opj_start_compress(codec, image, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
  // An EXPECT rather than an ASSERT: gtest's ASSERT macros need a void function, and the cleanup
  // below still has to run.
  EXPECT_TRUE(ok);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  opj_image_destroy(image);
  return out.Data();
}

// Decodes with OpenJPEG itself: the raw components of a stream we wrote.
struct RawImage {
  int colorSpace = 0;
  bool icc = false;
  int x0 = 0, y0 = 0;
  std::vector<Component> comps;
  std::vector<int> compX0, compY0;  // in component samples
};

// Fills out only when every step succeeds, and appends to its vectors, so callers pass a fresh
// RawImage. With headerOnly the sizes and precisions are filled in but the samples are not
// decoded.
bool DecodeRaw(const std::vector<uint8_t>& bytes, RawImage* out, bool headerOnly = false) {
  TIEMemoryStream in(bytes);
  // IsJp2 leaves the stream position where it was, so the decoder still starts at the first byte.
  const bool jp2 = IsJp2(in);
  j2kglue::StreamContext context{&in, 0, nullptr, false};
  opj_stream_t* stream = j2kglue::CreateStream(context, true);
  opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_dparameters_t p;
  opj_set_default_decoder_parameters(&p);
  opj_image_t* image = nullptr;
  bool ok = opj_setup_decoder(codec, &p) && opj_read_header(stream, codec, &image) &&
            (headerOnly || (opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)));
  if (ok) {
    out->colorSpace = image->color_space;
    out->icc = image->icc_profile_len > 0;
    out->x0 = int(image->x0);
    out->y0 = int(image->y0);
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
      const opj_image_comp_t& c = image->comps[i];
      Component comp{int(c.w), int(c.h), int(c.dx), int(c.dy), int(c.prec), c.sgnd != 0, {}};
      // After a header-only read OpenJPEG has no sample buffer, and data stays empty.
      if (c.data) comp.data.assign(c.data, c.data + size_t(c.w) * c.h);
      out->comps.push_back(std::move(comp));
      out->compX0.push_back(int(c.x0));
      out->compY0.push_back(int(c.y0));
    }
  }
  // The image is still null if setup or the header read failed, while codec and stream exist
  // either way.
  if (image) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return ok;
}

Component Filled(int w, int h, int prec, int value, int dx = 1, int dy = 1) {
  Component c{w, h, dx, dy, prec, false, std::vector<int32_t>(size_t(w) * h, value)};
  return c;
}

// Valid for 24-bit pictures only: three bytes a pixel in the order blue, green, red, so p[2] is
// red.
const uint8_t* Pixel(TIEBitmap& image, int x, int y) { return image.ScanLine(y) + x * 3; }

TEST(Jpeg2000, ContentTestsKeepThePosition) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool jp2, j2k;
  } cases[] = {
      {{0xFF, 0x4F, 0xFF, 0x51, 0}, false, true},
      {{0xFF, 0x4F, 0xFF, 0x52}, false, false},
      {{0xFF, 0x4F, 0xFF}, false, false},
      {{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 135, 10}, true, false},
      {{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 135, 11}, false, false},
      {{0, 0, 0, 13, 'j', 'P', ' ', ' ', 13, 10, 135, 10}, false, false},
  };
  // Each near miss differs from a real signature in one respect: the second marker, a missing
  // byte, the last signature byte or the box length. Both tests run on the same stream, so the
  // first must put the position back for the second.
  for (const Case& c : cases) {
    TIEMemoryStream stream(c.bytes);
    stream.SetPosition(0);
    EXPECT_EQ(IsJ2k(stream), c.j2k);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(IsJp2(stream), c.jp2);
    EXPECT_EQ(stream.Position(), 0);
  }
  Decoded notJ2k;
  // Twelve bytes are as long as a whole JP2 signature box, so the refusal is due to the content
  // and not to a short read.
  test::DecodeBytes(Jp2FormatRead, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, notJ2k);
  EXPECT_TRUE(notJ2k.aborting);
  EXPECT_EQ(notJ2k.reason, "neither a JP2 signature box nor a code stream start");
}

TEST(Jpeg2000, YCbCrTables) {
  const TJ2kYCbCrTables& t = J2kYCbCrTables();
  // r = i - 128; factors 1.402, 1.772, 0.7141362, 0.3441363 in single precision.
  struct Case {
    int i, crToR, cbToB, crToG, cbToG;
  } cases[] = {{128, 0, 0, 0, 0},       {255, 178, 225, -91, -44}, {0, -179, -227, 91, 44},
               {129, 1, 2, -1, 0},      {130, 3, 4, -1, -1},       {127, -1, -2, 1, 0}};
  // Entries are rounded to nearest, not truncated: for 130, 2 x 1.402 = 2.804 gives 3. The green
  // entries already carry their minus sign and are added: for 255, -127 x 0.7141362 = -90.7 gives
  // -91.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(t.CrToR[c.i], c.crToR);
    EXPECT_EQ(t.CbToB[c.i], c.cbToB);
    EXPECT_EQ(t.CrToG[c.i], c.crToG);
    EXPECT_EQ(t.CbToG[c.i], c.cbToG);
  }
}

TEST(Jpeg2000, YCbCrPicturesAreConvertedWithTheTables) {
  struct Case {
    int y, cb, cr;
    uint8_t r, g, b;
  } cases[] = {{128, 128, 128, 128, 128, 128}, {255, 128, 255, 255, 164, 255}, {0, 255, 128, 0, 0, 225},
               {100, 90, 200, 201, 62, 33}};
  // The last case traced: Cr 200 is 72 above the middle, so red is 100 + 101 = 201. Cb 90 is 38
  // below, so blue is 100 - 67 = 33 and green is 100 - 51 + 13 = 62. The second and third cases
  // run past 255 and below 0 and must be clamped.
  for (const Case& c : cases) {
    // Packs the three values into one readable number: 100, 90, 200 shows as 100090200.
    SCOPED_TRACE(c.y * 1000000 + c.cb * 1000 + c.cr);
    const std::vector<uint8_t> jp2 =
        EncodeComponents({Filled(4, 4, 8, c.y), Filled(4, 4, 8, c.cb), Filled(4, 4, 8, c.cr)}, OPJ_CLRSPC_SYCC, true);
    Decoded ours;
    test::DecodeBytes(Jp2FormatRead, jp2, ours);
    ASSERT_FALSE(ours.aborting);
    EXPECT_EQ(ours.params.SamplesPerPixel, 3);
    const uint8_t* p = Pixel(ours.image, 1, 2);
    EXPECT_EQ(p[2], c.r);
    EXPECT_EQ(p[1], c.g);
    EXPECT_EQ(p[0], c.b);
  }
}

TEST(Jpeg2000, PrecisionIsReducedToTheTopEightBits) {
  struct Case {
    int prec, value;
    uint8_t expected;
  } cases[] = {{12, 4095, 255}, {12, 2048, 128}, {12, 15, 0}, {16, 65535, 255}, {16, 256, 1},
               {4, 15, 240},    {4, 1, 16},      {8, 77, 77}, {1, 1, 128}};
  // Above 8 bits the low bits are dropped, so 12-bit 15 becomes 0 and 16-bit 256 becomes 1. Below
  // 8 bits the value is shifted up without stretching, so 4-bit 15 becomes 240 and not 255.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prec * 100000 + c.value);
    Decoded ours;
    test::DecodeBytes(Jp2FormatRead, EncodeComponents({Filled(3, 2, c.prec, c.value)}, OPJ_CLRSPC_GRAY, false), ours);
    ASSERT_FALSE(ours.aborting);
    // The parameters report the precision of the file, not the 8 bits the picture was reduced to.
    EXPECT_EQ(ours.params.BitsPerSample, c.prec);
    EXPECT_EQ(ours.params.SamplesPerPixel, 1);
    if (c.prec == 1) {
      ASSERT_EQ(ours.image.PixelKind(), ie1Bit);
      // The picture is 3 pixels wide, so only the top three bits of the row byte carry samples;
      // the mask leaves out the padding.
      EXPECT_EQ(ours.image.ScanLine(1)[0] & 0xE0, 0xE0);  // bit set for a non-zero sample
      continue;
    }
    ASSERT_EQ(ours.image.PixelKind(), ie24Bgr);
    const uint8_t* p = Pixel(ours.image, 2, 1);
    // A gray sample is repeated in blue, green and red.
    EXPECT_EQ(p[0], c.expected);
    EXPECT_EQ(p[1], c.expected);
    EXPECT_EQ(p[2], c.expected);
  }
}

TEST(Jpeg2000, SubsampledChromaIsRepeatedOverBlocks) {
  // 4:2:0: Y 8 x 6, Cb and Cr 4 x 3, each chroma sample with its own value.
  Component y = Filled(8, 6, 8, 128);
  // Both chroma components start neutral at 128. Cb stays so, which leaves red dependent on Cr
  // alone.
  Component cb = Filled(4, 3, 8, 128, 2, 2), cr = Filled(4, 3, 8, 128, 2, 2);
  for (int i = 0; i < 12; ++i) cr.data[size_t(i)] = 128 + i * 10;
  const std::vector<uint8_t> jp2 = EncodeComponents({y, cb, cr}, OPJ_CLRSPC_SYCC, true);
  Decoded ours;
  test::DecodeBytes(Jp2FormatRead, jp2, ours);
  ASSERT_FALSE(ours.aborting);
  ASSERT_EQ(ours.image.Width(), 8);
  ASSERT_EQ(ours.image.Height(), 6);
  const TJ2kYCbCrTables& t = J2kYCbCrTables();
  for (int py = 0; py < 6; ++py)
    for (int px = 0; px < 8; ++px) {
      // Each chroma sample covers a 2 x 2 block. Pixel (5, 3) lies in block column 2 of block row
      // 1, so it takes sample 1 * 4 + 2 = 6, which is 188.
      const int crValue = 128 + ((py / 2) * 4 + px / 2) * 10;
      // Red is Y plus the table entry: 188 gives 128 + 84 = 212. The last sample, 238, would give
      // 282, hence the limit of 255.
      EXPECT_EQ(Pixel(ours.image, px, py)[2], std::min(255, 128 + t.CrToR[crValue])) << px << "," << py;
    }
}

TEST(Jpeg2000, ColourModelsAndComponentChoice) {
  struct Case {
    const char* name;
    std::vector<Component> comps;
    OPJ_COLOR_SPACE space;
    bool jp2, aborts;
    int samples;
    uint8_t r, g, b;
  } cases[] = {
      {"rgb", {Filled(2, 2, 8, 10), Filled(2, 2, 8, 20), Filled(2, 2, 8, 30)}, OPJ_CLRSPC_SRGB, true, false, 3, 10, 20, 30},
      {"gray", {Filled(2, 2, 8, 99)}, OPJ_CLRSPC_GRAY, true, false, 1, 99, 99, 99},
      {"code stream with three", {Filled(2, 2, 8, 1), Filled(2, 2, 8, 2), Filled(2, 2, 8, 3)}, OPJ_CLRSPC_UNSPECIFIED,
       false, false, 3, 1, 2, 3},
      {"code stream with four",
       {Filled(2, 2, 8, 1), Filled(2, 2, 8, 2), Filled(2, 2, 8, 3), Filled(2, 2, 8, 4)}, OPJ_CLRSPC_UNSPECIFIED,
       false, false, 3, 1, 2, 3},
  };
  // A bare code stream names no colour space, so three components are taken as red, green and
  // blue. A fourth one must change neither the colours nor the sample count of 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded ours;
    test::DecodeBytes(Jp2FormatRead, EncodeComponents(c.comps, c.space, c.jp2), ours);
    EXPECT_EQ(ours.aborting, c.aborts);
    if (c.aborts) continue;
    EXPECT_EQ(ours.params.SamplesPerPixel, c.samples);
    EXPECT_EQ(ours.params.Width, 2);
    // EncodeComponents writes no resolution, so the reader has to fall back to the default.
    EXPECT_EQ(ours.params.DpiX(), DefaultDpiX());
    const uint8_t* p = Pixel(ours.image, 1, 1);
    EXPECT_EQ(p[2], c.r);
    EXPECT_EQ(p[1], c.g);
    EXPECT_EQ(p[0], c.b);
  }
}

// A component after the colours is alpha; below 8 bits its range is spread over 0..255.
TEST(Jpeg2000, AlphaComponentBecomesTheMask) {
  struct Case {
    const char* name;
    std::vector<Component> comps;
    OPJ_COLOR_SPACE space;
    bool hasMask;
    uint8_t alpha;
  } cases[] = {
      {"rgb and alpha", {Filled(2, 2, 8, 10), Filled(2, 2, 8, 20), Filled(2, 2, 8, 30), Filled(2, 2, 8, 77)},
       OPJ_CLRSPC_UNSPECIFIED, true, 77},
      {"1-bit alpha set", {Filled(2, 2, 5, 10), Filled(2, 2, 5, 20), Filled(2, 2, 5, 30), Filled(2, 2, 1, 1)},
       OPJ_CLRSPC_UNSPECIFIED, true, 255},
      {"1-bit alpha clear", {Filled(2, 2, 5, 10), Filled(2, 2, 5, 20), Filled(2, 2, 5, 30), Filled(2, 2, 1, 0)},
       OPJ_CLRSPC_UNSPECIFIED, true, 0},
      {"4-bit alpha", {Filled(2, 2, 8, 10), Filled(2, 2, 4, 5)}, OPJ_CLRSPC_GRAY, true, 85},
      {"16-bit alpha", {Filled(2, 2, 8, 10), Filled(2, 2, 16, 0x8040)}, OPJ_CLRSPC_GRAY, true, 0x80},
      {"rgb only", {Filled(2, 2, 8, 10), Filled(2, 2, 8, 20), Filled(2, 2, 8, 30)}, OPJ_CLRSPC_SRGB, false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded ours;
    DecodeOptions options;
    // Keeps the mask apart from the picture, so its values can be read back directly.
    options.applyMask = false;
    test::DecodeBytes(Jp2FormatRead, EncodeComponents(c.comps, c.space, false), ours, options);
    ASSERT_FALSE(ours.aborting) << ours.reason;
    // An ASSERT, because the mask is dereferenced below and would be null if the reader made none.
    ASSERT_EQ(bool(ours.mask), c.hasMask);
    if (!c.hasMask) continue;
    // Alpha is stretched where colours are only shifted: 4-bit 5 becomes 5 x 255 / 15 = 85, and a
    // set 1-bit sample becomes 255 so that it is fully opaque. At 16 bits the top byte is taken,
    // 0x8040 giving 0x80.
    EXPECT_EQ(ours.mask->GetMaskPixel(1, 1), c.alpha);
    EXPECT_EQ(ours.mask->GetMaskPixel(0, 0), c.alpha);
  }
}

// --- the public test pictures --------------------------------------------------------------

// A PNM or PAM as opj_decompress writes it, with its raw samples.
struct Pnm {
  int width = 0, height = 0, depth = 0, maxval = 0;
  std::vector<int> samples;
};

// Reads binary gray (P5), binary colour (P6) and PAM (P7), and returns false for any other magic
// or when the samples end early.
bool ReadPnm(const std::string& path, Pnm* out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  auto token = [&]() {
    std::string t;
    while (in >> t) {
      // A word starting with # opens a comment, and the rest of its line is dropped with it. At
      // the end of the file the lambda returns an empty string.
      if (t[0] == '#') {
        std::string rest;
        std::getline(in, rest);
        continue;
      }
      return t;
    }
    return std::string();
  };
  if (magic == "P7") {
    // The empty token also ends the loop, so a header without ENDHDR cannot keep it running.
    for (std::string t = token(); !t.empty() && t != "ENDHDR"; t = token()) {
      if (t == "WIDTH") out->width = std::stoi(token());
      else if (t == "HEIGHT") out->height = std::stoi(token());
      else if (t == "DEPTH") out->depth = std::stoi(token());
      else if (t == "MAXVAL") out->maxval = std::stoi(token());
      else if (t == "TUPLTYPE") token();
    }
  } else if (magic == "P5" || magic == "P6") {
    out->depth = magic == "P5" ? 1 : 3;
    out->width = std::stoi(token());
    out->height = std::stoi(token());
    out->maxval = std::stoi(token());
  } else {
    return false;
  }
  // Exactly one whitespace byte separates header and samples. Skipping whitespace in general would
  // also eat samples whose value happens to be a space or a newline.
  in.get();
  const size_t count = size_t(out->width) * out->height * out->depth;
  out->samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    int v = in.get();
    // Above 255 a sample takes two bytes with the high one first: 0x12, 0x34 gives 4660.
    if (out->maxval > 255) v = (v << 8) | in.get();
    out->samples[i] = v;
  }
  // A get past the end sets the fail state, so a single check here catches a short file.
  return bool(in);
}

// The reduction rule the reader is held to, for a prec of 1 to 32. Shifting the sample to the top
// of 32 bits first discards the sign extension of negative values: 12-bit -1 gives 255, the top
// byte of its own twelve bits. Below 8 bits, 4-bit 5 gives 80.
uint8_t Top8(int v, int prec) {
  if (prec >= 8) return uint8_t((uint32_t(v) << (32 - prec)) >> 24);
  return uint8_t(uint32_t(v) << (8 - prec));
}

std::vector<fs::path> J2kFiles(const std::string& status) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::TestDataDir() / "jpeg2000")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".jp2" && ext != ".j2k" && ext != ".jpc")) continue;
    // The slashes make this match a whole directory name, so "valid" does not pick up a directory
    // such as "invalid".
    if (entry.path().string().find("/" + status + "/") != std::string::npos) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the runs alike.
  std::sort(files.begin(), files.end());
  return files;
}

// Every valid picture whose colour model we read decodes like opj_decompress renders it,
// reduced to 8 bits by the same rule. YCbCr pictures are converted by opj_decompress with
// its own arithmetic, so they may differ by a few levels; the lossy conformance streams
// may differ by their published tolerance. Pictures with a colour profile are left out
// (opj_decompress applies the profile, we do not), and so are the columns and rows in
// front of a subsampled component's first sample, which opj_decompress fills with 0.
TEST(Jpeg2000, TestPicturesMatchOpjDecompress) {
  if (!test::HaveTool("opj_decompress")) GTEST_SKIP() << "opj_decompress missing";
  const auto files = J2kFiles("valid");
  ASSERT_GT(files.size(), 30u);
  int compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
    RawImage raw;
    // A JP2 file says its colour space and profile only after decoding; a code stream has none.
    const bool header = DecodeRaw(bytes, &raw, file.extension() != ".jp2");
    // OpenJPEG's colour space values include none for CIELab, so these pictures are told by their
    // file name.
    const bool lab = file.filename().string().find("CIELab") != std::string::npos;
    Decoded ours;
    test::DecodeBytes(Jp2FormatRead, bytes, ours);
    // Pictures that OpenJPEG cannot read, and colour models we do not convert, must be refused
    // rather than shown with wrong colours.
    if (!header || raw.colorSpace == OPJ_CLRSPC_CMYK || raw.colorSpace == OPJ_CLRSPC_EYCC || lab) {
      EXPECT_TRUE(ours.aborting);
      continue;
    }
    if (raw.icc) continue;
    // A new directory for each picture, so a reference left by an earlier one is never compared by
    // mistake.
    test::TempDir dir;
    const std::string pnm = dir.File("ref.pnm");
    const bool theyDecode = test::RunCommand("opj_decompress -quiet -upsample -i " + Quote(file.string()) + " -o " +
                                             Quote(pnm) + " >/dev/null 2>&1") == 0;
    // We may refuse a picture only if opj_decompress fails on it too.
    if (ours.aborting) {
      EXPECT_FALSE(theyDecode);
      continue;
    }
    if (!theyDecode) continue;  // opj_decompress cannot write this one as PNM (mixed precisions)
    int padX = 0, padY = 0;
    for (size_t i = 0; i < raw.comps.size() && i < 3; ++i) {
      // Finds how far the first sample lies inside the image. With the image starting at 1 and a
      // step of 2, the first sample is number 1 at position 2, so one column is left out.
      padX = std::max(padX, raw.compX0[i] * raw.comps[i].dx - raw.x0);
      padY = std::max(padY, raw.compY0[i] * raw.comps[i].dy - raw.y0);
    }
    Pnm ref;
    ASSERT_TRUE(ReadPnm(pnm, &ref));
    ASSERT_EQ(ref.width, ours.image.Width());
    ASSERT_EQ(ref.height, ours.image.Height());
    const bool ycc = raw.colorSpace == OPJ_CLRSPC_SYCC;
    const int prec = raw.comps[0].prec;
    const bool sgnd = raw.comps[0].sgnd;
    const int channels = ours.params.SamplesPerPixel == 1 ? 1 : 3;
    // The reference lacks channels that ours has, so there is nothing to compare them with.
    if (ref.depth < channels) continue;
    // opj_decompress shifts signed samples up by half their range.
    const int offset = sgnd ? 1 << (prec - 1) : 0;
    const std::string name = file.filename().string();
    int tolerance = ycc ? 3 : 0;
    if (name == "p0_04.j2k" || name == "p1_02.j2k") tolerance = 1;
    if (name == "p1_05.j2k") tolerance = 1;
    if (name == "p0_06.j2k") continue;  // its published peak error (635 of 4095) spans the 8-bit range
    int worst = 0;
    // Starts behind the skipped rows, as the inner loop does behind the skipped columns, and keeps
    // the worst difference over the rest of the picture.
    for (int y = padY; y < ref.height; ++y) {
      const uint8_t* row = ours.image.ScanLine(y);
      for (int x = padX; x < ref.width; ++x) {
        for (int ch = 0; ch < channels; ++ch) {
          // Reference samples are interleaved with ref.depth values a pixel, which can exceed
          // channels when alpha is present; the extra ones are stepped over. Taking off the offset
          // restores the signed value that Top8 expects.
          const int v = ref.samples[(size_t(y) * ref.width + x) * ref.depth + ch] - offset;
          // The YCbCr reference is scaled by its maxval, and max(1, ...) keeps a maxval of 0 from
          // dividing by zero.
          const uint8_t expected = ycc ? uint8_t(std::clamp(v * 255 / std::max(1, ref.maxval), 0, 255)) : Top8(v, prec);
          uint8_t got;
          // One-bit rows hold eight pixels a byte, leftmost in the top bit: pixel 10 is mask 0x20
          // of byte 1. In 24-bit rows the channel index is turned round, since ours run blue to
          // red and the reference red to blue.
          if (ours.image.PixelKind() == ie1Bit)
            got = (row[x >> 3] & (0x80 >> (x & 7))) ? 128 : 0;  // 1-bit: 1 reduces to 128
          else
            got = row[x * 3 + (channels == 1 ? 0 : 2 - ch)];
          worst = std::max(worst, std::abs(int(got) - int(expected)));
        }
      }
    }
    EXPECT_LE(worst, tolerance);
    ++compared;
  }
  // Many paths above skip a picture; this makes sure enough of them still reached the comparison.
  EXPECT_GT(compared, 25);
}

// The streams OpenJPEG's own suite says must fail end with Aborting. Pillow's crash
// reproducers only must not crash: OpenJPEG decodes several of them to a picture.
TEST(Jpeg2000, MalformedFilesAbortAndQuestionableOnesDoNotCrash) {
  int mustFail = 0;
  for (const std::string status : {"malformed", "questionable"}) {
    for (const fs::path& file : J2kFiles(status)) {
      SCOPED_TRACE(file.string());
      Decoded ours;
      test::DecodeBytes(Jp2FormatRead, test::ReadFileBytes(file), ours);
      // Only OpenJPEG's own malformed files are required to abort. The others in that group may
      // decode, and then fall under the size check below.
      if (status == "malformed" && file.string().find("/openjpeg-data/") != std::string::npos) {
        EXPECT_TRUE(ours.aborting);
        ++mustFail;
      }
      // An abort without a reason would leave the user with no message.
      if (ours.aborting) {
        EXPECT_FALSE(ours.reason.empty());
      }
      if (!ours.aborting) {
        // If a damaged file does give a picture, its size must agree with the parameters reported
        // for it.
        EXPECT_EQ(ours.image.Width(), ours.params.Width);
        EXPECT_EQ(ours.image.Height(), ours.params.Height);
      }
    }
  }
  EXPECT_GT(mustFail, 3);
}

TEST(Jpeg2000, ParametersOnlyLeavesTheImageAlone) {
  Decoded ours;
  test::DecodeBytes(Jp2FormatRead,
                    test::ReadFileBytes(test::TestDataDir() / "jpeg2000/kimageformats/valid/testcard_rgb16.jp2"), ours,
                    DecodeOptions{.paramsOnly = true});
  ASSERT_FALSE(ours.aborting);
  EXPECT_GT(ours.params.Width, 0);
  EXPECT_EQ(ours.params.BitsPerSample, 16);
  EXPECT_EQ(ours.params.SamplesPerPixel, 3);
  // The size is known from the parameters, yet no picture was allocated.
  EXPECT_EQ(ours.image.Width(), 0);
}

// --- writing ---------------------------------------------------------------------------

void FillColourful(TIEBitmap& image, int width, int height) {
  image.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // Each channel follows its own gradient, so swapped channels or axes show up in a
      // comparison. Values past 255 wrap: row 30 gives green 270 - 256 = 14.
      row[x * 3] = uint8_t(x * 5);
      row[x * 3 + 1] = uint8_t(y * 9);
      row[x * 3 + 2] = uint8_t(255 - x * 3);
    }
  }
}

// Takes params by reference without const, because the writer can correct them; the bilevel test
// reads the corrected values afterwards.
std::vector<uint8_t> Encode(TIEBitmap& image, TIOParamsVals& params, int form) {
  TIEMemoryStream out;
  TIEOwnProgress progress;
  WriteJpeg2000(out, image, params, form, progress.rec);
  EXPECT_FALSE(progress.aborting);
  return out.Data();
}

TEST(Jpeg2000Write, OptionsText) {
  struct Case {
    double rate;
    int scalable;
    const char* text;
  } cases[] = {{1.0, 0, "rate=1 prg=lrcp"}, {0.25, 1, "rate=0.25 prg=rlcp"}, {0.1, 2, "rate=0.1"},
               {0.123456789012345678, 0, "rate=0.123456789012346 prg=lrcp"}};
  // The rate is printed with at most 15 significant digits and no trailing zeros. Scalable value 2
  // leaves the prg part out.
  for (const Case& c : cases) {
    TIOParamsVals params;
    params.J2kRate = c.rate;
    params.J2kScalableBy = uint8_t(c.scalable);
    EXPECT_EQ(J2kOptionsText(params), c.text);
  }
}

// The progression order byte of the COD marker (0 LRCP, 1 RLCP).
int ProgressionOrder(const std::vector<uint8_t>& bytes) {
  // The byte sits five past the marker start: two marker bytes, two of length and one of coding
  // style come before it. The first match counts, and -1 means none was found.
  for (size_t i = 0; i + 6 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0x52) return bytes[i + 5];
  return -1;
}

TEST(Jpeg2000Write, FormsLayoutsAndOrders) {
  struct Case {
    int form, bits, colourSpace, scalable;
    size_t comps;
    int white;
  } cases[] = {{j2kJp2File, 8, 1, 0, 3, 255},   {j2kCodeStream, 8, 1, 1, 3, 255}, {j2kJp2File, 12, 2, 0, 3, 4095},
               {j2kCodeStream, 8, 0, 0, 1, 255}, {j2kJp2File, 16, 0, 1, 1, 65535}};
  // White must reach full scale at the target precision, 2^bits - 1, so 12 bits give 4095. Colour
  // space 0 gives one component, 1 and 2 give three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form * 1000 + c.bits * 10 + c.colourSpace);
    TIEBitmap picture(6, 5, ie24Bgr);
    for (int y = 0; y < 5; ++y) std::memset(picture.ScanLine(y), 255, size_t(picture.RowBytes()));
    TIOParamsVals params;
    params.BitsPerSample = c.bits;
    params.J2kColorSpace = uint8_t(c.colourSpace);
    params.J2kScalableBy = uint8_t(c.scalable);
    const std::vector<uint8_t> bytes = Encode(picture, params, c.form);
    TIEMemoryStream probe(bytes);
    EXPECT_EQ(IsJp2(probe), c.form == j2kJp2File);
    EXPECT_EQ(IsJ2k(probe), c.form == j2kCodeStream);
    EXPECT_EQ(ProgressionOrder(bytes), c.scalable);
    RawImage raw;
    ASSERT_TRUE(DecodeRaw(bytes, &raw));
    ASSERT_EQ(raw.comps.size(), c.comps);
    for (const Component& comp : raw.comps) {
      EXPECT_EQ(comp.prec, c.bits);
      // Index 7 in a picture 6 wide is the second pixel of the second row, so more than the first
      // row is checked.
      EXPECT_EQ(comp.data[7], c.white);
    }
  }
}

TEST(Jpeg2000Write, GrayIsTheLuminanceScaledToThePrecision) {
  TIEBitmap picture(2, 1, ie24Bgr);
  uint8_t* row = picture.ScanLine(0);
  const uint8_t px[6] = {0, 0, 255, 100, 150, 200};  // red; then b 100, g 150, r 200
  std::memcpy(row, px, 6);
  TIOParamsVals params;
  params.J2kColorSpace = 0;
  params.BitsPerSample = 10;
  RawImage raw;
  ASSERT_TRUE(DecodeRaw(Encode(picture, params, j2kCodeStream), &raw));
  ASSERT_EQ(raw.comps.size(), 1u);
  // (R x 21 + G x 71 + B x 8) div 100, then round(L / 255 x 1023).
  EXPECT_EQ(raw.comps[0].data[0], int(std::lround((255 * 21 / 100) / 255.0 * 1023)));
  // Here 15650 / 100 = 156, which scales to 625.8 and rounds to 626.
  EXPECT_EQ(raw.comps[0].data[1], int(std::lround(((200 * 21 + 150 * 71 + 100 * 8) / 100) / 255.0 * 1023)));
}

TEST(Jpeg2000Write, BilevelPictureIsOneComponentOfOneBit) {
  TIEBitmap picture(10, 3, ie1Bit);
  // 0xA0 is 1010 0000, so pixels 0 and 2 of each row are set and 1 and 3 are clear.
  for (int y = 0; y < 3; ++y) std::memset(picture.ScanLine(y), 0xA0, size_t(picture.RowBytes()));
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.J2kColorSpace = 1;
  const std::vector<uint8_t> bytes = Encode(picture, params, j2kJp2File);
  // The caller asked for 8 bits in colour space 1. The writer puts in what it really wrote, so
  // params match the file afterwards.
  EXPECT_EQ(params.BitsPerSample, 1);
  EXPECT_EQ(params.J2kColorSpace, 0);
  RawImage raw;
  ASSERT_TRUE(DecodeRaw(bytes, &raw));
  ASSERT_EQ(raw.comps.size(), 1u);
  EXPECT_EQ(raw.comps[0].prec, 1);
  EXPECT_EQ(raw.comps[0].data[0], 1);
  EXPECT_EQ(raw.comps[0].data[1], 0);
  EXPECT_EQ(raw.comps[0].data[2], 1);
  Decoded back;
  test::DecodeBytes(Jp2FormatRead, bytes, back);
  ASSERT_EQ(back.image.PixelKind(), ie1Bit);
  EXPECT_EQ(back.image.ScanLine(2)[0] & 0xF0, 0xA0);
}

TEST(Jpeg2000Write, LosslessRoundTripsBothWaysWithOpenJpegTools) {
  if (!test::HaveTool("opj_decompress") || !test::HaveTool("opj_compress")) GTEST_SKIP() << "OpenJPEG tools missing";
  TIEBitmap picture;
  FillColourful(picture, 45, 31);
  test::TempDir dir;
  for (int form : {j2kJp2File, j2kCodeStream}) {
    SCOPED_TRACE(form);
    // The parameters stay at their defaults, which must therefore give a lossless file: the
    // comparison below allows no differing pixel.
    TIOParamsVals params;
    const std::string file = dir.File(form == j2kJp2File ? "ours.jp2" : "ours.j2k");
    test::WriteFileBytes(file, Encode(picture, params, form));
    ASSERT_EQ(test::RunCommand("opj_decompress -quiet -i " + Quote(file) + " -o " + Quote(dir.File("o.ppm")) +
                               " >/dev/null 2>&1"),
              0);
    test::Rgba theirs;
    ASSERT_TRUE(test::ReadNetpbm(dir.File("o.ppm"), &theirs));
    EXPECT_EQ(test::CompareRgba(theirs, test::ToRgba(picture)).differing, 0);
  }
  // And files made by opj_compress: lossless, reversed progression, lossy.
  {
    // The enclosing block closes the stream, so the file is complete on disk before opj_compress
    // opens it.
    std::ofstream ppm(dir.File("in.ppm"), std::ios::binary);
    ppm << "P6\n" << picture.Width() << " " << picture.Height() << "\n255\n";
    for (int y = 0; y < picture.Height(); ++y) {
      const uint8_t* row = picture.ScanLine(y);
      // PPM wants red first, so the bytes go out in reverse order. A uint8_t streams as a raw
      // byte, not as digits.
      for (int x = 0; x < picture.Width(); ++x) ppm << row[x * 3 + 2] << row[x * 3 + 1] << row[x * 3];
    }
  }
  for (const char* options : {"-n 4", "-p RLCP -n 3", "-n 4 -r 20", "-n 4 -I -r 10"}) {
    SCOPED_TRACE(options);
    const std::string out = dir.File("theirs.jp2");
    ASSERT_EQ(test::RunCommand("opj_compress -i " + Quote(dir.File("in.ppm")) + " -o " + Quote(out) + " " + options +
                               " >/dev/null 2>&1"),
              0);
    Decoded ours;
    test::DecodeBytes(Jp2FormatRead, test::ReadFileBytes(out), ours);
    ASSERT_FALSE(ours.aborting);
    ASSERT_EQ(test::RunCommand("opj_decompress -quiet -i " + Quote(out) + " -o " + Quote(dir.File("t.ppm")) +
                               " >/dev/null 2>&1"),
              0);
    test::Rgba theirs;
    ASSERT_TRUE(test::ReadNetpbm(dir.File("t.ppm"), &theirs));
    // Even for the lossy files both decoders read the same stream, so their pictures must agree
    // exactly; only the distance from the source is allowed to vary.
    EXPECT_EQ(test::CompareRgba(test::ToRgba(ours.image), theirs).differing, 0);
    if (std::string(options) == "-n 4") {  // lossless: the picture itself
      EXPECT_EQ(test::CompareRgba(test::ToRgba(ours.image), test::ToRgba(picture)).differing, 0);
    }
  }
}

TEST(Jpeg2000Write, RateBelowOneMakesSmallerStreams) {
  // Noise: a lossless stream of it is near the raw size, so every rate below 1 must cut.
  TIEBitmap picture(128, 128, ie24Bgr);
  // A fixed seed gives the same noise on every run, so the sizes compared below are repeatable.
  uint32_t seed = 12345;
  for (int y = 0; y < 128; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < 128 * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Takes the top byte, because the low bits of such a generator repeat after a short period.
      row[x] = uint8_t(seed >> 24);
    }
  }
  // Starts at the largest value so that the first rate passes the comparison; after that each
  // stream must be strictly smaller than the one before.
  size_t last = SIZE_MAX;
  for (double rate : {1.0, 0.5, 0.1, 0.02}) {
    SCOPED_TRACE(rate);
    TIOParamsVals params;
    params.J2kRate = rate;
    const std::vector<uint8_t> bytes = Encode(picture, params, j2kCodeStream);
    EXPECT_LT(bytes.size(), last);
    last = bytes.size();
    Decoded back;
    test::DecodeBytes(Jp2FormatRead, bytes, back);
    EXPECT_FALSE(back.aborting);
  }
  // The raw picture is 49152 bytes, so a rate of 0.02 aims at 983; a fifth more is allowed, a
  // limit of 1179.
  EXPECT_LT(last, size_t(128 * 128 * 3 * 0.02 * 1.2));
}

TEST(Jpeg2000Write, StopsCopyingWhenAbortedButStillEncodes) {
  TIEBitmap picture;
  FillColourful(picture, 16, 40);
  TIOParamsVals params;
  TIEMemoryStream out;
  TIEOwnProgress progress;
  int rows = 0;
  TIEProgressEvent handler = [&](void*, int) {
    // The fifth call comes with row 4, which is still copied; the abort stops the rows after it.
    if (++rows == 5) progress.aborting = true;
  };
  // Only the handler's address is stored, so the handler must live until the write returns.
  progress.rec.OnProgress = &handler;
  // Called directly, since the Encode helper expects that nothing aborts.
  WriteJpeg2000(out, picture, params, j2kCodeStream, progress.rec);
  // No further call may follow the one that set the abort.
  EXPECT_EQ(rows, 5);
  RawImage raw;
  ASSERT_TRUE(DecodeRaw(out.Data(), &raw));
  // The stream is still complete and of full height; the rows not reached are left at 0.
  EXPECT_EQ(raw.comps[0].h, 40);
  EXPECT_EQ(raw.comps[0].data[size_t(4 * 16)], 255);      // row 4 copied: red 255 - 0
  EXPECT_EQ(raw.comps[0].data[size_t(10 * 16)], 0);       // row 10 never copied
}

}  // namespace
}  // namespace velmora
