/*
 * Drives the viewer window in and out of full screen by action, key, double click and menu item,
 * and checks what each switch does to bounds, window flags, toolbar, cursor and stored settings.
 * The tests read the outcome both from the application's State and from the Qt window, so the two
 * have to agree. Cursor hiding is tested by calling the timer's tick by hand, which makes the
 * order of moves and ticks part of each check. The last test closes the application and reads the
 * stored bounds back from the registry hive.
 */
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/UConfig.h"
#include "platform/registry.h"
#include "ui/viewer_fixture.h"
#include "view/TThumbnailView.h"

namespace velmora {
namespace {

class FullScreenTest : public test::ViewerFixture {
 protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    // Written before Start(), so that the pictures are on disk when the application comes up.
    WriteThreePictures();
    Start();
  }
  QRect ScreenRect() { return Viewer().screen()->geometry(); }
  // Looks at the application-wide override cursor, not at the one a widget has set. Without an
  // override the pointer is null, which counts as shown.
  bool CursorHidden() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BlankCursor;
  }
};

TEST_F(FullScreenTest, EnteringCoversTheScreenAndLeavingRestoresBoundsFrameAndToolbar) {
  Viewer().setGeometry(120, 90, 500, 400);
  QCoreApplication::processEvents();
  // Read after the events have run, so that the move and resize asked for above are included. Both
  // rounds below must come back to exactly these bounds and flags.
  const QRect bounds = Viewer().geometry();
  const Qt::WindowFlags flags = Viewer().windowFlags();
  ASSERT_FALSE(flags & Qt::FramelessWindowHint);
  Actions().ShowPicture(Path("b.bmp"));
  // The lambda waits for the picture before it reads the description, so that the text is that of
  // b.bmp.
  const QString caption = "b.bmp - 20x10 - " + QString::fromStdString([&] {
                            Actions().WaitForPicture();
                            return app->PictureIO1->Params().DescriptionText();
                          }());
  // The second round would fail if the first had left anything behind, for instance the screen's
  // rectangle in place of the saved bounds.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Actions().ToggleFullScreen();
    EXPECT_TRUE(app->State.FullScreenActive);
    EXPECT_EQ(app->State.SavedViewerBounds, bounds);
    EXPECT_TRUE(Viewer().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(Viewer().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Viewer().isFullScreen());
    EXPECT_TRUE(Viewer().isVisible());
    EXPECT_FALSE(Viewer().CoolBar1()->isVisible());
    EXPECT_EQ(Viewer().geometry(), ScreenRect());  // the whole screen, not its work area
    EXPECT_TRUE(Viewer().Timer2().isActive());
    EXPECT_EQ(Viewer().Timer2().interval(), 2000);
    EXPECT_EQ(Viewer().focusWidget(), &View());

    // A title that nothing else sets: the caption expected below can then only come from leaving
    // full screen.
    Viewer().setWindowTitle("something else");
    Actions().ToggleFullScreen();
    EXPECT_FALSE(app->State.FullScreenActive);
    EXPECT_EQ(Viewer().geometry(), bounds);
    EXPECT_EQ(Viewer().windowFlags(), flags);
    EXPECT_FALSE(Viewer().isFullScreen());
    EXPECT_TRUE(Viewer().isVisible());
    EXPECT_TRUE(Viewer().CoolBar1()->isVisible());
    EXPECT_FALSE(Viewer().Timer2().isActive());
    EXPECT_EQ(Viewer().windowTitle(), caption);  // renewed
    EXPECT_EQ(Viewer().focusWidget(), &View());
  }
}

