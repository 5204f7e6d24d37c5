// The viewer as it is used: files that vanish while shown, files whose extension lies,
// failed loads and their caption, a GIF's own background colour.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ui/UViewer.h"
#include "ui/shell_list_model.h"
#include "viewer_fixture.h"

namespace velmora {
namespace {

using test::WriteColourPicture;

// A 2 x 2 GIF of `frames` frames (frame i painted with palette entry i % 4: red, green,
// blue, white), each shown for `delay` hundredths, whose screen background is entry
// `backgroundIndex`.
std::vector<uint8_t> Gif(int frames, int delay, uint8_t backgroundIndex) {
  // The header gives width and height as two bytes each, low byte first. 0xF1 announces a global
  // palette of four entries, so it has to change together with the table below.
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0xF1, backgroundIndex, 0};
  const uint8_t palette[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (auto& c : palette) g.insert(g.end(), c, c + 3);
  for (int f = 0; f < frames; ++f) {
    // The frame's delay, low byte first: 10 is written as 10, 0 and means 100 ms.
    g.insert(g.end(), {0x21, 0xF9, 4, 0, uint8_t(delay), uint8_t(delay >> 8), 0, 0});
    // A full-size 2 x 2 image at 0, 0. The last 2 is the smallest code size, which makes 4 the
    // clear code, 5 the end code and the first codes 3 bits wide.
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2});
    // 3-bit codes: clear, the pixel, four times, then end of information
    std::vector<int> codes;
    // Clearing before each pixel keeps the decoder's table from growing, so the codes stay 3 bits
    // wide and no real compression is needed.
    for (int p = 0; p < 4; ++p) codes.insert(codes.end(), {4, f % 4});
    codes.push_back(5);
    std::vector<uint8_t> packed;
    uint32_t acc = 0;
    int bits = 0;
    for (int code : codes) {
      // Codes are packed from the low bit up. For frame 1 the codes 4, 1, 4 give 4 + 8 + 256 =
      // 268: the byte 0x0C goes out and one bit, a 1, stays for the next code.
      acc |= uint32_t(code) << bits;
      bits += 3;
      for (; bits >= 8; bits -= 8, acc >>= 8) packed.push_back(uint8_t(acc));
    }
    // Nine codes make 27 bits: three full bytes and 3 bits left over, which would be lost without
    // this last byte.
    if (bits) packed.push_back(uint8_t(acc));
    // One data block: its length, 4 here, the bytes, and a zero that ends the blocks. A length
    // must fit in one byte, which a 2 x 2 frame is far from reaching.
    g.push_back(uint8_t(packed.size()));
    g.insert(g.end(), packed.begin(), packed.end());
    g.push_back(0);
  }
  g.push_back(0x3B);
  return g;
}

// Adds to the viewer fixture the two things these tests do again and again: letting time pass with
// the event loop running, and stepping to the next picture by the keyboard.
class RealUseTest : public test::ViewerFixture {
 protected:
  // Lets the event loop run long enough for several frame-timer ticks of 100 ms.
  void LetTimersRun() { QTest::qWait(450); }
  void Space() { QTest::keyClick(&View(), Qt::Key_Space); }
};

// Once a still picture is shown, the animation's timer must no longer touch any file. Deleting the
// shown b.bmp and waiting over several ticks would bring up an error if it did.
TEST_F(RealUseTest, AFileDeletedAfterAnAnimationIsReportedOnceAndNavigationGoesOn) {
  test::WriteFileBytes(pics.File("a.gif"), Gif(3, 10, 0));
  WriteColourPicture(pics.File("b.bmp"), 8, 8, MakeBgr(255, 0, 0));
  WriteColourPicture(pics.File("c.bmp"), 9, 9, MakeBgr(0, 255, 0));
  WriteColourPicture(pics.File("d.bmp"), 10, 10, MakeBgr(0, 0, 255));
  WriteColourPicture(pics.File("e.bmp"), 11, 11, MakeBgr(0, 0, 0));
  Start({Path("a.gif")});
  ASSERT_EQ(Shown(), "a.gif");
  QTimer& frames = Viewer().Timer1();
  EXPECT_TRUE(frames.isActive());
  Space();
  ASSERT_EQ(Shown(), "b.bmp");
  EXPECT_FALSE(frames.isActive()) << "a still picture ends the animation";
  std::filesystem::remove(pics.File("b.bmp"));
  LetTimersRun();
  // gtest evaluates the streamed text on failure alone, so front() is not reached while the list
  // is empty.
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
  for (const char* next : {"c.bmp", "d.bmp", "e.bmp"}) {
    Space();
    EXPECT_EQ(Shown(), next);
    LetTimersRun();
  }
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
  EXPECT_EQ(Viewer().windowTitle().left(6), "e.bmp ");
}

