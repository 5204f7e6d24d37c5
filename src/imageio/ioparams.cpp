#include "imageio/ioparams.h"

#include <cmath>
#include <ctime>

#include "raster/iebitmap.h"
#include "imageio/pictureio.h"

namespace velmora {

namespace {

int g_defaultDpiX = 300;
int g_defaultDpiY = 300;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// Today's local date as days since 1899-12-30, the epoch of platform dates.
double TodayAsPlatformDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  constexpr int64_t kDaysFrom1899To1970 = 25569;
  return double(DaysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1),
                              unsigned(local.tm_mday)) +
                kDaysFrom1899To1970);
}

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

constexpr const char* kTiffSuffixes[] = {" Uncompressed", " Huffman",     " Group 3 Fax",
                                         " Group 3 Fax 2D", " Group 4 Fax", " LZW",
                                         " Jpeg v.5",     " Jpeg",        " PackBits RLE"};
constexpr const char* kJpegSuffixes[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
constexpr const char* kBmpSuffixes[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"};
constexpr const char* kJ2kSuffixes[] = {" Gray level", " RGB", " YCbCr"};

const char* Pick(const char* const* texts, int count, int index) {
  return (index >= 0 && index < count) ? texts[index] : "";
}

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
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Code == code) return int(i);
  return -1;
}

void TIEMarkerList::Replace(int index, uint8_t code, std::vector<uint8_t> data) {
  if (index < 0 || index >= Count()) return;
  items_[size_t(index)] = TIEMarker{code, std::move(data)};
}

void TIEMarkerList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

// --- process-wide resolution ------------------------------------------------------

int DefaultDpiX() { return g_defaultDpiX; }
int DefaultDpiY() { return g_defaultDpiY; }
void SetDefaultDpi(int dpiX, int dpiY) {
  g_defaultDpiX = dpiX;
  g_defaultDpiY = dpiY;
}

// --- TIOParamsVals ------------------------------------------------------------------

TIOParamsVals::TIOParamsVals(TIEParamsOwner* owner) : Owner(owner) { SetDefaults(); }

TIOParamsVals::~TIOParamsVals() = default;

void TIOParamsVals::SetDpiX(double dpi) { SetDpiX(int(std::lround(dpi))); }
void TIOParamsVals::SetDpiY(double dpi) { SetDpiY(int(std::lround(dpi))); }

void TIOParamsVals::ClearExif() {
  ExifPresent = false;
  ExifThumbnail.reset();
  ExifImageDescription.clear();
  ExifMake.clear();
  ExifModel.clear();
  ExifXResolution = 0;
  ExifYResolution = 0;
  ExifResolutionUnit = 0;
  ExifSoftware.clear();
  ExifDateTime.clear();
  ExifWhitePoint = {};
  ExifPrimaryChromaticities = {};
  ExifYCbCrCoefficients = {};
  ExifYCbCrPositioning = 0;
  ExifReferenceBlackWhite = {};
  ExifRightsNotice.clear();
  ExifExposureTime = 0;
  ExifFNumber = 0;
  ExifExposureProgram = 0;
  ExifIsoSpeedRatings = {};
  ExifVersion.clear();
  ExifDateTimeOriginal.clear();
  ExifDateTimeDigitized.clear();
  ExifCompressedBitsPerPixel = 0;
  ExifShutterSpeedValue = 0;
  ExifApertureValue = 0;
  ExifBrightnessValue = 0;
  ExifExposureBiasValue = 0;
  ExifMaxApertureValue = 0;
  ExifSubjectDistance = 0;
  ExifMeteringMode = 0;
  ExifLightSource = 0;
  ExifFlash = 0;
  ExifFocalLength = 0;
  ExifSubsecTime.clear();
  ExifSubsecTimeOriginal.clear();
  ExifSubsecTimeDigitized.clear();
  ExifFlashPixVersion.clear();
  ExifColorSpace = 0;
  ExifImageWidth = 0;
  ExifImageHeight = 0;
  ExifRelatedSoundFile.clear();
  ExifFocalPlaneXResolution = 0;
  ExifFocalPlaneYResolution = 0;
  ExifFocalPlaneResolutionUnit = 0;
  ExifExposureIndex = 0;
  ExifSensingMethod = 0;
  ExifFileSource = 0;
  ExifSceneType = 0;
  ExifUserCommentCode.clear();
  ExifUserComment.clear();
}

