/*
 * Shows a bitmap in a scroll area with zoom, colour conversion, selections, a message, a progress
 * bar and animated transitions. Changes of zoom, scroll position and window size go through
 * ViewChanged, which asks for a repaint and may put off the resampling filter. PaintScene then
 * draws the layers from the background up, for the window as well as for the two images of a
 * transition. The mouse handlers turn screen points into picture coordinates and collect them in
 * building_ until FinishSelection makes them the selection. PrepareTransition has to run while the
 * old picture is still shown, and RunTransition after the new one is in place.
 */
#include "view/TPictureView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "view/view_selection.h"

namespace velmora {

namespace {

constexpr int kHatchSpacing = 8;    // pixels between hatch lines
constexpr int kChessSquare = 16;    // side of one chessboard square
constexpr int kStripeWidth = 8;     // width of one diagonal stripe
constexpr double kCloseDistance = 4.0;  // screen pixels: a click this near the first vertex closes
constexpr double kMaxContentSide = double(1 << 28);  // zoomed size the scroll range can hold

// True where a pattern tile shows the second colour.
bool PatternAt(TIEBackgroundStyle style, int x, int y) {
  // x - y is negative in half of a tile, where % alone would give a negative remainder: mod(-3, 8)
  // is 5.
  const auto mod = [](int v, int m) { return ((v % m) + m) % m; };
  switch (style) {
    case iebsChessboard: return ((x / kChessSquare) + (y / kChessSquare)) % 2 == 1;
    case iebsDiagonals: return mod(x + y, 2 * kStripeWidth) >= kStripeWidth;
    case iebsCross: return x % kHatchSpacing == 0 || y % kHatchSpacing == 0;
    case iebsDiagCross: return mod(x + y, kHatchSpacing) == 0 || mod(x - y, kHatchSpacing) == 0;
    case iebsBDiagonal: return mod(x + y, kHatchSpacing) == 0;
    case iebsFDiagonal: return mod(x - y, kHatchSpacing) == 0;
    case iebsHorizontal: return y % kHatchSpacing == 0;
    case iebsVertical: return x % kHatchSpacing == 0;
    default: return false;
  }
}

// The side is a whole period of the pattern, so that repeated tiles join without a seam: 32 for
// the chessboard, 16 for the stripes and 8 for the line patterns.
int TileSide(TIEBackgroundStyle style) {
  if (style == iebsChessboard) return 2 * kChessSquare;
  if (style == iebsDiagonals) return 2 * kStripeWidth;
  return kHatchSpacing;
}

QImage PatternTile(TIEBackgroundStyle style, QColor base, QColor line) {
  const int side = TileSide(style);
  QImage tile(side, side, QImage::Format_RGB32);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) tile.setPixel(x, y, (PatternAt(style, x, y) ? line : base).rgb());
  return tile;
}

}  // namespace

// An index outside 0 to 3 gives iettNone, with which RunTransition shows the new picture at once.
TIETransitionEffect TransitionFromIndex(int index) {
  return index >= 0 && index <= 3 ? TIETransitionEffect(index) : iettNone;
}

TPictureView::TPictureView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Moves are reported with no button held too, which the open side of a polygon needs to follow
  // the pointer between clicks.
  viewport()->setMouseTracking(true);
  // Qt does not clear the viewport before a paint, so PaintBackground has to cover the whole
  // exposed area each time.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  filterTimer_.setSingleShot(true);
  filterTimer_.setInterval(kDelayFilterMs);
  connect(&filterTimer_, &QTimer::timeout, viewport(), [this] { viewport()->update(); });
  transitionTimer_.setInterval(15);
  connect(&transitionTimer_, &QTimer::timeout, this, [this] { TransitionTick(); });
  progressTimer_.setSingleShot(true);
  progressTimer_.setInterval(kProgressDelayMs);
  connect(&progressTimer_, &QTimer::timeout, viewport(), [this] { viewport()->update(ProgressBarRect()); });
}

TPictureView::~TPictureView() = default;

bool TPictureView::HasPicture() const {
  return bitmap_->PixelKind() != ieNoPixels && bitmap_->Width() > 0 && bitmap_->Height() > 0;
}

// ---------------------------------------------------------------------------------------
// Zoom and placement

void TPictureView::Update() {
  // The new number makes SetSharpDrawing refuse a drawing that was begun for the picture as it was
  // before.
  ++generation_;
  sharp_.reset();
  if (autoFit_) zoom_ = FitZoom();
  UpdateScrollBars();
  const QSize size = HasPicture() ? QSize(bitmap_->Width(), bitmap_->Height()) : QSize();
  // A picture of the same size keeps the scroll position, so a change to its pixels does not move
  // the view. Another size starts at the top left.
  if (size != shownSize_) {
    shownSize_ = size;
    SetViewXY(0, 0);
  }
  if (transition_.running) transition_.to = QImage();  // drawn again from the new picture
  ViewChanged();
}

void TPictureView::AdoptPicture(std::unique_ptr<TIEBitmap> picture) {
  // A null picture becomes an empty bitmap, because HasPicture and the drawing code dereference
  // bitmap_ without a test.
  bitmap_ = picture ? std::move(picture) : std::make_unique<TIEBitmap>();
  Update();
}