// Here the animation is still running when its file goes. It has to stop and leave a note in the
// view, without a dialog, since nobody asked for the file just then.
TEST_F(RealUseTest, TheAnimatedFileItselfDeletedStopsTheAnimationWithOneNoteInTheView) {
  test::WriteFileBytes(pics.File("a.gif"), Gif(3, 10, 0));
  WriteColourPicture(pics.File("b.bmp"), 8, 8, MakeBgr(255, 0, 0));
  Start({Path("a.gif")});
  ASSERT_EQ(Shown(), "a.gif");
  std::filesystem::remove(pics.File("a.gif"));
  LetTimersRun();
  EXPECT_FALSE(Viewer().Timer1().isActive());
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
  EXPECT_TRUE(View().Message().contains("a.gif")) << View().Message().toStdString();
  // the list drops the entry once the folder's change is seen, and Space still steps on
  ASSERT_TRUE(QTest::qWaitFor([this] { return Browser().ShellListModel()->RowOf("a.gif") < 0; }, 5000));
  Space();
  EXPECT_EQ(Shown(), "b.bmp");
  EXPECT_TRUE(View().Message().isEmpty());
}

// A file the user asked for by name gets both a dialog and the note in the view, unlike one lost
// during an animation.
TEST_F(RealUseTest, AFileGoneWhenChosenByHandIsReportedOnceAndSaidInTheView) {
  WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  WriteColourPicture(pics.File("b.bmp"), 9, 9, MakeBgr(0, 255, 0));
  Start();
  ASSERT_EQ(Shown(), "a.bmp");
  std::filesystem::remove(pics.File("b.bmp"));
  app->Run([this] { Actions().ShowPicture(Path("b.bmp")); });
  Actions().WaitForPicture();
  LetTimersRun();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("b.bmp"));
  EXPECT_TRUE(View().Message().contains("b.bmp")) << View().Message().toStdString();
  // The bare name: neither size nor format of the picture shown before may remain in the title.
  EXPECT_EQ(Viewer().windowTitle(), "b.bmp");
}

TEST_F(RealUseTest, TheViewBackgroundIsTheSettingWhateverAGifAsks) {
  // One frame without delay, with background entry 3, the white one in Gif's palette.
  test::WriteFileBytes(pics.File("a.gif"), Gif(1, 0, 3));  // white screen background
  WriteColourPicture(pics.File("b.bmp"), 8, 8, MakeBgr(255, 0, 0));
  struct Case {
    int backColor;
  } cases[] = {{0}, {5}};
  for (const Case& c : cases) {
    {
      Start();
      app->Settings.BackColorIndex = c.backColor;
      Actions().ApplyViewSettings();
    }
    const QColor setting = ViewerColorList(c.backColor);
    // The setting has to differ from the GIF's white, or the checks below could not tell which of
    // the two colours was used.
    ASSERT_NE(setting, QColor(Qt::white)) << c.backColor;
    Actions().ShowPicture(Path("a.gif"));
    ASSERT_EQ(Shown(), "a.gif");
    EXPECT_EQ(View().PictureBackground(), QColor(Qt::white)) << "the picture keeps its own colour";
    EXPECT_EQ(View().Background(), setting) << c.backColor;
    Actions().ShowPicture(Path("b.bmp"));
    ASSERT_EQ(Shown(), "b.bmp");
    EXPECT_EQ(View().Background(), setting) << c.backColor;
    // the free area beside the 8 x 8 picture is painted in the setting's colour
    View().SetAutoFit(false);
    // At 100 % and without centring the 8 x 8 picture sits in the top left corner. The point
    // sampled near the opposite corner is then free background, given an area more than 20 wide
    // and high.
    View().SetZoom(100);
    View().SetCenter(false);
    const QImage area = View().viewport()->grab().toImage();
    ASSERT_GT(area.width(), 20);
    ASSERT_GT(area.height(), 20);
    EXPECT_EQ(QColor(area.pixel(area.width() - 2, area.height() - 2)), setting) << c.backColor;
    // Ends this application so that the next colour is tried on a fresh start.
    app.reset();
  }
}

