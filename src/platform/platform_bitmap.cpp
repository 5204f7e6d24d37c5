/*
 * Sets up the pixel block and palette for a new format and size, keeping the caller's palette when
 * the format stays the same.
 */
#include "platform/platform_bitmap.h"

namespace velmora {

void TIEPlatformBitmap::SetFormatAndSize(TPlatformPixelFormat format, int width, int height) {
  // Also true when the palette's presence does not match the format.
  const bool paletteKindChanged = format != format_ || palette_.empty() != (format == TPlatformPixelFormat::pf24bit);
  format_ = format;
  // One bad side zeroes both: 10 x 0 becomes 0 x 0.
  width_ = width > 0 && height > 0 ? width : 0;
  height_ = width > 0 && height > 0 ? height : 0;
  // Frees the old block before the new one is allocated.
  std::vector<uint8_t>().swap(pixels_);
  if (width_ > 0) pixels_.resize(size_t(RowBytes()) * size_t(height_));
  if (paletteKindChanged) {
    switch (format_) {
      case TPlatformPixelFormat::pf1bit:
        palette_.assign(2, TIEBgr{});
        palette_[1] = TIEBgr{255, 255, 255};
        break;
      case TPlatformPixelFormat::pf8bit:
        palette_.assign(256, TIEBgr{});
        for (int i = 0; i < 256; ++i) palette_[i] = TIEBgr{uint8_t(i), uint8_t(i), uint8_t(i)};
        break;
      case TPlatformPixelFormat::pf24bit:
        palette_.clear();
        break;
    }
  }
}

}  // namespace velmora