bool TPictureView::SetSharpDrawing(std::unique_ptr<TIEBitmap> drawing, uint64_t generation) {
  // The drawing has to belong to the current picture and hold more pixels than it. For a picture
  // of 100 x 50, a drawing of 200 x 100 is taken, while 100 x 50 adds nothing and 200 x 40 is too
  // low, so both are refused.
  if (generation != generation_ || !drawing || !HasPicture() || drawing->PixelKind() == ieNoPixels ||
      drawing->Width() < bitmap_->Width() || drawing->Height() < bitmap_->Height() ||
      (drawing->Width() == bitmap_->Width() && drawing->Height() == bitmap_->Height()))
    return false;
  sharp_ = std::move(drawing);
  viewport()->update();
  return true;
}

bool TPictureView::SharpDrawingShown() const { return sharp_ && zoom_ > 100.0 && HasPicture(); }

void TPictureView::SetMessage(const QString& text) {
  message_ = text;
  viewport()->update();
}

void TPictureView::SetProgress(int percent) {
  // Any negative value means that no work is running and is stored as -1.
  percent = percent < 0 ? -1 : std::min(percent, 100);
  if (percent == progress_) return;
  // Work that starts from the idle state starts the clock and the timer together. The bar stays
  // hidden until kProgressDelayMs have passed, so short work shows none, and the timer paints it
  // even when no further percentage arrives.
  if (progress_ < 0) {
    progressClock_.start();
    progressTimer_.start();
  } else if (percent < 0) {
    progressTimer_.stop();
  }
  // Read before progress_ changes: when the work ends, the bar counts as hidden afterwards, and
  // its place would otherwise not be repainted.
  const bool wasShown = ProgressBarShown();
  progress_ = percent;
  if (wasShown || ProgressBarShown()) viewport()->update(ProgressBarRect());
  emit ProgressChanged(progress_);
}

bool TPictureView::ProgressBarShown() const {
  return progress_ >= 0 && progressClock_.isValid() && progressClock_.elapsed() >= kProgressDelayMs;
}

QRect TPictureView::ProgressBarRect() const {
  const QRect area = viewport()->rect();
  return {area.left(), area.bottom() - kProgressBarHeight + 1, area.width(), kProgressBarHeight};
}

void TPictureView::PaintProgress(QPainter& painter) {
  const QRect bar = ProgressBarRect();
  painter.fillRect(bar, QColor(128, 128, 128, 160));  // the whole track, seen on dark and light pictures
  painter.fillRect(QRect(bar.left(), bar.top(), bar.width() * progress_ / 100, bar.height()),
                   palette().color(QPalette::Highlight));
}

QSize TPictureView::ContentSize() const {
  if (!HasPicture()) return {0, 0};
  const double s = zoom_ / 100.0;
  // Bounded, so that a zoom chosen for a tiny picture cannot overflow with a huge one.
  auto side = [s](int pixels) { return int(std::clamp(std::round(pixels * s), 1.0, kMaxContentSide)); };
  // Each side is at least 1 pixel: a side of 3 at 10 percent rounds to 0 and is raised to 1, so
  // the picture does not vanish.
  return {side(bitmap_->Width()), side(bitmap_->Height())};
}

void TPictureView::SetZoom(double percent) {
  // Written as a negation so that NaN is turned away too; percent <= 0 would let it through.
  if (!(percent > 0) || percent == zoom_) return;
  if (HasPicture() && std::max(bitmap_->Width(), bitmap_->Height()) * percent / 100.0 > kMaxContentSide) return;
  // The picture point in the middle of the window stays there. At 100 percent in an 800 wide
  // window scrolled to 600, the middle shows x = 1000; at 200 percent the bar goes to 1000 * 2 -
  // 400 = 1600. The point has to be read before zoom_ changes, and the ranges set before the
  // values, since a scroll bar clamps its value to its range.
  const QPointF middle(viewport()->width() / 2.0, viewport()->height() / 2.0);
  const QPointF anchor = ScreenToPicture(middle);
  zoom_ = percent;
  UpdateScrollBars();
  const double s = zoom_ / 100.0;
  horizontalScrollBar()->setValue(int(std::lround(anchor.x() * s - middle.x())));
  verticalScrollBar()->setValue(int(std::lround(anchor.y() * s - middle.y())));
  emit ZoomChanged(zoom_);
  ViewChanged();
}

// The zoom at which the whole picture is visible, without ever enlarging it: 4000 x 3000 in a
// window of 1000 x 600 gives the smaller of 25 and 20 percent, and a picture that fits already
// gives 100.
double TPictureView::FitZoom() const {
  if (!HasPicture()) return 100.0;
  const QSize vp = viewport()->size();
  if (vp.width() <= 0 || vp.height() <= 0) return 100.0;
  const int w = bitmap_->Width(), h = bitmap_->Height();
  if (w <= vp.width() && h <= vp.height()) return 100.0;
  return std::min(double(vp.width()) / w, double(vp.height()) / h) * 100.0;
}

