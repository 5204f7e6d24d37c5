/*
 * Runs the stand-alone viewer window against files in temporary folders and checks what a user
 * would see: caption, pixels and error message. A test calls App first, because widgets need a
 * live QApplication, then writes its files, builds a TForm2 and drives it through TViewerActions.
 * Results are read back from the child view named "Image1" or from the return value.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "app/UActions.h"
#include "imageio/pictureio.h"
#include "support/test_support.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

// Statics are used because QApplication keeps a reference to argc and uses argv for its whole
// life. The object is created on the first call and is not deleted here.
QApplication& App() {
  static int argc = 1;
  static char name[] = "velmora_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A 40 x 30 picture: left half red, right half blue, written as BMP by the engine.
void WriteTwoColourBmp(const std::string& path) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(40, 30, ie24Bgr);
  for (int y = 0; y < 30; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < 40; ++x) {
      TIEBgr c = x < 20 ? MakeBgr(255, 0, 0) : MakeBgr(0, 0, 255);
      std::memcpy(row + x * 3, &c, 3);
    }
  }
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting);
}

TEST(Viewer, ShowsPictureAtFullSizeWithCaption) {
  App();
  test::TempDir dir;
  const std::string path = dir.File("two.bmp");
  WriteTwoColourBmp(path);

  TForm2 viewer;
  EXPECT_EQ(viewer.windowTitle(), QString::fromUtf8("Просмотр"));
  TViewerActions actions(&viewer);
  ASSERT_TRUE(actions.ShowPicture(QString::fromStdString(path)));

  auto* view = viewer.findChild<TPictureView*>("Image1");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->IEBitmap().Width(), 40);
  EXPECT_EQ(view->IEBitmap().Height(), 30);
  EXPECT_TRUE(view->Message().isEmpty());
  const QImage shown = view->RenderRegion(0, 0, 40, 30);
  EXPECT_EQ(shown.pixel(5, 5), qRgb(255, 0, 0));
  // Column 35 lies past the colour change at x = 20, so swapped channels or a mirrored row would
  // show here.
  EXPECT_EQ(shown.pixel(35, 25), qRgb(0, 0, 255));
  EXPECT_TRUE(viewer.windowTitle().startsWith("two.bmp - 40x30 - Windows Bitmap"))
      << viewer.windowTitle().toStdString();
}

TEST(Viewer, UnreadableFileShowsMessage) {
  App();
  test::TempDir dir;
  const std::string bad = dir.File("broken.bmp");
  // The bytes do not start with the "BM" signature of a bitmap, so the content is refused although
  // the extension fits.
  test::WriteFileBytes(bad, {'N', 'O', 'T', 'B', 'M', 'P'});
  TForm2 viewer;
  TViewerActions actions(&viewer);
  EXPECT_FALSE(actions.ShowPicture(QString::fromStdString(bad)));
  auto* view = viewer.findChild<TPictureView*>("Image1");
  EXPECT_TRUE(view->Message().contains("broken.bmp")) << view->Message().toStdString();

  EXPECT_FALSE(actions.ShowPicture(QString::fromStdString(dir.File("missing.bmp"))));
  EXPECT_FALSE(view->Message().isEmpty());
}

TEST(Viewer, FirstPictureOfFolderSkipsOtherFiles) {
  App();
  test::TempDir dir;
  // a.txt sorts before b.bmp, so taking simply the first name would fail.
  test::WriteFileBytes(dir.File("a.txt"), {'x'});
  WriteTwoColourBmp(dir.File("b.bmp"));
  TForm2 viewer;
  TViewerActions actions(&viewer);
  EXPECT_EQ(actions.FirstPictureOfFolder(QString::fromStdString(dir.Path().string())),
            QString::fromStdString(dir.File("b.bmp")));
}

}  // namespace
}  // namespace velmora
