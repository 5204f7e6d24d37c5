// Pictures decoded ahead of being asked for: the neighbours of the shown picture. An entry
// is handed out only for the same file, unchanged on disk, read with the same settings, so
// that a picture from here is exactly what a fresh read would give.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/picture_loader.h"

namespace velmora {

// A file as it is on disk at one moment; writing or replacing it changes at least one field.
struct TFileStamp {
  bool Exists = false;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0;  // inode change time: a rewrite that restores the old time still moves it
  uint64_t Inode = 0;
  uint64_t Device = 0;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};
TFileStamp FileStampOf(const std::string& path);

// The fields of a parameters record, compared as a read sees them: reads carry the record
// from one read to the next (a GIF's frame, a TIFF's page), so it is part of what a read
// depends on. The lists a read empties first are left out.
bool SameReadParams(const TIOParamsVals& a, const TIOParamsVals& b);

// What a read depends on besides the file: the component's read settings, its parameters
// record and the resolution of the view it fills.
class TReadSetup {
 public:
  TReadSetup(const TPictureIO& like, int viewDpiX, int viewDpiY);
  // Gives a fresh component these settings and a copy of the record.
  void ApplyTo(TPictureIO& io) const;
  bool Matches(const TPictureIO& like, int viewDpiX, int viewDpiY) const;
  int ViewDpiX() const { return dpiX_; }
  int ViewDpiY() const { return dpiY_; }

 private:
  bool streamHeaders_, autoAdjustDpi_, filteredAdjustDpi_, nativePixelFormat_;
  TColor background_;
  TIEBWConversion blackWhiteRule_;
  std::string proxyAddress_, proxyUser_, proxyPassword_;
  int dpiX_, dpiY_;
  std::unique_ptr<TIOParamsVals> params_;
};

// Bytes of the raster and its alpha plane.
int64_t PictureBytes(const TIEBitmap& bitmap);
// What the raster of a picture with this header will take at most once read: one bit per
// pixel for bilevel files, else at least three bytes, plus an alpha plane when the file
// has one; -1 when the header gives no size.
int64_t EstimatedPictureBytes(const TIOParamsVals& header);

class TPreloadCache {
 public:
  explicit TPreloadCache(int64_t budgetBytes) : budget_(budgetBytes) {}

  // The files worth keeping, most wanted first; entries of other files are dropped.
  void Want(std::vector<std::string> files);
  const std::vector<std::string>& Wanted() const { return wanted_; }
  bool IsWanted(const std::string& file) const;

  // 0 keeps nothing. A smaller budget drops the least wanted entries that no longer fit.
  void SetBudget(int64_t bytes);
  int64_t Budget() const { return budget_; }

  // Keeps a decoded picture of a wanted file. The least wanted entries make room; it is
  // refused (false) when it is larger than the budget or only more wanted entries are in
  // the way.
  bool Put(const std::string& file, const TFileStamp& stamp, std::shared_ptr<const TReadSetup> setup,
           TDecodedPicture picture);
  // The picture of `file` when it was read from the file as it is now (`now`) with the
  // settings `like` and the view resolution have now. The entry leaves the cache either way:
  // a picture that no longer matches is dropped.
  std::optional<TDecodedPicture> Take(const std::string& file, const TFileStamp& now, const TPictureIO& like,
                                      int viewDpiX, int viewDpiY);
  // An entry for `file` that Take would hand out now.
  bool Holds(const std::string& file, const TFileStamp& now, const TPictureIO& like, int viewDpiX, int viewDpiY) const;

  // Files whose header said they would not fit, or whose read failed: not tried again
  // until they change. Showing one reads it as usual.
  void MarkNotWorthPreloading(const std::string& file, const TFileStamp& stamp);
  bool NotWorthPreloading(const std::string& file, const TFileStamp& now) const;

  int Count() const { return int(entries_.size()); }
  int64_t Bytes() const;
  void Clear();

 private:
  struct TEntry {
    std::string File;
    TFileStamp Stamp;
    std::shared_ptr<const TReadSetup> Setup;
    TDecodedPicture Picture;
    int64_t Bytes = 0;
  };
  int Rank(const std::string& file) const;  // place in Wanted(); past the end when not wanted
  void DropUnwanted();

  int64_t budget_;
  std::vector<std::string> wanted_;
  std::vector<TEntry> entries_;
  std::vector<std::pair<std::string, TFileStamp>> notWorth_;
};

}  // namespace velmora
