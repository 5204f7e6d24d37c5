// The ICC profile of a TIFF page: tag 34675, UNDEFINED bytes holding the whole profile.
#pragma once

#include <vector>

#include "codecs/tiff/tiff_ifd.h"
#include "imageio/ioparams.h"

namespace velmora {

inline constexpr uint16_t kTagIccProfile = 34675;

// IccProfile from the page's directory; empty when it has none or the tag does not hold a
// whole profile.
void ReadTiffIccProfile(TTiffDirReader& reader, const std::vector<TTiffEntry>& ifd, TIOParamsVals& params);
// The tag for IccProfile when the profile describes pages of the photometric written
// (RGB, YCbCr and palette: an RGB profile; gray: a gray one; separated: CMYK).
void AddTiffIccProfile(TTiffDirWriter& ifd, const TIOParamsVals& params, int photometric);

}  // namespace velmora
