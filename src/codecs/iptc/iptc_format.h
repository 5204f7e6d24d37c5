// On-disk constants of IPTC records and of the Photoshop block that carries them in JPEG
// APP13 markers (TIFF keeps the bare records in tag 33723).
#pragma once

#include <cstdint>

namespace velmora {

// Every record starts with this byte: 28, record number, dataset number, 2-byte length.
inline constexpr uint8_t kIptcTag = 28;
// Set in the 2-byte length: the low bits say how many bytes of real length follow.
inline constexpr int kIptcExtendedLengthFlag = 0x8000;
// "Photoshop 3.0\0" "8BIM" 0x0404, empty name, 4-byte size.
inline constexpr char kPhotoshopSignature[] = "Photoshop 3.0";
inline constexpr int kPhotoshopHeaderSize = 26;
inline constexpr int kPhotoshopSizeOffset = 22;
inline constexpr uint16_t kPhotoshopIptcResource = 0x0404;

}  // namespace velmora
