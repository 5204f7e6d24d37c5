// Pixel-kind conversion of whole rasters, row by row.
#pragma once

#include "raster/iebitmap.h"

namespace velmora {

// Converts every row of `source` into `dest`, which is already allocated with the
// target kind and the same size. `settings` supplies BWConversion and QuantizeColors
// (defaults when null). A palette target gets its palette written.
void ConvertPixels(TIEBitmap& source, TIEBitmap& dest, const TIEBitmap* settings);

// The 8 x 8 ordered-dither matrix, first index x.
extern const uint8_t kDitherMatrix[8][8];

}  // namespace velmora
