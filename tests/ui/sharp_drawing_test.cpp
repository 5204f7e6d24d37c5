// A shown SVG drawing is drawn again at the zoomed size above 100 %, off the interface
// thread, with the zoom, the scroll position and the natural-size raster left as they
// were; effects still act on the natural size, and an edited picture is not drawn again.
#include <QApplication>
#include <QImage>

#include "app/sharp_redraw.h"
#include "support/test_support.h"
#include "ui/viewer_fixture.h"

namespace velmora {
namespace {

using test::ViewerFixture;

// A one-unit black diagonal on white, 32 units square: enlarged pixels show its
// antialiased grey steps as 4 x 4 blocks, a drawing at the zoomed size a thin grey edge.
const char kLine[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <rect width="32" height="32" fill="#ffffff"/>
  <line x1="1" y1="3" x2="31" y2="29" stroke="#000000" stroke-width="1"/>
</svg>
)";

class SharpDrawingTest : public ViewerFixture {
 protected:
  void StartOnDrawing() {
    const std::string file = pics.File("line.svg");
    test::WriteFileBytes(file, std::vector<uint8_t>(kLine, kLine + sizeof(kLine) - 1));
    Start({QString::fromStdString(file)});
    ASSERT_EQ(Shown(), "line.svg");
    Viewer().resize(500, 400);
    QApplication::processEvents();
  }
  // The picture's part of what the view shows.
  QImage ShownPicture() { return View().RenderView().copy(View().PictureScreenRect()).convertToFormat(QImage::Format_RGB32); }
};

// Pixels neither near black nor near white: the width of the edges.
int GreyPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int v = qGray(image.pixel(x, y));
      count += v > 40 && v < 215;
    }
  return count;
}

TEST_F(SharpDrawingTest, FourHundredPerCentIsDrawnAgainAtTheZoomedSize) {
  StartOnDrawing();
  View().SetZoom(400);
  // Until the drawing is delivered (from the event loop) the raster's pixels are enlarged.
  const QImage enlarged = ShownPicture();
  const int scrollX = View().ViewX(), scrollY = View().ViewY();
  Actions().SharpRedraw().Wait();
  ASSERT_NE(View().SharpDrawing(), nullptr);
  EXPECT_TRUE(View().SharpDrawingShown());
  const QImage sharp = ShownPicture();
  ASSERT_EQ(sharp.size(), QSize(128, 128));
  ASSERT_EQ(enlarged.size(), sharp.size());
  EXPECT_LT(GreyPixels(sharp) * 2, GreyPixels(enlarged)) << GreyPixels(sharp) << " vs " << GreyPixels(enlarged);

  // exactly the drawing made at 128 x 128, shown 1:1
  TPictureIO reference;
  reference.ImportMetafile(pics.File("line.svg"), 128, 128, true);
  ASSERT_FALSE(reference.Aborting) << reference.AbortReason;
  const test::Rgba want = test::ToRgba(reference.Bitmap());
  int64_t differing = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const QRgb got = sharp.pixel(x, y);
      const uint8_t* w = want.At(x, y);
      differing += qRed(got) != w[0] || qGreen(got) != w[1] || qBlue(got) != w[2];
    }
  EXPECT_EQ(differing, 0);

  // the picture is still the natural size, at the zoom and place the user chose
  EXPECT_DOUBLE_EQ(View().Zoom(), 400.0);
  EXPECT_EQ(View().ViewX(), scrollX);
  EXPECT_EQ(View().ViewY(), scrollY);
  EXPECT_EQ(View().IEBitmap().Width(), 32);
  EXPECT_EQ(View().IEBitmap().Height(), 32);
  EXPECT_TRUE(Viewer().windowTitle().contains("32x32")) << Viewer().windowTitle().toStdString();
}

