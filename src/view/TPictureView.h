// The picture view: shows a TIEBitmap zoomed, scrolled and centred, drawing only the visible
// part (resampled with the chosen filter), over one of ten background styles. It carries the
// mouse interaction modes with their selections, the transitions between two pictures and
// reports double clicks, key presses and dropped files as signals.
// The input/output component attaches to it through TIEViewLink.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "raster/iebitmap.h"
#include "imageio/ie_colour.h"
#include "imageio/view_link.h"
#include "view/view_resample.h"

class QKeyEvent;

namespace velmora {

// How the area around the picture (and behind transparent pixels) is painted.
enum TIEBackgroundStyle : int {
  iebsSolid = 0,       // Background colour
  iebsGradient,        // vertical gradient from Background to GradientEndColor
  iebsChessboard,      // squares of Background and GradientEndColor
  iebsDiagonals,       // diagonal stripes of both colours
  iebsCross,           // hatch lines of GradientEndColor on Background: + pattern
  iebsDiagCross,       // x pattern
  iebsBDiagonal,       // "/" lines
  iebsFDiagonal,       // "\" lines
  iebsHorizontal,      // "-" lines
  iebsVertical,        // "|" lines
};
inline constexpr int kBackgroundStyleCount = 10;

enum TIEMouseInteract : int {
  miScroll = 0,        // drag pans the picture
  miSelect,            // drag a rectangle
  miSelectPolygon,     // click vertices; a double click or a click on the first vertex closes
  miSelectCircle,      // drag the box of an ellipse
  miSelectLasso,       // drag a free-hand outline
  miSelectMagicWand,   // click: the 4-connected region of similar colour
};

// The transitions between the previous and the new picture (the setting's 0..3).
enum TIETransitionEffect : int {
  iettNone = -1,
  iettCrossDissolve = 0,  // old picture blends into the new
  iettFadeOut = 1,        // old picture fades to black, then the new appears
  iettFadeIn = 2,         // new picture rises from black
  iettFadeOutIn = 3,      // first half fades the old out, second half fades the new in
};
// Any value outside 0..3 means no effect.
TIETransitionEffect TransitionFromIndex(int index);

class TPictureView : public QAbstractScrollArea, public TIEViewLink {
  Q_OBJECT

 public:
  explicit TPictureView(QWidget* parent = nullptr);
  ~TPictureView() override;

  TIEBitmap& IEBitmap() { return *bitmap_; }
  // Takes `picture` over as the view's raster and shows it (Update). The raster is another
  // object afterwards: a component attached to the view must be attached again.
  void AdoptPicture(std::unique_ptr<TIEBitmap> picture);
  // The image changed: applies auto-fit, recomputes the scroll range and repaints. A picture
  // of another size starts at the top left; one of the same size (the next frame of an
  // animation, an edit) keeps the scroll position.
  void Update();
  // A text shown in place of the picture (e.g. why a file could not be read); empty hides it.
  void SetMessage(const QString& text);
  QString Message() const { return message_; }
  // Progress of a picture on its way, 0..100, drawn as a thin bar along the bottom edge
  // once the load has taken kProgressDelayMs (quick loads never flash it); -1 hides it.
  void SetProgress(int percent);
  int Progress() const { return progress_; }
  bool ProgressBarShown() const;
  static constexpr int kProgressDelayMs = 200;
  static constexpr int kProgressBarHeight = 4;
  int DpiX = 300, DpiY = 300;

  // --- zoom and placement ---
  // Zoom in per cent; a value <= 0 or equal to the present zoom is ignored. The picture
  // point at the middle of the window stays there.
  void SetZoom(double percent);
  double Zoom() const { return zoom_; }
  void ZoomIn() { SetZoom(zoom_ + kZoomStep); }
  void ZoomOut() { SetZoom(zoom_ - kZoomStep); }
  static constexpr double kZoomStep = 25.0;
  // Auto-fit: a picture larger than the window is shrunk to fit it whenever the image
  // changes (Update), the window is resized or auto-fit is switched on. Smaller pictures
  // stay at 100 %.
  void SetAutoFit(bool on);
  bool AutoFit() const { return autoFit_; }
  void Fit();                    // zoom := FitZoom()
  double FitZoom() const;        // largest zoom <= 100 that shows the whole picture
  // Centring: a picture smaller than the window is drawn in its middle, else at the top left.
  void SetCenter(bool on);
  bool Center() const { return center_; }
  // Scroll position: the picture pixel (in zoomed screen units) at the window's top left.
  void SetViewXY(int x, int y);
  int ViewX() const;
  int ViewY() const;
  void SetScrollBarsVisible(bool on);
  // Screen (viewport) position <-> picture position, both in pixels.
  QPointF ScreenToPicture(QPointF screen) const;
  QPointF PictureToScreen(QPointF picture) const;
  // Where the picture lands in the viewport.
  QRect PictureScreenRect() const;

