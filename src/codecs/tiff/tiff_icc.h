// The ICC profile of a TIFF page: tag 34675, UNDEFINED bytes holding the whole profile.
#pragma once

#include <vector>

#include <memory>

#include "codecs/tiff/tiff_format.h"
#include "codecs/tiff/tiff_ifd.h"
#include "imageio/ie_colour.h"
#include "imageio/ioparams.h"

namespace velmora {

inline constexpr uint16_t kTagIccProfile = 34675;

// IccProfile from the page's directory; empty when it has none or the tag does not hold a
// whole profile.
void ReadTiffIccProfile(TTiffDirReader& reader, const std::vector<TTiffEntry>& ifd, TIOParamsVals& params);
// The tag for IccProfile when the profile describes pages of the photometric written
// (RGB, YCbCr and palette: an RGB profile; gray: a gray one; separated: CMYK).
void AddTiffIccProfile(TTiffDirWriter& ifd, const TIOParamsVals& params, int photometric);

// For a separated (CMYK, 0 = no ink) page with a CMYK profile: its samples to blue, green,
// red through the profile. Null otherwise, or when the profile cannot be used.
std::unique_ptr<TColourTransform> TiffCmykProfileTransform(const TTIFFVars& v, const TIOParamsVals& params);

}  // namespace velmora