TEST_F(SharpDrawingTest, ZoomingOnDrawsAgainAndBackAtOneHundredTheRasterIsShown) {
  StartOnDrawing();
  struct Case {
    double zoom;
    QSize drawing;  // empty: the raster's own pixels are shown
  } cases[] = {{200, {64, 64}}, {350, {112, 112}}, {100, {}}, {75, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    View().SetZoom(c.zoom);
    Actions().SharpRedraw().Wait();
    EXPECT_EQ(View().SharpDrawingShown(), !c.drawing.isEmpty());
    if (!c.drawing.isEmpty()) {
      ASSERT_NE(View().SharpDrawing(), nullptr);
      EXPECT_EQ(QSize(View().SharpDrawing()->Width(), View().SharpDrawing()->Height()), c.drawing);
    }
    EXPECT_EQ(View().IEBitmap().Width(), 32);
  }
}

TEST_F(SharpDrawingTest, EffectsAfterTheZoomActOnTheNaturalSizeAndAreNotDrawnOver) {
  StartOnDrawing();
  View().SetZoom(400);
  Actions().SharpRedraw().Wait();
  ASSERT_NE(View().SharpDrawing(), nullptr);
  Actions().EffectNegative();
  EXPECT_EQ(View().SharpDrawing(), nullptr);
  EXPECT_EQ(View().IEBitmap().Width(), 32);
  EXPECT_EQ(View().IEBitmap().Height(), 32);
  // the white ground became black, in the raster and on the screen
  EXPECT_EQ(View().IEBitmap().ScanLine(16)[0], 0);
  EXPECT_LT(qGray(ShownPicture().pixel(4, 120)), 20);
  // zooming on keeps the edit: nothing is drawn from the file again
  View().SetZoom(500);
  Actions().SharpRedraw().Wait();
  EXPECT_EQ(View().SharpDrawing(), nullptr);
  EXPECT_LT(qGray(ShownPicture().pixel(4, 150)), 20);
  // and the picture saved is the edited natural-size raster
  const std::string saved = pics.File("saved.png");
  app->PictureIO1->SaveToFile(saved);
  TPictureIO back;
  back.LoadFromFile(saved);
  EXPECT_EQ(back.Bitmap().Width(), 32);
  EXPECT_EQ(back.Bitmap().ScanLine(16)[0], 0);
}

TEST_F(SharpDrawingTest, OtherPicturesAreNeverDrawnAgain) {
  test::WriteColourPicture(pics.File("a.bmp"), 20, 20, MakeBgr(200, 10, 10));
  StartOnDrawing();
  View().SetZoom(300);
  Actions().SharpRedraw().Wait();
  ASSERT_NE(View().SharpDrawing(), nullptr);
  Actions().ShowPicture(Path("a.bmp"));
  ASSERT_EQ(Shown(), "a.bmp");
  EXPECT_EQ(View().SharpDrawing(), nullptr);
  View().SetZoom(450);
  Actions().SharpRedraw().Wait();
  EXPECT_EQ(View().SharpDrawing(), nullptr);
}

TEST(SharpDrawingSize, TheZoomedSizeWithinTheSideAndMemoryLimits) {
  constexpr int64_t kMiB = 1 << 20;
  struct Case {
    const char* name;
    QSize raster;
    double zoom;
    int64_t available;
    QSize want;
  } cases[] = {
      {"four times", {32, 32}, 400, 8192 * kMiB, {128, 128}},
      {"rounded as the view rounds", {37, 21}, 333, 8192 * kMiB, {123, 70}},
      {"100 % is the raster", {32, 32}, 100, 8192 * kMiB, {}},
      {"below 100 %", {32, 32}, 50, 8192 * kMiB, {}},
      {"long side capped", {4000, 1000}, 400, 8192 * kMiB, {8192, 2048}},
      {"memory: 256 MiB free allows 4 M pixels", {1000, 1000}, 400, 256 * kMiB, {2048, 2048}},
      {"memory: too little to draw larger", {1000, 1000}, 400, 32 * kMiB, {}},
      {"empty raster", {0, 0}, 400, 8192 * kMiB, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TSharpRedraw::DrawingSize(c.raster, c.zoom, c.available), c.want);
  }
}

}  // namespace
}  // namespace velmora