TEST_F(FullScreenTest, KeysAndDoubleClicksSwitchOnlyWhereAllowed) {
  enum Event { kEnter, kEsc, kDoubleClick, kF11 };
  struct Case {
    const char* what;
    const char* mode;  // interaction menu item chosen first
    bool fullScreenBefore;
    Event event;
    bool fullScreenAfter;
  } cases[] = {
      {"Enter in scroll mode", "mnu_InteractScroll", false, kEnter, true},
      {"Esc in full screen", "mnu_InteractScroll", true, kEsc, false},
      {"Esc windowed", "mnu_InteractScroll", false, kEsc, false},
      {"Enter in polygon mode", "mnu_InteractPolygon", false, kEnter, false},
      {"Enter in magic-wand mode", "mnu_InteractMagicWand", false, kEnter, false},
      {"Enter in polygon mode, in full screen", "mnu_InteractPolygon", true, kEnter, true},
      {"double click", "mnu_InteractScroll", false, kDoubleClick, true},
      {"double click in polygon mode", "mnu_InteractPolygon", false, kDoubleClick, false},
      {"F11", "mnu_InteractScroll", false, kF11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Viewer().Menu("mnu_InteractScroll")->trigger();
    // Full screen is entered by the action and in scroll mode, since polygon mode does not let
    // Enter switch. The case's own mode is chosen afterwards, so "Enter in polygon mode, in full
    // screen" runs as scroll, full screen on, polygon, Enter, and full screen stays on.
    if (c.fullScreenBefore) Actions().ToggleFullScreen();
    ASSERT_EQ(app->State.FullScreenActive, c.fullScreenBefore);
    Viewer().Menu(c.mode)->trigger();
    switch (c.event) {
      case kEnter:
        QTest::keyClick(&View(), Qt::Key_Return);
        break;
      case kEsc:
        QTest::keyClick(&View(), Qt::Key_Escape);
        break;
      case kDoubleClick:
        // A scroll area gets its mouse events through its viewport, whereas the keys above go to
        // the view itself.
        QTest::mouseDClick(View().viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        break;
      case kF11:
        Trigger("mnu_FullScreen");
        break;
    }
    EXPECT_EQ(app->State.FullScreenActive, c.fullScreenAfter);
    EXPECT_EQ(Viewer().isFullScreen(), c.fullScreenAfter);
    // Back to a windowed viewer in scroll mode, whatever the case did, as the next case counts on
    // it.
    Viewer().Menu("mnu_InteractScroll")->trigger();
    if (app->State.FullScreenActive) Actions().ToggleFullScreen();
  }
}

TEST_F(FullScreenTest, ThumbnailDoubleClickShowsTheHiddenViewerInFullScreenWithThatPicture) {
  Trigger("mnu_TurnThumb");
  TThumbnailView& thumbs = *Browser().ThumbView1();
  ASSERT_EQ(thumbs.Count(), 3);
  Trigger("mnu_UseViewer");
  ASSERT_FALSE(Viewer().isVisible());
  {
    // Holds back any signal the selection would send, so that what follows is the work of the
    // double click alone. The block must end before the emit below, which would otherwise be
    // swallowed too.
    QSignalBlocker quiet(&thumbs);
    thumbs.SetSelectedIndex(1);
  }
  emit thumbs.ThumbnailDoubleClicked(1, thumbs.FileName(1));
  EXPECT_TRUE(Viewer().isVisible());
  EXPECT_TRUE(app->State.FullScreenActive);
  EXPECT_EQ(Viewer().geometry(), ScreenRect());
  EXPECT_EQ(Shown(), QFileInfo(thumbs.FileName(1)).fileName());
  // Gives thumbnails still being made up to 5 s before the fixture is taken down.
  thumbs.WaitForThumbnails(5000);
}

TEST_F(FullScreenTest, CursorHidesAtRestWithinTwoTicksAndReturnsOnAMove) {
  Actions().ToggleFullScreen();
  QTimer& cursorTimer = Viewer().Timer2();
  ASSERT_TRUE(cursorTimer.isActive());
  ASSERT_EQ(cursorTimer.interval(), 2000);  // two ticks: hidden between 2 and 4 s after the last move
  const QPoint rest = ScreenRect().center();
  QCursor::setPos(rest);
  // The ticks go by the cursor's position, so a platform that does not really move it must stop
  // the test here.
  ASSERT_EQ(QCursor::pos(), rest);
  Actions().CursorTimerTick();  // the mouse was elsewhere at the tick before
  EXPECT_FALSE(CursorHidden());
  Actions().CursorTimerTick();  // still: hidden
  EXPECT_TRUE(CursorHidden());
  Actions().CursorTimerTick();
  EXPECT_TRUE(CursorHidden());

  // A move over the picture brings it back at once.
  QTest::mouseMove(View().viewport(), QPoint(30, 30));
  EXPECT_FALSE(CursorHidden());
  // A move that the next tick sees keeps it shown.
  Actions().CursorTimerTick();
  // Five pixels off is a new place: the next tick sees a move and keeps the cursor, the one after
  // sees none and hides it.
  QCursor::setPos(rest + QPoint(5, 0));
  Actions().CursorTimerTick();
  EXPECT_FALSE(CursorHidden());
  Actions().CursorTimerTick();
  EXPECT_TRUE(CursorHidden());

  // Leaving full screen gives the arrow back and stops the timer; a tick outside stops it too.
  Actions().ToggleFullScreen();
  EXPECT_FALSE(CursorHidden());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(cursorTimer.isActive());
  // Started by hand to get a running timer outside full screen. The tick must stop it and leave
  // the cursor alone.
  cursorTimer.start();
  Actions().CursorTimerTick();
  EXPECT_FALSE(cursorTimer.isActive());
  EXPECT_FALSE(CursorHidden());
}

TEST_F(FullScreenTest, ExitInFullScreenStoresTheBoundsTheViewerReturnsTo) {
  Viewer().setGeometry(60, 70, 500, 400);
  Actions().ToggleFullScreen();
  ASSERT_EQ(Viewer().geometry(), ScreenRect());
  Browser().close();
  // The application has to be gone before the hive is loaded, so that what it stores on its way
  // out is already in the file.
  app.reset();
  TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
  hive.Load();
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
  // The four values are those set before full screen was entered. Had the geometry at exit been
  // stored, they would be the screen's.
  EXPECT_EQ(reg.ReadInteger("VLeft"), 60);
  EXPECT_EQ(reg.ReadInteger("VTop"), 70);
  EXPECT_EQ(reg.ReadInteger("VWidth"), 500);
  EXPECT_EQ(reg.ReadInteger("VHeight"), 400);
}

}  // namespace
}  // namespace velmora
