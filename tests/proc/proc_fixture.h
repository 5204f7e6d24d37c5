// Pictures of every pixel kind for the processing tests, and ImageMagick as the oracle.
#pragma once

#include <string>

#include "raster/iebitmap.h"
#include "support/test_support.h"

namespace velmora::test {

// A w x h picture of `kind` filled with pseudo-random samples from `seed` (an indexed
// picture gets a random palette as well).
void MakeNoise(TIEBitmap& image, int width, int height, TIEPixelKind kind, unsigned seed);
// Adds a pseudo-random 8-bit alpha plane.
void AddNoiseAlpha(TIEBitmap& image, unsigned seed);

// `convert in.pam OPERATIONS out.pam` on the picture; false (with *why) when ImageMagick
// is missing or fails.
bool ImageMagick(const Rgba& in, const std::string& operations, Rgba* out, std::string* why);

// Raw samples of row y as bytes (RowBytes() of them trimmed to the pixels' bytes; 1-bit
// rows keep their last byte's unused bits cleared).
std::string RowSamples(TIEBitmap& image, int y);
// Every row's samples, the palette when indexed, and the alpha plane's samples.
std::string Contents(TIEBitmap& image);

const char* KindName(TIEPixelKind kind);

}  // namespace velmora::test
