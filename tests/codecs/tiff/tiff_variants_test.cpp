// Deflate data and its predictors, BigTIFF, floating-point samples and alpha: files made
// by libtiff's tools and ImageMagick decode as they decode them; our Deflate files pass
// tiffinfo and decode identically with libtiff; damaged structures end with a reason.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "tiff_test_util.h"

namespace velmora {
namespace {

using test::Quote;
using test::RunCommand;
using test::TiffRead;

// The fixture and its tests both ask this: without the tools no sources are made, so a test that
// skipped the check would look for files that do not exist.
bool HaveTools() {
  return test::HaveTool("tiffcp") && test::HaveTool("convert") && test::HaveTool("tiffinfo") &&
         test::HaveTool("tiff2rgba");
}

// Makes the source pictures once for the whole suite. The tests read them by name through `File`
// and write their own results into the same directory, so a new output name must not equal a
// source name.
class TiffVariants : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created before the tools are checked, so `File` and the teardown have a directory to work
    // with even when the tests are going to skip.
    dir_ = new test::TempDir();
    if (!HaveTools()) return;
    const std::string d = dir_->Path().string() + "/";
    // Odd sizes, so that strips and tiles have partial edges; a gradient alpha so that
    // every level from opaque to clear occurs.
    const std::string plasma = "convert -size 47x29 -seed 11 plasma:fractal ";
    // The gradient's gray becomes the opacity: white at the top gives opaque pixels, black at the
    // bottom clear ones. AlphaSampleBecomesTheAlphaPlane relies on this direction.
    const std::string alpha = "\\( -size 47x29 gradient:white-black \\) -alpha off -compose copy_opacity -composite ";
    RunCommand(plasma + "-depth 8 -compress none " + Quote(d + "rgb.tif"));
    // Above half a megabyte in many strips: decoded on several threads.
    RunCommand("convert -size 701x300 -seed 12 plasma:fractal -depth 8 -compress none " + Quote(d + "large.tif"));
    RunCommand(plasma + "-depth 16 -compress none " + Quote(d + "rgb16.tif"));
    RunCommand("convert -size 47x29 gradient:black-white -depth 16 -compress none -type grayscale " +
               Quote(d + "gray16.tif"));
    RunCommand(plasma + alpha + "-depth 16 -compress none -define tiff:alpha=unassociated " + Quote(d + "rgba16.tif"));
    // With associated alpha the stored colours are already multiplied by the alpha; the
    // unassociated file above keeps them unmultiplied. The two need different handling to give the
    // same kind of picture.
    RunCommand(plasma + alpha + "-depth 16 -compress none -define tiff:alpha=associated " +
               Quote(d + "rgba16_assoc.tif"));
    RunCommand(plasma + alpha + "-depth 8 -compress none -define tiff:alpha=associated " + Quote(d + "rgba_assoc.tif"));
    RunCommand(plasma + alpha + "-colorspace gray -depth 16 -compress none -define tiff:alpha=associated " +
               Quote(d + "graya16_assoc.tif"));
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static test::TempDir* dir_;
};
test::TempDir* TiffVariants::dir_ = nullptr;

// One file to be made by a tool and then compared. A new row needs a `tiffinfoSays` text that
// tiffinfo prints for the feature in question, or the case stops before any pixel is read.
struct Made {
  const char* name;
  const char* source;
  // Makes OUT from SRC; tiffcp options, or an ImageMagick command line.
  const char* command;
  const char* tiffinfoSays;  // what the made file must declare, so the case tests what it names
  bool libtiffRgba;          // tiff2rgba renders it (integer samples without alpha)
};

// Files the tools write in big-endian order ("MM") or as BigTIFF (version 43) when asked to.
bool BigEndianAsked(const Made& c) { return std::string(c.command).find(" -B ") != std::string::npos; }
// The dash and the spaces are part of the search, so the 8 in "-r 8" is not taken for a request
// for BigTIFF.
bool BigTiffAsked(const Made& c) { return std::string(c.command).find(" -8 ") != std::string::npos; }

// 16-bit samples: ImageMagick and libtiff round to 8 bits where we take the high byte;
// floating-point samples are rounded once by us, twice by ImageMagick.
const Made kMade[] = {
    {"deflate", "rgb.tif", "tiffcp -c zip SRC OUT", "AdobeDeflate", true},
    {"deflate, predictor 2", "rgb.tif", "tiffcp -c zip:2 SRC OUT", "horizontal differencing", true},
    {"deflate, predictor 2, 16 bits", "rgb16.tif", "tiffcp -c zip:2 SRC OUT", "horizontal differencing", true},
    {"deflate, predictor 2, 16 bits, big-endian", "rgb16.tif", "tiffcp -B -c zip:2 -r 5 SRC OUT", "Rows/Strip: 5", true},
    {"deflate, 16-bit gray", "gray16.tif", "tiffcp -c zip:2 SRC OUT", "min-is-black", true},
    {"deflate, planar", "rgb.tif", "tiffcp -p separate -c zip:2 SRC OUT", "separate", true},
    {"deflate, tiled", "rgb.tif", "tiffcp -t -w 16 -l 16 -c zip:2 SRC OUT", "Tile Width: 16", true},
    {"deflate, large page in many strips", "large.tif", "tiffcp -c zip:2 -r 8 SRC OUT", "Rows/Strip: 8", true},
    {"bigtiff", "rgb.tif", "tiffcp -8 SRC OUT", "Compression Scheme: None", true},
    {"bigtiff, strips of 3 rows, lzw", "rgb.tif", "tiffcp -8 -r 3 -c lzw:2 SRC OUT", "Rows/Strip: 3", true},
    {"bigtiff, big-endian, tiled, deflate", "rgb16.tif", "tiffcp -8 -B -t -w 16 -l 32 -c zip SRC OUT",
     "Tile Length: 32", true},
    {"float 32", "rgb.tif", "convert SRC -define quantum:format=floating-point -depth 32 OUT", "IEEE floating point",
     false},
    {"float 32, deflate, predictor 3", "rgb.tif",
     "convert SRC -define quantum:format=floating-point -depth 32 -compress zip -define tiff:predictor=3 OUT",
     "floating point predictor", false},
    {"float 16", "rgb.tif", "convert SRC -define quantum:format=floating-point -depth 16 OUT", "Bits/Sample: 16",
     false},
    {"float 32 gray with alpha", "rgba16.tif",
     "convert SRC -colorspace gray -define quantum:format=floating-point -depth 32 -compress zip OUT",
     "unassoc-alpha", false},
    {"16-bit rgba, unassociated", "rgba16.tif", "tiffcp -c zip:2 SRC OUT", "unassoc-alpha", false},
    {"16-bit rgba, unassociated, bigtiff", "rgba16.tif", "tiffcp -8 -B -c none SRC OUT", "unassoc-alpha", false},
    {"16-bit rgba, associated", "rgba16_assoc.tif", "tiffcp -c zip SRC OUT", "assoc-alpha", false},
    {"8-bit rgba, associated", "rgba_assoc.tif", "tiffcp -c zip:2 SRC OUT", "assoc-alpha", false},
    {"16-bit gray with associated alpha", "graya16_assoc.tif", "tiffcp -c zip:2 SRC OUT", "assoc-alpha", false},
};

// Replaces the first SRC and then the first OUT. Both words must occur in the command: `find`
// would otherwise return npos, and `replace` throws on that position.
std::string Expand(std::string command, const std::string& src, const std::string& out) {
  command.replace(command.find("SRC"), 3, Quote(src));
  command.replace(command.find("OUT"), 3, Quote(out));
  return command;
}

// Each case passes through three stages: a tool makes the file, tiffinfo and the header bytes
// prove that it has the intended form, and then our pixels are compared with those of the other
// decoders.
TEST_F(TiffVariants, FilesMadeByOtherToolsDecodeAsTheyDecodeThem) {
  if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
  for (const Made& c : kMade) {
    SCOPED_TRACE(c.name);
    const std::string made = File("made.tif");
    // The cases share one file name and the status of the making command is not checked. Without
    // this removal a failed command would leave the previous case's file to be tested in its
    // place.
    std::remove(made.c_str());
    RunCommand(Expand(c.command, File(c.source), made) + " 2>/dev/null");
    std::string info;
    ASSERT_EQ(RunCommand("tiffinfo " + Quote(made) + " 2>&1", &info), 0) << info;
    ASSERT_NE(info.find(c.tiffinfoSays), std::string::npos) << info;
    const std::vector<uint8_t> head = test::ReadFileBytes(made);
    ASSERT_GE(head.size(), 4u);
    EXPECT_EQ(head[0], BigEndianAsked(c) ? 'M' : 'I');
    // The version is a 16-bit number in the file's own byte order, so its low byte, 42 or 43, is
    // at offset 3 after "MM" and at offset 2 after "II".
    EXPECT_EQ(head[BigEndianAsked(c) ? 3 : 2], BigTiffAsked(c) ? 43 : 42);

    TiffRead ours;
    test::ReadTiffFile(made, ours);
    ASSERT_FALSE(ours.aborted) << ours.reason;
    test::Rgba magick;
    ASSERT_TRUE(test::DecodeWithImageMagick(made, &magick));
    const test::RgbaDiff d = test::CompareRgba(ours.rgba, magick);
    EXPECT_TRUE(d.sameSize);
    // One level of difference is allowed because the decoders reduce deeper samples to 8 bits in
    // different ways.
    EXPECT_LE(d.maxDelta, 1) << "ours vs ImageMagick: " << d.Describe();
    // A second opinion straight from libtiff. tiff2rgba writes another TIFF, which is uncompressed
    // here, and ImageMagick then only has to load its finished pixels.
    if (c.libtiffRgba) {
      const std::string rgba = File("rgba.tif");
      ASSERT_EQ(RunCommand("tiff2rgba -c none " + Quote(made) + " " + Quote(rgba) + " 2>/dev/null"), 0);
      test::Rgba libtiff;
      ASSERT_TRUE(test::DecodeWithImageMagick(rgba, &libtiff));
      const test::RgbaDiff l = test::CompareRgba(ours.rgba, libtiff);
      EXPECT_LE(l.maxDelta, 1) << "ours vs tiff2rgba: " << l.Describe();
    }
  }
}

// A source with alpha keeps a transparent pixel transparent and an opaque one opaque.
TEST_F(TiffVariants, AlphaSampleBecomesTheAlphaPlane) {
  if (!HaveTools()) GTEST_SKIP();
  for (const char* source : {"rgba16.tif", "rgba16_assoc.tif", "graya16_assoc.tif"}) {
    SCOPED_TRACE(source);
    TiffRead ours;
    test::ReadTiffFile(File(source), ours);
    ASSERT_FALSE(ours.aborted) << ours.reason;
    ASSERT_TRUE(ours.image.HasAlphaChannel());
    // The sources are 29 rows high, so row 0 is the white end of the alpha gradient and row 28 the
    // black end.
    EXPECT_EQ(ours.rgba.At(20, 0)[3], 255);
    EXPECT_EQ(ours.rgba.At(20, 28)[3], 0);
  }
}

// ---- our Deflate files ----------------------------------------------------------------------

TEST_F(TiffVariants, DeflateWeWriteIsReadAlikeByLibtiff) {
  if (!HaveTools()) GTEST_SKIP();
  struct Case {
    const char* name;
    const char* source;
    int bits, samples;
    // Whether the file must declare horizontal differencing. The 16-bit case expects none, so the
    // check fails both when the predictor is missing and when it turns up unexpectedly.
    bool predictor;
    bool alpha;
  } const cases[] = {
      {"rgb", "rgb.tif", 8, 3, true, false},
      {"gray 8", "gray16.tif", 8, 1, true, false},
      {"gray 16", "gray16.tif", 16, 1, false, false},
      {"rgb with alpha", "rgba16.tif", 8, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffRead source;
    test::ReadTiffFile(File(c.source), source);
    ASSERT_FALSE(source.aborted);
    TIOParamsVals params;
    params.TiffCompression = kTiffCompressionDeflate;
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    // Photometric 1 is gray with black as zero, 2 is RGB; the value has to agree with the number
    // of samples.
    params.TiffPhotometric = c.samples == 1 ? 1 : 2;
    const std::string out = File("ours.tif");
    {
      // The inner block ends the stream's life before tiffinfo opens the file, so the tools see
      // the finished file.
      TIEFileStream stream(out, TIEFileStream::Mode::Create);
      TIEOwnProgress progress;
      ASSERT_EQ(WriteTiff(stream, &source.image, progress.rec, params), 1);
      ASSERT_FALSE(progress.aborting) << progress.reason;
    }
    std::string info;
    // With -D tiffinfo also reads the image data, so a strip that does not decompress is reported
    // here and not only a bad directory.
    EXPECT_EQ(RunCommand("tiffinfo -D " + Quote(out) + " 2>&1", &info), 0);
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: AdobeDeflate"), std::string::npos) << info;
    EXPECT_EQ(info.find("horizontal differencing") != std::string::npos, c.predictor) << info;
    EXPECT_EQ(info.find("unassoc-alpha") != std::string::npos, c.alpha) << info;

    // libtiff's decode of our file equals ours, and the picture we wrote.
    test::Rgba magick;
    ASSERT_TRUE(test::DecodeWithImageMagick(out, &magick));
    TiffRead back;
    test::ReadTiffFile(out, back);
    ASSERT_FALSE(back.aborted) << back.reason;
    // At 16 bits the two readers may differ by one level, as one rounds and the other takes the
    // high byte. At 8 bits nothing is reduced and they must agree exactly.
    EXPECT_LE(test::CompareRgba(back.rgba, magick).maxDelta, c.bits == 16 ? 1 : 0);
    // Deflate loses nothing, and both sides come from our own reader, so no tolerance is needed
    // even where 16-bit gray was written as 8 bits.
    const test::RgbaDiff kept = test::CompareRgba(back.rgba, source.rgba);
    EXPECT_EQ(kept.maxDelta, 0) << kept.Describe();
    // The picture with alpha is left out, as in the table above, where tiff2rgba is used for
    // integer samples without alpha.
    if (!c.alpha) {
      const std::string rgba = File("ours-rgba.tif");
      ASSERT_EQ(RunCommand("tiff2rgba -c none " + Quote(out) + " " + Quote(rgba) + " 2>/dev/null"), 0);
      test::Rgba libtiff;
      ASSERT_TRUE(test::DecodeWithImageMagick(rgba, &libtiff));
      EXPECT_LE(test::CompareRgba(back.rgba, libtiff).maxDelta, c.bits == 16 ? 1 : 0);
    }
  }
}

// Gray pictures with transparency keep their gray samples and add an alpha sample.
TEST_F(TiffVariants, GrayWithAlphaIsWrittenAsGrayAndAlphaSamples) {
  if (!HaveTools()) GTEST_SKIP();
  for (const TIEPixelKind kind : {ie8Gray, ie16Gray}) {
    const int bits = kind == ie16Gray ? 16 : 8;
    SCOPED_TRACE(bits);
    TIEBitmap gray;
    gray.Allocate(21, 13, kind);
    TIEBitmap& alpha = gray.AlphaChannel();
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 21; ++x) {
        // The remainder keeps the sum within a byte: at x = 20, y = 12 it is 240 + 84 = 324, which
        // becomes 68.
        const int g = (x * 12 + y * 7) % 256;
        if (bits == 8) gray.ScanLine(y)[x] = uint8_t(g);
        else {
          gray.ScanLine(y)[2 * x] = uint8_t(g);  // the low byte, which 8-bit readings drop
          // Equal bytes make the sample g * 257, for example 68 * 257 = 0x4444. Rounding to 8 bits
          // and taking the high byte then both give g, which is why the comparison below can
          // demand a difference of 0.
          gray.ScanLine(y)[2 * x + 1] = uint8_t(g);
        }
        // Runs from 0 in the first row to 240 in the last, so clear and partly transparent rows
        // both occur.
        alpha.ScanLine(y)[x] = uint8_t(y * 20);
      }
    TIOParamsVals params;
    params.TiffCompression = kTiffCompressionDeflate;
    params.BitsPerSample = bits;
    // Counts the gray sample alone. The alpha plane of the bitmap adds the second one, so tiffinfo
    // must report two.
    params.SamplesPerPixel = 1;
    params.TiffPhotometric = 1;
    const std::string out = File("gray-alpha.tif");
    {
      TIEFileStream stream(out, TIEFileStream::Mode::Create);
      TIEOwnProgress progress;
      ASSERT_EQ(WriteTiff(stream, &gray, progress.rec, params), 1);
    }
    std::string info;
    EXPECT_EQ(RunCommand("tiffinfo -D " + Quote(out) + " 2>&1", &info), 0);
    EXPECT_NE(info.find("Samples/Pixel: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("min-is-black"), std::string::npos) << info;
    EXPECT_NE(info.find("unassoc-alpha"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: " + std::to_string(bits)), std::string::npos) << info;
    test::Rgba magick;
    ASSERT_TRUE(test::DecodeWithImageMagick(out, &magick));
    const test::RgbaDiff d = test::CompareRgba(magick, test::ToRgba(gray));
    EXPECT_EQ(d.maxDelta, 0) << d.Describe();
  }
}

// ---- hand-made files --------------------------------------------------------------------------

// Little-endian classic or BigTIFF files: typed entries, data blobs after the header,
// the directory last.
class Builder {
 public:
  explicit Builder(bool bigTiff = false) : big_(bigTiff) {}
  // `count` is the number of values, not of bytes. The caller supplies the bytes already in
  // little-endian order and of the length that type and count imply; nothing here checks it, which
  // lets a test describe inconsistent entries.
  void Raw(uint16_t tag, uint16_t type, uint64_t count, std::vector<uint8_t> bytes) {
    entries_.push_back({tag, type, count, std::move(bytes)});
  }
  // The type codes of TIFF used by these helpers are 3 for 16-bit, 4 for 32-bit and 16 for 64-bit
  // unsigned integers, and 12 for doubles. Type 16 belongs to BigTIFF.
  void Short(uint16_t tag, uint16_t v) { Raw(tag, 3, 1, {uint8_t(v), uint8_t(v >> 8)}); }
  void Long(uint16_t tag, uint32_t v) { Raw(tag, 4, 1, Le(v, 4)); }
  void Long8(uint16_t tag, uint64_t v) { Raw(tag, 16, 1, Le(v, 8)); }
  void Double(uint16_t tag, double v) {
    uint64_t b;
    // Copying the bits into an integer lets `Le` write them low byte first whatever the byte order
    // of the host.
    std::memcpy(&b, &v, 8);
    Raw(tag, 12, 1, Le(b, 8));
  }
  // Returns the position the bytes will have in the finished file, ready for a strip offset entry.
  // It holds because `Build` puts the blobs directly after the header in the order they were
  // added: the first is at 8, or at 16 in a BigTIFF file.
  uint64_t Data(const std::vector<uint8_t>& bytes) {
    const uint64_t at = HeaderSize() + data_.size();
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return at;
  }
  // `next`: the next-directory offset; kSelf links the directory to itself.
  static constexpr uint64_t kSelf = ~uint64_t(0);
  // `firstIfd` replaces the directory offset in the header, and -1 keeps the true one. Together
  // with `next` it lets a test aim either link at a wrong place while the rest of the file stays
  // well formed.
  std::vector<uint8_t> Build(uint64_t next = 0, int64_t firstIfd = -1) {
    std::vector<uint8_t> f = {'I', 'I', uint8_t(big_ ? 43 : 42), 0};
    // BigTIFF states the size of its offsets, 8, followed by two zero bytes. The directory offset
    // then starts at byte 8, where a classic file has it at byte 4.
    if (big_) f.insert(f.end(), {8, 0, 0, 0});
    f.resize(HeaderSize(), 0);
    f.insert(f.end(), data_.begin(), data_.end());
    const size_t inlineBytes = big_ ? 8 : 4;
    std::vector<uint64_t> valueAt(entries_.size(), 0);
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].bytes.size() <= inlineBytes) continue;
      // TIFF wants values and directories to begin at even offsets, so an odd length is padded
      // with one byte.
      if (f.size() & 1) f.push_back(0);
      valueAt[i] = f.size();
      f.insert(f.end(), entries_[i].bytes.begin(), entries_[i].bytes.end());
    }
    if (f.size() & 1) f.push_back(0);
    const uint64_t ifd = f.size();
    Put(f, big_ ? 8 : 4, firstIfd >= 0 ? uint64_t(firstIfd) : ifd, big_ ? 8 : 4);
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // A classic directory has a 2-byte count, 12-byte entries and a 4-byte link; BigTIFF has 8, 20
    // and 8. With nine entries that makes 2 + 108 + 4 = 114 or 8 + 180 + 8 = 196 bytes.
    const size_t countBytes = big_ ? 8 : 2, entryBytes = big_ ? 20 : 12, field = big_ ? 8 : 4;
    std::vector<uint8_t> dir(countBytes + entries_.size() * entryBytes + field, 0);
    Put(dir, 0, entries_.size(), countBytes);
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      const size_t at = countBytes + i * entryBytes;
      Put(dir, at, e.tag, 2);
      Put(dir, at + 2, e.type, 2);
      Put(dir, at + 4, e.count, big_ ? 8 : 4);
      const size_t valueField = at + (big_ ? 12 : 8);
      // A short value starts at the first byte of its field and the zeros of `dir` fill the rest.
      // A 16-bit 2 in a classic entry is therefore 02 00 00 00.
      if (e.bytes.size() <= inlineBytes) std::memcpy(&dir[valueField], e.bytes.data(), e.bytes.size());
      else Put(dir, valueField, valueAt[i], field);
    }
    // `kSelf` can be resolved only here, since the directory's position depends on everything
    // placed before it.
    Put(dir, dir.size() - field, next == kSelf ? ifd : next, field);
    f.insert(f.end(), dir.begin(), dir.end());
    return f;
  }
  // Low byte first: Le(258, 4) gives 02 01 00 00. `bytes` may be at most 8, as a shift by 64 or
  // more is undefined.
  static std::vector<uint8_t> Le(uint64_t v, int bytes) {
    std::vector<uint8_t> b(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i) b[size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  }

 private:
  struct Entry {
    uint16_t tag, type;
    uint64_t count;
    std::vector<uint8_t> bytes;
  };
  size_t HeaderSize() const { return big_ ? 16 : 8; }
  // Overwrites bytes in place and checks no bounds, so the vector must already reach `at + bytes`.
  static void Put(std::vector<uint8_t>& f, size_t at, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) f[at + i] = uint8_t(v >> (8 * i));
  }
  bool big_;
  std::vector<Entry> entries_;
  std::vector<uint8_t> data_;
};

// One strip of `data`: `bits` per sample, `samples` samples, the given photometric.
void Page(Builder& b, int width, int height, int bits, int samples, int photometric, int compression,
          const std::vector<uint8_t>& data, bool bigTiff = false) {
  // The data goes in first because its position is needed for the strip offset below.
  const uint64_t at = b.Data(data);
  b.Long(256, uint32_t(width));
  b.Long(257, uint32_t(height));
  std::vector<uint8_t> bps;
  // One 16-bit value for each sample. Three samples take 6 bytes, which still fit inside the
  // 8-byte field of a BigTIFF entry.
  for (int s = 0; s < samples; ++s) bps.insert(bps.end(), {uint8_t(bits), 0});
  b.Raw(258, 3, uint64_t(samples), bps);
  b.Short(259, uint16_t(compression));
  b.Short(262, uint16_t(photometric));
  // Has to match the flag given to the Builder, which keeps it private: BigTIFF pages store the
  // strip's offset and length as 64-bit values.
  if (bigTiff) b.Long8(273, at);
  else b.Long(273, uint32_t(at));
  b.Short(277, uint16_t(samples));
  // As many rows in a strip as the page has, which makes the page a single strip.
  b.Long(278, uint32_t(height));
  if (bigTiff) b.Long8(279, data.size());
  else b.Long(279, uint32_t(data.size()));
}

void Read(const std::vector<uint8_t>& bytes, TiffRead& out, int page = 0) {
  TIEMemoryStream stream(bytes);
  test::ReadTiffInto(stream, out, page);
}

TEST(TiffBigTiff, HandMadePageReadsItsPixels) {
  const std::vector<uint8_t> px = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7, 1, 2, 3, 200, 100, 50};
  Builder b(true);
  Page(b, 3, 2, 8, 3, 2, 1, px, true);
  TiffRead r;
  Read(b.Build(), r);
  ASSERT_FALSE(r.aborted) << r.reason;
  ASSERT_EQ(r.rgba.width, 3);
  // Pixel i lies at column i % 3 of row i / 3: pixel 4 is (1, 1) and must show bytes 12 to 14,
  // which are 1, 2, 3.
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r.rgba.At(i % 3, i / 3)[c], px[size_t(i * 3 + c)]) << i;
}

