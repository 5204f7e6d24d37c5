// Renders Windows metafiles (WMF, EMF). The imaging library knows only this interface;
// a renderer is registered once per process (the GUI and velmora-cli do it at start-up).
// Without one, the toolkit renderer module beside the program is loaded on first use;
// without that, metafiles are not available.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/ie_types.h"

namespace velmora {

// What a drawing is; an SVG drawing has its own file type.
enum class TMetafileKind { Wmf, Emf, Svg };

class TMetafilePicture {
 public:
  virtual ~TMetafilePicture() = default;
  virtual int NaturalWidth() const = 0;   // pixels
  virtual int NaturalHeight() const = 0;
  virtual bool Enhanced() const = 0;      // EMF rather than WMF
  // Draws the picture scaled to width x height over a canvas filled with `background`.
  // `pixels` holds height rows of `rowBytes` bytes, top row first, B, G, R per pixel.
  virtual bool Render(int width, int height, TIEBgr background, uint8_t* pixels,
                      int64_t rowBytes) = 0;
  virtual TMetafileKind Kind() const { return Enhanced() ? TMetafileKind::Emf : TMetafileKind::Wmf; }
  // Draws over a transparent canvas: B, G, R, A per pixel, not premultiplied. False when
  // the renderer only draws over a background.
  virtual bool RenderBgra(int width, int height, uint8_t* pixels, int64_t rowBytes) { return false; }
};

class TMetafileRenderer {
 public:
  virtual ~TMetafileRenderer() = default;
  // Null when the file is not a metafile this renderer can draw.
  virtual std::unique_ptr<TMetafilePicture> Open(const std::string& fileName) = 0;
};

void RegisterMetafileRenderer(std::shared_ptr<TMetafileRenderer> renderer);
std::shared_ptr<TMetafileRenderer> RegisteredMetafileRenderer();

}  // namespace velmora
