// One way for the codec tests to run a reader over bytes in memory: the table's reader
// shape, a stand-alone progress record, and what the load path does with a mask.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imageio/codec_api.h"

namespace velmora::test {

struct Decoded {
  TIEBitmap image;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;  // kept apart when applyMask is off
  bool aborting = false;
  std::string reason;  // why the reader stopped, when aborting
};

struct DecodeOptions {
  bool paramsOnly = false;
  bool native = false;     // keep indexed and grey pictures as they are
  bool applyMask = true;   // turn a transparency mask into the alpha plane
};

void DecodeBytes(TIEFormatReader reader, const std::vector<uint8_t>& bytes, Decoded& out,
                 DecodeOptions options = {});

}  // namespace velmora::test
