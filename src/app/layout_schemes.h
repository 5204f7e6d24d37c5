// Window layout schemes: where the browser, the viewer and the tools window go. The
// geometry is worked out here from plain rectangles, so that it does not depend on a
// screen; the actions apply it to the windows' outer rectangles.
#pragma once

#include <QPoint>
#include <QRect>

namespace velmora {

enum class TLayoutSide { Left, Right };  // the side the browser's column is on

// Browser and viewer get their whole outer rectangle, the tools window only a position.
struct TLayoutScheme {
  QRect Browser;
  QRect Viewer;
  QPoint Tools;
  friend bool operator==(const TLayoutScheme&, const TLayoutScheme&) = default;
};

// The five screen sizes of the fixed schemes, in menu order.
enum TLayoutScreen : int { ls640x480, ls800x600, ls1024x768, ls1280x960, ls1280x1024 };
inline constexpr int kLayoutScreenCount = 5;

// The fixed scheme for one screen size; a size outside the five gives the 640 x 480 one.
TLayoutScheme FixedLayoutScheme(TLayoutSide side, int screen);

// A quarter of `width`, rounded to the nearest whole number, a half to the even one.
int QuarterWidthRounded(int width);

// The automatic scheme on a work area (the screen less its docked bars): the browser a
// quarter of the width, the viewer the rest, both the full height; the tools window 80
// below the top, 100 from the right edge (browser on the left) or 20 from the left edge.
TLayoutScheme AutoLayoutScheme(TLayoutSide side, const QRect& workArea);

}  // namespace velmora
