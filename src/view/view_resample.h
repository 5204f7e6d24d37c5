// Drawing a zoomed part of a raster: for every output column and row a short list of source
// positions and weights, so that only the visible part of the picture is read, each source
// row once per drawing, whatever the size of the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/iebitmap.h"

namespace velmora {

// Resampling filter for a zoomed picture (the setting's 0, 1, 2).
enum TResampleFilter : int { rfNone = 0, rfTriangle = 1, rfHermite = 2 };

namespace view {

// Source positions for `count` output pixels along one axis.
struct AxisTaps {
  int taps = 1;                  // taps per output pixel
  std::vector<int> index;        // count * taps source positions, non-decreasing
  std::vector<uint16_t> weight;  // count * taps weights, each group sums to 256
  int Count() const { return taps == 0 ? 0 : int(index.size()) / taps; }
};

// At most this many taps per axis when shrinking: the filter's footprint is sampled, so the
// work follows the window size, not the picture's.
inline constexpr int kMaxShrinkTaps = 4;

// Output pixel i stands at zoomed coordinate first + i of a source axis of `sourceLength`
// pixels shown at `scale` (1 = 100 %).
AxisTaps BuildAxisTaps(int sourceLength, double scale, int first, int count, TResampleFilter filter);

// Fills `dst` (premultiplied 0xAARRGGBB, `stride` pixels per row) with columns.Count() x
// rows.Count() pixels. Transparency comes from the alpha plane when `useAlpha` is set.
void RenderZoomed(TIEBitmap& image, bool useAlpha, const AxisTaps& columns, const AxisTaps& rows,
                  uint32_t* dst, int stride);

}  // namespace view
}  // namespace velmora

namespace velmora::view {
// Row `row` of `image` as opaque 0xFFRRGGBB, `image.Width()` pixels.
void ReadRow(TIEBitmap& image, int row, uint32_t* out);
}  // namespace velmora::view
