// The in-memory raster every reader fills and every writer reads.
//
// Rows are padded to 32 bits and reached only through ScanLine: in memory the block is
// bottom-up (like a DIB), in a temporary file rows are top-down and only the rows in use
// are in memory, and platform-bitmap rows belong to a TIEPlatformBitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster/ie_types.h"

namespace velmora {

class TIEPlatformBitmap;
class TIEFileBuffer;

enum TIEDataAccess : unsigned { iedRead = 1, iedWrite = 2 };

class TIEBaseBitmap {
 public:
  virtual ~TIEBaseBitmap() = default;
  virtual uint8_t* ScanLine(int row) = 0;
  virtual int BitsPerPixel() const = 0;
  virtual int Height() const = 0;
  virtual int Width() const = 0;
  virtual TIEPixelKind PixelKind() const = 0;
  virtual int RowBytes() const = 0;
  virtual void Allocate(int width, int height, TIEPixelKind kind) = 0;
  virtual void Assign(TIEBaseBitmap& source) = 0;

  // How temporary-file rows are mapped: read loads the row, write stores it back.
  unsigned Access() const { return access_; }
  void SetAccess(unsigned access) { access_ = access; }

 protected:
  unsigned access_ = iedRead | iedWrite;
};

// Transparency mask of 1 or 8 bits per pixel (bottom-up block, rows padded to 32 bits).
class TIEMask {
 public:
  struct Rect { int left, top, right, bottom; };  // inclusive; empty: left == INT32_MAX

  void AllocateMask(int width, int height, int bitsPerPixel);  // 1 or 8; clears bounds and MaskFull
  void SetMaskPixel(int x, int y, int value);
  int GetMaskPixel(int x, int y) const;  // 0 outside
  void FillMask(int value);
  uint8_t* MaskScanLine(int row);
  const uint8_t* MaskScanLine(int row) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_; }
  int RowBytes() const { return rowBytes_; }
  Rect MaskBounds() const { return bounds_; }
  bool MaskFull() const { return full_; }
  void SetMaskFull(bool full) { full_ = full; }

 private:
  void Widen(int x, int y);
  int width_ = 0, height_ = 0, bits_ = 0, rowBytes_ = 0;
  std::vector<uint8_t> data_;
  Rect bounds_{INT32_MAX, 0, 0, 0};
  bool full_ = false;
};

class TIEBitmap : public TIEBaseBitmap {
 public:
  TIEBitmap();
  TIEBitmap(int width, int height, TIEPixelKind kind);
  ~TIEBitmap() override;
  TIEBitmap(const TIEBitmap&) = delete;
  TIEBitmap& operator=(const TIEBitmap&) = delete;

  // --- base slots ---
  // Address of row `row` (0 = top). For a temporary-file image the buffer stays valid
  // until the next ScanLine call on this image.
  uint8_t* ScanLine(int row) override;
  int BitsPerPixel() const override { return BitsPerPixelOf(kind_); }
  int Height() const override;
  int Width() const override;
  TIEPixelKind PixelKind() const override;
  int RowBytes() const override;
  // Frees all storage and creates new (contents undefined). A side <= 0 or ieNoPixels
  // records size and kind without making storage.
  void Allocate(int width, int height, TIEPixelKind kind) override;
  // Source: a TIEBitmap. Copies size, kind, AlphaFull, pixels, palette, BWConversion and
  // (unless this image is an alpha plane) the alpha plane; keeps this image's Location.
  void Assign(TIEBaseBitmap& source) override;
  void AssignPlatform(TIEPlatformBitmap& source);
  // True for a raster that hands its rows out one at a time, top row first (a conversion
  // passing rows from reader to writer): a reader then fills the rows in that order.
  virtual bool RowsInOrder() const { return false; }

  // Several rows mapped at once (for operations that read two rows together); each
  // must be released with ReleaseRow. In memory both are trivial.
  uint8_t* LockRow(int row);
  void ReleaseRow(uint8_t* rowBuffer);

  // --- palette (ie8Indexed only; outside 0..PaletteCount-1 ignored, reads give black) ---
  int PaletteCount() const { return paletteCount_; }
  TIEBgr Palette(int index) const;
  void SetPaletteEntry(int index, TIEBgr color);
  TIEBgr* PaletteData() { return palette_.empty() ? nullptr : palette_.data(); }

  // --- pixel operations ---
  void ConvertTo(TIEPixelKind kind);
  void Fill(double value);
  void FillRect(int x1, int y1, int x2, int y2, double value);
  void CopyRect(TIEBitmap& destination, int sourceX, int sourceY, int width, int height,
                int destX, int destY);
  void SetWidth(int width);
  void SetHeight(int height);
  // Placement: 0 left/top, 1 centred, 2 right/bottom.
  void Resize(int newWidth, int newHeight, double fill, double alphaFill, int horizontalPlacement,
              int verticalPlacement);

  // --- alpha plane ---
  TIEBitmap& AlphaChannel();  // created on first request, filled with 255
  bool HasAlphaChannel() const { return alpha_ != nullptr; }
  void RemoveAlphaChannel();
  bool IsAlphaChannel() const { return isAlpha_; }
  bool AlphaFull() const { return alphaFull_; }
  void SetAlphaFull(bool full) { alphaFull_ = full; }
  // On an alpha plane: no mask -> Fill(255); 1-bit mask -> ie1Bit plane; 8-bit -> ie8Gray.
  void MaskToAlpha(const TIEMask* mask);
  void AlphaToMask(TIEMask& mask);

