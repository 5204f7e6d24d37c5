/*
 * Checks the parameter record that travels with an image: its defaults, the fields that are kept
 * in step with each other, and what each copy or reset touches. Some tests set chosen fields by
 * hand. Others expand the field list macro, change every plain field with an Other overload and
 * compare the record with a fresh one, so a field added to the list is covered without a new test
 * line. The remaining tests cover the description text, the marker list and the process-wide
 * default resolution.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <set>
#include <string>

#include "raster/iebitmap.h"
#include "imageio/ioparams.h"
#include "imageio/pictureio.h"

namespace velmora {
namespace {

// Gives fixed answers that the two flags switch on. A false result leaves the caller's variables
// untouched, as when nothing is attached.
class FixedOwner : public TIEParamsOwner {
 public:
  bool hasBitmap = false, hasView = false;
  bool AttachedBitmapSize(int& w, int& h) const override {
    if (!hasBitmap) return false;
    w = 640;
    h = 480;
    return true;
  }
  bool AttachedViewDpi(int& x, int& y) const override {
    if (!hasView) return false;
    x = 96;
    y = 120;
    return true;
  }
};

TEST(IoParams, FreshRecordHasTheDocumentedDefaults) {
  TIOParamsVals p;
  EXPECT_EQ(p.JpegQuality, 80);
  EXPECT_EQ(p.JpegColorSpace, 2);
  EXPECT_EQ(p.PngCompression, 5);
  EXPECT_EQ(p.PcxCompression, 1);
  EXPECT_EQ(p.BmpVersion, 1);
  EXPECT_TRUE(p.TgaCompressed);
  EXPECT_DOUBLE_EQ(p.TgaGamma, 2.2);
  EXPECT_EQ(p.GifVersion, "GIF89a");
  EXPECT_EQ(p.PsTitle, "No Title");
  EXPECT_EQ(p.PsPaperWidth, 595);
  EXPECT_EQ(p.PsPaperHeight, 842);
  EXPECT_EQ(p.PdfPaperWidth, 595);
  EXPECT_EQ(p.PdfPaperHeight, 842);
  EXPECT_EQ(p.IcoSizes[0].Width, 64);
  EXPECT_EQ(p.IcoSizes[0].Height, 64);
  EXPECT_EQ(p.IcoSizes[1].Width, 0);
  EXPECT_EQ(p.IcoBitCounts[0], 8);
  EXPECT_EQ(p.IcoBitCounts[1], 0);
  EXPECT_EQ(p.IcoBackground, (TIEBgr{255, 255, 255}));
  EXPECT_EQ(p.TiffOrientation(), 1);
  EXPECT_EQ(p.FileType, 0);
}

TEST(IoParams, HooksComeFromTheProcessWideDefaults) {
  TIOParamsVals p;
  // Compared with the current process-wide hooks and not with null, so the test holds whether or
  // not coders have been installed.
  const TIELzwHooks& hooks = DefaultLzwHooks();
  EXPECT_EQ(p.GifLzwDecodeHook, hooks.GifDecode);
  EXPECT_EQ(p.GifLzwEncodeHook, hooks.GifEncode);
  EXPECT_EQ(p.TiffLzwDecodeHook, hooks.TiffDecode);
  EXPECT_EQ(p.TiffLzwEncodeHook, hooks.TiffEncode);
}

TEST(IoParams, TgaDateIsTodayCountedFrom1899) {
  TIOParamsVals p;
  // 1970-01-01 is day 25569 of the platform calendar; today is whole days past it.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::tm midnight = local;
  midnight.tm_hour = 12;  // noon avoids daylight-saving edges
  midnight.tm_min = midnight.tm_sec = 0;
  // The local calendar date is read as if it were UTC, so the time zone drops out of the day
  // count. Noon on 1970-01-02 is 129600 seconds, or 1.5 days; the floor gives 1 and the platform
  // day is 25570.
  const double daysSince1970 = std::floor(double(timegm(&midnight)) / 86400.0);
  EXPECT_DOUBLE_EQ(p.TgaDate, daysSince1970 + 25569.0);
}

TEST(IoParams, OwnerSuppliesSizeAndResolutionOnlyWhenAttached) {
  FixedOwner owner;
  // The record keeps the owner's address, so the flags changed further down take effect at the
  // next SetDefaults. The owner must outlive the record.
  TIOParamsVals p(&owner);
  p.Width = 7;
  p.Height = 9;
  p.SetDpiX(33);
  p.SetDpiY(44);
  // With nothing attached, the size and resolution set by hand must survive the reset to defaults.
  p.SetDefaults();
  EXPECT_EQ(p.Width, 7);
  EXPECT_EQ(p.Height, 9);
  EXPECT_EQ(p.DpiX(), 33);
  EXPECT_EQ(p.DpiY(), 44);
  // The Exif resolution has to follow the kept resolution here and not fall back to a default of
  // its own.
  EXPECT_DOUBLE_EQ(p.ExifXResolution, 33.0);

  // From here the owner answers, and its values replace the ones set by hand. The numbers all
  // differ, so swapped axes would show.
  owner.hasBitmap = owner.hasView = true;
  p.SetDefaults();
  EXPECT_EQ(p.Width, 640);
  EXPECT_EQ(p.Height, 480);
  EXPECT_EQ(p.DpiX(), 96);
  EXPECT_EQ(p.DpiY(), 120);
  EXPECT_DOUBLE_EQ(p.ExifYResolution, 120.0);
}

TEST(IoParams, CoupledFieldsHoldOneValue) {
  TIOParamsVals p;
  p.SetDpiX(72);
  EXPECT_DOUBLE_EQ(p.ExifXResolution, 72.0);
  // The value is rounded to 72 first, and the Exif field gets the rounded number, not 71.6.
  p.SetDpiY(71.6);
  EXPECT_EQ(p.DpiY(), 72);
  EXPECT_DOUBLE_EQ(p.ExifYResolution, 72.0);
  // Orientation can be set from the TIFF or the Exif side, and either way both getters give the
  // same value.
  p.SetTiffOrientation(6);
  EXPECT_EQ(p.ExifOrientation(), 6);
  p.SetExifOrientation(3);
  EXPECT_EQ(p.TiffOrientation(), 3);
}

TEST(IoParams, ResetForReadEmptiesWhatAFileBroughtAndKeepsWriteOptions) {
  // The record is filled with two kinds of data: what a file brings, which must go, and write
  // options, which must stay.
  TIOParamsVals p;
  p.ExifPresent = true;
  p.ExifThumbnail = std::make_unique<TIEBitmap>();
  p.ExifMake = "Camera";
  p.ExifFNumber = 2.8;
  p.ExifIsoSpeedRatings = {100, 200};
  p.ExifUserComment = "hello";
  p.IptcInfo.Add(2, 5, {'x'});
  p.JpegMarkers.Add(0xE1, {1, 2});
  p.GifComments = {"c"};
  p.PnmComments = {"p"};
  p.TiffDocumentName = p.TiffImageDescription = p.TiffPageName = "t";
  p.TgaDescriptor = p.TgaAuthor = p.TgaImageName = "g";
  p.TiffAnnotations.Bytes = {1};
  p.SetTiffOrientation(6);
  p.JpegQuality = 33;
  p.TiffCompression = 5;
  // This also sets the Exif horizontal resolution to 150. The reset must separate the two again,
  // clearing the Exif value and keeping the resolution.
  p.SetDpiX(150);

  p.ResetForRead();
  EXPECT_FALSE(p.ExifPresent);
  EXPECT_EQ(p.ExifThumbnail, nullptr);
  EXPECT_EQ(p.ExifMake, "");
  EXPECT_EQ(p.ExifFNumber, 0);
  // The second entry was 200, so this shows that the whole array is cleared and not just its first
  // element.
  EXPECT_EQ(p.ExifIsoSpeedRatings[1], 0);
  EXPECT_EQ(p.ExifUserComment, "");
  EXPECT_EQ(p.IptcInfo.Count(), 0);
  EXPECT_EQ(p.JpegMarkers.Count(), 0);
  EXPECT_TRUE(p.GifComments.empty());
  EXPECT_TRUE(p.PnmComments.empty());
  // The joined text is empty only if each of the three strings is.
  EXPECT_EQ(p.TiffDocumentName + p.TiffImageDescription + p.TiffPageName, "");
  EXPECT_EQ(p.TgaDescriptor + p.TgaAuthor + p.TgaImageName, "");
  EXPECT_TRUE(p.TiffAnnotations.Empty());
  // Write options and the resolution stay; the next file's orientation starts upright and
  // its Exif resolution comes only from what that file gives.
  EXPECT_EQ(p.JpegQuality, 33);
  EXPECT_EQ(p.TiffCompression, 5);
  EXPECT_EQ(p.TiffOrientation(), 1);
  EXPECT_EQ(p.ExifOrientation(), 1);
  EXPECT_EQ(p.DpiX(), 150);
  EXPECT_DOUBLE_EQ(p.ExifXResolution, 0.0);
  EXPECT_DOUBLE_EQ(p.ExifYResolution, 0.0);
  p.SetDpiX(96);
  EXPECT_DOUBLE_EQ(p.ExifXResolution, 96.0);  // a reader's resolution refills it
}

TEST(IoParams, AssignCopiesDeeply) {
  TIOParamsVals a;
  a.Width = 12;
  a.SetDpiX(200);
  a.SetTiffOrientation(8);
  a.ColorMap = {MakeBgr(1, 2, 3), MakeBgr(4, 5, 6)};
  a.GifComments = {"one", "two"};
  a.JpegMarkers.Add(0xFE, {'h', 'i'});
  a.IptcInfo.Add(2, 120, {'c'});
  a.TiffAnnotations.Bytes = {9, 8};
  a.ExifThumbnail = std::make_unique<TIEBitmap>(3, 2, ie24Bgr);
  a.ExifModel = "M";
  a.FileName = "x.bmp";

  TIOParamsVals b;
  b.Assign(a);
  // The source is changed after the copy, so any storage still shared between the two records
  // would show in the checks below.
  a.ColorMap[0] = MakeBgr(9, 9, 9);
  a.GifComments[0] = "changed";
  // The thumbnail has a single owner, so the copy needs a bitmap of its own that survives this
  // reset.
  a.ExifThumbnail.reset();

  EXPECT_EQ(b.Width, 12);
  EXPECT_EQ(b.DpiX(), 200);
  EXPECT_DOUBLE_EQ(b.ExifXResolution, 200.0);
  EXPECT_EQ(b.ExifOrientation(), 8);
  ASSERT_EQ(b.ColorMapCount(), 2);
  EXPECT_EQ(b.ColorMap[0], MakeBgr(1, 2, 3));
  EXPECT_EQ(b.GifComments[0], "one");
  ASSERT_EQ(b.JpegMarkers.Count(), 1);
  EXPECT_EQ(b.JpegMarkers[0].Length(), 2);
  EXPECT_EQ(b.IptcInfo.Count(), 1);
  EXPECT_EQ(b.TiffAnnotations.Bytes.size(), 2u);
  ASSERT_NE(b.ExifThumbnail, nullptr);
  EXPECT_EQ(b.ExifThumbnail->Width(), 3);
  EXPECT_EQ(b.ExifThumbnail->Height(), 2);
  EXPECT_EQ(b.ExifModel, "M");
  EXPECT_EQ(b.FileName, "x.bmp");
}

TEST(IoParams, CopyWriteOptionsLeavesDescriptiveFieldsAlone) {
  TIOParamsVals a;
  a.JpegQuality = 55;
  a.JpegProgressive = true;
  a.TiffCompression = 4;
  // Orientation counts as a write option; it is set on the TIFF side and checked on the Exif side
  // of the copy.
  a.SetTiffOrientation(5);
  a.PngFilter = 3;
  a.TgaGrayLevel = true;
  a.BitsPerSample = 1;
  // The size, file name and camera maker describe one picture, so the target must keep its own
  // defaults for them.
  a.Width = 99;
  a.FileName = "a.tif";
  a.ExifMake = "Make";

  TIOParamsVals b;
  b.CopyWriteOptions(a);
  EXPECT_EQ(b.JpegQuality, 55);
  EXPECT_TRUE(b.JpegProgressive);
  EXPECT_EQ(b.TiffCompression, 4);
  EXPECT_EQ(b.ExifOrientation(), 5);
  EXPECT_EQ(b.PngFilter, 3);
  EXPECT_TRUE(b.TgaGrayLevel);
  EXPECT_EQ(b.BitsPerSample, 1);
  EXPECT_EQ(b.Width, 0);
  EXPECT_EQ(b.FileName, "");
  EXPECT_EQ(b.ExifMake, "");
}

// A value of the field's type other than the one given, for every type of the plain
// fields; a hook becomes a stand-in coder of the same shape.
int Other(int v) { return v + 1; }
// The cast is needed because the sum is an int. 255 wraps to 0, which still differs from the value
// given.
uint8_t Other(uint8_t v) { return uint8_t(v + 1); }
bool Other(bool v) { return !v; }
// Adds a fraction so that a copy that passed through an integer would be noticed: 0 becomes 1.5,
// not 1.
double Other(double v) { return v + 1.5; }
std::string Other(const std::string& v) { return v + "~"; }
// Takes its own copy to extend. An empty vector becomes {1}, so empty defaults change too.
std::vector<uint8_t> Other(std::vector<uint8_t> v) {
  v.push_back(uint8_t(v.size() + 1));
  return v;
}
// 255 - c never equals c, because 255 is odd: 127 becomes 128 and white becomes black.
TIEBgr Other(TIEBgr c) { return MakeBgr(uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b)); }
TIOParamsVals::IcoSize Other(TIOParamsVals::IcoSize s) { return {s.Width + 1, s.Height + 1}; }
// Changes each element through the overloads above. They have to come first, because for elements
// such as int or double a template finds only functions declared before it.
template <class T, size_t N>
std::array<T, N> Other(const std::array<T, N>& values) {
  std::array<T, N> changed;
  for (size_t i = 0; i < N; ++i) changed[i] = Other(values[i]);
  return changed;
}
// Returns an empty result of the right type, whatever the arguments. The tests compare its address
// and do not call it.
template <class R, class... A>
R StandInHook(A...) {
  return R();
}
// Takes the result and argument types from the hook's own type. For a function pointer this exact
// match wins over the bool overload, which would otherwise accept it by conversion.
template <class R, class... A>
auto Other(R (*)(A...)) -> R (*)(A...) {
  return &StandInHook<R, A...>;
}

// Every plain field gets a value other than its default.
void ChangeEveryField(TIOParamsVals& p) {
// Expanded once for each row of the field list. The field's type selects the overload, and the
// other columns are not used.
#define VELMORA_CHANGE_FIELD(type, name, defaultValue, groups) p.name = Other(p.name);
  VELMORA_IOPARAMS_FIELDS(VELMORA_CHANGE_FIELD)
#undef VELMORA_CHANGE_FIELD
}

TEST(IoParams, AssignCopiesEveryField) {
  const TIOParamsVals fresh;
  TIOParamsVals source;
  // Resolution and orientation are set through their setters and checked on their own below.
  source.SetDpiX(150);
  source.SetDpiY(75);
  source.SetTiffOrientation(6);
  ChangeEveryField(source);

  TIOParamsVals copy;
  copy.Assign(source);
// The first check keeps the second one honest: a source field still at its default would match the
// copy even if it had not been copied. Both use a plain == inside a true or false check, so the
// field types need no printing support, and the message names the field.
#define VELMORA_CHECK_COPIED(type, name, defaultValue, groups)             \
  EXPECT_FALSE(source.name == fresh.name) << #name " kept its default"; \
  EXPECT_TRUE(copy.name == source.name) << #name " not copied";
  VELMORA_IOPARAMS_FIELDS(VELMORA_CHECK_COPIED)
#undef VELMORA_CHECK_COPIED
  EXPECT_EQ(copy.DpiX(), 150);
  EXPECT_EQ(copy.DpiY(), 75);
  EXPECT_EQ(copy.TiffOrientation(), 6);
}

TEST(IoParams, CopyWriteOptionsCopiesExactlyTheWriteOptions) {
  // The names are written out here and not taken from the list's groups column, so a field placed
  // in the wrong group makes the test fail.
  const std::set<std::string> writeOptions = {
      "BitsPerSample",      "SamplesPerPixel",  "TiffCompression",    "TiffPhotometric",
      "TiffPlanarConfig",   "TiffLzwDecodeHook", "TiffLzwEncodeHook", "TiffAdjustOrientation",
      "TiffJpegQuality",    "TiffJpegColorSpace", "GifInterlaced",     "GifLzwDecodeHook",
      "GifLzwEncodeHook",   "JpegColorSpace",   "JpegQuality",        "JpegDctMethod",
      "JpegOptimalHuffman", "JpegSmoothing",    "JpegProgressive",    "JpegScale",
      "J2kColorSpace",      "J2kRate",          "J2kScalableBy",      "PcxVersion",
      "PcxCompression",     "BmpVersion",       "BmpCompression",     "PngInterlaced",
      "PngFilter",          "PngCompression",   "TgaCompressed",      "TgaGrayLevel",
      // the formats written through libraries
      "WebpQuality",        "WebpLossless",     "HeifQuality",        "HeifLossless",
      "JxlLossless",        "JxlDistance",      "JxlEffort"};
  const TIOParamsVals fresh;
  TIOParamsVals source;
  source.SetDpiX(150);
  source.SetTiffOrientation(6);
  ChangeEveryField(source);
  // Comments and markers come from a particular file and are not write options, so the checks at
  // the end expect none in the target.
  source.GifComments = {"comment"};
  source.JpegMarkers.Add(0xFE, {'x'});

  TIOParamsVals target;
  target.CopyWriteOptions(source);
  // Collects the expected names that the field list really contains. A misspelt name, or one whose
  // field was removed, would never be checked; it shows as a difference between the two sets.
  std::set<std::string> copied;
// Checks both directions: a write option must equal the source, and any other field must still
// hold its default.
#define VELMORA_CHECK_WRITE_OPTION(type, name, defaultValue, groups)                 \
  if (writeOptions.count(#name)) {                                                   \
    copied.insert(#name);                                                            \
    EXPECT_TRUE(target.name == source.name) << #name " not copied";                  \
  } else {                                                                           \
    EXPECT_TRUE(target.name == fresh.name) << #name " copied, but is no write option"; \
  }
  VELMORA_IOPARAMS_FIELDS(VELMORA_CHECK_WRITE_OPTION)
#undef VELMORA_CHECK_WRITE_OPTION
  EXPECT_EQ(copied, writeOptions);  // every write option is a field of the record
  EXPECT_EQ(target.TiffOrientation(), 6);
  // The source has 150, so a resolution that was copied by mistake would differ from the fresh
  // record.
  EXPECT_EQ(target.DpiX(), fresh.DpiX());
  EXPECT_TRUE(target.GifComments.empty());
  EXPECT_EQ(target.JpegMarkers.Count(), 0);
}

// After each reset a field either holds its default again or keeps the changed value.
TEST(IoParams, ResetsEmptyExactlyTheirFields) {
  // Text and profile fields that ResetForRead empties in addition to the Exif ones.
  const std::set<std::string> readTexts = {"TiffDocumentName", "TiffImageDescription", "TiffPageName",
                                           "TgaDescriptor",    "TgaAuthor",            "TgaImageName",
                                           "IccProfile"};
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix.
  const auto isExif = [](const std::string& name) { return name.rfind("Exif", 0) == 0; };
  // Each case pairs a reset with the rule for the fields it should empty. The rule is a
  // std::function because one of the lambdas captures local names, which a plain function pointer
  // cannot hold.
  struct Case {
    const char* reset;
    void (*run)(TIOParamsVals&);
    std::function<bool(const std::string&)> emptied;
  };
  const Case cases[] = {
      {"ClearExif", [](TIOParamsVals& p) { p.ClearExif(); }, isExif},
      {"ResetForRead", [](TIOParamsVals& p) { p.ResetForRead(); },
       [&](const std::string& name) { return isExif(name) || readTexts.count(name) > 0; }},
      // Without an owner the size stays as it was.
      {"SetDefaults", [](TIOParamsVals& p) { p.SetDefaults(); },
       [](const std::string& name) { return name != "Width" && name != "Height"; }},
  };
  const TIOParamsVals fresh;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reset);
    TIOParamsVals p;
    ChangeEveryField(p);
    // Keeps the changed values as they were before the reset, for comparing the fields that must
    // be kept. This relies on Assign copying every plain field, which has its own test above.
    TIOParamsVals changed;
    changed.Assign(p);
    c.run(p);
// A field that is emptied too little or too much fails here, and the trace names the reset that
// was running.
#define VELMORA_CHECK_RESET(type, name, defaultValue, groups)        \
  if (c.emptied(#name)) {                                            \
    EXPECT_TRUE(p.name == fresh.name) << #name " not reset";         \
  } else {                                                           \
    EXPECT_TRUE(p.name == changed.name) << #name " should be kept";  \
  }
    VELMORA_IOPARAMS_FIELDS(VELMORA_CHECK_RESET)
#undef VELMORA_CHECK_RESET
  }
}

// The setup runs after the file type is set and fills in the field that selects the variant text.
struct DescriptionCase {
  int fileType;
  void (*setup)(TIOParamsVals&);
  const char* expected;
};

TEST(IoParams, DescriptionTextNamesFormatExtensionAndVariant) {
  // The numbers are codes and not versions: BmpVersion 1 reads as ver.3. A code without a text,
  // such as BmpVersion 9 or TiffCompression 9, ends the description after the extension with no
  // trailing space. AVI and file types that are not known give an empty text, even when a field of
  // another format is set.
  const DescriptionCase cases[] = {
      {ioBMP, [](TIOParamsVals& p) { p.BmpVersion = 1; }, "Windows Bitmap (BMP) ver.3"},
      {ioBMP, [](TIOParamsVals& p) { p.BmpVersion = 3; }, "Windows Bitmap (BMP) OS/2 v.2"},
      {ioBMP, [](TIOParamsVals& p) { p.BmpVersion = 9; }, "Windows Bitmap (BMP)"},
      {ioTIFF, [](TIOParamsVals& p) { p.TiffCompression = 0; }, "TIFF Bitmap (TIF) Uncompressed"},
      {ioTIFF, [](TIOParamsVals& p) { p.TiffCompression = 4; }, "TIFF Bitmap (TIF) Group 4 Fax"},
      {ioTIFF, [](TIOParamsVals& p) { p.TiffCompression = 8; }, "TIFF Bitmap (TIF) PackBits RLE"},
      {ioTIFF, [](TIOParamsVals& p) { p.TiffCompression = 9; }, "TIFF Bitmap (TIF)"},
      {ioGIF, [](TIOParamsVals& p) { p.GifInterlaced = true; }, "CompuServe Bitmap (GIF) Interlaced"},
      {ioGIF, [](TIOParamsVals& p) { p.GifInterlaced = false; }, "CompuServe Bitmap (GIF)"},
      {ioJPEG, [](TIOParamsVals& p) { p.JpegColorSpace = 0; }, "JPEG Bitmap (JPG)"},
      {ioJPEG, [](TIOParamsVals& p) { p.JpegColorSpace = 1; }, "JPEG Bitmap (JPG) Gray level"},
      {ioJPEG, [](TIOParamsVals& p) { p.JpegColorSpace = 4; }, "JPEG Bitmap (JPG) YCbCrK"},
      {ioPCX, [](TIOParamsVals& p) { p.PcxCompression = 0; }, "PaintBrush (PCX) Uncompressed"},
      {ioPCX, [](TIOParamsVals& p) { p.PcxCompression = 1; }, "PaintBrush (PCX)"},
      {ioPNG, [](TIOParamsVals& p) { p.PngInterlaced = true; },
       "Portable Network Graphics (PNG) Interlaced"},
      {ioTGA, [](TIOParamsVals& p) { p.TgaCompressed = true; }, "Targa Bitmap (TGA) Compressed"},
      {ioTGA, [](TIOParamsVals& p) { p.TgaCompressed = false; }, "Targa Bitmap (TGA) Uncompressed"},
      {ioJP2, [](TIOParamsVals& p) { p.J2kColorSpace = 0; }, "JPEG2000 (JP2) Gray level"},
      {ioJ2K, [](TIOParamsVals& p) { p.J2kColorSpace = 2; }, "JPEG2000 Code Stream (J2K) YCbCr"},
      {ioPXM, [](TIOParamsVals&) {}, "Portable Pixmap, GrayMap, BitMap (PXM)"},
      {ioWBMP, [](TIOParamsVals&) {}, "Wireless Bitmap (WBMP)"},
      {ioAVI, [](TIOParamsVals& p) { p.TgaCompressed = true; }, ""},
      {0, [](TIOParamsVals&) {}, ""},
      {4242, [](TIOParamsVals&) {}, ""},
  };
  // A new record for each case keeps one case's settings from reaching the next.
  for (const DescriptionCase& c : cases) {
    TIOParamsVals p;
    p.FileType = c.fileType;
    c.setup(p);
    EXPECT_EQ(p.DescriptionText(), c.expected) << "file type " << c.fileType;
  }
}

TEST(IoParams, MarkerListFindsReplacesAndDeletes) {
  TIEMarkerList list;
  list.Add(0xE0, {1});
  list.Add(0xE1, {2, 2});
  // The same code may appear more than once; IndexOf returns the first, here 1.
  list.Add(0xE1, {3});
  EXPECT_EQ(list.IndexOf(0xE1), 1);
  EXPECT_EQ(list.IndexOf(0xFE), -1);
  // Replaces code and data in place, giving E0, FE, E1, so the later entry keeps its index.
  list.Replace(1, 0xFE, {7, 7, 7});
  EXPECT_EQ(list[1].Code, 0xFE);
  EXPECT_EQ(list[1].Length(), 3);
  list.Replace(5, 0xFE, {});  // out of range: ignored
  // Removing the first entry moves the others down to FE, E1. The delete at -1 that follows is out
  // of range and changes nothing.
  list.Delete(0);
  list.Delete(-1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].Code, 0xFE);
  // This is the second E1 entry, moved from index 2 to 1; the first was replaced.
  EXPECT_EQ(list.IndexOf(0xE1), 1);
}

TEST(IoParams, DefaultResolutionIsSettable) {
  EXPECT_EQ(DefaultDpiX(), 300);
  EXPECT_EQ(DefaultDpiY(), 300);
  SetDefaultDpi(72, 96);
  EXPECT_EQ(DefaultDpiX(), 72);
  EXPECT_EQ(DefaultDpiY(), 96);
  // The default is shared by the whole process, so it is put back for tests that run later and
  // expect 300.
  SetDefaultDpi(300, 300);
}

}  // namespace
}  // namespace velmora
