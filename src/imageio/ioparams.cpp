/*
 * Keeps the parameters record of one picture consistent through its life: defaults at
 * construction, a partial wipe before a read, whole or write-options-only copies between records,
 * and a one-line description built from the format fields. The plain fields are handled by
 * expanding the row table once per operation, with the group bits choosing the rows, so a new row
 * joins these operations without edits here. The lists, the thumbnail, the resolution and the
 * orientation are not rows, so each operation names them by hand and a new one must be added to
 * each. The resolution has a second copy in the Exif fields, so steps that write defaults or clear
 * Exif must run before the resolution is set.
 */
#include "imageio/ioparams.h"

#include <cmath>
#include <ctime>

#include "raster/iebitmap.h"
#include "imageio/pictureio.h"

namespace velmora {

namespace {

// These hold for the whole process and start at 300 per axis. They are separate from the dpiX_ and
// dpiY_ of a record, which start at 0.
int g_defaultDpiX = 300;
int g_defaultDpiY = 300;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls at the very end. 1970-01-01 becomes year 1969, day 306.
  y -= m <= 2;
  // Integer division truncates toward zero, so 399 is taken off a negative year to round down.
  // That keeps yoe within 0 to 399 for years before 0 too.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // The month is renumbered with March as 0 and February as 11. For a month above 2 the -3 is
  // added in unsigned arithmetic, which wraps round to the right result. January 1 gives (153 * 10
  // + 2) / 5 + 0 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 moves day 0 to 1970-01-01. For that date: era
  // 4, yoe 369, doe 134685 + 92 - 3 + 306 = 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + int64_t(doe) - 719468;
}

// A null source gives null, so assigning from a record without a thumbnail also drops the one the
// target had. Otherwise the result is a new TIEBitmap object, owned by the caller alone.
std::unique_ptr<TIEBitmap> CopyBitmap(const std::unique_ptr<TIEBitmap>& source) {
  if (!source) return nullptr;
  auto copy = std::make_unique<TIEBitmap>();
  copy->Assign(*source);
  return copy;
}

struct TSuffixRow {
  int FileType;
  const char* const* Texts;  // indexed by the field value
  int Count;
};

// The position is the TiffCompression value, so entries may only be appended. Value 9 (other)
// keeps an empty text to hold its place, which lets kTiffCompressionDeflate = 10 land on "
// Deflate".
constexpr const char* kTiffSuffixes[] = {" Uncompressed", " Huffman",     " Group 3 Fax",
                                         " Group 3 Fax 2D", " Group 4 Fax", " LZW",
                                         " Jpeg v.5",     " Jpeg",        " PackBits RLE",
                                         "",              " Deflate"};
constexpr const char* kJpegSuffixes[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
constexpr const char* kBmpSuffixes[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"};
constexpr const char* kJ2kSuffixes[] = {" Gray level", " RGB", " YCbCr"};

// A file can carry a value beyond the table, so any index outside 0 to count - 1 yields an empty
// text, not a read past the end.
const char* Pick(const char* const* texts, int count, int index) {
  return (index >= 0 && index < count) ? texts[index] : "";
}

// Every non-empty text begins with its own space, so the caller can append the result directly and
// gets no trailing blank when there is nothing to add.
std::string DescriptionSuffix(const TIOParamsVals& p) {
  switch (p.FileType) {
    case ioTIFF: return Pick(kTiffSuffixes, int(std::size(kTiffSuffixes)), p.TiffCompression);
    case ioGIF: return p.GifInterlaced ? " Interlaced" : "";
    case ioJPEG: return Pick(kJpegSuffixes, int(std::size(kJpegSuffixes)), p.JpegColorSpace);
    case ioPCX: return p.PcxCompression == 0 ? " Uncompressed" : "";
    case ioBMP: return Pick(kBmpSuffixes, int(std::size(kBmpSuffixes)), p.BmpVersion);
    case ioPNG: return p.PngInterlaced ? " Interlaced" : "";
    case ioTGA: return p.TgaCompressed ? " Compressed" : " Uncompressed";
    case ioJP2:
    case ioJ2K: return Pick(kJ2kSuffixes, int(std::size(kJ2kSuffixes)), p.J2kColorSpace);
    default: return "";
  }
}

}  // namespace

// --- lists -------------------------------------------------------------------------

int TIEMarkerList::IndexOf(uint8_t code) const {
  // Codes may repeat in the list, and the lowest index wins. The -1 for "none" can be passed
  // straight to Replace or Delete, which ignore it.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Code == code) return int(i);
  return -1;
}

// Swaps the marker in place, so the file order of the others is kept. The code may change along
// with the data.
void TIEMarkerList::Replace(int index, uint8_t code, std::vector<uint8_t> data) {
  if (index < 0 || index >= Count()) return;
  items_[size_t(index)] = TIEMarker{code, std::move(data)};
}

// Later markers move down by one. A loop that deletes as it goes must therefore run backwards, or
// stay on the same index after a deletion.
void TIEMarkerList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

// Only the date part is used, so the result is a whole number without a time of day. 1970-01-01
// gives 0 + 25569 = 25569.0. The calendar day is that of the local time zone, and tm counts years
// from 1900 and months from 0, hence the two corrections.
double TodayAsPlatformDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  constexpr int64_t kDaysFrom1899To1970 = 25569;
  return double(DaysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1),
                              unsigned(local.tm_mday)) +
                kDaysFrom1899To1970);
}

