// JPEG XL reader on arbitrary bytes, frame chosen by the last byte; a small picture that
// decodes is written back (lossless or lossy by the last byte) and must read again with
// the same size.
#include "codecs/jxl/jxl_codec.h"
#include "library_roundtrip_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::TRoundTrip kJxl{
      ReadJxl, WriteJxl, 64, [](TIOParamsVals& p, uint8_t mode) { p.JxlImageIndex = (mode >> 1) & 3; },
      [](TIOParamsVals& p, uint8_t mode) {
        p.JxlLossless = (mode & 0x10) != 0;
        p.JxlDistance = 0.5 + ((mode >> 5) & 3);
        p.JxlEffort = 1 + (mode >> 7);
      }};
  return fuzz::ReadWriteRead(kJxl, data, size);
}