void TIOParamsVals::SetDefaults() {
  // common
  BitsPerSample = 8;
  SamplesPerPixel = 3;
  int w = 0, h = 0;
  if (Owner && Owner->AttachedBitmapSize(w, h)) {
    Width = w;
    Height = h;
  }
  ClearExif();  // before the resolution, which the Exif group mirrors
  int dx = 0, dy = 0;
  if (Owner && Owner->AttachedViewDpi(dx, dy)) {
    SetDpiX(dx);
    SetDpiY(dy);
  } else {
    ExifXResolution = dpiX_;
    ExifYResolution = dpiY_;
  }
  FileType = 0;
  FileName.clear();
  FreeColorMap();

  const TIELzwHooks& hooks = DefaultLzwHooks();

  // TIFF
  TiffCompression = 0;
  TiffImageIndex = 0;
  TiffPhotometric = 2;
  TiffPlanarConfig = 1;
  TiffXPos = TiffYPos = 0;
  TiffDocumentName.clear();
  TiffImageDescription.clear();
  TiffPageName.clear();
  TiffPageNumber = TiffPageTotal = 0;
  orientation_ = 1;
  TiffLzwDecodeHook = hooks.TiffDecode;
  TiffLzwEncodeHook = hooks.TiffEncode;
  TiffAdjustOrientation = false;
  TiffJpegQuality = 80;
  TiffJpegColorSpace = 2;
  TiffImageCount = 0;
  TiffAnnotations.Clear();

  // GIF
  GifVersion = "GIF89a";
  GifImageIndex = 0;
  GifLeft = GifTop = 0;
  GifDelay = 0;
  GifTransparent = false;
  GifTransparentColor = TIEBgr{};
  GifInterlaced = false;
  GifScreenWidth = GifScreenHeight = 0;
  GifBackground = TIEBgr{};
  GifAspect = 0;
  GifComments.clear();
  GifDisposal = 0;
  GifLzwDecodeHook = hooks.GifDecode;
  GifLzwEncodeHook = hooks.GifEncode;
  GifImageCount = 0;

  // JPEG
  JpegColorSpace = 2;
  JpegQuality = 80;
  JpegDctMethod = 0;
  JpegOptimalHuffman = false;
  JpegSmoothing = 0;
  JpegProgressive = false;
  JpegScale = 1;
  JpegMarkers.Clear();
  JpegScaleUsed = 1;
  JpegWarningTotal = 0;
  JpegWarningCode = 0;
  JpegOriginalWidth = JpegOriginalHeight = 0;

  // JPEG 2000
  J2kColorSpace = 1;
  J2kRate = 1.0;
  J2kScalableBy = 0;

  // PCX, BMP, ICO, CUR
  PcxVersion = 5;
  PcxCompression = 1;
  BmpVersion = 1;
  BmpCompression = 0;
  IcoImageIndex = 0;
  IcoBackground = TIEBgr{255, 255, 255};
  CurImageIndex = 0;
  CurHotSpotX = CurHotSpotY = 0;
  CurBackground = TIEBgr{255, 255, 255};
  IcoSizes = {};
  IcoSizes[0] = IcoSize{64, 64};
  IcoBitCounts = {};
  IcoBitCounts[0] = 8;

  // PNG
  PngInterlaced = false;
  PngBackground = TIEBgr{};
  PngFilter = 0;
  PngCompression = 5;

  // TGA
  TgaXPos = TgaYPos = 0;
  TgaCompressed = true;
  TgaDescriptor.clear();
  TgaAuthor.clear();
  TgaDate = TodayAsPlatformDate();
  TgaImageName.clear();
  TgaBackground = TIEBgr{};
  TgaAspectRatio = 1.0;
  TgaGamma = 2.2;
  TgaGrayLevel = false;

  // other groups
  IptcInfo.Clear();
  PnmComments.clear();
  AviFrameCount = 0;
  AviFrameDelay = 0;
  PsPaperWidth = 595;
  PsPaperHeight = 842;
  PsCompression = 1;
  PsTitle = "No Title";
  PdfPaperWidth = 595;
  PdfPaperHeight = 842;
  PdfCompression = 2;
  PdfTitle.clear();
  PdfAuthor.clear();
  PdfSubject.clear();
  PdfKeywords.clear();
  PdfCreator.clear();
  PdfProducer.clear();
}

