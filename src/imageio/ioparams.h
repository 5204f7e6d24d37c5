// The parameters record of one picture file: after a read it describes the picture,
// before a write it holds the options each writer obeys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster/ie_types.h"
#include "imageio/lzw_hooks.h"

namespace velmora {

class TIEBitmap;

// What the record's owner (the input/output component) can tell when defaults are set.
class TIEParamsOwner {
 public:
  virtual ~TIEParamsOwner() = default;
  // Size of an attached platform bitmap; false when there is none.
  virtual bool AttachedBitmapSize(int& width, int& height) const = 0;
  // Resolution of an attached view; false when there is none.
  virtual bool AttachedViewDpi(int& dpiX, int& dpiY) const = 0;
};

// APPn and COM markers of a JPEG file, in file order.
struct TIEMarker {
  uint8_t Code = 0;
  std::vector<uint8_t> Data;
  int Length() const { return int(Data.size()); }
};

class TIEMarkerList {
 public:
  void Clear() { items_.clear(); }
  void Add(uint8_t code, std::vector<uint8_t> data) { items_.push_back({code, std::move(data)}); }
  int IndexOf(uint8_t code) const;  // first with the code, -1 when none
  void Replace(int index, uint8_t code, std::vector<uint8_t> data);
  void Delete(int index);
  int Count() const { return int(items_.size()); }
  const TIEMarker& operator[](int i) const { return items_[size_t(i)]; }
  const std::vector<TIEMarker>& Items() const { return items_; }

 private:
  std::vector<TIEMarker> items_;
};

struct TIEIptcRecord {
  int Record = 0;
  int DataSet = 0;
  std::vector<uint8_t> Data;
};

class TIEIptcList {
 public:
  void Clear() { items_.clear(); userChanged_ = true; }
  void Add(int record, int dataSet, std::vector<uint8_t> data) {
    items_.push_back({record, dataSet, std::move(data)});
    userChanged_ = true;
  }
  int Count() const { return int(items_.size()); }
  const TIEIptcRecord& operator[](int i) const { return items_[size_t(i)]; }
  const std::vector<TIEIptcRecord>& Items() const { return items_; }
  // Set by every add or clear, cleared after a file was parsed.
  bool UserChanged() const { return userChanged_; }
  void SetUserChanged(bool changed) { userChanged_ = changed; }

 private:
  std::vector<TIEIptcRecord> items_;
  bool userChanged_ = false;
};

// Imaging annotations (TIFF tag 32932), kept as the tag's bytes and written back as they are.
struct TIEAnnotationList {
  std::vector<uint8_t> Bytes;
  void Clear() { Bytes.clear(); }
  bool Empty() const { return Bytes.empty(); }
};

class TIOParamsVals {
 public:
  explicit TIOParamsVals(TIEParamsOwner* owner = nullptr);
  ~TIOParamsVals();
  TIOParamsVals(const TIOParamsVals&) = delete;
  TIOParamsVals& operator=(const TIOParamsVals&) = delete;

  void SetDefaults();
  void ResetForRead();
  void Assign(const TIOParamsVals& other);
  void CopyWriteOptions(const TIOParamsVals& other);
  // One-line description of the file last read, e.g. "Windows Bitmap (BMP) ver.3".
  std::string DescriptionText() const;

  // --- common ---
  TIEParamsOwner* Owner = nullptr;
  int BitsPerSample = 8;
  int SamplesPerPixel = 3;
  int Width = 0;
  int Height = 0;
  // DpiX/DpiY are coupled with ExifXResolution/ExifYResolution.
  int DpiX() const { return dpiX_; }
  int DpiY() const { return dpiY_; }
  void SetDpiX(int dpi) { dpiX_ = dpi; ExifXResolution = dpi; }
  void SetDpiY(int dpi) { dpiY_ = dpi; ExifYResolution = dpi; }
  void SetDpiX(double dpi);  // rounded
  void SetDpiY(double dpi);
  int FileType = 0;
  std::string FileName;
  std::vector<TIEBgr> ColorMap;  // ColorMapCount = ColorMap.size()
  int ColorMapCount() const { return int(ColorMap.size()); }
  void FreeColorMap() { ColorMap.clear(); }

  // --- TIFF ---
  uint8_t TiffCompression = 0;
  int TiffImageIndex = 0;
  uint8_t TiffPhotometric = 2;
  int TiffPlanarConfig = 1;
  int TiffXPos = 0, TiffYPos = 0;
  std::string TiffDocumentName, TiffImageDescription, TiffPageName;
  int TiffPageNumber = 0, TiffPageTotal = 0;
  // TiffOrientation and ExifOrientation are one value.
  int TiffOrientation() const { return orientation_; }
  void SetTiffOrientation(int v) { orientation_ = v; }
  int ExifOrientation() const { return orientation_; }
  void SetExifOrientation(int v) { orientation_ = v; }
  TTiffLzwDecodeHook TiffLzwDecodeHook = nullptr;
  TTiffLzwEncodeHook TiffLzwEncodeHook = nullptr;
  bool TiffAdjustOrientation = false;
  int TiffJpegQuality = 80;
  uint8_t TiffJpegColorSpace = 2;
  int TiffImageCount = 0;
  TIEAnnotationList TiffAnnotations;