void TPictureView::Fit() {
  const double z = FitZoom();
  if (z == zoom_) return;
  zoom_ = z;
  UpdateScrollBars();
  emit ZoomChanged(zoom_);
  ViewChanged();
}

// Switching it off keeps the zoom reached so far; later resizes and pictures then leave it alone.
void TPictureView::SetAutoFit(bool on) {
  autoFit_ = on;
  if (on) Fit();
}

void TPictureView::SetCenter(bool on) {
  center_ = on;
  viewport()->update();
}

void TPictureView::SetViewXY(int x, int y) {
  horizontalScrollBar()->setValue(x);
  verticalScrollBar()->setValue(y);
}

int TPictureView::ViewX() const { return horizontalScrollBar()->value(); }
int TPictureView::ViewY() const { return verticalScrollBar()->value(); }

void TPictureView::SetScrollBarsVisible(bool on) {
  const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(policy);
  setVerticalScrollBarPolicy(policy);
}

// The range is the part of the zoomed picture that does not fit, so it is 0 when the whole side is
// visible. A scroll bar that appears or goes changes the viewport's size, and resizeEvent then
// comes back here.
void TPictureView::UpdateScrollBars() {
  const QSize vp = viewport()->size();
  const QSize content = ContentSize();
  horizontalScrollBar()->setRange(0, std::max(0, content.width() - vp.width()));
  horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(0, std::max(0, content.height() - vp.height()));
  verticalScrollBar()->setPageStep(std::max(1, vp.height()));
  verticalScrollBar()->setSingleStep(20);
}

// Each axis is placed on its own, in viewport pixels: a picture 300 wide in an 800 wide window
// starts at 250 when centred, and one 1000 wide scrolled by 120 starts at -120.
QPoint TPictureView::PictureOrigin() const {
  const QSize vp = viewport()->size();
  const QSize content = ContentSize();
  // A picture smaller than the window is centred (or put at the top left); a larger one
  // follows the scroll bars.
  const int x = content.width() < vp.width() ? (center_ ? (vp.width() - content.width()) / 2 : 0)
                                             : -horizontalScrollBar()->value();
  const int y = content.height() < vp.height() ? (center_ ? (vp.height() - content.height()) / 2 : 0)
                                               : -verticalScrollBar()->value();
  return {x, y};
}

QRect TPictureView::PictureScreenRect() const { return {PictureOrigin(), ContentSize()}; }

// The result is not clamped: points beside the picture give values below 0 or beyond its size, so
// a caller that reads pixels has to check the range, as SelectMagicWand does.
QPointF TPictureView::ScreenToPicture(QPointF screen) const {
  const double s = zoom_ / 100.0;
  const QPoint o = PictureOrigin();
  return {(screen.x() - o.x()) / s, (screen.y() - o.y()) / s};
}

QPointF TPictureView::PictureToScreen(QPointF picture) const {
  const double s = zoom_ / 100.0;
  const QPoint o = PictureOrigin();
  return {o.x() + picture.x() * s, o.y() + picture.y() * s};
}

void TPictureView::ViewChanged() {
  // Each further change restarts the wait, and its timeout asks for one more paint. Without a
  // filter, or at 100 percent, nothing is resampled with one, so there is nothing to wait for.
  if (delayFilter_ && zoomFilter_ != rfNone && zoom_ != 100.0 && HasPicture()) filterTimer_.start();
  viewport()->update();
}

// ---------------------------------------------------------------------------------------
// Drawing

void TPictureView::SetBackgroundStyle(TIEBackgroundStyle style) {
  if (int(style) < 0 || int(style) >= kBackgroundStyleCount) return;
  backgroundStyle_ = style;
  viewport()->update();
}

void TPictureView::SetBackground(const QColor& color) {
  background_ = color;
  viewport()->update();
}

void TPictureView::SetGradientEndColor(const QColor& color) {
  gradientEnd_ = color;
  viewport()->update();
}

void TPictureView::SetZoomFilter(TResampleFilter filter) {
  zoomFilter_ = filter;
  viewport()->update();
}

void TPictureView::SetDelayZoomFilter(bool on) {
  delayFilter_ = on;
  // A pending wait has no purpose any more, since the update below repaints at once.
  if (!on) filterTimer_.stop();
  viewport()->update();
}

void TPictureView::SetEnableAlphaChannel(bool on) {
  enableAlpha_ = on;
  viewport()->update();
}

