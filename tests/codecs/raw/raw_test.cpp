// Camera RAW adapter on DNG files made here (no camera files are shipped): developed with
// the camera's white balance equal to LibRaw's own dcraw_emu, the embedded preview shown
// when it is large enough, camera fields, damaged and huge files refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codecs/raw/raw_codec.h"
#include "imageio/pictureio.h"
#include "support/decode_support.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::Quote;

// --- a small DNG writer: little-endian TIFF, one IFD per picture -------------------------

struct Entry {
  uint16_t tag, type;
  // Counts values, not bytes: three shorts have count 3 and take six bytes.
  uint32_t count;
  std::vector<uint8_t> value;  // the bytes, in the file's order
};

// The field type numbers of TIFF. Both rational types take eight bytes per value, two 32-bit
// numbers.
enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10 };

// Least significant byte first, cut to the number of bytes asked for: Le(0x0102, 2) gives 2, 1.
std::vector<uint8_t> Le(uint32_t v, int bytes) {
  std::vector<uint8_t> out;
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}
// One or two values fit into the entry itself. Three, as for the bits per sample of RGB, take six
// bytes, and WriteTiff stores them outside it.
Entry Short(uint16_t tag, std::vector<uint16_t> values) {
  Entry e{tag, kShort, uint32_t(values.size()), {}};
  for (uint16_t v : values) {
    auto b = Le(v, 2);
    e.value.insert(e.value.end(), b.begin(), b.end());
  }
  return e;
}
Entry Long(uint16_t tag, uint32_t v) { return {tag, kLong, 1, Le(v, 4)}; }
Entry Ascii(uint16_t tag, const std::string& text) {
  // The count includes the closing zero added below, as TIFF requires: "Velmora" has count 8.
  Entry e{tag, kAscii, uint32_t(text.size() + 1), std::vector<uint8_t>(text.begin(), text.end())};
  e.value.push_back(0);
  return e;
}
Entry Rationals(uint16_t tag, uint16_t type, std::vector<std::pair<int32_t, int32_t>> values) {
  Entry e{tag, type, uint32_t(values.size()), {}};
  for (auto [n, d] : values) {
    // The cast keeps the bit pattern of a negative number, so the same code serves signed and
    // unsigned rationals.
    auto a = Le(uint32_t(n), 4), b = Le(uint32_t(d), 4);
    e.value.insert(e.value.end(), a.begin(), a.end());
    e.value.insert(e.value.end(), b.begin(), b.end());
  }
  return e;
}

// One picture: its directory entries and the bytes of its single strip.
struct Ifd {
  std::vector<Entry> entries;  // sorted by tag; 273 and 330 are filled in by the writer
  std::vector<uint8_t> pixels;
};

