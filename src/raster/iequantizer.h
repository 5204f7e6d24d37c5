// Palette reduction: exact colours when they fit, else the variance-split quantizer
// (fewer than 128 colours) or the neural-network quantizer (128 and more).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "raster/ie_types.h"

namespace velmora {

class TIEBitmap;

class TIEQuantizer {
 public:
  // BuildPalette: writes up to `colors` entries into `paletteOut` (which must hold at
  // least `colors` entries). quality 0..100, or -1 to choose the sampling from the size.
  TIEQuantizer(TIEBitmap& source, int colors, int quality, TIEBgr* paletteOut);
  ~TIEQuantizer();
  TIEQuantizer(const TIEQuantizer&) = delete;
  TIEQuantizer& operator=(const TIEQuantizer&) = delete;

  // Palette index for a packed colour (blue bits 0-7, green 8-15, red 16-23).
  int ColorIndex(uint32_t packedColor) const;
  int ColorIndex(TIEBgr color) const { return ColorIndex(PackBgr(color)); }

  // Which path answered: for tests and diagnostics.
  enum class Method { Exact, Gray, VarianceSplit, NeuQuant, Indexed, None };
  Method UsedMethod() const { return method_; }
  // The source counted as gray: 24-bit with R = G = B everywhere, an indexed picture
  // whose palette is all gray, or any other kind but colour.
  bool IsGraySource() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Method method_ = Method::None;
};

}  // namespace velmora
