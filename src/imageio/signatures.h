// Content tests of the formats recognised by their first bytes. Each reads from the
// stream position (the caller puts the stream back) and needs the stream to be longer
// than the signature by the margins the detection order has always used.
#pragma once

#include "imageio/iestream.h"

namespace velmora {

bool IsJfifBlockHeader(TIEStream& stream);       // "JFIF" block header, more than 12 bytes
bool HasGifSignature(TIEStream& stream);         // "GIF", more than 13 bytes
bool IsPcx2BlockHeader(TIEStream& stream);       // "PCX2" block header, more than 12 bytes
bool IsOldPcxBlockHeader(TIEStream& stream);     // "PCX" and a zero byte, more than 4 bytes
bool HasBmpSignature(TIEStream& stream);         // "BM", more than 14 bytes
bool HasPcxManufacturerByte(TIEStream& stream);  // 10 then version <= 5, more than 128 bytes
bool IsTiffBlockHeader(TIEStream& stream);       // "TIFF" block header, more than 12 bytes
bool HasTiffByteOrder(TIEStream& stream);        // "II" or "MM", more than 8 bytes
bool HasPngSignature(TIEStream& stream);         // 137 80 78 71, more than 8 bytes
bool HasJpegMarkerNearStart(TIEStream& stream);  // FF D8 FF at one of the first 100 places
bool HasJp2SignatureBox(TIEStream& stream);
bool HasJ2kMarkers(TIEStream& stream);           // SOC then SIZ
bool IsAviRiff(TIEStream& stream);               // "RIFF" ... "AVI "
// "<svg" as the first element, after an optional byte-order mark, XML declaration,
// comments and document type within the first 4 KiB
bool HasSvgRoot(TIEStream& stream);

}  // namespace velmora
