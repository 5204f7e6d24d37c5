// Every BMP of the shared test pictures: the good ones decode to their reference (or to
// an independent decoder's result), the bad and questionable ones end in a picture or
// in Aborting as named here, never in a crash.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_test_util.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Picture and Aborts need no outside tool. Magick takes ImageMagick's decode and Netpbm takes
// bmptopnm's, while the other kinds compare with the pictures that index.tsv names for the file.
// Fields falls back to ImageMagick when index.tsv names none.
enum class Expect {
  Exact,      // equal to the reference (any alternative), colour channels
  Similar,    // BMP Suite rule: mean absolute difference at most 5
  Opaque,     // equal to the reference where the reference is opaque
  Fields,     // 16/32-bit bit fields: equal in the bits the file holds
  Bilevel,    // 1-bit with a coloured table: set bits where the reference has the lighter colour
  Magick,     // equal to ImageMagick's decode
  Netpbm,     // equal to bmptopnm's decode
  Picture,    // some picture of the declared size, no failure
  Aborts,     // Aborting set
};

// A plain aggregate, so an entry may stop after its expectation. The bit counts are looked at for
// Expect::Fields alone, which is why the other entries leave them at 8.
struct Case {
  const char* path;  // below testdata/bmp
  // Aborts ties the entry to a second table: the path then also needs its text in kAbortReasons,
  // and any other expectation must have none there. TableNamesEveryFile checks both directions.
  Expect expect;
  // In the order red, green, blue, whatever order the file stores the fields in. {5, 6, 5} means
  // that 5 bits of red, 6 of green and 5 of blue carry information and are compared.
  int redBits = 8, greenBits = 8, blueBits = 8;
};

