// Picture processing on a raster: colour operations, preset 3 x 3 filters, flips and
// quarter turns.
//
// Every operation works on every pixel kind the raster holds. Colour operations and
// filters act on the selected area when a selection mask is given (its non-zero pixels;
// pixels outside the mask's size count as not selected) and on the whole picture
// otherwise; flips and rotations always turn the whole picture and carry the alpha plane
// along. A picture without pixels (0 x 0) is left alone by everything.
#pragma once

#include <cstdint>
#include <span>

#include "raster/iebitmap.h"

namespace velmora {

enum TIEFlipDir : int { fdHorizontal = 0, fdVertical = 1 };

// The preset filters, numbered as the viewer's commands number them.
enum TIEFilterPreset : int {
  fpBlur = 1,
  fpEdge = 2,
  fpEmboss = 3,
  fpHighPass1 = 4,
  fpHighPass2 = 5,
  fpHighPass3 = 6,
  fpLowPass1 = 7,
  fpLowPass2 = 8,
};

// A 3 x 3 convolution: out = round(sum(k * p) / Divisor) + Bias, clamped to the sample's
// range (Bias in 8-bit units; it is scaled for 16-bit and float samples). k[0] is the
// top-left weight, rows first. Divisor 0 counts as 1.
struct TIEConvolution {
  int Kernel[9];
  int Divisor;
  int Bias;
};

// The kernel of a preset (1..8), or null.
const TIEConvolution* PresetFilter(int preset);

// Applies a 3 x 3 convolution to `bitmap` (the selected area only when `selection` is
// given). The picture's border pixels repeat outward, so every pixel has its eight
// neighbours. 1-bit pictures become 8-bit grey and indexed pictures 24-bit first, as a
// filter makes levels and colours their palettes do not hold.
void Convolve3x3(TIEBitmap& bitmap, const TIEConvolution& filter, const TIEMask* selection = nullptr);

class TPictureProc {
 public:
  explicit TPictureProc(TIEBitmap& bitmap, const TIEMask* selection = nullptr)
      : bitmap_(bitmap), selection_(selection) {}

  // Every sample s becomes max - s.
  void Negative();
  // Grey levels by Rec. 601 luma (see ConvertToGray in picture_proc.cpp for the formula);
  // a colour picture keeps its kind with red = green = blue.
  void ConvertToGray();
  // Mirrors the whole picture and its alpha plane.
  void Flip(TIEFlipDir direction);
  // Histogram equalization of each colour channel over the selected pixels.
  void AutoEqualize();
  // Applies preset filter 1..8 (TIEFilterPreset); other numbers do nothing.
  void ApplyFilterPreset(int preset);
  // Pulls the red of strongly red pixels down to the mean of their green and blue.
  void RemoveRedEyes();
  // Turns the whole picture and its alpha plane by a quarter; width and height swap.
  void Rotate90(bool anticlockwise);

  // Convolution with any kernel on this processor's picture and selection.
  void Convolve(const TIEConvolution& filter);

 private:
  TIEBitmap& bitmap_;
  const TIEMask* selection_;
};

// --- names of the effects, for the command line and scripts ------------------------------

struct TIEEffectRow {
  const char* Name;
  const char* Description;
  void (*Apply)(TPictureProc& proc);
};

// Every effect, in the order help lists them.
std::span<const TIEEffectRow> EffectRows();
// The row of `name` (exact, lower case), or null.
const TIEEffectRow* FindEffect(const char* name);

}  // namespace velmora
