/*
 * Runs the whole program in-process, with real Qt windows but scripted dialogs, and checks what a
 * user would see and what is stored. The fixture gives a test its own settings and picture
 * folders, starts TApplication on them, and reaches the browser, viewer and actions through it.
 * Pictures can arrive after the call that asked for them, so checks wait through Shown() or
 * WaitForPicture() first. Closing a window saves settings to the hive file, which some tests then
 * edit or read directly while no application is running. One test at the end of the help group
 * needs no window and checks only a file lookup.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <functional>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UOptions.h"
#include "ui/UTools.h"
#include "ui/UViewer.h"
#include "ui/action_table.h"
#include "ui/shell_list_model.h"
#include "view/TPictureView.h"
#include "view/TThumbnailView.h"

namespace velmora {
namespace {

// A picture of one colour, written by the engine in the format of the extension.
void WritePicture(const std::string& path, int width, int height, TIEBgr color) {
  // The ASSERT at the end only leaves this helper, not the test that called it. A picture that
  // could not be written is recorded as a failure, but the caller carries on without the file.
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.ScanLine(y);
    // A pixel is three bytes in this format, so the column offset is x * 3. The row address is
    // fetched again from ScanLine for each y, so nothing here depends on how rows are padded or in
    // which direction they are stored.
    for (int x = 0; x < width; ++x) std::memcpy(row + x * 3, &color, 3);
  }
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

// A 2 x 2 GIF of `frames` frames, frame i filled with palette entry i, each shown for
// `delay` hundredths of a second. LZW codes are 3 bits, a clear code before every pixel.
std::vector<uint8_t> AnimatedGif(int frames, int delay) {
  // Signature, then the size 2 x 2 as little-endian 16-bit numbers. In 0xF1 the top bit announces
  // a global palette and the low three bits, 1, give its size as 2^(1+1) = 4 entries, which must
  // match the four colours appended next.
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0xF1, 0, 0};
  const uint8_t palette[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (auto& c : palette) g.insert(g.end(), c, c + 3);
  for (int f = 0; f < frames; ++f) {
    // The delay is split low byte first: a delay of 10 gives the bytes 10 and 0, and 300 gives 44
    // and 1. The image block that follows covers the full 2 x 2 area, and its last byte, 2, is the
    // minimum code size that makes 4 the clear code and 5 the end code.
    g.insert(g.end(), {0x21, 0xF9, 4, 0, uint8_t(delay), uint8_t(delay >> 8), 0, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2});
    std::vector<int> codes;
    // Clearing before each pixel stops the decoder's table from growing, so the code width stays
    // at 3 bits throughout. Frame numbers past 3 reuse the palette from the start: frame 5 has
    // colour 1.
    for (int p = 0; p < 4; ++p) codes.insert(codes.end(), {4, f % 4});
    codes.push_back(5);
    std::vector<uint8_t> packed;
    uint32_t acc = 0;
    int bits = 0;
    for (int code : codes) {
      // Codes are packed from the low bit up. For frame 1 the codes 4, 1, 4 give 4 + (1 << 3) + (4
      // << 6) = 268, so the first byte is 0x0C and one bit is carried over into the next.
      acc |= uint32_t(code) << bits;
      bits += 3;
      while (bits >= 8) {
        packed.push_back(uint8_t(acc));
        acc >>= 8;
        bits -= 8;
      }
    }
    // Nine codes of 3 bits make 27 bits: three whole bytes leave the loop and the last 3 bits need
    // a fourth. The length byte is therefore 4, well within the 255 a single data block can hold.
    if (bits) packed.push_back(uint8_t(acc));
    g.push_back(uint8_t(packed.size()));
    g.insert(g.end(), packed.begin(), packed.end());
    g.push_back(0);
  }
  g.push_back(0x3B);
  return g;
}

// Fixture that owns two temporary folders, the scripted dialogs and the running application. The
// dialogs outlive any one application, so messages and errors recorded before a Restart are still
// counted after it. A test calls Start itself, which lets it first place files or settings that
// the start should meet.
class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Qt application object has to exist before any widget is made. The environment variables
    // are set here, ahead of Start, because the application finds its settings and cache folders
    // through them.
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    savedCwd = QDir::currentPath();
    // The tests that start without arguments expect the browser to open on this folder, so it must
    // be the current one before Start runs.
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
    WritePicture(pics.File("a.bmp"), 40, 30, MakeBgr(255, 0, 0));
    WritePicture(pics.File("b.bmp"), 20, 10, MakeBgr(0, 255, 0));
    WritePicture(pics.File("c.bmp"), 30, 30, MakeBgr(0, 0, 255));
    // Two decoys for the file list: a file that is no picture, and a folder whose name ends like
    // one. Neither may be listed, so the expected count in this folder stays at three.
    test::WriteFileBytes(pics.File("notes.txt"), {'h', 'i'});
    std::filesystem::create_directory(pics.Path() / "d.png");
  }
  void TearDown() override {
    // The application goes first, while its folders and environment variables are still in place.
    // The current directory is then moved out of the picture folder, which is removed later with
    // the fixture's members.
    app.reset();
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    ::unsetenv("VELMORA_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }

  // An earlier application must be reset before this is called. The assignment builds the new
  // object before it destroys the old one, so otherwise two would exist for a moment.
  void Start(QStringList arguments = {}) {
    app = std::make_unique<TApplication>(arguments, dialogs);
    // Installed before Start so that a request to quit is counted from the beginning. The test
    // process keeps running, and the windows can still be examined after the program has asked to
    // end.
    app->quit = [this] { ++quits; };
    app->Start();
  }
  // Closing the main window is what saves the settings, so it has to come before the reset for the
  // next start to read them. References to the old windows or their controls are dangling
  // afterwards and must be fetched again. The close also adds to quits.
  void Restart(QStringList arguments = {}) {
    app->fmMainForm->close();
    app.reset();
    Start(arguments);
  }

  TfmMainForm& Browser() { return *app->fmMainForm; }
  TForm2& Viewer() { return *app->Form2; }
  TPictureView& View() { return *app->Form2->Image1(); }
  // The file shown once the picture on its way (if any) has arrived.
  QString Shown() {
    // Waiting first matters: without it the name could still be that of the previous picture. Only
    // the name without its folder is returned, so a test that cares about the folder compares
    // State.CurrentFileName as well.
    app->Actions->WaitForPicture();
    return QFileInfo(QString::fromStdString(app->PictureIO1->Params().FileName)).fileName();
  }
  QString Path(const char* name) const { return QString::fromStdString(pics.File(name)); }
  void Trigger(const char* menuItem) {
    // Looks in the browser's menus only; the viewer's items are reached with Viewer().Menu(). A
    // wrong name fails the test, but the ASSERT leaves just this helper and the test goes on.
    QAction* action = Browser().Menu(menuItem);
    ASSERT_NE(action, nullptr) << menuItem;
    action->trigger();
  }

  // Members are destroyed in reverse order, so the application would go before the dialogs it was
  // given and the folders it works in, even without the reset in TearDown. Keep app declared after
  // them.
  test::TempDir config, pics;
  QString savedCwd;
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
  int quits = 0;
};

TEST_F(AppWindowTest, WindowsAndTheirComponentsAreNamed) {
  Start();
  for (const char* name : {"Panel4", "cbFavorites", "RzSizePanel1", "ShellTree1", "Panel3", "ShellList1", "ThumbView1"})
    EXPECT_NE(Browser().findChild<QWidget*>(name), nullptr) << name;
  for (const char* name : {"CoolBar1", "ToolBar1", "Panel1", "Image1"})
    EXPECT_NE(Viewer().findChild<QWidget*>(name), nullptr) << name;
  for (const char* name : {"ToolButton10", "ToolButton11", "ToolButton1", "ToolButton7", "ToolButton9", "ToolButton2",
                           "ToolButton4", "ToolButton6", "ToolButton14", "ToolButton8", "ToolButton13"})
    EXPECT_NE(Viewer().findChild<QToolButton*>(name), nullptr) << name;
  // The image list holds as many pictures as there are tool buttons named above, eleven.
  EXPECT_EQ(Viewer().ImageList1().size(), 11u);
  EXPECT_TRUE(Viewer().windowFlags() & Qt::Tool);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
  // first start: English captions, browser placed by the defaults, stay-on-top
  EXPECT_EQ(Browser().Menu("mnu_Open")->text(), "&Open...");
  EXPECT_EQ(Browser().Menu("mnu_Open")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(Browser().Menu("mnu_DeleteFavourite")->shortcut(), QKeySequence("Shift+Del"));
  // the default bounds' size, the frame moved inside the screen (at y = 0 the title bar was above it)
  EXPECT_EQ(Browser().size(), QSize(290, 738));
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(Browser().frameGeometry()));
  EXPECT_TRUE(Browser().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Browser().Menu("mnu_TurnList")->isChecked());
  EXPECT_FALSE(Browser().Menu("mnu_AutoZoom")->isChecked());
}

// Writes `values` into the preferences key of the hive a finished first start left.
void StoreChoices(const std::function<void(TRegistry&)>& values) {
  // The application must be closed and reset before this runs, because closing it writes the
  // settings and would replace the values stored here. OpenKey is asked not to create the key, so
  // calling this before a first start has left a hive fails the ASSERT and nothing is saved.
  TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
  hive.Load();
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
  values(reg);
  reg.CloseKey();
  hive.Save();
}

// Checks the order in which the start builds its windows, by its effects. An ordinary first start
// leaves a complete hive, chosen values are written into it, and a second start must show them in
// the windows made later. The second language reuses the hive of the first, with the same values
// stored again and only the language changed.
TEST_F(AppWindowTest, EachWindowIsCreatedWithWhatTheWindowsBeforeItProvided) {
  struct Case {
    const char* language;
    const char* openCaption, *scrollCaption;
  } cases[] = {{"ENU", "&Open...", "Scroll"}, {"RUS", "&Открыть...", "Прокрутка"}};
  for (const Case& c : cases) {
    Start();
    app->fmMainForm->close();
    app.reset();
    // The values differ from one another so that a mix-up would show. Top and left are stored in
    // the opposite order to QRect and QPoint: VTop 40 and VLeft 50 must come back as x = 50, y =
    // 40, and ITop 70 with ILeft 80 as the point (80, 70).
    StoreChoices([&c](TRegistry& reg) {
      reg.WriteInteger("VTop", 40);
      reg.WriteInteger("VLeft", 50);
      reg.WriteInteger("VWidth", 600);
      reg.WriteInteger("VHeight", 500);
      reg.WriteInteger("ITop", 70);
      reg.WriteInteger("ILeft", 80);
      reg.WriteBool("AutoFit", true);
      reg.WriteBool("Centered", false);
      reg.WriteInteger("Background", 2);
      reg.WriteString("Language", c.language);
    });
    Start();
    EXPECT_TRUE(dialogs.errors.empty()) << c.language;
    // The viewer, created second, met the settings the browser's creation loaded ...
    EXPECT_EQ(Viewer().geometry(), QRect(50, 40, 600, 500)) << c.language;
    EXPECT_TRUE(View().AutoFit()) << c.language;
    EXPECT_EQ(View().BackgroundStyle(), iebsChessboard) << c.language;
    // ... and the browser's list, from which it showed the folder's first picture.
    EXPECT_EQ(Shown(), "a.bmp") << c.language;
    // The row is selected as well as shown, so stepping forward from here would lead to the second
    // file.
    EXPECT_EQ(Browser().ListSelectedIndex(), 0) << c.language;
    EXPECT_EQ(Viewer().windowTitle(), "a.bmp - 40x30 - " +
                                          QString::fromStdString(app->PictureIO1->Params().DescriptionText()))
        << c.language;
    // The preferences and the tools window came after the settings, too.
    EXPECT_TRUE(app->fmPreferences->cbFit->isChecked()) << c.language;
    EXPECT_FALSE(app->fmPreferences->cbCenter->isChecked()) << c.language;
    EXPECT_EQ(app->fmImOptions->geometry().topLeft(), QPoint(80, 70)) << c.language;
    // Only a position is stored above for the tools window; its width is expected to be 86
    // whatever the viewer's stored size is.
    EXPECT_EQ(app->fmImOptions->width(), 86) << c.language;
    // The language came last, when every window existed: the viewer's menus have it too.
    EXPECT_EQ(Browser().Menu("mnu_Open")->text(), QString::fromUtf8(c.openCaption)) << c.language;
    EXPECT_EQ(Viewer().Menu("mnu_InteractScroll")->text(), QString::fromUtf8(c.scrollCaption)) << c.language;
    // The settings are saved again here, and the reset leaves no application running when the next
    // language starts.
    app->fmMainForm->close();
    app.reset();
  }
}

TEST_F(AppWindowTest, CaptionsAreExactlyTheWindowsOwn) {
  Start();
  app->Actions->ShowPicture(Path("b.bmp"));
  app->Actions->WaitForPicture();
  // The description is taken from the loaded picture instead of being spelled out, so the check
  // covers how the caption is put together and not the wording for a format.
  const QString description = QString::fromStdString(app->PictureIO1->Params().DescriptionText());
  EXPECT_EQ(Viewer().windowTitle(), "b.bmp - 20x10 - " + description);
  EXPECT_EQ(Browser().windowTitle(), kApplicationTitle);
  // Qt appends an application display name to every caption it hands the window system;
  // none is set, so what it falls back to follows the application name.
  const QString name = QCoreApplication::applicationName();
  // With no display name set, Qt answers with the application name, so a changed name must come
  // through at once. If a display name had been set anywhere, the old text would be returned. The
  // check does not abort the test, so the name is put back even when it fails.
  QCoreApplication::setApplicationName("probe");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
  QCoreApplication::setApplicationName(name);
}

TEST_F(AppWindowTest, ListShowsPicturesOnlyAndAClickShowsTheFileWithItsCaption) {
  Start();
  TShellListModel& list = *Browser().ShellListModel();
  // Three of the five entries made in SetUp are listed; the text file and the folder d.png are
  // left out.
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Name(0), "a.bmp");
  EXPECT_EQ(Shown(), "a.bmp");  // the first file is shown at start
  QListView* view = Browser().ShellList1();
  // The rectangle is in viewport coordinates, which is why the click goes to the viewport and not
  // to the list widget. An empty rectangle would mean the row is not laid out, and the click would
  // hit nothing useful, so the test stops there.
  const QRect row = view->visualRect(list.index(2));
  ASSERT_FALSE(row.isEmpty());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(Shown(), "c.bmp");
  EXPECT_EQ(View().IEBitmap().Width(), 30);
  EXPECT_TRUE(Viewer().windowTitle().startsWith("c.bmp - 30x30 - ")) << Viewer().windowTitle().toStdString();
  EXPECT_EQ(Viewer().windowTitle(), "c.bmp - 30x30 - " +
                                        QString::fromStdString(app->PictureIO1->Params().DescriptionText()));
  EXPECT_EQ(app->State.CurrentFileName, Path("c.bmp"));
}

// The steps build on one another: the expected name is where the key leads from the step before.
// Backspace on the first file and Space or Down on the last must leave the picture as it is, and
// the browser's selected row has to follow the viewer at each step.
TEST_F(AppWindowTest, KeysStepThroughTheFolderWithoutWrapping) {
  Start();
  struct Step {
    Qt::Key key;
    const char* expected;
  } steps[] = {
      {Qt::Key_Backspace, "a.bmp"}, {Qt::Key_Space, "b.bmp"}, {Qt::Key_Right, "c.bmp"}, {Qt::Key_Space, "c.bmp"},
      {Qt::Key_Down, "c.bmp"},      {Qt::Key_Left, "b.bmp"},  {Qt::Key_Up, "a.bmp"},    {Qt::Key_Backspace, "a.bmp"},
  };
  for (const Step& s : steps) {
    QTest::keyClick(&View(), s.key);
    EXPECT_EQ(Shown(), s.expected) << QKeySequence(s.key).toString().toStdString();
    EXPECT_EQ(Browser().ShellListModel()->Name(Browser().ListSelectedIndex()), s.expected);
  }
  // Up and Down on the window itself are not passed on
  QTest::keyClick(&Viewer(), Qt::Key_Down);
  EXPECT_EQ(Shown(), "a.bmp");
  // The position is still a.bmp, because Down on the window did nothing, so Right leads to b.bmp.
  // Left and Right work on the window itself, unlike Up and Down.
  QTest::keyClick(&Viewer(), Qt::Key_Right);
  EXPECT_EQ(Shown(), "b.bmp");
}

// What the view shows with the transition stopped at its start: the picture it came from.
QImage TransitionStart(TPictureView& view) { return view.TransitionFrame(0.0); }

// Uses a transition as a witness that a picture was shown once. A transition runs from the old
// picture to the new one; if a step showed the new picture twice, the second transition would
// already start from it. The signal spies cover the likely cause, a selection change that triggers
// another load.
TEST_F(AppWindowTest, NavigationShowsTheChosenPictureOnceWithoutASelectionSignal) {
  struct Case {
    const char* what;
    int startRow;  // -1: nothing selected
    std::function<void()> step;
    const char* shown;
    int row;
  } cases[] = {
      {"next", 0, [this] { app->Actions->NextPicture(); }, "b.bmp", 1},
      {"next without a selection", -1, [this] { app->Actions->NextPicture(); }, "a.bmp", 0},
      {"previous", 2, [this] { app->Actions->PreviousPicture(); }, "b.bmp", 1},
      {"space in the picture", 1, [this] { QTest::keyClick(&View(), Qt::Key_Space); }, "c.bmp", 2},
      {"dropped file of the folder", 0, [this] { app->Actions->HandleDroppedFiles({Path("c.bmp")}); }, "c.bmp", 2},
      {"first picture", 2, [this] { app->Actions->OpenFirstPicture(); }, "a.bmp", 0},
  };
  Start();
  app->Settings.TransitionNormal = true;
  app->Settings.TransStyleNormal = 0;
  // Long enough that the transition is still running when the checks below look at it.
  app->Settings.DurationNormal = 60000;
  for (const Case& c : cases) {
    if (c.startRow >= 0) {
      Browser().SetListSelectedIndex(c.startRow);
      app->Actions->ShowPicture(Path(c.startRow == 0 ? "a.bmp" : c.startRow == 1 ? "b.bmp" : "c.bmp"));
      app->Actions->WaitForPicture();
    } else {
      // The picture in view is left over from the case before, b.bmp, which differs from the a.bmp
      // expected here. Keep that in mind when reordering the cases: the transition check needs two
      // different pictures.
      Browser().ShellList1()->selectionModel()->clearSelection();
    }
    // The set-up above may have started a transition of its own. It is ended first so that the
    // image taken next is the picture at rest, the one the step must start from.
    View().StopTransition();
    const QImage before = TransitionStart(View());
    QItemSelectionModel* selection = Browser().ShellList1()->selectionModel();
    // The spies are created after the starting row has been set, so signals from the set-up are
    // not counted.
    QSignalSpy selectionSignals(selection, &QItemSelectionModel::selectionChanged);
    QSignalSpy currentSignals(selection, &QItemSelectionModel::currentChanged);
    c.step();
    EXPECT_EQ(Shown(), c.shown) << c.what;
    EXPECT_EQ(Browser().ListSelectedIndex(), c.row) << c.what;
    EXPECT_EQ(selectionSignals.count(), 0) << c.what;
    EXPECT_EQ(currentSignals.count(), 0) << c.what;
    // Shown twice, the second transition would start from the new picture itself.
    ASSERT_TRUE(View().TransitionRunning()) << c.what;
    EXPECT_TRUE(TransitionStart(View()) == before) << c.what << ": the transition starts from the new picture";
    // The end of the transition must differ from its start; otherwise the check above would pass
    // even if the picture had not changed.
    EXPECT_FALSE(View().TransitionFrame(1.0) == before) << c.what;
    View().StopTransition();
  }
}

TEST_F(AppWindowTest, ThumbnailStepsShowThePictureOnceWithoutASelectionSignal) {
  Start();
  Trigger("mnu_TurnThumb");
  TThumbnailView& thumbs = *Browser().ThumbView1();
  ASSERT_EQ(thumbs.Count(), 3);
  app->Settings.TransitionNormal = true;
  app->Settings.DurationNormal = 60000;
  struct Case {
    const char* what;
    int start;
    // Steps are held as pointers to TActions methods, which is why the call further down goes
    // through the raw pointer with ->*.
    void (TActions::*step)();
    int selected;
  } cases[] = {
      {"next", 0, &TActions::NextPicture, 1},
      {"previous", 2, &TActions::PreviousPicture, 1},
  };
  for (const Case& c : cases) {
    thumbs.SetSelectedIndex(c.start);  // as a click would: shows it
    View().StopTransition();
    const QImage before = TransitionStart(View());
    // The selection made just above is meant to act like a click and may signal. The spy starts
    // after it, so it sees only what the step itself causes.
    QSignalSpy selections(&thumbs, &TThumbnailView::ThumbnailSelected);
    (app->Actions.get()->*c.step)();
    EXPECT_EQ(thumbs.SelectedIndex(), c.selected) << c.what;
    // The expected name is read from the view, so the test does not rely on the order in which the
    // thumbnails are arranged.
    EXPECT_EQ(Shown(), QFileInfo(thumbs.FileName(c.selected)).fileName()) << c.what;
    EXPECT_EQ(app->State.CurrentFileName, thumbs.FileName(c.selected)) << c.what;
    EXPECT_EQ(selections.count(), 0) << c.what;
    ASSERT_TRUE(View().TransitionRunning()) << c.what;
    EXPECT_TRUE(TransitionStart(View()) == before) << c.what << ": the transition starts from the new picture";
    View().StopTransition();
  }
  // Lets pending thumbnails finish before TearDown destroys the application and the picture folder
  // goes.
  thumbs.WaitForThumbnails(5000);
}

// Makes `window` the active window, as a click on it would.
bool Activate(QWidget* window) {
  // Shortcuts are matched against the active window, so a key sent before activation would be
  // lost. The result is false when the window does not become active in time, and callers stop on
  // it, since the key checks that follow would mean nothing.
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

TEST_F(AppWindowTest, MenuShortcutsWorkWhicheverWindowIsActive) {
  Start();
  struct Case {
    const char* what;
    QWidget* (*window)(TApplication&);
  } windows[] = {
      {"viewer", [](TApplication& a) -> QWidget* { return a.Form2; }},
      {"browser", [](TApplication& a) -> QWidget* { return a.fmMainForm; }},
      {"tools window", [](TApplication& a) -> QWidget* { return a.fmImOptions; }},
  };
  for (const Case& w : windows) {
    QWidget* window = w.window(*app);
    ASSERT_TRUE(Activate(window)) << w.what;
    // Keys go to the widget that has the focus, as they would from a keyboard, or to the window
    // when nothing has it.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    const bool autoFit = app->Settings.AutoFit;
    QTest::keyClick(target, Qt::Key_F10);
    EXPECT_NE(app->Settings.AutoFit, autoFit) << w.what << ": F10";
    EXPECT_EQ(Browser().Menu("mnu_AutoZoom")->isChecked(), app->Settings.AutoFit) << w.what;
    // No answer is queued, so the dialog counts as cancelled and the picture stays a.bmp. One more
    // recorded filter shows that the shortcut ran its action exactly once.
    const size_t asked = dialogs.fileFilters.size();
    QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.fileFilters.size(), asked + 1) << w.what << ": Ctrl+O";
    QTest::keyClick(target, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_TRUE(Browser().Menu("mnu_TurnThumb")->isChecked()) << w.what << ": Shift+F2";
    // Also puts the browser back into list mode, so the next window starts from the same state.
    QTest::keyClick(target, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(Browser().Menu("mnu_TurnList")->isChecked()) << w.what << ": Shift+F1";
  }
  // The viewer's own keys still reach the picture.
  ASSERT_TRUE(Activate(&Viewer()));
  View().setFocus();
  QTest::keyClick(&View(), Qt::Key_Space);
  EXPECT_EQ(Shown(), "b.bmp");
  Browser().ThumbView1()->WaitForThumbnails(5000);
}

// Guards against keys that a control ignores travelling on to the viewer's own key handling, where
// they would switch to full screen, zoom or change the picture. After each key the viewer must be
// as it was at the start: not in full screen, at 100 percent, showing a.bmp.
TEST_F(AppWindowTest, KeysAControlLeavesUnusedDoNotNavigate) {
  Start();
  ASSERT_TRUE(Activate(&Browser()));
  struct Case {
    const char* what;
    QWidget* (*control)(TApplication&);
    bool ownsEnter;  // Enter in the address bar goes to the typed folder
  } controls[] = {
      {"file list", [](TApplication& a) -> QWidget* { return a.fmMainForm->ShellList1(); }, false},
      {"folder tree", [](TApplication& a) -> QWidget* { return a.fmMainForm->ShellTree1(); }, false},
      {"address bar", [](TApplication& a) -> QWidget* { return a.fmMainForm->cbFavorites()->lineEdit(); }, true},
      {"viewer's open button", [](TApplication& a) -> QWidget* { return a.Form2->Button("ToolButton10"); }, false},
  };
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Backspace, Qt::NoModifier},
              {Qt::Key_Plus, Qt::KeypadModifier}, {Qt::Key_Minus, Qt::KeypadModifier}};
  for (const Case& c : controls) {
    QWidget* control = c.control(*app);
    control->setFocus();
    for (const Key& k : keys) {
      if (c.ownsEnter && (k.key == Qt::Key_Return || k.key == Qt::Key_Enter)) continue;
      QTest::keyClick(control, k.key, k.modifiers);
      const std::string key = QKeySequence(k.key).toString().toStdString();
      EXPECT_FALSE(app->State.FullScreenActive) << c.what << " " << key;
      EXPECT_DOUBLE_EQ(View().Zoom(), 100.0) << c.what << " " << key;
      EXPECT_EQ(Shown(), "a.bmp") << c.what << " " << key;
      // Undoes a wrongly entered full screen so that one failure does not make the keys after it
      // fail too.
      if (app->State.FullScreenActive) app->Actions->ToggleFullScreen();
    }
  }
  // The same keys in the picture navigate.
  QTest::keyClick(&View(), Qt::Key_Return);
  EXPECT_TRUE(app->State.FullScreenActive);
  QTest::keyClick(&View(), Qt::Key_Escape);
  EXPECT_FALSE(app->State.FullScreenActive);
}

TEST_F(AppWindowTest, ActionTableChecksEachGroupApartAndBindsAKeyOnce) {
  Start();
  using A = TActions;
  // A small menu that covers the kinds of row: a top-level menu, two exclusive groups, a
  // separator, an item that toggles its own check mark, a key already bound elsewhere and a new
  // key. A row names its parent first, and the parent's row stands before its children.
  static const TActionRow kRows[] = {
      {nullptr, "t_Menu", TText::mnu_File, nullptr, "", nullptr, nullptr},
      {"t_Menu", "t_A1", TText::mnu_Open, nullptr, "", "first", nullptr},
      {"t_Menu", "t_A2", TText::mnu_Save, "Дизайн", "", "first", nullptr},
      {"t_Menu", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
      {"t_Menu", "t_B1", TText::mnu_Print, nullptr, "", "second", nullptr},
      {"t_Menu", "t_B2", TText::mnu_Exit, nullptr, "", "second", nullptr},
      {"t_Menu", "t_Self", kFixedText, "Сам", "", kSelfChecking, nullptr},
      // Ctrl+F3 is the browser's mnu_UseViewer: shown here, bound there only.
      {"t_Menu", "t_Viewer", TText::mnu_UseViewer, nullptr, "Ctrl+F3", nullptr, Call<&A::ToggleViewer>},
      {"t_Menu", "t_Fresh", TText::mnu_About, nullptr, "Alt+F12", nullptr, Call<&A::ToggleViewer>},
  };
  QWidget window;
  auto* bar = new QMenuBar(&window);
  // The tables of the browser and the viewer are handed over so that this one can tell which keys
  // are already taken.
  TActionTable table(&window, *app, {&Browser().Table(), &Viewer().Table()});
  table.AddContainer(bar);
  table.Build(kRows);
  ASSERT_NE(table.Menu("t_Menu"), nullptr);
  // Eight rows have t_Menu as parent, and the separator counts as one of them.
  EXPECT_EQ(table.Menu("t_Menu")->actions().size(), 8);

  struct Step {
    const char* trigger;
    std::vector<const char*> checked;
  } steps[] = {
      {"t_A2", {"t_A2"}},
      {"t_B1", {"t_A2", "t_B1"}},
      {"t_A1", {"t_A1", "t_B1"}},
      {"t_Self", {"t_A1", "t_B1", "t_Self"}},
      {"t_B2", {"t_A1", "t_B2", "t_Self"}},
      {"t_Self", {"t_A1", "t_B2"}},
  };
  for (const Step& step : steps) {
    table.Action(step.trigger)->trigger();
    for (const char* name : {"t_A1", "t_A2", "t_B1", "t_B2", "t_Self"}) {
      // The names are compared by content. Comparing the pointers would only work if equal
      // literals happened to share an address.
      const bool expected = std::find_if(step.checked.begin(), step.checked.end(),
                                         [name](const char* c) { return std::strcmp(c, name) == 0; }) != step.checked.end();
      EXPECT_EQ(table.Action(name)->isChecked(), expected) << "after " << step.trigger << ": " << name;
    }
  }
  // The program's own groups stay apart from each other too.
  Viewer().Menu("mnu_InteractCircle")->trigger();
  EXPECT_TRUE(Browser().Menu("mnu_TurnList")->isChecked());
  EXPECT_TRUE(Viewer().Menu("mnu_InteractCircle")->isChecked());

  // captions by object name: the design text until a language is applied
  EXPECT_EQ(table.Action("t_A1")->text(), Tr(TText::mnu_Open, TLanguage::Russian));
  EXPECT_EQ(table.Action("t_A2")->text(), QString::fromUtf8("Дизайн"));
  EXPECT_EQ(table.Caption("t_A1", "ENU"), "&Open...");
  EXPECT_EQ(table.Caption("t_A1", "RUS"), QString::fromUtf8("&Открыть..."));
  EXPECT_EQ(table.Caption("t_Self", "ENU"), QString::fromUtf8("Сам"));
  EXPECT_TRUE(table.Caption("t_Missing", "ENU").isEmpty());
  table.ApplyLanguage("ENU");
  // The language replaces the design text of t_A2, but an item with fixed text keeps it in any
  // language applied here.
  EXPECT_EQ(table.Action("t_Menu")->text(), "File");
  EXPECT_EQ(table.Action("t_A2")->text(), "&Save As...");
  EXPECT_EQ(table.Action("t_Self")->text(), QString::fromUtf8("Сам"));
  table.ApplyLanguage("enu");  // no language: unchanged
  EXPECT_EQ(table.Action("t_A2")->text(), "&Save As...");
  table.ApplyLanguage("BUL");
  EXPECT_EQ(table.Action("t_Menu")->text(), Tr(TText::mnu_File, TLanguage::Bulgarian));
  table.ApplyLanguage("ENU");

  // a key another table binds is shown, not bound again; pressing it runs one action once
  EXPECT_TRUE(table.Action("t_Viewer")->shortcut().isEmpty());
  // Qt menus draw the part after the tab in the shortcut column, so the item looks bound although
  // it has no shortcut of its own.
  EXPECT_EQ(table.Action("t_Viewer")->text(), "Use viewer\tCtrl+F3");
  ASSERT_TRUE(Activate(&window));
  ASSERT_TRUE(Viewer().isVisible());
  // ToggleViewer flips the visibility, so one run hides the viewer and a second run from a double
  // binding would show it again. The new key Alt+F12 then brings it back, which proves that this
  // table's own binding works.
  QTest::keyClick(&window, Qt::Key_F3, Qt::ControlModifier);
  EXPECT_FALSE(Viewer().isVisible()) << "Ctrl+F3 ran ToggleViewer an even number of times";
  EXPECT_EQ(table.Action("t_Fresh")->shortcut(), QKeySequence("Alt+F12"));
  QTest::keyClick(&window, Qt::Key_F12, Qt::AltModifier);
  EXPECT_TRUE(Viewer().isVisible());
}

TEST_F(AppWindowTest, NoKeyIsBoundTwiceAcrossTheWindows) {
  Start();
  std::map<QString, QString> owners;  // key -> action
  for (QWidget* window : {static_cast<QWidget*>(&Browser()), static_cast<QWidget*>(&Viewer())}) {
    for (QAction* action : window->findChildren<QAction*>()) {
      for (const QKeySequence& key : action->shortcuts()) {
        // emplace keeps the first owner when the key is already there, so on a duplicate the
        // message can name both actions.
        const auto [it, fresh] = owners.emplace(key.toString(), action->objectName());
        EXPECT_TRUE(fresh) << key.toString().toStdString() << ": " << it->second.toStdString() << " and "
                           << action->objectName().toStdString();
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << action->objectName().toStdString();
      }
    }
  }
  // A missing key makes at() throw, which also fails the test. Ctrl+G belongs to mnu_GoTo alone;
  // the popup's N2 only displays it, and would have been caught in the loop above if it bound the
  // key too.
  EXPECT_EQ(owners.at("Ctrl+G"), "mnu_GoTo");
  EXPECT_EQ(owners.at("F10"), "mnu_AutoZoom");
  EXPECT_TRUE(Browser().findChild<QAction*>("N2")->text().endsWith("\tCtrl+G"));
}

TEST_F(AppWindowTest, ListRefreshKeepsTheSelectedFile) {
  Start();
  QTest::keyClick(&View(), Qt::Key_Space);
  ASSERT_EQ(Shown(), "b.bmp");
  // The name sorts before a.bmp, so b.bmp moves from row 1 to row 2. A selection kept by row
  // number would now point at a.bmp; the one kept by file still gives b.bmp, and the next step
  // leads to c.bmp in row 3.
  WritePicture(pics.File("0first.bmp"), 3, 3, MakeBgr(0, 0, 0));
  Browser().ShellListModel()->Refresh();  // what the folder watcher does on a change
  EXPECT_EQ(Browser().ShellListModel()->Count(), 4);
  EXPECT_EQ(Browser().ShellListModel()->Name(Browser().ListSelectedIndex()), "b.bmp");
  EXPECT_EQ(Shown(), "b.bmp");
  QTest::keyClick(&View(), Qt::Key_Space);
  EXPECT_EQ(Shown(), "c.bmp");
}

// Switching between list and thumbnails must carry the selected position both ways: row 1 of the
// list becomes thumbnail 1, and thumbnail 1, reached again by stepping, becomes row 1.
TEST_F(AppWindowTest, ThumbnailsHoldKnownFilesAndKeepThePosition) {
  Start();
  Browser().SetListSelectedIndex(1);
  Trigger("mnu_TurnThumb");
  TThumbnailView& thumbs = *Browser().ThumbView1();
  EXPECT_TRUE(thumbs.isVisibleTo(&Browser()));
  EXPECT_FALSE(Browser().ShellList1()->isVisibleTo(&Browser()));
  QStringList names;
  for (int i = 0; i < thumbs.Count(); ++i) names << QFileInfo(thumbs.FileName(i)).fileName();
  // Sorted first, so the check is about which files are present and not about their arrangement.
  names.sort();
  EXPECT_EQ(names, QStringList({"a.bmp", "b.bmp", "c.bmp"}));
  for (int i = 0; i < thumbs.Count(); ++i) {
    EXPECT_EQ(thumbs.Caption(i), QFileInfo(thumbs.FileName(i)).fileName());
    EXPECT_EQ(thumbs.CaptionBackground(i), QColor(208, 239, 239));
  }
  EXPECT_EQ(thumbs.SelectedIndex(), 1);
  EXPECT_EQ(Shown(), QFileInfo(thumbs.FileName(1)).fileName());
  EXPECT_TRUE(Viewer().windowTitle().startsWith(QFileInfo(thumbs.FileName(1)).fileName() + " - "))
      << Viewer().windowTitle().toStdString();

  // next and previous stop at the ends
  thumbs.SetSelectedIndex(thumbs.Count() - 1);
  app->Actions->NextPicture();
  EXPECT_EQ(thumbs.SelectedIndex(), thumbs.Count() - 1);
  thumbs.SetSelectedIndex(0);
  app->Actions->PreviousPicture();
  EXPECT_EQ(thumbs.SelectedIndex(), 0);
  app->Actions->NextPicture();
  EXPECT_EQ(thumbs.SelectedIndex(), 1);

  Trigger("mnu_TurnList");
  EXPECT_TRUE(Browser().ShellList1()->isVisibleTo(&Browser()));
  EXPECT_EQ(Browser().ListSelectedIndex(), 1);
  thumbs.WaitForThumbnails(5000);
}

TEST_F(AppWindowTest, FavouritesAddDeleteClearAndSurviveARestart) {
  Start();
  QComboBox& box = *Browser().cbFavorites();
  Trigger("mnu_AddFavourite");
  Trigger("mnu_AddFavourite");
  EXPECT_EQ(box.count(), 2);  // no duplicate check
  EXPECT_EQ(box.itemText(0), Path("").chopped(1));
  // Text typed by hand does not select an entry, so the delete that follows has nothing to act on
  // and both entries stay.
  box.setEditText("/typed/by/hand");
  Trigger("mnu_DeleteFavourite");
  EXPECT_EQ(box.count(), 2);  // nothing selected
  box.setCurrentIndex(0);
  Trigger("mnu_DeleteFavourite");
  EXPECT_EQ(box.count(), 1);
  // After one of the two equal entries is deleted this becomes index 1, and the restart has to
  // bring both back in the same order.
  box.addItem("/tmp");
  Restart();
  // The restart destroyed the first window, so box no longer refers to a living control and the
  // combo box is fetched anew.
  QComboBox& again = *Browser().cbFavorites();
  ASSERT_EQ(again.count(), 2);
  EXPECT_EQ(again.itemText(1), "/tmp");
  Trigger("mnu_DeleteAllFavourites");
  EXPECT_EQ(again.count(), 0);
  Restart();
  EXPECT_EQ(Browser().cbFavorites()->count(), 0);
}

// The same wrong address is reported in two ways. Enter in the address bar gives one message in
// the interface language, while the popup's item passes on the tree's error as an error dialog. In
// both cases the tree stays in the folder it was in.
TEST_F(AppWindowTest, AddressBarMovesTheTreeOrSaysItCannot) {
  Start();
  QComboBox& box = *Browser().cbFavorites();
  box.setEditText(Path("no-such-folder"));
  QTest::keyClick(box.lineEdit(), Qt::Key_Return);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // in the interface language, English at the first start
  EXPECT_EQ(dialogs.messages[0], "Cannot go to this address!");
  EXPECT_EQ(Browser().SelectedPath(), Path("").chopped(1));

  std::filesystem::create_directory(pics.Path() / "more");
  WritePicture(pics.File("more/z.bmp"), 5, 5, MakeBgr(1, 2, 3));
  box.setEditText(Path("more"));
  QTest::keyClick(box.lineEdit(), Qt::Key_Return);
  // Still the one message from the failed attempt; a successful move adds none.
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(Browser().SelectedPath(), Path("more"));
  EXPECT_EQ(Browser().ShellListModel()->Name(0), "z.bmp");

  box.setEditText("");
  Trigger("mnu_GoTo");  // an empty address is ignored
  EXPECT_EQ(dialogs.messages.size(), 1u);

  // the popup's "go to" reports the tree's own error instead
  box.setEditText(Path("no-such-folder"));
  QAction* n2 = Browser().findChild<QAction*>("N2");
  ASSERT_NE(n2, nullptr);
  n2->trigger();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("no-such-folder")) << dialogs.errors[0].toStdString();
  EXPECT_EQ(Browser().SelectedPath(), Path("more"));
}

TEST_F(AppWindowTest, DroppedFileIsShown) {
  Start();
  // The engine's temporary folder lies below the cache folder set in SetUp. It is a setting of the
  // bitmap class and not of one picture, so it would outlast the application if TearDown did not
  // reset it.
  EXPECT_EQ(TIEBitmap::TempFolder(), (config.Path() / "cache" / "velmora").string());
  WritePicture(pics.File("dropped.pcx"), 12, 7, MakeBgr(9, 9, 9));
  // Only the first of several dropped files is shown, here one that was created after the start.
  // An empty drop leaves the picture alone.
  app->Actions->HandleDroppedFiles({Path("dropped.pcx"), Path("b.bmp"), Path("c.bmp")});
  EXPECT_EQ(Shown(), "dropped.pcx");
  EXPECT_EQ(View().IEBitmap().Width(), 12);
  app->Actions->HandleDroppedFiles({});
  EXPECT_EQ(Shown(), "dropped.pcx");
}

TEST_F(AppWindowTest, CommandLineOpensItsFileAndFolder) {
  std::filesystem::create_directory(pics.Path() / "other");
  WritePicture(pics.File("other/x.bmp"), 8, 8, MakeBgr(0, 0, 0));
  WritePicture(pics.File("other/y.bmp"), 9, 9, MakeBgr(0, 0, 0));
  Start({Path("other/y.bmp")});
  EXPECT_EQ(Shown(), "y.bmp");
  EXPECT_EQ(Browser().SelectedPath(), Path("other"));
  // y.bmp is the second file of its folder, so its row is 1. That the row is selected matters for
  // the step back, which then finds x.bmp.
  EXPECT_EQ(Browser().ListSelectedIndex(), 1);
  app->Actions->PreviousPicture();
  EXPECT_EQ(Shown(), "x.bmp");

  // A folder as argument opens on its first picture, x.bmp, where a file as argument opened on
  // that file.
  Restart({Path("other")});
  EXPECT_EQ(Browser().SelectedPath(), Path("other"));
  EXPECT_EQ(Shown(), "x.bmp");
}

TEST_F(AppWindowTest, LastFolderIsRestoredWithoutArguments) {
  std::filesystem::create_directory(pics.Path() / "last");
  WritePicture(pics.File("last/q.bmp"), 8, 8, MakeBgr(0, 0, 0));
  Start();
  Browser().SelectPath(Path("last"));
  Restart();
  EXPECT_EQ(Browser().SelectedPath(), Path("last"));
  EXPECT_EQ(Browser().cbFavorites()->currentText(), Path("last"));
  EXPECT_EQ(Shown(), "q.bmp");
  // Removed while the application still has it selected, so the close inside Restart stores a
  // folder that no longer exists.
  std::filesystem::remove_all(pics.Path() / "last");
  Restart();  // a folder that is gone: no message, the tree stays at its first folder
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(Browser().SelectedPath(), Path("").chopped(1));
}

TEST_F(AppWindowTest, ZoomStepsDownToTwentyFiveThenStays) {
  Start();
  // Starts from 100 and goes down by 25 per click; the fourth click finds 25 and must not go to 0.
  // The keypad keys use the same step, 25 to 50 and back.
  for (double expected : {75.0, 50.0, 25.0, 25.0}) {
    Viewer().Button("ToolButton6")->click();
    EXPECT_DOUBLE_EQ(View().Zoom(), expected);
  }
  QTest::keyClick(&View(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(View().Zoom(), 50.0);
  QTest::keyClick(&View(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(View().Zoom(), 25.0);
}

TEST_F(AppWindowTest, AutoFitOnF10FitsTheShownPicture) {
  // The name sorts first, so this picture is the one shown at the start. It is far larger than the
  // 400 x 400 window, which guarantees that fitting it means a zoom below 100.
  WritePicture(pics.File("0big.bmp"), 1600, 1200, MakeBgr(10, 20, 30));
  Start();
  ASSERT_EQ(Shown(), "0big.bmp");
  Viewer().resize(400, 400);
  // Delivers the pending resize and layout events, so the zoom is compared for the window's new
  // size.
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(View().Zoom(), 100.0);
  QAction* autoZoom = Browser().Menu("mnu_AutoZoom");
  EXPECT_EQ(autoZoom->shortcut(), QKeySequence("F10"));
  autoZoom->trigger();
  EXPECT_TRUE(app->Settings.AutoFit);
  EXPECT_TRUE(app->fmPreferences->cbFit->isChecked());
  EXPECT_LT(View().Zoom(), 100.0);
  EXPECT_DOUBLE_EQ(View().Zoom(), View().FitZoom());
  autoZoom->trigger();
  EXPECT_FALSE(app->Settings.AutoFit);
  // Switching the fit off goes back to full size instead of keeping the fitted zoom.
  EXPECT_DOUBLE_EQ(View().Zoom(), 100.0);
}

TEST_F(AppWindowTest, PolygonAndMagicWandModesBlockFullScreen) {
  Start();
  struct Case {
    const char* item;
    TIEMouseInteract mode;
    bool allowed;
  } cases[] = {{"mnu_InteractPolygon", miSelectPolygon, false}, {"mnu_InteractMagicWand", miSelectMagicWand, false},
               {"mnu_InteractCircle", miSelectCircle, true},    {"mnu_InteractScroll", miScroll, true}};
  // Each case chooses a mode, presses Enter and then Escape. In the first two modes Enter must not
  // lead to full screen; in the other two it does, and the tool bar is hidden for as long as it
  // lasts. Escape restores the window for the next case.
  for (const Case& c : cases) {
    Viewer().Menu(c.item)->trigger();
    EXPECT_EQ(View().MouseInteract(), c.mode) << c.item;
    EXPECT_TRUE(Viewer().Menu(c.item)->isChecked()) << c.item;
    EXPECT_EQ(app->State.FullScreenAllowed, c.allowed) << c.item;
    QTest::keyClick(&View(), Qt::Key_Return);
    EXPECT_EQ(app->State.FullScreenActive, c.allowed) << c.item;
    EXPECT_EQ(Viewer().CoolBar1()->isVisibleTo(&Viewer()), !c.allowed) << c.item;
    QTest::keyClick(&View(), Qt::Key_Escape);
    EXPECT_FALSE(app->State.FullScreenActive) << c.item;
  }
  QTest::keyClick(&View(), Qt::Key_Escape);  // Esc outside full screen does nothing
  EXPECT_FALSE(app->State.FullScreenActive);
}

TEST_F(AppWindowTest, AnimatedGifAdvancesOnTheFrameTimer) {
  // The upper-case extension checks that the format is recognised without regard to case. The
  // delay of 10 hundredths of a second becomes the 100 ms expected of the timer below.
  test::WriteFileBytes(pics.File("anim.GIF"), AnimatedGif(3, 10));
  test::WriteFileBytes(pics.File("still.gif"), AnimatedGif(1, 10));
  Start();
  app->Actions->ShowPicture(Path("anim.GIF"));
  app->Actions->WaitForPicture();
  QTimer& timer = Viewer().Timer1();
  ASSERT_EQ(app->PictureIO1->Params().GifImageCount, 3);
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 100);
  const QRgb frames[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  const int start = app->PictureIO1->Params().GifImageIndex;
  // Four ticks over three frames, so the sequence has to wrap: starting at frame 0 it is 1, 2, 0,
  // 1. Both the index and a rendered pixel are checked, since the index could move on while the
  // view still shows the old frame.
  for (int tick = 1; tick <= 4; ++tick) {
    QSignalSpy spy(&timer, &QTimer::timeout);
    ASSERT_TRUE(spy.wait(2000)) << tick;
    const int frame = (start + tick) % 3;
    EXPECT_EQ(app->PictureIO1->Params().GifImageIndex, frame) << tick;
    EXPECT_EQ(View().RenderRegion(0, 0, 2, 2).pixel(1, 1), frames[frame]) << tick;
  }
  app->Actions->ShowPicture(Path("still.gif"));  // a still picture ends the animation
  app->Actions->WaitForPicture();
  EXPECT_FALSE(timer.isActive());
}

// The viewer width the settings file holds now.
int StoredViewerWidth() {
  TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
  // The file is loaded anew on each call, so the result is what was really saved and not what the
  // application holds in memory. A result of -1 means that the preferences key is not there.
  hive.Load();
  TRegistry reg(hive);
  return reg.OpenKey(kPreferencesKey, false) ? reg.ReadInteger("VWidth") : -1;
}

// Three ways to end the program must come to the same result: one request to quit, the settings
// saved and the browser hidden. The widths differ so that a value left over from the case before
// cannot pass for a new save.
TEST_F(AppWindowTest, EveryWayOutEndsTheProgramAndSavesOnce) {
  struct Case {
    const char* what;
    void (*close)(TApplication&);
    int width;  // the viewer's width at exit, different for each case
  } cases[] = {
      {"menu", [](TApplication& a) { a.fmMainForm->Menu("mnu_Exit")->trigger(); }, 610},
      {"browser close button", [](TApplication& a) { a.fmMainForm->close(); }, 620},
      {"viewer closed", [](TApplication& a) { a.Form2->close(); }, 630},
  };
  for (const Case& c : cases) {
    Start();
    // The counter belongs to the fixture and runs on across the cases, so it is set back before
    // each one.
    quits = 0;
    Viewer().resize(c.width, 400);
    c.close(*app);
    EXPECT_EQ(quits, 1) << c.what;
    EXPECT_EQ(StoredViewerWidth(), c.width) << c.what;
    EXPECT_TRUE(app->State.ClosingDown) << c.what;
    EXPECT_FALSE(Browser().isVisible()) << c.what;
    // closing again saves nothing more
    Viewer().resize(c.width + 1, 400);
    // Both windows are closed again at a width one larger. If either close saved a second time,
    // 611 would be stored instead of 610 in the first case, and the quit counter would go past 1.
    Browser().close();
    Viewer().close();
    EXPECT_EQ(StoredViewerWidth(), c.width) << c.what;
    EXPECT_EQ(quits, 1) << c.what;
    app.reset();
  }
}

TEST_F(AppWindowTest, ViewerBoundsAtExitAreStored) {
  Start();
  Viewer().resize(500, 400);
  Viewer().close();
  app.reset();
  // the bounds at exit are what the next start reads
  TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
  hive.Load();
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
  EXPECT_EQ(reg.ReadInteger("VWidth"), 500);
  EXPECT_EQ(reg.ReadInteger("VHeight"), 400);
}

TEST_F(AppWindowTest, BrokenSettingsAreReportedOnceAndKeptAside) {
  // Written before Start, at the place where the application looks for the user hive. The
  // unreadable content must end up under the name with .bad added, byte for byte, and the program
  // must go on with its defaults.
  const std::string hive = (config.Path() / "user.reg").string();
  test::WriteFileBytes(hive, {'j', 'u', 'n', 'k'});
  Start();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("user.reg")) << dialogs.errors[0].toStdString();
  EXPECT_EQ(test::ReadFileBytes(hive + ".bad"), (std::vector<uint8_t>{'j', 'u', 'n', 'k'}));
  EXPECT_EQ(Shown(), "a.bmp");  // started as on a first start
}

TEST_F(AppWindowTest, MissingValueIsReportedAndTheBrowserStaysUsable) {
  Start();
  Restart();  // writes a complete hive
  app->fmMainForm->close();
  app.reset();
  {
    TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
    hive.Load();
    // Removes one value and leaves the rest of the key intact, so the start meets a hive that
    // loads but is incomplete. The block around it ends the hive object before the application
    // opens the same file.
    std::erase_if(hive.FindKey(kPreferencesKey)->values, [](const TRegValue& v) { return v.name == "Interval"; });
    hive.Save();
  }
  Start();
  // The start must report the missing value once and name it, and must not give up: the browser's
  // menu still works afterwards.
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0], "Failed to get data for 'Interval'");
  EXPECT_EQ(app->Settings.ThumbWidth, 96);
  EXPECT_EQ(app->Settings.DurationNormal, 0);
  Trigger("mnu_AddFavourite");
  EXPECT_EQ(Browser().cbFavorites()->count(), 1);
}

TEST_F(AppWindowTest, OpenDialogLoadsWithoutMovingTheBrowser) {
  std::filesystem::create_directory(pics.Path() / "elsewhere");
  WritePicture(pics.File("elsewhere/e.bmp"), 6, 6, MakeBgr(0, 0, 0));
  Start();
  // The caption changes when the picture arrives, so the wait has to come before the caption is
  // remembered.
  app->Actions->WaitForPicture();
  const QString caption = Viewer().windowTitle();
  Viewer().Button("ToolButton10")->click();  // cancelled
  EXPECT_EQ(Shown(), "a.bmp");
  ASSERT_EQ(dialogs.fileFilters.size(), 1u);
  EXPECT_TRUE(dialogs.fileFilters[0].startsWith(QString::fromUtf8("Все известные форматы |*.tif;")));
  // Queues the answer for the next file dialog. The first click had none queued and therefore
  // counted as cancelled.
  dialogs.fileAnswers.push_back(Path("elsewhere/e.bmp"));
  Trigger("mnu_Open");
  EXPECT_EQ(Shown(), "e.bmp");
  EXPECT_EQ(app->State.CurrentFileName, Path("elsewhere/e.bmp"));
  // Opening through the dialog changes the picture and the current file name, but the caption
  // stays that of a.bmp and the browser stays in its folder.
  EXPECT_EQ(Viewer().windowTitle(), caption);
  EXPECT_EQ(Browser().SelectedPath(), Path("").chopped(1));
}

TEST_F(AppWindowTest, ToggleViewerHidesAndShowsIt) {
  Start();
  ASSERT_TRUE(Viewer().isVisible());
  Trigger("mnu_UseViewer");
  EXPECT_FALSE(Viewer().isVisible());
  EXPECT_FALSE(Browser().Menu("mnu_UseViewer")->isChecked());
  Trigger("mnu_UseViewer");
  EXPECT_TRUE(Viewer().isVisible());
  EXPECT_TRUE(Browser().Menu("mnu_UseViewer")->isChecked());
}

// All cases share one root and their files pile up, so the order counts. The two cases with
// help.html use the folders of earlier cases and must come after them: the page is preferred to
// README.md, and the earlier cases would find it if it were already there.
TEST(HelpDocument, IsFoundWhereTheProgramIsInstalledOrBuilt) {
  test::TempDir root;
  struct Case {
    const char* what;
    std::vector<std::string> files;  // relative to the root
    const char* programFolder;
    const char* expected;  // relative to the root; nullptr: none
  } cases[] = {
      {"installed", {"usr/bin/velmora", "usr/share/doc/velmora/README.md"}, "usr/bin", "usr/share/doc/velmora/README.md"},
      {"build folder of a checkout", {"src/README.md", "src/build/bin/velmora"}, "src/build/bin", "src/README.md"},
      {"installed without documentation", {"opt/bin/velmora"}, "opt/bin", nullptr},
      {"a folder named like the document", {"dir/README.md/x", "dir/b/bin/velmora"}, "dir/b/bin", nullptr},
      {"installed with the help page",
       {"usr/bin/velmora", "usr/share/doc/velmora/README.md", "usr/share/doc/velmora/help.html"},
       "usr/bin",
       "usr/share/doc/velmora/help.html"},
      {"build folder with the help page made", {"src/README.md", "src/build/bin/velmora", "src/build/share/doc/velmora/help.html"},
       "src/build/bin", "src/build/share/doc/velmora/help.html"},
  };
  for (const Case& c : cases) {
    for (const std::string& file : c.files) {
      // Creating the parents turns README.md into a folder in the case that has a file below it,
      // which is how a folder gets the name of the document.
      std::filesystem::create_directories((root.Path() / file).parent_path());
      test::WriteFileBytes((root.Path() / file).string(), {'#'});
    }
    const QString found = HelpDocument(QString::fromStdString((root.Path() / c.programFolder).string()));
    EXPECT_EQ(found, c.expected ? QString::fromStdString((root.Path() / c.expected).string()) : QString()) << c.what;
  }
}

TEST_F(AppWindowTest, HelpOpensTheInstalledDocumentationOrSaysThereIsNone) {
  Start();
  std::filesystem::create_directories(config.Path() / "prefix/bin");
  std::filesystem::create_directories(config.Path() / "prefix/share/doc/velmora");
  const std::string readme = (config.Path() / "prefix/share/doc/velmora/README.md").string();
  test::WriteFileBytes(readme, {'#'});
  // Points the lookup at the made-up installation. It is read when the menu item is triggered, so
  // it can be set after the start.
  app->ProgramFolder = QString::fromStdString((config.Path() / "prefix/bin").string());
  Trigger("mnu_Help_Help");
  ASSERT_EQ(dialogs.urls.size(), 1u);
  EXPECT_EQ(dialogs.urls[0], QUrl::fromLocalFile(QString::fromStdString(readme)));
  EXPECT_TRUE(dialogs.messages.empty());

  // With the document gone the same item must give a message and open nothing, so the number of
  // opened addresses stays at one.
  std::filesystem::remove(readme);
  Trigger("mnu_Help_Help");
  EXPECT_EQ(dialogs.urls.size(), 1u);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].startsWith("No help is installed")) << dialogs.messages[0].toStdString();

  // no product site exists: its pages are not offered, and nothing opens
  for (const char* item : {"mnu_Home", "mnu_FAQ", "mnu_Feedback"}) {
    EXPECT_FALSE(Browser().Menu(item)->isVisible()) << item;
    // The action is triggered directly although it is hidden, to show that reaching it some other
    // way opens nothing either.
    Trigger(item);
  }
  EXPECT_EQ(dialogs.urls.size(), 1u);
  EXPECT_TRUE(Browser().Menu("mnu_Help_Help")->isVisible());
  EXPECT_TRUE(Browser().Menu("mnu_About")->isVisible());
}

TEST_F(AppWindowTest, ViewSettingsBecomeViewProperties) {
  Start();
  struct Case {
    int background, backColor, gradientColor, zoomFilter;
    bool center;
    TIEBackgroundStyle style;
    QColor back, gradient;
    TResampleFilter filter;
  } cases[] = {
      {1, 15, 9, 2, false, iebsGradient, Qt::white, QColor(255, 0, 0), rfHermite},
      {2, 4, 17, 1, true, iebsChessboard, QColor(0, 0, 128), QColor(0xA6, 0xCA, 0xF0), rfTriangle},
      {10, 0, 19, 0, true, iebsChessboard, Qt::black, QColor(0xA0, 0xA0, 0xA4), rfNone},  // 10: style kept
      {9, 18, 0, 0, false, iebsVertical, QColor(0xFF, 0xFB, 0xF0), Qt::black, rfNone},
  };
  for (const Case& c : cases) {
    TAppSettings& s = app->Settings;
    s.BackgroundType = c.background;
    s.BackColorIndex = c.backColor;
    s.GradientColorIndex = c.gradientColor;
    s.ZoomFilter = c.zoomFilter;
    s.CenterImage = c.center;
    // Moves the zoom away from 100 first, so that finding 100 afterwards shows that applying the
    // settings has reset it.
    View().SetZoom(40);
    app->Actions->ApplyViewSettings();
    EXPECT_EQ(View().BackgroundStyle(), c.style) << c.background;
    EXPECT_EQ(View().Background(), c.back) << c.background;
    EXPECT_EQ(View().GradientEndColor(), c.gradient) << c.background;
    EXPECT_EQ(View().ZoomFilter(), c.filter) << c.background;
    EXPECT_EQ(View().Center(), c.center) << c.background;
    EXPECT_DOUBLE_EQ(View().Zoom(), 100.0) << c.background;  // auto-fit is off
  }
}

TEST_F(AppWindowTest, StoredChoicesShapeTheStart) {
  Start();
  app->fmMainForm->close();
  app.reset();
  {
    TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
    hive.Load();
    TRegistry reg(hive);
    ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
    // Each value is the opposite of what a first start gives, or a number of its own, so a setting
    // that was not read would show up below.
    reg.WriteBool("Fav", false);
    reg.WriteBool("AtTop", false);
    reg.WriteBool("AutoFit", true);
    reg.WriteBool("FileFormat", false);
    reg.WriteInteger("Interval", 7);
    reg.CloseKey();
  }
  Start();
  app->Actions->WaitForPicture();
  // isVisibleTo asks whether the panel would be seen if the browser were, so the answer does not
  // depend on whether the browser itself is on screen.
  EXPECT_FALSE(Browser().Panel4()->isVisibleTo(&Browser()));
  EXPECT_FALSE(Browser().Menu("mnu_FavPanel")->isChecked());
  EXPECT_FALSE(Browser().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Browser().Menu("mnu_AutoZoom")->isChecked());
  EXPECT_TRUE(View().AutoFit());
  // The stored interval is in seconds and the timer counts milliseconds, so 7 becomes 7000. The
  // timer is only prepared and does not run after a start.
  EXPECT_EQ(Browser().Timer1().interval(), 7000);
  EXPECT_FALSE(Browser().Timer1().isActive());
  EXPECT_EQ(Viewer().windowTitle(), "Viewer");  // file information off, English
  Trigger("mnu_FavPanel");
  EXPECT_TRUE(Browser().Panel4()->isVisibleTo(&Browser()));
  Trigger("mnu_NavPanels");  // only its own check mark
  EXPECT_FALSE(Browser().Menu("mnu_NavPanels")->isChecked());
  EXPECT_TRUE(Browser().Panel4()->isVisibleTo(&Browser()));
}

TEST_F(AppWindowTest, FileThatCannotBeOpenedIsReportedAndChangesNothingElse) {
  Start();
  app->Actions->WaitForPicture();
  const QString caption = Viewer().windowTitle();
  // The call goes through Run, and the failure is then found among the recorded errors. The
  // caption and the current file name have already moved on to the missing file by then.
  app->Run([this] { app->Actions->ShowPicture(Path("gone.bmp")); });
  app->Actions->WaitForPicture();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("gone.bmp")) << dialogs.errors[0].toStdString();
  EXPECT_NE(Viewer().windowTitle(), caption);
  EXPECT_EQ(Viewer().windowTitle(), "gone.bmp");  // the file that failed, with no size
  EXPECT_EQ(app->State.CurrentFileName, Path("gone.bmp"));
  // a file that is no picture says so in the view
  test::WriteFileBytes(pics.File("fake.bmp"), {'n', 'o', 'p', 'e'});
  // This file exists but cannot be decoded, and the view itself carries the message. The next
  // picture that loads properly must clear it again.
  app->Run([this] { app->Actions->ShowPicture(Path("fake.bmp")); });
  app->Actions->WaitForPicture();
  EXPECT_TRUE(View().Message().contains("fake.bmp")) << View().Message().toStdString();
  app->Actions->ShowPicture(Path("b.bmp"));
  app->Actions->WaitForPicture();
  EXPECT_TRUE(View().Message().isEmpty());
}

TEST_F(AppWindowTest, TransitionRunsOnlyWhenSwitchedOnWithAKnownStyle) {
  Start();
  struct Case {
    bool on;
    int style;
    bool runs;
  } cases[] = {{true, 0, true}, {true, 3, true}, {true, 7, false}, {false, 0, false}};
  for (const Case& c : cases) {
    app->Settings.TransitionNormal = c.on;
    app->Settings.TransStyleNormal = c.style;
    app->Settings.DurationNormal = 250;
    app->Actions->ShowPicture(Path("c.bmp"));
    app->Actions->WaitForPicture();
    EXPECT_EQ(View().TransitionRunning(), c.runs) << c.on << " " << c.style;
    // Ends the transition so that the next case cannot find this one still running.
    View().StopTransition();
  }
}

}  // namespace
}  // namespace velmora