// IFD 0 (with a SubIFDs entry naming the others when there are more) and its strip, then
// each further IFD and its strip.
std::vector<uint8_t> WriteTiff(std::vector<Ifd> ifds) {
  // The byte order mark for little-endian, the number 42, and the offset of the first IFD, which
  // follows directly at byte 8.
  std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // File positions, not pointers, because the vector may move as it grows. stripFix and subFix
  // hold the places of values that are known later; 0 in subFix means that there is no SubIFDs
  // entry, since the header occupies offset 0.
  std::vector<size_t> ifdAt(ifds.size()), stripFix(ifds.size()), subFix(ifds.size(), 0);
  for (size_t k = 0; k < ifds.size(); ++k) {
    Ifd& ifd = ifds[k];
    ifdAt[k] = file.size();
    auto put = [&](const std::vector<uint8_t>& b) { file.insert(file.end(), b.begin(), b.end()); };
    put(Le(uint32_t(ifd.entries.size()), 2));
    // Values too long for their entry, with the place where their offset belongs. The pointers
    // stay good because the entries are not changed during the loop.
    std::vector<std::pair<size_t, const Entry*>> outside;
    for (const Entry& e : ifd.entries) {
      put(Le(e.tag, 2));
      put(Le(e.type, 2));
      put(Le(e.count, 4));
      // Tag, type and count are already written, so this is the position of the four-byte value
      // field.
      if (e.tag == 273) stripFix[k] = file.size();
      if (e.tag == 330) subFix[k] = file.size();
      if (e.value.size() <= 4) {
        std::vector<uint8_t> v = e.value;
        // Short values stand at the start of the field and are filled up with zeros: a single
        // short 3 becomes 3, 0, 0, 0.
        v.resize(4, 0);
        put(v);
      } else {
        outside.push_back({file.size(), &e});
        // Holds the place of the offset, so that the entries stay 12 bytes long; it is overwritten
        // once the value has been written behind the directory.
        put(Le(0, 4));
      }
    }
    put(Le(0, 4));  // no next IFD: further pictures are SubIFDs
    for (auto [at, e] : outside) {
      const uint32_t where = uint32_t(file.size());
      std::memcpy(file.data() + at, Le(where, 4).data(), 4);
      put(e->value);
      // TIFF wants values to start at even offsets, so an odd length gets one byte of padding.
      if (file.size() & 1) file.push_back(0);
    }
    const uint32_t strip = uint32_t(file.size());
    // Every IFD passed in needs a 273 entry. Without one stripFix stays 0 and this would overwrite
    // the start of the header.
    std::memcpy(file.data() + stripFix[k], Le(strip, 4).data(), 4);
    put(ifd.pixels);
  }
  // The SubIFDs entry holds a single offset, that of the second IFD. It can be filled in only
  // here, after that IFD has been placed.
  if (ifds.size() > 1 && subFix[0]) std::memcpy(file.data() + subFix[0], Le(uint32_t(ifdAt[1]), 4).data(), 4);
  return file;
}

