// Where a window goes when its stored bounds would put its frame off the screens: first
// start (the browser's client area at y = 0 puts its title bar above the screen) or a
// monitor unplugged since the bounds were saved.
#pragma once

#include <QMargins>
#include <QRect>
#include <QVector>

class QWidget;

namespace velmora {

// The client rectangle to use for `client` (stored bounds) with a frame of `frame` around
// it: unchanged when the frame lies inside one of `areas` (the screens' available areas);
// otherwise moved into the area it overlaps most (the first one when it overlaps none),
// its size kept where it fits and shrunk to the area where it does not. No areas: as given.
QRect PlaceInsideAreas(const QRect& client, const QMargins& frame, const QVector<QRect>& areas);

// Sets `window`'s client bounds to `client`, moved inside the available screen area the way
// PlaceInsideAreas does, with the window's real frame when it has one and a usual
// title bar and border otherwise.
void PlaceWindow(QWidget& window, const QRect& client);

}  // namespace velmora
