/*
 * Implements the raster classes: a mask, the main bitmap, a scratch bitmap and a wrapper around a
 * platform bitmap. The main bitmap keeps its pixels in memory, in a temporary file or in a
 * platform bitmap, and ScanLine and LockRow hide which. Changes of size, kind or location set the
 * alpha plane aside, move the old pixels out with TakePixels, build new storage with AllocateIn,
 * copy or convert the pixels back and then restore alpha. That order matters because allocation
 * frees both palette and alpha.
 */
#include "raster/iebitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <cmath>
#include <cstring>
#include <new>

#include "raster/ie_convert.h"
#include "raster/ie_filebuffer.h"
#include "platform/memory_status.h"
#include "platform/platform_bitmap.h"
#include "platform/temp_files.h"

namespace velmora {

namespace {

// Large pictures are mapped with huge pages where the system offers them: a 36 MB picture
// then costs a few dozen page faults on first touch instead of nine thousand.
constexpr size_t kHugePageBlockFrom = size_t(8) << 20;

// Must stay a power of two, since the alignment below relies on masking.
constexpr size_t kHugePage = size_t(2) << 20;

// Returns a zeroed block, or null when memory is exhausted. mappedBytes tells the two sources
// apart: zero means calloc, anything else the mapped length. A failed mapping falls through to
// calloc.
uint8_t* AllocatePixelBlock(size_t bytes, size_t* mappedBytes) {
  *mappedBytes = 0;
  if (bytes >= kHugePageBlockFrom) {
    // Mapped one huge page larger and trimmed to start on a huge-page boundary, so that
    // no part of the block is left to small pages.
    const size_t span = bytes + kHugePage;
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(p);
      // Rounds up to the next 2 MB boundary: a start of 0x300000 becomes 0x400000, and the 1 MB in
      // front of it is handed back.
      const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
      if (aligned > start) ::munmap(p, aligned - start);
      if (start + span > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), start + span - aligned - bytes);
      ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // advice only; plain pages when refused
      *mappedBytes = bytes;
      return reinterpret_cast<uint8_t*>(aligned);
    }
  }
  return static_cast<uint8_t*>(std::calloc(bytes, 1));
}

// Needs the mappedBytes that AllocatePixelBlock reported for this very block, because munmap and
// free cannot stand in for each other.
void FreePixelBlock(uint8_t* block, size_t mappedBytes) {
  if (mappedBytes) ::munmap(block, mappedBytes);
  else std::free(block);
}

}  // namespace

