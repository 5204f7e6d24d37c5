// --effect NAME for the commands that read and write pictures (convert, batch).
#pragma once

#include <string>
#include <vector>

#include "imageio/ioparams.h"
#include "proc/picture_proc.h"

namespace velmora::cli {

using TEffectList = std::vector<const TIEEffectRow*>;

// Adds the effect `name` to the list; false with *problem ("unknown effect \"x\"") for a
// name the effect table does not hold.
bool AddEffect(const std::string& name, TEffectList* effects, std::string* problem);

// Runs the effects in order on the picture. When they leave it with another pixel
// kind (a filter makes a 1-bit picture grey, a palette picture 24-bit), the write
// parameters follow, so the writer keeps the new levels instead of reducing them to
// the depth the file was read with.
void ApplyEffects(const TEffectList& effects, TIEBitmap& bitmap, TIOParamsVals& params);

// Help lines naming every effect.
std::string EffectHelp();

}  // namespace velmora::cli