// The extension must not decide how a file is read: the caption has to name the format found
// inside.
TEST_F(RealUseTest, PicturesWithALyingExtensionAreShownAsWhatTheyAre) {
  WriteColourPicture(pics.File("real.png"), 12, 7, MakeBgr(0, 128, 255));
  WriteColourPicture(pics.File("real.jpg"), 16, 9, MakeBgr(0, 128, 255));
  // The pictures are first written under honest names, which select the format to encode, and then
  // renamed.
  std::filesystem::rename(pics.File("real.png"), pics.File("png-inside.jpg"));
  std::filesystem::rename(pics.File("real.jpg"), pics.File("jpeg-inside.bmp"));
  struct Case {
    const char* file;
    QString caption;
  } cases[] = {{"png-inside.jpg", "png-inside.jpg - 12x7 - Portable Network Graphics"},
               {"jpeg-inside.bmp", "jpeg-inside.bmp - 16x9 - JPEG"}};
  Start();
  for (const Case& c : cases) {
    Actions().ShowPicture(Path(c.file));
    ASSERT_EQ(Shown(), c.file);
    EXPECT_TRUE(View().Message().isEmpty()) << c.file << ": " << View().Message().toStdString();
    EXPECT_TRUE(Viewer().windowTitle().startsWith(c.caption)) << Viewer().windowTitle().toStdString();
  }
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RealUseTest, AFailedLoadNamesTheFailedFileWithNoSize) {
  WriteColourPicture(pics.File("a.bmp"), 40, 30, MakeBgr(255, 0, 0));
  // Begins with the two letters of a BMP file and then breaks off, so it looks right at first and
  // fails while loading.
  test::WriteFileBytes(pics.File("broken.bmp"), {'B', 'M', 'n', 'o', 'p', 'e'});
  Start();
  ASSERT_EQ(Viewer().windowTitle().left(13), "a.bmp - 40x30");
  Actions().ShowPicture(Path("broken.bmp"));
  Actions().WaitForPicture();
  // The title must not keep the 40x30 of a.bmp. Going back to the good file then brings the size
  // again and clears the note.
  EXPECT_EQ(Viewer().windowTitle(), "broken.bmp");
  EXPECT_TRUE(View().Message().contains("broken.bmp"));
  Actions().ShowPicture(Path("a.bmp"));
  Actions().WaitForPicture();
  EXPECT_EQ(Viewer().windowTitle().left(13), "a.bmp - 40x30");
  EXPECT_TRUE(View().Message().isEmpty());
}

// A missing file given at the start is told in the view and the title without a dialog, and it
// does not keep Space from reaching the files that do exist.
TEST_F(RealUseTest, AMissingCommandLineFileIsReportedOnce) {
  WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  Start({Path("missing.bmp")});
  LetTimersRun();
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
  EXPECT_TRUE(View().Message().contains("missing.bmp")) << View().Message().toStdString();
  EXPECT_EQ(Viewer().windowTitle(), "missing.bmp");
  // the next file is shown as usual
  Space();
  EXPECT_EQ(Shown(), "a.bmp");
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST_F(RealUseTest, SettingsThatCannotBeSavedSayWhereAndWhyBeforeTheValue) {
  WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  Start();
  ASSERT_TRUE(dialogs.errors.empty());
  // a folder where the save's temporary file must go: no write can replace the hive
  std::filesystem::create_directory(config.Path() / "user.reg.tmp");
  Browser().close();
  // One dialog for the whole save and not one for each value that could not be written.
  ASSERT_EQ(dialogs.errors.size(), 1u);
  const QString expected = QString("Your settings could not be saved in the folder \"%1\" (%2).\nFailed to set data for 'MTop'")
                               .arg(QString::fromStdString(config.Path().string()), QString::fromUtf8(std::strerror(EISDIR)));
  EXPECT_EQ(dialogs.errors[0], expected) << dialogs.errors[0].toStdString();
}

}  // namespace
}  // namespace velmora

