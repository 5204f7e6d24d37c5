// What the input/output component needs of a picture view it is attached to (the GUI's
// picture view implements it).
#pragma once

#include "raster/iebitmap.h"

namespace velmora {

class TIEViewLink {
 public:
  virtual ~TIEViewLink() = default;
  virtual TIEBitmap& ViewImage() = 0;
  virtual int ViewDpiX() const = 0;
  virtual int ViewDpiY() const = 0;
  virtual void SetViewDpi(int dpiX, int dpiY) = 0;
  virtual void SetViewBackground(TColor color) = 0;
  // The image changed: repaint (from a worker thread this must post, not paint).
  virtual void ImageChangedFromIO(bool fromWorkerThread) = 0;
};

}  // namespace velmora
