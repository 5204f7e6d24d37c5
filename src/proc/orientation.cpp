#include "proc/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imageio/ioparams.h"
#include "raster/ie_bits.h"

namespace velmora {

namespace {

// The source pixel (x, y) that lands on (dx, dy) of the upright picture; w, h are the
// source's sides.
inline void SourceOf(int orientation, int dx, int dy, int w, int h, int& x, int& y) {
  switch (orientation) {
    case 2: x = w - 1 - dx; y = dy; break;
    case 3: x = w - 1 - dx; y = h - 1 - dy; break;
    case 4: x = dx; y = h - 1 - dy; break;
    case 5: x = dy; y = dx; break;
    case 6: x = dy; y = h - 1 - dx; break;
    case 7: x = w - 1 - dy; y = h - 1 - dx; break;
    default: x = w - 1 - dy; y = dx; break;  // 8
  }
}

// Pixels of `bytes` bytes (0: one bit) from src to dst, which is already allocated with the
// upright sides.
void Remap(TIEBitmap& src, TIEBitmap& dst, int orientation) {
  const int w = src.Width(), h = src.Height();
  const int bpp = src.BitsPerPixel();
  const size_t bytes = size_t(bpp / 8);
  if (!OrientationSwapsSides(orientation)) {
    // Rows stay rows: each output row is one source row, perhaps reversed.
    const bool mirror = orientation == 2 || orientation == 3;
    const bool flip = orientation == 3 || orientation == 4;
    std::vector<uint8_t> row(size_t(dst.RowBytes()));
    for (int dy = 0; dy < h; ++dy) {
      const uint8_t* s = src.ScanLine(flip ? h - 1 - dy : dy);
      if (!mirror) {
        std::memcpy(row.data(), s, row.size());
      } else if (bpp == 1) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < w; ++x)
          if (RowBit(s, w - 1 - x)) SetRowBit(row.data(), x);
      } else {
        for (int x = 0; x < w; ++x) std::memcpy(&row[size_t(x) * bytes], s + size_t(w - 1 - x) * bytes, bytes);
      }
      std::memcpy(dst.ScanLine(dy), row.data(), row.size());
    }
    return;
  }
  // Columns become rows: the source is gathered once so that every output row is built
  // from memory, in strips of output rows that touch the same source columns.
  const size_t srcRow = size_t(src.RowBytes());
  std::vector<uint8_t> all(srcRow * size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(&all[size_t(y) * srcRow], src.ScanLine(y), srcRow);
  const int ow = dst.Width(), oh = dst.Height();
  std::vector<uint8_t> row(size_t(dst.RowBytes()));
  for (int dy = 0; dy < oh; ++dy) {
    if (bpp == 1) std::fill(row.begin(), row.end(), 0);
    int x = 0, y = 0;
    SourceOf(orientation, 0, dy, w, h, x, y);
    // Along an output row the source column is fixed and the source row steps by one.
    const int step = (orientation == 5 || orientation == 8) ? 1 : -1;
    if (bpp == 1) {
      for (int dx = 0; dx < ow; ++dx, y += step)
        if (RowBit(&all[size_t(y) * srcRow], x)) SetRowBit(row.data(), dx);
    } else {
      const size_t column = size_t(x) * bytes;
      for (int dx = 0; dx < ow; ++dx, y += step)
        std::memcpy(&row[size_t(dx) * bytes], &all[size_t(y) * srcRow + column], bytes);
    }
    std::memcpy(dst.ScanLine(dy), row.data(), row.size());
  }
}

std::unique_ptr<TIEBitmap> PlaneCopy(TIEBitmap& source, int orientation) {
  const int w = source.Width(), h = source.Height();
  auto out = std::make_unique<TIEBitmap>();
  const bool swap = OrientationSwapsSides(orientation);
  out->Allocate(swap ? h : w, swap ? w : h, source.PixelKind());
  for (int i = 0; i < source.PaletteCount() && i < out->PaletteCount(); ++i) out->SetPaletteEntry(i, source.Palette(i));
  out->BWConversion = source.BWConversion;
  Remap(source, *out, orientation);
  return out;
}

}  // namespace

std::unique_ptr<TIEBitmap> OrientedCopy(TIEBitmap& source, int orientation) {
  if (!OrientationChangesPixels(orientation) || source.Width() <= 0 || source.Height() <= 0 ||
      source.PixelKind() == ieNoPixels)
    return nullptr;
  std::unique_ptr<TIEBitmap> out = PlaneCopy(source, orientation);
  if (source.HasAlphaChannel()) {
    TIEBitmap& plane = source.AlphaChannel();
    if (plane.Width() == source.Width() && plane.Height() == source.Height()) {
      std::unique_ptr<TIEBitmap> alpha = PlaneCopy(plane, orientation);
      out->AlphaChannel().Assign(*alpha);
      out->AlphaChannel().SetAlphaFull(plane.AlphaFull());
      out->SetAlphaFull(source.AlphaFull());
    }
  }
  return out;
}

bool ApplyExifOrientation(TIEBitmap& image, int orientation) {
  std::unique_ptr<TIEBitmap> upright = OrientedCopy(image, orientation);
  if (!upright) return false;
  image.Assign(*upright);
  return true;
}

void MarkUpright(TIOParamsVals& params, int appliedOrientation) {
  if (OrientationSwapsSides(appliedOrientation)) {
    std::swap(params.Width, params.Height);
    std::swap(params.ExifImageWidth, params.ExifImageHeight);
    std::swap(params.JpegOriginalWidth, params.JpegOriginalHeight);
    const int dpiX = params.DpiX(), dpiY = params.DpiY();
    params.SetDpiX(dpiY);
    params.SetDpiY(dpiX);
  }
  params.SetExifOrientation(1);
}

bool OrientUpright(TIEBitmap& image, TIOParamsVals& params) {
  const int orientation = params.ExifOrientation();
  if (!ApplyExifOrientation(image, orientation)) return false;
  MarkUpright(params, orientation);
  return true;
}

}  // namespace velmora
