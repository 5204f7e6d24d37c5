// RLE8 and RLE4 run-length coders of device-independent bitmaps.
#include <algorithm>
#include <cstring>

#include "codecs/bmp/bmp_codec.h"
#include "codecs/bmp/bmp_format.h"

namespace velmora {
namespace {

// Where decoded pixels go: file rows mapped to image rows, writes past the row end
// dropped, indices outside the colour table black when expanding to colours.
class RleTarget {
 public:
  // An image is usable only when it has pixels and is 24-bit or 8-bit indexed. For other kinds
  // Usable() is false, and the row pointer must not be used.
  RleTarget(TIEBitmap& image, bool topDown, const std::vector<TIEBgr>& colorMap)
      : image_(image),
        width_(image.Width()),
        height_(image.Height()),
        topDown_(topDown),
        expand_(image.PixelKind() == ie24Bgr),
        colorMap_(colorMap) {
    usable_ = width_ > 0 && height_ > 0 &&
              (image.PixelKind() == ie24Bgr || image.PixelKind() == ie8Indexed);
  }

  bool Usable() const { return usable_; }
  int Height() const { return height_; }

  // False when the file row lies outside the picture.
  bool SelectRow(int64_t fileRow) {
    // The check comes before the row changes, so a refused file row leaves the previous one
    // selected.
    if (fileRow < 0 || fileRow >= height_) return false;
    // A bottom-up file stores the lowest picture row first: with height 10, file row 0 is image
    // row 9.
    const int imageRow = topDown_ ? int(fileRow) : height_ - 1 - int(fileRow);
    row_ = image_.ScanLine(imageRow);
    return true;
  }