void TPictureView::SetViewBackground(TColor color) {
  // A TColor holds red in its low byte, then green, then blue: 0x0000FF is pure red.
  pictureBackground_ = QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void TPictureView::ImageChangedFromIO(bool fromWorkerThread) {
  if (fromWorkerThread) {
    // Widgets may be used in the GUI thread only, so the update is queued to the view's own
    // thread. Qt drops the queued call if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this] { Update(); }, Qt::QueuedConnection);
  } else {
    Update();
  }
}

void TPictureView::PaintBackground(QPainter& painter, const QRect& area) {
  switch (backgroundStyle_) {
    case iebsSolid:
      painter.fillRect(area, background_);
      break;
    case iebsGradient: {
      // The gradient spans the viewport and not the area to paint, so that a partial repaint
      // matches the pixels around it.
      QLinearGradient gradient(0, 0, 0, std::max(1, viewport()->height() - 1));
      gradient.setColorAt(0, background_);
      gradient.setColorAt(1, gradientEnd_);
      painter.fillRect(area, gradient);
      break;
    }
    default:
      // Tiles anchored at the window's top left, so the pattern stays put while scrolling.
      painter.fillRect(area, QBrush(PatternTile(backgroundStyle_, background_, gradientEnd_)));
  }
}

void TPictureView::PaintPicture(QPainter& painter, const QRect& area, bool filtered) {
  if (!HasPicture()) return;
  const QPoint origin = PictureOrigin();
  // Just the visible part is rendered, so the cost depends on the window's size and not on the
  // zoomed size, which can be enormous.
  const QRect visible = PictureScreenRect().intersected(area).intersected(viewport()->rect());
  if (visible.isEmpty()) return;
  // The drawing made for a zoom shows at its own size when it has the zoomed size, and is
  // resampled from there when the zoom moved on since or its size was capped.
  const bool sharp = SharpDrawingShown();
  TIEBitmap& source = sharp ? *sharp_ : *bitmap_;
  const QSize content = ContentSize();
  // A picture 200 wide at 400 percent covers 800 pixels. A sharp drawing 800 wide gives sx = 1 and
  // is copied as it is; one capped at 600 gives 800 / 600, about 1.33, and is resampled.
  const double sx = sharp ? double(content.width()) / source.Width() : zoom_ / 100.0;
  const double sy = sharp ? double(content.height()) / source.Height() : zoom_ / 100.0;
  const bool scaled = sharp ? sx != 1.0 || sy != 1.0 : zoom_ != 100.0;
  const TResampleFilter filter = filtered && scaled ? zoomFilter_ : rfNone;
  // The taps start at the first visible column counted from the picture's left edge: with the
  // origin at -120 and the window's column 0 visible, that is column 120 of the zoomed picture.
  const view::AxisTaps columns = view::BuildAxisTaps(source.Width(), sx, visible.x() - origin.x(), visible.width(), filter);
  const view::AxisTaps rows = view::BuildAxisTaps(source.Height(), sy, visible.y() - origin.y(), visible.height(), filter);
  QImage part(visible.size(), QImage::Format_ARGB32_Premultiplied);
  const bool alpha = enableAlpha_ && source.HasAlphaChannel() && !source.AlphaChannel().AlphaFull();
  // The stride is passed in 32-bit pixels, hence the division of the bytes by 4.
  view::RenderZoomed(source, alpha, columns, rows, reinterpret_cast<uint32_t*>(part.bits()),
                     int(part.bytesPerLine() / 4));
  ConvertForDisplay(part);
  painter.drawImage(visible.topLeft(), part);
}

// ---------------------------------------------------------------------------------------
// Colour management

void TPictureView::SetPictureProfile(std::vector<uint8_t> profile) {
  // An equal profile keeps the transform already built. Otherwise it is only marked as out of
  // date, and the next DisplayTransform builds it, so several settings changed in a row cost one
  // build.
  if (profile == pictureProfile_) return;
  pictureProfile_ = std::move(profile);
  transformBuilt_ = false;
  viewport()->update();
}

void TPictureView::SetDisplayProfile(std::vector<uint8_t> profile) {
  if (profile == displayProfile_) return;
  displayProfile_ = std::move(profile);
  transformBuilt_ = false;
  viewport()->update();
}

void TPictureView::SetColorManagement(bool on) {
  if (on == colorManagement_) return;
  colorManagement_ = on;
  transformBuilt_ = false;
  viewport()->update();
}

bool TPictureView::ColourConverted() { return DisplayTransform() != nullptr; }

const TColourTransform* TPictureView::DisplayTransform() {
  // The flag is set before the attempt, so a profile that gives no transform is not tried again at
  // every paint. A null result means that the colours are drawn as they are.
  if (!transformBuilt_) {
    transformBuilt_ = true;
    displayTransform_.reset();
    const TIccSpace space = InspectIccProfile(pictureProfile_).Space;
    // A CMYK profile described the file's data, which the reader already turned into sRGB.
    if (colorManagement_ && !pictureProfile_.empty() && (space == TIccSpace::Rgb || space == TIccSpace::Gray)) {
      const TColourLayout in = space == TIccSpace::Gray ? TColourLayout::Gray8 : TColourLayout::Bgr8;
      displayTransform_ = TColourTransform::Create(pictureProfile_, in, displayProfile_, TColourLayout::Bgr8);
      // The display's profile may be one the library cannot use: sRGB then.
      if (!displayTransform_ && !displayProfile_.empty())
        displayTransform_ = TColourTransform::Create(pictureProfile_, in, {}, TColourLayout::Bgr8);
    }
  }
  return displayTransform_.get();
}

// The drawn part (premultiplied 0xAARRGGBB) through the transform: colours are taken out of
// the premultiplication, converted and put back with their alpha.
void TPictureView::ConvertForDisplay(QImage& part) {
  const TColourTransform* transform = DisplayTransform();
  if (!transform || part.isNull()) return;
  const bool gray = InspectIccProfile(pictureProfile_).Space == TIccSpace::Gray;
  const int width = part.width();
  // One row of packed samples, reused for each line: one byte a pixel for a gray profile, else
  // three in blue, green, red order. The output has three bytes in both cases.
  std::vector<uint8_t> in(size_t(width) * (gray ? 1 : 3)), out(size_t(width) * 3);
  for (int y = 0; y < part.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb c = qUnpremultiply(line[x]);
      if (gray) {
        in[size_t(x)] = uint8_t(qGreen(c));
      } else {
        in[size_t(x) * 3] = uint8_t(qBlue(c));
        in[size_t(x) * 3 + 1] = uint8_t(qGreen(c));
        in[size_t(x) * 3 + 2] = uint8_t(qRed(c));
      }
    }
    transform->Apply(in.data(), out.data(), width);
    for (int x = 0; x < width; ++x) {
      const uint8_t* bgr = &out[size_t(x) * 3];
      // line[x] still holds the drawn pixel here, so its alpha can be read before the converted
      // colour replaces it.
      line[x] = qPremultiply(qRgba(bgr[2], bgr[1], bgr[0], qAlpha(line[x])));
    }
  }
}