namespace {

constexpr int64_t kFallbackMinFileSize = 33554432;  // when the memory figure is unknown

// Process-wide settings; an IO worker thread may create images while they are read.
std::atomic<int64_t> g_minFileSizeOverride{-1};
std::mutex g_tempFolderLock;
std::string g_tempFolder;

// An override of zero or more wins, and zero sends every non-empty raster to a file unless its
// location is fixed. Otherwise the limit is half the available memory, so 8 GB free gives 4 GB.
int64_t InitialMinFileSize() {
  if (const int64_t bytes = g_minFileSizeOverride.load(); bytes >= 0) return bytes;
  const int64_t available = AvailablePhysicalMemory();
  return available > 0 ? available / 2 : kFallbackMinFileSize;
}

// Gray, indexed, 16-bit and float kinds all share the 8-bit platform format; the palette set by
// the callers gives the bytes their meaning.
TPlatformPixelFormat PlatformFormatFor(TIEPixelKind kind) {
  switch (kind) {
    case ie1Bit: return TPlatformPixelFormat::pf1bit;
    case ie24Bgr: return TPlatformPixelFormat::pf24bit;
    default: return TPlatformPixelFormat::pf8bit;
  }
}

// An 8-bit platform bitmap does not say whether its bytes are gray levels or palette indices. The
// kind recorded earlier decides; without one, an alpha plane is read as gray and a picture as
// indexed.
TIEPixelKind KindOfPlatform(const TIEPlatformBitmap& bitmap, TIEPixelKind recorded, bool isAlpha) {
  switch (bitmap.PixelFormat()) {
    case TPlatformPixelFormat::pf1bit: return ie1Bit;
    case TPlatformPixelFormat::pf24bit: return ie24Bgr;
    case TPlatformPixelFormat::pf8bit:
      if (recorded == ie8Gray || recorded == ie8Indexed) return recorded;
      return isAlpha ? ie8Gray : ie8Indexed;
  }
  return ieNoPixels;
}

// Rounds half to even and clamps into [0, top].
int RoundClamp(double v, int top) {
  // Written as a negated comparison so that NaN also ends up as 0. In the default rounding mode
  // 2.5 gives 2 and 3.5 gives 4.
  if (!(v > 0)) return 0;
  if (v >= top) return top;
  return int(std::nearbyint(v));
}

// Copies `count` pixels of `bits` depth from source x to destination x.
void CopyRowPixels(const uint8_t* src, int srcX, uint8_t* dst, int dstX, int count, int bits) {
  if (count <= 0) return;
  if (bits >= 8) {
    const int bytes = bits / 8;
    std::memmove(dst + int64_t(dstX) * bytes, src + int64_t(srcX) * bytes, size_t(count) * bytes);
    return;
  }
  // Whole bytes can be moved only when both positions start on a byte. Copying 19 pixels from x 8
  // to x 16 moves two bytes and leaves three pixels for the bit loop.
  if (srcX % 8 == 0 && dstX % 8 == 0) {
    const int whole = count / 8;
    std::memmove(dst + dstX / 8, src + srcX / 8, size_t(whole));
    srcX += whole * 8;
    dstX += whole * 8;
    count -= whole * 8;
  }
  for (int i = 0; i < count; ++i) {
    const int sx = srcX + i, dx = dstX + i;
    const bool on = (src[sx >> 3] >> (7 - (sx & 7))) & 1;
    // Bits are both set and cleared one by one, so pixels outside the copied range that share a
    // byte keep their value.
    const uint8_t bit = uint8_t(0x80 >> (dx & 7));
    if (on) dst[dx >> 3] |= bit;
    else dst[dx >> 3] &= uint8_t(~bit);
  }
}

// One row of `width` pixels all set to `value`, in the image's own layout.
std::vector<uint8_t> PatternRow(TIEPixelKind kind, int width, int rowBytes, double value, bool forRect,
                                bool* full) {
  std::vector<uint8_t> row(size_t(std::max(rowBytes, 0)), 0);
  switch (kind) {
    case ie1Bit: {
      // The two callers round differently: 0.3 makes a whole fill white, but a rectangle black.
      const bool on = forRect ? std::nearbyint(value) != 0 : value > 0;
      std::fill(row.begin(), row.end(), on ? 0xFF : 0x00);
      *full = on;
      break;
    }
    case ie8Indexed:
    case ie8Gray: {
      const int v = RoundClamp(value, 255);
      std::fill(row.begin(), row.end(), uint8_t(v));
      *full = v == 255;
      break;
    }
    case ie16Gray: {
      const int v = RoundClamp(value, 65535);
      for (int x = 0; x < width; ++x) {
        row[size_t(x) * 2] = uint8_t(v);
        row[size_t(x) * 2 + 1] = uint8_t(v >> 8);
      }
      *full = v == 65535;
      break;
    }
    case ie24Bgr: {
      // The value is a platform colour with red in the low byte, so 255 paints pure red and white
      // needs 16777215.
      const double clamped = value < 0 ? 0 : (value > 4294967295.0 ? 4294967295.0 : value);
      const TIEBgr c = TColorToBgr(TColor(uint32_t(clamped)));
      for (int x = 0; x < width; ++x) std::memcpy(&row[size_t(x) * 3], &c, 3);
      *full = c.r == 255 && c.g == 255 && c.b == 255;
      break;
    }
    case ie32f: {
      // Float samples are stored as given, without clamping to 0..1.
      const float f = float(value);
      for (int x = 0; x < width; ++x) std::memcpy(&row[size_t(x) * 4], &f, 4);
      *full = f == 1.0f;
      break;
    }
    default:
      *full = false;
      break;
  }
  return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TIEMask

void TIEMask::AllocateMask(int width, int height, int bitsPerPixel) {
  // Any depth other than 1 is treated as 8, and a non-positive side gives a mask of 0 x 0.
  bits_ = bitsPerPixel == 1 ? 1 : 8;
  if (width <= 0 || height <= 0) width = height = 0;
  const int64_t rowBytes = RowBytesFor(width, bits_);
  if (rowBytes > INT_MAX) throw std::bad_alloc();
  width_ = width;
  height_ = height;
  rowBytes_ = int(rowBytes);
  // Swapping with an empty vector frees the old buffer before the new one is requested, so the two
  // never exist side by side.
  std::vector<uint8_t>().swap(data_);
  data_.assign(size_t(rowBytes_) * size_t(height_), 0);
  // A left edge of INT32_MAX marks the bounds as empty; Widen looks for exactly this value.
  bounds_ = Rect{INT32_MAX, 0, 0, 0};
  full_ = false;
}

// Bounds include both edges and only grow here. Pixels (5,2) and (3,7) give left 3, top 2, right
// 5, bottom 7; clearing a pixel later does not shrink them.
void TIEMask::Widen(int x, int y) {
  if (bounds_.left == INT32_MAX) {
    bounds_ = Rect{x, y, x, y};
    return;
  }
  bounds_.left = std::min(bounds_.left, x);
  bounds_.top = std::min(bounds_.top, y);
  bounds_.right = std::max(bounds_.right, x);
  bounds_.bottom = std::max(bounds_.bottom, y);
}

// Positions outside the mask are ignored. The full flag can be lost here but not gained: setting
// the last missing pixel does not turn it on, which takes FillMask or SetMaskFull.
void TIEMask::SetMaskPixel(int x, int y, int value) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* row = MaskScanLine(y);
  if (bits_ == 1) {
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    if (value != 0) row[x >> 3] |= bit;
    else row[x >> 3] &= uint8_t(~bit);
    if (value == 0) full_ = false;
  } else {
    row[x] = uint8_t(value);
    if (value != 255) full_ = false;
  }
  if (value != 0) Widen(x, y);
}

int TIEMask::GetMaskPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* row = MaskScanLine(y);
  if (bits_ == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  return row[x];
}

void TIEMask::FillMask(int value) {
  if (data_.empty()) return;
  if (bits_ == 1) {
    std::fill(data_.begin(), data_.end(), value != 0 ? 0xFF : 0x00);
    full_ = value != 0;
  } else {
    std::fill(data_.begin(), data_.end(), uint8_t(value));
    full_ = uint8_t(value) == 255;
  }
  if (value != 0) {
    // Two opposite corners are enough to stretch the bounds over the whole mask.
    Widen(0, 0);
    Widen(width_ - 1, height_ - 1);
  }
}

// Rows are stored bottom-up: in a mask of height 10, row 0 starts at nine row lengths into the
// data. The pointer is valid until the next AllocateMask.
uint8_t* TIEMask::MaskScanLine(int row) {
  if (row < 0 || row >= height_) return nullptr;
  return data_.data() + size_t(rowBytes_) * size_t(height_ - 1 - row);
}

const uint8_t* TIEMask::MaskScanLine(int row) const {
  if (row < 0 || row >= height_) return nullptr;
  return data_.data() + size_t(rowBytes_) * size_t(height_ - 1 - row);
}

// ---------------------------------------------------------------------------------------
// TIEBitmap: process-wide settings

void TIEBitmap::SetMinFileSizeOverride(int64_t bytes) { g_minFileSizeOverride = bytes; }
int64_t TIEBitmap::MinFileSizeOverride() { return g_minFileSizeOverride; }
// A string cannot be read while another thread assigns it, so setter and getter share a lock and
// the getter returns a copy.
void TIEBitmap::SetTempFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_tempFolderLock);
  g_tempFolder = folder;
}
std::string TIEBitmap::TempFolder() {
  std::lock_guard<std::mutex> lock(g_tempFolderLock);
  return g_tempFolder;
}

// ---------------------------------------------------------------------------------------
// TIEBitmap: life cycle and storage

TIEBitmap::TIEBitmap() : minFileSize_(InitialMinFileSize()) {}

// Delegating first sets the file-size limit, which Allocate needs to choose between memory and
// file.
TIEBitmap::TIEBitmap(int width, int height, TIEPixelKind kind) : TIEBitmap() { Allocate(width, height, kind); }

TIEBitmap::~TIEBitmap() { FreeStorage(false); }

bool TIEBitmap::IsPlatformLive() const { return location_ == ieTBitmap && platform_ != nullptr; }