// Each block builds a sound page and spoils one thing, so the expected reason can be traced to
// that damage. The text is matched in part, which leaves the rest of the wording free to change.
TEST(TiffBigTiff, DamagedStructuresAbortWithTheirReason) {
  const std::vector<uint8_t> px(12, 77);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int page;
    const char* reason;  // part of the reason
  };
  std::vector<Case> cases;
  {
    Builder b(true);
    Page(b, 2, 2, 8, 3, 2, 1, px, true);
    // The second page is asked for because the link to the next directory matters only when the
    // reader goes past the first.
    cases.push_back({"directory linked to itself, second page asked", b.Build(Builder::kSelf), 1, "loops back"});
  }
  {
    Builder b(true);
    Page(b, 2, 2, 8, 3, 2, 1, px, true);
    // 2^40 is far beyond this small file and does not fit in 32 bits, so an offset cut to 32 bits
    // would become 0 and not give the same failure.
    cases.push_back({"first directory beyond the end", b.Build(0, int64_t(1) << 40), 0, "beyond the end"});
  }
  {
    Builder b(true);
    Page(b, 2, 2, 8, 3, 2, 1, px, true);
    cases.push_back({"next directory beyond the end", b.Build(uint64_t(1) << 62), 1, "beyond the end"});
  }
  {
    Builder b(true);
    Page(b, 2, 2, 8, 3, 2, 1, px, true);
    std::vector<uint8_t> f = b.Build();
    f[4] = 4;  // offsets of 4 bytes: not BigTIFF as written
    cases.push_back({"offset size 4", f, 0, "offset size 4"});
  }
  {
    Builder b(true);
    Page(b, 2, 2, 8, 3, 2, 1, px, true);
    std::vector<uint8_t> f = b.Build();
    // Leaves the byte order, the version, the offset size and half of the 8-byte directory offset;
    // the whole header has 16 bytes.
    f.resize(12);
    cases.push_back({"header cut short", f, 0, "too short for a BigTIFF header"});
  }
  {
    // Two strips whose offsets lie out of line, far beyond the end of the file.
    Builder b(true);
    b.Long(256, 2);
    b.Long(257, 2);
    b.Short(258, 8);
    b.Short(262, 1);
    // One row per strip and a height of 2 give two strips. Their offsets take 16 bytes, too many
    // for the 8-byte field, so the entry holds a pointer to them.
    b.Long(278, 1);
    b.Raw(273, 16, 2, [] {
      std::vector<uint8_t> v = Builder::Le(8, 8);
      const std::vector<uint8_t> w = Builder::Le(9, 8);
      v.insert(v.end(), w.begin(), w.end());
      return v;
    }());
    b.Raw(279, 16, 2, std::vector<uint8_t>(16, 1));
    std::vector<uint8_t> f = b.Build();
    // The StripOffsets value field (entry 4 of the directory) points far away.
    const size_t ifd = size_t(f[8]) | (size_t(f[9]) << 8);
    // Skips the 8-byte entry count, four entries of 20 bytes, and the tag, type and count of the
    // fifth, which take 12 bytes.
    const size_t field = ifd + 8 + 4 * 20 + 12;
    // Guards the fixed entry number: should the set of tags above change, this stops the test
    // before it overwrites the wrong field.
    ASSERT_EQ(f[ifd + 8 + 4 * 20], 273 & 0xFF);
    // Byte 5 alone set to 1 makes the little-endian value 2^40.
    for (int i = 0; i < 8; ++i) f[field + size_t(i)] = i == 5 ? 1 : 0;
    cases.push_back({"strip offsets beyond the end", f, 0, "beyond the end of the file"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffRead r;
    Read(c.file, r, c.page);
    EXPECT_TRUE(r.aborted);
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
  }
}

// ---- Deflate data ---------------------------------------------------------------------------

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& raw) {
  // `compressBound` gives the largest size the result can have. `compress2` then lowers `size` to
  // the bytes really written, and the buffer is cut to that.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
  out.resize(size);
  return out;
}

