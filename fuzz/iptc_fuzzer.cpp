// IPTC records on arbitrary bytes; the list is built back (with and without the Photoshop
// wrapper) and must parse to the same records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/iptc/iptc.h"
#include "imageio/ioparams.h"

using namespace velmora;

namespace {

// The records BuildIptc writes: all but the record version and the empty ones.
std::vector<TIEIptcRecord> Written(const TIEIptcList& list) {
  std::vector<TIEIptcRecord> out;
  for (const TIEIptcRecord& r : list.Items())
    if (!(r.Record == 2 && r.DataSet == 0) && !r.Data.empty()) out.push_back(r);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIEIptcList list;
  ParseIptc(data, size, list);
  if (list.UserChanged()) __builtin_trap();
  const std::vector<TIEIptcRecord> expected = Written(list);
  for (bool wrapper : {true, false}) {
    const std::vector<uint8_t> block = BuildIptc(list, wrapper);
    TIEIptcList again;
    ParseIptc(block.data(), block.size(), again);
    const std::vector<TIEIptcRecord> got = Written(again);
    if (got.size() != expected.size()) __builtin_trap();
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i].Record != expected[i].Record || got[i].DataSet != expected[i].DataSet ||
          got[i].Data != expected[i].Data)
        __builtin_trap();
  }
  return 0;
}
