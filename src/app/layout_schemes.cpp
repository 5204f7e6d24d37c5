#include "app/layout_schemes.h"

namespace velmora {
namespace {

// Browser and viewer side by side, together as wide as the screen; the heights leave
// room for a taskbar.
struct TFixedRow {
  int browserWidth, viewerWidth, height;
};

constexpr TFixedRow kFixedRows[kLayoutScreenCount] = {
    {230, 410, 410},  // 640 x 480
    {230, 570, 570},  // 800 x 600
    {290, 734, 738},  // 1024 x 768
    {300, 980, 930},  // 1280 x 960
    {300, 980, 994},  // 1280 x 1024
};

constexpr int kToolsTop = 80;
constexpr int kToolsFromRightEdge = 100;  // browser on the left: the tools window over the viewer's right side
constexpr int kToolsRightSchemeLeft = 15;
constexpr int kToolsAutoRightLeft = 20;

}  // namespace

TLayoutScheme FixedLayoutScheme(TLayoutSide side, int screen) {
  const TFixedRow& r = kFixedRows[screen >= 0 && screen < kLayoutScreenCount ? screen : 0];
  const int total = r.browserWidth + r.viewerWidth;
  if (side == TLayoutSide::Left)
    return {QRect(0, 0, r.browserWidth, r.height), QRect(r.browserWidth, 0, r.viewerWidth, r.height),
            QPoint(total - kToolsFromRightEdge, kToolsTop)};
  return {QRect(r.viewerWidth, 0, r.browserWidth, r.height), QRect(0, 0, r.viewerWidth, r.height),
          QPoint(kToolsRightSchemeLeft, kToolsTop)};
}

int QuarterWidthRounded(int width) {
  // width / 4 has a fraction of 0, 1/4, 1/2 or 3/4; floor division keeps negative widths right.
  int quarter = width / 4;
  int rest = width % 4;
  if (rest < 0) {
    --quarter;
    rest += 4;
  }
  if (rest > 2 || (rest == 2 && quarter % 2 != 0)) ++quarter;
  return quarter;
}

TLayoutScheme AutoLayoutScheme(TLayoutSide side, const QRect& workArea) {
  const int wl = workArea.left(), wt = workArea.top(), ww = workArea.width(), wh = workArea.height();
  const int q = QuarterWidthRounded(ww);
  // Every position is taken from the work area's own corner, so that a work area that
  // does not start at the screen's left edge (a docked bar on the left, a second screen)
  // keeps the two columns side by side on it.
  if (side == TLayoutSide::Left) {
    const QRect browser(wl, wt, q, wh);
    return {browser, QRect(browser.left() + browser.width(), wt, ww - q, wh),
            QPoint(wl + ww - kToolsFromRightEdge, wt + kToolsTop)};
  }
  return {QRect(wl + ww - q, wt, q, wh), QRect(wl, wt, ww - q, wh), QPoint(wl + kToolsAutoRightLeft, wt + kToolsTop)};
}

}  // namespace velmora