// clang-format off
const Case kCases[] = {
    // BMP Suite, good
    {"bmpsuite/g/pal1.bmp", Expect::Exact},
    {"bmpsuite/g/pal1bg.bmp", Expect::Bilevel},
    {"bmpsuite/g/pal1wb.bmp", Expect::Exact},
    {"bmpsuite/g/pal4.bmp", Expect::Exact},
    {"bmpsuite/g/pal4rle.bmp", Expect::Exact},
    {"bmpsuite/g/pal8-0.bmp", Expect::Similar},
    {"bmpsuite/g/pal8.bmp", Expect::Similar},
    {"bmpsuite/g/pal8nonsquare.bmp", Expect::Similar},
    {"bmpsuite/g/pal8os2.bmp", Expect::Similar},
    {"bmpsuite/g/pal8rle.bmp", Expect::Similar},
    {"bmpsuite/g/pal8topdown.bmp", Expect::Similar},
    {"bmpsuite/g/pal8v4.bmp", Expect::Similar},
    {"bmpsuite/g/pal8v5.bmp", Expect::Similar},
    {"bmpsuite/g/pal8w124.bmp", Expect::Similar},
    {"bmpsuite/g/pal8w125.bmp", Expect::Similar},
    {"bmpsuite/g/pal8w126.bmp", Expect::Similar},
    {"bmpsuite/g/rgb16-565.bmp", Expect::Fields, 5, 6, 5},
    {"bmpsuite/g/rgb16-565pal.bmp", Expect::Fields, 5, 6, 5},
    {"bmpsuite/g/rgb16.bmp", Expect::Fields, 5, 5, 5},
    {"bmpsuite/g/rgb24.bmp", Expect::Exact},
    {"bmpsuite/g/rgb24pal.bmp", Expect::Exact},
    {"bmpsuite/g/rgb32.bmp", Expect::Exact},
    {"bmpsuite/g/rgb32bf.bmp", Expect::Exact},
    // BMP Suite, bad
    {"bmpsuite/b/badbitcount.bmp", Expect::Aborts},
    {"bmpsuite/b/badbitssize.bmp", Expect::Picture},
    {"bmpsuite/b/baddens1.bmp", Expect::Picture},
    {"bmpsuite/b/baddens2.bmp", Expect::Picture},
    {"bmpsuite/b/badfilesize.bmp", Expect::Picture},
    {"bmpsuite/b/badheadersize.bmp", Expect::Picture},
    {"bmpsuite/b/badpalettesize.bmp", Expect::Picture},
    {"bmpsuite/b/badplanes.bmp", Expect::Picture},
    {"bmpsuite/b/badrle.bmp", Expect::Picture},
    {"bmpsuite/b/badwidth.bmp", Expect::Aborts},
    {"bmpsuite/b/pal8badindex.bmp", Expect::Picture},
    {"bmpsuite/b/reallybig.bmp", Expect::Aborts},
    {"bmpsuite/b/rletopdown.bmp", Expect::Picture},
    {"bmpsuite/b/shortfile.bmp", Expect::Aborts},
    // BMP Suite, questionable
    {"bmpsuite/q/pal1p1.bmp", Expect::Picture},
    {"bmpsuite/q/pal2.bmp", Expect::Exact},
    {"bmpsuite/q/pal4rletrns.bmp", Expect::Exact},
    {"bmpsuite/q/pal8offs.bmp", Expect::Similar},
    {"bmpsuite/q/pal8os2sp.bmp", Expect::Similar},
    {"bmpsuite/q/pal8os2v2-16.bmp", Expect::Similar},
    {"bmpsuite/q/pal8os2v2.bmp", Expect::Similar},
    {"bmpsuite/q/pal8oversizepal.bmp", Expect::Similar},
    {"bmpsuite/q/pal8rletrns.bmp", Expect::Exact},
    {"bmpsuite/q/rgb16-231.bmp", Expect::Fields, 2, 3, 1},
    {"bmpsuite/q/rgb24jpeg.bmp", Expect::Aborts},  // embedded JPEG
    {"bmpsuite/q/rgb24largepal.bmp", Expect::Exact},
    {"bmpsuite/q/rgb24lprof.bmp", Expect::Exact},
    {"bmpsuite/q/rgb24png.bmp", Expect::Aborts},  // embedded PNG
    {"bmpsuite/q/rgb24prof.bmp", Expect::Exact},
    {"bmpsuite/q/rgb32-111110.bmp", Expect::Fields, 11, 11, 10},
    {"bmpsuite/q/rgb32bf-xbgr.bmp", Expect::Magick},
    {"bmpsuite/q/rgb32fakealpha.bmp", Expect::Exact},
    {"bmpsuite/q/rgb32h52.bmp", Expect::Magick},
    {"bmpsuite/q/rgba16-4444.bmp", Expect::Fields, 4, 4, 4},
    {"bmpsuite/q/rgba32.bmp", Expect::Opaque},
    {"bmpsuite/q/rgba32abf.bmp", Expect::Opaque},
    {"bmpsuite/q/rgba32h56.bmp", Expect::Magick},
    // image-rs
    {"image-rs/malformed/Bad_badbitcount.bmp", Expect::Aborts},
    {"image-rs/malformed/Bad_clrsUsed.bmp", Expect::Picture},
    {"image-rs/malformed/Bad_height.bmp", Expect::Aborts},
    {"image-rs/malformed/Bad_reallybig.bmp", Expect::Aborts},
    {"image-rs/malformed/Bad_shortfile.bmp", Expect::Aborts},
    {"image-rs/malformed/Bad_unusual_extend_buffer_usage.bmp", Expect::Aborts},
    {"image-rs/malformed/Bad_width.bmp", Expect::Aborts},
    {"image-rs/questionable/V5_A8_R8_G8_B8_Rgb_BadMask.bmp", Expect::Magick},
    {"image-rs/questionable/badpalettesize.bmp", Expect::Picture},
    {"image-rs/questionable/badplanes.bmp", Expect::Picture},
    {"image-rs/questionable/badrle.bmp", Expect::Picture},
    {"image-rs/questionable/imagemagick_invalid_run_length_issue_2321.bmp", Expect::Magick},
    {"image-rs/questionable/pal8oversizepal.bmp", Expect::Picture},
    {"image-rs/questionable/rgb16-880.bmp", Expect::Magick},
    {"image-rs/questionable/rle_overflow.bmp", Expect::Picture},
    {"image-rs/questionable/rletopdown.bmp", Expect::Picture},
    {"image-rs/valid/Core_1_Bit.bmp", Expect::Exact},
    {"image-rs/valid/Core_4_Bit.bmp", Expect::Exact},
    {"image-rs/valid/Core_8_Bit.bmp", Expect::Exact},
    {"image-rs/valid/Info_1_Bit.bmp", Expect::Exact},
    {"image-rs/valid/Info_1_Bit_Top_Down.bmp", Expect::Exact},
    {"image-rs/valid/Info_4_Bit.bmp", Expect::Exact},
    {"image-rs/valid/Info_4_Bit_Top_Down.bmp", Expect::Exact},
    {"image-rs/valid/Info_8_Bit.bmp", Expect::Exact},
    {"image-rs/valid/Info_8_Bit_Top_Down.bmp", Expect::Exact},
    {"image-rs/valid/Info_A8_R8_G8_B8.bmp", Expect::Exact},
    {"image-rs/valid/Info_A8_R8_G8_B8_Top_Down.bmp", Expect::Exact},
    {"image-rs/valid/Info_R8_G8_B8.bmp", Expect::Exact},
    {"image-rs/valid/Info_R8_G8_B8_Top_Down.bmp", Expect::Exact},
    {"image-rs/valid/Info_X1_R5_G5_B5.bmp", Expect::Fields, 5, 5, 5},
    {"image-rs/valid/Info_X1_R5_G5_B5_Top_Down.bmp", Expect::Fields, 5, 5, 5},
    {"image-rs/valid/V3_A1_R5_G5_B5.bmp", Expect::Fields, 5, 5, 5},
    {"image-rs/valid/V3_A1_R5_G5_B5_Top_Down.bmp", Expect::Fields, 5, 5, 5},
    {"image-rs/valid/V3_A4_R4_G4_B4.bmp", Expect::Fields, 4, 4, 4},
    {"image-rs/valid/V3_A4_R4_G4_B4_Top_Down.bmp", Expect::Fields, 4, 4, 4},
    {"image-rs/valid/V3_R5_G6_B5.bmp", Expect::Fields, 5, 6, 5},
    {"image-rs/valid/V3_R5_G6_B5_Top_Down.bmp", Expect::Fields, 5, 6, 5},
    {"image-rs/valid/V3_X4_R4_G4_B4.bmp", Expect::Fields, 4, 4, 4},
    {"image-rs/valid/V3_X4_R4_G4_B4_Top_Down.bmp", Expect::Fields, 4, 4, 4},
    {"image-rs/valid/V3_X8_R8_G8_B8.bmp", Expect::Exact},
    {"image-rs/valid/V3_X8_R8_G8_B8_Top_Down.bmp", Expect::Exact},
    {"image-rs/valid/V4_24_Bit.bmp", Expect::Exact},
    {"image-rs/valid/V4_A8_R8_G8_B8.bmp", Expect::Exact},
    {"image-rs/valid/V4_R5_G6_B5.bmp", Expect::Fields, 5, 6, 5},
    {"image-rs/valid/V5_24_Bit.bmp", Expect::Exact},
    {"image-rs/valid/V5_A1_R5_G5_B5.bmp", Expect::Fields, 5, 5, 5},
    {"image-rs/valid/V5_A8_R8_G8_B8_Rgb.bmp", Expect::Exact},
    {"image-rs/valid/pal2.bmp", Expect::Exact},
    {"image-rs/valid/pal2color.bmp", Expect::Exact},
    {"image-rs/valid/pal4rle.bmp", Expect::Exact},
    {"image-rs/valid/pal4rlecut.bmp", Expect::Exact},
    {"image-rs/valid/pal4rletrns.bmp", Expect::Exact},
    {"image-rs/valid/pal8badindex.bmp", Expect::Exact},
    {"image-rs/valid/pal8os2-hs.bmp", Expect::Exact},
    {"image-rs/valid/pal8os2-sz.bmp", Expect::Exact},
    {"image-rs/valid/pal8os2sp.bmp", Expect::Exact},
    {"image-rs/valid/pal8rle.bmp", Expect::Exact},
    {"image-rs/valid/pal8v4.bmp", Expect::Exact},
    {"image-rs/valid/pal8v5.bmp", Expect::Exact},
    {"image-rs/valid/rgb16-231.bmp", Expect::Fields, 2, 3, 1},
    {"image-rs/valid/rgb16-565.bmp", Expect::Fields, 5, 6, 5},
    {"image-rs/valid/rgb16.bmp", Expect::Fields, 5, 5, 5},
    {"image-rs/valid/rgb24.bmp", Expect::Exact},
    {"image-rs/valid/rgb24prof.bmp", Expect::Exact},
    {"image-rs/valid/rgb24prof2.bmp", Expect::Exact},
    {"image-rs/valid/rgb24rle24.bmp", Expect::Aborts},  // OS/2 24-bit run-length coding is not read
    {"image-rs/valid/rgb32-111110.bmp", Expect::Exact},
    {"image-rs/valid/rgb32.bmp", Expect::Exact},
    {"image-rs/valid/rgb32bf.bmp", Expect::Exact},
    {"image-rs/valid/rgba16-1924.bmp", Expect::Fields, 1, 9, 2},
    {"image-rs/valid/rgba32-61754.bmp", Expect::Fields, 6, 17, 5},
    {"image-rs/valid/rgba32.bmp", Expect::Exact},
    {"image-rs/valid/rgba32abf.bmp", Expect::Exact},
    // libjpeg-turbo
    {"libjpeg-turbo/valid/shira_bird8.bmp", Expect::Magick},
    {"libjpeg-turbo/valid/vgl_6434_0018a.bmp", Expect::Magick},
    {"libjpeg-turbo/valid/vgl_6548_0026a.bmp", Expect::Magick},
    // OpenImageIO
    {"oiio/malformed/bad-y.bmp", Expect::Aborts},
    {"oiio/malformed/bomb-65535.bmp", Expect::Aborts},
    {"oiio/malformed/crash-5158.bmp", Expect::Aborts},
    {"oiio/malformed/decodecolormap-corrupt.bmp", Expect::Aborts},
    {"oiio/malformed/huge-width.bmp", Expect::Aborts},
    {"oiio/malformed/palette32bit-corrupt.bmp", Expect::Aborts},
    {"oiio/valid/PRINTER.BMP", Expect::Netpbm},  // ImageMagick rejects its file size field
    {"oiio/valid/g01bg2-v5.bmp", Expect::Magick},
    // OpenJPEG
    {"openjpeg-data/questionable/issue982.bmp", Expect::Picture},
    {"openjpeg-data/valid/issue203-127x64-bgr16.bmp", Expect::Fields, 5, 6, 5},
    {"openjpeg-data/valid/issue203-127x64-bgrx.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-32x32-bgr-rle4.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-32x32-bgr-rle8.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-32x32-bgr.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-32x32-bgr16.bmp", Expect::Fields, 5, 6, 5},
    {"openjpeg-data/valid/issue203-32x32-bgra.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-32x32-bgra16.bmp", Expect::Fields, 5, 5, 5},
    {"openjpeg-data/valid/issue203-32x32-bgrx.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-32x32-bgrx16.bmp", Expect::Fields, 5, 5, 5},
    {"openjpeg-data/valid/issue203-32x32-y-rle4.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-32x32-y-rle8.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-32x32-y8.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-33x33-bgr.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-33x33-bgr16.bmp", Expect::Fields, 5, 6, 5},
    {"openjpeg-data/valid/issue203-33x33-bgra16.bmp", Expect::Fields, 5, 5, 5},
    {"openjpeg-data/valid/issue203-33x33-bgrx16.bmp", Expect::Fields, 5, 5, 5},
    {"openjpeg-data/valid/issue203-33x33-y8.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-34x34-bgr.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-34x34-y8.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-35x35-bgr.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-35x35-y8.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-8bpp-width1.bmp", Expect::Magick},
    {"openjpeg-data/valid/issue203-rle8.bmp", Expect::Magick},
    // Pillow
    {"pillow/questionable/hopper_rle8_row_overflow.bmp", Expect::Magick},
    {"pillow/questionable/l2rgb_read.bmp", Expect::Aborts},
    {"pillow/valid/hopper.bmp", Expect::Magick},
    {"pillow/valid/hopper_rle8.bmp", Expect::Magick},
    {"pillow/valid/hopper_rle8_grayscale.bmp", Expect::Magick},
    {"pillow/valid/mmap_error.bmp", Expect::Exact},  // pixel offset points into the colour table
    {"pillow/valid/rgb32bf-abgr.bmp", Expect::Magick},
    {"pillow/valid/rgb32bf-rgba.bmp", Expect::Magick},
};
// What the reader names as the fault of each file it refuses.
const std::map<std::string, std::string> kAbortReasons = {
    {"bmpsuite/b/badbitcount.bmp", "bits per pixel 30000 not supported"},
    {"bmpsuite/b/badwidth.bmp", "width -127 is negative"},
    {"bmpsuite/b/reallybig.bmp", "declared 3000000 x 2000000 is too large"},
    {"bmpsuite/b/shortfile.bmp", "declared 127 x 64 exceeds the data"},
    {"bmpsuite/q/rgb24jpeg.bmp", "embedded JPEG pictures not supported"},
    {"bmpsuite/q/rgb24png.bmp", "embedded PNG pictures not supported"},
    {"image-rs/malformed/Bad_badbitcount.bmp", "bits per pixel 30000 not supported"},
    {"image-rs/malformed/Bad_height.bmp", "declared 6 x 2147483647 is too large"},
    {"image-rs/malformed/Bad_reallybig.bmp", "declared 3000000 x 2000000 is too large"},
    {"image-rs/malformed/Bad_shortfile.bmp", "declared 127 x 64 exceeds the data"},
    {"image-rs/malformed/Bad_unusual_extend_buffer_usage.bmp", "declared 2554 x 18803 exceeds the data"},
    {"image-rs/malformed/Bad_width.bmp", "declared 2147483647 x 6 is too large"},
    {"image-rs/valid/rgb24rle24.bmp", "OS/2 24-bit run-length coding not supported"},
    {"oiio/malformed/bad-y.bmp", "declared 127 x 64 exceeds the data"},
    {"oiio/malformed/bomb-65535.bmp", "declared 65535 x 65535 exceeds the data"},
    {"oiio/malformed/crash-5158.bmp", "declared 13 x 32 exceeds the data"},
    {"oiio/malformed/decodecolormap-corrupt.bmp", "declared 32 x 32 exceeds the data"},
    {"oiio/malformed/huge-width.bmp", "declared 536870911 x 8 is too large"},
    {"oiio/malformed/palette32bit-corrupt.bmp", "compression 1 not supported at 32 bits per pixel"},
    {"pillow/questionable/l2rgb_read.bmp", "colour table of 1 entries ends early"},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.path; }

