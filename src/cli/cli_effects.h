// --effect NAME[=ARGS] for the commands that read and write pictures (convert, batch).
#pragma once

#include <string>
#include <vector>

#include "imageio/ioparams.h"
#include "proc/adjust.h"
#include "proc/picture_proc.h"

namespace velmora::cli {

// One effect: a fixed effect row, or an adjustment with its values.
struct TEffect {
  const TIEEffectRow* row = nullptr;
  const TIEAdjustPage* page = nullptr;
  std::vector<double> values;
};
using TEffectList = std::vector<TEffect>;

// Adds the effect `spec` to the list: a fixed effect's name, or an adjustment's name
// with comma-separated values (`gamma=1.8`, `morph=dilate,3`; missing trailing values
// take their defaults; the user filter takes 9 or 25 weights, then divisor and bias).
// False with *problem for an unknown name, a value that is not a number or a choice's
// word, one value too many, or a value outside its parameter's range (named).
bool AddEffect(const std::string& spec, TEffectList* effects, std::string* problem);

// Runs the effects in order on the picture. When they leave it with another pixel
// kind (a filter makes a 1-bit picture grey, a palette picture 24-bit), the write
// parameters follow, so the writer keeps the new levels instead of reducing them to
// the depth the file was read with; a rotation's new size goes there too.
void ApplyEffects(const TEffectList& effects, TIEBitmap& bitmap, TIOParamsVals& params);

// Help lines naming every effect, and every adjustment with its parameters and ranges.
std::string EffectHelp();

}  // namespace velmora::cli
