// The browser list as a shell list: its menus, keys, clipboard and drops, on temporary
// folders with a temporary home, data and cache folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <sys/resource.h>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "app/picture_loader.h"
#include "app/preload_cache.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/file_operations.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "ui/lang/languages.h"
#include "ui/shell_list_menus.h"
#include "ui/shell_list_model.h"
#include "view/TPictureView.h"
#include "view/TThumbnailView.h"
#include "view/thumbnail_cache.h"

namespace velmora {
namespace {

// The target folder is made first, so a test can write into a folder that does not exist yet, such
// as "src". Each pixel byte is 0x40 plus the width, so pictures of different widths differ in
// content as well as size: 40 wide gives rows of 0x68, 20 wide rows of 0x54. A failed save ends
// only this helper, and the calling test goes on with the failure recorded.
void WritePicture(const std::string& path, int width, int height) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  TPictureIO io;
  io.Bitmap().Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) std::memset(io.Bitmap().ScanLine(y), 0x40 + width, width * 3);
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

// Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed and
// closed when the statement ends and can be read or run straight away.
void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so tests check existence separately where
// it matters.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Lists files only, sorted by name. Hidden ones are included, so a leftover partial file under a
// dotted name would show up in a comparison; folders do not appear here.
QStringList Entries(const std::filesystem::path& folder) {
  return QDir(Q(folder.string())).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Unlike Entries, this also lists folders, and System adds dangling links and special files. It
// serves the checks that a refused or cancelled copy left nothing of any kind behind.
QStringList AllFolderEntries(const std::filesystem::path& folder) {
  return QDir(Q(folder.string())).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
}

// SetUp redirects exactly these seven variables and TearDown puts them back from savedEnv. A
// variable set in SetUp but absent here would leak into the tests that follow.
const char* const kEnv[] = {"VELMORA_CONFIG_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                            "XDG_DATA_DIRS",       "XDG_CONFIG_DIRS", "HOME"};

// Writes beyond the limit fail part-way (EFBIG), for root too.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process, so the signal is ignored before the limit is lowered; a
  // write past the limit then returns an error that the copying code can handle.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise the
    // soft one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order: the limit goes first, so no write can meet the low limit with the old
  // signal action back in force.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

// Runs a whole application for each test on the folder "one" with three pictures, with "two" as an
// empty second folder. Questions are answered from the scripted dialogs, which also record what
// was asked and reported, so no test waits for a person.
class ShellListTest : public ::testing::Test {
 protected:
  // The order matters: the environment and the working folder are set and the pictures written
  // before the application is made, so that it starts on them. It gets no file arguments, and the
  // tests rely on the list showing "one" from the beginning.
  void SetUp() override {
    test::EnsureQtApp();
    for (const char* name : kEnv) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty value, so that
      // TearDown can unset it again. The value is copied because setenv may invalidate the pointer
      // from getenv.
      savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("VELMORA_CONFIG_HOME", home.File("config").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", home.File("etc-xdg").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", home.File("cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", home.File("system-data").c_str(), 1);
    savedCwd = QDir::currentPath();
    std::filesystem::create_directories(pics.Path() / "one");
    std::filesystem::create_directories(pics.Path() / "two");
    QDir::setCurrent(Q(One().string()));
    // The three sizes differ, so the tests can tell by content which file ended up under a name
    // after a rename, a replace or a paste.
    WritePicture(File("one", "a.bmp"), 40, 30);
    WritePicture(File("one", "b.bmp"), 20, 10);
    WritePicture(File("one", "c.bmp"), 30, 30);
    app = std::make_unique<TApplication>(QStringList(), dialogs);
    // The application's quit hook does nothing here, so a quit asked for during a test leaves the
    // test process running.
    app->quit = [] {};
    app->Start();
    // Loading finishes outside this call, so wait here; otherwise a test could begin while the
    // first picture is still on its way.
    app->Actions->WaitForPicture();
  }
  // The application goes first, while its folders and environment still stand. The working folder
  // is restored before the fixture's temporary folders are destroyed, and the clipboard is emptied
  // so that the next test does not find this one's files on it.
  void TearDown() override {
    app.reset();
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    QApplication::clipboard()->clear();
    for (const auto& [name, value] : savedEnv) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

  std::filesystem::path One() const { return pics.Path() / "one"; }
  std::filesystem::path Two() const { return pics.Path() / "two"; }
  std::string File(const char* folder, const char* name) const { return (pics.Path() / folder / name).string(); }
  TfmMainForm& Browser() { return *app->fmMainForm; }
  QListView* List() { return Browser().ShellList1(); }
  TShellListModel& Model() { return *Browser().ShellListModel(); }
  // Names come in the model's row order, so comparing with a list checks the sorting as well as
  // the contents.
  QStringList Listed() {
    QStringList names;
    for (int i = 0; i < Model().Count(); ++i) names << Model().Name(i);
    return names;
  }
  // Waits for a pending load first, so the path is that of the picture the viewer has settled on
  // rather than the one before it.
  QString Shown() {
    app->Actions->WaitForPicture();
    return Q(app->PictureIO1->Params().FileName);
  }
  // Selects the entries by name the way a user's clicks do (showing the first).
  void Select(const QStringList& names) {
    // The names must not be empty, since the first becomes the current entry. A name that is not
    // listed gives an invalid index and stops here; the caller still continues, with a failure
    // recorded.
    QItemSelection selection;
    for (const QString& n : names) {
      const QModelIndex i = Model().index(Model().RowOf(n));
      ASSERT_TRUE(i.isValid()) << n.toStdString();
      selection.select(i, i);
    }
    FocusList();
    // NoUpdate moves the current entry without touching the selection. The full set is then
    // selected in one step, so the list goes straight from the old selection to the new one.
    List()->selectionModel()->setCurrentIndex(Model().index(Model().RowOf(names.front())),
                                              QItemSelectionModel::NoUpdate);
    List()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    app->Actions->WaitForPicture();
  }
  // The browser active and the list holding the focus, as after a click into it.
  void FocusList() {
    Browser().activateWindow();
    // activateWindow only asks the window system, which may answer late or not at all in a test
    // run; this call makes the window active for Qt at once, and a widget gets the keyboard focus
    // only in the active window.
    QApplication::setActiveWindow(&Browser());
    QCoreApplication::processEvents();  // the activation, which hands the list the focus
    List()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), List());
  }
  // A key typed into the list, shortcuts resolved as for a real key press.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(List(), key, modifiers);
    // Lets calls queued by the key's handler run before the test looks at the result.
    QCoreApplication::processEvents();
  }
  // Plays a drag from another program as an enter event followed by a drop, in the order Qt sends
  // them. Both are delivered synchronously, so the mime data can live on the stack.
  void Drop(const QStringList& paths, Qt::KeyboardModifiers modifiers) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    // Five pixels above the bottom edge, which with the few rows used here lies below the last
    // entry: the drop goes to the folder, not onto a file.
    const QPoint at(5, List()->viewport()->height() - 5);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(List()->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Both actions are offered, so the choice is the list's own: Shift must turn it into a move,
    // and without Shift it must be a copy.
    EXPECT_EQ(enter.dropAction(), modifiers & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(List()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
  }
  // Returns the value of the first row with this label. The marker for a missing row keeps it
  // apart from a row whose value is empty.
  static QString Row(const TPropertyRows& rows, const char* label) {
    for (const auto& [l, v] : rows)
      if (l == label) return v;
    return "<none>";
  }

  // Declared before the dialogs and the application, so these folders are destroyed after them.
  test::TempDir home, pics;
  QString savedCwd;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
  // Tests fill the answers before an action and read the recorded questions, errors and progress
  // afterwards. The records add up over a test, so one that looks twice clears them in between.
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
};

TEST_F(ShellListTest, DeleteMovesTheFileToTheTrashWithItsInfoAndTheViewerToTheNextPicture) {
  Select({"b.bmp"});
  ASSERT_EQ(Shown(), Q(File("one", "b.bmp")));
  // The trash info stores whole seconds, so a file trashed at 5.7 s is recorded as 5 s, earlier
  // than a time taken just before. One second of slack keeps the later comparison true.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  Key(Qt::Key_Delete);
  const std::filesystem::path trash = home.Path() / "data" / "Trash";
  EXPECT_TRUE(std::filesystem::exists(trash / "files" / "b.bmp"));
  EXPECT_FALSE(std::filesystem::exists(File("one", "b.bmp")));
  const std::string info = ReadText((trash / "info" / "b.bmp.trashinfo").string());
  EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
  // The info file holds the path percent-encoded with its slashes left as they are, so the
  // expected text is built the same way.
  const std::string encoded = QUrl::toPercentEncoding(Q(File("one", "b.bmp")), "/").toStdString();
  EXPECT_NE(info.find("\nPath=" + encoded + "\n"), std::string::npos) << info;
  const size_t date = info.find("DeletionDate=");
  ASSERT_NE(date, std::string::npos) << info;
  // 13 is the length of "DeletionDate=" and 19 that of a time written as yyyy-MM-ddThh:mm:ss.
  const QDateTime deleted = QDateTime::fromString(Q(info.substr(date + 13, 19)), "yyyy-MM-ddThh:mm:ss");
  ASSERT_TRUE(deleted.isValid()) << info;
  EXPECT_GE(deleted, before);
  EXPECT_EQ(Listed(), QStringList({"a.bmp", "c.bmp"}));
  // The viewer went on to the picture that took the trashed one's place, selected too.
  EXPECT_EQ(Shown(), Q(File("one", "c.bmp")));
  EXPECT_EQ(app->State.CurrentFileName, Q(File("one", "c.bmp")));
  // With b.bmp gone, c.bmp has moved up from row 2 to row 1.
  EXPECT_EQ(Browser().ListSelectedIndex(), 1);
  EXPECT_TRUE(dialogs.errors.empty());
}

// The folder's last pictures gone, by the trash or deleted: the viewer shows nothing, under
// its default caption, and keeps none of them, shown or decoded ahead.
TEST_F(ShellListTest, RemovingTheLastPicturesLeavesTheViewerEmptyWithTheDefaultCaption) {
  struct Case {
    const char* what;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{"trash", Qt::NoModifier}, {"delete", Qt::ShiftModifier}};
  // Both ways of removing run on one application, so the second pass also shows that a viewer once
  // emptied can show pictures again.
  for (const Case& c : cases) {
    Browser().SelectPath(Q(One().string()));
    // On the first pass the three files from SetUp are still there; on the second they have been
    // removed and are written anew.
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
      if (!std::filesystem::exists(File("one", name))) WritePicture(File("one", name), 40, 30);
    Model().Refresh();
    Select({"b.bmp"});
    ASSERT_EQ(Shown(), Q(File("one", "b.bmp"))) << c.what;
    // Shows that there was a picture to lose, without which the emptiness checks below would prove
    // nothing.
    ASSERT_GT(app->Form2->Image1()->IEBitmap().Width(), 0) << c.what;
    dialogs.yesNoAnswers = {true};
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete, c.modifiers);
    EXPECT_TRUE(Listed().isEmpty()) << c.what;
    app->Actions->WaitForPicture();
    QCoreApplication::processEvents();
    TPictureView& view = *app->Form2->Image1();
    // The product is zero if either side is, so this accepts any form of empty bitmap.
    EXPECT_EQ(view.IEBitmap().Width() * view.IEBitmap().Height(), 0) << c.what;
    EXPECT_EQ(app->Form2->windowTitle(), app->State.ViewerDefaultCaption) << c.what;
    EXPECT_TRUE(app->State.CurrentFileName.isEmpty()) << c.what;
    EXPECT_EQ(app->PictureIO1->Params().FileName, "") << c.what;
    // Neighbours decoded ahead must go too, or a removed picture could still be held in memory.
    EXPECT_EQ(app->Actions->PictureLoader().Preloaded().Count(), 0) << c.what;
    EXPECT_TRUE(dialogs.errors.empty()) << c.what;
  }
}

TEST_F(ShellListTest, ShiftDeleteInTheListDeletesAfterAskingAndLeavesTheFavourites) {
  Browser().SetFavorites({"/fav/one", "/fav/two"});
  Select({"a.bmp", "c.bmp"});
  // The first answer is no, which must leave both the files and the selection alone: the second
  // key press acts on a.bmp and c.bmp without selecting them again.
  dialogs.yesNoAnswers = {false};
  Key(Qt::Key_Delete, Qt::ShiftModifier);
  // One question covers both selected files.
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(Listed(), QStringList({"a.bmp", "b.bmp", "c.bmp"}));
  dialogs.yesNoAnswers = {true};
  Key(Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(Listed(), QStringList({"b.bmp"}));
  EXPECT_FALSE(std::filesystem::exists(File("one", "a.bmp")));
  EXPECT_FALSE(std::filesystem::exists(home.Path() / "data" / "Trash" / "files" / "a.bmp"));
  EXPECT_EQ(Browser().Favorites(), std::vector<std::string>({"/fav/one", "/fav/two"}));
  // The shown picture, a.bmp, is gone, and b.bmp is the only one left to go on to.
  EXPECT_EQ(Shown(), Q(File("one", "b.bmp")));
}

TEST_F(ShellListTest, TheListKeepsItsOwnKeysAgainstTheMainMenus) {
  Browser().SetFavorites({"/fav/one"});
  Select({"a.bmp"});
  // Ctrl+A is the main menu's "add favourite" elsewhere; in the list it selects all.
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(List()->selectionModel()->selectedIndexes().size(), 3);
  EXPECT_EQ(Browser().Favorites(), std::vector<std::string>({"/fav/one"}));
  // Type-ahead find and End stay the list's.
  Key(Qt::Key_Home);
  // Home has put the current entry on row 0, so reaching row 2 can only come from the typed letter
  // finding c.bmp.
  Key(Qt::Key_C);
  EXPECT_EQ(List()->currentIndex().row(), 2);
  Key(Qt::Key_Home);
  EXPECT_EQ(List()->currentIndex().row(), 0);
  Key(Qt::Key_End);
  EXPECT_EQ(List()->currentIndex().row(), 2);
  // Shift+F10 opens the selected file's menu; with nothing selected, the folder's.
  Key(Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(Browser().ShellMenus()->FileMenu()->isVisible());
  // An open popup menu takes the keyboard, so it is closed and the focus given back to the list
  // before the next key.
  Browser().ShellMenus()->FileMenu()->hide();
  FocusList();
  // This clears the selection but keeps the current entry, so the test pins down that the
  // selection decides which menu opens.
  List()->clearSelection();
  Key(Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(Browser().ShellMenus()->FolderMenu()->isVisible());
  EXPECT_FALSE(Browser().ShellMenus()->FileMenu()->isVisible());
  Browser().ShellMenus()->FolderMenu()->hide();
}

TEST_F(ShellListTest, F2RenamesInPlaceAndTheShownPictureAndThumbnailFollow) {
  // A cached thumbnail of the old name, which the rename must drop.
  const QString root = thumbcache::DefaultRoot();
  const QString oldPath = Q(File("one", "a.bmp"));
  QImage thumb(8, 8, QImage::Format_RGB32);
  thumb.fill(Qt::red);
  // Stored with the file's real modification time, so the thumbnail matches its picture and is
  // missing later because of the rename, not because it was stale.
  ASSERT_TRUE(thumbcache::Write(root, thumbcache::SizeClass::Normal, oldPath, thumb, *thumbcache::FileMTime(oldPath)));
  // The cache path is derived from the picture's path, so it is taken from the old name before the
  // rename.
  const QString cached = thumbcache::CachePath(root, thumbcache::SizeClass::Normal, oldPath);
  ASSERT_TRUE(QFileInfo::exists(cached));
  ASSERT_EQ(Shown(), oldPath);

  Select({"a.bmp"});
  Key(Qt::Key_F2);
  // The list creates its editor when F2 starts the edit, so a null result means that no edit
  // began.
  auto* editor = List()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->text(), "a.bmp");
  editor->setText("z first.bmp");
  QTest::keyClick(editor, Qt::Key_Return);
  // The editor commits through a queued call, and the rename follows through another.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Listed(), QStringList({"b.bmp", "c.bmp", "z first.bmp"}));
  EXPECT_TRUE(std::filesystem::exists(File("one", "z first.bmp")));
  // The new name sorts last, so the selection has to follow the file from row 0 to row 2.
  EXPECT_EQ(Browser().ListSelectedIndex(), 2);
  EXPECT_EQ(app->State.CurrentFileName, Q(File("one", "z first.bmp")));
  EXPECT_EQ(Shown(), Q(File("one", "z first.bmp")));
  // 40x30 is the size of a.bmp, so the caption shows the same picture under its new name.
  EXPECT_TRUE(app->Form2->windowTitle().startsWith("z first.bmp - 40x30"))
      << app->Form2->windowTitle().toStdString();
  EXPECT_FALSE(QFileInfo::exists(cached));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ShellListTest, RenamingOntoAnExistingNameAsksFirst) {
  // a.bmp is 40 x 30 and b.bmp 20 x 10, so their bytes differ and show which of them holds the
  // name afterwards.
  const std::string bBytes = ReadText(File("one", "b.bmp"));
  struct Case {
    bool replace;
    QStringList listed;
  } cases[] = {{false, {"a.bmp", "b.bmp", "c.bmp"}}, {true, {"b.bmp", "c.bmp"}}};
  // The order of the cases matters. The refusal leaves both files for the second pass, where a.bmp
  // takes the place of b.bmp and its own name disappears.
  for (const Case& c : cases) {
    dialogs.questions.clear();
    dialogs.yesNoAnswers = {c.replace};
    app->Actions->ShellRenameTo(Q(File("one", "a.bmp")), "b.bmp");
    ASSERT_EQ(dialogs.questions.size(), 1u) << c.replace;
    EXPECT_TRUE(dialogs.questions[0].contains("b.bmp")) << c.replace;
    EXPECT_EQ(Listed(), c.listed) << c.replace;
    EXPECT_EQ(ReadText(File("one", "b.bmp")) == bBytes, !c.replace) << c.replace;
  }
  // Names that cannot be file names are refused with a message, nothing renamed.
  app->Actions->ShellRenameTo(Q(File("one", "b.bmp")), "sub/x.bmp");
  // A count of one also proves that neither pass of the loop reported an error.
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(Listed(), QStringList({"b.bmp", "c.bmp"}));
}

TEST_F(ShellListTest, CopyAndCutPasteBetweenFoldersThroughTheClipboard) {
  Select({"a.bmp", "b.bmp"});
  Key(Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->urls(), QList<QUrl>({QUrl::fromLocalFile(Q(File("one", "a.bmp"))),
                                       QUrl::fromLocalFile(Q(File("one", "b.bmp")))}));
  // File managers read this format to tell a copy from a cut: the first line is the verb and the
  // file URLs follow. The cut further down must begin with the other verb.
  EXPECT_TRUE(data->data("x-special/gnome-copied-files").startsWith("copy\nfile://"));
  Browser().SelectPath(Q(Two().string()));
  FocusList();
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Listed(), QStringList({"a.bmp", "b.bmp"}));
  EXPECT_EQ(ReadText(File("two", "a.bmp")), ReadText(File("one", "a.bmp")));
  EXPECT_EQ(Entries(One()), QStringList({"a.bmp", "b.bmp", "c.bmp"}));

  Browser().SelectPath(Q(One().string()));
  Select({"c.bmp"});
  // Read before the cut and paste, because the source no longer exists once it has been moved.
  const std::string cBytes = ReadText(File("one", "c.bmp"));
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files").startsWith("cut\n"));
  Browser().SelectPath(Q(Two().string()));
  FocusList();
  Key(Qt::Key_V, Qt::ControlModifier);
  // a.bmp and b.bmp are still here from the first half; only c.bmp is new.
  EXPECT_EQ(Entries(Two()), QStringList({"a.bmp", "b.bmp", "c.bmp"}));
  EXPECT_EQ(ReadText(File("two", "c.bmp")), cBytes);
  EXPECT_EQ(Entries(One()), QStringList({"a.bmp", "b.bmp"}));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ShellListTest, PastesAUriListAnotherProgramPutOnTheClipboard) {
  WritePicture(File("outside", "from elsewhere.bmp"), 12, 12);
  auto* data = new QMimeData;
  // Only the plain URI list is offered, without the copy or cut verb, so the paste has to fall
  // back to copying. The space in the name is encoded in the URL, and lines of this format end in
  // CR LF.
  data->setData("text/uri-list", QUrl::fromLocalFile(Q(File("outside", "from elsewhere.bmp"))).toEncoded() + "\r\n");
  // The clipboard takes ownership of the data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(data);
  Browser().ShellMenus()->Action("mnu_ShellPaste")->trigger();
  EXPECT_EQ(Listed(), QStringList({"a.bmp", "b.bmp", "c.bmp", "from elsewhere.bmp"}));
  EXPECT_TRUE(std::filesystem::exists(File("outside", "from elsewhere.bmp")));  // copied, not moved
}

TEST_F(ShellListTest, ADropOfThreeFilesAsksAboutTheNameThatExistsAndSkipsIt) {
  WritePicture(File("src", "a.bmp"), 11, 11);
  WritePicture(File("src", "x.bmp"), 12, 12);
  WritePicture(File("src", "y.bmp"), 13, 13);
  const std::string ours = ReadText(File("one", "a.bmp"));
  // The second value tells whether the answer holds for all later clashes. It is false here, and
  // only a.bmp clashes, so a single answer is enough.
  dialogs.conflictAnswers = {{TNameConflict::Skip, false}};
  Drop({Q(File("src", "a.bmp")), Q(File("src", "x.bmp")), Q(File("src", "y.bmp"))}, Qt::NoModifier);
  EXPECT_EQ(dialogs.conflictNames, std::vector<QString>({"a.bmp"}));
  EXPECT_EQ(Listed(), QStringList({"a.bmp", "b.bmp", "c.bmp", "x.bmp", "y.bmp"}));
  EXPECT_EQ(ReadText(File("one", "a.bmp")), ours);
  // A drop without Shift copies, so the source folder keeps its files, the skipped one included.
  EXPECT_EQ(Entries(pics.Path() / "src"), QStringList({"a.bmp", "x.bmp", "y.bmp"}));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ShellListTest, ADropWithShiftMovesAndOneAnswerForAllCoversEveryClash) {
  for (const char* name : {"a.bmp", "b.bmp", "n.bmp"}) WritePicture(File("src", name), 9, 9);
  // a.bmp and b.bmp both clash while n.bmp does not. With the answer given for all, only a.bmp is
  // asked about and b.bmp gets its new name without a question.
  dialogs.conflictAnswers = {{TNameConflict::KeepBoth, true}};
  Drop({Q(File("src", "a.bmp")), Q(File("src", "b.bmp")), Q(File("src", "n.bmp"))}, Qt::ShiftModifier);
  EXPECT_EQ(dialogs.conflictNames, std::vector<QString>({"a.bmp"}));  // asked once
  // A space sorts before a dot, so "a (2).bmp" stands in front of "a.bmp".
  EXPECT_EQ(Listed(), QStringList({"a (2).bmp", "a.bmp", "b (2).bmp", "b.bmp", "c.bmp", "n.bmp"}));
  EXPECT_TRUE(Entries(pics.Path() / "src").isEmpty());

  // Replace for all: the dropped files take the names' place, copied.
  for (const char* name : {"a.bmp", "c.bmp"}) WritePicture(File("src2", name), 7, 7);
  const std::string newA = ReadText(File("src2", "a.bmp"));
  dialogs.conflictNames.clear();
  dialogs.conflictAnswers = {{TNameConflict::Replace, true}};
  Drop({Q(File("src2", "a.bmp")), Q(File("src2", "c.bmp"))}, Qt::NoModifier);
  EXPECT_EQ(dialogs.conflictNames, std::vector<QString>({"a.bmp"}));
  EXPECT_EQ(ReadText(File("one", "a.bmp")), newA);
  EXPECT_EQ(Entries(pics.Path() / "src2"), QStringList({"a.bmp", "c.bmp"}));
}

TEST_F(ShellListTest, AFailingCopyNamesTheFileAndTheReasonAndLeavesNoPartialFile) {
  // 20 MiB against the limit of 2 MiB set below: this copy begins and then fails part-way, while
  // the small picture fits well within it.
  WriteText(File("src", "large.bmp"), std::string(20 << 20, 'q'));
  WritePicture(File("src", "small.bmp"), 5, 5);
  {
    FileSizeLimit limit(2 << 20);
    // The inner scope ends right after the drop, so the limit is lifted before the checks and the
    // teardown write anything.
    Drop({Q(File("src", "large.bmp")), Q(File("src", "small.bmp"))}, Qt::NoModifier);
  }
  ASSERT_EQ(dialogs.errors.size(), 1u);
  // The message names the target in "one", where the write failed, not the source.
  EXPECT_TRUE(dialogs.errors[0].contains(Q(File("one", "large.bmp")))) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(dialogs.errors[0].contains("large", Qt::CaseInsensitive)) << dialogs.errors[0].toStdString();
  // small.bmp comes after the failing file and still arrives, so one failure does not end the
  // drop. Hidden files are listed too, which would reveal a partial copy.
  EXPECT_EQ(Entries(One()), QStringList({"a.bmp", "b.bmp", "c.bmp", "small.bmp"}));
  // The large copy showed its progress.
  ASSERT_EQ(dialogs.progressTexts.size(), 1u);
  EXPECT_FALSE(dialogs.progressSteps.empty());
}

// Folders dropped or pasted go whole: copied, moved with Shift or after Cut, their links
// as links; the same question for a name that exists.
TEST_F(ShellListTest, DroppedAndPastedFoldersAreCopiedOrMovedWhole) {
  namespace fs = std::filesystem;
  const fs::path album = pics.Path() / "src" / "album";
  WritePicture((album / "x.bmp").string(), 6, 6);
  WritePicture((album / "inner" / "y.bmp").string(), 7, 7);
  // The link's target is relative, so a copy that keeps it as a link points at the copied x.bmp
  // beside it.
  fs::create_symlink("x.bmp", album / "link.bmp");
  const std::string x = ReadText((album / "x.bmp").string());
  Drop({Q(album.string())}, Qt::NoModifier);
  EXPECT_TRUE(dialogs.errors.empty()) << (dialogs.errors.empty() ? "" : dialogs.errors[0].toStdString());
  EXPECT_EQ(ReadText((One() / "album" / "x.bmp").string()), x);
  EXPECT_TRUE(fs::exists(One() / "album" / "inner" / "y.bmp"));
  EXPECT_EQ(fs::read_symlink(One() / "album" / "link.bmp"), "x.bmp");
  EXPECT_TRUE(fs::exists(album / "x.bmp"));  // copied, not moved
  // The list shows files only, so the copied folder has to be looked for on disk.
  EXPECT_EQ(Listed(), QStringList({"a.bmp", "b.bmp", "c.bmp"}));

  // Dropped again: keep both gives the folder a new name; skip leaves everything.
  struct Answer {
    TNameConflict choice;
    QStringList folders;
  } answers[] = {{TNameConflict::Skip, {"album"}}, {TNameConflict::KeepBoth, {"album", "album (2)"}}};
  // Skip runs first and must leave the single folder, so the second name can only come from
  // keeping both.
  for (const Answer& a : answers) {
    dialogs.conflictNames.clear();
    dialogs.conflictAnswers = {{a.choice, false}};
    Drop({Q(album.string())}, Qt::NoModifier);
    EXPECT_EQ(dialogs.conflictNames, std::vector<QString>({"album"}));
    EXPECT_EQ(QDir(Q(One().string())).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), a.folders);
  }
  // Replace puts the dropped folder in the old one's place, with Shift moved.
  fs::remove(One() / "album" / "x.bmp");
  // The old folder now lacks x.bmp and has a file of its own. Afterwards x.bmp must be back and
  // the extra file gone, which tells a replacement from a merge of the two folders.
  WriteText((One() / "album" / "only-in-old.txt").string(), "old");
  dialogs.conflictAnswers = {{TNameConflict::Replace, false}};
  Drop({Q(album.string())}, Qt::ShiftModifier);
  EXPECT_FALSE(fs::exists(album));
  EXPECT_EQ(ReadText((One() / "album" / "x.bmp").string()), x);
  EXPECT_FALSE(fs::exists(One() / "album" / "only-in-old.txt"));
  EXPECT_TRUE(dialogs.errors.empty());

  // Cut and paste moves a folder from one folder to another.
  QApplication::clipboard()->setMimeData(FileClipboardData({Q((One() / "album (2)").string())}, true));
  Browser().SelectPath(Q(Two().string()));
  Browser().ShellMenus()->Action("mnu_ShellPaste")->trigger();
  // This is the copy that keeping both made earlier; its nested picture shows that the folder
  // moved with its contents.
  EXPECT_TRUE(fs::exists(Two() / "album (2)" / "inner" / "y.bmp"));
  EXPECT_FALSE(fs::exists(One() / "album (2)"));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ShellListTest, AFolderDroppedIntoItselfOrItsDescendantIsRefused) {
  namespace fs = std::filesystem;
  fs::create_directories(One() / "inner" / "deeper");
  // The target is the deepest folder, so both dropped folders contain it: "inner" is its parent
  // and "one" the level above that.
  Browser().SelectPath(Q((One() / "inner" / "deeper").string()));
  for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    for (const fs::path& dropped : {One(), One() / "inner"}) {
      dialogs.errors.clear();
      Drop({Q(dropped.string())}, modifiers);
      ASSERT_EQ(dialogs.errors.size(), 1u) << dropped;
      EXPECT_TRUE(dialogs.errors[0].contains(Q(dropped.string()))) << dialogs.errors[0].toStdString();
      EXPECT_TRUE(dialogs.errors[0].contains("into itself or into a folder inside it")) << dialogs.errors[0].toStdString();
      // Folders are listed as well here, because a copy that had begun would leave a folder rather
      // than a file.
      EXPECT_TRUE(AllFolderEntries(One() / "inner" / "deeper").isEmpty()) << dropped;
      EXPECT_EQ(Entries(One()), QStringList({"a.bmp", "b.bmp", "c.bmp"})) << dropped;
    }
  }
  // Said in the interface's language.
  app->Actions->ApplyLanguage("BUL");
  dialogs.errors.clear();
  Drop({Q(One().string())}, Qt::NoModifier);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  // The expected text comes from the same translation table, so the check follows the wording and
  // only pins the language and the folder named.
  EXPECT_TRUE(dialogs.errors[0].contains(Tr(TText::Shell_FolderCopiedIntoItself, TLanguage::Bulgarian).arg(Q(One().string()))))
      << dialogs.errors[0].toStdString();
}

TEST_F(ShellListTest, ALargeFolderCopyShowsProgressAndACancelLeavesNothing) {
  namespace fs = std::filesystem;
  const fs::path big = pics.Path() / "src" / "big";
  WriteText((big / "one.raw").string(), std::string(12 << 20, 'o'));
  WriteText((big / "sub" / "two.raw").string(), std::string(12 << 20, 't'));
  // Cancels at an early progress step, while the 24 MiB in two files are still being copied.
  dialogs.cancelAtStep = 2;
  Drop({Q(big.string())}, Qt::NoModifier);
  ASSERT_EQ(dialogs.progressTexts.size(), 1u);
  // The filter keeps any entry with "big" in its name, hidden ones included, so a temporary name
  // built on the folder's would be caught too.
  EXPECT_TRUE(AllFolderEntries(One()).filter("big").isEmpty()) << AllFolderEntries(One()).join(' ').toStdString();
  // Cancelling is the user's choice and is not reported as an error.
  EXPECT_TRUE(dialogs.errors.empty());
  // Turns cancelling off; the same drop then runs to its end, which also shows that the cancelled
  // one left the source whole.
  dialogs.cancelAtStep = -1;
  dialogs.progressSteps.clear();
  Drop({Q(big.string())}, Qt::NoModifier);
  EXPECT_EQ(fs::file_size(One() / "big" / "sub" / "two.raw"), size_t(12 << 20));
  ASSERT_FALSE(dialogs.progressSteps.empty());
  EXPECT_EQ(dialogs.progressSteps.back(), 100);
}

TEST_F(ShellListTest, OpenWithListsTheTypesApplicationsAndStartsTheChosenOneWithTheFile) {
  // A program that writes its arguments, one a line, into a file; its path has a space.
  const std::string program = home.File("my tools/record args.sh");
  const std::string record = home.File("args.txt");
  // The arguments go to a ".part" file that is renamed at the end, so once the record exists it is
  // complete. The test waits for its existence and reads it at once.
  WriteText(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record +
                         ".part\"\nmv \"" + record + ".part\" \"" + record + "\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  // XDG_DATA_HOME points to "data" in the temporary home, so this is the user's applications
  // folder, and the programs installed on the machine stay out of the lists.
  const std::string apps = home.File("data/applications");
  WriteText(apps + "/velmora.desktop", "[Desktop Entry]\nType=Application\nName=Velmora\nExec=velmora %f\n");
  WriteText(apps + "/recorder.desktop", "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + program +
                                            "\" --view %f\nMimeType=image/png;\n");
  WriteText(apps + "/texts.desktop",
            "[Desktop Entry]\nType=Application\nName=Texts\nExec=texts %F\nMimeType=text/plain;\n");
  // velmora.desktop declares no type of its own and is tied to PNG only through this cache. The
  // menu still puts Velmora first, although the cache names Recorder first.
  WriteText(apps + "/mimeinfo.cache", "[MIME Cache]\nimage/png=recorder.desktop;velmora.desktop;\n");
  // Spaces and both kinds of quotes: the name reaches the program as one unchanged argument only
  // if nothing on the way splits or unquotes it.
  const char* name = "it's a \"quoted\" name.png";
  WritePicture(File("one", name), 8, 8);
  Model().Refresh();
  Select({QString::fromUtf8(name)});

  QMenu* openWith = Browser().ShellMenus()->Table().Menu("mnu_ShellOpenWith");
  ASSERT_NE(openWith, nullptr);
  // Emitted by hand so that the menu brings its entries up to date without being opened on the
  // screen.
  emit openWith->aboutToShow();
  QStringList entries;
  for (QAction* a : openWith->actions()) entries << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(entries, QStringList({"Velmora", "Recorder", "-", "&Other application..."}));
  ASSERT_GE(openWith->actions().size(), 2);
  openWith->actions()[1]->trigger();
  // The program runs as a separate process, so the test polls for its record, for up to 20
  // seconds.
  QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(record), 20000);
  EXPECT_EQ(ReadText(record), "--view\n" + File("one", name) + "\n");
  EXPECT_TRUE(dialogs.errors.empty());

  // Other application: every registered application, by name; the chosen one starts.
  std::filesystem::remove(record);
  // The answer is an index into the offered list, and 0 is Recorder. Texts is offered as well,
  // although it handles only plain text.
  dialogs.applicationAnswers = {0};
  Browser().ShellMenus()->Action("mnu_ShellOpenWithOther")->trigger();
  ASSERT_EQ(dialogs.applicationLists.size(), 1u);
  EXPECT_EQ(dialogs.applicationLists[0], QStringList({"Recorder", "Texts", "Velmora"}));
  QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(record), 20000);
  EXPECT_EQ(ReadText(record), "--view\n" + File("one", name) + "\n");
}

TEST_F(ShellListTest, PropertiesShowThePicturesSizeAndType) {
  Select({"a.bmp"});
  Key(Qt::Key_Return, Qt::AltModifier);
  ASSERT_EQ(dialogs.properties.size(), 1u);
  const TPropertyRows& rows = dialogs.properties[0].second;
  EXPECT_EQ(Row(rows, "Name"), "a.bmp");
  EXPECT_EQ(Row(rows, "Dimensions"), "40 x 30 pixels");
  EXPECT_EQ(Row(rows, "Depth"), "24 bits per pixel (3 x 8 bits)");
  EXPECT_TRUE(Row(rows, "Type").contains("BMP")) << Row(rows, "Type").toStdString();
  // Taken from the file itself, so the check does not depend on how long the writer's headers are.
  const QString bytes = QString::number(QFileInfo(Q(File("one", "a.bmp"))).size());
  EXPECT_TRUE(Row(rows, "Size").contains("(" + bytes + " bytes)")) << Row(rows, "Size").toStdString();
  EXPECT_TRUE(Row(rows, "Permissions").startsWith("rw")) << Row(rows, "Permissions").toStdString();
  // A file the engine cannot read says so instead of a type.
  WriteText(File("one", "broken.png"), "not a png");
  Model().Refresh();
  Select({"broken.png"});
  Browser().ShellMenus()->Action("mnu_ShellFileProperties")->trigger();
  ASSERT_EQ(dialogs.properties.size(), 2u);
  // The marker from Row: there must be no "Type" row at all, and the "Picture" row gives the
  // reason.
  EXPECT_EQ(Row(dialogs.properties[1].second, "Type"), "<none>");
  EXPECT_TRUE(Row(dialogs.properties[1].second, "Picture").startsWith("not read"));
}

TEST_F(ShellListTest, TheFileManagerShowsTheFilesOrElseTheFolderOpens) {
  Select({"b.bmp"});
  // When the file manager answers, no folder may be opened besides; when it does not, the folder's
  // own URL is opened instead. The request goes out in both cases.
  for (bool answers : {true, false}) {
    dialogs.urls.clear();
    dialogs.fileManagerRequests.clear();
    dialogs.fileManagerAnswers = answers;
    Browser().ShellMenus()->Action("mnu_ShellShowInFileManager")->trigger();
    ASSERT_EQ(dialogs.fileManagerRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileManagerRequests[0], QStringList({Q(File("one", "b.bmp"))}));
    EXPECT_EQ(dialogs.urls,
              answers ? std::vector<QUrl>{} : std::vector<QUrl>{QUrl::fromLocalFile(Q(One().string()))});
  }
}

TEST_F(ShellListTest, TheMenuDependsOnWhereTheClickIsAndNewFolderMakesAFolder) {
  const QRect row = List()->visualRect(Model().index(2));
  // Asking for the menu at a row also selects that row, as the next check shows, so the menu's
  // actions apply to the file under the pointer.
  EXPECT_EQ(Browser().ShellMenus()->MenuAt(row.center()), Browser().ShellMenus()->FileMenu());
  EXPECT_EQ(Browser().ListSelectedIndex(), 2);
  EXPECT_EQ(Browser().ShellMenus()->MenuAt(QPoint(5, List()->viewport()->height() - 2)),
            Browser().ShellMenus()->FolderMenu());
  dialogs.textAnswers = {QString("fresh")};
  Browser().ShellMenus()->Action("mnu_ShellNewFolder")->trigger();
  EXPECT_TRUE(std::filesystem::is_directory(One() / "fresh"));
  // The same name a second time: the folder exists now, so one error is reported and the list
  // stays as it was.
  dialogs.textAnswers = {QString("fresh")};
  Browser().ShellMenus()->Action("mnu_ShellNewFolder")->trigger();
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(Listed(), QStringList({"a.bmp", "b.bmp", "c.bmp"}));  // the list shows no folders
}

// The thumbnail view: the same menus and keys as the list, on the thumbnails selected.
class ShellThumbsTest : public ShellListTest {
 protected:
  // Starts like the list tests and then switches the browser to thumbnails, so List() and Thumbs()
  // can both be checked on the same three files.
  void SetUp() override {
    ShellListTest::SetUp();
    Browser().Menu("mnu_TurnThumb")->trigger();
    app->Actions->WaitForPicture();
    ASSERT_EQ(Thumbs()->Count(), 3);
  }
  TThumbnailView* Thumbs() { return Browser().ThumbView1(); }
  // Thumbnails are found by file name and not by a fixed position, so the tests hold in whatever
  // order the view arranges them; -1 means there is no such thumbnail.
  int ThumbIndex(const char* name) {
    for (int i = 0; i < Thumbs()->Count(); ++i)
      if (QFileInfo(Thumbs()->FileName(i)).fileName() == name) return i;
    return -1;
  }
  // Sorted here, so comparisons cover which files are shown and not their order.
  QStringList ThumbNames() {
    QStringList names;
    for (int i = 0; i < Thumbs()->Count(); ++i) names << QFileInfo(Thumbs()->FileName(i)).fileName();
    names.sort();
    return names;
  }
  void FocusThumbs() {
    Browser().activateWindow();
    QApplication::setActiveWindow(&Browser());
    QCoreApplication::processEvents();
    Thumbs()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Thumbs());
  }
  // A click on the thumbnail, with Ctrl or Shift to add to the selection.
  void Click(const char* name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The click goes to the middle of the thumbnail's cell, and the wait lets the picture it shows
    // finish loading.
    const int index = ThumbIndex(name);
    ASSERT_GE(index, 0) << name;
    QTest::mouseClick(Thumbs()->viewport(), Qt::LeftButton, modifiers, Thumbs()->CellRect(index).center());
    app->Actions->WaitForPicture();
  }
  void ThumbKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Thumbs(), key, modifiers);
    QCoreApplication::processEvents();
  }
};

