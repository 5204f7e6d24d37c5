#include "cli/cli_effects.h"

#include <algorithm>

namespace velmora::cli {

bool AddEffect(const std::string& name, TEffectList* effects, std::string* problem) {
  const TIEEffectRow* row = FindEffect(name.c_str());
  if (!row) return *problem = "unknown effect \"" + name + "\" (velmora-cli --help lists them)", false;
  effects->push_back(row);
  return true;
}

void ApplyEffects(const TEffectList& effects, TIEBitmap& bitmap, TIOParamsVals& params) {
  if (effects.empty()) return;
  const TIEPixelKind before = bitmap.PixelKind();
  TPictureProc proc(bitmap);
  for (const TIEEffectRow* effect : effects) effect->Apply(proc);
  if (bitmap.PixelKind() == before) return;
  switch (bitmap.PixelKind()) {
    case ie8Gray: params.BitsPerSample = 8, params.SamplesPerPixel = 1; break;
    case ie24Bgr: params.BitsPerSample = 8, params.SamplesPerPixel = 3; break;
    default: break;
  }
}

std::string EffectHelp() {
  std::string text = "effects (--effect NAME, repeatable, applied in the order given):\n";
  for (const TIEEffectRow& row : EffectRows()) {
    std::string line = "  " + std::string(row.Name);
    line.resize(std::max<size_t>(line.size() + 1, 14), ' ');
    text += line + row.Description + "\n";
  }
  return text;
}

}  // namespace velmora::cli