#include <QScreen>

#include "app/UConfig.h"
#include "platform/registry.h"
#include "ui/window_placement.h"

namespace velmora {
namespace {

// The rectangles are client areas, while the frame around them has to fit on a screen. With
// margins of 4, 30, 4 and 4 the client on the first screen keeps to x from 4 to 1596 and y from 30
// to 996.
TEST(WindowPlacement, FramesOffTheScreensAreMovedInsideKeepingTheSizeWhereItFits) {
  const QVector<QRect> twoScreens = {QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)};
  const QMargins frame(4, 30, 4, 4);
  struct Case {
    const char* what;
    QRect client, placed;
  } cases[] = {
      {"inside stays", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
      {"on the second screen stays", QRect(2000, 500, 400, 300), QRect(2000, 500, 400, 300)},
      {"title bar above the top", QRect(734, 0, 290, 738), QRect(734, 30, 290, 738)},
      {"beyond every screen: the first", QRect(9000, 9000, 400, 300), QRect(1596 - 400, 996 - 300, 400, 300)},
      {"left of every screen", QRect(-5000, 200, 400, 300), QRect(4, 200, 400, 300)},
      {"taller than the screen", QRect(10, 10, 300, 2000), QRect(10, 30, 300, 1000 - 34)},
      {"straddling: the screen it overlaps most", QRect(1500, 100, 400, 300), QRect(1604, 100, 400, 300)},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceInsideAreas(c.client, frame, twoScreens), c.placed) << c.what;
  // With no screen to move to, the rectangle comes back unchanged.
  EXPECT_EQ(PlaceInsideAreas(QRect(9000, 0, 10, 10), frame, {}), QRect(9000, 0, 10, 10)) << "no screens";
}

TEST_F(RealUseTest, StoredBoundsOutsideTheScreenAreMovedInside) {
  WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  Start();
  app->fmMainForm->close();
  app.reset();
  {
    // The inner block destroys this hive before the program starts again and opens the same file
    // itself.
    TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
    hive.Load();
    TRegistry reg(hive);
    ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
    // a monitor right of this one was unplugged since
    reg.WriteInteger("MLeft", 20000);
    reg.WriteInteger("MTop", 300);
    reg.WriteInteger("MWidth", 250);
    reg.WriteInteger("MHeight", 200);
    reg.WriteInteger("VLeft", -9000);
    reg.WriteInteger("VTop", -9000);
    reg.WriteInteger("VWidth", 320);
    reg.WriteInteger("VHeight", 240);
    reg.CloseKey();
  }
  Start();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The larger stored window is 320 x 240. On a smaller screen it would have to shrink and the
  // size checks below would fail for that reason.
  ASSERT_GE(screen.width(), 320);
  ASSERT_GE(screen.height(), 240);
  for (QWidget* window : {static_cast<QWidget*>(&Browser()), static_cast<QWidget*>(&Viewer())}) {
    // Tested with the frame, so that the title bar can be reached as well.
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << window->objectName().toStdString();
  }
  EXPECT_EQ(Browser().size(), QSize(250, 200));
  EXPECT_EQ(Viewer().size(), QSize(320, 240));
  EXPECT_GT(Browser().geometry().left(), screen.center().x()) << "by the edge it went out at";
}

}  // namespace
}  // namespace velmora

#include <QProcess>

#include "app/single_instance.h"

