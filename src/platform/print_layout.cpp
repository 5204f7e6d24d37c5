/*
 * Computes a picture's printed rectangle in device units from its pixel size and resolution.
 */
#include "platform/print_layout.h"

#include <algorithm>

#include "imageio/ioparams.h"

namespace velmora {

TPageRect PlacePictureOnPage(int widthPx, int heightPx, int dpiX, int dpiY, const TPageRect& area,
                             double deviceDpiX, double deviceDpiY) {
  TPageRect r;
  // Preset for the early return: the centre, with zero size.
  r.x = area.x + area.width / 2;
  r.y = area.y + area.height / 2;
  if (widthPx <= 0 || heightPx <= 0 || area.width <= 0 || area.height <= 0 || deviceDpiX <= 0 || deviceDpiY <= 0)
    return r;
  if (dpiX < 1) dpiX = DefaultDpiX();
  if (dpiY < 1) dpiY = DefaultDpiY();
  double w = widthPx * deviceDpiX / dpiX;
  double h = heightPx * deviceDpiY / dpiY;
  // The 1.0 forbids enlarging. 3000 x 2000 pixels at 300 dpi on a 600 dpi device want 6000 x 4000;
  // an area 4800 wide and 6600 high gives 0.8, so 4800 x 3200.
  const double shrink = std::min({1.0, area.width / w, area.height / h});
  w *= shrink;
  h *= shrink;
  r.width = w;
  r.height = h;
  r.x = area.x + (area.width - w) / 2;
  r.y = area.y + (area.height - h) / 2;
  return r;
}

}  // namespace velmora
