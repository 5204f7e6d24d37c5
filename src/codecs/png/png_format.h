// On-disk constants of PNG files used by the adapter.
#pragma once

#include <cstdint>

namespace velmora {

inline constexpr uint8_t kPngSignature[4] = {137, 80, 78, 71};
// Deflate expands at most about 1032:1; with a margin for the zlib and chunk framing this
// bounds the raster a PNG of a given size can produce.
inline constexpr int64_t kPngMaxExpansion = 1100;

// PngFilter values.
inline constexpr int kPngFilterNone = 0;
inline constexpr int kPngFilterSub = 1;
inline constexpr int kPngFilterPaeth = 2;

}  // namespace velmora
