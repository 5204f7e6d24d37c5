// A fresh application on a temporary config folder and a folder of pictures, answered by
// scripted dialogs: the slide-show, full-screen, layout and preloading tests start here.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "app/picture_loader.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

namespace velmora::test {

// A picture of one colour, written by the engine in the format of the extension.
inline void WriteColourPicture(const std::string& path, int width, int height, TIEBgr color) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < width; ++x) std::memcpy(row + x * 3, &color, 3);
  }
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

class ViewerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
  }
  void TearDown() override {
    app.reset();
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    ::unsetenv("VELMORA_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }

  // a.bmp red 40 x 30, b.bmp green 20 x 10, c.bmp blue 30 x 30
  void WriteThreePictures() {
    WriteColourPicture(pics.File("a.bmp"), 40, 30, MakeBgr(255, 0, 0));
    WriteColourPicture(pics.File("b.bmp"), 20, 10, MakeBgr(0, 255, 0));
    WriteColourPicture(pics.File("c.bmp"), 30, 30, MakeBgr(0, 0, 255));
  }

  void Start(QStringList arguments = {}) {
    app = std::make_unique<TApplication>(arguments, dialogs);
    app->quit = [] {};
    app->Start();
    app->Actions->WaitForPicture();
  }

  TfmMainForm& Browser() { return *app->fmMainForm; }
  TForm2& Viewer() { return *app->Form2; }
  TPictureView& View() { return *app->Form2->Image1(); }
  TActions& Actions() { return *app->Actions; }
  // The file shown once the picture on its way (if any) has arrived.
  QString Shown() {
    app->Actions->WaitForPicture();
    return QFileInfo(QString::fromStdString(app->PictureIO1->Params().FileName)).fileName();
  }
  QString Path(const char* name) const { return QString::fromStdString(pics.File(name)); }
  void Trigger(const char* menuItem) {
    QAction* action = Browser().Menu(menuItem);
    ASSERT_NE(action, nullptr) << menuItem;
    action->trigger();
  }
  // Until every decode, the preloads included, has ended and been handed over.
  void WaitUntilIdle() {
    TPictureLoader& loader = app->Actions->PictureLoader();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !loader.Pending() && !loader.Preloading() && loader.Running() == 0; }, 60000))
        << "the loader never came to rest";
    QCoreApplication::processEvents();
  }

  test::TempDir config, pics;
  QString savedCwd;
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
};

}  // namespace velmora::test