// Filled by ReadIndex from one line of the table: the status is the third column, and the
// references are the fifth column split at semicolons. The references stay empty when that column
// is absent or blank.
struct IndexRow {
  std::string status;
  // Alternatives, not a sequence: a decode passes when it matches one of them. They are joined to
  // the testdata directory itself, not to its bmp folder, so a reference may live elsewhere below
  // testdata.
  std::vector<std::string> references;  // relative to testdata
};

// The BMP rows of index.tsv, keyed by the path below testdata/bmp.
std::map<std::string, IndexRow> ReadIndex() {
  std::map<std::string, IndexRow> rows;
  // A missing file is not reported here. The stream starts out failed, the loop runs zero times
  // and the map stays empty, which TableNamesEveryFile then turns into a failure.
  std::ifstream in(test::TestDataDir() / "index.tsv");
  std::string line;
  while (std::getline(in, line)) {
    // Columns are split at tabs by hand. An empty column in the middle of a line is kept as an
    // empty string, so the later columns keep their positions, but an empty last column yields no
    // entry; hence the size tests below.
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    // The size test has to come first, since cols[1] and cols[2] do not exist on a short or blank
    // line. Rows with the status "reference" are left out, so such a picture needs no entry in
    // kCases.
    if (cols.size() < 3 || cols[1] != "bmp" || cols[2] == "reference") continue;
    IndexRow row{cols[2], {}};
    // The fifth column is optional. "a.png;b.png" gives two alternatives, and empty pieces, as in
    // "a.png;;b.png", are dropped so that no reference resolves to the bare testdata directory.
    if (cols.size() > 4) {
      std::stringstream refs(cols[4]);
      std::string ref;
      while (std::getline(refs, ref, ';'))
        if (!ref.empty()) row.references.push_back(ref);
    }
    // Makes the key the same text as Case::path: "bmp/bmpsuite/g/pal1.bmp" becomes
    // "bmpsuite/g/pal1.bmp". The cut is by length, so the first column must start with those four
    // characters. If a path came twice, the later row would replace the earlier one.
    rows[cols[0].substr(4)] = row;  // drop "bmp/"
  }
  return rows;
}