namespace velmora {
namespace {

// Plays both sides: this process is the running copy, and the real program is started beside it
// with a file from another folder. The copy has to pass its file over and end, and the running one
// has to show it.
TEST_F(RealUseTest, ASecondStartHandsItsFileToTheRunningCopyAndExits) {
  WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  // The runtime folder is shared with the child so that it finds the socket. The second
  // configuration folder is its own, so anything it saved there would be seen.
  test::TempDir elsewhere, runtime, secondConfig;
  WriteColourPicture(elsewhere.File("far.bmp"), 21, 13, MakeBgr(0, 0, 255));
  Start();
  ASSERT_EQ(Shown(), "a.bmp");
  const QString socket = QString::fromStdString(runtime.File("velmora.socket"));
  // Declared after Start and destroyed at the end of the test body, while the application its
  // callback uses still exists.
  TSingleInstance instance([this](const QString& path) { app->HandOver(path); });
  ASSERT_TRUE(instance.Listen(socket));
  // a second listener on the same socket is refused while the first answers
  TSingleInstance second([](const QString&) {});
  EXPECT_FALSE(second.Listen(socket));

  QProcess copy;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path().string()));
  env.insert("VELMORA_CONFIG_HOME", QString::fromStdString(secondConfig.Path().string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(secondConfig.Path().string()));
  // The child needs no display this way, whatever platform the test itself runs on.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  copy.setProcessEnvironment(env);
  copy.start(VELMORA_VIEWER_BINARY, {QString::fromStdString(elsewhere.File("far.bmp"))});
  ASSERT_TRUE(copy.waitForStarted(10000));
  // this process answers from its event loop, so the wait must keep it running
  ASSERT_TRUE(QTest::qWaitFor([&] { return copy.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
  EXPECT_EQ(Shown(), "far.bmp");
  // The browser has moved to the file's folder too; cleanPath evens out the spelling of the path
  // before the comparison.
  EXPECT_EQ(QDir::cleanPath(Browser().SelectedPath()), QString::fromStdString(elsewhere.Path().string()));
  EXPECT_TRUE(Browser().isVisible());
  EXPECT_TRUE(Viewer().isVisible());
  // the second copy never started its own: it wrote no settings of its own
  EXPECT_FALSE(std::filesystem::exists(secondConfig.Path() / "user.reg"));
}

TEST_F(RealUseTest, ACopyThatLeavesTheSettingsToAnotherSavesNothingAtExit) {
  WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  Start();
  Browser().close();
  app.reset();
  // The first run creates the hive file, which gives the later comparison its bytes.
  const std::vector<uint8_t> before = test::ReadFileBytes(config.Path() / "user.reg");
  Start();
  app->SaveAtExit = false;
  // A new window size and a new favourite give the exit something to save. The file must still
  // match byte for byte, and leaving it alone must not be reported as an error.
  Viewer().resize(611, 377);
  Trigger("mnu_AddFavourite");
  Browser().close();
  EXPECT_EQ(test::ReadFileBytes(config.Path() / "user.reg"), before);
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST_F(RealUseTest, TheOpenDialogStartsInTheBrowsersFolderWithAPreview) {
  WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  test::TempDir other;
  WriteColourPicture(other.File("wide.bmp"), 30, 10, MakeBgr(0, 0, 255));
  test::WriteFileBytes(other.File("notes.bmp"), {'n', 'o'});
  Start();
  // Chooses a folder other than the one the program was started for, so a dialog that used the
  // starting folder would be noticed.
  Browser().SelectPath(QString::fromStdString(other.Path().string()));
  Trigger("mnu_Open");
  ASSERT_EQ(dialogs.openFolders.size(), 1u);
  EXPECT_EQ(QDir::cleanPath(dialogs.openFolders[0]), QString::fromStdString(other.Path().string()));
  // The preview function is kept by the scripted dialog, so it can be called here the way a file
  // dialog would call it for a selected file.
  ASSERT_TRUE(dialogs.lastPreview);
  const QImage preview = dialogs.lastPreview(QString::fromStdString(other.File("wide.bmp")));
  ASSERT_EQ(preview.size(), QSize(30, 10));
  EXPECT_EQ(QColor(preview.pixel(15, 5)), QColor(0, 0, 255));
  // A file that is no picture and a file that does not exist both give a null image, with no
  // exception reaching the dialog.
  EXPECT_TRUE(dialogs.lastPreview(QString::fromStdString(other.File("notes.bmp"))).isNull());
  EXPECT_TRUE(dialogs.lastPreview(QString::fromStdString(other.File("gone.bmp"))).isNull());
}

}  // namespace
}  // namespace velmora

#include "app/help_page.h"

namespace velmora {
namespace {

// The page is looked for relative to the program's folder: from prefix/bin to
// prefix/share/doc/velmora. When no browser answers, the message has to name the file, so that the
// user can open it by hand.
TEST_F(RealUseTest, HelpWithoutABrowserSaysSo) {
  WriteColourPicture(pics.File("a.bmp"), 8, 8, MakeBgr(255, 0, 0));
  Start();
  std::filesystem::create_directories(config.Path() / "prefix/bin");
  std::filesystem::create_directories(config.Path() / "prefix/share/doc/velmora");
  const std::string page = (config.Path() / "prefix/share/doc/velmora/help.html").string();
  // One byte is enough, since the page is neither shown nor read for its contents here.
  test::WriteFileBytes(page, {'<'});
  app->ProgramFolder = QString::fromStdString((config.Path() / "prefix/bin").string());
  dialogs.browserAnswers = false;
  EXPECT_EQ(Browser().Menu("mnu_Help_Help")->shortcut(), QKeySequence("F1"));
  Trigger("mnu_Help_Help");
  ASSERT_EQ(dialogs.urls.size(), 1u);
  EXPECT_EQ(dialogs.urls[0], QUrl::fromLocalFile(QString::fromStdString(page)));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].startsWith("No web browser could be started")) << dialogs.messages[0].toStdString();
  EXPECT_TRUE(dialogs.messages[0].contains("help.html"));
}

// Looks for a fragment in the finished page, so the cases do not depend on the markup around it.
// They cover the block forms, escaping inside text and attributes, and marks left unclosed, which
// stay as plain text.
TEST(HelpPage, TheReadmesMarkdownBecomesHtmlWithEverythingEscaped) {
  struct Case {
    const char* markdown;
    const char* html;  // a part the page must hold
  } cases[] = {
      {"# Velmora <viewer>", "<h1>Velmora &lt;viewer&gt;</h1>"},
      {"## Keys & mice", "<h2>Keys &amp; mice</h2>"},
      {"one line\nand the next\n\nnew", "<p>one line and the next</p>\n<p>new</p>"},
      {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>"},
      {"1. first\n2. second", "<ol>\n<li>first</li>\n<li>second</li>\n</ol>"},
      {"```\nmake run <ARGS>\n# not a heading\n```", "<pre>make run &lt;ARGS&gt;\n# not a heading\n</pre>"},
      {"press `F1` **now**", "<p>press <code>F1</code> <strong>now</strong></p>"},
      {"see [the site](https://x.example/a?b=1&c=2)", "<a href=\"https://x.example/a?b=1&amp;c=2\">the site</a>"},
      {"![two \"windows\"](docs/shot.png)", "<img src=\"docs/shot.png\" alt=\"two &quot;windows&quot;\">"},
      {"[x](javascript:alert(1))", "<a href=\"#\">x</a>"},
      {"a [half link( and `unclosed", "<p>a [half link( and `unclosed</p>"},
  };
  for (const Case& c : cases) {
    const std::string html = MarkdownToHtml(c.markdown, "T");
    EXPECT_NE(html.find(c.html), std::string::npos) << c.markdown << "\n" << html;
  }
  // Empty input still gives a page, and its title is escaped like the rest.
  EXPECT_NE(MarkdownToHtml("", "A & B").find("<title>A &amp; B</title>"), std::string::npos);
}

}  // namespace
}  // namespace velmora

#include "ui/file_icons.h"

namespace velmora {
namespace {

// QIcon has no comparison of its own, so icons are compared by their pixels at one fixed size.
QImage IconImage(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

TEST(FileIcons, EachTypeHasAnIconWithOrWithoutATheme) {
  test::EnsureQtApp();
  // The theme name belongs to the whole process, so it is put back at the end for the tests that
  // follow.
  const QString saved = QIcon::themeName();
  // no theme at all: our drawn icons, one look per format family
  QIcon::setThemeName("velmora-no-such-theme");
  struct Case {
    const char* file;
    const char* sameAs;  // a file of the same family, or nullptr
  } cases[] = {{"a.jpg", "b.JPG"}, {"c.png", nullptr}, {"d.tif", "e.TIF"}, {"f.bmp", nullptr}, {"g.gif", nullptr}};
  std::vector<QImage> looks;
  for (const Case& c : cases) {
    // The names have no files behind them: the icon has to follow from the extension, in capitals
    // or not.
    const QIcon icon = FileIconFor(c.file);
    ASSERT_FALSE(icon.isNull()) << c.file;
    const QImage image = IconImage(icon);
    if (c.sameAs) EXPECT_EQ(image, IconImage(FileIconFor(c.sameAs))) << c.file;
    // Compares with all earlier looks, so the five files are checked against each other in ten
    // pairs.
    for (const QImage& other : looks) EXPECT_NE(image, other) << c.file;
    looks.push_back(image);
  }
  // with the standard theme chosen when the platform names none, the theme's icons
  QIcon::setThemeName("");
  ChooseIconTheme();
  EXPECT_EQ(QIcon::themeName(), "Adwaita");
  const QIcon themed = FileIconFor("a.jpg");
  ASSERT_FALSE(themed.isNull());
  // Differs from the drawn icon when the theme really supplies one; falling back to the drawn icon
  // would give equal pixels.
  EXPECT_NE(IconImage(themed), IconImage(DrawnFileIcon("jpg")));
  QIcon::setThemeName(saved);
}

}  // namespace
}  // namespace velmora

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora {
namespace {

// User and system time together: 1.25 s of the one and 0.5 s of the other give 1.75. The argument
// chooses between the whole process and the calling thread.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A busy disk beside the shown folder: sibling folders made and removed 40 times a second
// for 10 s. The file list is not re-read for changes outside its folder, changes inside it
// are taken at most four times a second, and the program's processor time is reported.
TEST_F(RealUseTest, AStormOfFolderChangesBesideTheShownFolderIsCheap) {
  const std::filesystem::path shown = pics.Path() / "shown";
  std::filesystem::create_directory(shown);
  WriteColourPicture((shown / "a.bmp").string(), 8, 8, MakeBgr(255, 0, 0));
  Start({QString::fromStdString(shown.string())});
  ASSERT_EQ(Shown(), "a.bmp");
  TShellListModel& list = *Browser().ShellListModel();
  int refreshes = 0;
  // Connected after the first picture is up, so the first filling of the list is not counted.
  QObject::connect(&list, &TShellListModel::Refreshed, [&refreshes] { ++refreshes; });

  std::atomic<bool> stop{false};
  double helperCpu = 0;
  int inside = 0;
  std::thread storm([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; !stop; ++i) {
      // Four names in turn, each made on one visit and removed on the next: busy0 appears at step
      // 0 and goes at step 4.
      const std::filesystem::path sibling = pics.Path() / ("busy" + std::to_string(i % 4));
      // The overloads with an error code are used because an exception leaving the thread would
      // end the whole process.
      std::error_code ec;
      if (std::filesystem::exists(sibling, ec)) std::filesystem::remove_all(sibling, ec);
      else std::filesystem::create_directory(sibling, ec);
      // every tenth step also touches the shown folder: a file made and removed again
      if (i % 10 == 0) {
        const std::filesystem::path temp = shown / "scratch.txt";
        std::ofstream(temp.string()) << "x";
        std::filesystem::remove(temp, ec);
        ++inside;
      }
      // Waits for a time counted from the start and not for a fixed pause, so the work done in a
      // step does not slow the rate of 40 a second.
      std::this_thread::sleep_until(start + std::chrono::milliseconds(25) * (i + 1));
    }
    // Has to be taken inside the thread, as RUSAGE_THREAD measures the caller. The test reads it
    // and the count of inside changes after join, so neither needs a lock.
    helperCpu = CpuSeconds(RUSAGE_THREAD);
  });
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);
  const auto wallBefore = std::chrono::steady_clock::now();
  QTest::qWait(10000);
  stop = true;
  storm.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  // The process total includes the helper thread, so its share is taken off to leave the program's
  // own work.
  const double programCpu = CpuSeconds(RUSAGE_SELF) - cpuBefore - helperCpu;
  const double share = 100.0 * programCpu / wall;
  std::printf("[ storm    ] %.2f s of processor time in %.1f s (%.1f %% of one core), %d list refreshes, %d changes in the shown folder\n",
              programCpu, wall, share, refreshes, inside);
  // The share is recorded and printed but not checked, since it depends on the machine; the checks
  // below are on the refreshes and the list.
  RecordProperty("storm_cpu_percent", std::to_string(share));
  // the scratch file never lasts: a refresh finds the same names and changes nothing
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(list.Count(), 1);
  // a real change is still seen
  WriteColourPicture((shown / "b.bmp").string(), 8, 8, MakeBgr(0, 255, 0));
  // After the storm the watch on the folder must still work: a file that stays has to turn up in
  // the list.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.RowOf("b.bmp") >= 0; }, 5000));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Files arriving in a burst are taken by one or two refreshes that insert their rows and
// reset nothing; files going are removed as rows.
TEST(ShellListRefresh, ABurstOfChangesIsOneRefreshOfTheRowsThatChanged) {
  test::EnsureQtApp();
  test::TempDir folder;
  WriteColourPicture(folder.File("m.bmp"), 4, 4, MakeBgr(1, 2, 3));
  TShellListModel model;
  model.SetFilter("*.bmp;");
  model.SetFolder(QString::fromStdString(folder.Path().string()));
  ASSERT_EQ(model.Count(), 1);
  // The counters are connected after the folder was first read, so they see the later changes
  // alone. Rows are summed from the ranges, since one signal can announce several.
  int refreshes = 0, resets = 0, inserted = 0, removed = 0;
  QObject::connect(&model, &TShellListModel::Refreshed, [&] { ++refreshes; });
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
  // Makes a0 to a9 and z10 to z19, which sort before and after m.bmp. That is why m.bmp is
  // expected in row 10 and, once the a files are gone, in row 0.
  for (int i = 0; i < 20; ++i) WriteColourPicture(folder.File((i < 10 ? "a" : "z") + std::to_string(i) + ".bmp"), 2, 2, MakeBgr(0, 0, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.Count() == 21; }, 5000));
  // The count can be right before the last refresh has run, so time is given for a late one to
  // show up in the counters.
  QTest::qWait(600);  // any refresh still to come
  EXPECT_EQ(inserted, 20);
  EXPECT_EQ(resets, 0);
  // twenty files written back to back: far fewer refreshes than files (one per file
  // without the wait)
  EXPECT_LT(refreshes, 10);
  EXPECT_EQ(model.RowOf("m.bmp"), 10);  // sorted in among the new ones
  for (int i = 0; i < 10; ++i) std::filesystem::remove(folder.File("a" + std::to_string(i) + ".bmp"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.Count() == 11; }, 5000));
  // The ten files leave as removed rows. A reset would give the same count but lose what a view
  // keeps for the rows, such as its selection.
  EXPECT_EQ(removed, 10);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(model.Name(0), "m.bmp");
}

}  // namespace
}  // namespace velmora