// A platform bitmap can be resized from outside, so its live measures take precedence over the
// stored ones.
int TIEBitmap::Width() const { return IsPlatformLive() ? platform_->Width() : width_; }
int TIEBitmap::Height() const { return IsPlatformLive() ? platform_->Height() : height_; }
int TIEBitmap::RowBytes() const { return IsPlatformLive() ? platform_->RowBytes() : rowBytes_; }

TIEPixelKind TIEBitmap::PixelKind() const {
  if (IsPlatformLive() && platform_->Width() > 0) return KindOfPlatform(*platform_, kind_, isAlpha_);
  return kind_;
}

std::string TIEBitmap::TempFileName() const {
  return (location_ == ieTempFile && file_ && file_->IsOpen()) ? file_->FileName() : std::string();
}

// Writes back the temporary-file rows mapped for writing and ends the life of every row pointer
// obtained from ScanLine or LockRow in that location.
void TIEBitmap::ReleaseMappedRows() {
  if (file_) file_->UnmapAll();
  lastRow_ = nullptr;
}

// Releases pixels, palette and alpha but leaves size, kind and location for the caller to set.
// Closing the file discards mapped rows, so rows worth keeping must be released beforehand. With
// keepBorrowedPlatform a bitmap owned by someone else stays attached, and a new allocation then
// draws into it.
void TIEBitmap::FreeStorage(bool keepBorrowedPlatform) {
  alpha_.reset();
  std::vector<TIEBgr>().swap(palette_);
  paletteCount_ = 0;
  lastRow_ = nullptr;
  if (file_) file_->Close();
  if (ownsBlock_) FreePixelBlock(block_, blockMappedBytes_);
  block_ = nullptr;
  ownsBlock_ = false;
  blockMappedBytes_ = 0;
  if (platform_ && ownsPlatform_) delete platform_;
  if (!(keepBorrowedPlatform && platform_ && !ownsPlatform_)) {
    platform_ = nullptr;
    ownsPlatform_ = false;
  }
  std::vector<uint8_t*>().swap(rowCache_);
  rowCacheFirst_ = nullptr;
  rowCacheW_ = rowCacheH_ = 0;
}

void TIEBitmap::RefreshRowCache() {
  if (!platform_) return;
  const int w = platform_->Width(), h = platform_->Height();
  const uint8_t* first = h > 0 ? platform_->ScanLine(0) : nullptr;
  // ScanLine comes through here for each platform row, so an unchanged size and first-row address
  // end the work early. Otherwise the row pointers are collected again and size, row length and
  // kind follow the platform bitmap.
  if (w == rowCacheW_ && h == rowCacheH_ && first == rowCacheFirst_ && int(rowCache_.size()) == h) return;
  rowCache_.resize(size_t(std::max(h, 0)));
  for (int r = 0; r < h; ++r) rowCache_[size_t(r)] = platform_->ScanLine(r);
  rowCacheW_ = w;
  rowCacheH_ = h;
  rowCacheFirst_ = first;
  width_ = w;
  height_ = h;
  rowBytes_ = platform_->RowBytes();
  if (w > 0) kind_ = KindOfPlatform(*platform_, kind_, isAlpha_);
  // The platform bitmap may have changed its format under the image: the palette
  // follows the kind.
  if (kind_ == ie8Indexed && paletteCount_ == 0) {
    palette_.assign(256, TIEBgr{});
    for (size_t i = 0; i < 256 && i < platform_->Palette().size(); ++i) palette_[i] = platform_->Palette()[i];
    paletteCount_ = 256;
  } else if (kind_ != ie8Indexed && paletteCount_ != 0) {
    std::vector<TIEBgr>().swap(palette_);
    paletteCount_ = 0;
  }
}

void TIEBitmap::Allocate(int width, int height, TIEPixelKind kind) { AllocateIn(width, height, kind, false); }

// Old pixels, palette and alpha are gone once this starts, so callers that need them move them out
// first. With keepLocation the present location is kept; without it the size may switch between
// memory and file.
void TIEBitmap::AllocateIn(int width, int height, TIEPixelKind kind, bool keepLocation) {
  ReleaseMappedRows();
  FreeStorage(true);
  alphaFull_ = false;
  if (location_ == ieTBitmap && kind == ie32f) {
    width_ = height_ = rowBytes_ = 0;
    kind_ = ieNoPixels;
    throw EIEException("ie32f pixel format not allowed when Location=ieTBitmap");
  }
  if (location_ == ieTBitmap && kind == ie16Gray) kind = ie8Gray;  // a platform bitmap has no 16-bit gray
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  kind_ = (kind >= ieNoPixels && kind <= ie32f) ? kind : ieNoPixels;
  rowBytes_ = 0;
  if (width_ == 0 || height_ == 0 || kind_ == ieNoPixels) {
    // An empty raster still records its kind and sides but gets no storage, so ScanLine returns
    // null for it.
    if (kind_ != ieNoPixels && width_ > 0) rowBytes_ = int(std::min<int64_t>(RowBytesFor(width_, BitsPerPixel()), INT_MAX));
    return;
  }
  try {
    CreateStorage(keepLocation);
  } catch (...) {
    // A failed allocation leaves a consistent 0 x 0 raster without a kind before the exception
    // goes on to the caller.
    FreeStorage(true);
    width_ = height_ = rowBytes_ = 0;
    kind_ = ieNoPixels;
    throw;
  }
}