// Returns false both when the tool fails and when its output cannot be read as a picture. The
// picture takes a detour through a file in a temporary directory, because the tool writes to
// standard output.
bool DecodeWithNetpbm(const fs::path& file, test::Rgba* out) {
  test::TempDir tmp;
  const std::string pnm = tmp.File("decoded.pnm");
  // The command goes through a shell, which does the redirection, so both paths are quoted.
  // Messages of the tool are dropped, and a non-zero exit returns before the possibly partial
  // output is read.
  if (test::RunCommand("bmptopnm " + test::Quote(file.string()) + " > " + test::Quote(pnm) + " 2>/dev/null") != 0)
    return false;
  return test::ReadNetpbm(pnm, out);
}

// Set bits exactly where the reference shows the lighter of its two colours.
bool BilevelMatches(TIEBitmap& image, const test::Rgba& ref, std::string* why) {
  // Kind and size are checked before any pixel, since the loops below run over the reference's
  // size and read the picture as single bits at the same coordinates.
  if (image.PixelKind() != ie1Bit || image.Width() != ref.width || image.Height() != ref.height) {
    *why = "not a bilevel picture of the reference's size";
    return false;
  }
  // An ordered set, so with exactly two members begin() and rbegin() are the two colours, the one
  // with the smaller key first.
  std::set<uint32_t> colours;
  // Packs three channels into one number and leaves alpha out: 255, 128, 0 becomes 0xFF8000. Two
  // pixels that differ in alpha alone count as the same colour.
  auto key = [](const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; };
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) colours.insert(key(ref.At(x, y)));
  // With one colour there would be no lighter one to tell apart, and with three or more a single
  // bit could not say which was meant, so both cases are refused instead of compared.
  if (colours.size() != 2) {
    *why = "reference does not have two colours";
    return false;
  }
  // Undoes the packing of key and weighs the channels with Luminance100, so "lighter" means
  // luminance and not the larger packed number.
  auto lum = [](uint32_t k) { return Luminance100(int(k >> 16), int((k >> 8) & 0xFF), int(k & 0xFF)); };
  // At equal luminance the comparison is false and the colour with the larger key is taken.
  const uint32_t lighter = lum(*colours.begin()) > lum(*colours.rbegin()) ? *colours.begin() : *colours.rbegin();
  // Stops at the first pixel whose bit disagrees and names its position; a set bit must stand
  // exactly where the reference has the lighter colour.
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      if (bmptest::BitAt(image, x, y) != (key(ref.At(x, y)) == lighter)) {
        *why = "bit differs at (" + std::to_string(x) + "," + std::to_string(y) + ")";
        return false;
      }
  return true;
}