TEST_F(ShellThumbsTest, TheMenusOpenWhereTheClickIsAndWorkOnTheThumbnailsSelected) {
  const int c = ThumbIndex("c.bmp");
  // A right click on a thumbnail selects it and opens the file menu; elsewhere the folder's.
  QContextMenuEvent onEntry(QContextMenuEvent::Mouse, Thumbs()->CellRect(c).center(),
                            Thumbs()->viewport()->mapToGlobal(Thumbs()->CellRect(c).center()));
  QCoreApplication::sendEvent(Thumbs()->viewport(), &onEntry);
  EXPECT_TRUE(Browser().ShellMenus()->FileMenu()->isVisible());
  Browser().ShellMenus()->FileMenu()->hide();
  EXPECT_EQ(Thumbs()->SelectedIndex(), c);
  EXPECT_EQ(Shown(), Q(File("one", "c.bmp")));
  const QPoint empty(Thumbs()->viewport()->width() - 3, Thumbs()->viewport()->height() - 3);
  // Makes sure that the corner really is free of thumbnails before the folder menu is expected
  // there.
  ASSERT_LT(Thumbs()->IndexAt(empty), 0);
  EXPECT_EQ(Browser().ShellMenus()->ThumbMenuAt(empty), Browser().ShellMenus()->FolderMenu());

  // Copy Path of two thumbnails chosen with Ctrl+click names both, in the folder's order.
  Click("a.bmp");
  Click("c.bmp", Qt::ControlModifier);
  EXPECT_EQ(Shown(), Q(File("one", "a.bmp")));  // the added one is selected, not shown
  Browser().ShellMenus()->Action("mnu_ShellCopyPath")->trigger();
  // The copied text has one path a line; sorting makes the comparison independent of the order.
  QStringList both = QApplication::clipboard()->text().split('\n');
  both.sort();
  EXPECT_EQ(both, QStringList({Q(File("one", "a.bmp")), Q(File("one", "c.bmp"))}));
  // Shift+click takes the range from the current one.
  Click(Thumbs()->FileName(0).endsWith("b.bmp") ? "a.bmp" : "b.bmp");
  const int from = Thumbs()->SelectedIndex();
  // Goes to the far end where it can: from 0 to 2 selects three thumbnails, from 1 to 0 selects
  // two. The expected count is the distance plus one, as both ends belong to the range.
  const int to = from == 0 ? 2 : 0;
  QTest::mouseClick(Thumbs()->viewport(), Qt::LeftButton, Qt::ShiftModifier, Thumbs()->CellRect(to).center());
  EXPECT_EQ(Thumbs()->SelectedIndexes().size(), size_t(std::abs(to - from) + 1));
}

