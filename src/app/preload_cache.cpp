/*
 * Keeps decoded pictures in memory under a byte budget and hands each stored entry out at most
 * once. Want sets the ranked list of files, and Put refuses a file that is not on it, so Want has
 * to come first. Put stores the file's stamp and a TReadSetup beside the picture; Take compares
 * both with the file and settings of the moment before it gives the picture up. A second list
 * remembers files not worth trying, matched by name and stamp, and is emptied whenever the budget
 * is set.
 */
#include "app/preload_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "imageio/ioparams_fields.h"

namespace velmora {
namespace {

// Serves the field types other than double; an exact double argument picks the plain overload
// below, which the language prefers to a template.
template <class T>
bool SameValue(const T& a, const T& b) {
  return a == b;
}
// The same bits are the same value, a NaN included.
bool SameValue(double a, double b) { return a == b || std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TFileStamp FileStampOf(const std::string& path) {
  struct stat st {};
  // An empty path or a failed stat gives the default stamp with Exists false. Two such stamps
  // compare equal, which is why Take and Holds test Exists as well.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  TFileStamp s;
  s.Exists = true;
  s.Size = int64_t(st.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast to 64 bits
  // comes before the multiplication.
  s.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.Inode = uint64_t(st.st_ino);
  s.Device = uint64_t(st.st_dev);
  return s;
}

// The field list expands to one comparison per field, each returning at the first difference. The
// resolution, the TIFF orientation and the colour map are compared by hand after it.
bool SameReadParams(const TIOParamsVals& a, const TIOParamsVals& b) {
#define VELMORA_SAME_FIELD(type, name, defaultValue, groups) \
  if (!SameValue(a.name, b.name)) return false;
  VELMORA_IOPARAMS_FIELDS(VELMORA_SAME_FIELD)
#undef VELMORA_SAME_FIELD
  return a.DpiX() == b.DpiX() && a.DpiY() == b.DpiY() && a.TiffOrientation() == b.TiffOrientation() &&
         a.ColorMap == b.ColorMap;
}

TReadSetup::TReadSetup(const TPictureIO& like, int viewDpiX, int viewDpiY)
    : streamHeaders_(like.StreamHeaders),
      autoAdjustDpi_(like.AutoAdjustDPI),
      filteredAdjustDpi_(like.FilteredAdjustDPI),
      nativePixelFormat_(like.NativePixelFormat),
      background_(like.Background),
      blackWhiteRule_(like.BlackWhiteRule),
      proxyAddress_(like.ProxyAddress),
      proxyUser_(like.ProxyUser),
      proxyPassword_(like.ProxyPassword),
      dpiX_(viewDpiX),
      dpiY_(viewDpiY),
      params_(std::make_unique<TIOParamsVals>()) {
  // The record is copied, so later changes to the component's own record show up as a mismatch in
  // Matches.
  params_->Assign(like.Params());
}

// The view resolution is not applied here; it is available through ViewDpiX and ViewDpiY. A
// setting added to the class belongs in the constructor, here and in Matches, or stale pictures
// would pass as current.
void TReadSetup::ApplyTo(TPictureIO& io) const {
  io.StreamHeaders = streamHeaders_;
  io.AutoAdjustDPI = autoAdjustDpi_;
  io.FilteredAdjustDPI = filteredAdjustDpi_;
  io.NativePixelFormat = nativePixelFormat_;
  io.Background = background_;
  io.BlackWhiteRule = blackWhiteRule_;
  io.ProxyAddress = proxyAddress_;
  io.ProxyUser = proxyUser_;
  io.ProxyPassword = proxyPassword_;
  io.Params().Assign(*params_);
}

bool TReadSetup::Matches(const TPictureIO& like, int viewDpiX, int viewDpiY) const {
  return streamHeaders_ == like.StreamHeaders && autoAdjustDpi_ == like.AutoAdjustDPI &&
         filteredAdjustDpi_ == like.FilteredAdjustDPI && nativePixelFormat_ == like.NativePixelFormat &&
         background_ == TColor(like.Background) && blackWhiteRule_ == like.BlackWhiteRule &&
         proxyAddress_ == like.ProxyAddress && proxyUser_ == like.ProxyUser && proxyPassword_ == like.ProxyPassword &&
         dpiX_ == viewDpiX && dpiY_ == viewDpiY && SameReadParams(*params_, like.Params());
}

int64_t PictureBytes(const TIEBitmap& bitmap) {
  int64_t bytes = int64_t(bitmap.RowBytes()) * bitmap.Height();
  if (bitmap.HasAlphaChannel()) {
    const TIEBitmap& alpha = const_cast<TIEBitmap&>(bitmap).AlphaChannel();
    bytes += int64_t(alpha.RowBytes()) * alpha.Height();
  }
  return bytes;
}

// A missing depth or sample count counts as 1. An 8-bit file with 4 samples has 32 bits, so 4
// bytes plus 1 for alpha: 1000 x 1000 pixels give 5000000.
int64_t EstimatedPictureBytes(const TIOParamsVals& header) {
  if (header.Width <= 0 || header.Height <= 0) return -1;
  const int64_t pixels = int64_t(header.Width) * header.Height;
  const int bits = std::max(1, header.BitsPerSample) * std::max(1, header.SamplesPerPixel);
  // Bilevel rows round up to whole bytes: 10 pixels wide and 4 high is 2 * 4 = 8 bytes.
  if (bits == 1) return (int64_t(header.Width) + 7) / 8 * header.Height;
  const int64_t bytesPerPixel = std::max<int64_t>(3, (bits + 7) / 8);
  const bool alpha = header.SamplesPerPixel == 2 || header.SamplesPerPixel == 4;
  return pixels * (bytesPerPixel + (alpha ? 1 : 0));
}

// --- the cache --------------------------------------------------------------------------

int TPreloadCache::Rank(const std::string& file) const {
  // With three wanted files the second ranks 1 and an unknown one 3, the list's size. A file
  // listed twice takes its first place.
  return int(std::find(wanted_.begin(), wanted_.end(), file) - wanted_.begin());
}

bool TPreloadCache::IsWanted(const std::string& file) const { return Rank(file) < int(wanted_.size()); }

void TPreloadCache::DropUnwanted() {
  std::erase_if(entries_, [this](const TEntry& e) { return !IsWanted(e.File); });
}

void TPreloadCache::Want(std::vector<std::string> files) {
  wanted_ = std::move(files);
  DropUnwanted();
  std::erase_if(notWorth_, [this](const auto& t) { return !IsWanted(t.first); });
}

void TPreloadCache::SetBudget(int64_t bytes) {
  budget_ = std::max<int64_t>(0, bytes);
  // Sorting by rank puts the least wanted entry at the back, where pop_back removes it until the
  // rest fits.
  std::sort(entries_.begin(), entries_.end(),
            [this](const TEntry& a, const TEntry& b) { return Rank(a.File) < Rank(b.File); });
  while (!entries_.empty() && Bytes() > budget_) entries_.pop_back();
  notWorth_.clear();  // a larger budget may take them now
}

int64_t TPreloadCache::Bytes() const {
  int64_t total = 0;
  for (const TEntry& e : entries_) total += e.Bytes;
  return total;
}

bool TPreloadCache::Put(const std::string& file, const TFileStamp& stamp, std::shared_ptr<const TReadSetup> setup,
                        TDecodedPicture picture) {
  if (!IsWanted(file) || !picture.Bitmap || !setup) return false;
  const int64_t bytes = PictureBytes(*picture.Bitmap);
  // A picture too large by itself is turned away before anything is dropped, so an older entry of
  // the same file survives this refusal.
  if (bytes > budget_) return false;
  // The older entry of this file leaves before the sum is taken, so it is not counted against its
  // replacement. It stays gone even if the new one is refused below.
  std::erase_if(entries_, [&file](const TEntry& e) { return e.File == file; });
  const int rank = Rank(file);
  // Make room from the least wanted end; only entries less wanted than this one give way.
  std::sort(entries_.begin(), entries_.end(),
            [this](const TEntry& a, const TEntry& b) { return Rank(a.File) < Rank(b.File); });
  int64_t total = Bytes();
  size_t keep = entries_.size();
  // Only counts what would go. With a budget of 100, entries of 40 (rank 0) and 50 (rank 2) and a
  // new 30 at rank 1, the 50 gives way and 40 + 30 fits.
  while (total + bytes > budget_ && keep > 0 && Rank(entries_[keep - 1].File) > rank) {
    total -= entries_[keep - 1].Bytes;
    --keep;
  }
  if (total + bytes > budget_) return false;
  // Entries are cut only after the fit is certain, so a refusal leaves the other files' pictures
  // in place.
  entries_.resize(keep);
  entries_.push_back({file, stamp, std::move(setup), std::move(picture), bytes});
  return true;
}

std::optional<TDecodedPicture> TPreloadCache::Take(const std::string& file, const TFileStamp& now,
                                                   const TPictureIO& like, int viewDpiX, int viewDpiY) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&file](const TEntry& e) { return e.File == file; });
  if (it == entries_.end()) return std::nullopt;
  TEntry entry = std::move(*it);
  entries_.erase(it);
  if (!now.Exists || entry.Stamp != now || !entry.Setup->Matches(like, viewDpiX, viewDpiY)) return std::nullopt;
  // The explicit move is needed: a member of a local object is not moved implicitly on return.
  return std::move(entry.Picture);
}

bool TPreloadCache::Holds(const std::string& file, const TFileStamp& now, const TPictureIO& like, int viewDpiX,
                          int viewDpiY) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const TEntry& e) {
    return e.File == file && now.Exists && e.Stamp == now && e.Setup->Matches(like, viewDpiX, viewDpiY);
  });
}

void TPreloadCache::MarkNotWorthPreloading(const std::string& file, const TFileStamp& stamp) {
  if (!IsWanted(file)) return;
  // One stamp per file: a new mark replaces the old one, so the file's latest state is what
  // NotWorthPreloading compares.
  std::erase_if(notWorth_, [&file](const auto& t) { return t.first == file; });
  notWorth_.emplace_back(file, stamp);
}

bool TPreloadCache::NotWorthPreloading(const std::string& file, const TFileStamp& now) const {
  return std::any_of(notWorth_.begin(), notWorth_.end(),
                     [&](const auto& t) { return t.first == file && t.second == now; });
}

void TPreloadCache::Clear() {
  // The wanted list and the budget stay, so Put works again straight away.
  entries_.clear();
  notWorth_.clear();
}

}  // namespace velmora
