// Signatures of JPEG 2000 files and code streams.
#pragma once

#include <cstdint>

namespace velmora {

// JP2 signature box: length 12, type "jP  ", contents 13, 10, 135, 10.
inline constexpr uint32_t kJp2SignatureLength = 12;
inline constexpr uint32_t kJp2SignatureType = 0x6A502020;
inline constexpr uint32_t kJp2SignatureContent = 0x0D0A870A;
// Code stream: start of code stream, then the image and tile size marker.
inline constexpr uint16_t kJ2kSoc = 0xFF4F;
inline constexpr uint16_t kJ2kSiz = 0xFF51;

// Colour models of the decoded picture.
inline constexpr int kJ2kModelGray = 1;
inline constexpr int kJ2kModelRgb = 2;
inline constexpr int kJ2kModelYCbCr = 3;

// Coded bytes can expand into raster bytes by at most this much for a header we accept.
inline constexpr int64_t kJ2kMaxExpansion = int64_t(1) << 15;

}  // namespace velmora
