// The Exif block of APP1: "Exif", two zero bytes, then a TIFF structure.
#include <cstring>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_format.h"

namespace velmora {

bool ParseExifBlock(const uint8_t* data, size_t length, TIOParamsVals& params) {
  if (!data || length < sizeof(kExifSignature) ||
      std::memcmp(data, kExifSignature, sizeof(kExifSignature)) != 0)
    return false;
  return true;
}

std::vector<uint8_t> BuildExifBlock(const TIOParamsVals& params) { return {}; }

}  // namespace velmora
