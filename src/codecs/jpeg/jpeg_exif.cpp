// The Exif block of APP1: "Exif", two zero bytes, then a TIFF structure read and written
// by the shared TIFF directory code.
#include <cstring>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_format.h"
#include "codecs/tiff/tiff_ifd.h"

namespace velmora {

bool ParseExifBlock(const uint8_t* data, size_t length, TIOParamsVals& params) {
  if (!data || length < sizeof(kExifSignature) ||
      std::memcmp(data, kExifSignature, sizeof(kExifSignature)) != 0)
    return false;
  const size_t prefix = sizeof(kExifSignature);
  ParseExif(data + prefix, length - prefix, params);
  return true;
}

std::vector<uint8_t> BuildExifBlock(const TIOParamsVals& params) {
  std::vector<uint8_t> tiff = BuildExif(params);
  if (tiff.empty()) return {};
  std::vector<uint8_t> block(kExifSignature, kExifSignature + sizeof(kExifSignature));
  block.insert(block.end(), tiff.begin(), tiff.end());
  return block;
}

}  // namespace velmora