void TPictureView::PaintSelection(QPainter& painter) {
  const double s = zoom_ / 100.0;
  const QPoint o = PictureOrigin();
  QTransform toScreen;
  toScreen.translate(o.x(), o.y());
  toScreen.scale(s, s);
  painter.save();
  if (wandMask_) {
    // Tint the selected pixels that are visible.
    const QRect visible = PictureScreenRect().intersected(viewport()->rect());
    if (!visible.isEmpty()) {
      QImage tint(visible.size(), QImage::Format_ARGB32_Premultiplied);
      tint.fill(Qt::transparent);
      const QRgb mark = qPremultiply(qRgba(80, 140, 255, 110));
      for (int y = 0; y < visible.height(); ++y) {
        // The middle of the screen pixel is mapped back: at 200 percent with the origin at 0,
        // screen rows 4 and 5 give 2.25 and 2.75, and both show picture row 2.
        const int py = int(std::floor((visible.y() - o.y() + y + 0.5) / s));
        auto* line = reinterpret_cast<QRgb*>(tint.scanLine(y));
        for (int x = 0; x < visible.width(); ++x) {
          const int px = int(std::floor((visible.x() - o.x() + x + 0.5) / s));
          if (wandMask_->GetMaskPixel(px, py)) line[x] = mark;
        }
      }
      painter.drawImage(visible.topLeft(), tint);
    }
  }
  auto outline = [&](const QPolygonF& poly, bool closed) {
    // The points are transformed instead of the painter, so the pen stays one pixel wide at any
    // zoom.
    const QPolygonF screen = toScreen.map(poly);
    QPen solid(Qt::black, 1);
    QPen dashed(Qt::white, 1, Qt::DashLine);
    // White dashes over a solid black line stay visible on light and on dark pictures.
    for (const QPen& pen : {solid, dashed}) {
      painter.setPen(pen);
      if (closed) painter.drawPolygon(screen); else painter.drawPolyline(screen);
    }
  };
  if (!selPolygon_.isEmpty()) outline(selPolygon_, true);
  if (!building_.isEmpty()) {
    QPolygonF open = building_;
    // The pointer's position is added to a copy, so the line follows the mouse without becoming a
    // vertex of building_.
    if (interact_ == miSelectPolygon) open << hoverPicture_;
    outline(open, interact_ != miSelectPolygon && interact_ != miSelectLasso);
  }
  painter.restore();
}

void TPictureView::PaintScene(QPainter& painter, const QRect& area, bool filtered) {
  PaintBackground(painter, area);
  PaintPicture(painter, area, filtered);
  // An outline still being drawn counts too, although Selected() is false until it is finished.
  if (Selected() || !building_.isEmpty()) PaintSelection(painter);
  if (!message_.isEmpty()) {
    painter.setPen(background_.lightness() > 128 ? Qt::black : Qt::white);
    const QRect box = viewport()->rect().adjusted(20, 20, -20, -20);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, message_);
  }
  if (ProgressBarShown()) PaintProgress(painter);
}

