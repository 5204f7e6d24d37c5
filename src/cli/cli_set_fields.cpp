// `velmora-cli convert --set Field=Value`: the scalar fields of the parameters record by
// name, each with the parser of its type.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "cli/cli_fields.h"

namespace velmora::cli {

namespace {

bool ParseLong(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseInt(const std::string& t, int* out) {
  long long v = 0;
  if (!ParseLong(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), &v))
    return false;
  *out = int(v);
  return true;
}

bool ParseByte(const std::string& t, uint8_t* out) {
  long long v = 0;
  if (!ParseLong(t, 0, 255, &v)) return false;
  *out = uint8_t(v);
  return true;
}

bool ParseBool(const std::string& t, bool* out) {
  if (t == "1" || t == "true") return *out = true, true;
  if (t == "0" || t == "false") return *out = false, true;
  return false;
}

bool ParseReal(const std::string& t, double* out) {
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseText(const std::string& t, std::string* out) {
  *out = t;
  return true;
}

// "#RRGGBB" or "R,G,B".
bool ParseColour(const std::string& t, TIEBgr* out) {
  if (t.size() == 7 && t[0] == '#') {
    long long v = 0;
    char* end = nullptr;
    v = std::strtoll(t.c_str() + 1, &end, 16);
    if (*end != '\0') return false;
    *out = MakeBgr(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    return true;
  }
  uint8_t rgb[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = i < 2 ? t.find(',', start) : t.size();
    if (comma == std::string::npos) return false;
    if (!ParseByte(t.substr(start, comma - start), &rgb[i])) return false;
    start = comma + 1;
  }
  *out = MakeBgr(rgb[0], rgb[1], rgb[2]);
  return true;
}

struct TSetter {
  const char* Name;
  const char* Kind;  // for the error text
  bool (*Set)(TIOParamsVals& params, const std::string& value);
};

#define FIELD(parser, kind, name) \
  {#name, kind, [](TIOParamsVals& p, const std::string& v) { return parser(v, &p.name); }}
#define INT(name) FIELD(ParseInt, "an integer", name)
#define BYTE(name) FIELD(ParseByte, "an integer 0..255", name)
#define BOOL(name) FIELD(ParseBool, "0, 1, true or false", name)
#define REAL(name) FIELD(ParseReal, "a number", name)
#define TEXT(name) FIELD(ParseText, "text", name)
#define COLOUR(name) FIELD(ParseColour, "#RRGGBB or R,G,B", name)
#define VIA(name, setter)                                             \
  {#name, "an integer", [](TIOParamsVals& p, const std::string& v) { \
     int x = 0;                                                       \
     if (!ParseInt(v, &x)) return false;                              \
     p.setter(x);                                                     \
     return true;                                                     \
   }}

const TSetter kSetters[] = {
    INT(BitsPerSample), INT(SamplesPerPixel), INT(Width), INT(Height),
    VIA(DpiX, SetDpiX), VIA(DpiY, SetDpiY),
    // TIFF
    BYTE(TiffCompression), INT(TiffImageIndex), BYTE(TiffPhotometric), INT(TiffPlanarConfig),
    INT(TiffXPos), INT(TiffYPos), TEXT(TiffDocumentName), TEXT(TiffImageDescription),
    TEXT(TiffPageName), INT(TiffPageNumber), INT(TiffPageTotal),
    VIA(TiffOrientation, SetTiffOrientation), BOOL(TiffAdjustOrientation), INT(TiffJpegQuality),
    BYTE(TiffJpegColorSpace),
    // GIF
    TEXT(GifVersion), INT(GifImageIndex), INT(GifLeft), INT(GifTop), INT(GifDelay),
    BOOL(GifTransparent), COLOUR(GifTransparentColor), BOOL(GifInterlaced),
    INT(GifScreenWidth), INT(GifScreenHeight), COLOUR(GifBackground), INT(GifAspect),
    BYTE(GifDisposal),
    // JPEG
    BYTE(JpegColorSpace), INT(JpegQuality), BYTE(JpegDctMethod), BOOL(JpegOptimalHuffman),
    INT(JpegSmoothing), BOOL(JpegProgressive), BYTE(JpegScale),
    // JPEG 2000
    BYTE(J2kColorSpace), REAL(J2kRate), BYTE(J2kScalableBy),
    // PCX, BMP, ICO, CUR
    INT(PcxVersion), BYTE(PcxCompression), BYTE(BmpVersion), BYTE(BmpCompression),
    INT(IcoImageIndex), COLOUR(IcoBackground), INT(CurImageIndex), INT(CurHotSpotX),
    INT(CurHotSpotY), COLOUR(CurBackground),
    // PNG
    BOOL(PngInterlaced), COLOUR(PngBackground), BYTE(PngFilter), INT(PngCompression),
    // TGA
    INT(TgaXPos), INT(TgaYPos), BOOL(TgaCompressed), TEXT(TgaDescriptor), TEXT(TgaAuthor),
    REAL(TgaDate), TEXT(TgaImageName), COLOUR(TgaBackground), REAL(TgaAspectRatio),
    REAL(TgaGamma), BOOL(TgaGrayLevel),
    // PostScript, PDF
    INT(PsPaperWidth), INT(PsPaperHeight), BYTE(PsCompression), TEXT(PsTitle),
    INT(PdfPaperWidth), INT(PdfPaperHeight), BYTE(PdfCompression), TEXT(PdfTitle),
    TEXT(PdfAuthor), TEXT(PdfSubject), TEXT(PdfKeywords), TEXT(PdfCreator), TEXT(PdfProducer),
    // Exif texts written back by the JPEG and TIFF writers
    TEXT(ExifImageDescription), TEXT(ExifMake), TEXT(ExifModel), TEXT(ExifSoftware),
    TEXT(ExifDateTime), TEXT(ExifRightsNotice), TEXT(ExifUserComment),
};

#undef FIELD
#undef INT
#undef BYTE
#undef BOOL
#undef REAL
#undef TEXT
#undef COLOUR
#undef VIA

}  // namespace

bool SetField(TIOParamsVals& params, const std::string& name, const std::string& value,
              std::string* error) {
  for (const TSetter& s : kSetters) {
    if (name != s.Name) continue;
    if (s.Set(params, value)) return true;
    *error = "bad value \"" + value + "\" for " + name + " (expected " + s.Kind + ")";
    return false;
  }
  *error = "unknown field \"" + name + "\"";
  return false;
}

}  // namespace velmora::cli