  // --- drawing ---
  void SetBackgroundStyle(TIEBackgroundStyle style);
  TIEBackgroundStyle BackgroundStyle() const { return backgroundStyle_; }
  void SetBackground(const QColor& color);
  QColor Background() const { return background_; }
  void SetGradientEndColor(const QColor& color);
  QColor GradientEndColor() const { return gradientEnd_; }
  void SetZoomFilter(TResampleFilter filter);
  TResampleFilter ZoomFilter() const { return zoomFilter_; }
  // Delayed filtering: while zooming or scrolling the picture is drawn without the filter;
  // the filtered picture follows after kDelayFilterMs without changes.
  void SetDelayZoomFilter(bool on);
  bool DelayZoomFilter() const { return delayFilter_; }
  bool FilterPending() const { return filterTimer_.isActive(); }
  static constexpr int kDelayFilterMs = 150;
  void SetEnableAlphaChannel(bool on);
  bool EnableAlphaChannel() const { return enableAlpha_; }

  // --- a drawing drawn again for zooms above 100 % ---
  // The raster's picture drawn anew at a larger size by its source (an SVG drawn again):
  // while the raster stays as it is, zooms above 100 % are drawn from it instead of from
  // the raster's enlarged pixels. The raster stays the picture: its size, the zoom, the
  // scroll position, selections, edits and saving all go by it. Every change of the raster
  // (Update, AdoptPicture) drops the drawing.
  // Counts the raster's changes: a drawing made for one generation fits no other.
  uint64_t PictureGeneration() const { return generation_; }
  // Keeps `drawing` for the raster of `generation`; false, keeping nothing, when the
  // raster changed since or the drawing is not larger than the raster.
  bool SetSharpDrawing(std::unique_ptr<TIEBitmap> drawing, uint64_t generation);
  const TIEBitmap* SharpDrawing() const { return sharp_.get(); }
  // True when the present zoom is drawn from the kept drawing.
  bool SharpDrawingShown() const;

  // --- colour management (for showing only: the raster keeps its pixels) ---
  // The ICC profile that describes the picture's pixels; empty: sRGB, drawn as they are.
  void SetPictureProfile(std::vector<uint8_t> profile);
  // The display's profile; empty: the display is taken to be sRGB.
  void SetDisplayProfile(std::vector<uint8_t> profile);
  void SetColorManagement(bool on);
  bool ColorManagement() const { return colorManagement_; }
  // True when the picture is drawn through a colour transform (a usable profile, switched on).
  bool ColourConverted();

  // The whole viewport as it is drawn now (background, picture, selection outline, message,
  // a running transition's frame).
  QImage RenderView();
  // Picture pixels [x, x + width) x [y, y + height) at 100 %, transparent pixels mixed with
  // the background colour (for tests and printing previews).
  QImage RenderRegion(int x, int y, int width, int height);

  // --- mouse interaction and selection ---
  void SetMouseInteract(TIEMouseInteract mode);  // keeps the present selection
  TIEMouseInteract MouseInteract() const { return interact_; }
  // Colour distance (largest channel difference) the magic wand still accepts.
  int MagicWandTolerance = 15;
  bool Selected() const;
  void Deselect();
  // True when picture pixel (x, y) belongs to the selection (the pixel's centre is inside the
  // outline, or the magic-wand region holds it).
  bool IsSelected(int x, int y) const;
  // Bounding box of the selected pixels in picture coordinates (empty when nothing is selected).
  QRect SelectionBounds() const;
  // The outline in picture coordinates (empty for a magic-wand selection).
  QPolygonF SelectionPolygon() const { return selPolygon_; }
  // Writes the selection as an 8-bit mask of the picture's size (255 selected, 0 not).
  void SelectionToMask(TIEMask& mask) const;
  // Programmatic selections (picture coordinates).
  void SelectRect(const QRectF& rect);
  void SelectEllipse(const QRectF& box);
  void SelectPolygon(const QPolygonF& outline);
  void SelectMagicWand(int x, int y);