QImage TPictureView::RenderView() {
  QImage image(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  // A viewport without a size gives a null image, on which a QPainter cannot start.
  if (image.isNull()) return image;
  QPainter painter(&image);
  if (transition_.running) {
    painter.drawImage(0, 0, TransitionFrame(double(transition_.clock.elapsed()) / transition_.duration));
  } else {
    PaintScene(painter, image.rect(), !FilterPending());
  }
  return image;
}

QImage TPictureView::RenderRegion(int x, int y, int width, int height) {
  x = std::max(0, x);
  y = std::max(0, y);
  // The size is cut at the right and bottom edges: with a bitmap 100 wide, x = 80 and a width of
  // 50 leave 20. A start beyond the edge leaves a width below 1, which returns a null image.
  width = std::min(width, bitmap_->Width() - x);
  height = std::min(height, bitmap_->Height() - y);
  if (!HasPicture() || width <= 0 || height <= 0) return {};
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  const view::AxisTaps columns = view::BuildAxisTaps(bitmap_->Width(), 1.0, x, width, rfNone);
  const view::AxisTaps rows = view::BuildAxisTaps(bitmap_->Height(), 1.0, y, height, rfNone);
  const bool alpha = bitmap_->HasAlphaChannel() && !bitmap_->AlphaChannel().AlphaFull();
  view::RenderZoomed(*bitmap_, alpha, columns, rows, reinterpret_cast<uint32_t*>(out.bits()),
                     int(out.bytesPerLine() / 4));
  // Converted before the background is mixed in, so background_ keeps its own colour, as it does
  // in PaintBackground.
  ConvertForDisplay(out);
  if (alpha) {
    // Transparent pixels show the background colour.
    const QRgb bg = background_.rgb();
    for (int r = 0; r < height; ++r) {
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(r));
      for (int i = 0; i < width; ++i) {
        const QRgb p = line[i];
        const int rest = 255 - qAlpha(p);
        // The pixel is premultiplied, so just the background is weighted. Alpha 128 with red 128
        // over a red of 255 leaves rest = 127 and gives 128 + (255 * 127 + 127) / 255 = 255. The
        // added 127 rounds to the nearest value.
        auto mix = [rest](int fg, int b) { return fg + (b * rest + 127) / 255; };
        line[i] = qRgb(mix(qRed(p), qRed(bg)), mix(qGreen(p), qGreen(bg)), mix(qBlue(p), qBlue(bg)));
      }
    }
  }
  return out;
}

void TPictureView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  if (transition_.running) {
    // A frame covers the whole viewport, whatever part was exposed, and holds the scene already,
    // so nothing else is drawn.
    painter.drawImage(0, 0, TransitionFrame(double(transition_.clock.elapsed()) / transition_.duration));
    return;
  }
  PaintScene(painter, event->rect(), !FilterPending());
}

void TPictureView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (autoFit_) {
    const double z = FitZoom();
    if (z != zoom_) {
      zoom_ = z;
      emit ZoomChanged(zoom_);
    }
  }
  UpdateScrollBars();
  ViewChanged();
}

// Shifting the old pixels would not do: the background pattern, the message and the progress bar
// stay in place while the picture moves under them.
void TPictureView::scrollContentsBy(int, int) { ViewChanged(); }

// ---------------------------------------------------------------------------------------
// Selection

bool TPictureView::Selected() const { return !selPolygon_.isEmpty() || wandMask_ != nullptr; }

void TPictureView::Deselect() {
  // An unfinished outline counts as well, while a call with nothing to clear emits no signal.
  const bool had = Selected() || !building_.isEmpty();
  selPolygon_.clear();
  building_.clear();
  wandMask_.reset();
  wandBounds_ = QRect();
  dragging_ = false;
  if (had) emit SelectionChanged();
  viewport()->update();
}

// Changing the mode drops an outline in progress but keeps the finished selection.
void TPictureView::SetMouseInteract(TIEMouseInteract mode) {
  interact_ = mode;
  building_.clear();
  dragging_ = false;
  viewport()->update();
}

bool TPictureView::IsSelected(int x, int y) const {
  if (!HasPicture() || x < 0 || y < 0 || x >= bitmap_->Width() || y >= bitmap_->Height()) return false;
  // A wand mask and an outline never exist together: FinishSelection drops the mask, and
  // SelectMagicWand clears the outline.
  if (wandMask_) return wandMask_->GetMaskPixel(x, y) != 0;
  if (selPolygon_.isEmpty()) return false;
  // The middle of the pixel decides, so an outline from 0 to 10 takes in the pixels 0 to 9.
  return selPolygon_.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill);
}

QRect TPictureView::SelectionBounds() const {
  if (!HasPicture()) return {};
  if (wandMask_) return wandBounds_;
  if (selPolygon_.isEmpty()) return {};
  return view::OutlinePixelBounds(selPolygon_, bitmap_->Width(), bitmap_->Height());
}

void TPictureView::SelectionToMask(TIEMask& mask) const {
  const int w = HasPicture() ? bitmap_->Width() : 0, h = HasPicture() ? bitmap_->Height() : 0;
  // The mask gets the picture's size even when nothing is selected, with each pixel at 0; without
  // a picture it is 0 x 0.
  mask.AllocateMask(w, h, 8);
  mask.FillMask(0);
  if (w == 0) return;
  if (wandMask_) {
    // Pixels outside wandBounds_ are not visited and stay 0. A selected pixel becomes 255,
    // whatever nonzero value the wand's mask holds.
    for (int y = wandBounds_.top(); y <= wandBounds_.bottom(); ++y)
      for (int x = wandBounds_.left(); x <= wandBounds_.right(); ++x)
        if (wandMask_->GetMaskPixel(x, y)) mask.SetMaskPixel(x, y, 255);
    return;
  }
  // x1 is the first column after the run, so it is not set itself.
  view::FillOutline(selPolygon_, w, h, [&mask](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) mask.SetMaskPixel(x, y, 255);
  });
}

