// On-disk constants of JPEG files and of the blocks kept in their markers.
#pragma once

#include <cstdint>

namespace velmora {

// The start-of-image marker (255, 216, 255) is looked for in this many leading bytes.
inline constexpr int kJpegStartWindow = 100;

// JpegColorSpace values.
inline constexpr uint8_t kJpegSpaceRgb = 0;
inline constexpr uint8_t kJpegSpaceGray = 1;
inline constexpr uint8_t kJpegSpaceYCbCr = 2;
inline constexpr uint8_t kJpegSpaceCmyk = 3;
inline constexpr uint8_t kJpegSpaceYcck = 4;

// Marker codes kept in JpegMarkers.
inline constexpr uint8_t kMarkerApp0 = 0xE0;
inline constexpr uint8_t kMarkerApp1 = 0xE1;    // Exif
inline constexpr uint8_t kMarkerApp2 = 0xE2;    // ICC profile chunks
inline constexpr uint8_t kMarkerApp13 = 0xED;   // Photoshop / IPTC
inline constexpr uint8_t kMarkerApp14 = 0xEE;   // Adobe colour transform, written by the library
inline constexpr uint8_t kMarkerCom = 0xFE;
// Largest payload of one marker segment.
inline constexpr int kMaxMarkerData = 65533;

// "Exif" and two zero bytes in front of the TIFF structure of APP1.
inline constexpr uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace velmora