// --- process-wide resolution ------------------------------------------------------

int DefaultDpiX() { return g_defaultDpiX; }
int DefaultDpiY() { return g_defaultDpiY; }
// Records that already hold a resolution are not touched; only later calls of the two getters see
// the new values.
void SetDefaultDpi(int dpiX, int dpiY) {
  g_defaultDpiX = dpiX;
  g_defaultDpiY = dpiY;
}

// --- TIOParamsVals ------------------------------------------------------------------

TIOParamsVals::TIOParamsVals(TIEParamsOwner* owner) : Owner(owner) { SetDefaults(); }

// Defined here because the header only forward-declares TIEBitmap, and the unique_ptr of the
// thumbnail needs the complete type to delete it.
TIOParamsVals::~TIOParamsVals() = default;

// lround rounds halves away from zero, so 71.5 becomes 72. The cast to int selects the int
// overload; the plain long would be ambiguous between int and double. That overload also sets the
// Exif value, which thus receives the rounded number.
void TIOParamsVals::SetDpiX(double dpi) { SetDpiX(int(std::lround(dpi))); }
void TIOParamsVals::SetDpiY(double dpi) { SetDpiY(int(std::lround(dpi))); }

void TIOParamsVals::ClearExif() {
// The parentheses around groups matter, because & binds tighter than |. Without them kIoWrite |
// kIoSet would be tested as kIoWrite | (kIoSet & kIoExif), which is 1, and BitsPerSample would be
// reset as if it were an Exif field.
#define VELMORA_CLEAR_EXIF(type, name, defaultValue, groups) \
  if ((groups) & kIoExif) name = defaultValue;
  VELMORA_IOPARAMS_FIELDS(VELMORA_CLEAR_EXIF)
#undef VELMORA_CLEAR_EXIF
  ExifThumbnail.reset();
}

