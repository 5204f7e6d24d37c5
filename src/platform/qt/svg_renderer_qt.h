// SVG and SVGZ drawings for the toolkit metafile module, drawn by QtSvg.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/metafile_renderer.h"

namespace velmora {

// The drawing in `data` (SVG text, or gzip-compressed SVGZ), or null when it is neither or
// QtSvg cannot read it. References to anything outside the file (images, other files'
// elements, style sheets) are removed before QtSvg sees the text, so nothing is fetched.
// `ensureApplication` makes the toolkit application that text drawing needs.
std::unique_ptr<TMetafilePicture> OpenSvgDrawing(const std::vector<uint8_t>& data, void (*ensureApplication)());

}  // namespace velmora
