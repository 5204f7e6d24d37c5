/*
 * Moves a window's client rectangle so that the window fits with its frame inside an available
 * screen area. PlaceWindow gathers the areas and the frame's margins, and PlaceInsideAreas does
 * the geometry on plain rectangles without touching a window.
 */
#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace velmora {

namespace {

// A window manager's frame before the window was first shown: title bar and thin border.
constexpr QMargins kUsualFrame(4, 32, 4, 4);

// The product is taken in 64 bits, so large rectangles cannot overflow an int.
int64_t OverlapArea(const QRect& a, const QRect& b) {
  const QRect both = a.intersected(b);
  return both.isEmpty() ? 0 : int64_t(both.width()) * both.height();
}

}  // namespace

QRect PlaceInsideAreas(const QRect& client, const QMargins& frame, const QVector<QRect>& areas) {
  if (areas.isEmpty()) return client;
  const QRect outer = client.marginsAdded(frame);
  for (const QRect& area : areas)
    if (area.contains(outer)) return client;
  const QRect* best = &areas.front();
  for (const QRect& area : areas)
    if (OverlapArea(outer, area) > OverlapArea(outer, *best)) best = &area;
  // With an area of 1920 x 1040 at 0,0 and the usual frame, inner is 1912 x 1004 at 4,32, so an
  // 800 x 600 client at 0,0 moves to 4,32.
  const QRect inner = best->marginsRemoved(frame);
  const int width = std::clamp(client.width(), 1, std::max(1, inner.width()));
  const int height = std::clamp(client.height(), 1, std::max(1, inner.height()));
  const int left = std::clamp(client.left(), inner.left(), inner.left() + inner.width() - width);
  const int top = std::clamp(client.top(), inner.top(), inner.top() + inner.height() - height);
  return QRect(left, top, width, height);
}

void PlaceWindow(QWidget& window, const QRect& client) {
  QVector<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  // The primary screen first: a window overlapping no screen goes there.
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    const auto at = std::find(areas.begin(), areas.end(), primary->availableGeometry());
    if (at != areas.end()) std::rotate(areas.begin(), at, at + 1);
  }
  const QRect frameNow = window.frameGeometry(), clientNow = window.geometry();
  const QMargins real(clientNow.left() - frameNow.left(), clientNow.top() - frameNow.top(),
                      frameNow.right() - clientNow.right(), frameNow.bottom() - clientNow.bottom());
  // Null margins mean that frame and client rectangles coincide and tell nothing about a frame, so
  // the usual one is taken then.
  const bool framed = window.isVisible() && !real.isNull();
  const QMargins frame = framed ? real : kUsualFrame;
  window.setGeometry(PlaceInsideAreas(client, frame, areas));
}

}  // namespace velmora
