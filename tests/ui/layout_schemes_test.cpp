/*
 * Tests where the browser, viewer and tools windows go for each window layout. The first tests
 * compare the computed schemes, fixed ones by screen size and automatic ones by work area, with
 * literal numbers. The LayoutWindowsTest cases then trigger the menu items in a started program
 * and compare the real window frames, mostly with the results of those same functions, so a wrong
 * scheme shows in the first group and a wrong placement in the second.
 */
#include "app/layout_schemes.h"

#include <QKeySequence>
#include <QMenu>
#include <QScreen>

#include "ui/UTools.h"
#include "ui/viewer_fixture.h"

namespace velmora {
namespace {

// Formats a rectangle as left,top widthxheight for failure messages, so QRect(230, 0, 410, 410)
// reads "230,0 410x410".
std::string Text(const QRect& r) {
  return std::to_string(r.left()) + "," + std::to_string(r.top()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

TEST(LayoutSchemes, FixedSchemesPlaceTheThreeWindowsAsTheirTablesSay) {
  // The two columns of each row fill the named width: 230 + 570 = 800. On the right side the
  // browser starts where the viewer ends, at x 570.
  struct Row {
    TLayoutSide side;
    int screen;
    QRect browser, viewer;
    QPoint tools;
  } rows[] = {
      {TLayoutSide::Left, ls640x480, {0, 0, 230, 410}, {230, 0, 410, 410}, {540, 80}},
      {TLayoutSide::Left, ls800x600, {0, 0, 230, 570}, {230, 0, 570, 570}, {700, 80}},
      {TLayoutSide::Left, ls1024x768, {0, 0, 290, 738}, {290, 0, 734, 738}, {924, 80}},
      {TLayoutSide::Left, ls1280x960, {0, 0, 300, 930}, {300, 0, 980, 930}, {1180, 80}},
      {TLayoutSide::Left, ls1280x1024, {0, 0, 300, 994}, {300, 0, 980, 994}, {1180, 80}},
      {TLayoutSide::Right, ls640x480, {410, 0, 230, 410}, {0, 0, 410, 410}, {15, 80}},
      {TLayoutSide::Right, ls800x600, {570, 0, 230, 570}, {0, 0, 570, 570}, {15, 80}},
      {TLayoutSide::Right, ls1024x768, {734, 0, 290, 738}, {0, 0, 734, 738}, {15, 80}},
      {TLayoutSide::Right, ls1280x960, {980, 0, 300, 930}, {0, 0, 980, 930}, {15, 80}},
      {TLayoutSide::Right, ls1280x1024, {980, 0, 300, 994}, {0, 0, 980, 994}, {15, 80}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.side == TLayoutSide::Left ? "left " : "right ") + std::to_string(r.screen));
    const TLayoutScheme s = FixedLayoutScheme(r.side, r.screen);
    EXPECT_EQ(s.Browser, r.browser) << Text(s.Browser);
    EXPECT_EQ(s.Viewer, r.viewer) << Text(s.Viewer);
    EXPECT_EQ(s.Tools, r.tools);
  }
}

TEST(LayoutSchemes, QuarterOfTheWidthRoundsHalvesToTheEvenNeighbour) {
  struct Case {
    // Quarters ending in .5 go to the even neighbour: 1022 / 4 = 255.5 gives 256, 1026 / 4 = 256.5
    // also gives 256, and 1030 / 4 = 257.5 gives 258. Negative widths follow the same rule, -6 / 4
    // = -1.5 giving -2.
    int width, quarter;
  } cases[] = {{1024, 256}, {1022, 256}, {1026, 256}, {1030, 258}, {1021, 255}, {1023, 256},
               {1025, 256}, {2, 0},      {6, 2},      {0, 0},      {-6, -2},    {-2, 0}};
  for (const Case& c : cases) EXPECT_EQ(QuarterWidthRounded(c.width), c.quarter) << c.width;
}

TEST(LayoutSchemes, AutomaticSchemesShareTheWorkAreaBetweenBrowserAndViewer) {
  // The browser takes the rounded quarter and the viewer the rest, so 1022 splits into 256 and
  // 766. The tools window sits 100 left of the work area's right edge in the left layout and 20 in
  // from its left edge in the right one, 80 down in both: 1920 + 1600 - 100 = 3420 and 30 + 80 =
  // 110.
  struct Case {
    const char* what;
    TLayoutSide side;
    QRect workArea;
    QRect browser, viewer;
    QPoint tools;
  } cases[] = {
      {"1024 wide, left", TLayoutSide::Left, {0, 0, 1024, 738}, {0, 0, 256, 738}, {256, 0, 768, 738}, {924, 80}},
      {"1024 wide, right", TLayoutSide::Right, {0, 0, 1024, 738}, {768, 0, 256, 738}, {0, 0, 768, 738}, {20, 80}},
      {"1022 wide, left", TLayoutSide::Left, {0, 0, 1022, 700}, {0, 0, 256, 700}, {256, 0, 766, 700}, {922, 80}},
      {"1022 wide, right", TLayoutSide::Right, {0, 0, 1022, 700}, {766, 0, 256, 700}, {0, 0, 766, 700}, {20, 80}},
      // A bar docked on the left or a second screen: the columns still meet on the work area.
      {"work area from 1920, left",
       TLayoutSide::Left,
       {1920, 30, 1600, 1170},
       {1920, 30, 400, 1170},
       {2320, 30, 1200, 1170},
       {3420, 110}},
      {"work area from 1920, right",
       TLayoutSide::Right,
       {1920, 30, 1600, 1170},
       {3120, 30, 400, 1170},
       {1920, 30, 1200, 1170},
       {1940, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TLayoutScheme s = AutoLayoutScheme(c.side, c.workArea);
    EXPECT_EQ(s.Browser, c.browser) << Text(s.Browser);
    EXPECT_EQ(s.Viewer, c.viewer) << Text(s.Viewer);
    EXPECT_EQ(s.Tools, c.tools);
    // side by side, no gap and no overlap, the whole work area between them
    EXPECT_EQ(s.Browser.united(s.Viewer), c.workArea);
    // The union alone would also match overlapping columns, so overlap is ruled out separately.
    EXPECT_FALSE(s.Browser.intersects(s.Viewer));
  }
}

class LayoutWindowsTest : public test::ViewerFixture {
 protected:
  // The pictures are written before Start, so they are already there when the program comes up.
  void SetUp() override {
    ViewerFixture::SetUp();
    WriteThreePictures();
    Start();
  }
};

TEST_F(LayoutWindowsTest, MenuItemsAndShortcutsPlaceTheWindowsOuterRectangles) {
  struct Case {
    const char* item;
    const char* shortcut;
    TLayoutSide side;
    int screen;
  } cases[] = {
      {"N640x4802", "Ctrl+Shift+F1", TLayoutSide::Left, ls640x480},
      {"N800x6002", "Ctrl+Shift+F2", TLayoutSide::Left, ls800x600},
      {"N1024x7682", "Ctrl+Shift+F3", TLayoutSide::Left, ls1024x768},
      {"N1280x9602", "Ctrl+Shift+F4", TLayoutSide::Left, ls1280x960},
      {"N1280x10242", "Ctrl+Shift+F5", TLayoutSide::Left, ls1280x1024},
      {"N640x4801", "Ctrl+Shift+F7", TLayoutSide::Right, ls640x480},
      {"N800x6001", "Ctrl+Shift+F8", TLayoutSide::Right, ls800x600},
      {"N1024x7681", "Ctrl+Shift+F9", TLayoutSide::Right, ls1024x768},
      {"N1280x9601", "Ctrl+Shift+F10", TLayoutSide::Right, ls1280x960},
      {"N1280x10241", "Ctrl+Shift+F11", TLayoutSide::Right, ls1280x1024},
  };
  // The larger schemes do not fit the offscreen screen.
  ASSERT_LT(Browser().screen()->geometry().height(), 994);
  QWidget& tools = *app->fmImOptions;
  ASSERT_FALSE(tools.isVisible());
  // Taken before any scheme is applied: a scheme gives the tools window a position but no size, so
  // this must hold through all the rows.
  const QSize toolsSize = tools.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    QAction* action = Browser().Menu(c.item);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(c.shortcut));
    action->trigger();
    const TLayoutScheme s = FixedLayoutScheme(c.side, c.screen);
    // Windows reaching past the screen keep the scheme's rectangles: nothing is clipped.
    EXPECT_EQ(Browser().frameGeometry(), s.Browser) << Text(Browser().frameGeometry());
    EXPECT_EQ(Viewer().frameGeometry(), s.Viewer) << Text(Viewer().frameGeometry());
    EXPECT_EQ(tools.frameGeometry().topLeft(), s.Tools);
    EXPECT_EQ(tools.size(), toolsSize);  // the tools window only moves
    EXPECT_FALSE(tools.isVisible());     // moved while hidden
  }
  // The hidden tools window opens where the last scheme put it.
  tools.show();
  // The last row applied is the right-hand 1280x1024 scheme, whose tools position is 15,80.
  EXPECT_EQ(tools.frameGeometry().topLeft(), QPoint(15, 80));
}

TEST_F(LayoutWindowsTest, AutomaticItemsUseTheWorkAreaOfTheBrowsersScreen) {
  // Read before the first item moves the browser, so both layouts are expected on the screen it
  // started on.
  const QRect work = Browser().screen()->availableGeometry();
  struct Case {
    const char* item;
    TLayoutSide side;
  } cases[] = {{"mnu_AutoLayoutLeft", TLayoutSide::Left}, {"mnu_AutoLayoutRight", TLayoutSide::Right}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Trigger(c.item);
    const TLayoutScheme s = AutoLayoutScheme(c.side, work);
    EXPECT_EQ(Browser().frameGeometry(), s.Browser);
    EXPECT_EQ(Viewer().frameGeometry(), s.Viewer);
    EXPECT_EQ(app->fmImOptions->frameGeometry().topLeft(), s.Tools);
  }
  EXPECT_EQ(Browser().Menu("mnu_AutoLayoutLeft")->shortcut(), QKeySequence("Ctrl+Shift+F6"));
  EXPECT_EQ(Browser().Menu("mnu_AutoLayoutRight")->shortcut(), QKeySequence("Ctrl+Shift+F12"));
  EXPECT_EQ(Browser().Menu("mnu_Layout")->text(), "Layouts");
}

TEST_F(LayoutWindowsTest, SchemeChosenInFullScreenPlacesTheViewerWhenFullScreenEnds) {
  Actions().ToggleFullScreen();
  // Taken in full screen, to show that choosing a scheme leaves the viewer alone until full screen
  // ends.
  const QRect screen = Viewer().geometry();
  Trigger("N800x6002");
  EXPECT_EQ(Viewer().geometry(), screen);  // full screen stays
  // The browser moves at once, while the viewer's part of the same scheme waits for the second
  // toggle.
  EXPECT_EQ(Browser().frameGeometry(), QRect(0, 0, 230, 570));
  Actions().ToggleFullScreen();
  EXPECT_EQ(Viewer().frameGeometry(), QRect(230, 0, 570, 570));
}

}  // namespace
}  // namespace velmora