TEST(TiffDeflate, HorizontalDifferencingIsUndone) {
  // Gray 8 bits, 4 x 2: stored as differences to the left neighbour.
  const std::vector<uint8_t> gray = {10, 20, 15, 250, 0, 255, 1, 128};
  std::vector<uint8_t> diff = gray;
  // The first sample of a row stays as it is, since differences do not cross rows. They wrap
  // modulo 256: the second row 0, 255, 1, 128 is stored as 0, 255, 2, 127.
  for (int y = 0; y < 2; ++y)
    for (int x = 3; x >= 1; --x) diff[size_t(y * 4 + x)] = uint8_t(gray[size_t(y * 4 + x)] - gray[size_t(y * 4 + x - 1)]);
  // Deflate has two compression codes in TIFF, 8 and the older 32946. Both must decode alike and
  // be reported as the same constant.
  for (int compression : {8, 32946}) {
    SCOPED_TRACE(compression);
    Builder b;
    Page(b, 4, 2, 8, 1, 1, compression, Deflated(diff));
    // Tag 317 is the predictor, and 2 means horizontal differencing.
    b.Short(317, 2);
    TiffRead r;
    Read(b.Build(), r);
    ASSERT_FALSE(r.aborted) << r.reason;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.rgba.At(i % 4, i / 4)[0], gray[size_t(i)]) << i;
    EXPECT_EQ(r.params->TiffCompression, kTiffCompressionDeflate);
  }
}

