// The built-in metafile renderer: WMF files through libwmf's own rasteriser (its gd
// device), loaded with dlopen on first use. No toolkit involved, so velmora-cli and
// the tests draw WMF files as the viewer does. EMF files need the toolkit renderer.
#pragma once

#include <memory>

#include "platform/metafile_renderer.h"

namespace velmora {

bool WmfAvailable();
std::shared_ptr<TMetafileRenderer> WmfRenderer();

}  // namespace velmora
