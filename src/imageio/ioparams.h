// The parameters record of one picture file: after a read it describes the picture,
// before a write it holds the options each writer obeys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster/ie_types.h"
#include "imageio/ioparams_fields.h"
#include "imageio/lzw_hooks.h"

namespace velmora {

class TIEBitmap;

// Fixed-length number lists of the record (Exif rationals, icon bit depths).
template <size_t N>
using TReals = std::array<double, N>;
template <size_t N>
using TInts = std::array<int, N>;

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

  // The plain fields, declared from their rows in ioparams_fields.h (defaults there).
  struct IcoSize {
    int Width = 0, Height = 0;
    bool operator==(const IcoSize&) const = default;
  };
  using TIcoSizes = std::array<IcoSize, 16>;
#define VELMORA_DECLARE_FIELD(type, name, defaultValue, groups) type name{};
  VELMORA_IOPARAMS_FIELDS(VELMORA_DECLARE_FIELD)
#undef VELMORA_DECLARE_FIELD

  TIEParamsOwner* Owner = nullptr;

  // DpiX/DpiY are coupled with ExifXResolution/ExifYResolution.
  int DpiX() const { return dpiX_; }
  int DpiY() const { return dpiY_; }
  void SetDpiX(int dpi) { dpiX_ = dpi; ExifXResolution = dpi; }
  void SetDpiY(int dpi) { dpiY_ = dpi; ExifYResolution = dpi; }
  void SetDpiX(double dpi);  // rounded
  void SetDpiY(double dpi);

  // TiffOrientation and ExifOrientation are one value.
  int TiffOrientation() const { return orientation_; }
  void SetTiffOrientation(int v) { orientation_ = v; }
  int ExifOrientation() const { return orientation_; }
  void SetExifOrientation(int v) { orientation_ = v; }

  // The owned lists, emptied, copied and deep-copied one by one.
  std::vector<TIEBgr> ColorMap;  // ColorMapCount = ColorMap.size()
  int ColorMapCount() const { return int(ColorMap.size()); }
  void FreeColorMap() { ColorMap.clear(); }
  TIEAnnotationList TiffAnnotations;
  std::vector<std::string> GifComments;
  TIEMarkerList JpegMarkers;
  TIEIptcList IptcInfo;
  std::vector<std::string> PnmComments;
  std::unique_ptr<TIEBitmap> ExifThumbnail;

  // Empties the whole Exif group (ExifPresent false, thumbnail freed, texts empty,
  // numbers 0); the orientation shared with TIFF is left alone (ResetForRead sets it to 1).
  void ClearExif();

 private:
  int dpiX_ = 0, dpiY_ = 0;
  int orientation_ = 1;
};

// Today's local date as days since 1899-12-30, the epoch of platform dates.
double TodayAsPlatformDate();

// Process-wide default resolution given to files that store none (below 2).
int DefaultDpiX();
int DefaultDpiY();
void SetDefaultDpi(int dpiX, int dpiY);

}  // namespace velmora
