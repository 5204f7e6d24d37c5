// The portable bitmap, graymap and pixmap family: the six magics and what they hold.
#pragma once

#include <cstdint>

#include "raster/ie_types.h"

namespace velmora::pnm {

enum class Encoding { Plain, Raw };

struct MagicInfo {
  char digit;         // the character after 'P'
  Encoding encoding;
  int samples;        // per pixel: 1 gray/bilevel, 3 red, green, blue
  bool bilevel;       // no maximum token; the maximum is 1
  int bitsPerSample;  // what the record reports
  TIEPixelKind kind;  // what the reader allocates
};

inline constexpr MagicInfo kMagics[] = {
    {'1', Encoding::Plain, 1, true, 1, ie1Bit},
    {'2', Encoding::Plain, 1, false, 8, ie24Bgr},
    {'3', Encoding::Plain, 3, false, 8, ie24Bgr},
    {'4', Encoding::Raw, 1, true, 1, ie1Bit},
    {'5', Encoding::Raw, 1, false, 8, ie24Bgr},
    {'6', Encoding::Raw, 3, false, 8, ie24Bgr},
};

// Largest maximum sample value; above 255 raw samples are two bytes, most significant first.
inline constexpr int kMaxSampleValue = 65535;

// Only this many characters of one token or comment are kept; the rest is skipped.
inline constexpr int kMaxTokenLength = 4096;

// Tokens, and bytes, the header test looks at before it gives up.
inline constexpr int kDetectTokenLimit = 501;
inline constexpr int64_t kDetectByteLimit = 1 << 20;

}  // namespace velmora::pnm