TEST(TiffDeflate, DamagedDataEndsThePageWithItsReason) {
  std::vector<uint8_t> raw(4 * 3);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 97 + 13);  // barely compressible
  std::vector<uint8_t> cut = Deflated(raw);
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> wrongHeader = Deflated(raw);
  // The low four bits of the first zlib byte name the method and must be 8; here they are 9, so
  // decoding fails at the header.
  wrongHeader[0] = 0x79;  // not a zlib method byte
  // A complete, valid stream that holds 4 of the 12 bytes. Row 0 can be decoded and the fault
  // appears at row 1, which the expected reason names.
  const std::vector<uint8_t> tooLittle = Deflated(std::vector<uint8_t>(raw.begin(), raw.begin() + 4));
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* reason;
  } const cases[] = {
      {"stream cut in half", cut, "Deflate data ends early"},
      {"not a zlib stream", wrongHeader, "Deflate data is corrupt"},
      {"stream of one row for three", tooLittle, "row 1 of strip 0: Deflate data ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    Page(b, 4, 3, 8, 1, 1, 8, c.data);
    TiffRead r;
    Read(b.Build(), r);
    EXPECT_TRUE(r.aborted);
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
  }
}

// ---- floating-point samples ------------------------------------------------------------------

std::vector<uint8_t> Floats(const std::vector<float>& values) {
  // Copies the floats as the host stores them, so the host must be little-endian to match the
  // files of the Builder.
  std::vector<uint8_t> b(values.size() * 4);
  std::memcpy(b.data(), values.data(), b.size());
  return b;
}