void TIEBitmap::CreateStorage(bool keepLocation) {
  const int64_t rowBytes = RowBytesFor(width_, BitsPerPixel());
  // Both sides are positive here, as AllocateIn has handled empty sizes, so the division is
  // defined and the product below cannot overflow.
  if (rowBytes > INT_MAX || rowBytes > INT64_MAX / height_) throw std::bad_alloc();
  rowBytes_ = int(rowBytes);
  const int64_t size = rowBytes * height_;
  if (kind_ == ie8Indexed) {
    palette_.assign(256, TIEBgr{});
    paletteCount_ = 256;
  }
  if (!keepLocation) {
    // With a limit of 33554432 bytes, 10000 x 1000 pixels in 24 bits take 30000000 and stay in
    // memory, while 10000 x 1200 take 36000000 and go to a file. A size equal to the limit changes
    // nothing.
    if (location_ == ieTempFile && size < minFileSize_) location_ = ieInMemory;
    else if (location_ == ieInMemory && size > minFileSize_) location_ = ieTempFile;
  }
  if (location_ == ieTempFile) {
    if (!file_) file_ = std::make_unique<TIEFileBuffer>();
    const std::string configured = TempFolder();
    const std::string folder = configured.empty() ? DefaultTempFolder() : configured;
    // If the file cannot be made, the raster falls back to memory. This has to be settled before
    // the switch below, which then allocates the block.
    if (!file_->Create(folder, size)) location_ = ieInMemory;
  }
  switch (location_) {
    case ieInMemory:
      if (uint64_t(size) > SIZE_MAX) throw std::bad_alloc();
      // Zeroed, so that rows a reader never reached are black rather than stale heap;
      // large blocks come zeroed from the system at no cost.
      block_ = AllocatePixelBlock(size_t(size), &blockMappedBytes_);
      if (!block_) throw std::bad_alloc();
      ownsBlock_ = true;
      break;
    case ieTBitmap:
      // A borrowed bitmap that survived FreeStorage is reused and resized; a new one is created
      // and owned only when none is attached.
      if (!platform_) {
        platform_ = new TIEPlatformBitmap();
        ownsPlatform_ = true;
      }
      platform_->SetFormatAndSize(PlatformFormatFor(kind_), width_, height_);
      // A re-used platform bitmap may carry the palette of an earlier picture.
      if (kind_ == ie8Indexed) {
        platform_->Palette().assign(palette_.begin(), palette_.end());
      } else if (kind_ == ie8Gray) {
        platform_->Palette().resize(256);
        for (int i = 0; i < 256; ++i) platform_->Palette()[size_t(i)] = TIEBgr{uint8_t(i), uint8_t(i), uint8_t(i)};
      } else if (kind_ == ie1Bit) {
        platform_->Palette().assign(2, TIEBgr{});
        platform_->Palette()[1] = TIEBgr{255, 255, 255};
      }
      RefreshRowCache();
      break;
    case ieTempFile:
      break;
  }
}

// Returns null for a row outside the raster. In a temporary file each call unmaps the row returned
// by the previous one, writing it back if it was mapped for writing, so one ScanLine row is valid
// at a time; use LockRow to hold several.
uint8_t* TIEBitmap::ScanLine(int row) {
  switch (location_) {
    case ieInMemory:
      // The unsigned comparison rejects negative rows too, as -1 becomes the largest unsigned
      // value.
      if (!block_ || unsigned(row) >= unsigned(height_)) return nullptr;
      return block_ + int64_t(rowBytes_) * (height_ - 1 - row);
    case ieTempFile:
      if (!file_ || !file_->IsOpen() || unsigned(row) >= unsigned(height_)) return nullptr;
      if (lastRow_) file_->Unmap(lastRow_);
      lastRow_ = file_->Map(int64_t(row) * rowBytes_, rowBytes_, access_);
      return lastRow_;
    case ieTBitmap:
      if (!platform_) return nullptr;
      RefreshRowCache();
      if (unsigned(row) >= unsigned(rowCache_.size())) return nullptr;
      return rowCache_[size_t(row)];
  }
  return nullptr;
}

// In a temporary file this makes a mapping that later ScanLine calls leave alone, and it must be
// paired with ReleaseRow. In the other locations it is the plain ScanLine pointer and ReleaseRow
// does nothing.
uint8_t* TIEBitmap::LockRow(int row) {
  if (location_ != ieTempFile) return ScanLine(row);
  if (!file_ || !file_->IsOpen() || unsigned(row) >= unsigned(height_)) return nullptr;
  return file_->Map(int64_t(row) * rowBytes_, rowBytes_, access_);
}

void TIEBitmap::ReleaseRow(uint8_t* rowBuffer) {
  if (location_ != ieTempFile || !file_ || !rowBuffer) return;
  // Unmapped buffers are pooled and may be handed out again for another row. A stale lastRow_
  // could then make the next ScanLine unmap that other row.
  if (rowBuffer == lastRow_) lastRow_ = nullptr;
  file_->Unmap(rowBuffer);
}


// Exchanges what describes the pixels. The alpha plane, its full flag, the access mode, the
// file-size limit and the conversion settings stay with their objects.
void TIEBitmap::SwapStorage(TIEBitmap& other) {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(kind_, other.kind_);
  std::swap(rowBytes_, other.rowBytes_);
  std::swap(palette_, other.palette_);
  std::swap(paletteCount_, other.paletteCount_);
  std::swap(location_, other.location_);
  std::swap(block_, other.block_);
  std::swap(ownsBlock_, other.ownsBlock_);
  std::swap(blockMappedBytes_, other.blockMappedBytes_);
  std::swap(file_, other.file_);
  std::swap(platform_, other.platform_);
  std::swap(ownsPlatform_, other.ownsPlatform_);
  std::swap(rowCache_, other.rowCache_);
  std::swap(rowCacheFirst_, other.rowCacheFirst_);
  std::swap(rowCacheW_, other.rowCacheW_);
  std::swap(rowCacheH_, other.rowCacheH_);
  std::swap(lastRow_, other.lastRow_);
}

// Moves the pixels into a new raster and leaves this one without storage but with its location.
// Alpha is not moved, so callers set it aside themselves. Mapped rows are released first so that
// pending writes are in the file before it changes hands.
std::unique_ptr<TIEBitmap> TIEBitmap::TakePixels() {
  ReleaseMappedRows();
  auto old = std::make_unique<TIEBitmap>();
  old->minFileSize_ = minFileSize_;
  old->isAlpha_ = isAlpha_;
  if (location_ == ieTBitmap) {
    // A borrowed platform bitmap stays where it is: copy its rows out.
    old->minFileSize_ = INT64_MAX;
    // The raised limit keeps this copy in memory whatever its size.
    old->Allocate(Width(), Height(), PixelKind());
    CopyPixels(*this, *old);
    return old;
  }
  SwapStorage(*old);
  // The swap brought over the location of a fresh raster; the next allocation needs the former
  // one.
  location_ = old->location_;
  return old;
}

