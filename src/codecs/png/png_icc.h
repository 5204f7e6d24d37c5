// The colour chunks of PNG files: the embedded ICC profile (iCCP) and the orientation of an
// Exif block (eXIf). Called from inside the guarded libpng steps: nothing here raises.
#pragma once

#include <png.h>

#include "imageio/ioparams.h"

namespace velmora {

// IccProfile from iCCP (empty without one) and the orientation from eXIf (1 without one).
void ReadPngColourChunks(png_structp png, png_infop info, TIOParamsVals& params);
// An iCCP chunk for IccProfile when libpng will take it for a picture of the colour type.
void WritePngIccProfile(png_structp png, png_infop info, const TIOParamsVals& params, int colourType);
// What libpng refuses in an iCCP chunk, checked first so a profile it rejects is left out
// instead of failing the whole file.
bool PngAcceptsProfile(const std::vector<uint8_t>& profile, int colourType);

}  // namespace velmora