// A linear (already demosaiced) raw picture of 16-bit samples with a daylight camera
// matrix and an as-shot white balance that warms the picture, plus, when previewWidth is
// set, an 8-bit RGB preview in IFD 0.
std::vector<uint8_t> MakeDng(int width, int height, int previewWidth = 0, int previewHeight = 0) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        // The samples run from 2000 to 61999, so they fit into 16 bits and stay clear of both
        // black and full scale. The low byte is stored first, like the rest of the file.
        const uint32_t v = uint32_t((x * 900 + y * 400 + c * 9000) % 60000 + 2000);
        raw.push_back(uint8_t(v));
        raw.push_back(uint8_t(v >> 8));
      }
  auto rawEntries = [&](bool main) {
    // In ascending tag order, as TIFF requires. The strip offset (273) is a placeholder for
    // WriteTiff.
    std::vector<Entry> e = {
        Long(254, main ? 0 : 0),
        Long(256, uint32_t(width)),
        Long(257, uint32_t(height)),
        Short(258, {16, 16, 16}),
        Short(259, {1}),
        Short(262, {34892}),  // linear raw
        Long(273, 0),
        Short(277, {3}),
        Long(278, uint32_t(height)),
        Long(279, uint32_t(raw.size())),
        Short(284, {1}),
    };
    return e;
  };
  // These tags are higher than the others used here, so appending them keeps the order. They go
  // into IFD 0, whichever picture that holds. The neutral of 0.6, 1.0, 0.8 means gains of about
  // 1.67 for red and 1.25 for blue against green.
  const std::vector<Entry> dngTags = {
      Entry{50706, kByte, 4, {1, 4, 0, 0}},  // DNG version
      Ascii(50708, "Velmora Test Camera"),
      Rationals(50721, kSRational, {{10000, 10000}, {0, 10000}, {0, 10000}, {0, 10000}, {10000, 10000},
                                    {0, 10000}, {0, 10000}, {0, 10000}, {10000, 10000}}),
      Rationals(50728, kRational, {{6, 10}, {10, 10}, {8, 10}}),  // as-shot neutral
      Short(50778, {21}),
  };
  std::vector<Ifd> ifds;
  if (previewWidth > 0) {
    Ifd preview;
    for (int y = 0; y < previewHeight; ++y)
      for (int x = 0; x < previewWidth; ++x) {
        // Constant red with green rising along x and blue along y, so that a test can tell the
        // preview from the developed raw picture by its pixels.
        preview.pixels.push_back(uint8_t(200));
        preview.pixels.push_back(uint8_t(x * 255 / previewWidth));
        preview.pixels.push_back(uint8_t(y * 255 / previewHeight));
      }
    preview.entries = {Long(254, 1), Long(256, uint32_t(previewWidth)), Long(257, uint32_t(previewHeight)),
                       Short(258, {8, 8, 8}), Short(259, {1}), Short(262, {2}), Long(273, 0),
                       Short(277, {3}), Long(278, uint32_t(previewHeight)),
                       Long(279, uint32_t(preview.pixels.size())), Short(284, {1})};
    std::vector<Entry> tail = {Ascii(271, "Velmora"), Ascii(272, "Test Camera")};
    Entry sub = Long(330, 0);
    std::vector<Entry> all;
    for (const Entry& e : preview.entries) {
      // Puts maker and model (271, 272) before the first tag above 272, which is 273. Clearing
      // tail makes sure they go in once.
      if (e.tag > 272 && !tail.empty()) {
        all.insert(all.end(), tail.begin(), tail.end());
        tail.clear();
      }
      all.push_back(e);
    }
    // 330 comes after 284, the last preview tag, and before the DNG tags, so the directory stays
    // sorted.
    all.push_back(sub);
    all.insert(all.end(), dngTags.begin(), dngTags.end());
    preview.entries = all;
    ifds.push_back(preview);
    Ifd main;
    // The raw picture's own directory gets no DNG tags and no maker; a reader finds those in IFD
    // 0, next to the preview.
    main.entries = rawEntries(true);
    main.pixels = raw;
    ifds.push_back(main);
  } else {
    Ifd main;
    std::vector<Entry> e = rawEntries(true);
    std::vector<Entry> all;
    for (const Entry& x : e) {
      // Without a preview the raw picture is IFD 0 itself, so maker and model are added here,
      // again just before 273 to keep the order.
      if (x.tag == 273) {
        all.push_back(Ascii(271, "Velmora"));
        all.push_back(Ascii(272, "Test Camera"));
      }
      all.push_back(x);
    }
    all.insert(all.end(), dngTags.begin(), dngTags.end());
    main.entries = all;
    main.pixels = raw;
    ifds.push_back(main);
  }
  return WriteTiff(ifds);
}

std::unique_ptr<test::Decoded> Decode(const std::vector<uint8_t>& bytes, bool develop, int wantedSide = 0,
                                      bool paramsOnly = false) {
  auto out = std::make_unique<test::Decoded>();
  // The parameters carry the wishes into the decoder and its findings out again, so they must be
  // set before DecodeBytes.
  out->params.RawDevelop = develop;
  out->params.WantedSide = wantedSide;
  test::DecodeOptions options;
  options.paramsOnly = paramsOnly;
  test::DecodeBytes(RawFormatRead, bytes, *out, options);
  return out;
}