  // --- GIF ---
  std::string GifVersion = "GIF89a";
  int GifImageIndex = 0;
  int GifLeft = 0, GifTop = 0;
  int GifDelay = 0;
  bool GifTransparent = false;
  TIEBgr GifTransparentColor{};
  bool GifInterlaced = false;
  int GifScreenWidth = 0, GifScreenHeight = 0;
  TIEBgr GifBackground{};
  int GifAspect = 0;
  std::vector<std::string> GifComments;
  uint8_t GifDisposal = 0;
  TGifLzwDecodeHook GifLzwDecodeHook = nullptr;
  TGifLzwEncodeHook GifLzwEncodeHook = nullptr;
  int GifImageCount = 0;

  // --- JPEG ---
  uint8_t JpegColorSpace = 2;
  int JpegQuality = 80;
  uint8_t JpegDctMethod = 0;
  bool JpegOptimalHuffman = false;
  int JpegSmoothing = 0;
  bool JpegProgressive = false;
  uint8_t JpegScale = 1;
  TIEMarkerList JpegMarkers;
  int JpegScaleUsed = 1;
  int JpegWarningTotal = 0;
  int JpegWarningCode = 0;
  int JpegOriginalWidth = 0, JpegOriginalHeight = 0;

  // --- JPEG 2000 ---
  uint8_t J2kColorSpace = 1;
  double J2kRate = 1.0;
  uint8_t J2kScalableBy = 0;

  // --- PCX, BMP, ICO, CUR ---
  int PcxVersion = 5;
  uint8_t PcxCompression = 1;
  uint8_t BmpVersion = 1;
  uint8_t BmpCompression = 0;
  int IcoImageIndex = 0;
  TIEBgr IcoBackground{255, 255, 255};
  int CurImageIndex = 0;
  int CurHotSpotX = 0, CurHotSpotY = 0;
  TIEBgr CurBackground{255, 255, 255};
  struct IcoSize { int Width = 0, Height = 0; };
  std::array<IcoSize, 16> IcoSizes{};
  std::array<int, 16> IcoBitCounts{};

  // --- PNG ---
  bool PngInterlaced = false;
  TIEBgr PngBackground{};
  uint8_t PngFilter = 0;
  int PngCompression = 5;

  // --- TGA ---
  int TgaXPos = 0, TgaYPos = 0;
  bool TgaCompressed = true;
  std::string TgaDescriptor;
  std::string TgaAuthor;
  double TgaDate = 0;  // days since 1899-12-30, like a platform date
  std::string TgaImageName;
  TIEBgr TgaBackground{};
  double TgaAspectRatio = 1.0;
  double TgaGamma = 2.2;
  bool TgaGrayLevel = false;

  // --- other groups ---
  TIEIptcList IptcInfo;
  std::vector<std::string> PnmComments;
  int AviFrameCount = 0;
  int AviFrameDelay = 0;
  int PsPaperWidth = 595, PsPaperHeight = 842;
  uint8_t PsCompression = 1;
  std::string PsTitle = "No Title";
  int PdfPaperWidth = 595, PdfPaperHeight = 842;
  uint8_t PdfCompression = 2;
  std::string PdfTitle, PdfAuthor, PdfSubject, PdfKeywords, PdfCreator, PdfProducer;

  // --- Exif ---
  bool ExifPresent = false;
  std::unique_ptr<TIEBitmap> ExifThumbnail;
  std::string ExifImageDescription, ExifMake, ExifModel;
  double ExifXResolution = 0, ExifYResolution = 0;
  int ExifResolutionUnit = 0;
  std::string ExifSoftware, ExifDateTime;
  std::array<double, 2> ExifWhitePoint{};
  std::array<double, 6> ExifPrimaryChromaticities{};
  std::array<double, 3> ExifYCbCrCoefficients{};
  int ExifYCbCrPositioning = 0;
  std::array<double, 6> ExifReferenceBlackWhite{};
  std::string ExifRightsNotice;
  double ExifExposureTime = 0, ExifFNumber = 0;
  int ExifExposureProgram = 0;
  std::array<int, 2> ExifIsoSpeedRatings{};
  std::string ExifVersion;
  std::string ExifDateTimeOriginal, ExifDateTimeDigitized;
  double ExifCompressedBitsPerPixel = 0, ExifShutterSpeedValue = 0, ExifApertureValue = 0,
         ExifBrightnessValue = 0, ExifExposureBiasValue = 0, ExifMaxApertureValue = 0,
         ExifSubjectDistance = 0;
  int ExifMeteringMode = 0, ExifLightSource = 0, ExifFlash = 0;
  double ExifFocalLength = 0;
  std::string ExifSubsecTime, ExifSubsecTimeOriginal, ExifSubsecTimeDigitized;
  std::string ExifFlashPixVersion;
  int ExifColorSpace = 0, ExifImageWidth = 0, ExifImageHeight = 0;
  std::string ExifRelatedSoundFile;
  double ExifFocalPlaneXResolution = 0, ExifFocalPlaneYResolution = 0;
  int ExifFocalPlaneResolutionUnit = 0;
  double ExifExposureIndex = 0;
  int ExifSensingMethod = 0, ExifFileSource = 0, ExifSceneType = 0;
  std::string ExifUserCommentCode, ExifUserComment;

  // Empties the whole Exif group (ExifPresent false, thumbnail freed, texts empty,
  // numbers 0); the orientation shared with TIFF is left alone.
  void ClearExif();

 private:
  int dpiX_ = 0, dpiY_ = 0;
  int orientation_ = 1;
};

// Process-wide default resolution given to files that store none (below 2).
int DefaultDpiX();
int DefaultDpiY();
void SetDefaultDpi(int dpiX, int dpiY);

}  // namespace velmora
