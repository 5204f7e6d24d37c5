// WebP reader on arbitrary bytes, frame chosen by the last byte; small pictures that
// decode are written back (lossless or lossy by the last byte) and must read again with
// the same size.
#include "codecs/webp/webp_codec.h"
#include "library_roundtrip_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::TRoundTrip kWebp{
      ReadWebp, WriteWebp, 64, [](TIOParamsVals& p, uint8_t mode) { p.WebpImageIndex = (mode >> 1) & 3; },
      [](TIOParamsVals& p, uint8_t mode) {
        p.WebpLossless = (mode & 0x10) != 0;
        p.WebpQuality = mode & 0x60;
      }};
  return fuzz::ReadWriteRead(kWebp, data, size);
}