TEST(RawRead, DevelopedLikeDcrawEmuWithTheCameraWhiteBalance) {
  if (!test::HaveTool("dcraw_emu")) GTEST_SKIP() << "dcraw_emu is needed";
  test::TempDir tmp;
  const std::vector<uint8_t> dng = MakeDng(64, 40);
  const std::string file = tmp.File("linear.dng");
  test::WriteFileBytes(file, dng);
  // With -w dcraw_emu uses the white balance stored in the file. It writes its result beside the
  // input, with .ppm added to the full name.
  ASSERT_EQ(test::RunCommand("dcraw_emu -w " + Quote(file)), 0);
  test::Rgba reference;
  ASSERT_TRUE(test::ReadNetpbm(file + ".ppm", &reference));
  auto got = Decode(dng, true);
  ASSERT_FALSE(got->aborting) << got->reason;
  EXPECT_FALSE(got->params.RawPreviewShown);
  EXPECT_EQ(got->params.ExifMake, "Velmora");
  EXPECT_EQ(got->params.ExifModel, "Test Camera");
  // No tolerance: the pixels must be equal.
  const test::RgbaDiff diff = test::CompareRgba(reference, test::ToRgba(got->image));
  EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
  // the camera's balance, not LibRaw's default daylight one: dcraw_emu without -w differs
  ASSERT_EQ(test::RunCommand("dcraw_emu " + Quote(file)), 0);
  test::Rgba daylight;
  // The second run has overwritten the same .ppm file; the first result is already in memory as
  // reference.
  ASSERT_TRUE(test::ReadNetpbm(file + ".ppm", &daylight));
  // Guards the comparison above: if both balances gave the same picture, matching the -w output
  // would prove nothing about the balance used.
  EXPECT_GT(test::CompareRgba(daylight, test::ToRgba(got->image)).differing, 0);
}

TEST(RawRead, ThePreviewServesWhenItIsLargeEnough) {
  test::TempDir tmp;
  const std::vector<uint8_t> dng = MakeDng(64, 40, 32, 20);
  // The raw picture is 64 x 40 and the preview 32 x 20. With no side wanted (0) or with 16 the
  // preview serves; with 30, or when development is asked for, the 64-pixel raw picture must come
  // out.
  struct Case {
    const char* name;
    bool develop;
    int wanted;
    bool preview;  // expected
    int width;
  } cases[] = {
      {"viewer: half the size is enough", false, 0, true, 32},
      {"thumbnail smaller than the preview", false, 16, true, 32},
      {"thumbnail larger than the preview", false, 30, false, 64},
      {"development asked for", true, 0, false, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Decode(dng, c.develop, c.wanted);
    ASSERT_FALSE(got->aborting) << got->reason;
    EXPECT_EQ(got->params.RawPreviewShown, c.preview);
    EXPECT_EQ(got->image.Width(), c.width);
    // The preview's width is reported even when the raw picture was developed instead.
    EXPECT_EQ(got->params.RawPreviewWidth, 32);
  }
  // the preview's own pixels
  auto preview = Decode(dng, false);
  const test::Rgba rgba = test::ToRgba(preview->image);
  EXPECT_EQ(rgba.At(0, 0)[0], 200);
  // Green at x = 16 is 16 x 255 / 32 = 127, the integer value MakeDng wrote.
  EXPECT_EQ(rgba.At(16, 0)[1], 16 * 255 / 32);
}

TEST(RawRead, HeaderReadDecodesNothing) {
  auto got = Decode(MakeDng(64, 40), false, 0, true);
  ASSERT_FALSE(got->aborting) << got->reason;
  EXPECT_EQ(got->params.Width, 64);
  EXPECT_EQ(got->params.Height, 40);
  // The size is known from the parameters while the bitmap stays unallocated.
  EXPECT_EQ(got->image.Width(), 0);
}

TEST(RawRead, DamagedFilesAreRefusedWithLibRawsReason) {
  const std::vector<uint8_t> good = MakeDng(64, 40);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"not-raw", {'h', 'e', 'l', 'l', 'o', ' ', 'r', 'a', 'w', 0, 0, 0, 0, 0, 0, 0}, "LibRaw"});
  // The directory has 18 entries and ends at byte 8 + 2 + 18 x 12 + 4 = 230. The cut at 300 falls
  // into the colour matrix stored behind it, so the entries are whole but the pixels are gone.
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 300), "camera RAW"});
  std::vector<uint8_t> huge = good;
  // ImageWidth and ImageLength are the second and third entries of IFD 0
  for (size_t at : {size_t(8 + 2 + 12 * 1 + 8), size_t(8 + 2 + 12 * 2 + 8)}) {
    // The value field starts 8 bytes into a 12-byte entry, which gives offsets 30 and 42. The
    // bytes A0 86 01 00 read as 0x000186A0.
    huge[at] = 0xA0;
    huge[at + 1] = 0x86;
    huge[at + 2] = 0x01;  // 100000
    huge[at + 3] = 0;
  }
  cases.push_back({"huge-size", huge, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Decoded bad;
    test::DecodeBytes(RawFormatRead, c.bytes, bad);
    EXPECT_TRUE(bad.aborting);
    EXPECT_FALSE(bad.reason.empty());
    EXPECT_NE(bad.reason.find(c.reason), std::string::npos) << bad.reason;
    // A refused file must leave no picture behind.
    EXPECT_EQ(bad.image.Width() * bad.image.Height(), 0);
  }
}

