// Adjustment operations driven by the input bytes: a random small picture of any pixel
// kind (with or without an alpha plane) goes through a random sequence of adjustments with
// parameters from tiny to far outside their ranges (NaN and infinities too), each with a
// random selection, in memory and in a temporary file. Neither may crash, and both must
// end with equal pixels.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "proc/adjust.h"
#include "raster/iebitmap.h"
#include "proc_fuzz_support.h"

using namespace velmora;

namespace {

using namespace velmora::fuzz;

// A parameter value: mostly inside the range, sometimes far outside or not a number.
double Value(Reader& in, const TIEAdjustParam& p) {
  switch (in.Byte() % 8) {
    case 0: return p.Min - in.Byte() * 1e3;
    case 1: return p.Max + in.Byte() * 1e6;
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return (in.Byte() & 1 ? 1 : -1) * std::numeric_limits<double>::infinity();
    default: return p.Min + (p.Max - p.Min) * in.Byte() / 255.0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    const char* tmp = std::getenv("TMPDIR");
    TIEBitmap::SetTempFolder(std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-adjust-fuzz");
    return true;
  }();
  (void)configured;
  Reader in{data, size};
  TIEBitmap memory, file;
  memory.SetMinFileSize(INT64_MAX);
  MakePicture(in, memory);
  file.SetMinFileSize(0);
  file.MoveToLocation(ieTempFile);
  file.Assign(memory);
  const auto pages = AdjustPages();
  for (int steps = 0; in.More() && steps < 6; ++steps) {
    const TIEAdjustPage& page = pages[size_t(in.Byte()) % pages.size()];
    std::vector<double> values;
    const size_t given = size_t(in.Byte()) % (page.Params.size() + 2);
    for (size_t i = 0; i < given; ++i) values.push_back(Value(in, page.Params[i % page.Params.size()]));
    TIEMask mask;
    MakeSelection(in, memory.Width(), memory.Height(), mask);
    const TIEMask* selection = mask.Width() > 0 || (in.Byte() & 1) ? &mask : nullptr;
    const bool a = ApplyAdjustment(memory, page.Op, values, selection);
    const bool b = ApplyAdjustment(file, page.Op, values, selection);
    if (a != b || Samples(memory) != Samples(file)) __builtin_trap();
  }
  return 0;
}