void TPictureView::FinishSelection(QPolygonF outline) {
  building_.clear();
  dragging_ = false;
  wandMask_.reset();
  wandBounds_ = QRect();
  // Fewer than three points enclose nothing and leave no selection, but SelectionChanged is
  // emitted all the same.
  selPolygon_ = outline.size() >= 3 ? outline : QPolygonF();
  emit SelectionChanged();
  viewport()->update();
}

void TPictureView::SelectRect(const QRectF& rect) {
  // Normalizing lets the drag run in any direction. A click without movement gives an empty
  // rectangle and so removes the selection.
  const QRectF r = rect.normalized();
  if (r.width() <= 0 || r.height() <= 0) {
    Deselect();
    return;
  }
  FinishSelection(QPolygonF(r));
}

void TPictureView::SelectEllipse(const QRectF& box) {
  const QRectF r = box.normalized();
  if (r.width() <= 0 || r.height() <= 0) {
    Deselect();
    return;
  }
  FinishSelection(view::EllipseOutline(r));
}

void TPictureView::SelectPolygon(const QPolygonF& outline) {
  QPolygonF points = outline;
  // Outlines are closed implicitly, so a repeated first point is dropped before counting: a, b, a
  // has just two corners and deselects.
  if (points.size() > 1 && points.first() == points.last()) points.removeLast();
  if (points.size() < 3) {
    Deselect();
    return;
  }
  FinishSelection(points);
}

void TPictureView::SelectMagicWand(int x, int y) {
  // A click beside the picture leaves the present selection as it was.
  if (!HasPicture() || x < 0 || y < 0 || x >= bitmap_->Width() || y >= bitmap_->Height()) return;
  auto mask = std::make_unique<TIEMask>();
  const QRect bounds = view::FloodSelect(*bitmap_, x, y, MagicWandTolerance, *mask);
  building_.clear();
  selPolygon_.clear();
  wandMask_ = std::move(mask);
  wandBounds_ = bounds;
  emit SelectionChanged();
  viewport()->update();
}

// ---------------------------------------------------------------------------------------
// Mouse, keys and drops

void TPictureView::mousePressEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  const QPointF picture = ScreenToPicture(pos);
  // The right button belongs to the context menu.
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  switch (interact_) {
    case miScroll:
      dragging_ = true;
      dragStartScreen_ = pos.toPoint();
      dragStartScroll_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
      viewport()->setCursor(Qt::ClosedHandCursor);
      break;
    case miSelect:
    case miSelectCircle:
    case miSelectLasso:
      dragging_ = true;
      // Kept in picture coordinates, so the outline stays on the same pixels if the view is zoomed
      // or scrolled during the drag.
      dragStartPicture_ = picture;
      building_ = QPolygonF() << picture;
      break;
    case miSelectPolygon:
      // A click near the first vertex closes the outline only once there are three vertices;
      // before that it adds another one.
      if (building_.size() >= 3) {
        const QPointF first = PictureToScreen(building_.first());
        if (std::hypot(first.x() - pos.x(), first.y() - pos.y()) <= kCloseDistance) {
          FinishSelection(building_);
          break;
        }
      }
      building_ << picture;
      hoverPicture_ = picture;
      break;
    case miSelectMagicWand:
      // floor and not a plain cast: -0.4 has to become -1, which SelectMagicWand refuses, while a
      // cast would give column 0.
      SelectMagicWand(int(std::floor(picture.x())), int(std::floor(picture.y())));
      break;
  }
  viewport()->update();
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  emit MouseMoved(pos.toPoint());
  const QPointF picture = ScreenToPicture(pos);
  // Comes before the test of dragging_, because a polygon grows by single clicks and its line
  // follows the pointer with no button held.
  if (interact_ == miSelectPolygon && !building_.isEmpty()) {
    hoverPicture_ = picture;
    viewport()->update();
    return;
  }
  if (!dragging_) return;
  switch (interact_) {
    case miScroll: {
      const QPoint delta = pos.toPoint() - dragStartScreen_;
      // Counted from the press and not from the last move, so a drag past the end of the range
      // loses nothing on the way back. Pressed at 300 with the bar at 100, a pointer at 250 gives
      // 100 + 50 = 150.
      SetViewXY(dragStartScroll_.x() - delta.x(), dragStartScroll_.y() - delta.y());
      break;
    }
    case miSelect:
      building_ = QPolygonF(QRectF(dragStartPicture_, picture).normalized());
      break;
    case miSelectCircle:
      building_ = view::EllipseOutline(QRectF(dragStartPicture_, picture).normalized());
      break;
    case miSelectLasso:
      building_ << picture;
      break;
    default:
      break;
  }
  viewport()->update();
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event) {
  // Polygon and wand clicks never set dragging_, so their release ends here.
  if (event->button() != Qt::LeftButton || !dragging_) return;
  const QPointF picture = ScreenToPicture(event->position());
  dragging_ = false;
  switch (interact_) {
    case miScroll:
      viewport()->unsetCursor();
      break;
    case miSelect:
      building_.clear();
      SelectRect(QRectF(dragStartPicture_, picture));
      break;
    case miSelectCircle:
      building_.clear();
      SelectEllipse(QRectF(dragStartPicture_, picture));
      break;
    case miSelectLasso: {
      QPolygonF outline = building_;
      outline << picture;
      building_.clear();
      SelectPolygon(outline);
      break;
    }
    default:
      break;
  }
  viewport()->update();
}

