#include "view/TPictureView.h"

#include <QMetaObject>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// Converts pixels [x0, x0 + n) of one raster row to 0xAARRGGBB.
void RowToArgb(TIEBitmap& image, const uint8_t* row, int x0, int n, QRgb* out) {
  switch (image.PixelKind()) {
    case ie1Bit:
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        out[i] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
      }
      break;
    case ie8Indexed:
      for (int i = 0; i < n; ++i) {
        const TIEBgr c = image.Palette(row[x0 + i]);
        out[i] = qRgb(c.r, c.g, c.b);
      }
      break;
    case ie8Gray:
      for (int i = 0; i < n; ++i) { const int v = row[x0 + i]; out[i] = qRgb(v, v, v); }
      break;
    case ie16Gray:
      for (int i = 0; i < n; ++i) { const int v = row[(x0 + i) * 2 + 1]; out[i] = qRgb(v, v, v); }
      break;
    case ie24Bgr: {
      const uint8_t* p = row + x0 * 3;
      for (int i = 0; i < n; ++i, p += 3) out[i] = qRgb(p[2], p[1], p[0]);
      break;
    }
    case ie32f:
      for (int i = 0; i < n; ++i) {
        float f;
        std::memcpy(&f, row + (x0 + i) * 4, 4);
        const int v = int(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
        out[i] = qRgb(v, v, v);
      }
      break;
    default:
      std::fill(out, out + n, 0xFF000000u);
  }
}

}  // namespace

TPictureView::TPictureView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

TPictureView::~TPictureView() = default;

void TPictureView::Update() {
  UpdateScrollBars();
  viewport()->update();
}

void TPictureView::SetMessage(const QString& text) {
  message_ = text;
  viewport()->update();
}

void TPictureView::SetBackground(const QColor& color) {
  background_ = color;
  viewport()->update();
}

void TPictureView::SetViewBackground(TColor color) {
  SetBackground(QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
}

void TPictureView::ImageChangedFromIO(bool fromWorkerThread) {
  if (fromWorkerThread) {
    QMetaObject::invokeMethod(this, [this] { Update(); }, Qt::QueuedConnection);
  } else {
    Update();
  }
}

void TPictureView::UpdateScrollBars() {
  const QSize vp = viewport()->size();
  const int w = bitmap_.PixelKind() == ieNoPixels ? 0 : bitmap_.Width();
  const int h = bitmap_.PixelKind() == ieNoPixels ? 0 : bitmap_.Height();
  horizontalScrollBar()->setRange(0, std::max(0, w - vp.width()));
  horizontalScrollBar()->setPageStep(vp.width());
  verticalScrollBar()->setRange(0, std::max(0, h - vp.height()));
  verticalScrollBar()->setPageStep(vp.height());
}

QPoint TPictureView::PictureOrigin() const {
  const QSize vp = viewport()->size();
  const int w = bitmap_.Width(), h = bitmap_.Height();
  // A picture smaller than the window is centred; a larger one follows the scroll bars.
  const int x = w < vp.width() ? (vp.width() - w) / 2 : -horizontalScrollBar()->value();
  const int y = h < vp.height() ? (vp.height() - h) / 2 : -verticalScrollBar()->value();
  return {x, y};
}

QImage TPictureView::RenderRegion(int x, int y, int width, int height) {
  x = std::max(0, x);
  y = std::max(0, y);
  width = std::min(width, bitmap_.Width() - x);
  height = std::min(height, bitmap_.Height() - y);
  if (bitmap_.PixelKind() == ieNoPixels || width <= 0 || height <= 0) return {};
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  const bool alpha = bitmap_.HasAlphaChannel() && !bitmap_.AlphaFull();
  const QRgb bg = background_.rgb();
  std::vector<uint8_t> alphaRow;
  for (int r = 0; r < height; ++r) {
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(r));
    if (alpha) {
      // Copy the alpha row first: a temporary-file raster keeps one row mapped at a time.
      TIEBitmap& a = bitmap_.AlphaChannel();
      const uint8_t* arow = a.ScanLine(y + r);
      alphaRow.resize(size_t(width));
      for (int i = 0; i < width; ++i) {
        const int ax = x + i;
        alphaRow[size_t(i)] = a.PixelKind() == ie1Bit ? ((arow[ax >> 3] & (0x80 >> (ax & 7))) ? 255 : 0)
                                                      : arow[ax];
      }
    }
    RowToArgb(bitmap_, bitmap_.ScanLine(y + r), x, width, dst);
    if (alpha) {
      for (int i = 0; i < width; ++i) {
        const int av = alphaRow[size_t(i)];
        const QRgb p = dst[i];
        auto mix = [av](int fg, int b) { return (fg * av + b * (255 - av) + 127) / 255; };
        dst[i] = qRgb(mix(qRed(p), qRed(bg)), mix(qGreen(p), qGreen(bg)), mix(qBlue(p), qBlue(bg)));
      }
    }
  }
  return out;
}

void TPictureView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), background_);
  if (bitmap_.PixelKind() != ieNoPixels && bitmap_.Width() > 0 && bitmap_.Height() > 0) {
    const QPoint origin = PictureOrigin();
    const QRect pictureRect(origin, QSize(bitmap_.Width(), bitmap_.Height()));
    const QRect visible = pictureRect.intersected(event->rect());
    if (!visible.isEmpty()) {
      const QImage part = RenderRegion(visible.x() - origin.x(), visible.y() - origin.y(), visible.width(),
                                       visible.height());
      painter.drawImage(visible.topLeft(), part);
    }
  }
  if (!message_.isEmpty()) {
    painter.setPen(Qt::white);
    QRect box = viewport()->rect().adjusted(20, 20, -20, -20);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, message_);
  }
}

void TPictureView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TPictureView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace velmora
