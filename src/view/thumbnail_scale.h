// Shrinking a picture to thumbnail size with the view's resampling filters.
#pragma once

#include <QImage>
#include <QSize>

#include "view/view_resample.h"

namespace velmora::thumbscale {

// The size of a picture of `source` fitted into a box, keeping its aspect; never larger
// than the source, never below 1 x 1.
QSize FitInto(QSize source, QSize box);

// The image fitted into the box (no enlargement): rfNone picks the nearest pixel, rfTriangle
// and rfHermite weigh the source pixels under their filter. Returns ARGB32 premultiplied.
QImage Shrink(const QImage& source, QSize box, TResampleFilter filter);

}  // namespace velmora::thumbscale
