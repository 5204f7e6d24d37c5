// Row access and threading shared by the processing operations.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "raster/iebitmap.h"

namespace velmora::proc {

// The rows of a raster for one operation. Rows of a picture in memory or in a platform
// bitmap stay where they are, so bands of rows may go to several threads; rows of a
// picture kept in a temporary file are mapped one by one (Lock / Release, one thread).
class TRows {
 public:
  explicit TRows(TIEBitmap& bitmap);
  bool Shared() const { return direct_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int RowBytes() const { return rowBytes_; }
  // Address of row y (0 = top); a temporary-file row is written back by Release.
  uint8_t* Lock(int y) { return direct_ ? rows_[size_t(y)] : bitmap_.LockRow(y); }
  void Release(uint8_t* row) {
    if (!direct_) bitmap_.ReleaseRow(row);
  }

 private:
  TIEBitmap& bitmap_;
  bool direct_ = false;
  int width_ = 0, height_ = 0, rowBytes_ = 0;
  std::vector<uint8_t*> rows_;
};

// Runs fn(first, last) over bands covering [0, count). Bands run on several threads when
// `parallel` and the work (count * bytesPerItem) is large enough to pay for them,
// otherwise fn(0, count) runs on the calling thread. An exception in a band is rethrown
// after every band has ended.
void ForBands(int count, int64_t bytesPerItem, bool parallel, const std::function<void(int, int)>& fn);

// The bands ForBands would choose, and running fn over given bands (one thread each).
struct TBand {
  int first, last;
};
std::vector<TBand> Bands(int count, int64_t bytesPerItem, bool parallel);
void RunBands(const std::vector<TBand>& bands, const std::function<void(int band)>& fn);

// The selected pixels of one row: the mask's non-zero pixels, or every pixel when
// there is no mask. Pixels beyond the mask's size are not selected.
class TSelectionRow {
 public:
  TSelectionRow() = default;  // every pixel
  TSelectionRow(const TIEMask* mask, int y) {
    if (!mask) return;
    whole_ = false;
    bits_ = mask->MaskScanLine(y);
    width_ = mask->Width();
    oneBit_ = mask->BitsPerPixel() == 1;
  }
  bool Whole() const { return whole_; }
  bool operator()(int x) const {
    if (whole_) return true;
    if (!bits_ || x >= width_) return false;
    return oneBit_ ? ((bits_[x >> 3] >> (7 - (x & 7))) & 1) != 0 : bits_[x] != 0;
  }

 private:
  bool whole_ = true;
  const uint8_t* bits_ = nullptr;
  int width_ = 0;
  bool oneBit_ = false;
};

// Whether a selection leaves no pixel selected, or selects them all (then null may
// stand for it).
bool SelectsNothing(const TIEMask* mask);
const TIEMask* WholeOrMask(const TIEMask* mask, int width, int height);

inline bool Empty(const TIEBitmap& bitmap) {
  return bitmap.Width() <= 0 || bitmap.Height() <= 0 || bitmap.PixelKind() == ieNoPixels;
}

// 1-bit rows: bit set = white, most significant bit leftmost.
inline int GetBit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void SetBit(uint8_t* row, int x, int v) {
  const uint8_t bit = uint8_t(0x80 >> (x & 7));
  if (v) row[x >> 3] |= bit;
  else row[x >> 3] &= uint8_t(~bit);
}

}  // namespace velmora::proc