// The table is read once, at the first call, and then shared by the tests of this program. Being a
// function-local static it does not depend on the order in which other globals are set up.
const std::map<std::string, IndexRow>& Index() {
  static const std::map<std::string, IndexRow> index = ReadIndex();
  return index;
}

// Keeps kCases, index.tsv and kAbortReasons in step. A picture added to index.tsv without an
// expectation fails here, and so does an expectation whose picture has gone from the index.
TEST(BmpTestData, TableNamesEveryFile) {
  ASSERT_FALSE(Index().empty()) << "no BMP rows in index.tsv";
  std::set<std::string> named;
  for (const Case& c : kCases) {
    // insert returns false in second when the path is already there. A repeated path would also
    // give two parameterised tests the same name.
    EXPECT_TRUE(named.insert(c.path).second) << "twice: " << c.path;
    EXPECT_EQ(Index().count(c.path), 1u) << "not in index.tsv: " << c.path;
  }
  // The opposite direction of the check above: that loop starts from kCases, this one from the
  // index, so neither side can hold a path that the other lacks.
  for (const auto& [path, row] : Index()) EXPECT_EQ(named.count(path), 1u) << "no expectation for " << path;
  // Exactly one reason for an Aborts case and none for the rest. MeetsItsExpectation relies on
  // this when it calls kAbortReasons.at, which throws for an unknown path.
  for (const Case& c : kCases)
    EXPECT_EQ(kAbortReasons.count(c.path), c.expect == Expect::Aborts ? 1u : 0u) << "reason of " << c.path;
}

