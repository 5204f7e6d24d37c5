// What `velmora-cli info` prints of each format's own fields. Each codec adds its rows.
#include <cstdio>
#include <iterator>

#include "cli/cli_fields.h"
#include "imageio/pictureio.h"

namespace velmora::cli {

namespace {

TInfoValue Int(long long v) { return {std::to_string(v), false}; }
TInfoValue Bool(bool v) { return {v ? "true" : "false", false}; }
TInfoValue Text(const std::string& v) { return {v, true}; }
TInfoValue Real(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return {buf, false};
}
TInfoValue Colour(TIEBgr c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return {buf, true};
}
TInfoValue Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (size_t i = 0; i < lines.size(); ++i) all += (i ? "\n" : "") + lines[i];
  return {all, true};
}

// The icon directory as "WxH/bits" per entry (a 0 side means 256).
TInfoValue IconSizes(const TIOParamsVals& p) {
  std::string all;
  for (size_t i = 0; i < p.IcoSizes.size(); ++i) {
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
    all += m.Code == 0xFE ? std::string("COM") : "APP" + std::to_string(int(m.Code) - 0xE0);
    all += ' ' + std::to_string(m.Length());
  }
  return {all, true};
}

bool HasExif(const TIOParamsVals& p) { return p.ExifPresent; }
bool HasText(const std::string& s) { return !s.empty(); }

#define ROW(type, name, expr) {type, #name, [](const TIOParamsVals& p) { return expr; }, nullptr}
#define ROW_IF(type, name, expr, cond) \
  {type, #name, [](const TIOParamsVals& p) { return expr; }, [](const TIOParamsVals& p) { return bool(cond); }}
#define EXIF_ROW(type, name, expr) \
  {type, #name, [](const TIOParamsVals& p) { return expr; }, HasExif}

const TInfoField kInfoFields[] = {
    // TIFF
    ROW(ioTIFF, TiffCompression, Int(p.TiffCompression)),
    ROW(ioTIFF, TiffPhotometric, Int(p.TiffPhotometric)),
    ROW(ioTIFF, TiffPlanarConfig, Int(p.TiffPlanarConfig)),
    ROW(ioTIFF, TiffOrientation, Int(p.TiffOrientation())),
    ROW(ioTIFF, TiffXPos, Int(p.TiffXPos)),
    ROW(ioTIFF, TiffYPos, Int(p.TiffYPos)),
    ROW_IF(ioTIFF, TiffDocumentName, Text(p.TiffDocumentName), HasText(p.TiffDocumentName)),
    ROW_IF(ioTIFF, TiffImageDescription, Text(p.TiffImageDescription),
           HasText(p.TiffImageDescription)),
    ROW_IF(ioTIFF, TiffPageName, Text(p.TiffPageName), HasText(p.TiffPageName)),
    ROW(ioTIFF, TiffPageNumber, Int(p.TiffPageNumber)),
    ROW(ioTIFF, TiffPageTotal, Int(p.TiffPageTotal)),
    EXIF_ROW(ioTIFF, ExifMake, Text(p.ExifMake)),
    EXIF_ROW(ioTIFF, ExifModel, Text(p.ExifModel)),
    EXIF_ROW(ioTIFF, ExifDateTime, Text(p.ExifDateTime)),
    // GIF
    ROW(ioGIF, GifVersion, Text(p.GifVersion)),
    ROW(ioGIF, GifScreenWidth, Int(p.GifScreenWidth)),
    ROW(ioGIF, GifScreenHeight, Int(p.GifScreenHeight)),
    ROW(ioGIF, GifLeft, Int(p.GifLeft)),
    ROW(ioGIF, GifTop, Int(p.GifTop)),
    ROW(ioGIF, GifDelay, Int(p.GifDelay)),
    ROW(ioGIF, GifInterlaced, Bool(p.GifInterlaced)),
    ROW(ioGIF, GifTransparent, Bool(p.GifTransparent)),
    ROW_IF(ioGIF, GifTransparentColor, Colour(p.GifTransparentColor), p.GifTransparent),
    ROW(ioGIF, GifBackground, Colour(p.GifBackground)),
    ROW(ioGIF, GifDisposal, Int(p.GifDisposal)),
    ROW_IF(ioGIF, GifComments, Lines(p.GifComments), !p.GifComments.empty()),
    // JPEG
    ROW(ioJPEG, JpegColorSpace, Int(p.JpegColorSpace)),
    ROW(ioJPEG, JpegProgressive, Bool(p.JpegProgressive)),
    ROW(ioJPEG, JpegOriginalWidth, Int(p.JpegOriginalWidth)),
    ROW(ioJPEG, JpegOriginalHeight, Int(p.JpegOriginalHeight)),
    ROW(ioJPEG, JpegMarkers, Int(p.JpegMarkers.Count())),
    ROW_IF(ioJPEG, JpegMarkerList, MarkerList(p), p.JpegMarkers.Count() > 0),
    ROW_IF(ioJPEG, IptcRecords, Int(p.IptcInfo.Count()), p.IptcInfo.Count() > 0),
    ROW(ioJPEG, ExifPresent, Bool(p.ExifPresent)),
    EXIF_ROW(ioJPEG, ExifMake, Text(p.ExifMake)),
    EXIF_ROW(ioJPEG, ExifModel, Text(p.ExifModel)),
    EXIF_ROW(ioJPEG, ExifDateTime, Text(p.ExifDateTime)),
    EXIF_ROW(ioJPEG, ExifDateTimeOriginal, Text(p.ExifDateTimeOriginal)),
    EXIF_ROW(ioJPEG, ExifOrientation, Int(p.ExifOrientation())),
    EXIF_ROW(ioJPEG, ExifExposureTime, Real(p.ExifExposureTime)),
    EXIF_ROW(ioJPEG, ExifFNumber, Real(p.ExifFNumber)),
    EXIF_ROW(ioJPEG, ExifIsoSpeedRatings, Int(p.ExifIsoSpeedRatings[0])),
    EXIF_ROW(ioJPEG, ExifFocalLength, Real(p.ExifFocalLength)),
    EXIF_ROW(ioJPEG, ExifImageWidth, Int(p.ExifImageWidth)),
    EXIF_ROW(ioJPEG, ExifImageHeight, Int(p.ExifImageHeight)),
    // PCX, BMP, ICO, CUR
    ROW(ioPCX, PcxVersion, Int(p.PcxVersion)),
    ROW(ioPCX, PcxCompression, Int(p.PcxCompression)),
    ROW(ioBMP, BmpVersion, Int(p.BmpVersion)),
    ROW(ioBMP, BmpCompression, Int(p.BmpCompression)),
    ROW(ioICO, IcoSizes, IconSizes(p)),
    ROW(ioCUR, CurHotSpotX, Int(p.CurHotSpotX)),
    ROW(ioCUR, CurHotSpotY, Int(p.CurHotSpotY)),
    // PNG
    ROW(ioPNG, PngInterlaced, Bool(p.PngInterlaced)),
    ROW(ioPNG, PngBackground, Colour(p.PngBackground)),
    // TGA
    ROW(ioTGA, TgaCompressed, Bool(p.TgaCompressed)),
    ROW(ioTGA, TgaXPos, Int(p.TgaXPos)),
    ROW(ioTGA, TgaYPos, Int(p.TgaYPos)),
    ROW_IF(ioTGA, TgaDescriptor, Text(p.TgaDescriptor), HasText(p.TgaDescriptor)),
    ROW_IF(ioTGA, TgaAuthor, Text(p.TgaAuthor), HasText(p.TgaAuthor)),
    ROW_IF(ioTGA, TgaImageName, Text(p.TgaImageName), HasText(p.TgaImageName)),
    ROW(ioTGA, TgaAspectRatio, Real(p.TgaAspectRatio)),
    ROW(ioTGA, TgaGamma, Real(p.TgaGamma)),
    ROW(ioTGA, TgaGrayLevel, Bool(p.TgaGrayLevel)),
    ROW(ioTGA, TgaBackground, Colour(p.TgaBackground)),
    // PNM
    ROW_IF(ioPXM, PnmComments, Lines(p.PnmComments), !p.PnmComments.empty()),
    // JPEG 2000
    ROW(ioJP2, J2kColorSpace, Int(p.J2kColorSpace)),
    ROW(ioJ2K, J2kColorSpace, Int(p.J2kColorSpace)),
};

#undef ROW
#undef ROW_IF
#undef EXIF_ROW

struct TFrameCount {
  int FileType;
  int (*Get)(const TIOParamsVals& params);
};

const TFrameCount kFrameCounts[] = {
    {ioGIF, [](const TIOParamsVals& p) { return p.GifImageCount; }},
    {ioTIFF, [](const TIOParamsVals& p) { return p.TiffImageCount; }},
    {ioAVI, [](const TIOParamsVals& p) { return p.AviFrameCount; }},
};

}  // namespace

std::vector<const TInfoField*> InfoFieldsFor(int fileType) {
  std::vector<const TInfoField*> rows;
  for (const TInfoField& row : kInfoFields)
    if (row.FileType == fileType) rows.push_back(&row);
  return rows;
}

int FrameCountOf(const TIOParamsVals& params) {
  for (const TFrameCount& row : kFrameCounts)
    if (row.FileType == params.FileType) return row.Get(params);
  return -1;
}

}  // namespace velmora::cli
