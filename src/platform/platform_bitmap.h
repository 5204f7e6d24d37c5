// A plain memory bitmap standing in for the platform (toolkit) bitmap: 1-, 8- or 24-bit
// pixels, a palette for 1 and 8 bits, rows padded to 32 bits and stored bottom-up in one
// block like a device-independent bitmap. No toolkit types: the GUI converts it.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/ie_types.h"

namespace velmora {

enum class TPlatformPixelFormat { pf1bit = 1, pf8bit = 8, pf24bit = 24 };

class TIEPlatformBitmap {
 public:
  TIEPlatformBitmap() = default;
  TIEPlatformBitmap(int width, int height, TPlatformPixelFormat format) { SetFormatAndSize(format, width, height); }

  // Re-creates the pixel block (contents undefined); a non-positive side gives no block.
  void SetFormatAndSize(TPlatformPixelFormat format, int width, int height);
  void SetSize(int width, int height) { SetFormatAndSize(format_, width, height); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  TPlatformPixelFormat PixelFormat() const { return format_; }
  int BitsPerPixel() const { return int(format_); }
  int RowBytes() const { return int(RowBytesFor(width_, BitsPerPixel())); }
  // Row 0 is the top row; the block is bottom-up.
  uint8_t* ScanLine(int row) { return pixels_.data() + int64_t(RowBytes()) * (height_ - 1 - row); }
  const uint8_t* ScanLine(int row) const { return pixels_.data() + int64_t(RowBytes()) * (height_ - 1 - row); }
  uint8_t* Bits() { return pixels_.data(); }

  // 2 entries for 1 bit, 256 for 8 bits, none for 24 bits.
  std::vector<TIEBgr>& Palette() { return palette_; }
  const std::vector<TIEBgr>& Palette() const { return palette_; }

  // Set when a read put a new picture into the bitmap; whoever shows it clears it once
  // it has repainted.
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 private:
  bool modified_ = false;
  TPlatformPixelFormat format_ = TPlatformPixelFormat::pf24bit;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<TIEBgr> palette_;
};

}  // namespace velmora
