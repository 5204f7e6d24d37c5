// Stretching a raster to a new size, for the resolution adjustment of the IO component.
#pragma once

#include "raster/iebitmap.h"

namespace velmora {

// Nearest-neighbour stretch in the source's own kind, or (filtered) a triangle filter on
// 24-bit colour, converting a copy of the source first. The alpha plane is stretched
// the same way. `dest` is re-allocated; it may be `source` itself.
void StretchBitmap(TIEBitmap& source, TIEBitmap& dest, int newWidth, int newHeight, bool filtered);

}  // namespace velmora
