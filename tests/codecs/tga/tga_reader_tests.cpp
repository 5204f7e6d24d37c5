// Targa reader on hand-made files: header test, pixel depths, origins, run-length
// packets, colour maps, the extension area and hostile headers.
#include <gtest/gtest.h>

#include <cstring>

#include "tga_test_util.h"

namespace velmora::test {
namespace {

// Checks the Targa reader against files built in memory. A test fills in TgaFields, MakeTga puts
// the 18-byte header and identifier in front of the bytes it is given, and the decode helpers
// return RGBA pixels or the reason for a refusal. Related inputs share a table whose name field
// appears in the failure message. Metadata tests append the block from ExtensionAndFooter, which
// must come last in the file, and then look at the parameters the reader filled.
struct IsTgaCase {
  const char* name;
  uint8_t type, bits, mapType;
  bool expected;
};

// IsTga judges image type, depth and colour map type, and has to leave the stream position as it
// was, so that reading can start from the same place.
TEST(TgaReader, HeaderTestAcceptsOnlyKnownTypesDepthsAndMapTypes) {
  const IsTgaCase cases[] = {
      {"true colour 24", 2, 24, 0, true},   {"rle gray 8", 11, 8, 0, true},
      {"mapped 8", 1, 8, 1, true},          {"1 bit", 3, 1, 0, true},
      {"4 bit", 1, 4, 1, true},             {"rle 16", 10, 16, 0, true},
      {"rle 32", 10, 32, 0, true},          {"type 0", 0, 24, 0, false},
      {"type 4", 4, 24, 0, false},          {"type 12", 12, 8, 0, false},
      {"type 32 (huffman)", 32, 8, 0, false}, {"depth 15", 2, 15, 0, false},
      {"depth 2", 3, 2, 0, false},          {"map type 2", 2, 24, 2, false},
  };
  for (const IsTgaCase& c : cases) {
    TgaFields f;
    f.imageType = c.type;
    f.bits = c.bits;
    f.colorMapType = c.mapType;
    TIEMemoryStream stream(MakeTga(f, {}));
    stream.SetPosition(0);
    EXPECT_EQ(IsTga(stream), c.expected) << c.name;
    EXPECT_EQ(stream.Position(), 0) << c.name;
  }
  TIEMemoryStream shortStream(std::vector<uint8_t>(17, 0));
  EXPECT_FALSE(IsTga(shortStream));
}

TEST(TgaReader, HeaderFailingTheTestAbortsWithoutReading) {
  TgaFields f;
  f.imageType = 7;
  TIOParamsVals params;
  // A marker value: finding 77 afterwards shows the header was refused before its width of 1
  // reached the parameters.
  params.Width = 77;
  const TgaDecode d = DecodeTgaBytes(MakeTga(f, {1, 2, 3}), params);
  EXPECT_TRUE(d.aborted);
  EXPECT_EQ(d.reason, "image type 7 not supported");
  EXPECT_EQ(params.Width, 77);
}

// One pixel of every true-colour depth, and the 5-5-5 rule (each field times 8).
struct PixelCase {
  const char* name;
  uint8_t type, bits;
  std::vector<uint8_t> data;
  uint8_t r, g, b;
};

// 16-bit pixels are stored low byte first: 0x00, 0x7C form 0x7C00, whose bits 10 to 14 hold 31,
// and 31 * 8 gives red 248. The set top bit in 0x801F changes no colour.
TEST(TgaReader, DecodesOnePixelOfEachDepth) {
  const PixelCase cases[] = {
      {"24 bit is blue green red", 2, 24, {10, 20, 30}, 30, 20, 10},
      {"32 bit drops alpha without alpha bits", 2, 32, {10, 20, 30, 40}, 30, 20, 10},
      {"16 bit 0x7fff is 248 gray", 2, 16, {0xFF, 0x7F}, 248, 248, 248},
      {"16 bit red field", 2, 16, {0x00, 0x7C}, 248, 0, 0},
      {"16 bit green field", 2, 16, {0xE0, 0x03}, 0, 248, 0},
      {"16 bit blue field, top bit ignored", 2, 16, {0x1F, 0x80}, 0, 0, 248},
      {"8 bit gray", 3, 8, {77}, 77, 77, 77},
      {"8 bit without map uses the gray table", 1, 8, {200}, 200, 200, 200},
  };
  for (const PixelCase& c : cases) {
    TgaFields f;
    f.imageType = c.type;
    f.bits = c.bits;
    const TgaDecode d = DecodeTgaBytes(MakeTga(f, c.data));
    ASSERT_FALSE(d.aborted || d.raised) << c.name;
    const uint8_t* px = d.rgba.At(0, 0);
    EXPECT_EQ(px[0], c.r) << c.name;
    EXPECT_EQ(px[1], c.g) << c.name;
    EXPECT_EQ(px[2], c.b) << c.name;
  }
}

// Sixteen bits mean two things: three 5-bit samples in true colour, an 8-bit value plus 8-bit
// alpha in gray. A 32-bit file reports four samples even with no alpha bits declared.
TEST(TgaReader, SampleLayoutFollowsDepth) {
  const struct { uint8_t type, bits; int bps, spp; } cases[] = {
      {3, 1, 1, 1}, {3, 8, 8, 1}, {2, 16, 5, 3}, {2, 24, 8, 3}, {2, 32, 8, 4}, {3, 16, 8, 2},
  };
  for (const auto& c : cases) {
    TgaFields f;
    f.imageType = c.type;
    f.bits = c.bits;
    TIOParamsVals params;
    DecodeTgaBytes(MakeTga(f, std::vector<uint8_t>(8, 0)), params);
    EXPECT_EQ(params.BitsPerSample, c.bps) << int(c.bits);
    EXPECT_EQ(params.SamplesPerPixel, c.spp) << int(c.bits);
  }
}

// A 2 x 2 picture stored in file order a b / c d under each origin.
TEST(TgaReader, OriginBitsPlaceRowsAndColumns) {
  const uint8_t a = 10, b = 20, c = 30, d = 40;
  // Descriptor bit 0x20 puts the first file row at the top, bit 0x10 puts the first pixel of a row
  // at the right. With 0x10 alone, a b becomes the bottom row b a.
  const struct { const char* name; uint8_t descriptor; uint8_t topLeft, topRight, bottomLeft, bottomRight; } cases[] = {
      {"bottom left", 0x00, c, d, a, b},
      {"bottom right", 0x10, d, c, b, a},
      {"top left", 0x20, a, b, c, d},
      {"top right", 0x30, b, a, d, c},
  };
  for (const auto& cs : cases) {
    TgaFields f;
    f.imageType = 3;
    f.bits = 8;
    f.width = f.height = 2;
    f.descriptor = cs.descriptor;
    const TgaDecode dec = DecodeTgaBytes(MakeTga(f, {a, b, c, d}));
    ASSERT_FALSE(dec.aborted || dec.raised) << cs.name;
    EXPECT_EQ(dec.rgba.At(0, 0)[0], cs.topLeft) << cs.name;
    EXPECT_EQ(dec.rgba.At(1, 0)[0], cs.topRight) << cs.name;
    EXPECT_EQ(dec.rgba.At(0, 1)[0], cs.bottomLeft) << cs.name;
    EXPECT_EQ(dec.rgba.At(1, 1)[0], cs.bottomRight) << cs.name;
  }
}

// An unfinished packet has to survive the end of a row. Header 0x83 is a run of 3 + 1 = 4 pixels:
// three fill the first row and the fourth opens the second, before 0x01 brings two literals.
TEST(TgaReader, RunLengthPacketsCarryAcrossRows) {
  TgaFields f;
  f.imageType = 11;
  f.bits = 8;
  f.width = 3;
  f.height = 2;
  f.descriptor = 0x20;
  // A run of 4 (two rows' worth plus one) then 2 literals.
  const TgaDecode d = DecodeTgaBytes(MakeTga(f, {0x83, 50, 0x01, 60, 70}));
  ASSERT_FALSE(d.aborted || d.raised);
  const uint8_t expected[2][3] = {{50, 50, 50}, {50, 60, 70}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(d.rgba.At(x, y)[0], expected[y][x]) << x << "," << y;
}

// An entry lands at mapFirst plus its place in the file, here index 5. Entries of 15 and 16 bits
// follow the 5-5-5 rule: 0x7C00 gives red 31 * 8 = 248.
TEST(TgaReader, ColourMapEntriesOfEachSizeLandAtTheirIndex) {
  const struct { const char* name; uint8_t mapBits; std::vector<uint8_t> entry; uint8_t r, g, b; } cases[] = {
      {"24 bit entry", 24, {1, 2, 3}, 3, 2, 1},
      {"32 bit entry skips alpha", 32, {1, 2, 3, 99}, 3, 2, 1},
      {"16 bit entry", 16, {0x00, 0x7C}, 248, 0, 0},
      {"15 bit entry", 15, {0x1F, 0x00}, 0, 0, 248},
  };
  for (const auto& c : cases) {
    TgaFields f;
    f.imageType = 1;
    f.colorMapType = 1;
    f.mapFirst = 5;
    f.mapLength = 1;
    f.mapBits = c.mapBits;
    f.bits = 8;
    f.width = 2;
    std::vector<uint8_t> rest = c.entry;
    rest.push_back(5);  // the mapped entry
    rest.push_back(0);  // an index outside the map: default table entry 0
    TIOParamsVals params;
    const TgaDecode d = DecodeTgaBytes(MakeTga(f, rest), params);
    ASSERT_FALSE(d.aborted || d.raised) << c.name;
    EXPECT_EQ(d.rgba.At(0, 0)[0], c.r) << c.name;
    EXPECT_EQ(d.rgba.At(0, 0)[1], c.g) << c.name;
    EXPECT_EQ(d.rgba.At(0, 0)[2], c.b) << c.name;
    // Default table entry 0: red 28, green 28, blue 60.
    EXPECT_EQ(d.rgba.At(1, 0)[0], 28) << c.name;
    EXPECT_EQ(d.rgba.At(1, 0)[2], 60) << c.name;
    EXPECT_FALSE(params.TgaGrayLevel) << c.name;
    EXPECT_EQ(params.ColorMapCount(), 1) << c.name;
  }
}

// The map covers indexes 250 to 269, of which an 8-bit pixel reaches 255 at most. Its 20 * 3 = 60
// bytes must still be consumed, or a left-over map byte would be taken for the pixel.
TEST(TgaReader, MapReachingPastIndex255IsKept) {
  TgaFields f;
  f.imageType = 1;
  f.colorMapType = 1;
  f.mapFirst = 250;
  f.mapLength = 20;
  f.mapBits = 24;
  f.bits = 8;
  std::vector<uint8_t> rest(20 * 3, 9);
  rest.push_back(252);
  const TgaDecode d = DecodeTgaBytes(MakeTga(f, rest));
  ASSERT_FALSE(d.aborted || d.raised);
  EXPECT_EQ(d.rgba.At(0, 0)[0], 9);
}

TEST(TgaReader, GrayLevelFlagFollowsTheColourMap) {
  TgaFields gray;
  gray.imageType = 3;
  gray.bits = 8;
  TIOParamsVals p1;
  DecodeTgaBytes(MakeTga(gray, {0}), p1);
  EXPECT_TRUE(p1.TgaGrayLevel);

  TgaFields mapped = gray;
  mapped.imageType = 1;
  mapped.colorMapType = 1;
  mapped.mapLength = 1;
  mapped.mapBits = 24;
  TIOParamsVals p2;
  // Preset to the wrong answer, so the test fails unless the reader clears the flag itself.
  p2.TgaGrayLevel = true;
  DecodeTgaBytes(MakeTga(mapped, {0, 0, 0, 0}), p2);
  EXPECT_FALSE(p2.TgaGrayLevel);
}

// The low descriptor bits count the alpha bits. With 8 declared, the alpha byte is taken as it
// stands, so 0 is transparent; with none, a non-zero byte still makes a mask, while 0 leaves the
// picture opaque. In the last case 0x80 is a run of one pixel.
TEST(TgaReader, AlphaOf32BitAndGrayAlphaBecomesTheMask) {
  const struct { const char* name; uint8_t type, bits, descriptor; std::vector<uint8_t> px; bool alpha; uint8_t a, gray; } cases[] = {
      {"32 bit, 8 alpha bits", 2, 32, 8, {5, 5, 5, 77}, true, 77, 5},
      // pamtotga declares no alpha bits but writes alpha; a zero fourth byte means opaque.
      {"32 bit, no alpha bits, fourth byte set", 2, 32, 0, {5, 5, 5, 77}, true, 77, 5},
      {"32 bit, no alpha bits, fourth byte 0", 2, 32, 0, {5, 5, 5, 0}, false, 255, 5},
      {"32 bit, 8 alpha bits, alpha 0", 2, 32, 8, {5, 5, 5, 0}, true, 0, 5},
      {"16 bit gray with alpha", 3, 16, 8, {120, 33}, true, 33, 120},
      {"16 bit gray, rle", 11, 16, 8, {0x80, 120, 33}, true, 33, 120},
  };
  for (const auto& c : cases) {
    TgaFields f;
    f.imageType = c.type;
    f.bits = c.bits;
    f.descriptor = c.descriptor;
    const TgaDecode d = DecodeTgaBytes(MakeTga(f, c.px));
    ASSERT_FALSE(d.aborted || d.raised) << c.name;
    EXPECT_EQ(d.hasAlpha, c.alpha) << c.name;
    EXPECT_EQ(d.rgba.At(0, 0)[3], c.a) << c.name;
    EXPECT_EQ(d.rgba.At(0, 0)[0], c.gray) << c.name;
  }
}

TEST(TgaReader, IdentifierIsReadUpToItsZero) {
  TgaFields f;
  // The explicit length keeps the zero inside the string; built from the literal alone it would
  // stop at five characters and no terminator would reach the file.
  f.id = std::string("hello\0", 6);
  TIOParamsVals params;
  DecodeTgaBytes(MakeTga(f, {1, 2, 3}), params);
  EXPECT_EQ(params.TgaDescriptor, "hello");
}

// Builds a 495-byte extension area followed by the 26-byte footer. extensionOffset is the absolute
// position the area will have, so the caller counts the header, identifier and pixel bytes before
// it. Bytes not set here stay zero, which also ends the two texts.
std::vector<uint8_t> ExtensionAndFooter(int64_t extensionOffset, const char* author, const char* job,
                                        const uint16_t date[6], uint8_t r, uint8_t g, uint8_t b,
                                        uint16_t an, uint16_t ad, uint16_t gn, uint16_t gd) {
  std::vector<uint8_t> e(495, 0);
  std::memcpy(&e[2], author, std::strlen(author));
  std::memcpy(&e[379], job, std::strlen(job));
  // Little-endian 16-bit numbers in the order month, day, year, hour, minute, second. The year
  // 2025 is 0x07E9 and puts 0xE9 at 371 and 0x07 at 372.
  for (int i = 0; i < 6; ++i) {
    e[size_t(367 + 2 * i)] = uint8_t(date[i]);
    e[size_t(368 + 2 * i)] = uint8_t(date[i] >> 8);
  }
  e[471] = r;
  e[472] = g;
  e[473] = b;
  // Numerator before denominator: the pixel aspect ratio lies at 474, the gamma at 478.
  const uint16_t ratios[4] = {an, ad, gn, gd};
  for (int i = 0; i < 4; ++i) {
    e[size_t(474 + 2 * i)] = uint8_t(ratios[i]);
    e[size_t(475 + 2 * i)] = uint8_t(ratios[i] >> 8);
  }
  std::vector<uint8_t> footer(26, 0);
  for (int i = 0; i < 4; ++i) footer[size_t(i)] = uint8_t(extensionOffset >> (8 * i));
  std::memcpy(&footer[8], "TRUEVISION-XFILE.", 17);
  e.insert(e.end(), footer.begin(), footer.end());
  return e;
}

TEST(TgaReader, ExtensionAreaFillsTheMetadata) {
  TgaFields f;
  std::vector<uint8_t> rest = {1, 2, 3};
  const uint16_t date[6] = {8, 21, 2025, 7, 32, 45};
  const std::vector<uint8_t> ext =
      ExtensionAndFooter(18 + 3, "KDE Project", "Test Card", date, 10, 20, 30, 3, 2, 5, 2);
  rest.insert(rest.end(), ext.begin(), ext.end());
  TIOParamsVals params;
  DecodeTgaBytes(MakeTga(f, rest), params);
  EXPECT_EQ(params.TgaAuthor, "KDE Project");
  EXPECT_EQ(params.TgaImageName, "Test Card");
  int y, mo, d, h, mi, s;
  TgaDecodeDate(params.TgaDate, y, mo, d, h, mi, s);
  EXPECT_EQ(y, 2025);
  EXPECT_EQ(mo, 8);
  EXPECT_EQ(d, 21);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(mi, 32);
  EXPECT_EQ(s, 45);
  EXPECT_EQ(params.TgaBackground, MakeBgr(10, 20, 30));
  EXPECT_DOUBLE_EQ(params.TgaAspectRatio, 1.5);
  EXPECT_DOUBLE_EQ(params.TgaGamma, 2.5);
}

// A bad date is replaced by the current time, a ratio by 1.0 and a gamma by 2.2. The aspect pairs
// 0/1, 1/0 and 0/0 cover a zero on either side and on both.
TEST(TgaReader, InvalidExtensionValuesKeepTheDefaults) {
  const struct { const char* name; uint16_t date[6]; uint16_t an, ad; } cases[] = {
      {"month 13", {13, 1, 2000, 0, 0, 0}, 0, 1},
      {"february 30", {2, 30, 2001, 0, 0, 0}, 1, 0},
      {"hour 24", {1, 1, 2000, 24, 0, 0}, 0, 0},
      {"year 2500", {1, 1, 2500, 0, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    TgaFields f;
    std::vector<uint8_t> rest = {1, 2, 3};
    const std::vector<uint8_t> ext = ExtensionAndFooter(21, "", "", c.date, 0, 0, 0, c.an, c.ad, 0, 0);
    rest.insert(rest.end(), ext.begin(), ext.end());
    TIOParamsVals params;
    // Decodes to 29 December 1899, so a date left untouched fails the year check below.
    params.TgaDate = -1;
    DecodeTgaBytes(MakeTga(f, rest), params);
    int y, mo, d, h, mi, s;
    TgaDecodeDate(params.TgaDate, y, mo, d, h, mi, s);
    EXPECT_GE(y, 2024) << c.name << ": the date should be now";
    EXPECT_DOUBLE_EQ(params.TgaAspectRatio, 1.0) << c.name;
    EXPECT_DOUBLE_EQ(params.TgaGamma, 2.2) << c.name;
  }
}

// Parameters may be reused from an earlier file, so stale values have to be overwritten. At 18 + 3
// = 21 bytes this file is shorter than the footer itself, which the search for one must allow for.
TEST(TgaReader, FileWithoutFooterGetsDefaultMetadata) {
  TgaFields f;
  TIOParamsVals params;
  params.TgaAuthor = "stale";
  params.TgaGamma = 9;
  DecodeTgaBytes(MakeTga(f, {1, 2, 3}), params);
  EXPECT_EQ(params.TgaAuthor, "");
  EXPECT_DOUBLE_EQ(params.TgaGamma, 2.2);
  EXPECT_DOUBLE_EQ(params.TgaAspectRatio, 1.0);
}

TEST(TgaReader, ExtensionOffsetOutsideTheFileIsIgnored) {
  TgaFields f;
  std::vector<uint8_t> rest = {1, 2, 3};
  const uint16_t date[6] = {1, 1, 2000, 0, 0, 0};
  // The signature is valid but the offset points far past the end. Adding 495 to 0x7FFFFFF0 passes
  // the signed 32-bit limit, so a bounds check needs wider arithmetic.
  const std::vector<uint8_t> ext = ExtensionAndFooter(0x7FFFFFF0, "x", "y", date, 0, 0, 0, 0, 0, 0, 0);
  rest.insert(rest.end(), ext.begin(), ext.end());
  TIOParamsVals params;
  const TgaDecode d = DecodeTgaBytes(MakeTga(f, rest), params);
  EXPECT_FALSE(d.aborted || d.raised);
  EXPECT_EQ(params.TgaAuthor, "");
}

TEST(TgaReader, DatesRoundTripThroughTheCalendarHelpers) {
  const int dates[][6] = {{1899, 12, 30, 0, 0, 0}, {2000, 2, 29, 23, 59, 59}, {2025, 8, 21, 7, 32, 45}, {1, 1, 1, 0, 0, 0}};
  for (const auto& t : dates) {
    int y, mo, d, h, mi, s;
    TgaDecodeDate(TgaEncodeDate(t[0], t[1], t[2], t[3], t[4], t[5]), y, mo, d, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>(t, t + 6)));
  }
  // Dates are days since 30 December 1899 with the time as a fraction: noon is half a day, and 1
  // January 1900 is two days on.
  EXPECT_DOUBLE_EQ(TgaEncodeDate(1899, 12, 30, 12, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(TgaEncodeDate(1900, 1, 1, 0, 0, 0), 2.0);
}

// Headers that promise more than the file holds are refused before anything is allocated.
TEST(TgaReader, HostileHeadersAbortOrRaiseWithoutAllocating) {
  const struct {
    const char* name;
    uint8_t type, bits;
    uint16_t w, h;
    std::vector<uint8_t> data;
    // True when the size check passes and the data runs out during reading, which throws; false
    // when the picture is ruled out beforehand, which sets the abort flag.
    bool raises;
    const char* reason;
  } cases[] = {
      {"raw 65535 x 65535 with 3 bytes", 2, 24, 65535, 65535, {1, 2, 3}, false,
       "declared 65535 x 65535 exceeds the data"},
      {"rle 65535 x 65535 with one packet", 10, 24, 65535, 65535, {0xFF, 1, 2, 3}, false,
       "declared 65535 x 65535 exceeds the data"},
      {"4 bit 65535 x 65535", 1, 4, 65535, 65535, {0}, false, "declared 65535 x 65535 exceeds the data"},
      {"zero width", 2, 24, 0, 10, {1, 2, 3}, false, "0 x 10 is not a picture size"},
      {"zero height", 2, 24, 10, 0, {1, 2, 3}, false, "10 x 0 is not a picture size"},
      {"rle data that ends early", 10, 24, 4, 4, {0x81, 1, 2, 3, 0x00}, true, "Targa data ends early (pixel rows)"},
      {"raw rows that end early", 2, 24, 2, 2, std::vector<uint8_t>(9, 1), false,
       "declared 2 x 2 exceeds the data (9 bytes)"},
  };
  // The short run-length case passes the size check because one packet can stand for up to 128
  // pixels. Reading then gets two pixels from 0x81 and finds nothing after 0x00. The raw 2 x 2
  // case needs 12 bytes and has 9, so it is refused at once.
  for (const auto& c : cases) {
    TgaFields f;
    f.imageType = c.type;
    f.bits = c.bits;
    f.width = c.w;
    f.height = c.h;
    const TgaDecode d = DecodeTgaBytes(MakeTga(f, c.data));
    EXPECT_EQ(d.raised, c.raises) << c.name;
    EXPECT_EQ(d.aborted, !c.raises) << c.name;
    EXPECT_NE(d.reason.find(c.reason), std::string::npos) << c.name << ": " << d.reason;
  }
}

TEST(TgaReader, TruncatedColourMapRaises) {
  TgaFields f;
  f.imageType = 1;
  f.colorMapType = 1;
  f.mapLength = 256;
  f.mapBits = 24;
  f.bits = 8;
  const TgaDecode d = DecodeTgaBytes(MakeTga(f, std::vector<uint8_t>(30, 0)));
  EXPECT_TRUE(d.raised);
  EXPECT_EQ(d.reason, "Targa data ends early (colour map)");
}

TEST(TgaReader, UnknownColourMapEntrySizeAborts) {
  TgaFields f;
  f.imageType = 1;
  f.colorMapType = 1;
  f.mapLength = 2;
  f.mapBits = 8;
  f.bits = 8;
  const TgaDecode d = DecodeTgaBytes(MakeTga(f, {1, 2, 0}));
  EXPECT_TRUE(d.aborted);
  EXPECT_EQ(d.reason, "colour map entries of 8 bits not supported");
}

TEST(TgaReader, ParamsOnlyLeavesTheImageAlone) {
  TgaFields f;
  f.width = 3;
  f.height = 2;
  TIEMemoryStream stream(MakeTga(f, std::vector<uint8_t>(18, 0)));
  TIEBitmap image;
  TIOParamsVals params;
  TIEOwnProgress progress;
  std::unique_ptr<TIEMask> mask;
  // Called directly because DecodeTga passes false for the sixth argument, which here limits the
  // read to the parameters.
  ReadTga(stream, image, params, false, mask, true, progress.rec);
  EXPECT_FALSE(progress.aborting);
  EXPECT_EQ(params.Width, 3);
  EXPECT_EQ(params.Height, 2);
  EXPECT_EQ(image.Width(), 0);
}

// A stream may return fewer bytes than asked for, and the reader has to keep asking. Pixels and
// author are both checked, since they lie in different parts of the file.
TEST(TgaReader, ShortReadsFromATrickleStreamDecodeTheSame) {
  TgaFields f;
  f.imageType = 10;
  f.width = 5;
  f.height = 3;
  std::vector<uint8_t> data;
  for (int i = 0; i < 15; ++i) {
    data.push_back(0x00);
    data.push_back(uint8_t(i * 3));
    data.push_back(uint8_t(i * 5));
    data.push_back(uint8_t(i * 7));
  }
  const uint16_t date[6] = {1, 2, 2003, 4, 5, 6};
  const std::vector<uint8_t> ext = ExtensionAndFooter(18 + int64_t(data.size()), "trickle", "", date, 0, 0, 0, 0, 0, 0, 0);
  data.insert(data.end(), ext.begin(), ext.end());
  const std::vector<uint8_t> bytes = MakeTga(f, data);
  const TgaDecode whole = DecodeTgaBytes(bytes);
  TrickleStream trickle(bytes, 3);
  TIOParamsVals params;
  const TgaDecode trickled = DecodeTga(trickle, params);
  ASSERT_FALSE(whole.raised || trickled.raised);
  EXPECT_EQ(whole.rgba.px, trickled.rgba.px);
  EXPECT_EQ(params.TgaAuthor, "trickle");
  EXPECT_EQ(whole.rgba.At(4, 0)[0], 14 * 7);  // bottom-up: the last file pixel is top right
}

}  // namespace
}  // namespace velmora::test