// Rows of the same size and kind, or converted when the destination could not take the
// source's kind (16-bit gray in a platform bitmap).
void TIEBitmap::CopyPixels(TIEBitmap& source, TIEBitmap& dest) {
  const int h = std::min(source.Height(), dest.Height());
  if (h <= 0) return;
  if (source.PaletteCount() > 0 && dest.PaletteCount() > 0) {
    for (int i = 0; i < 256; ++i) dest.SetPaletteEntry(i, source.Palette(i));
  }
  if (source.PixelKind() != dest.PixelKind()) {
    ConvertPixels(source, dest, nullptr);
    return;
  }
  const int bytes = std::min(source.RowBytes(), dest.RowBytes());
  const unsigned srcAccess = source.Access(), dstAccess = dest.Access();
  // Whole rows are replaced, so a file-backed destination need not load them and a file-backed
  // source need not write them back. The previous access modes are restored at the end.
  source.SetAccess(iedRead);
  dest.SetAccess(iedWrite);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    if (s && d) std::memcpy(d, s, size_t(bytes));
  }
  source.ReleaseMappedRows();
  dest.ReleaseMappedRows();
  source.SetAccess(srcAccess);
  dest.SetAccess(dstAccess);
}

// ---------------------------------------------------------------------------------------
// TIEBitmap: palette

TIEBgr TIEBitmap::Palette(int index) const {
  if (index < 0 || index >= paletteCount_ || size_t(index) >= palette_.size()) return TIEBgr{};
  return palette_[size_t(index)];
}

void TIEBitmap::SetPaletteEntry(int index, TIEBgr color) {
  // The platform bitmap may have changed its format, so kind and palette are brought up to date
  // before the index is checked. The colour then goes into both palettes, which have to agree.
  if (IsPlatformLive()) RefreshRowCache();
  if (index < 0 || index >= paletteCount_ || size_t(index) >= palette_.size()) return;
  palette_[size_t(index)] = color;
  if (IsPlatformLive() && size_t(index) < platform_->Palette().size()) platform_->Palette()[size_t(index)] = color;
}

// ---------------------------------------------------------------------------------------
// TIEBitmap: alpha plane

TIEBitmap& TIEBitmap::NewAlphaPlane() {
  // Replaces any earlier plane and returns one without pixels, which the caller must allocate or
  // assign. The plane follows its owner's location except for a platform bitmap, where it lives in
  // memory.
  alpha_ = std::make_unique<TIEBitmap>();
  alpha_->isAlpha_ = true;
  alpha_->minFileSize_ = minFileSize_;
  alpha_->location_ = location_ == ieTBitmap ? ieInMemory : location_;
  alpha_->access_ = access_;
  return *alpha_;
}

TIEBitmap& TIEBitmap::AlphaChannel() {
  // Asking for the plane creates an opaque one when there is none. Code that only wants to know
  // whether alpha exists must test HasAlphaChannel first, as StretchBitmap does.
  if (!alpha_) {
    TIEBitmap& plane = NewAlphaPlane();
    plane.Allocate(Width(), Height(), ie8Gray);
    plane.Fill(255);
  }
  return *alpha_;
}

void TIEBitmap::RemoveAlphaChannel() { alpha_.reset(); }

// Runs on the alpha plane itself, which takes the mask's size and depth even where these differ
// from its owner's. A null mask makes the present plane opaque.
void TIEBitmap::MaskToAlpha(const TIEMask* mask) {
  if (!mask) {
    Fill(255);
    return;
  }
  Allocate(mask->Width(), mask->Height(), mask->BitsPerPixel() == 1 ? ie1Bit : ie8Gray);
  const int bytes = std::min(RowBytes(), mask->RowBytes());
  for (int y = 0; y < Height(); ++y) {
    uint8_t* d = ScanLine(y);
    if (d) std::memcpy(d, mask->MaskScanLine(y), size_t(bytes));
  }
  ReleaseMappedRows();
  alphaFull_ = mask->MaskFull();
}

void TIEBitmap::AlphaToMask(TIEMask& mask) {
  const TIEPixelKind kind = PixelKind();
  // Other kinds cannot be expressed as a mask and give an empty one.
  if (kind != ie1Bit && kind != ie8Gray) {
    mask.AllocateMask(0, 0, 8);
    return;
  }
  const int w = Width(), h = Height();
  mask.AllocateMask(w, h, kind == ie1Bit ? 1 : 8);
  const int bytes = std::min(RowBytes(), mask.RowBytes());
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = ScanLine(y);
    uint8_t* d = mask.MaskScanLine(y);
    if (!s || !d) continue;
    std::memcpy(d, s, size_t(bytes));
    // Widen the bounds by the outermost non-zero pixels of the row.
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x) {
      if (mask.GetMaskPixel(x, y) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) {
      // The row copy bypassed the mask's bounds. Writing the two outer pixels again with their own
      // values changes no pixel but widens the bounds.
      mask.SetMaskPixel(first, y, mask.GetMaskPixel(first, y));
      mask.SetMaskPixel(last, y, mask.GetMaskPixel(last, y));
    }
  }
  ReleaseMappedRows();
  mask.SetMaskFull(alphaFull_);
}

// ---------------------------------------------------------------------------------------
// TIEBitmap: pixel operations

void TIEBitmap::ConvertTo(TIEPixelKind kind) {
  if (kind == PixelKind()) return;
  if (kind < ieNoPixels || kind > ie32f) return;
  if (location_ == ieTBitmap && kind == ie32f) throw EIEException("ie32f pixel format not allowed when Location=ieTBitmap");
  if (Width() <= 0 || Height() <= 0 || PixelKind() == ieNoPixels || kind == ieNoPixels) {
    // Nothing to convert: only the kind is recorded.
    auto alpha = std::move(alpha_);
    // Alpha is held aside across this call, which would free it. The location stays as it is
    // because there is no size to judge by.
    AllocateIn(Width(), Height(), kind, true);
    alpha_ = std::move(alpha);
    return;
  }
  auto alpha = std::move(alpha_);
  const bool full = alphaFull_;
  std::unique_ptr<TIEBitmap> old = TakePixels();
  // A new depth changes the byte size, so the raster may move between memory and file here. The
  // settings for the conversion come from this object, since the raster from TakePixels carries
  // defaults.
  AllocateIn(old->Width(), old->Height(), kind, false);
  ConvertPixels(*old, *this, this);
  alpha_ = std::move(alpha);
  alphaFull_ = full;
}