// Carries no state of its own; it exists so that each entry of kCases becomes a test that passes,
// fails or is skipped by itself.
class BmpTestFile : public testing::TestWithParam<Case> {};

// Works from the cheap checks to the costly ones: the two ways of reading agree, then the abort
// state and its reason, then the size, then the pixels. Cases that end early never reach the tool
// checks, so they run on a machine without ImageMagick or netpbm.
TEST_P(BmpTestFile, MeetsItsExpectation) {
  const Case& c = GetParam();
  const bool haveMagick = test::HaveTool("convert");
  const bool haveNetpbm = test::HaveTool("bmptopnm");
  {
    const fs::path file = test::TestDataDir() / "bmp" / c.path;
    const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
    // An empty result stands for a file that is missing or could not be read. Without this stop an
    // Aborts case could be judged on no data at all.
    ASSERT_FALSE(bytes.empty());
    auto r = bmptest::ReadBytes(bytes);

    // The indexed (native) read must agree with the expanded one, except for the pixels
    // that run-length data skips: index 0 in one, black in the other.
    auto native = bmptest::ReadBytes(bytes, /*native=*/true);
    // Both reads must come to the same verdict for every file, including those whose pixels are
    // not compared below.
    EXPECT_EQ(native.aborted, r.aborted);
    // The images may be used only after a read that did not abort. Run-length files report a
    // BmpCompression other than 0 and are left out, because their skipped pixels may rightly
    // differ between the two reads.
    if (!r.aborted && r.image->Width() > 0 && r.params->BmpCompression == 0) {
      const auto d = test::CompareRgba(test::ToRgba(*r.image), test::ToRgba(*native.image));
      EXPECT_TRUE(d.sameSize && d.differing == 0) << "native read differs: " << d.Describe();
    }

    // Runs before the split by expectation, so a picture that aborts against its expectation is
    // also checked for having said why.
    if (r.aborted) {
      EXPECT_FALSE(r.reason.empty()) << "aborted without a reason";
    }
    if (c.expect == Expect::Aborts) {
      EXPECT_TRUE(r.aborted);
      // A substring search, so the reader may put more text around the phrase. The table still
      // pins down which fault was found: a file refused for some other reason fails here.
      EXPECT_NE(r.reason.find(kAbortReasons.at(c.path)), std::string::npos) << r.reason;
      // Leaves before the image is touched; nothing below applies to a read that was refused.
      return;
    }
    // ASSERT and not EXPECT, because the rest of the test dereferences r.image and has no meaning
    // after an abort.
    ASSERT_FALSE(r.aborted);
    ASSERT_GT(r.image->Width(), 0);
    EXPECT_EQ(r.image->Width(), r.params->Width);
    // For a top-down file, whose header holds a negative height, the parameters must therefore
    // carry the positive height of the picture.
    EXPECT_EQ(r.image->Height(), r.params->Height);
    // For damaged files the right pixels are a matter of opinion, so a picture of the declared
    // size is enough and no reference is looked up.
    if (c.expect == Expect::Picture) return;

    const test::Rgba ours = test::ToRgba(*r.image);
    std::vector<test::Rgba> refs;
    test::Rgba decoded;
    // Fields files are normally held against their references; where index.tsv names none,
    // ImageMagick's decode of the same file takes that place. Index().at throws if the path has no
    // row, a state that TableNamesEveryFile reports by name.
    if (c.expect == Expect::Magick || (c.expect == Expect::Fields && Index().at(c.path).references.empty())) {
      // GTEST_SKIP leaves the test at once. The checks above have already run by then, so a
      // failure found there is still reported on a machine without the tool.
      if (!haveMagick) GTEST_SKIP() << "ImageMagick missing";
      ASSERT_TRUE(test::DecodeWithImageMagick(file, &decoded));
      refs.push_back(decoded);
    } else if (c.expect == Expect::Netpbm) {
      if (!haveNetpbm) GTEST_SKIP() << "netpbm missing";
      ASSERT_TRUE(DecodeWithNetpbm(file, &decoded));
      refs.push_back(decoded);
    } else {
      // References are decoded by ImageMagick too, so they may be in any format it reads. They are
      // all decoded before the first comparison, so one that cannot be decoded fails the test even
      // if another would have matched.
      for (const std::string& ref : Index().at(c.path).references) {
        if (!haveMagick) GTEST_SKIP() << "ImageMagick missing";
        ASSERT_TRUE(test::DecodeWithImageMagick(test::TestDataDir() / ref, &decoded)) << ref;
        refs.push_back(decoded);
      }
      // Tells a gap in index.tsv apart from a wrong decode; otherwise the loop below would run
      // zero times and fail with an empty message.
      ASSERT_FALSE(refs.empty()) << "no reference in index.tsv";
    }

    std::string why;
    bool matched = false;
    // A mutable reference, since pixels of the reference may be overwritten with ours before
    // comparing, which makes them count as equal. The condition of that copying loop includes both
    // sizes, so ours.At is not asked for pixels outside our picture.
    for (test::Rgba& ref : refs) {
      // Colours under transparent reference pixels are arbitrary.
      if (c.expect == Expect::Opaque || c.expect == Expect::Fields)
        for (int y = 0; y < ref.height && ref.width == ours.width && ref.height == ours.height; ++y)
          for (int x = 0; x < ref.width; ++x)
            if (ref.At(x, y)[3] != 255) std::copy_n(ours.At(x, y), 3, ref.At(x, y));
      if (c.expect == Expect::Fields) {
        // Must stay in the order red, green, blue, the order of the channels in test::Rgba.
        const int bits[3] = {c.redBits, c.greenBits, c.blueBits};
        matched = bmptest::FieldsMatch(ours, ref, bits, &why);
      } else if (c.expect == Expect::Bilevel) {
        // Gets the decoded bitmap and not its expanded copy, because this rule is about the stored
        // bits and not about the colours they are shown in.
        matched = BilevelMatches(*r.image, ref, &why);
      } else {
        // Alpha is left out because the expectations speak of colour channels. A file whose alpha
        // is read differently but whose colours agree still passes.
        const auto d = test::CompareRgba(ours, ref, /*compareAlpha=*/false);
        // A mean difference of 4.9 passes as Similar, while for Exact, Opaque, Magick and Netpbm a
        // single difference fails. The size must agree in either case.
        matched = d.sameSize && (c.expect == Expect::Similar ? d.meanAbs <= 5 : d.differing == 0);
        why = d.Describe();
      }
      // One matching alternative is enough. If none matches, why describes the last one tried, and
      // that is the text printed below.
      if (matched) break;
    }
    EXPECT_TRUE(matched) << why;
  }
}

// GoogleTest takes only letters, digits and underscores in a test name, so "bmpsuite/g/pal8-0.bmp"
// becomes "bmpsuite_g_pal8_0_bmp". Names must also be unique: two paths that differ in punctuation
// alone would collide.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  // The cast matters for bytes above 127: where char is signed they would be negative, and
  // std::isalnum is undefined for such values.
  for (const char* p = info.param.path; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllFiles, BmpTestFile, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace velmora