TEST(RawRead, ContentDetectionKnowsTheRawSignatures) {
  // The first two begin like a little-endian TIFF but have other bytes in place of 42, and the
  // fourth is known by the brand after ftyp. The last is an ordinary TIFF header with an empty
  // directory, which must not count as raw.
  struct Case {
    std::vector<uint8_t> head;
    bool raw;
  } cases[] = {
      {{'I', 'I', 'R', 'O', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{'I', 'I', 'U', 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' '}, true},
      {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' ', 0, 0, 0, 1}, true},
      {{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    TIEMemoryStream stream(c.head.data(), c.head.size());
    EXPECT_EQ(IsCameraRaw(stream), c.raw) << std::string(c.head.begin(), c.head.begin() + 8);
  }
}

// --- TIFF-shaped raw files told from TIFFs by their content -------------------------------

// An 8-bit RGB TIFF of 8 x 4 pixels with the extra IFD 0 entries given (sorted by tag).
std::vector<uint8_t> PlainTiff(std::vector<Entry> extra, bool subIfd = false) {
  Ifd ifd;
  ifd.pixels.assign(8 * 4 * 3, 90);
  ifd.entries = {Long(256, 8), Long(257, 4), Short(258, {8, 8, 8}), Short(259, {1}), Short(262, {2}),
                 Long(273, 0),  Short(277, {3}), Long(278, 4), Long(279, uint32_t(ifd.pixels.size()))};
  for (const Entry& e : extra) ifd.entries.push_back(e);
  // Extra tags may belong in front, such as 254 before 256, and TIFF readers expect ascending
  // order.
  std::sort(ifd.entries.begin(), ifd.entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  std::vector<Ifd> ifds = {ifd};
  if (subIfd) {
    for (Entry& e : ifds[0].entries)
      if (e.tag == 330) e = Long(330, 0);
    // The second IFD is a copy of the first. It can be reached only if the caller passed a 330
    // entry in extra, because WriteTiff has nowhere else to put its offset.
    ifds.push_back(ifd);
  }
  return WriteTiff(ifds);
}

TEST(RawDetect, TiffShapedRawFilesAreToldFromTiffsByTheirContent) {
  // A maker's name, a reduced picture or SubIFDs are not enough for raw, as ordinary TIFFs have
  // them too. The last two cases point far outside their 16 bytes, with a count of 32767 and an
  // offset of 0x7FFFFFF0, and must give a plain no.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool raw;
  } cases[] = {
      {"DNG: DNGVersion in IFD 0", MakeDng(64, 40), true},
      {"DNG whose IFD 0 is the preview", MakeDng(64, 40, 32, 20), true},
      {"CR2: CR and version 2 after the header", {'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0}, true},
      {"CR and another version", {'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 3, 0, 0, 0, 0, 0}, false},
      {"plain TIFF", PlainTiff({}), false},
      {"scanner TIFF naming its maker", PlainTiff({Ascii(271, "EPSON Perfection"), Ascii(305, "scan")}), false},
      {"camera maker and a reduced picture, but no raw data", PlainTiff({Long(254, 1), Ascii(271, "NIKON")}, false),
       false},
      {"camera maker and SubIFDs, but no raw data", PlainTiff({Ascii(271, "NIKON CORPORATION"), Long(330, 0)}, true),
       false},
      {"directory count past the end", {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0}, false},
      {"directory offset past the end", {'M', 'M', 0, 42, 0x7F, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEMemoryStream stream(c.bytes.data(), c.bytes.size());
    stream.SetPosition(0);
    EXPECT_EQ(IsCameraRaw(stream), c.raw);
    // Detection has to put the stream back where it was, because the same stream is handed on to
    // DetectStreamFormat.
    EXPECT_EQ(stream.Position(), 0);
    TPictureIO io;
    // What is not raw still has to be recognised as TIFF, including the files with a damaged
    // directory.
    EXPECT_EQ(io.DetectStreamFormat(stream), c.raw ? ioRAW : ioTIFF);
  }
}

// The repository's DNG and one with a preview, named .tif and .dat: read as camera RAW,
// the same picture as under their own name.
TEST(RawDetect, ARawFileNamedTifOrDatIsReadAsTheCamerasPicture) {
  test::TempDir tmp;
  const std::vector<std::vector<uint8_t>> files = {
      test::ReadFileBytes(std::filesystem::path(VELMORA_SOURCE_DIR) / "fuzz/corpus/raw/linear.dng"),
      MakeDng(64, 40, 32, 20)};
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(k);
    const std::string dng = tmp.File("cam.dng"), tif = tmp.File("cam.tif"), dat = tmp.File("cam.dat");
    for (const std::string& f : {dng, tif, dat}) test::WriteFileBytes(f, files[k]);
    // Separate objects, so that no result can be left over from an earlier load.
    TPictureIO byName, renamed, header, detector;
    byName.LoadFromFile(dng);
    ASSERT_FALSE(byName.Aborting) << byName.AbortReason;
    renamed.LoadFromFile(tif);
    ASSERT_FALSE(renamed.Aborting) << renamed.AbortReason;
    EXPECT_EQ(renamed.Params().FileType, ioRAW);
    const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(byName.Bitmap()), test::ToRgba(renamed.Bitmap()));
    EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
    // The .dat name gives no hint of the format, so the answer has to come from the content.
    EXPECT_EQ(detector.DetectFileFormat(dat, false), ioRAW);
    EXPECT_EQ(detector.DetectFileFormat(tif, true), ioRAW);
    EXPECT_EQ(detector.DetectFileFormat(dng, true), ioRAW);
    TPictureIO namedHeader;
    namedHeader.ParamsFromFile(dng);
    header.ParamsFromFile(tif);
    ASSERT_FALSE(header.Aborting) << header.AbortReason;
    EXPECT_EQ(header.Params().FileType, ioRAW);
    // The header read must report the same width under both names, which would fail if the .tif
    // went to the TIFF reader and that took the preview's size.
    EXPECT_EQ(header.Params().Width, namedHeader.Params().Width);
    TIEMemoryStream stream(files[k].data(), files[k].size());
    TPictureIO fromStream;
    // A stream has no name at all, so here the content alone leads to the raw reader.
    fromStream.LoadFromStream(stream);
    ASSERT_FALSE(fromStream.Aborting) << fromStream.AbortReason;
    EXPECT_EQ(fromStream.Params().FileType, ioRAW);
  }
}

// No TIFF of the public test pictures, the damaged ones included, is taken for a raw file.
TEST(RawDetect, NoTestdataTiffIsTakenForARawFile) {
  const std::filesystem::path root = std::filesystem::path(VELMORA_TESTDATA_DIR) / "tiff";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << root << " is missing";
  int tiffs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    // Compares the extension exactly, so files ending in .TIF are passed over.
    if (!entry.is_regular_file() || (ext != ".tif" && ext != ".tiff")) continue;
    const std::vector<uint8_t> bytes = test::ReadFileBytes(entry.path());
    TIEMemoryStream stream(bytes.data(), bytes.size());
    EXPECT_FALSE(IsCameraRaw(stream)) << entry.path();
    ++tiffs;
  }
  // Without this an empty folder would pass with nothing checked.
  EXPECT_GT(tiffs, 0);
}

}  // namespace
}  // namespace velmora