  // --- storage ---
  TIEStorageLocation Location() const { return location_; }
  // Moves pixels, palette and alpha plane, keeping size and kind. On an empty image it
  // only selects where the next allocation goes.
  void MoveToLocation(TIEStorageLocation location);
  int64_t MinFileSize() const { return minFileSize_; }
  void SetMinFileSize(int64_t bytes) { minFileSize_ = bytes; }
  // The temporary file backing an ieTempFile image (empty otherwise).
  std::string TempFileName() const;

  // Adopt outside storage without copying; it is not freed by the image.
  void AttachPlatformBitmap(TIEPlatformBitmap* bitmap);
  void AttachPixelBlock(void* block, int width, int height, TIEPixelKind kind);
  void CopyToPlatformBitmap(TIEPlatformBitmap& bitmap);
  TIEPlatformBitmap* PlatformBitmap() { return platform_; }

  TIEBWConversion BWConversion = ieBwThreshold;
  int QuantizeColors = 256;
  static constexpr int RowAlignBits = 32;

  // Process-wide settings. An override of -1 means unset: MinFileSize is then half of
  // the available physical memory, or 32 MB when that is unknown.
  static void SetMinFileSizeOverride(int64_t bytes);
  static int64_t MinFileSizeOverride();
  static void SetTempFolder(const std::string& folder);  // empty: system temporary folder
  static std::string TempFolder();

 private:
  void FreeStorage(bool keepBorrowedPlatform);
  void ReleaseMappedRows();
  bool IsPlatformLive() const;
  // Creates storage for the recorded size and kind; `keepLocation` skips the size rule
  // that moves images between memory and a temporary file.
  void CreateStorage(bool keepLocation);
  void AllocateIn(int width, int height, TIEPixelKind kind, bool keepLocation);
  void SwapStorage(TIEBitmap& other);
  // The current pixels and palette in an image of their own; this image keeps its
  // alpha plane and settings but may lose its storage.
  std::unique_ptr<TIEBitmap> TakePixels();
  void RefreshRowCache();
  // Re-creates the canvas at a new size; old pixel (x, y) lands at (x + dx, y + dy).
  void ResizeCanvas(int newWidth, int newHeight, int dx, int dy, const double* fill);
  TIEBitmap& NewAlphaPlane();
  void MatchAlphaSize();
  static void CopyPixels(TIEBitmap& source, TIEBitmap& dest);

  int width_ = 0, height_ = 0;
  TIEPixelKind kind_ = ieNoPixels;
  int rowBytes_ = 0;
  std::vector<TIEBgr> palette_;
  int paletteCount_ = 0;
  std::unique_ptr<TIEBitmap> alpha_;
  bool isAlpha_ = false;
  bool alphaFull_ = false;
  TIEStorageLocation location_ = ieInMemory;
  int64_t minFileSize_;

  uint8_t* block_ = nullptr;  // ieInMemory pixels, bottom-up
  bool ownsBlock_ = false;
  size_t blockMappedBytes_ = 0;  // non-zero: an owned block that came from mmap
  std::unique_ptr<TIEFileBuffer> file_;  // ieTempFile store
  TIEPlatformBitmap* platform_ = nullptr;
  bool ownsPlatform_ = false;
  std::vector<uint8_t*> rowCache_;  // ieTBitmap row addresses
  const uint8_t* rowCacheFirst_ = nullptr;
  int rowCacheW_ = 0, rowCacheH_ = 0;
  uint8_t* lastRow_ = nullptr;  // temporary-file row handed out by the last ScanLine
};

// Scratch bottom-up pixel block of any depth, reallocated only when a parameter changes.
class TIEWorkBitmap {
 public:
  void Allocate(int width, int height, int bitsPerPixel);
  uint8_t* ScanLine(int row) { return data_.data() + int64_t(rowBytes_) * (height_ - 1 - row); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_; }
  int RowBytes() const { return rowBytes_; }
  uint8_t* Bits() { return data_.data(); }

 private:
  int width_ = 0, height_ = 0, bits_ = 0, rowBytes_ = 0;
  std::vector<uint8_t> data_;
};

// The raster interface over a platform bitmap of 1 or 24 bits, for code that needs one
// (video frames). Allocate with another kind does nothing.
class TIEDibbitmap : public TIEBaseBitmap {
 public:
  TIEDibbitmap();
  ~TIEDibbitmap() override;
  uint8_t* ScanLine(int row) override;
  int BitsPerPixel() const override;
  int Height() const override;
  int Width() const override;
  TIEPixelKind PixelKind() const override;
  int RowBytes() const override;
  void Allocate(int width, int height, TIEPixelKind kind) override;
  void Assign(TIEBaseBitmap& source) override;  // only another TIEDibbitmap
  TIEPlatformBitmap& Bitmap() { return *bmp_; }

 private:
  std::unique_ptr<TIEPlatformBitmap> bmp_;
  bool allocated_ = false;
};

}  // namespace velmora
