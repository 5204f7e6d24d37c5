/*
 * Checks the picture view pixel by pixel: placement, zoom, filters, backgrounds, selections,
 * signals, transitions and the progress bar. The usual path is to build a ViewFixture, paint its
 * raster with FillPicture, call Update so the view takes notice, change a setting or send mouse
 * events, and compare RenderView with values worked out from the source colours. The raster
 * belongs to the view and is written in place, so a changed picture needs a further Update. Coded
 * gives each position a recognisable colour, which lets a wrong offset show up as a wrong pixel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <functional>

#include "view/TPictureView.h"
#include "support/qt_app.h"

namespace velmora {
namespace {

using ColourFn = std::function<QRgb(int x, int y)>;

// Reallocates the raster at the new size and writes it row by row in blue, green, red order, the
// reverse of how qRgb takes its arguments. It does not tell the view, so the caller follows up
// with Update.
void FillPicture(TIEBitmap& b, int w, int h, const ColourFn& colour) {
  b.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const QRgb c = colour(x, y);
      row[x * 3] = uint8_t(qBlue(c));
      row[x * 3 + 1] = uint8_t(qGreen(c));
      row[x * 3 + 2] = uint8_t(qRed(c));
    }
  }
}

// Every pixel different from its neighbours, so an off-by-one shows.
QRgb Coded(int x, int y) { return qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256); }

// Compares channel by channel and ignores alpha, so each of red, green and blue may differ by the
// tolerance on its own.
bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The text takes seven characters and a terminator, well within the buffer. It serves failure
// messages and comparisons that should print readably.
std::string Hex(QRgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", qRed(c), qGreen(c), qBlue(c));
  return text;
}

// A shown view with a viewport of exactly w x h pixels.
struct ViewFixture {
  TPictureView view;
  ViewFixture(int w, int h) {
    // Scroll bars would take room from the viewport, and the tests compute positions from its
    // exact size.
    view.SetScrollBarsVisible(false);
    view.resize(w, h);
    view.show();
    // Lets the pending show and resize events arrive before a test relies on the geometry.
    QCoreApplication::processEvents();
  }
  // Renders the whole view again on each call, so it reflects the current state. Loops over many
  // pixels keep one RenderView image instead.
  QRgb At(int x, int y) { return view.RenderView().pixel(x, y); }
};

class PictureView : public ::testing::Test {
 protected:
  // Runs before the test body, where the first widget is constructed, since Qt needs the
  // application object by then.
  void SetUp() override { test::EnsureQtApp(); }
};

// --- placement -------------------------------------------------------------------------

TEST_F(PictureView, FullSizeFollowsScrollPosition) {
  ViewFixture f(100, 80);
  FillPicture(f.view.IEBitmap(), 300, 200, Coded);
  f.view.Update();
  ASSERT_EQ(f.view.viewport()->size(), QSize(100, 80));
  EXPECT_EQ(f.At(0, 0), Coded(0, 0));
  EXPECT_EQ(f.At(99, 79), Coded(99, 79));
  f.view.SetViewXY(50, 30);
  EXPECT_EQ(f.view.ViewX(), 50);
  EXPECT_EQ(f.view.ViewY(), 30);
  const QImage shown = f.view.RenderView();
  for (QPoint p : {QPoint(0, 0), QPoint(17, 5), QPoint(99, 79)})
    EXPECT_EQ(shown.pixel(p), Coded(p.x() + 50, p.y() + 30)) << p.x() << "," << p.y();
  // The scroll range ends where the picture's last column meets the window's edge.
  f.view.SetViewXY(100000, 100000);
  // The limits are picture size minus window size: 300 - 100 = 200 across and 200 - 80 = 120 down.
  EXPECT_EQ(f.view.ViewX(), 200);
  EXPECT_EQ(f.view.ViewY(), 120);
  EXPECT_EQ(f.At(99, 79), Coded(299, 199));
  // At 100 % the conversion just adds the scroll position: 200 + 10 and 120 + 10.
  EXPECT_EQ(f.view.ScreenToPicture(QPointF(10, 10)), QPointF(210, 130));
}

TEST_F(PictureView, NewPictureSizeStartsAtTopLeftSameSizeKeepsPosition) {
  ViewFixture f(100, 80);
  FillPicture(f.view.IEBitmap(), 300, 200, Coded);
  f.view.Update();
  f.view.SetViewXY(50, 30);
  // The same size with x and y swapped. With the view still at (50, 30), the window's corner must
  // now show Coded(30, 50), which proves both that the position was kept and that the new pixels
  // are drawn.
  FillPicture(f.view.IEBitmap(), 300, 200, [](int x, int y) { return Coded(y, x); });  // next frame
  f.view.Update();
  EXPECT_EQ(f.view.ViewX(), 50);
  EXPECT_EQ(f.view.ViewY(), 30);
  EXPECT_EQ(f.At(0, 0), Coded(30, 50));
  // Only the width differs, and that is enough for the view to treat it as another picture and go
  // back to the origin.
  FillPicture(f.view.IEBitmap(), 400, 200, Coded);  // another picture
  f.view.Update();
  EXPECT_EQ(f.view.ViewX(), 0);
  EXPECT_EQ(f.view.ViewY(), 0);
}

TEST_F(PictureView, SmallPictureCentredOrAtTopLeft) {
  ViewFixture f(200, 100);
  FillPicture(f.view.IEBitmap(), 40, 30, Coded);
  f.view.SetBackground(QColor(10, 20, 30));
  f.view.Update();
  const QRgb bg = qRgb(10, 20, 30);
  f.view.SetCenter(true);
  // The free space is halved on both sides: (200 - 40) / 2 = 80 and (100 - 30) / 2 = 35. The last
  // picture pixel is thus at (119, 64), and the checks below step just over each edge.
  EXPECT_EQ(f.view.PictureScreenRect(), QRect(80, 35, 40, 30));
  EXPECT_EQ(f.At(80, 35), Coded(0, 0));
  EXPECT_EQ(f.At(119, 64), Coded(39, 29));
  EXPECT_EQ(f.At(79, 35), bg);
  EXPECT_EQ(f.At(120, 64), bg);
  EXPECT_EQ(f.At(80, 34), bg);
  f.view.SetCenter(false);
  EXPECT_EQ(f.At(0, 0), Coded(0, 0));
  EXPECT_EQ(f.At(40, 0), bg);
  EXPECT_EQ(f.At(0, 30), bg);
}

TEST_F(PictureView, NearestZoomRepeatsOrSkipsPixels) {
  struct Case { double zoom; int step; };  // step: source pixels per screen pixel x 2
  for (const Case c : {Case{200, 1}, Case{400, 0}, Case{50, 4}}) {
    ViewFixture f(120, 90);
    f.view.SetCenter(false);
    FillPicture(f.view.IEBitmap(), 400, 300, Coded);
    f.view.Update();
    f.view.SetZoom(c.zoom);
    // SetZoom keeps the middle of the window in place and so moves the scroll position. The span
    // computed below assumes a view starting at the origin.
    f.view.SetViewXY(0, 0);
    const QImage shown = f.view.RenderView();
    const double s = c.zoom / 100.0;
    for (int sy : {0, 1, 7, 40, 89}) {
      for (int sx : {0, 1, 2, 3, 9, 63, 119}) {
        // The screen pixel covers source [sx / s, (sx + 1) / s): any pixel of that span is right.
        const int first = int(std::floor(sx / s)), last = int(std::ceil((sx + 1) / s)) - 1;
        // At 200 % s is 2, so screen pixel 3 covers source 1.5 to 2 and first and last are both 1.
        // At 50 % s is 0.5 and it covers 6 to 8, so 6 and 7 are both accepted.
        const int firstY = int(std::floor(sy / s)), lastY = int(std::ceil((sy + 1) / s)) - 1;
        bool found = false;
        for (int y = firstY; y <= lastY && !found; ++y)
          for (int x = first; x <= last && !found; ++x) found = shown.pixel(sx, sy) == Coded(x, y);
        EXPECT_TRUE(found) << "zoom " << c.zoom << " at " << sx << "," << sy << " shows "
                           << Hex(shown.pixel(sx, sy));
      }
    }
  }
}

TEST_F(PictureView, ZoomStepsAndIgnoredValues) {
  ViewFixture f(100, 100);
  FillPicture(f.view.IEBitmap(), 50, 50, Coded);
  f.view.Update();
  QSignalSpy changed(&f.view, &TPictureView::ZoomChanged);
  // From 100 the steps go down to 25 and stop there. The two repeated calls change nothing, which
  // is why the signal is expected three times and not five.
  const double expected[] = {75, 50, 25, 25, 25};
  for (double z : expected) {
    f.view.ZoomOut();
    EXPECT_DOUBLE_EQ(f.view.Zoom(), z);
  }
  EXPECT_EQ(changed.count(), 3);
  f.view.ZoomIn();
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 50);
  // Zero, negative and not-a-number values have to leave the zoom as it was, since a scale factor
  // made from them could not be drawn or divided by.
  for (double bad : {0.0, -10.0, std::nan("")}) {
    f.view.SetZoom(bad);
    EXPECT_DOUBLE_EQ(f.view.Zoom(), 50);
  }
  // The floor of 25 holds for ZoomOut. A value set directly may lie below it and between the
  // steps.
  f.view.SetZoom(12.5);
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 12.5);
}

TEST_F(PictureView, HugeZoomStaysWithinTheScrollRange) {
  ViewFixture f(100, 100);
  FillPicture(f.view.IEBitmap(), 1, 1, Coded);
  f.view.Update();
  f.view.SetZoom(1e7);  // a 100000-pixel square
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 1e7);
  // 1e12 % is a factor of 1e10, so even one source pixel would be wider than a 32-bit int can
  // count.
  f.view.SetZoom(1e12);  // beyond what the scroll range holds: ignored
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 1e7);
  // A larger picture at the old zoom is bounded instead of overflowing.
  FillPicture(f.view.IEBitmap(), 3000, 2, Coded);
  f.view.Update();
  const QRect r = f.view.PictureScreenRect();
  EXPECT_GT(r.width(), 0);
  EXPECT_GT(r.height(), 0);
  // The new size put the view back at the top left. The middle of the window still shows the first
  // source pixel because one source pixel is drawn far larger than the window.
  EXPECT_EQ(f.At(50, 50), Coded(0, 0));
}

TEST_F(PictureView, ZoomKeepsTheMiddleOfTheWindow) {
  ViewFixture f(100, 100);
  FillPicture(f.view.IEBitmap(), 1000, 1000, Coded);
  f.view.Update();
  f.view.SetViewXY(300, 200);
  // The window's middle stands at picture point (350, 250). At 200 % that needs a scroll position
  // of 350 * 2 - 50 = 650 and 250 * 2 - 50 = 450, and rounding to whole pixels is why one picture
  // pixel of slack is given.
  const QPointF before = f.view.ScreenToPicture(QPointF(50, 50));
  f.view.SetZoom(200);
  const QPointF after = f.view.ScreenToPicture(QPointF(50, 50));
  EXPECT_NEAR(after.x(), before.x(), 1.0);
  EXPECT_NEAR(after.y(), before.y(), 1.0);
}

TEST_F(PictureView, AutoFitShrinksTallAndWidePictures) {
  struct Case { int w, h, vw, vh; double zoom; };
  // The expected zoom is the smaller of vw / w and vh / h, capped at 100 %. For 400 x 300 in 200 x
  // 100 the ratios are 0.5 and 0.333, so the height decides; for 100 x 50 they are 2 and 4, and
  // the cap applies.
  const Case cases[] = {
      {1000, 500, 200, 200, 20.0},  // wide: width decides
      {500, 1000, 200, 200, 20.0},  // tall: height decides
      {400, 300, 200, 100, 100.0 / 3},
      {100, 50, 200, 200, 100.0},   // smaller than the window: not enlarged
  };
  for (const Case& c : cases) {
    ViewFixture f(c.vw, c.vh);
    FillPicture(f.view.IEBitmap(), c.w, c.h, Coded);
    f.view.Update();
    EXPECT_DOUBLE_EQ(f.view.Zoom(), 100.0);
    f.view.SetAutoFit(true);
    EXPECT_NEAR(f.view.Zoom(), c.zoom, 1e-9) << c.w << "x" << c.h;
    const QRect shown = f.view.PictureScreenRect();
    // Rounding the scaled size up could push the picture a pixel past the window, so the rectangle
    // is checked along with the zoom.
    EXPECT_TRUE(QRect(0, 0, c.vw, c.vh).contains(shown)) << c.w << "x" << c.h;
  }
}

TEST_F(PictureView, AutoFitAppliesToTheNextPicture) {
  ViewFixture f(200, 200);
  f.view.SetAutoFit(true);
  FillPicture(f.view.IEBitmap(), 800, 400, Coded);
  f.view.Update();
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 25.0);
  // A manual step overrides the fitted zoom for the picture on show. The next picture has another
  // size and is fitted afresh: 200 / 1000 gives 20 %.
  f.view.ZoomIn();
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 50.0);
  FillPicture(f.view.IEBitmap(), 400, 1000, Coded);
  f.view.Update();
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 20.0);
  // Switching auto-fit off keeps the zoom until it is set.
  f.view.SetAutoFit(false);
  f.view.SetZoom(100);
  // With auto-fit off, an Update must not bring the fitted 20 % back.
  f.view.Update();
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 100.0);
}

// --- filters -----------------------------------------------------------------------------

// A 2 x 1 ramp from black to white at 400 %: screen column i stands at source position
// u = (i + 0.5) / 4 - 0.5 between the two pixel centres.
TEST_F(PictureView, EnlargingFiltersInterpolate) {
  // Expands to 3t² - 2t³, the weight of the white pixel. At t = 0.375 it gives about 0.316, so
  // grey 81, where the triangle filter gives 96; the two filters cannot be mistaken for each
  // other.
  auto hermite = [](double t) { return 1.0 - ((2.0 * t - 3.0) * t * t + 1.0); };
  struct Case { TResampleFilter filter; std::function<double(double)> weight; };
  const Case cases[] = {{rfTriangle, [](double t) { return t; }}, {rfHermite, hermite}};
  for (const Case& c : cases) {
    ViewFixture f(8, 4);
    f.view.SetCenter(false);
    FillPicture(f.view.IEBitmap(), 2, 1, [](int x, int) { return x ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    f.view.SetZoomFilter(c.filter);
    f.view.Update();
    f.view.SetZoom(400);
    const QImage shown = f.view.RenderView();
    for (int i = 0; i < 8; ++i) {
      // Columns 0 and 1 lie left of the first pixel centre and columns 6 and 7 right of the
      // second, so the clamp holds them at pure black and white. Column 3 gives 3.5 / 4 - 0.5 =
      // 0.375.
      const double u = std::clamp((i + 0.5) / 4 - 0.5, 0.0, 1.0);
      const int expected = int(std::lround(255 * c.weight(u)));
      EXPECT_NEAR(qRed(shown.pixel(i, 0)), expected, 1) << "filter " << c.filter << " column " << i;
    }
  }
  // Without a filter the ramp is two hard blocks.
  ViewFixture f(8, 4);
  f.view.SetCenter(false);
  FillPicture(f.view.IEBitmap(), 2, 1, [](int x, int) { return x ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
  f.view.Update();
  f.view.SetZoom(400);
  // Each source pixel fills four columns, 0 to 3 black and 4 to 7 white, so the edge falls exactly
  // between these two checks.
  EXPECT_EQ(f.At(3, 0), qRgb(0, 0, 0));
  EXPECT_EQ(f.At(4, 0), qRgb(255, 255, 255));
}

// Alternating black and white columns shrunk to half: a filter averages them to grey,
// nearest keeps one of the two.
TEST_F(PictureView, ShrinkingFiltersAverage) {
  for (TResampleFilter filter : {rfNone, rfTriangle, rfHermite}) {
    ViewFixture f(32, 32);
    f.view.SetCenter(false);
    FillPicture(f.view.IEBitmap(), 64, 64, [](int x, int) { return x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    f.view.SetZoomFilter(filter);
    f.view.Update();
    f.view.SetZoom(50);
    const QImage shown = f.view.RenderView();
    for (QPoint p : {QPoint(5, 5), QPoint(16, 9), QPoint(30, 30)}) {
      const int v = qRed(shown.pixel(p));
      // Which of the two columns nearest sampling picks is left open; what matters is that no
      // mixed grey appears.
      if (filter == rfNone) {
        EXPECT_TRUE(v == 0 || v == 255) << v;
      } else {
        // The mean of 0 and 255 is 127.5, and two levels of slack cover rounding in the filter's
        // weights.
        EXPECT_NEAR(v, 128, 2) << "filter " << filter << " at " << p.x() << "," << p.y();
      }
    }
  }
}

TEST_F(PictureView, DelayedFilterDrawsNearestFirst) {
  ViewFixture f(8, 4);
  f.view.SetCenter(false);
  FillPicture(f.view.IEBitmap(), 2, 1, [](int x, int) { return x ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
  f.view.SetZoomFilter(rfTriangle);
  f.view.SetDelayZoomFilter(true);
  f.view.Update();
  f.view.SetZoom(400);
  // Checked before the event loop runs again, while the filtered drawing is still outstanding.
  ASSERT_TRUE(f.view.FilterPending());
  EXPECT_EQ(qRed(f.At(3, 0)), 0);  // unfiltered while the change is fresh
  // Runs the event loop so the delay can elapse. The same column then changes from the hard black
  // of the nearest drawing to the interpolated value.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view.FilterPending(); }, 5000));
  EXPECT_NEAR(qRed(f.At(3, 0)), 96, 1);  // u = 0.375
  // At 100 % there is nothing to filter and nothing to wait for.
  f.view.SetZoom(100);
  EXPECT_FALSE(f.view.FilterPending());
}

// A picture in a temporary file (one row mapped at a time) with an alpha plane draws the
// same as the one in memory.
TEST_F(PictureView, TemporaryFilePictureDrawsLikeMemory) {
  auto build = [](TIEBitmap& b) {
    FillPicture(b, 90, 70, Coded);
    TIEBitmap& a = b.AlphaChannel();
    for (int y = 0; y < 70; ++y) {
      uint8_t* row = a.ScanLine(y);
      // The alpha values vary along both axes and include many partial ones, so a picture row
      // paired with the wrong alpha row would change the blend.
      for (int x = 0; x < 90; ++x) row[x] = uint8_t((x * 3 + y) % 256);
    }
    a.SetAlphaFull(false);
  };
  for (TResampleFilter filter : {rfNone, rfTriangle, rfHermite}) {
    ViewFixture memory(60, 50), file(60, 50);
    build(memory.view.IEBitmap());
    build(file.view.IEBitmap());
    // The move comes after the picture and its alpha are filled, so both views start from the same
    // contents and differ only in where the raster is kept.
    file.view.IEBitmap().MoveToLocation(ieTempFile);
    ASSERT_EQ(file.view.IEBitmap().Location(), ieTempFile);
    for (ViewFixture* v : {&memory, &file}) {
      v->view.SetBackgroundStyle(iebsChessboard);
      v->view.SetZoomFilter(filter);
      v->view.Update();
      // 130 % is not a whole factor, so source rows are used unevenly, and the chessboard behind
      // makes the blend depend on the screen position too.
      v->view.SetZoom(130);
    }
    EXPECT_EQ(memory.view.RenderView(), file.view.RenderView()) << "filter " << filter;
    // Drawing leaves the raster writable: a row changed afterwards shows on the next drawing.
    TIEBitmap& b = file.view.IEBitmap();
    EXPECT_EQ(b.Access(), unsigned(iedRead | iedWrite));
    // Fills the whole row with white, and the alpha row below likewise with full opacity, so the
    // background cannot show through the changed pixels.
    std::memset(b.ScanLine(0), 0xFF, size_t(b.RowBytes()));
    b.AlphaChannel().SetAccess(iedRead | iedWrite);
    std::memset(b.AlphaChannel().ScanLine(0), 0xFF, size_t(b.AlphaChannel().RowBytes()));
    b.ScanLine(1);  // the changed row goes back to the file
    b.AlphaChannel().ScanLine(1);
    // Both zooms keep the window's middle: going to 130 % scrolled down by 25 * 1.3 - 25 = 7.5,
    // and going back brings the view to the top again. Row 0 is therefore the window's first row.
    file.view.SetZoom(100);
    file.view.SetCenter(false);
    EXPECT_EQ(file.At(3, 0), qRgb(255, 255, 255));
  }
}

TEST_F(PictureView, TransparentPixelsShowTheBackground) {
  ViewFixture f(4, 1);
  f.view.SetCenter(false);
  FillPicture(f.view.IEBitmap(), 4, 1, [](int, int) { return qRgb(200, 100, 0); });
  TIEBitmap& a = f.view.IEBitmap().AlphaChannel();
  // Clear, opaque, half and clear. For 128 the red is 200 * 128 / 255, about 100, and the blue of
  // the background 255 * 127 / 255 = 127.
  const uint8_t alpha[4] = {0, 255, 128, 0};
  std::memcpy(a.ScanLine(0), alpha, 4);
  a.SetAlphaFull(false);
  f.view.SetBackground(QColor(0, 0, 255));
  f.view.Update();
  EXPECT_EQ(f.At(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(f.At(1, 0), qRgb(200, 100, 0));
  EXPECT_TRUE(Near(f.At(2, 0), qRgb(100, 50, 127), 2)) << Hex(f.At(2, 0));
  // With alpha switched off, the stored colour of a fully clear pixel appears, so drawing must not
  // have altered the raster.
  f.view.SetEnableAlphaChannel(false);
  EXPECT_EQ(f.At(0, 0), qRgb(200, 100, 0));
}

// --- backgrounds -------------------------------------------------------------------------

TEST_F(PictureView, BackgroundStylesPaintTheirPattern) {
  const QRgb base = qRgb(200, 0, 0), line = qRgb(0, 0, 200);
  enum Shape { kUniform, kRows, kColumns, kSlash, kBackslash, kCross, kDiagCross, kChess, kGradient };
  // The last two numbers bound the share of pixels in the second colour. They are what separates
  // the broad stripes of iebsDiagonals from the thin lines of iebsBDiagonal, which have the same
  // slash shape.
  struct Case { TIEBackgroundStyle style; Shape shape; double minLine, maxLine; };
  const Case cases[] = {
      {iebsSolid, kUniform, 0, 0},         {iebsGradient, kGradient, 0, 0},
      {iebsChessboard, kChess, 0.4, 0.6},  {iebsDiagonals, kSlash, 0.4, 0.6},
      {iebsCross, kCross, 0.1, 0.4},       {iebsDiagCross, kDiagCross, 0.1, 0.4},
      {iebsBDiagonal, kSlash, 0.05, 0.3},  {iebsFDiagonal, kBackslash, 0.05, 0.3},
      {iebsHorizontal, kRows, 0.05, 0.3},  {iebsVertical, kColumns, 0.05, 0.3},
  };
  const int n = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    // No picture is filled in, so the whole window is background.
    ViewFixture f(n, n);
    f.view.SetBackground(QColor::fromRgb(base));
    f.view.SetGradientEndColor(QColor::fromRgb(line));
    f.view.SetBackgroundStyle(c.style);
    EXPECT_EQ(f.view.BackgroundStyle(), c.style);
    const QImage img = f.view.RenderView();
    auto px = [&](int x, int y) { return img.pixel(x, y); };
    if (c.shape == kGradient) {
      EXPECT_TRUE(Near(px(5, 0), base, 8)) << Hex(px(5, 0));
      EXPECT_TRUE(Near(px(5, n - 1), line, 8)) << Hex(px(5, n - 1));
      // The gradient runs downwards: a row has the same colour at both ends, while red may only
      // fall and blue only rise from one row to the next.
      for (int y = 1; y < n; ++y) {
        EXPECT_EQ(px(0, y), px(n - 1, y));
        EXPECT_LE(qRed(px(0, y)), qRed(px(0, y - 1)));
        EXPECT_GE(qBlue(px(0, y)), qBlue(px(0, y - 1)));
      }
      // A gradient has many shades and would fail the two-colour check below.
      continue;
    }
    int lineCount = 0;
    bool onlyTwo = true;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        lineCount += px(x, y) == line;
        onlyTwo = onlyTwo && (px(x, y) == line || px(x, y) == base);
      }
    EXPECT_TRUE(onlyTwo);
    const double share = double(lineCount) / (n * n);
    EXPECT_GE(share, c.minLine);
    EXPECT_LE(share, c.maxLine);
    // A row or column counts as a line only when all of its pixels have the second colour.
    auto fullRow = [&](int y) { for (int x = 0; x < n; ++x) if (px(x, y) != line) return false; return true; };
    auto fullColumn = [&](int x) { for (int y = 0; y < n; ++y) if (px(x, y) != line) return false; return true; };
    auto anyRow = [&] { for (int y = 0; y < n; ++y) if (fullRow(y)) return true; return false; };
    auto anyColumn = [&] { for (int x = 0; x < n; ++x) if (fullColumn(x)) return true; return false; };
    // A "/" line of the second colour through (x0, 0), and a "\" one.
    auto slashLine = [&] { for (int x0 = 0; x0 < n; ++x0) { bool all = true; for (int k = 0; k <= x0; ++k) all = all && px(x0 - k, k) == line; if (all && x0 > 8) return true; } return false; };
    // Runs of eight pixels or fewer near the corner are not accepted, because a short diagonal
    // could lie inside some other pattern by chance.
    auto backslashLine = [&] { for (int x0 = 0; x0 < n; ++x0) { bool all = true; for (int k = 0; x0 + k < n; ++k) all = all && px(x0 + k, k) == line; if (all && x0 < n - 8) return true; } return false; };
    bool invariant = true;
    switch (c.shape) {
      case kUniform:
        EXPECT_EQ(lineCount, 0);
        break;
      case kRows:
        for (int y = 0; y < n; ++y) for (int x = 1; x < n; ++x) invariant = invariant && px(x, y) == px(0, y);
        EXPECT_TRUE(invariant);
        break;
      case kColumns:
        for (int y = 1; y < n; ++y) for (int x = 0; x < n; ++x) invariant = invariant && px(x, y) == px(x, 0);
        EXPECT_TRUE(invariant);
        break;
      case kSlash:
        // Moving one right and one up must not change the colour, so it depends on x + y alone.
        // The loop stops one column early to keep x + 1 inside the image.
        for (int y = 1; y < n; ++y) for (int x = 0; x + 1 < n; ++x) invariant = invariant && px(x + 1, y - 1) == px(x, y);
        EXPECT_TRUE(invariant);
        break;
      case kBackslash:
        // The mirrored rule: one left and one up keeps the colour, so it depends on x - y alone.
        for (int y = 1; y < n; ++y) for (int x = 1; x < n; ++x) invariant = invariant && px(x - 1, y - 1) == px(x, y);
        EXPECT_TRUE(invariant);
        break;
      case kCross:
        EXPECT_TRUE(anyRow());
        EXPECT_TRUE(anyColumn());
        // Together with the missing full row under kDiagCross, this keeps the upright and the
        // diagonal cross apart, as their line shares have the same range.
        EXPECT_FALSE(slashLine());
        break;
      case kDiagCross:
        EXPECT_TRUE(slashLine());
        EXPECT_TRUE(backslashLine());
        EXPECT_FALSE(anyRow());
        break;
      case kChess: {
        // Squares: each colour forms blocks; a pixel's right and lower neighbours change
        // colour at the same columns and rows.
        int changesX = 0, changesY = 0;
        for (int x = 1; x < n; ++x) changesX += px(x, 0) != px(x - 1, 0);
        for (int y = 1; y < n; ++y) changesY += px(0, y) != px(0, y - 1);
        // Two changes mean at least three squares along the edge, so a plain or merely halved
        // window fails.
        EXPECT_GE(changesX, 2);
        EXPECT_EQ(changesX, changesY);
        for (int y = 1; y < n; ++y) for (int x = 1; x < n; ++x) {
          // Compares where the colour changes and not the colour itself, because the colours swap
          // from one row of squares to the next while the vertical edges stay in line.
          const bool h = px(x, y) != px(x - 1, y), hTop = px(x, 0) != px(x - 1, 0);
          invariant = invariant && h == hTop;
        }
        EXPECT_TRUE(invariant);
        break;
      }
      default:
        break;
    }
  }
}

TEST_F(PictureView, PatternOnlyWhereNoPictureIs) {
  ViewFixture f(100, 100);
  f.view.SetBackground(QColor(200, 0, 0));
  f.view.SetGradientEndColor(QColor(0, 0, 200));
  f.view.SetBackgroundStyle(iebsChessboard);
  FillPicture(f.view.IEBitmap(), 20, 20, [](int, int) { return qRgb(0, 255, 0); });
  f.view.Update();
  const QImage img = f.view.RenderView();
  int green = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) green += img.pixel(x, y) == qRgb(0, 255, 0);
  // 20 x 20 pixels, all of them and no more. The picture is centred by default and covers 40 to 59
  // on both axes.
  EXPECT_EQ(green, 400);
  EXPECT_EQ(img.pixel(40, 40), qRgb(0, 255, 0));
  EXPECT_NE(img.pixel(5, 5), qRgb(0, 255, 0));
  // Values outside the ten styles leave the style as it was.
  for (int bad : {10, 11, -1}) {
    f.view.SetBackgroundStyle(TIEBackgroundStyle(bad));
    EXPECT_EQ(f.view.BackgroundStyle(), iebsChessboard);
  }
}

// --- selections --------------------------------------------------------------------------

struct Drag { QPoint from, to; std::vector<QPoint> via; };

// Sends press, moves and release to the widget, for which the tests pass the viewport. The end
// point is sent as a move before the release, so the view has followed the mouse there when the
// button goes up.
void DoDrag(QWidget* w, const Drag& d) {
  QTest::mousePress(w, Qt::LeftButton, {}, d.from);
  for (QPoint p : d.via) QTest::mouseMove(w, p);
  QTest::mouseMove(w, d.to);
  QTest::mouseRelease(w, Qt::LeftButton, {}, d.to);
}

// Checks IsSelected against the mask written by SelectionToMask over the whole picture.
void ExpectMaskMatches(TPictureView& view) {
  TIEMask mask;
  // The mask and IsSelected are two ways to ask for the same selection, and this keeps them from
  // drifting apart at the edges.
  view.SelectionToMask(mask);
  ASSERT_EQ(mask.Width(), view.IEBitmap().Width());
  // Counts the differences so that a wrong shape gives one failure with a number instead of
  // thousands of messages.
  int mismatches = 0;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) mismatches += (mask.GetMaskPixel(x, y) != 0) != view.IsSelected(x, y);
  EXPECT_EQ(mismatches, 0);
}

TEST_F(PictureView, DraggedSelectionsSelectTheirShape) {
  struct Case {
    const char* name;
    TIEMouseInteract mode;
    double zoom;
    Drag drag;
    QRect bounds;  // expected, picture pixels
    std::vector<QPoint> inside, outside;
  };
  // The far edges are exclusive: dragging from 10 to 60 selects columns 10 to 59, whichever way
  // the drag goes. At 200 % the screen points are halved first, so 20 to 60 becomes 10 to 29. In
  // the triangle a pixel counts when its centre is strictly inside, so (1, 1), whose centre lies
  // on the slanted edge, is out and the first row is 2.
  const Case cases[] = {
      {"rectangle", miSelect, 100, {{10, 20}, {60, 50}, {{30, 30}}}, QRect(10, 20, 50, 30),
       {{10, 20}, {59, 49}, {35, 35}}, {{9, 20}, {60, 49}, {59, 50}, {100, 100}}},
      {"rectangle dragged up-left", miSelect, 100, {{60, 50}, {10, 20}, {}}, QRect(10, 20, 50, 30),
       {{10, 20}, {59, 49}}, {{60, 50}, {9, 19}}},
      {"rectangle at 200 %", miSelect, 200, {{20, 20}, {60, 40}, {}}, QRect(10, 10, 20, 10),
       {{10, 10}, {29, 19}}, {{30, 19}, {29, 20}, {9, 10}}},
      {"circle", miSelectCircle, 100, {{20, 20}, {80, 60}, {{50, 40}}}, QRect(20, 20, 60, 40),
       {{50, 40}, {50, 21}, {21, 40}, {78, 40}}, {{21, 21}, {79, 59}, {20, 59}, {79, 20}}},
      {"lasso", miSelectLasso, 100, {{10, 10}, {10, 100}, {{100, 10}, {100, 100}}}, QRect(10, 10, 90, 90),
       {{10, 10}, {99, 99}, {50, 50}}, {{9, 50}, {100, 50}, {50, 100}}},
      // (QTest takes the point (0, 0) for the middle of the widget.)
      {"lasso triangle", miSelectLasso, 100, {{1, 1}, {1, 100}, {{100, 100}}}, QRect(QPoint(1, 2), QPoint(98, 99)),
       {{3, 90}, {10, 20}, {98, 99}}, {{90, 3}, {50, 10}, {99, 99}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f(150, 150);
    FillPicture(f.view.IEBitmap(), 400, 300, Coded);
    f.view.Update();
    f.view.SetZoom(c.zoom);
    // The zoom may have scrolled the view, and the expected bounds assume that screen and picture
    // share their origin.
    f.view.SetViewXY(0, 0);
    f.view.SetMouseInteract(c.mode);
    QSignalSpy changed(&f.view, &TPictureView::SelectionChanged);
    DoDrag(f.view.viewport(), c.drag);
    ASSERT_TRUE(f.view.Selected());
    // The intermediate moves must not be reported; listeners hear of one selection for one drag.
    EXPECT_EQ(changed.count(), 1);
    // The outline of an ellipse is rounded to pixels, so each side may be off by one. The other
    // shapes have to match exactly.
    if (c.mode == miSelectCircle) {
      const QRect b = f.view.SelectionBounds();
      EXPECT_LE(std::abs(b.left() - c.bounds.left()), 1);
      EXPECT_LE(std::abs(b.right() - c.bounds.right()), 1);
      EXPECT_LE(std::abs(b.top() - c.bounds.top()), 1);
      EXPECT_LE(std::abs(b.bottom() - c.bounds.bottom()), 1);
    } else {
      EXPECT_EQ(f.view.SelectionBounds(), c.bounds);
    }
    for (QPoint p : c.inside) EXPECT_TRUE(f.view.IsSelected(p.x(), p.y())) << p.x() << "," << p.y();
    for (QPoint p : c.outside) EXPECT_FALSE(f.view.IsSelected(p.x(), p.y())) << p.x() << "," << p.y();
    ExpectMaskMatches(f.view);
    EXPECT_EQ(f.view.MouseInteract(), c.mode);
  }
}

TEST_F(PictureView, PolygonClosesByDoubleClickOrFirstVertex) {
  enum Close { kDoubleClick, kFirstVertex };
  for (Close how : {kDoubleClick, kFirstVertex}) {
    SCOPED_TRACE(int(how));
    ViewFixture f(150, 150);
    FillPicture(f.view.IEBitmap(), 300, 300, Coded);
    f.view.Update();
    f.view.SetMouseInteract(miSelectPolygon);
    QSignalSpy doubleClicks(&f.view, &TPictureView::DoubleClicked);
    QWidget* vp = f.view.viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(110, 10));
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(10, 110));  // the context menu's, adds nothing
    // Two vertices are set and the polygon is still open, so nothing counts as selected yet.
    EXPECT_FALSE(f.view.Selected());
    switch (how) {
      case kDoubleClick:
        QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(10, 110));
        break;
      case kFirstVertex:
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(10, 110));
        // Two pixels beside the first vertex at (10, 10): a click near it is enough to close, and
        // it must not add a vertex of its own.
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(12, 11));
        break;
    }
    ASSERT_TRUE(f.view.Selected());
    // The closing double click is still signalled, so listeners to DoubleClicked have to expect it
    // while a polygon is being drawn.
    EXPECT_EQ(doubleClicks.count(), how == kDoubleClick ? 1 : 0);
    EXPECT_TRUE(f.view.IsSelected(20, 20));
    EXPECT_TRUE(f.view.IsSelected(12, 100));
    EXPECT_FALSE(f.view.IsSelected(100, 100));
    EXPECT_FALSE(f.view.IsSelected(5, 5));
    // Pixel centres strictly inside the triangle: x + y + 1 < 120.
    EXPECT_EQ(f.view.SelectionBounds(), QRect(QPoint(10, 10), QPoint(108, 108)));
    ExpectMaskMatches(f.view);
  }
}

TEST_F(PictureView, MagicWandTakesTheConnectedSimilarRegion) {
  ViewFixture f(150, 150);
  // Two red squares on blue, the second not touching the first; slight noise inside.
  FillPicture(f.view.IEBitmap(), 200, 150, [](int x, int y) {
    const bool first = x >= 50 && x < 100 && y >= 40 && y < 80;
    const bool second = x >= 120 && x < 140 && y >= 40 && y < 80;
    // Red varies from 200 to 204, which the default tolerance has to bridge. The blue gap from x =
    // 100 to 119 keeps the second square unconnected.
    if (first || second) return qRgb(200 + (x + y) % 5, 10, 10);
    return qRgb(0, 0, 255);
  });
  f.view.Update();
  f.view.SetCenter(false);
  f.view.SetMouseInteract(miSelectMagicWand);
  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(60, 50));
  ASSERT_TRUE(f.view.Selected());
  EXPECT_EQ(f.view.SelectionBounds(), QRect(50, 40, 50, 40));
  EXPECT_TRUE(f.view.IsSelected(50, 40));
  EXPECT_TRUE(f.view.IsSelected(99, 79));
  EXPECT_FALSE(f.view.IsSelected(49, 40));
  // Inside the second square: the colour matches, but no path of similar pixels leads there.
  EXPECT_FALSE(f.view.IsSelected(125, 50));
  // The wand's region has no outline of vertices, so code that reads the polygon must not take an
  // empty one to mean that nothing is selected.
  EXPECT_TRUE(f.view.SelectionPolygon().isEmpty());
  ExpectMaskMatches(f.view);
  // A tolerance below the noise splits the square.
  f.view.MagicWandTolerance = 0;
  f.view.SelectMagicWand(60, 50);
  // (60, 50) has red 200 + 110 % 5 = 200 and its neighbour 201, so with a tolerance of 0 the
  // neighbour is out.
  EXPECT_FALSE(f.view.IsSelected(61, 50));
  // Clicks outside the picture leave the selection alone.
  f.view.SelectMagicWand(-1, 5);
  // The picture has rows 0 to 149, so 150 is the first one below it.
  f.view.SelectMagicWand(5, 150);
  EXPECT_TRUE(f.view.IsSelected(60, 50));
}

TEST_F(PictureView, DeselectClearsEverySelectionKind) {
  ViewFixture f(150, 150);
  // One colour throughout, so the wand started at (10, 10) reaches the whole picture, and that
  // point is inside each of the four selections.
  FillPicture(f.view.IEBitmap(), 200, 200, [](int, int) { return qRgb(9, 9, 9); });
  f.view.Update();
  auto selectors = std::vector<std::function<void()>>{
      [&] { f.view.SelectRect(QRectF(5, 5, 20, 20)); },
      [&] { f.view.SelectEllipse(QRectF(5, 5, 20, 20)); },
      [&] { f.view.SelectPolygon(QPolygonF({{5, 5}, {50, 5}, {5, 50}})); },
      [&] { f.view.SelectMagicWand(10, 10); },
  };
  for (size_t i = 0; i < selectors.size(); ++i) {
    // The mode is set before selecting and compared again after Deselect, which clears the
    // selection but must leave the mode alone.
    f.view.SetMouseInteract(TIEMouseInteract(miSelect + int(i)));
    selectors[i]();
    ASSERT_TRUE(f.view.Selected()) << i;
    ASSERT_TRUE(f.view.IsSelected(10, 10)) << i;
    f.view.Deselect();
    EXPECT_FALSE(f.view.Selected()) << i;
    EXPECT_FALSE(f.view.IsSelected(10, 10)) << i;
    EXPECT_TRUE(f.view.SelectionBounds().isEmpty()) << i;
    EXPECT_EQ(f.view.MouseInteract(), TIEMouseInteract(miSelect + int(i)));
    TIEMask mask;
    f.view.SelectionToMask(mask);
    // A mask asked for without a selection must still be readable, with the pixel unset.
    EXPECT_EQ(mask.GetMaskPixel(10, 10), 0);
  }
  // A click without dragging in rectangle mode also clears.
  f.view.SelectRect(QRectF(5, 5, 20, 20));
  f.view.SetMouseInteract(miSelect);
  // Press and release at one point make an empty rectangle, which replaces the old selection with
  // none.
  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(70, 70));
  EXPECT_FALSE(f.view.Selected());
}

TEST_F(PictureView, ScrollModeDragPansAndKeepsSelection) {
  ViewFixture f(100, 100);
  FillPicture(f.view.IEBitmap(), 500, 500, Coded);
  f.view.Update();
  f.view.SelectRect(QRectF(0, 0, 10, 10));
  f.view.SetMouseInteract(miScroll);
  DoDrag(f.view.viewport(), {{80, 90}, {40, 60}, {{70, 80}}});
  // The picture follows the mouse, so the view moves the opposite way: 80 - 40 = 40 and 90 - 60 =
  // 30.
  EXPECT_EQ(f.view.ViewX(), 40);
  EXPECT_EQ(f.view.ViewY(), 30);
  EXPECT_TRUE(f.view.Selected());
  EXPECT_EQ(f.At(0, 0), Coded(40, 30));
}

// --- signals -----------------------------------------------------------------------------

TEST_F(PictureView, DroppedLocalFilesAreReportedInOrder) {
  ViewFixture f(50, 50);
  QSignalSpy dropped(&f.view, &TPictureView::FilesDropped);
  struct Case { QList<QUrl> urls; QStringList expected; };
  // The mixed drop keeps its local files in order and leaves the web address out. A web address
  // alone, or plain text, must lead to no signal at all.
  const Case cases[] = {
      {{QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.org/x.jpg"), QUrl::fromLocalFile("/tmp/b c.jpg")},
       {"/tmp/a.png", "/tmp/b c.jpg"}},
      {{QUrl("https://example.org/x.jpg")}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // The spy lives through all the cases, so counts from the previous one are dropped first.
    dropped.clear();
    QMimeData data;
    if (!c.urls.isEmpty()) data.setUrls(c.urls); else data.setText("just text");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view.viewport(), &enter);
    EXPECT_EQ(enter.isAccepted(), !c.expected.isEmpty());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop is sent even where the enter event was refused, so the drop handler has to sort out
    // unusable data by itself.
    QCoreApplication::sendEvent(f.view.viewport(), &drop);
    if (c.expected.isEmpty()) {
      EXPECT_EQ(dropped.count(), 0);
    } else {
      ASSERT_EQ(dropped.count(), 1);
      EXPECT_EQ(dropped.at(0).at(0).toStringList(), c.expected);
    }
  }
}

TEST_F(PictureView, DoubleClickAndKeysAreSignalled) {
  ViewFixture f(50, 50);
  QSignalSpy doubleClicks(&f.view, &TPictureView::DoubleClicked);
  // QSignalSpy stores signal arguments as variants and needs the pointer type registered for that.
  // The stored pointer outlives its event, so only the count is used.
  qRegisterMetaType<QKeyEvent*>();
  QSignalSpy keys(&f.view, &TPictureView::KeyDown);
  FillPicture(f.view.IEBitmap(), 500, 500, Coded);
  f.view.Update();
  QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(doubleClicks.count(), 1);
  // Sent to the view itself and not to its viewport, unlike the mouse events.
  QTest::keyClick(&f.view, Qt::Key_Down);
  EXPECT_EQ(keys.count(), 1);
  EXPECT_EQ(f.view.ViewY(), 0);  // keys are the program's, the view does not scroll on them
}

// --- transitions -------------------------------------------------------------------------

TEST_F(PictureView, TransitionFramesBlendFromOldToNew) {
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  auto mix = [](double r, double b) { return qRgb(int(std::lround(255 * r)), 0, int(std::lround(255 * b))); };
  struct Case { TIETransitionEffect effect; QRgb quarter, threeQuarters; };
  // The fades go through black: iettFadeOut dims the old picture and iettFadeIn brightens the new
  // one. iettFadeOutIn does each in half the time, so a quarter of the way is already half of the
  // old picture.
  const Case cases[] = {
      {iettCrossDissolve, mix(0.75, 0.25), mix(0.25, 0.75)},
      {iettFadeOut, mix(0.75, 0), mix(0.25, 0)},
      {iettFadeIn, mix(0, 0.25), mix(0, 0.75)},
      {iettFadeOutIn, mix(0.5, 0), mix(0, 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.effect));
    ViewFixture f(40, 30);
    FillPicture(f.view.IEBitmap(), 40, 30, [red](int, int) { return red; });
    f.view.Update();
    // Has to come before the raster is overwritten, because it keeps the old view to blend from.
    f.view.PrepareTransition();
    FillPicture(f.view.IEBitmap(), 40, 30, [blue](int, int) { return blue; });
    f.view.Update();
    QSignalSpy finished(&f.view, &TPictureView::TransitionFinished);
    // Ten minutes, so the transition cannot run out during the checks. The frames are asked for by
    // position and do not depend on the clock.
    f.view.RunTransition(c.effect, 600000);
    ASSERT_TRUE(f.view.TransitionRunning());
    // Fading in starts from black and not from the old picture.
    EXPECT_EQ(f.view.TransitionFrame(0.0).pixel(20, 15), c.effect == iettFadeIn ? qRgb(0, 0, 0) : red);
    EXPECT_TRUE(Near(f.view.TransitionFrame(0.25).pixel(20, 15), c.quarter, 2))
        << Hex(f.view.TransitionFrame(0.25).pixel(20, 15));
    EXPECT_TRUE(Near(f.view.TransitionFrame(0.75).pixel(20, 15), c.threeQuarters, 2))
        << Hex(f.view.TransitionFrame(0.75).pixel(20, 15));
    EXPECT_EQ(f.view.TransitionFrame(1.0).pixel(20, 15), blue);
    // Stopping early counts as finishing: the signal comes once and the new picture is left on
    // show.
    f.view.StopTransition();
    EXPECT_FALSE(f.view.TransitionRunning());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(f.At(20, 15), blue);
  }
}

TEST_F(PictureView, TransitionRunsOnTheEventLoopAndEndsOnTheNewPicture) {
  ViewFixture f(40, 30);
  FillPicture(f.view.IEBitmap(), 40, 30, [](int, int) { return qRgb(255, 0, 0); });
  f.view.Update();
  f.view.PrepareTransition();
  FillPicture(f.view.IEBitmap(), 40, 30, [](int, int) { return qRgb(0, 255, 0); });
  f.view.Update();
  QSignalSpy finished(&f.view, &TPictureView::TransitionFinished);
  f.view.RunTransition(iettFadeOutIn, 40);
  EXPECT_TRUE(f.view.TransitionRunning());  // returned at once, the timer does the rest
  // Turns the event loop, which the transition's timer needs to advance. The limit is generous for
  // 40 ms so that a busy machine does not fail the test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view.TransitionRunning(); }, 10000));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(f.At(20, 15), qRgb(0, 255, 0));
}

TEST_F(PictureView, TransitionNeedsAPreparedImageAnEffectAndADuration) {
  struct Case { bool prepare; TIETransitionEffect effect; int ms; };
  // Each case lacks one requirement: the prepared image, an effect, a duration, or an index within
  // 0 to 3. The new picture then has to appear at once.
  const Case cases[] = {{false, iettCrossDissolve, 1000}, {true, iettNone, 1000}, {true, iettFadeIn, 0},
                        {true, TransitionFromIndex(4), 1000}, {true, TransitionFromIndex(-1), 1000}};
  for (const Case& c : cases) {
    ViewFixture f(40, 30);
    FillPicture(f.view.IEBitmap(), 40, 30, [](int, int) { return qRgb(255, 0, 0); });
    f.view.Update();
    if (c.prepare) f.view.PrepareTransition();
    FillPicture(f.view.IEBitmap(), 40, 30, [](int, int) { return qRgb(0, 0, 255); });
    f.view.Update();
    f.view.RunTransition(c.effect, c.ms);
    EXPECT_FALSE(f.view.TransitionRunning()) << c.prepare << " " << c.effect << " " << c.ms;
    EXPECT_EQ(f.At(20, 15), qRgb(0, 0, 255));
  }
  EXPECT_EQ(TransitionFromIndex(0), iettCrossDissolve);
  EXPECT_EQ(TransitionFromIndex(3), iettFadeOutIn);
}

// --- loading --------------------------------------------------------------------------

TEST_F(PictureView, LoadProgressIsAThinBarAlongTheBottomUntilHidden) {
  ViewFixture f(100, 40);
  f.view.SetBackground(Qt::white);
  FillPicture(f.view.IEBitmap(), 100, 40, [](int, int) { return qRgb(255, 255, 255); });
  f.view.Update();
  QSignalSpy changed(&f.view, &TPictureView::ProgressChanged);
  f.view.SetProgress(50);
  // Shown once the load has gone on for a moment, so quick loads never flash it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.ProgressBarShown(); }, 10000));
  const QRgb done = f.view.palette().color(QPalette::Highlight).rgb();
  // The bar fills the last kProgressBarHeight rows, up to row 39, so this is the row directly
  // above it.
  const int bottom = 39, above = 39 - TPictureView::kProgressBarHeight;
  EXPECT_EQ(Hex(f.At(10, bottom)), Hex(done));
  // Half of 100 columns is 0 to 49, which puts the boundary between this check and the one at
  // column 50.
  EXPECT_EQ(Hex(f.At(49, bottom)), Hex(done));
  const QRgb rest = f.At(50, bottom);
  EXPECT_LT(qRed(rest), 200) << Hex(rest);  // the grey track over the white picture
  EXPECT_NE(Hex(rest), Hex(done));
  EXPECT_EQ(f.At(10, above), qRgb(255, 255, 255));  // the bar is only that high
  f.view.SetProgress(75);
  EXPECT_EQ(Hex(f.At(74, bottom)), Hex(done));
  // At 75 % columns 0 to 74 are filled, and column 76 must still have the track colour read
  // earlier.
  EXPECT_EQ(f.At(76, bottom), rest);
  f.view.SetProgress(-1);
  EXPECT_FALSE(f.view.ProgressBarShown());
  EXPECT_EQ(f.At(10, bottom), qRgb(255, 255, 255));
  f.view.SetProgress(-5);  // already hidden: no change to report
  ASSERT_EQ(changed.count(), 3);
  EXPECT_EQ(changed[0][0].toInt(), 50);
  EXPECT_EQ(changed[1][0].toInt(), 75);
  EXPECT_EQ(changed[2][0].toInt(), -1);
}

TEST_F(PictureView, AdoptedPictureReplacesTheRasterAndIsShown) {
  ViewFixture f(60, 40);
  FillPicture(f.view.IEBitmap(), 60, 40, [](int, int) { return qRgb(255, 0, 0); });
  f.view.Update();
  auto next = std::make_unique<TIEBitmap>();
  FillPicture(*next, 30, 20, [](int, int) { return qRgb(0, 0, 255); });
  // Taken before the move empties the pointer, to show that the view holds this very object and
  // not a copy.
  TIEBitmap* raw = next.get();
  f.view.AdoptPicture(std::move(next));
  EXPECT_EQ(&f.view.IEBitmap(), raw);
  EXPECT_EQ(&f.view.ViewImage(), raw);
  // The picture covers 15 to 44 across and 10 to 29 down, so this point is inside it and (2, 2) is
  // not.
  EXPECT_EQ(f.At(30, 20), qRgb(0, 0, 255));  // centred 30 x 20 picture
  EXPECT_EQ(f.At(2, 2), qRgb(0, 0, 0));       // background around it
  f.view.AdoptPicture(nullptr);                // nothing: an empty raster
  // The reference stays usable after a null picture: it names a raster of width 0, and the window
  // shows plain background.
  EXPECT_EQ(f.view.IEBitmap().Width(), 0);
  EXPECT_EQ(f.At(30, 20), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace velmora
