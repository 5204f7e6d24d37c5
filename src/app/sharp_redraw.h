// Draws the shown SVG drawing again at the zoomed size when the viewer zooms in above
// 100 %, on a worker, and hands the drawing to the view when it is ready, so edges stay
// sharp instead of showing the enlarged pixels of the drawing's natural size. The view
// keeps the natural-size raster as the picture (caption, zoom, effects, saving).
//
// One drawing runs at a time; zoom steps made meanwhile are drawn once it ends, at the
// zoom reached then. A change of the view's raster (another picture, an edit) ends it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

namespace velmora {

class TPictureIO;
class TPictureLoader;
class TPictureView;

class TSharpRedraw : public QObject {
 public:
  // `like` gives the drawing reads their settings; it outlives this object.
  TSharpRedraw(TPictureView& view, const TPictureIO& like);
  ~TSharpRedraw() override;

  // The view now shows `file`, a drawing read at the size of the view's raster.
  void Follow(const QString& file);
  // Draws again when the view's zoom wants a larger drawing than the view holds.
  void ZoomChanged();
  // Waits until the drawing on its way, and one asked for meanwhile, reached the view.
  void Wait();
  bool Drawing() const;

  // The size a raster of `raster` pixels is drawn at for `zoom` per cent: the zoomed size
  // as the view rounds it, with its long side at most kMaxSide and its pixels within a
  // quarter of `availableBytes` (a fixed budget when 0: unknown) at kBytesPerPixel. Empty
  // when that is not larger than the raster.
  static QSize DrawingSize(QSize raster, double zoom, int64_t availableBytes);
  static constexpr int kMaxSide = 8192;
  // What drawing a pixel takes at its peak: the toolkit's canvas, the colours with their
  // coverage, and the raster with its alpha plane.
  static constexpr int64_t kBytesPerPixel = 16;

 private:
  void Launch(QSize size);

  QPointer<TPictureView> view_;
  const TPictureIO& like_;
  std::unique_ptr<TPictureLoader> loader_;
  QString file_;
  bool following_ = false;
  uint64_t generation_ = 0;  // the view's raster the drawings are made for
};

}  // namespace velmora