void TIEBitmap::Fill(double value) {
  const int h = Height();
  bool full = false;
  const std::vector<uint8_t> pattern = PatternRow(PixelKind(), Width(), RowBytes(), value, false, &full);
  const unsigned access = access_;
  // Each row is overwritten in full, padding included, so a temporary file does not have to load
  // it first.
  access_ = iedWrite;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = ScanLine(y);
    if (row) std::memcpy(row, pattern.data(), pattern.size());
  }
  ReleaseMappedRows();
  access_ = access;
  alphaFull_ = full;
}

// Both corners are included and clipped to the raster. Access is left as it stands, unlike in
// Fill, because pixels beside the rectangle have to survive.
void TIEBitmap::FillRect(int x1, int y1, int x2, int y2, double value) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Width() - 1);
  y2 = std::min(y2, Height() - 1);
  if (x1 > x2 || y1 > y2) return;
  bool full = false;
  const std::vector<uint8_t> pattern = PatternRow(PixelKind(), Width(), RowBytes(), value, true, &full);
  const int bits = BitsPerPixelOf(PixelKind());
  for (int y = y1; y <= y2; ++y) {
    uint8_t* row = ScanLine(y);
    if (row) CopyRowPixels(pattern.data(), x1, row, x1, x2 - x1 + 1, bits);
  }
  ReleaseMappedRows();
  // A rectangle of anything but the opaque value makes a full plane partial.
  if (!full) alphaFull_ = false;
}

void TIEBitmap::CopyRect(TIEBitmap& destination, int sourceX, int sourceY, int width, int height, int destX,
                         int destY) {
  const TIEPixelKind from = PixelKind(), to = destination.PixelKind();
  const bool bitToRgb = from == ie1Bit && to == ie24Bgr;
  // Kinds must match, apart from 1-bit into 24-bit, where set bits become white and clear bits
  // black. Other pairs are ignored.
  if (from == ieNoPixels || (from != to && !bitToRgb)) return;
  // Clip both origins, then the size to both images.
  if (destX < 0) { sourceX -= destX; width += destX; destX = 0; }
  // Whatever is cut from one side shifts the other by the same amount: destY -5 with height 20 and
  // sourceY 0 becomes destY 0, height 15 and sourceY 5.
  if (destY < 0) { sourceY -= destY; height += destY; destY = 0; }
  if (sourceX < 0) { destX -= sourceX; width += sourceX; sourceX = 0; }
  if (sourceY < 0) { destY -= sourceY; height += sourceY; sourceY = 0; }
  width = std::min({width, Width() - sourceX, destination.Width() - destX});
  height = std::min({height, Height() - sourceY, destination.Height() - destY});
  if (width <= 0 || height <= 0) return;
  const int bits = BitsPerPixelOf(from);
  std::vector<uint8_t> row(static_cast<size_t>(RowBytes()));
  // Rows go through a copy: the two images may be one, or share the temporary-file row.
  const bool upward = &destination == this && destY > sourceY;
  for (int i = 0; i < height; ++i) {
    // Moving content down within one image starts at the bottom. Going from the top with a shift
    // of one, row 0 would overwrite row 1 before row 1 was read.
    const int y = upward ? height - 1 - i : i;
    const uint8_t* s = ScanLine(sourceY + y);
    if (!s) continue;
    std::memcpy(row.data(), s, row.size());
    uint8_t* d = destination.ScanLine(destY + y);
    if (!d) continue;
    if (bitToRgb) {
      for (int x = 0; x < width; ++x) {
        const int sx = sourceX + x;
        const uint8_t v = ((row[size_t(sx >> 3)] >> (7 - (sx & 7))) & 1) ? 255 : 0;
        std::memset(d + int64_t(destX + x) * 3, v, 3);
      }
    } else {
      CopyRowPixels(row.data(), sourceX, d, destX, width, bits);
    }
  }
  ReleaseMappedRows();
  destination.ReleaseMappedRows();
}

// Rebuilds the raster with the old content placed at (dx, dy); negative offsets crop it on the
// left or top. The alpha plane is carried over at its old size, and the callers resize it
// afterwards.
void TIEBitmap::ResizeCanvas(int newWidth, int newHeight, int dx, int dy, const double* fill) {
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  auto alpha = std::move(alpha_);
  const bool full = alphaFull_;
  const TIEPixelKind kind = PixelKind();
  std::unique_ptr<TIEBitmap> old = TakePixels();
  AllocateIn(newWidth, newHeight, kind, false);
  // Allocation reset the palette to black, and CopyRect moves indices without colours, so the
  // entries are restored here.
  for (int i = 0; i < old->PaletteCount() && i < PaletteCount(); ++i) SetPaletteEntry(i, old->Palette(i));
  if (fill) Fill(*fill);
  const bool growsOver = newWidth > old->Width() || newHeight > old->Height();
  old->CopyRect(*this, 0, 0, old->Width(), old->Height(), dx, dy);
  alpha_ = std::move(alpha);
  alphaFull_ = fill ? (full && (!growsOver || alphaFull_)) : full;
}

void TIEBitmap::SetWidth(int width) {
  if (width == Width()) return;
  ResizeCanvas(width, Height(), 0, 0, nullptr);
  MatchAlphaSize();
}

void TIEBitmap::SetHeight(int height) {
  if (height == Height()) return;
  ResizeCanvas(Width(), height, 0, 0, nullptr);
  MatchAlphaSize();
}

// The plane takes the owner's size in both directions, so that one which a mask of
// another size had re-shaped cannot stay narrower than the rows that are read with it.
void TIEBitmap::MatchAlphaSize() {
  // The plane's own SetWidth and SetHeight come back here and stop at this test when the plane has
  // no alpha itself.
  if (!alpha_) return;
  if (alpha_->Width() != Width()) alpha_->SetWidth(Width());
  if (alpha_->Height() != Height()) alpha_->SetHeight(Height());
}

namespace {
// Going from 100 to 60, placement 1 gives -20 and trims both sides evenly, placement 2 gives -40
// and keeps the far edge, and other values keep the near edge.
int PlacementOffset(int oldSize, int newSize, int placement) {
  switch (placement) {
    case 1: return (newSize - oldSize) / 2;  // C++ division rounds toward zero
    case 2: return newSize - oldSize;
    default: return 0;
  }
}
}  // namespace