TEST(TiffFloat, SamplesAreScaledByTheirRange) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::vector<float> values;
    bool range;
    double low, high;  // SMinSampleValue, SMaxSampleValue
    // Expected levels are (value - low) / (high - low) * 255, rounded and held to 0 to 255. In the
    // range -1 to 3 the value 0 gives 0.25 * 255 = 63.75, so 64, and 5 is held at 255.
    // Not-a-number becomes 0.
    std::vector<uint8_t> gray;
  } const cases[] = {
      {"no range: 0 to 1", {0.0f, 0.5f, 1.0f, 2.0f, -0.5f, nan}, false, 0, 0, {0, 128, 255, 255, 0, 0}},
      {"range -1 to 3", {-1.0f, 0.0f, 1.0f, 3.0f, 5.0f, nan}, true, -1, 3, {0, 64, 128, 255, 255, 0}},
      {"empty range counts as 0 to 1", {0.25f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, true, 2, 2, {64, 255, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    Page(b, 6, 1, 32, 1, 1, 1, Floats(c.values));
    // Sample format 3 marks IEEE floating point; without it the 32 bits would count as an unsigned
    // integer.
    b.Short(339, 3);
    // Leaving both tags out is a case of its own, in which the reader has to assume 0 to 1.
    if (c.range) {
      b.Double(340, c.low);
      b.Double(341, c.high);
    }
    TiffRead r;
    Read(b.Build(), r);
    ASSERT_FALSE(r.aborted) << r.reason;
    for (int x = 0; x < 6; ++x) EXPECT_EQ(r.rgba.At(x, 0)[0], c.gray[size_t(x)]) << x;
  }
}

TEST(TiffFloat, FloatingPointPredictorWithOddSampleSizeIsRefused) {
  Builder b;
  // Two 12-bit samples fill exactly the 3 bytes given, so a shortage of data cannot be the cause
  // of the abort. The predictor works on whole bytes of each sample, which 12 bits do not have.
  Page(b, 2, 1, 12, 1, 1, 8, Deflated({1, 2, 3}));
  b.Short(317, 3);
  TiffRead r;
  Read(b.Build(), r);
  EXPECT_TRUE(r.aborted);
  EXPECT_NE(r.reason.find("floating-point predictor with 12-bit samples"), std::string::npos) << r.reason;
}

}  // namespace
}  // namespace velmora