TEST_F(ShellThumbsTest, TheListKeysWorkWhileTheThumbnailsHaveTheFocus) {
  Browser().SetFavorites({"/fav/one"});
  Click("a.bmp");
  Click("b.bmp", Qt::ControlModifier);
  FocusThumbs();
  ThumbKey(Qt::Key_C, Qt::ControlModifier);
  ASSERT_NE(QApplication::clipboard()->mimeData(), nullptr);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->urls().size(), 2);
  // Delete trashes the selected thumbnails; the view and the list follow.
  ThumbKey(Qt::Key_Delete);
  EXPECT_TRUE(std::filesystem::exists(home.Path() / "data" / "Trash" / "files" / "a.bmp"));
  EXPECT_TRUE(std::filesystem::exists(home.Path() / "data" / "Trash" / "files" / "b.bmp"));
  EXPECT_EQ(ThumbNames(), QStringList({"c.bmp"}));
  EXPECT_EQ(Listed(), QStringList({"c.bmp"}));
  EXPECT_EQ(Shown(), Q(File("one", "c.bmp")));
  // F2 opens the caption editor; Return renames, and the thumbnail and the viewer follow.
  FocusThumbs();
  ThumbKey(Qt::Key_F2);
  QLineEdit* editor = Thumbs()->CaptionEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "c.bmp");
  // Only the part before the extension is selected, so typing a new name keeps ".bmp".
  EXPECT_EQ(editor->selectedText(), "c");
  editor->setText("renamed.bmp");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Thumbs()->CaptionEditor(), nullptr);
  EXPECT_EQ(ThumbNames(), QStringList({"renamed.bmp"}));
  EXPECT_TRUE(std::filesystem::exists(File("one", "renamed.bmp")));
  EXPECT_EQ(app->State.CurrentFileName, Q(File("one", "renamed.bmp")));
  // Escape leaves the name as it was.
  FocusThumbs();
  ThumbKey(Qt::Key_F2);
  ASSERT_NE(Thumbs()->CaptionEditor(), nullptr);
  Thumbs()->CaptionEditor()->setText("never.bmp");
  QTest::keyClick(Thumbs()->CaptionEditor(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(ThumbNames(), QStringList({"renamed.bmp"}));
  // Ctrl+A selects every thumbnail, not a favourite; Shift+F10 opens the file menu.
  FocusThumbs();
  ThumbKey(Qt::Key_A, Qt::ControlModifier);
  // One thumbnail is left by now, so all of them is one.
  EXPECT_EQ(Thumbs()->SelectedIndexes().size(), 1u);
  EXPECT_EQ(Browser().Favorites(), std::vector<std::string>({"/fav/one"}));
  ThumbKey(Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(Browser().ShellMenus()->FileMenu()->isVisible());
  Browser().ShellMenus()->FileMenu()->hide();
  // Shift+Delete of the last picture, asked first, leaves the viewer empty.
  FocusThumbs();
  dialogs.yesNoAnswers = {true};
  ThumbKey(Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(Thumbs()->Count(), 0);
  EXPECT_EQ(app->Form2->windowTitle(), app->State.ViewerDefaultCaption);
  EXPECT_EQ(app->Form2->Image1()->IEBitmap().Width(), 0);
  // Files dropped onto the thumbnails are copied into the folder.
  WritePicture(File("src", "dropped.bmp"), 9, 9);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Q(File("src", "dropped.bmp")))});
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Thumbs()->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  // The drop event is built before the enter event but sent after it, since the view has to accept
  // the drag first.
  QCoreApplication::sendEvent(Thumbs()->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The folder was empty before the drop, so the view has to pick up the new file by itself, with
  // no refresh asked for here.
  EXPECT_EQ(ThumbNames(), QStringList({"dropped.bmp"}));
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
}  // namespace velmora