void TIOParamsVals::ResetForRead() {
  IptcInfo.Clear();
  TiffAnnotations.Clear();
  JpegMarkers.Clear();
  ClearExif();
  // The resolution pair stays coupled, like the orientation.
  ExifXResolution = dpiX_;
  ExifYResolution = dpiY_;
  GifComments.clear();
  PnmComments.clear();
  TiffDocumentName.clear();
  TiffImageDescription.clear();
  TiffPageName.clear();
  TgaDescriptor.clear();
  TgaAuthor.clear();
  TgaImageName.clear();
}

void TIOParamsVals::Assign(const TIOParamsVals& o) {
  if (&o == this) return;
  // Owner stays: it names the component this record belongs to.
  BitsPerSample = o.BitsPerSample;
  SamplesPerPixel = o.SamplesPerPixel;
  Width = o.Width;
  Height = o.Height;
  dpiX_ = o.dpiX_;
  dpiY_ = o.dpiY_;
  FileType = o.FileType;
  FileName = o.FileName;
  ColorMap = o.ColorMap;

  TiffCompression = o.TiffCompression;
  TiffImageIndex = o.TiffImageIndex;
  TiffPhotometric = o.TiffPhotometric;
  TiffPlanarConfig = o.TiffPlanarConfig;
  TiffXPos = o.TiffXPos;
  TiffYPos = o.TiffYPos;
  TiffDocumentName = o.TiffDocumentName;
  TiffImageDescription = o.TiffImageDescription;
  TiffPageName = o.TiffPageName;
  TiffPageNumber = o.TiffPageNumber;
  TiffPageTotal = o.TiffPageTotal;
  orientation_ = o.orientation_;
  TiffLzwDecodeHook = o.TiffLzwDecodeHook;
  TiffLzwEncodeHook = o.TiffLzwEncodeHook;
  TiffAdjustOrientation = o.TiffAdjustOrientation;
  TiffJpegQuality = o.TiffJpegQuality;
  TiffJpegColorSpace = o.TiffJpegColorSpace;
  TiffImageCount = o.TiffImageCount;
  TiffAnnotations = o.TiffAnnotations;

  GifVersion = o.GifVersion;
  GifImageIndex = o.GifImageIndex;
  GifLeft = o.GifLeft;
  GifTop = o.GifTop;
  GifDelay = o.GifDelay;
  GifTransparent = o.GifTransparent;
  GifTransparentColor = o.GifTransparentColor;
  GifInterlaced = o.GifInterlaced;
  GifScreenWidth = o.GifScreenWidth;
  GifScreenHeight = o.GifScreenHeight;
  GifBackground = o.GifBackground;
  GifAspect = o.GifAspect;
  GifComments = o.GifComments;
  GifDisposal = o.GifDisposal;
  GifLzwDecodeHook = o.GifLzwDecodeHook;
  GifLzwEncodeHook = o.GifLzwEncodeHook;
  GifImageCount = o.GifImageCount;

  JpegColorSpace = o.JpegColorSpace;
  JpegQuality = o.JpegQuality;
  JpegDctMethod = o.JpegDctMethod;
  JpegOptimalHuffman = o.JpegOptimalHuffman;
  JpegSmoothing = o.JpegSmoothing;
  JpegProgressive = o.JpegProgressive;
  JpegScale = o.JpegScale;
  JpegMarkers = o.JpegMarkers;
  JpegScaleUsed = o.JpegScaleUsed;
  JpegWarningTotal = o.JpegWarningTotal;
  JpegWarningCode = o.JpegWarningCode;
  JpegOriginalWidth = o.JpegOriginalWidth;
  JpegOriginalHeight = o.JpegOriginalHeight;

  J2kColorSpace = o.J2kColorSpace;
  J2kRate = o.J2kRate;
  J2kScalableBy = o.J2kScalableBy;

  PcxVersion = o.PcxVersion;
  PcxCompression = o.PcxCompression;
  BmpVersion = o.BmpVersion;
  BmpCompression = o.BmpCompression;
  IcoImageIndex = o.IcoImageIndex;
  IcoBackground = o.IcoBackground;
  CurImageIndex = o.CurImageIndex;
  CurHotSpotX = o.CurHotSpotX;
  CurHotSpotY = o.CurHotSpotY;
  CurBackground = o.CurBackground;
  IcoSizes = o.IcoSizes;
  IcoBitCounts = o.IcoBitCounts;

  PngInterlaced = o.PngInterlaced;
  PngBackground = o.PngBackground;
  PngFilter = o.PngFilter;
  PngCompression = o.PngCompression;

  TgaXPos = o.TgaXPos;
  TgaYPos = o.TgaYPos;
  TgaCompressed = o.TgaCompressed;
  TgaDescriptor = o.TgaDescriptor;
  TgaAuthor = o.TgaAuthor;
  TgaDate = o.TgaDate;
  TgaImageName = o.TgaImageName;
  TgaBackground = o.TgaBackground;
  TgaAspectRatio = o.TgaAspectRatio;
  TgaGamma = o.TgaGamma;
  TgaGrayLevel = o.TgaGrayLevel;

  IptcInfo = o.IptcInfo;
  PnmComments = o.PnmComments;
  AviFrameCount = o.AviFrameCount;
  AviFrameDelay = o.AviFrameDelay;
  PsPaperWidth = o.PsPaperWidth;
  PsPaperHeight = o.PsPaperHeight;
  PsCompression = o.PsCompression;
  PsTitle = o.PsTitle;
  PdfPaperWidth = o.PdfPaperWidth;
  PdfPaperHeight = o.PdfPaperHeight;
  PdfCompression = o.PdfCompression;
  PdfTitle = o.PdfTitle;
  PdfAuthor = o.PdfAuthor;
  PdfSubject = o.PdfSubject;
  PdfKeywords = o.PdfKeywords;
  PdfCreator = o.PdfCreator;
  PdfProducer = o.PdfProducer;

  ExifPresent = o.ExifPresent;
  ExifThumbnail = CopyBitmap(o.ExifThumbnail);
  ExifImageDescription = o.ExifImageDescription;
  ExifMake = o.ExifMake;
  ExifModel = o.ExifModel;
  ExifXResolution = o.ExifXResolution;
  ExifYResolution = o.ExifYResolution;
  ExifResolutionUnit = o.ExifResolutionUnit;
  ExifSoftware = o.ExifSoftware;
  ExifDateTime = o.ExifDateTime;
  ExifWhitePoint = o.ExifWhitePoint;
  ExifPrimaryChromaticities = o.ExifPrimaryChromaticities;
  ExifYCbCrCoefficients = o.ExifYCbCrCoefficients;
  ExifYCbCrPositioning = o.ExifYCbCrPositioning;
  ExifReferenceBlackWhite = o.ExifReferenceBlackWhite;
  ExifRightsNotice = o.ExifRightsNotice;
  ExifExposureTime = o.ExifExposureTime;
  ExifFNumber = o.ExifFNumber;
  ExifExposureProgram = o.ExifExposureProgram;
  ExifIsoSpeedRatings = o.ExifIsoSpeedRatings;
  ExifVersion = o.ExifVersion;
  ExifDateTimeOriginal = o.ExifDateTimeOriginal;
  ExifDateTimeDigitized = o.ExifDateTimeDigitized;
  ExifCompressedBitsPerPixel = o.ExifCompressedBitsPerPixel;
  ExifShutterSpeedValue = o.ExifShutterSpeedValue;
  ExifApertureValue = o.ExifApertureValue;
  ExifBrightnessValue = o.ExifBrightnessValue;
  ExifExposureBiasValue = o.ExifExposureBiasValue;
  ExifMaxApertureValue = o.ExifMaxApertureValue;
  ExifSubjectDistance = o.ExifSubjectDistance;
  ExifMeteringMode = o.ExifMeteringMode;
  ExifLightSource = o.ExifLightSource;
  ExifFlash = o.ExifFlash;
  ExifFocalLength = o.ExifFocalLength;
  ExifSubsecTime = o.ExifSubsecTime;
  ExifSubsecTimeOriginal = o.ExifSubsecTimeOriginal;
  ExifSubsecTimeDigitized = o.ExifSubsecTimeDigitized;
  ExifFlashPixVersion = o.ExifFlashPixVersion;
  ExifColorSpace = o.ExifColorSpace;
  ExifImageWidth = o.ExifImageWidth;
  ExifImageHeight = o.ExifImageHeight;
  ExifRelatedSoundFile = o.ExifRelatedSoundFile;
  ExifFocalPlaneXResolution = o.ExifFocalPlaneXResolution;
  ExifFocalPlaneYResolution = o.ExifFocalPlaneYResolution;
  ExifFocalPlaneResolutionUnit = o.ExifFocalPlaneResolutionUnit;
  ExifExposureIndex = o.ExifExposureIndex;
  ExifSensingMethod = o.ExifSensingMethod;
  ExifFileSource = o.ExifFileSource;
  ExifSceneType = o.ExifSceneType;
  ExifUserCommentCode = o.ExifUserCommentCode;
  ExifUserComment = o.ExifUserComment;
}