void TIEBitmap::Resize(int newWidth, int newHeight, double fill, double alphaFill, int horizontalPlacement,
                       int verticalPlacement) {
  // The offsets need the old size, so they are worked out before ResizeCanvas changes it.
  const int dx = PlacementOffset(Width(), newWidth, horizontalPlacement);
  const int dy = PlacementOffset(Height(), newHeight, verticalPlacement);
  ResizeCanvas(newWidth, newHeight, dx, dy, &fill);
  if (alpha_) {
    const bool full = alpha_->alphaFull_;
    const bool grows = newWidth > alpha_->Width() || newHeight > alpha_->Height();
    alpha_->Resize(newWidth, newHeight, alphaFill, 0, horizontalPlacement, verticalPlacement);
    // A plane that was full stays so if it did not grow or if the new area is opaque after
    // rounding; 254.6 rounds to 255 and counts.
    alpha_->alphaFull_ = full && (!grows || std::nearbyint(alphaFill) >= 255);
  }
}

// ---------------------------------------------------------------------------------------
// TIEBitmap: copying and storage locations

void TIEBitmap::Assign(TIEBaseBitmap& source) {
  if (&source == this) return;
  // Source kinds outside this class go through the base interface, which supplies pixels but no
  // palette or alpha here.
  auto* src = dynamic_cast<TIEBitmap*>(&source);
  if (!src) {
    // Another raster of the base interface (a DIB bitmap): rows of the same kind.
    Allocate(source.Width(), source.Height(), source.PixelKind());
    const int bytes = std::min(RowBytes(), source.RowBytes());
    for (int y = 0; y < Height(); ++y) {
      const uint8_t* s = source.ScanLine(y);
      uint8_t* d = ScanLine(y);
      if (s && d) std::memcpy(d, s, size_t(bytes));
    }
    ReleaseMappedRows();
    return;
  }
  // Re-allocating frees the alpha plane: keep it alive when it is the source.
  std::unique_ptr<TIEBitmap> ownPlane;
  if (src == alpha_.get()) ownPlane = std::move(alpha_);
  // Besides writing pending rows, this clears the source's lastRow_, which the UnmapAll inside
  // CopyFrom would leave pointing to a dropped buffer.
  src->ReleaseMappedRows();
  Allocate(src->Width(), src->Height(), src->PixelKind());
  BWConversion = src->BWConversion;
  if (location_ == ieTempFile && src->location_ == ieTempFile && file_ && src->file_ &&
      file_->Size() == src->file_->Size() && file_->CopyFrom(*src->file_)) {
    // Copied file to file.
  } else {
    CopyPixels(*src, *this);
  }
  // The file-to-file copy carries pixels only, so the palette is set here for both paths.
  for (int i = 0; i < src->PaletteCount() && i < PaletteCount(); ++i) SetPaletteEntry(i, src->Palette(i));
  alphaFull_ = src->alphaFull_;
  // An alpha plane does not receive a plane of its own, which keeps the nesting one level deep.
  if (!isAlpha_ && src->alpha_) NewAlphaPlane().Assign(*src->alpha_);
}

void TIEBitmap::AssignPlatform(TIEPlatformBitmap& source) {
  // With no earlier kind to go by, an 8-bit source is read as indexed, or as gray when this raster
  // is an alpha plane. Pixels are copied, so the source is not kept.
  const TIEPixelKind kind = KindOfPlatform(source, ieNoPixels, isAlpha_);
  Allocate(source.Width(), source.Height(), kind);
  if (PixelKind() == ie8Indexed) {
    for (int i = 0; i < 256 && size_t(i) < source.Palette().size(); ++i) SetPaletteEntry(i, source.Palette()[size_t(i)]);
  }
  const int bytes = std::min(RowBytes(), source.RowBytes());
  for (int y = 0; y < Height(); ++y) {
    uint8_t* d = ScanLine(y);
    if (d) std::memcpy(d, source.ScanLine(y), size_t(bytes));
  }
  ReleaseMappedRows();
}

void TIEBitmap::MoveToLocation(TIEStorageLocation location) {
  if (location < ieInMemory || location > ieTBitmap || location == location_) return;
  if (Width() <= 0 || Height() <= 0 || PixelKind() == ieNoPixels) {
    FreeStorage(false);
    location_ = location;
    return;
  }
  if (location == ieTBitmap && PixelKind() == ie32f)
    throw EIEException("ie32f pixel format not allowed when Location=ieTBitmap");
  // A platform bitmap cannot hold 16-bit gray, so the depth is reduced while the raster is still
  // in its old location.
  if (location == ieTBitmap && PixelKind() == ie16Gray) ConvertTo(ie8Gray);
  auto alpha = std::move(alpha_);
  const bool full = alphaFull_;
  std::unique_ptr<TIEBitmap> old = TakePixels();
  // This lets go of a borrowed platform bitmap as well, which AllocateIn alone would keep
  // attached.
  FreeStorage(false);
  location_ = location;
  // The location was asked for explicitly, so the size limit must not override it.
  AllocateIn(old->Width(), old->Height(), old->PixelKind(), true);
  CopyPixels(*old, *this);
  alpha_ = std::move(alpha);
  alphaFull_ = full;
  if (alpha_) alpha_->MoveToLocation(location == ieTBitmap ? ieInMemory : location);
}

// The bitmap is borrowed: it is not deleted here and must outlive the attachment, while drawing
// and re-allocation act on it directly. Passing null leaves an empty raster.
void TIEBitmap::AttachPlatformBitmap(TIEPlatformBitmap* bitmap) {
  ReleaseMappedRows();
  FreeStorage(false);
  width_ = height_ = rowBytes_ = 0;
  kind_ = ieNoPixels;
  alphaFull_ = false;
  if (!bitmap) return;
  platform_ = bitmap;
  ownsPlatform_ = false;
  location_ = ieTBitmap;
  kind_ = KindOfPlatform(*bitmap, ieNoPixels, isAlpha_);
  RefreshRowCache();
  if (kind_ == ie8Indexed) {
    palette_.assign(256, TIEBgr{});
    for (size_t i = 0; i < 256 && i < bitmap->Palette().size(); ++i) palette_[i] = bitmap->Palette()[i];
    paletteCount_ = 256;
  }
}