void TPictureView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && interact_ == miSelectPolygon) {
    // The first click of a double click normally placed the last vertex already.
    const QPointF pos = event->position();
    // Qt sends the second press of a double click here and not to mousePressEvent. With no vertex
    // yet, the far away point makes the distance test succeed, so the clicked point is added.
    const QPointF last = building_.isEmpty() ? QPointF(-1e9, -1e9) : PictureToScreen(building_.last());
    if (std::hypot(last.x() - pos.x(), last.y() - pos.y()) > kCloseDistance) building_ << ScreenToPicture(pos);
    if (building_.size() >= 3) FinishSelection(building_);
  }
  // Emitted in each mode and for each button, also when the click has just closed a polygon.
  emit DoubleClicked();
}

void TPictureView::keyPressEvent(QKeyEvent* event) {
  emit KeyDown(event);
  // Accepted whatever the receivers of KeyDown did, so no key travels on to the parent. The base
  // class is not called, so the arrow keys do not scroll by themselves.
  event->accept();
}

namespace {
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  // Links to anything but local files are skipped; a drag that holds nothing else gives an empty
  // list and is not accepted.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}
}  // namespace

void TPictureView::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TPictureView::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TPictureView::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  emit FilesDropped(files);
}

// ---------------------------------------------------------------------------------------
// Transitions

void TPictureView::PrepareTransition() {
  if (viewport()->width() <= 0 || viewport()->height() <= 0) return;
  // A transition still running is cut short: its end is what the window shows now.
  StopTransition();
  transition_.from = QImage(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&transition_.from);
  // Drawn with the filter even while it is being put off, because this image cannot be improved
  // once the picture has been replaced.
  PaintScene(painter, transition_.from.rect(), true);
}

void TPictureView::RunTransition(TIETransitionEffect effect, int milliseconds) {
  const bool possible = !transition_.from.isNull() && effect != iettNone && milliseconds > 0 &&
                        viewport()->width() > 0 && viewport()->height() > 0;
  // The new picture then shows at once, and TransitionFinished is not emitted.
  if (!possible) {
    transition_.from = QImage();
    viewport()->update();
    return;
  }
  // Left empty here: the first TransitionFrame draws it from the picture shown by then.
  transition_.to = QImage();
  transition_.effect = effect;
  transition_.duration = milliseconds;
  transition_.running = true;
  transition_.clock.start();
  transitionTimer_.start();
  viewport()->update();
}

void TPictureView::StopTransition() {
  if (!transition_.running) return;
  // Cleared before the signal goes out, so that a receiver finds the view idle and can prepare the
  // next transition.
  transition_.running = false;
  transitionTimer_.stop();
  transition_.from = QImage();
  transition_.to = QImage();
  viewport()->update();
  emit TransitionFinished();
}

void TPictureView::TransitionTick() {
  if (!transition_.running) return;
  // Progress follows the clock and not the number of ticks, so slow painting skips frames instead
  // of making the transition longer.
  if (transition_.clock.elapsed() >= transition_.duration) {
    StopTransition();
  } else {
    viewport()->update();
  }
}

QImage TPictureView::TransitionFrame(double progress) {
  // RenderView calls back only while a transition runs, so the two cannot call each other without
  // end.
  if (!transition_.running) return RenderView();
  // Drawn once and reused for the following frames, until Update clears it for a changed picture
  // or the viewport gets another size.
  if (transition_.to.isNull() || transition_.to.size() != viewport()->size()) {
    transition_.to = QImage(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&transition_.to);
    PaintScene(painter, transition_.to.rect(), true);
  }
  const double t = std::clamp(progress, 0.0, 1.0);
  QImage frame(transition_.to.size(), QImage::Format_ARGB32_Premultiplied);
  // The fades let this black show through wherever a layer is not fully opaque.
  frame.fill(Qt::black);
  QPainter painter(&frame);
  auto layer = [&painter](const QImage& image, double opacity) {
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    painter.drawImage(0, 0, image);
  };
  switch (transition_.effect) {
    case iettCrossDissolve:
      // The old view stays opaque under the new one, which gives a true mix of 1 - t and t. With
      // both at half opacity, t = 0.5 would keep a quarter of the old view and let black through.
      layer(transition_.from, 1.0);
      layer(transition_.to, t);
      break;
    case iettFadeOut:
      if (t < 1.0) layer(transition_.from, 1.0 - t); else layer(transition_.to, 1.0);
      break;
    case iettFadeIn:
      layer(transition_.to, t);
      break;
    case iettFadeOutIn:
      // Each half of the time takes one fade: t = 0.25 shows the old view at half strength, t =
      // 0.5 is black, and t = 0.75 shows the new one at half strength.
      if (t < 0.5) layer(transition_.from, 1.0 - 2.0 * t); else layer(transition_.to, 2.0 * t - 1.0);
      break;
    default:
      layer(transition_.to, 1.0);
  }
  return frame;
}

}  // namespace velmora