  // --- transitions ---
  // Keeps what the view shows now as the starting image of the next transition; does
  // nothing while the drawing area is empty.
  void PrepareTransition();
  // Runs from the prepared image to what the view shows now, lasting `milliseconds`, on a
  // timer (the event loop keeps running). Without a prepared image, with iettNone or a
  // duration <= 0 the new picture is simply shown.
  void RunTransition(TIETransitionEffect effect, int milliseconds);
  bool TransitionRunning() const { return transition_.running; }
  void StopTransition();  // jumps to the end
  // The frame of the present transition at progress 0..1 (for tests).
  QImage TransitionFrame(double progress);

  // TIEViewLink
  TIEBitmap& ViewImage() override { return *bitmap_; }
  int ViewDpiX() const override { return DpiX; }
  int ViewDpiY() const override { return DpiY; }
  void SetViewDpi(int dpiX, int dpiY) override { DpiX = dpiX; DpiY = dpiY; }
  // A read's background colour (a GIF's, a PNG's) belongs to the picture: it is kept here,
  // and the free area keeps the colour the settings gave.
  void SetViewBackground(TColor color) override;
  QColor PictureBackground() const { return pictureBackground_; }
  void ImageChangedFromIO(bool fromWorkerThread) override;

 signals:
  void DoubleClicked();
  // Local files dropped on the view (text/uri-list), in drop order.
  void FilesDropped(const QStringList& files);
  // Every key pressed in the view; the view itself does not scroll on keys. The event lives
  // only during the call: connect directly.
  void KeyDown(QKeyEvent* event);
  void MouseMoved(QPoint viewportPos);
  void ZoomChanged(double percent);
  void SelectionChanged();
  void TransitionFinished();
  void ProgressChanged(int percent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Transition {
    QImage from, to;
    TIETransitionEffect effect = iettNone;
    int duration = 0;
    QElapsedTimer clock;
    bool running = false;
  };

  bool HasPicture() const;
  QSize ContentSize() const;   // zoomed picture size
  QPoint PictureOrigin() const;  // where image pixel (0,0) lands in the viewport
  void UpdateScrollBars();
  void ViewChanged();          // scroll or zoom moved: repaint, maybe delay the filter
  void PaintScene(QPainter& painter, const QRect& area, bool filtered);
  void PaintBackground(QPainter& painter, const QRect& area);
  void PaintPicture(QPainter& painter, const QRect& area, bool filtered);
  void PaintSelection(QPainter& painter);
  void PaintProgress(QPainter& painter);
  QRect ProgressBarRect() const;
  void FinishSelection(QPolygonF outline);  // by value: callers pass the outline being built
  void TransitionTick();
  const TColourTransform* DisplayTransform();
  void ConvertForDisplay(QImage& part);

  std::unique_ptr<TIEBitmap> bitmap_ = std::make_unique<TIEBitmap>();
  QSize shownSize_;            // picture size at the last Update
  uint64_t generation_ = 0;    // Update calls so far
  std::unique_ptr<TIEBitmap> sharp_;  // the picture drawn larger, for generation_
  QString message_;
  QColor background_{Qt::black};
  QColor pictureBackground_{Qt::black};
  QColor gradientEnd_{Qt::white};
  TIEBackgroundStyle backgroundStyle_ = iebsSolid;
  TResampleFilter zoomFilter_ = rfNone;
  bool delayFilter_ = false;
  bool enableAlpha_ = true;
  double zoom_ = 100.0;
  bool autoFit_ = false;
  bool center_ = true;
  QTimer filterTimer_;

  TIEMouseInteract interact_ = miScroll;
  bool dragging_ = false;
  QPoint dragStartScreen_;
  QPoint dragStartScroll_;
  QPointF dragStartPicture_;
  QPolygonF building_;         // outline being drawn (picture coordinates)
  QPointF hoverPicture_;
  QPolygonF selPolygon_;       // finished outline
  std::unique_ptr<TIEMask> wandMask_;  // finished magic-wand region
  QRect wandBounds_;

  Transition transition_;
  QTimer transitionTimer_;

  std::vector<uint8_t> pictureProfile_, displayProfile_;
  bool colorManagement_ = true;
  bool transformBuilt_ = false;  // displayTransform_ is up to date with the three above
  std::unique_ptr<TColourTransform> displayTransform_;

  int progress_ = -1;
  QElapsedTimer progressClock_;  // since the bar's load began
  QTimer progressTimer_;         // shows the bar when the delay is over
};

}  // namespace velmora
