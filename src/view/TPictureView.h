// The picture view: shows a TIEBitmap at 100 %, scrolled, drawing only the visible part.
// The input/output component attaches to it through TIEViewLink.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>

#include "imageio/iebitmap.h"
#include "imageio/pictureio.h"

namespace velmora {

class TPictureView : public QAbstractScrollArea, public TIEViewLink {
  Q_OBJECT

 public:
  explicit TPictureView(QWidget* parent = nullptr);
  ~TPictureView() override;

  TIEBitmap& IEBitmap() { return bitmap_; }
  // Recomputes the scroll range and repaints; call after the image changed.
  void Update();
  // A text shown in place of the picture (e.g. why a file could not be read); empty hides it.
  void SetMessage(const QString& text);
  QString Message() const { return message_; }
  void SetBackground(const QColor& color);
  QColor Background() const { return background_; }
  int DpiX = 300, DpiY = 300;

  // TIEViewLink
  TIEBitmap& ViewImage() override { return bitmap_; }
  int ViewDpiX() const override { return DpiX; }
  int ViewDpiY() const override { return DpiY; }
  void SetViewDpi(int dpiX, int dpiY) override { DpiX = dpiX; DpiY = dpiY; }
  void SetViewBackground(TColor color) override;
  void ImageChangedFromIO(bool fromWorkerThread) override;

  // The visible part of the picture as it is drawn (for tests and printing previews).
  QImage RenderRegion(int x, int y, int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QPoint PictureOrigin() const;  // where image pixel (0,0) lands in the viewport
  void UpdateScrollBars();

  TIEBitmap bitmap_;
  QString message_;
  QColor background_{Qt::gray};
};

}  // namespace velmora