// Can be called again on a used record. Without an owner that answers, Width, Height and the
// resolution keep their present values, while the other rows and the lists go back to their
// defaults.
void TIOParamsVals::SetDefaults() {
#define VELMORA_SET_DEFAULT(type, name, defaultValue, groups) \
  if (((groups) & kIoFromOwner) == 0) name = defaultValue;
  VELMORA_IOPARAMS_FIELDS(VELMORA_SET_DEFAULT)
#undef VELMORA_SET_DEFAULT
  orientation_ = 1;
  FreeColorMap();
  TiffAnnotations.Clear();
  GifComments.clear();
  JpegMarkers.Clear();
  // Clear also sets the list's UserChanged flag, so it reads true after this call although nothing
  // was added.
  IptcInfo.Clear();
  PnmComments.clear();
  ExifThumbnail.reset();

  int w = 0, h = 0;
  // The constructor runs this too, so an owner must be able to answer from the moment it is passed
  // in. The sizes are used only when it returns true.
  if (Owner && Owner->AttachedBitmapSize(w, h)) {
    Width = w;
    Height = h;
  }
  // The Exif resolution mirrors the kept or the view's resolution.
  int dx = 0, dy = 0;
  if (Owner && Owner->AttachedViewDpi(dx, dy)) {
    SetDpiX(dx);
    SetDpiY(dy);
  } else {
    // The row loop has just set both Exif values to 0 while dpiX_ and dpiY_ kept theirs, so the
    // pair is brought back in step here. A record at 300 dpi goes to ExifXResolution 0 in the loop
    // and back to 300 now.
    ExifXResolution = dpiX_;
    ExifYResolution = dpiY_;
  }
}

// Removes what the last file left behind, so that a file lacking some text or list does not show
// its predecessor's. Write options and choices such as TiffImageIndex stay as they are, and so
// does ColorMap.
void TIOParamsVals::ResetForRead() {
  IptcInfo.Clear();
  TiffAnnotations.Clear();
  JpegMarkers.Clear();
  ClearExif();
  // A file without an orientation reads upright; the reader's resolution refills the
  // Exif pair through SetDpiX and SetDpiY.
  orientation_ = 1;
  GifComments.clear();
  PnmComments.clear();
#define VELMORA_CLEAR_READ_TEXT(type, name, defaultValue, groups) \
  if ((groups) & kIoReadText) name = defaultValue;
  VELMORA_IOPARAMS_FIELDS(VELMORA_CLEAR_READ_TEXT)
#undef VELMORA_CLEAR_READ_TEXT
}

void TIOParamsVals::Assign(const TIOParamsVals& o) {
  // The record is not copyable by the language, so this is the one way to duplicate it whole.
  if (&o == this) return;
  // Owner stays: it names the component this record belongs to.
#define VELMORA_ASSIGN_FIELD(type, name, defaultValue, groups) name = o.name;
  VELMORA_IOPARAMS_FIELDS(VELMORA_ASSIGN_FIELD)
#undef VELMORA_ASSIGN_FIELD
  dpiX_ = o.dpiX_;
  // The fields are written directly, not through SetDpiX and SetDpiY. The rows above already
  // copied the Exif resolutions, which may hold fractions, and the setters would overwrite them
  // with whole numbers.
  dpiY_ = o.dpiY_;
  orientation_ = o.orientation_;
  ColorMap = o.ColorMap;
  TiffAnnotations = o.TiffAnnotations;
  GifComments = o.GifComments;
  JpegMarkers = o.JpegMarkers;
  // The UserChanged flag travels with the items, so the copy reports the same state as its source.
  IptcInfo = o.IptcInfo;
  PnmComments = o.PnmComments;
  ExifThumbnail = CopyBitmap(o.ExifThumbnail);
}

// Only rows carrying kIoWrite move. Size, resolution, texts and lists of the target stay, so a
// picture's own data survives taking over another record's options.
void TIOParamsVals::CopyWriteOptions(const TIOParamsVals& o) {
#define VELMORA_COPY_WRITE_OPTION(type, name, defaultValue, groups) \
  if ((groups) & kIoWrite) name = o.name;
  VELMORA_IOPARAMS_FIELDS(VELMORA_COPY_WRITE_OPTION)
#undef VELMORA_COPY_WRITE_OPTION
  SetTiffOrientation(o.TiffOrientation());
}

// A FileType with no registered format gives an empty string. For a bitmap with BmpVersion 1 the
// suffix table yields " ver.3", which follows the closing parenthesis.
std::string TIOParamsVals::DescriptionText() const {
  const TIEFileFormatInfo* info = FindFormatByType(FileType);
  if (!info) return {};
  return info->FullName + " (" + FormatExtension(FileType, 0) + ")" + DescriptionSuffix(*this);
}

}  // namespace velmora
