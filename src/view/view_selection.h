// Selection geometry of the picture view: outlines in picture coordinates turned into
// pixel spans (a pixel is selected when its centre lies inside, even-odd rule) and the
// magic wand's region of similar colour.
#pragma once

#include <QPolygonF>
#include <QRect>
#include <functional>

#include "raster/iebitmap.h"

namespace velmora::view {

// Calls `span(y, x0, x1)` for every run of selected pixels [x0, x1) of row y inside a
// width x height picture.
void FillOutline(const QPolygonF& outline, int width, int height,
                 const std::function<void(int y, int x0, int x1)>& span);
// The smallest rectangle holding every selected pixel (empty when none is).
QRect OutlinePixelBounds(const QPolygonF& outline, int width, int height);
// An ellipse inscribed in `box` as a polygon fine enough that pixel centres fall as for
// the true curve except right on it.
QPolygonF EllipseOutline(const QRectF& box);
// The 4-connected region around (x, y) whose colours differ from the seed's by at most
// `tolerance` in every channel, as a 1-bit mask of the picture's size; returns its bounds.
QRect FloodSelect(TIEBitmap& image, int x, int y, int tolerance, TIEMask& mask);

}  // namespace velmora::view
