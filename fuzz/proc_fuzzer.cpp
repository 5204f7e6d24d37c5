// Processing operations driven by the input bytes: a random small picture of any pixel
// kind (with or without an alpha plane) goes through a random sequence of effects, each
// with a random selection, in memory and in a temporary file. Neither may crash, and
// both must end with equal pixels; a platform-bitmap copy must not crash either.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "proc/picture_proc.h"
#include "raster/iebitmap.h"
#include "proc_fuzz_support.h"

using namespace velmora;

namespace {

using namespace velmora::fuzz;

void Apply(int op, const TIEConvolution& kernel, TIEBitmap& image, const TIEMask* selection) {
  TPictureProc proc(image, selection);
  switch (op) {
    case 0: proc.Negative(); break;
    case 1: proc.ConvertToGray(); break;
    case 2: proc.Flip(fdHorizontal); break;
    case 3: proc.Flip(fdVertical); break;
    case 4: proc.AutoEqualize(); break;
    case 5: proc.RemoveRedEyes(); break;
    case 6: proc.Rotate90(true); break;
    case 7: proc.Rotate90(false); break;
    case 8: proc.Convolve(kernel); break;
    default: proc.ApplyFilterPreset(op - 8); break;  // 1..8 and one past the presets
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    const char* tmp = std::getenv("TMPDIR");
    TIEBitmap::SetTempFolder(std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-proc-fuzz");
    return true;
  }();
  (void)configured;
  Reader in{data, size};
  TIEBitmap memory, file, platform;
  memory.SetMinFileSize(INT64_MAX);
  MakePicture(in, memory);
  file.SetMinFileSize(0);
  file.MoveToLocation(ieTempFile);
  file.Assign(memory);
  platform.SetMinFileSize(INT64_MAX);
  platform.MoveToLocation(ieTBitmap);
  const bool platformKind = memory.PixelKind() != ie32f;
  if (platformKind) platform.Assign(memory);
  for (int steps = 0; in.More() && steps < 12; ++steps) {
    const int op = in.Byte() % 18;
    TIEConvolution kernel{};
    if (op == 8) {
      // Weights from small to far beyond the clamp.
      const int scale = 1 << (in.Byte() % 24);
      for (int& k : kernel.Kernel) k = in.Signed() * scale;
      kernel.Divisor = in.Signed() * (1 << (in.Byte() % 16));
      kernel.Bias = in.Signed() * (1 << (in.Byte() % 12));
    }
    TIEMask mask;
    MakeSelection(in, memory.Width(), memory.Height(), mask);
    const TIEMask* selection = mask.Width() > 0 || (in.Byte() & 1) ? &mask : nullptr;
    Apply(op, kernel, memory, selection);
    Apply(op, kernel, file, selection);
    if (Samples(memory) != Samples(file)) __builtin_trap();
    if (platformKind) {
      try {
        Apply(op, kernel, platform, selection);
      } catch (const EIEException&) {
      }
    }
  }
  return 0;
}
