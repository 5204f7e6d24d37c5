// The Exif block of APP1 on arbitrary bytes (after the "Exif" signature); what it yields
// is written back and must parse again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_codec.h"
#include "imageio/ioparams.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.end(), data, data + size);
  TIOParamsVals params;
  if (!ParseExifBlock(block.data(), block.size(), params)) __builtin_trap();
  if (!params.ExifPresent) return 0;
  const std::vector<uint8_t> rebuilt = BuildExifBlock(params);
  if (rebuilt.empty()) return 0;
  TIOParamsVals again;
  if (!ParseExifBlock(rebuilt.data(), rebuilt.size(), again) || !again.ExifPresent) __builtin_trap();
  // A text with a zero byte ends there when it is written back.
  auto comparable = [](const std::string& s) { return s.find('\0') == std::string::npos; };
  if (comparable(params.ExifMake) && again.ExifMake != params.ExifMake) __builtin_trap();
  if (comparable(params.ExifModel) && again.ExifModel != params.ExifModel) __builtin_trap();
  return 0;
}