  // Clips on the right only, so x must not be negative and SelectRow must have succeeded before.
  // With width 10, x = 8 and count = 5, end is 10 and two pixels are painted.
  void Run(int64_t x, int count, uint8_t index) {
    const int64_t end = std::min<int64_t>(x + count, width_);
    if (x >= end) return;
    if (!expand_) {
      std::memset(row_ + x, index, size_t(end - x));
      return;
    }
    const TIEBgr c = Color(index);
    uint8_t* p = row_ + x * 3;
    for (int64_t i = x; i < end; ++i, p += 3) {
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }

  void Put(int64_t x, uint8_t index) {
    if (x >= width_) return;
    if (!expand_) {
      row_[x] = index;
      return;
    }
    const TIEBgr c = Color(index);
    uint8_t* p = row_ + x * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }

  int Width() const { return width_; }

 private:
  TIEBgr Color(uint8_t index) const {
    // A damaged file can name an index beyond a short colour table, hence the bound before the
    // lookup.
    return index < colorMap_.size() ? colorMap_[index] : TIEBgr{};
  }

  TIEBitmap& image_;
  int width_, height_;
  bool topDown_, expand_, usable_ = false;
  const std::vector<TIEBgr>& colorMap_;
  uint8_t* row_ = nullptr;
};

// RLE8 stores one index per byte, RLE4 two per byte (high nibble first).
template <bool kFourBit>
void DecodeRle(const uint8_t* data, int64_t size, TIEBitmap& image, bool topDown,
               TIEProgressRecord& progress, const std::vector<TIEBgr>& colorMap) {
  RleTarget target(image, topDown, colorMap);
  // Pixels that no code reaches are not written, so the image keeps there what it held before the
  // call.
  if (!target.Usable() || data == nullptr) return;
  int64_t fileRow = 0;
  int64_t x = 0;  // may run past the row end; such pixels are dropped
  target.SelectRow(fileRow);
  int64_t p = 0;
  // Codes come in byte pairs, so a single byte left at the end is ignored.
  while (p + 1 < size) {
    const uint8_t count = data[p];
    const uint8_t value = data[p + 1];
    p += 2;
    if (count > 0) {
      if (kFourBit) {
        const uint8_t hi = value >> 4, lo = value & 0x0F;
        if (hi == lo) {
          target.Run(x, count, hi);
        } else {
          // The nibbles alternate from the start of the run, not from even columns: count 5 with
          // value 0x3A gives 3, 10, 3, 10, 3 wherever x stands. The width test only ends the loop
          // early, since Put would drop the rest.
          for (int i = 0; i < count && x + i < target.Width(); ++i) target.Put(x + i, (i & 1) ? lo : hi);
        }
      } else {
        target.Run(x, count, value);
      }
      // x advances by the full count even when pixels were clipped, so later codes of this row
      // stay past its end.
      x += count;
      continue;
    }
    switch (value) {
      case bmp::kRleEndOfLine:
        ++fileRow;
        x = 0;
        progress.Report(int(fileRow));
        // Leaving before SelectRow means the row pointer is not asked for a row below the last
        // one.
        if (fileRow >= target.Height() || progress.IsAborting()) return;
        target.SelectRow(fileRow);
        break;
      case bmp::kRleEndOfBitmap:
        return;
      case bmp::kRleDelta: {
        if (p + 1 >= size) return;
        // A delta moves right and on by whole rows without painting. Clamping x to the width makes
        // the pixels that follow fall outside until the next end of line.
        x = std::min<int64_t>(x + data[p], target.Width());
        fileRow += data[p + 1];
        p += 2;
        if (!target.SelectRow(fileRow)) return;
        break;
      }
      default: {  // absolute mode: `value` literal pixels, padded to 2 bytes
        // Five pixels take 3 bytes in RLE4 and 5 in RLE8; the odd count rounds up to a half-used
        // byte.
        const int64_t bytes = kFourBit ? (value + 1) / 2 : value;
        // In cut-off data the literals that are there still get painted, and decoding then stops.
        const int64_t present = std::min<int64_t>(bytes, size - p);
        const uint8_t* literal = data + p;
        if (kFourBit) {
          // Bounded by pixels as well as bytes, so the unused low nibble of an odd RLE4 count is
          // not painted.
          for (int64_t i = 0; i < value && i / 2 < present; ++i) {
            const uint8_t b = literal[i / 2];
            target.Put(x + i, (i & 1) ? (b & 0x0F) : (b >> 4));
          }
        } else {
          for (int64_t i = 0; i < present; ++i) target.Put(x + i, literal[i]);
        }
        if (present < bytes) return;
        x += value;
        // The padding byte follows an odd number of literal bytes: five RLE4 pixels advance p by 3
        // + 1.
        p += bytes + (bytes & 1);
        break;
      }
    }
  }
}

// Appends pending literal pixels in pieces of at most 255.
template <bool kFourBit>
void FlushLiterals(const uint8_t* indices, int first, int end, std::vector<uint8_t>& out) {
  while (first < end) {
    const int n = std::min(end - first, bmp::kRleMaxRun);
    const uint8_t* px = indices + first;
    // One or two pixels go out as encoded runs, because after a zero byte the values 0, 1 and 2
    // are escapes and cannot be literal counts.
    if (n == 1) {
      out.push_back(1);
      out.push_back(kFourBit ? uint8_t((px[0] << 4) | px[0]) : px[0]);
    } else if (n == 2) {
      if (kFourBit) {
        // One RLE4 run of length 2 carries two different pixels, as its nibbles alternate; RLE8
        // needs two runs of length 1.
        out.push_back(2);
        out.push_back(uint8_t((px[0] << 4) | (px[1] & 0x0F)));
      } else {
        out.push_back(1);
        out.push_back(px[0]);
        out.push_back(1);
        out.push_back(px[1]);
      }
    } else {
      out.push_back(0);
      out.push_back(uint8_t(n));
      size_t bytes = 0;
      if (kFourBit) {
        for (int i = 0; i < n; i += 2) {
          const uint8_t lo = i + 1 < n ? (px[i + 1] & 0x0F) : 0;
          out.push_back(uint8_t((px[i] << 4) | lo));
          ++bytes;
        }
      } else {
        out.insert(out.end(), px, px + n);
        bytes = size_t(n);
      }
      if (bytes & 1) out.push_back(0);
    }
    first += n;
  }
}

// Pixels from literalStart up to p are waiting as literals until a run, the length limit or the
// row end flushes them. In RLE8 the row 5 5 5 7 8 9 becomes 3 5, then 0 3 7 8 9 and a padding 0,
// then the end of line.
template <bool kFourBit>
void EncodeRow(const uint8_t* indices, int count, std::vector<uint8_t>& out) {
  // Comparing only the low nibble in RLE4 matches what gets stored, so 0x13 and 0x03 count as
  // equal.
  const auto index = [&](int i) { return kFourBit ? uint8_t(indices[i] & 0x0F) : indices[i]; };
  int literalStart = 0;
  int p = 0;
  while (p < count) {
    if (p - literalStart >= bmp::kRleMaxRun) {
      FlushLiterals<kFourBit>(indices, literalStart, p, out);
      literalStart = p;
    }
    if (p + 1 >= count || index(p) != index(p + 1)) {
      ++p;
      continue;
    }
    // Pending literals lie left of the run and must go out before it.
    FlushLiterals<kFourBit>(indices, literalStart, p, out);
    int runEnd = p + 1;
    while (runEnd < count && runEnd - p < bmp::kRleMaxRun && index(runEnd) == index(p)) ++runEnd;
    const uint8_t v = index(p);
    out.push_back(uint8_t(runEnd - p));
    out.push_back(kFourBit ? uint8_t((v << 4) | v) : v);
    p = runEnd;
    literalStart = p;
  }
  FlushLiterals<kFourBit>(indices, literalStart, count, out);
  out.push_back(0);
  out.push_back(bmp::kRleEndOfLine);
}

}  // namespace

void DecodeRle8(const uint8_t* data, int64_t size, TIEBitmap& image, bool topDown,
                TIEProgressRecord& progress, const std::vector<TIEBgr>& colorMap) {
  DecodeRle<false>(data, size, image, topDown, progress, colorMap);
}

void DecodeRle4(const uint8_t* data, int64_t size, TIEBitmap& image, bool topDown,
                TIEProgressRecord& progress, const std::vector<TIEBgr>& colorMap) {
  DecodeRle<true>(data, size, image, topDown, progress, colorMap);
}

// Appends to out without clearing it, and ends the row but not the bitmap; the caller adds the
// end-of-bitmap code after the last row.
void EncodeRle8Row(const uint8_t* indices, int count, std::vector<uint8_t>& out) {
  EncodeRow<false>(indices, count, out);
}

void EncodeRle4Row(const uint8_t* indices, int count, std::vector<uint8_t>& out) {
  EncodeRow<true>(indices, count, out);
}

}  // namespace velmora
