// The eight orientations of the Exif (and TIFF) orientation tag, applied to a raster so
// that it shows upright. Values: 1 as stored, 2 mirrored left-right, 3 turned 180 degrees,
// 4 mirrored top-bottom, 5 transposed (mirrored about the main diagonal), 6 turned 90
// degrees clockwise, 7 transversed (mirrored about the other diagonal), 8 turned 90 degrees
// anticlockwise.
#pragma once

#include <memory>

#include "raster/iebitmap.h"

namespace velmora {

class TIOParamsVals;

// True for the values 2..8, which change the pixels.
inline bool OrientationChangesPixels(int orientation) { return orientation >= 2 && orientation <= 8; }
// True for 5..8, which exchange width and height.
inline bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The upright copy of `source` (palette and alpha plane included); null when the
// orientation leaves the pixels as they are or the raster is empty.
std::unique_ptr<TIEBitmap> OrientedCopy(TIEBitmap& source, int orientation);
// Turns `image` upright in place; false when nothing changed.
bool ApplyExifOrientation(TIEBitmap& image, int orientation);
// After the pixels were turned upright: the record says so (orientation 1) and its sizes
// follow the upright picture, so a save writes upright pixels tagged as upright.
void MarkUpright(TIOParamsVals& params, int appliedOrientation);
// Both: the picture of a read turned upright by the record's orientation, the record marked
// upright; false when the orientation left it as it was.
bool OrientUpright(TIEBitmap& image, TIOParamsVals& params);

}  // namespace velmora
