// What `velmora-cli info` prints of each format's own fields. Each codec adds its rows.
#include <cstdio>
#include <iterator>

#include "cli/cli_fields.h"
#include "imageio/pictureio.h"

namespace velmora::cli {

namespace {

// The second member is IsString: false leaves the text bare in JSON, as numbers and booleans need.
// Taking long long lets one helper serve the byte and int overloads of Show and the counts in the
// table.
TInfoValue Int(long long v) { return {std::to_string(v), false}; }
TInfoValue Bool(bool v) { return {v ? "true" : "false", false}; }
TInfoValue Text(const std::string& v) { return {v, true}; }
TInfoValue Real(double v) {
  char buf[64];
  // Six significant digits with no trailing zeros: 2.80 gives "2.8" and a third gives "0.333333".
  // Very large and very small values switch to exponent form.
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return {buf, false};
}
// Red is printed first, each channel as two digits: r 255, g 128, b 0 gives "#FF8000", a form that
// SetField also reads for colour fields.
TInfoValue Colour(TIEBgr c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return {buf, true};
}
TInfoValue Lines(const std::vector<std::string>& lines) {
  std::string all;
  // The break goes before each line but the first, so there is none at the end.
  for (size_t i = 0; i < lines.size(); ++i) all += (i ? "\n" : "") + lines[i];
  return {all, true};
}

// The icon directory as "WxH/bits" per entry (a 0 side means 256).
TInfoValue IconSizes(const TIOParamsVals& p) {
  std::string all;
  for (size_t i = 0; i < p.IcoSizes.size(); ++i) {
    // An entry with both sides and the bit count at 0 ends the list. All three are tested because
    // 0 x 0 with 32 bits is a real entry, printed as "256x256/32"; 48 x 0 with 8 bits prints as
    // "48x256/8". The two lists run in parallel, so IcoBitCounts needs an entry for each size
    // visited.
    if (p.IcoSizes[i].Width == 0 && p.IcoSizes[i].Height == 0 && p.IcoBitCounts[i] == 0) break;
    if (!all.empty()) all += ' ';
    all += std::to_string(p.IcoSizes[i].Width ? p.IcoSizes[i].Width : 256) + 'x' +
           std::to_string(p.IcoSizes[i].Height ? p.IcoSizes[i].Height : 256) + '/' +
           std::to_string(p.IcoBitCounts[i]);
  }
  return {all, true};
}

// The kept JPEG markers in file order as "APP1 5342, COM 17" (code name and data size).
TInfoValue MarkerList(const TIOParamsVals& p) {
  std::string all;
  for (const TIEMarker& m : p.JpegMarkers.Items()) {
    if (!all.empty()) all += ", ";
    // 0xFE is the comment marker; the others are named by their distance from 0xE0, so 0xE1 is
    // "APP1" and 0xED is "APP13". This naming holds only for codes 0xE0 to 0xEF.
    all += m.Code == 0xFE ? std::string("COM") : "APP" + std::to_string(int(m.Code) - 0xE0);
    all += ' ' + std::to_string(m.Length());
  }
  return {all, true};
}

// A field shown as its type is: numbers bare, texts, colours and line lists quoted.
TInfoValue Show(int v) { return Int(v); }
TInfoValue Show(uint8_t v) { return Int(v); }
// Without this overload a bool would be promoted to int and print as 1 or 0 instead of true or
// false.
TInfoValue Show(bool v) { return Bool(v); }
TInfoValue Show(double v) { return Real(v); }
// A field of type const char* would not come here: the built-in conversion to bool beats the one
// to std::string, so it would print as a boolean.
TInfoValue Show(const std::string& v) { return Text(v); }
TInfoValue Show(TIEBgr v) { return Colour(v); }
TInfoValue Show(const std::vector<std::string>& v) { return Lines(v); }

bool HasExif(const TIOParamsVals& p) { return p.ExifPresent; }

// FIELD rows show a field of the record as its type; ROW rows show a value made from it.
#define ROW(type, name, expr) {type, #name, [](const TIOParamsVals& p) { return expr; }, nullptr}
// The lambdas capture nothing, since they must convert to the plain function pointers in
// TInfoField; expr and cond can therefore use only p and names visible at namespace scope. A comma
// outside parentheses in either would split the macro argument.
#define ROW_IF(type, name, expr, cond) \
  {type, #name, [](const TIOParamsVals& p) { return expr; }, [](const TIOParamsVals& p) { return bool(cond); }}
// The name serves as both member and label, so renaming a field also changes what info prints.
#define FIELD(type, name) ROW(type, name, Show(p.name))
#define FIELD_IF(type, name, cond) ROW_IF(type, name, Show(p.name), cond)
// Shown only when the file gave the text or list.
#define FIELD_IF_ANY(type, name) FIELD_IF(type, name, !p.name.empty())
// Exif values are shown only when the file had an Exif block.
#define EXIF_ROW(type, name, expr) {type, #name, [](const TIOParamsVals& p) { return expr; }, HasExif}
#define EXIF_FIELD(type, name) EXIF_ROW(type, name, Show(p.name))

// InfoFieldsFor keeps this order within a file type. Matching is by exact type, so a field shared
// by formats needs a row for each, as J2kColorSpace has for ioJP2 and ioJ2K. Labels of ROW and
// ROW_IF rows need not be field names: JpegMarkerList is text built from JpegMarkers.
const TInfoField kInfoFields[] = {
    // TIFF
    FIELD(ioTIFF, TiffCompression),
    FIELD(ioTIFF, TiffPhotometric),
    FIELD(ioTIFF, TiffPlanarConfig),
    ROW(ioTIFF, TiffOrientation, Show(p.TiffOrientation())),
    FIELD(ioTIFF, TiffXPos),
    FIELD(ioTIFF, TiffYPos),
    FIELD_IF_ANY(ioTIFF, TiffDocumentName),
    FIELD_IF_ANY(ioTIFF, TiffImageDescription),
    FIELD_IF_ANY(ioTIFF, TiffPageName),
    FIELD(ioTIFF, TiffPageNumber),
    FIELD(ioTIFF, TiffPageTotal),
    EXIF_FIELD(ioTIFF, ExifMake),
    EXIF_FIELD(ioTIFF, ExifModel),
    EXIF_FIELD(ioTIFF, ExifDateTime),
    // GIF
    FIELD(ioGIF, GifVersion),
    FIELD(ioGIF, GifScreenWidth),
    FIELD(ioGIF, GifScreenHeight),
    FIELD(ioGIF, GifLeft),
    FIELD(ioGIF, GifTop),
    FIELD(ioGIF, GifDelay),
    FIELD(ioGIF, GifInterlaced),
    FIELD(ioGIF, GifTransparent),
    FIELD_IF(ioGIF, GifTransparentColor, p.GifTransparent),
    FIELD(ioGIF, GifBackground),
    FIELD(ioGIF, GifDisposal),
    FIELD_IF_ANY(ioGIF, GifComments),
    // JPEG
    FIELD(ioJPEG, JpegColorSpace),
    FIELD(ioJPEG, JpegProgressive),
    FIELD(ioJPEG, JpegOriginalWidth),
    FIELD(ioJPEG, JpegOriginalHeight),
    ROW(ioJPEG, JpegMarkers, Int(p.JpegMarkers.Count())),
    ROW_IF(ioJPEG, JpegMarkerList, MarkerList(p), p.JpegMarkers.Count() > 0),
    ROW_IF(ioJPEG, IptcRecords, Int(p.IptcInfo.Count()), p.IptcInfo.Count() > 0),
    FIELD(ioJPEG, ExifPresent),
    EXIF_FIELD(ioJPEG, ExifMake),
    EXIF_FIELD(ioJPEG, ExifModel),
    EXIF_FIELD(ioJPEG, ExifDateTime),
    EXIF_FIELD(ioJPEG, ExifDateTimeOriginal),
    EXIF_ROW(ioJPEG, ExifOrientation, Show(p.ExifOrientation())),
    EXIF_FIELD(ioJPEG, ExifExposureTime),
    EXIF_FIELD(ioJPEG, ExifFNumber),
    EXIF_ROW(ioJPEG, ExifIsoSpeedRatings, Show(p.ExifIsoSpeedRatings[0])),
    EXIF_FIELD(ioJPEG, ExifFocalLength),
    EXIF_FIELD(ioJPEG, ExifImageWidth),
    EXIF_FIELD(ioJPEG, ExifImageHeight),
    // PCX, BMP, ICO, CUR
    FIELD(ioPCX, PcxVersion),
    FIELD(ioPCX, PcxCompression),
    FIELD(ioBMP, BmpVersion),
    FIELD(ioBMP, BmpCompression),
    ROW(ioICO, IcoSizes, IconSizes(p)),
    FIELD(ioCUR, CurHotSpotX),
    FIELD(ioCUR, CurHotSpotY),
    // PNG
    FIELD(ioPNG, PngInterlaced),
    FIELD(ioPNG, PngBackground),
    // TGA
    FIELD(ioTGA, TgaCompressed),
    FIELD(ioTGA, TgaXPos),
    FIELD(ioTGA, TgaYPos),
    FIELD_IF_ANY(ioTGA, TgaDescriptor),
    FIELD_IF_ANY(ioTGA, TgaAuthor),
    FIELD_IF_ANY(ioTGA, TgaImageName),
    FIELD(ioTGA, TgaAspectRatio),
    FIELD(ioTGA, TgaGamma),
    FIELD(ioTGA, TgaGrayLevel),
    FIELD(ioTGA, TgaBackground),
    // PNM
    FIELD_IF_ANY(ioPXM, PnmComments),
    // JPEG 2000
    FIELD(ioJP2, J2kColorSpace),
    FIELD(ioJ2K, J2kColorSpace),
    // WebP
    FIELD(ioWEBP, WebpLossless),
    FIELD(ioWEBP, WebpDelay),
    FIELD(ioWEBP, WebpLoopCount),
    // AVIF and HEIC
    FIELD(ioAVIF, HeifBitDepth),
    FIELD(ioHEIC, HeifBitDepth),
    // JPEG XL
    FIELD(ioJXL, JxlBitDepth),
    FIELD(ioJXL, JxlDelay),
    // camera RAW
    FIELD(ioRAW, RawPreviewWidth),
    FIELD(ioRAW, RawPreviewHeight),
    FIELD(ioRAW, RawPreviewShown),
    EXIF_FIELD(ioRAW, ExifMake),
    EXIF_FIELD(ioRAW, ExifModel),
    EXIF_FIELD(ioRAW, ExifDateTimeOriginal),
    EXIF_FIELD(ioRAW, ExifExposureTime),
    EXIF_FIELD(ioRAW, ExifFNumber),
    EXIF_ROW(ioRAW, ExifIsoSpeedRatings, Int(p.ExifIsoSpeedRatings[0])),
    EXIF_FIELD(ioRAW, ExifFocalLength),
    // the Exif block of WebP, AVIF, HEIC and JPEG XL files
    EXIF_FIELD(ioWEBP, ExifMake),
    EXIF_FIELD(ioWEBP, ExifModel),
    EXIF_FIELD(ioWEBP, ExifDateTimeOriginal),
    EXIF_FIELD(ioAVIF, ExifMake),
    EXIF_FIELD(ioAVIF, ExifModel),
    EXIF_FIELD(ioAVIF, ExifDateTimeOriginal),
    EXIF_FIELD(ioHEIC, ExifMake),
    EXIF_FIELD(ioHEIC, ExifModel),
    EXIF_FIELD(ioHEIC, ExifDateTimeOriginal),
    EXIF_FIELD(ioJXL, ExifMake),
    EXIF_FIELD(ioJXL, ExifModel),
    EXIF_FIELD(ioJXL, ExifDateTimeOriginal),
};

#undef ROW
#undef ROW_IF
#undef FIELD
#undef FIELD_IF
#undef FIELD_IF_ANY
#undef EXIF_ROW
#undef EXIF_FIELD

struct TFrameCount {
  int FileType;
  int (*Get)(const TIOParamsVals& params);
};

// The first row with the file type wins, and a type without a row is reported as having no count.
// AVIF and HEIC read the same field.
const TFrameCount kFrameCounts[] = {
    {ioGIF, [](const TIOParamsVals& p) { return p.GifImageCount; }},
    {ioTIFF, [](const TIOParamsVals& p) { return p.TiffImageCount; }},
    {ioAVI, [](const TIOParamsVals& p) { return p.AviFrameCount; }},
    {ioWEBP, [](const TIOParamsVals& p) { return p.WebpImageCount; }},
    {ioAVIF, [](const TIOParamsVals& p) { return p.HeifImageCount; }},
    {ioHEIC, [](const TIOParamsVals& p) { return p.HeifImageCount; }},
    {ioJXL, [](const TIOParamsVals& p) { return p.JxlImageCount; }},
};

}  // namespace

// The pointers lead into kInfoFields, which lasts for the whole program, so the caller frees
// nothing. Rows are returned without running their Shown test; the caller has to do that with its
// own record. A type without rows gives an empty list.
std::vector<const TInfoField*> InfoFieldsFor(int fileType) {
  std::vector<const TInfoField*> rows;
  for (const TInfoField& row : kInfoFields)
    if (row.FileType == fileType) rows.push_back(&row);
  return rows;
}

// The type is taken from the record itself, so FileType must be set before the call.
int FrameCountOf(const TIOParamsVals& params) {
  for (const TFrameCount& row : kFrameCounts)
    if (row.FileType == params.FileType) return row.Get(params);
  return -1;
}

}  // namespace velmora::cli