// Uses the caller's block without copying or freeing it, so it must stay alive while attached. Its
// rows must lie bottom-up and be padded to 32 bits, because ScanLine computes addresses that way.
// A later Allocate drops the block and makes storage of its own.
void TIEBitmap::AttachPixelBlock(void* block, int width, int height, TIEPixelKind kind) {
  ReleaseMappedRows();
  FreeStorage(false);
  alphaFull_ = false;
  location_ = ieInMemory;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  kind_ = (kind >= ieNoPixels && kind <= ie32f) ? kind : ieNoPixels;
  rowBytes_ = int(std::min<int64_t>(RowBytesFor(width_, BitsPerPixel()), INT_MAX));
  block_ = static_cast<uint8_t*>(block);
  ownsBlock_ = false;
  if (kind_ == ie8Indexed) {
    palette_.assign(256, TIEBgr{});
    paletteCount_ = 256;
  }
}

void TIEBitmap::CopyToPlatformBitmap(TIEPlatformBitmap& bitmap) {
  const TIEPixelKind kind = PixelKind();
  const int w = Width(), h = Height();
  // The raster already lives in this bitmap, and resizing the target would destroy the source.
  if (&bitmap == platform_) return;
  if (kind == ieNoPixels || w <= 0 || h <= 0) {
    bitmap.SetFormatAndSize(bitmap.PixelFormat(), 0, 0);
    return;
  }
  bitmap.SetFormatAndSize(PlatformFormatFor(kind), w, h);
  auto& pal = bitmap.Palette();
  if (kind == ie1Bit) {
    pal.assign(2, TIEBgr{});
    pal[1] = TIEBgr{255, 255, 255};
  } else if (kind == ie8Indexed) {
    pal.assign(256, TIEBgr{});
    for (int i = 0; i < 256; ++i) pal[size_t(i)] = Palette(i);
  } else if (kind != ie24Bgr) {
    // An identity ramp lets the 8-bit values of all gray and float kinds show as gray levels.
    pal.resize(256);
    for (int i = 0; i < 256; ++i) pal[size_t(i)] = TIEBgr{uint8_t(i), uint8_t(i), uint8_t(i)};
  }
  const int bytes = std::min(RowBytes(), bitmap.RowBytes());
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = ScanLine(y);
    uint8_t* d = bitmap.ScanLine(y);
    if (!s) continue;
    switch (kind) {
      case ie16Gray:
        // Samples are little-endian, so the second byte is the high one: 0xABCD is stored as CD AB
        // and yields AB.
        for (int x = 0; x < w; ++x) d[x] = s[x * 2 + 1];
        break;
      case ie32f:
        for (int x = 0; x < w; ++x) {
          float v;
          std::memcpy(&v, s + x * 4, 4);
          // 0.5 becomes 127.5 and rounds to 128; values above 1.0 end at 255 and negative ones at
          // 0.
          d[x] = uint8_t(RoundClamp(double(v) * 255.0, 255));
        }
        break;
      default:
        std::memcpy(d, s, size_t(bytes));
        break;
    }
  }
  ReleaseMappedRows();
}

// ---------------------------------------------------------------------------------------
// TIEWorkBitmap

void TIEWorkBitmap::Allocate(int width, int height, int bitsPerPixel) {
  // A repeated request with the same shape keeps the buffer with its old contents. Only a change
  // of shape gives zeroed memory, so callers cannot count on a blank raster.
  if (width == width_ && height == height_ && bitsPerPixel == bits_) return;
  const int64_t rowBytes = bitsPerPixel > 0 ? RowBytesFor(std::max(width, 0), bitsPerPixel) : 0;
  if (rowBytes > INT_MAX) throw std::bad_alloc();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  bits_ = bitsPerPixel;
  rowBytes_ = int(rowBytes);
  std::vector<uint8_t>().swap(data_);
  data_.resize(size_t(rowBytes_) * size_t(height_));
}

// ---------------------------------------------------------------------------------------
// TIEDibbitmap

TIEDibbitmap::TIEDibbitmap() : bmp_(std::make_unique<TIEPlatformBitmap>()) {}
TIEDibbitmap::~TIEDibbitmap() = default;

uint8_t* TIEDibbitmap::ScanLine(int row) {
  // Until a successful Allocate or Assign sets allocated_, the wrapper reports no rows, no size
  // and no kind, whatever the platform bitmap holds.
  if (!allocated_ || unsigned(row) >= unsigned(bmp_->Height())) return nullptr;
  return bmp_->ScanLine(row);
}

int TIEDibbitmap::BitsPerPixel() const { return allocated_ ? bmp_->BitsPerPixel() : 0; }
int TIEDibbitmap::Height() const { return allocated_ ? bmp_->Height() : 0; }
int TIEDibbitmap::Width() const { return allocated_ ? bmp_->Width() : 0; }
int TIEDibbitmap::RowBytes() const { return allocated_ ? bmp_->RowBytes() : 0; }

TIEPixelKind TIEDibbitmap::PixelKind() const {
  if (!allocated_) return ieNoPixels;
  switch (bmp_->PixelFormat()) {
    case TPlatformPixelFormat::pf1bit: return ie1Bit;
    case TPlatformPixelFormat::pf24bit: return ie24Bgr;
    default: return ieNoPixels;
  }
}

void TIEDibbitmap::Allocate(int width, int height, TIEPixelKind kind) {
  // Other kinds are ignored and the present content stays.
  if (kind != ie1Bit && kind != ie24Bgr) return;
  bmp_->SetFormatAndSize(PlatformFormatFor(kind), width, height);
  allocated_ = bmp_->Width() > 0;
}

void TIEDibbitmap::Assign(TIEBaseBitmap& source) {
  auto* src = dynamic_cast<TIEDibbitmap*>(&source);
  // Accepts its own class only; any other raster leaves this one unchanged.
  if (!src || src == this) return;
  if (!src->allocated_) {
    bmp_->SetFormatAndSize(bmp_->PixelFormat(), 0, 0);
    allocated_ = false;
    return;
  }
  bmp_->SetFormatAndSize(src->bmp_->PixelFormat(), src->bmp_->Width(), src->bmp_->Height());
  bmp_->Palette() = src->bmp_->Palette();
  // One block copy is enough because format and size were just made equal, so row length and
  // padding match too.
  std::memcpy(bmp_->Bits(), src->bmp_->Bits(), size_t(bmp_->RowBytes()) * size_t(bmp_->Height()));
  allocated_ = true;
}

}  // namespace velmora
