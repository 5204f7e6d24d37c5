// Where a picture goes on a printed page: at the size its resolution gives, shrunk
// (keeping its proportions) when that does not fit the printable area, centred in it.
#pragma once

namespace velmora {

struct TPageRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const TPageRect&, const TPageRect&) = default;
};

// `area` is the printable area in device units of `deviceDpiX` x `deviceDpiY` per inch.
// A picture resolution below 1 counts as the engine's default resolution. An empty
// picture or area gives an empty rectangle at the area's centre.
TPageRect PlacePictureOnPage(int widthPx, int heightPx, int dpiX, int dpiY, const TPageRect& area,
                             double deviceDpiX, double deviceDpiY);

}  // namespace velmora
