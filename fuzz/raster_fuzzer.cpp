// Raster operations driven by the input bytes, on an image in memory and the same
// image in a temporary file: neither may crash, and both must end with equal pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "raster/iebitmap.h"
#include "raster/ie_resample.h"

using namespace velmora;

namespace {

// Turns the input into steps of one operation number and six argument bytes, and applies each step
// to three bitmaps set up with different storage. Reading past the end gives 0, so a cut-off last
// step still runs. The first two images are compared after each step, so a trap comes at the
// operation that made them differ.
struct Reader {
  const uint8_t* data;
  size_t size, pos = 0;
  bool More() const { return pos < size; }
  int Byte() { return pos < size ? data[pos++] : 0; }
  int Signed() { return Byte() - 128; }
};

const TIEPixelKind kKinds[] = {ieNoPixels, ie1Bit, ie8Indexed, ie8Gray, ie16Gray, ie24Bgr, ie32f};

bool Same(TIEBitmap& a, TIEBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelKind() != b.PixelKind()) return false;
  for (int i = 0; i < a.PaletteCount(); ++i)
    if (!(a.Palette(i) == b.Palette(i))) return false;
  // Only whole bytes are compared: a 1-bit row of 13 pixels gives 13 / 8 = 1 byte, so its last 5
  // pixels are not looked at.
  const int64_t bits = int64_t(a.Width()) * a.BitsPerPixel();
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t* ra = a.ScanLine(y);
    std::string rowA(reinterpret_cast<const char*>(ra), size_t(bits / 8));
    const uint8_t* rb = b.ScanLine(y);
    if (!ra || !rb) return !ra && !rb;
    if (std::memcmp(rowA.data(), rb, rowA.size()) != 0) return false;
  }
  if (a.HasAlphaChannel() != b.HasAlphaChannel()) return false;
  // The recursion ends at a plane with no alpha plane of its own.
  return !a.HasAlphaChannel() || Same(a.AlphaChannel(), b.AlphaChannel());
}

void Apply(Reader& in, TIEBitmap& image, int op, const int* args) {
  switch (op) {
    case 0: image.Allocate(args[0] % 70, args[1] % 50, kKinds[args[2] % 7]); break;
    case 1:
      image.BWConversion = (args[1] & 1) ? ieBwThreshold : ieBwOrderedDither;
      image.QuantizeColors = args[2];
      image.ConvertTo(kKinds[args[0] % 7]);
      break;
    case 2: image.Resize(args[0] % 80, args[1] % 60, args[2], args[3], args[4] % 3, args[5] % 3); break;
    case 3: image.FillRect(args[0] - 128, args[1] - 128, args[2], args[3], args[4]); break;
    // The image is its own source, so the two areas may overlap; subtracting 128 lets positions
    // run from -128 to 127.
    case 4: image.CopyRect(image, args[0] - 128, args[1] - 128, args[2], args[3], args[4] - 128, args[5] - 128); break;
    case 5: image.SetWidth(args[0] % 80); break;
    case 6: image.SetHeight(args[0] % 60); break;
    case 7: image.AlphaChannel().FillRect(args[0], args[1], args[2], args[3], args[4]); break;
    case 8: image.RemoveAlphaChannel(); break;
    case 9: image.Fill(args[0] * 65793.0); break;
    case 10: StretchBitmap(image, image, 1 + args[0] % 70, 1 + args[1] % 50, args[2] & 1); break;
    case 11: {
      TIEMask mask;
      image.AlphaChannel().AlphaToMask(mask);
      // The position is not tied to the image's size, so it may lie outside the mask.
      mask.SetMaskPixel(args[0] % 70, args[1] % 50, args[2]);
      image.AlphaChannel().MaskToAlpha(&mask);
      break;
    }
    default: {
      // Write bytes into a row.
      const int row = image.Height() ? args[0] % image.Height() : 0;
      uint8_t* p = image.ScanLine(row);
      // Float rows are skipped: arbitrary bytes there could form NaN or infinity.
      if (p && image.PixelKind() != ie32f)
        for (int i = 0; i < image.RowBytes() && i < 6; ++i) p[i] = uint8_t(args[i]);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    const char* tmp = std::getenv("TMPDIR");
    TIEBitmap::SetTempFolder(std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-raster-fuzz");
    return true;
  }();
  (void)configured;
  Reader in{data, size};
  TIEBitmap memory, file, platform;
  memory.SetMinFileSize(INT64_MAX);
  file.SetMinFileSize(0);
  file.MoveToLocation(ieTempFile);
  platform.SetMinFileSize(INT64_MAX);
  platform.MoveToLocation(ieTBitmap);
  for (int steps = 0; in.More() && steps < 40; ++steps) {
    const int op = in.Byte() % 13;
    int args[6];
    // Arguments are read here, not inside the operation, so that all three images get the same
    // ones.
    for (int& a : args) a = in.Byte();
    Apply(in, memory, op, args);
    Apply(in, file, op, args);
    if (!Same(memory, file)) __builtin_trap();
    // Platform bitmaps hold no 16-bit gray or floats: no comparison, only no crash;
    // floats are refused with the specified exception.
    try {
      // Only this call is guarded: an EIEException from the memory or file image above would
      // escape and end the run.
      Apply(in, platform, op, args);
    } catch (const EIEException&) {
    }
  }
  return 0;
}
