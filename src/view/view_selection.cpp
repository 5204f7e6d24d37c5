/*
 * Turns polygon outlines into runs of pixels and grows a region of similar colour from a seed
 * pixel. FillOutline does the scan conversion; OutlinePixelBounds runs it with a callback that
 * merely widens four limits, so the bounds agree with the pixels selected, and EllipseOutline
 * builds a polygon that can be passed to either. FloodSelect works apart from these: it reads
 * through a small row cache and uses the mask both as its result and as its record of visited
 * pixels.
 */
#include "view/view_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "view/view_resample.h"

namespace velmora::view {

void FillOutline(const QPolygonF& outline, int width, int height,
                 const std::function<void(int y, int x0, int x1)>& span) {
  const int n = int(outline.size());
  if (n < 3 || width <= 0 || height <= 0) return;
  const QRectF box = outline.boundingRect();
  const int yFirst = std::max(0, int(std::floor(box.top())) - 1);
  const int yLast = std::min(height - 1, int(std::ceil(box.bottom())) + 1);
  std::vector<double> crossings;
  for (int y = yFirst; y <= yLast; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (int i = 0; i < n; ++i) {
      const QPointF p = outline[i], q = outline[(i + 1) % n];
      // A vertex exactly on the centre line counts as above it, so two edges meeting there give
      // one crossing when the outline passes through and none or two when it turns back.
      // Horizontal edges are skipped, which keeps the divisor below from being zero, and a closed
      // outline gives an even number of crossings.
      if ((p.y() <= yc) == (q.y() <= yc)) continue;
      crossings.push_back(p.x() + (yc - p.y()) * (q.x() - p.x()) / (q.y() - p.y()));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Pixel x is inside when its centre x + 0.5 lies strictly between the two crossings.
      const double a = crossings[i] - 0.5, b = crossings[i + 1] - 0.5;
      // Crossings at 2.5 and 5.5 give a = 2 and b = 5, hence the run [3, 5): pixels 2 and 5 have
      // their centres on the edge and stay out.
      const int x0 = std::max(0, int(std::floor(a)) + 1);
      const int x1 = std::min(width, int(std::ceil(b)));
      if (x0 < x1) span(y, x0, x1);
    }
  }
}

QRect OutlinePixelBounds(const QPolygonF& outline, int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  FillOutline(outline, width, height, [&](int y, int x0, int x1) {
    left = std::min(left, x0);
    // x1 is exclusive, while QRect's corner points are inclusive.
    right = std::max(right, x1 - 1);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  });
  if (right < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

QPolygonF EllipseOutline(const QRectF& box) {
  const double rx = box.width() / 2, ry = box.height() / 2;
  const QPointF c = box.center();
  // Roughly one vertex per pixel of circumference: radii 100 and 50 give 628 points.
  const int n = std::clamp(int(2.0 * M_PI * std::max(rx, ry)), 64, 8192);
  QPolygonF poly;
  poly.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    poly << QPointF(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a));
  }
  return poly;
}

namespace {

bool Similar(uint32_t a, uint32_t b, int tolerance) {
  // Blue, green and red in turn; the alpha byte is not compared.
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

// Whole rows as 0xFFRRGGBB, the few most recent kept (the fill moves row by row).
class RowSource {
 public:
  explicit RowSource(TIEBitmap& image) : image_(image) {
    for (auto& s : slots_) s.pixels.resize(size_t(image.Width()));
  }
  const uint32_t* Row(int y) {
    for (auto& s : slots_)
      if (s.row == y) return s.pixels.data();
    // Slots are replaced in turn, so a row found in the cache may be the next one overwritten.
    // FloodSelect finishes with each pointer before it asks for another row.
    Slot& s = slots_[next_++ % 4];
    s.row = y;
    ReadRow(image_, y, s.pixels.data());
    return s.pixels.data();
  }

 private:
  struct Slot {
    int row = -1;
    std::vector<uint32_t> pixels;
  };
  TIEBitmap& image_;
  Slot slots_[4];
  size_t next_ = 0;
};

}  // namespace

QRect FloodSelect(TIEBitmap& image, int x, int y, int tolerance, TIEMask& mask) {
  const int w = image.Width(), h = image.Height();
  mask.AllocateMask(w, h, 1);
  mask.FillMask(0);
  if (x < 0 || y < 0 || x >= w || y >= h || image.PixelKind() == ieNoPixels) return {};
  RowSource rows(image);
  const uint32_t seed = rows.Row(y)[x];
  int left = x, right = x, top = y, bottom = y;
  // Scan-line fill: each entry is a pixel known to belong; its whole run is taken, then the
  // rows above and below are searched for runs touching it.
  std::vector<std::pair<int, int>> stack{{x, y}};
  while (!stack.empty()) {
    auto [sx, sy] = stack.back();
    stack.pop_back();
    // Runs above and below can both queue a pixel of the same run, so an entry may be filled by
    // now.
    if (mask.GetMaskPixel(sx, sy)) continue;
    const uint32_t* row = rows.Row(sy);
    int x0 = sx, x1 = sx;
    while (x0 > 0 && !mask.GetMaskPixel(x0 - 1, sy) && Similar(row[x0 - 1], seed, tolerance)) --x0;
    while (x1 + 1 < w && !mask.GetMaskPixel(x1 + 1, sy) && Similar(row[x1 + 1], seed, tolerance)) ++x1;
    // Marked before the neighbours are searched, so each entry that gets this far adds pixels and
    // the loop must end.
    for (int i = x0; i <= x1; ++i) mask.SetMaskPixel(i, sy, 1);
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, sy);
    bottom = std::max(bottom, sy);
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      const uint32_t* other = rows.Row(ny);
      bool inRun = false;
      for (int i = x0; i <= x1; ++i) {
        const bool take = !mask.GetMaskPixel(i, ny) && Similar(other[i], seed, tolerance);
        // One entry per run is enough: its full width, even beyond x0 and x1, is found when it is
        // popped.
        if (take && !inRun) stack.emplace_back(i, ny);
        inRun = take;
      }
    }
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace velmora::view
