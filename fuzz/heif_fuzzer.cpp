// AVIF/HEIC reader on arbitrary bytes, image index and thumbnail side chosen by the last
// byte; a small picture that decodes is written back as AVIF and must read again with the
// same size.
#include "codecs/heif/heif_codec.h"
#include "library_roundtrip_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::TRoundTrip kHeif{ReadHeif, WriteAvif, 32,
                                      [](TIOParamsVals& p, uint8_t mode) {
                                        p.HeifImageIndex = (mode >> 1) & 1;
                                        p.WantedSide = (mode & 4) ? 16 : 0;
                                      },
                                      [](TIOParamsVals& p, uint8_t mode) {
                                        p.HeifLossless = (mode & 0x10) != 0;
                                        p.HeifQuality = mode & 0x60;
                                      }};
  return fuzz::ReadWriteRead(kHeif, data, size);
}