void TIOParamsVals::CopyWriteOptions(const TIOParamsVals& o) {
  BitsPerSample = o.BitsPerSample;
  SamplesPerPixel = o.SamplesPerPixel;
  TiffCompression = o.TiffCompression;
  TiffPhotometric = o.TiffPhotometric;
  TiffPlanarConfig = o.TiffPlanarConfig;
  SetTiffOrientation(o.TiffOrientation());
  TiffLzwDecodeHook = o.TiffLzwDecodeHook;
  TiffLzwEncodeHook = o.TiffLzwEncodeHook;
  TiffAdjustOrientation = o.TiffAdjustOrientation;
  TiffJpegQuality = o.TiffJpegQuality;
  TiffJpegColorSpace = o.TiffJpegColorSpace;
  GifInterlaced = o.GifInterlaced;
  GifLzwDecodeHook = o.GifLzwDecodeHook;
  GifLzwEncodeHook = o.GifLzwEncodeHook;
  JpegColorSpace = o.JpegColorSpace;
  JpegQuality = o.JpegQuality;
  JpegDctMethod = o.JpegDctMethod;
  JpegOptimalHuffman = o.JpegOptimalHuffman;
  JpegSmoothing = o.JpegSmoothing;
  JpegProgressive = o.JpegProgressive;
  JpegScale = o.JpegScale;
  J2kColorSpace = o.J2kColorSpace;
  J2kRate = o.J2kRate;
  J2kScalableBy = o.J2kScalableBy;
  PcxVersion = o.PcxVersion;
  PcxCompression = o.PcxCompression;
  BmpVersion = o.BmpVersion;
  BmpCompression = o.BmpCompression;
  PngInterlaced = o.PngInterlaced;
  PngFilter = o.PngFilter;
  PngCompression = o.PngCompression;
  TgaCompressed = o.TgaCompressed;
  TgaGrayLevel = o.TgaGrayLevel;
}

std::string TIOParamsVals::DescriptionText() const {
  const TIEFileFormatInfo* info = FindFormatByType(FileType);
  if (!info) return {};
  return info->FullName + " (" + FormatExtension(FileType, 0) + ")" + DescriptionSuffix(*this);
}

}  // namespace velmora