#include <QTreeView>

namespace velmora {
namespace {

// The folder tree still follows the disk in the folders it shows open.
TEST_F(RealUseTest, TheTreeShowsFoldersMadeAndRemovedBesideTheShownOne) {
  const std::filesystem::path shown = pics.Path() / "shown";
  std::filesystem::create_directory(shown);
  WriteColourPicture((shown / "a.bmp").string(), 8, 8, MakeBgr(255, 0, 0));
  Start({QString::fromStdString(shown.string())});
  QTreeView& tree = *Browser().ShellTree1();
  QAbstractItemModel& model = *tree.model();
  const QModelIndex parent = tree.currentIndex().parent();
  ASSERT_TRUE(parent.isValid());
  // The tree follows the disk in folders that are open, so the parent of the shown folder has to
  // be expanded for the test to mean anything.
  ASSERT_TRUE(tree.isExpanded(parent));
  auto childNamed = [&](const QString& name) {
    // The parent is asked for anew on each call, because a plain model index may not be kept while
    // rows come and go.
    const QModelIndex now = tree.currentIndex().parent();
    for (int row = 0; row < model.rowCount(now); ++row)
      if (model.index(row, 0, now).data().toString() == name) return true;
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return childNamed("shown"); }, 5000));
  std::filesystem::create_directory(pics.Path() / "newcomer");
  EXPECT_TRUE(QTest::qWaitFor([&] { return childNamed("newcomer"); }, 5000));
  std::filesystem::remove(pics.Path() / "newcomer");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !childNamed("newcomer"); }, 5000));
  // The changes beside it must not move the selection away from the shown folder.
  EXPECT_EQ(QDir::cleanPath(Browser().SelectedPath()), QString::fromStdString(shown.string()));
}

}  // namespace
}  // namespace velmora
