// The batch converter and its folder chooser, driven as a user would under the offscreen
// platform, with scripted message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UChooseDir.h"
#include "ui/UConvert.h"

// QStrings in failure messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace velmora {
namespace {

namespace fs = std::filesystem;

// SaveToFile receives only the path, so the name is all that tells one save from another here. An
// ASSERT leaves only the function it stands in: after a failed save the failure is recorded, but
// the caller goes on.
void WritePicture(const std::string& path, int width, int height) {
  TPictureIO io;
  test::MakeColourGradient(io.Bitmap(), width, height);
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

// Texts come in row order, so comparing the result checks the sorting as well as the contents.
QStringList Names(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

// Walks the rows from the top, so the result follows the list and not the order in which items
// were selected.
QStringList SelectedNames(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) names << list->item(i)->text();
  return names;
}

class ConvertDialogTest : public ::testing::Test {
 protected:
  // The order matters: the environment variables and the current folder must be in place before a
  // test calls Start, because the program is given no folder as an argument and the tests expect
  // it to browse `pics`.
  void SetUp() override {
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    // Kept so that TearDown can leave the picture folder before the TempDir members are destroyed.
    savedCwd = QDir::currentPath();
    // Resolves symbolic links. The tests compare paths as plain strings, and a temporary folder
    // reached through a link would otherwise differ from the path the program reports.
    pics = fs::canonical(picsDir.Path());
    QDir::setCurrent(QString::fromStdString(pics.string()));
    // The sizes differ from picture to picture, so a converted file can be traced to its source:
    // the JPEG test expects widths 31 and 12 for a and b.
    WritePicture(Pic("a.png"), 31, 17);
    WritePicture(Pic("b.bmp"), 12, 40);
    WritePicture(Pic("c.bmp"), 20, 20);
    WritePicture(Pic("d.bmp"), 8, 8);
    WritePicture(Pic("E.bmp"), 9, 9);  // sorted without regard to case: after d.bmp
    // A folder for the chooser tests to enter. It must not turn up among the source names.
    fs::create_directory(pics / "sub");
    out = fs::canonical(outDir.Path());
  }
  void TearDown() override {
    // Goes first, while the variables still point into the temporary folders, so that nothing the
    // program does while closing reaches the user's own configuration.
    app.reset();
    QDir::setCurrent(savedCwd);
    ::unsetenv("VELMORA_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }

  // `quit` is replaced before Start, so a request to quit does nothing to the test process.
  // Calling this while an earlier program still exists would build the new one before the old one
  // is destroyed, so tests that loop reset `app` first.
  void Start() {
    app = std::make_unique<TApplication>(QStringList{}, dialogs);
    app->quit = [] {};
    app->Start();
  }
  // Starts the program and opens the converter from the browser's menu.
  void Open() {
    Start();
    app->fmMainForm->Menu("mnu_Convert")->trigger();
    ASSERT_TRUE(Dlg().isVisible());
  }
  std::string Pic(const char* name) const { return (pics / name).string(); }
  QString PicsPath() const { return QString::fromStdString(pics.string()); }
  QString OutPath() const { return QString::fromStdString(out.string()); }

  // Valid only after Start, as it dereferences `app`.
  TDualListDlg& Dlg() { return *app->DualListDlg; }
  template <typename T>
  T* Child(const char* name) {
    T* child = Dlg().findChild<T*>(name);
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void. A
    // wrong name is reported here and null is returned.
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QListWidget* Src() { return Child<QListWidget>("SrcList"); }
  QListWidget* Dst() { return Child<QListWidget>("DstList"); }
  void Click(const char* button) { Child<QPushButton>(button)->click(); }
  // Replaces the selection. Each name must be in the list exactly once, and an empty `names` just
  // clears the selection.
  void Select(QListWidget* list, const QStringList& names) {
    list->clearSelection();
    for (const QString& name : names) {
      const auto found = list->findItems(name, Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << name.toStdString();
      found.front()->setSelected(true);
    }
  }
  // Moves `names` to the list to convert and slides to the options page.
  void ToOptions(const QStringList& names) {
    // With no names nothing is selected, so ">" moves nothing and the options page opens with an
    // empty list. Tests that need a fixed order or unusual names then add to DstList themselves.
    Select(Src(), names);
    Click("IncludeBtn");
    Click("OKBtn");
    // The wait runs the event loop, which the slide needs to advance. The options become visible
    // only when it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(Child<QGroupBox>("gbOptions")->isVisible(), 5000);
  }
  void ChooseFormat(int index, const QString& extension) {
    QComboBox* format = Child<QComboBox>("cbFormat");
    format->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so it
    // is sent by hand. The extension comes last because choosing a format refills cbExt.
    emit format->activated(index);
    Child<QComboBox>("cbExt")->setEditText(extension);
  }
  // Converts and waits for the end of the run.
  void Convert() {
    // If the run is refused or cancelled, Converting() is already false and the wait ends at once.
    // Callers read the recorded messages directly afterwards.
    Click("btConvert");
    QTRY_VERIFY_WITH_TIMEOUT(!Dlg().Converting(), 20000);
  }
  QString Completion(int converted) const {
    // The form of arg that takes several strings replaces all the markers in one pass, so a "%1"
    // inside a folder name would not be replaced in turn.
    return Tr(TText::Msg_ConvertDone, app->Settings.Language).arg(QString::number(converted), PicsPath(), OutPath());
  }
  std::vector<std::string> OutNames() const {
    std::vector<std::string> names;
    // The iterator gives entries in no fixed order, hence the sort. Everything in the folder is
    // listed, so a stray file left by a conversion would fail the comparisons too.
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir config, picsDir, outDir;
  fs::path pics, out;
  QString savedCwd;
  // Declared before `app`, which is handed this object, and therefore destroyed after it.
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
};

TEST_F(ConvertDialogTest, ShowingFillsTheSourceListSortedFromTheBrowsedFolder) {
  Open();
  // Sorting by character code would put "E.bmp" first, since capitals come before small letters.
  EXPECT_EQ(Names(Src()), QStringList({"a.png", "b.bmp", "c.bmp", "d.bmp", "E.bmp"}));
  EXPECT_TRUE(Names(Dst()).isEmpty());
  EXPECT_EQ(Dlg().ConvertSourceFolder, PicsPath());
  EXPECT_EQ(Dlg().windowTitle(), "Convert");  // first start speaks English
  EXPECT_EQ(Child<QPushButton>("OKBtn")->text(), "Next >");
  EXPECT_FALSE(Child<QGroupBox>("gbOptions")->isVisible());
}

TEST_F(ConvertDialogTest, TheLanguagesSetTheTextsOfBothWindows) {
  Start();  // the first start applies English to every window
  struct Case {
    const char* code;
    const char* title;
    const char* next;
    const char* folderLabel;
    const char* chooserTitle;
    const char* chooserLabel;
  } cases[] = {
      {"ENU", "Convert", "Next >", "Output folder:", "Select output folder", "Select folder:"},
      {"RUS", "Конвертирование", "Далее >", "Выходная папка:", "Выбор выходной папки", "Выберите папку:"},
      {"BUL", "Конвертиране", "Напред >", "Изходна папка:", "Избор на изходна папка", "Изберете папка:"},
      {"enu", "Конвертиране", "Напред >", "Изходна папка:", "Избор на изходна папка", "Изберете папка:"},  // no table
  };
  // The order of the cases counts. ENU must be first because it checks what Start left behind, and
  // "enu" must follow BUL: it matches no table, so the Bulgarian texts stay.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (std::string(c.code) == "ENU") {
      EXPECT_EQ(Dlg().windowTitle(), "Convert");  // before any call here
    } else {
      Dlg().ApplyLanguage(c.code);
      app->fmChooseDir->ApplyLanguage(c.code);
    }
    EXPECT_EQ(Dlg().windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(Child<QPushButton>("OKBtn")->text(), QString::fromUtf8(c.next));
    EXPECT_EQ(Child<QLabel>("Label4")->text(), QString::fromUtf8(c.folderLabel));
    EXPECT_EQ(app->fmChooseDir->windowTitle(), QString::fromUtf8(c.chooserTitle));
    EXPECT_EQ(app->fmChooseDir->findChild<QLabel*>("Label1")->text(), QString::fromUtf8(c.chooserLabel));
  }
}

TEST_F(ConvertDialogTest, MovingNames) {
  Open();
  // ">" with nothing selected moves nothing and selects the first name.
  Src()->clearSelection();
  Click("IncludeBtn");
  EXPECT_TRUE(Names(Dst()).isEmpty());
  EXPECT_EQ(SelectedNames(Src()), QStringList({"a.png"}));

  // Several names arrive in reverse order; the source selects the entry now at the first
  // moved one's place.
  Select(Src(), {"b.bmp", "c.bmp", "d.bmp"});
  Click("IncludeBtn");
  // The rows were a, b, c, d, E. The first moved name was in row 1, and once b, c and d are gone
  // row 1 holds E.bmp, which becomes selected.
  EXPECT_EQ(Names(Dst()), QStringList({"d.bmp", "c.bmp", "b.bmp"}));
  EXPECT_EQ(Names(Src()), QStringList({"a.png", "E.bmp"}));
  EXPECT_EQ(SelectedNames(Src()), QStringList({"E.bmp"}));

  // "<" returns names into their sorted places; past the end selects the last entry.
  Select(Dst(), {"b.bmp", "d.bmp"});
  Click("ExcludeBtn");
  // The list to convert was d, c, b. Taking out rows 0 and 2 leaves c.bmp alone in row 0, so it is
  // selected.
  EXPECT_EQ(Names(Src()), QStringList({"a.png", "b.bmp", "d.bmp", "E.bmp"}));
  EXPECT_EQ(Names(Dst()), QStringList({"c.bmp"}));
  EXPECT_EQ(SelectedNames(Dst()), QStringList({"c.bmp"}));

  // ">>" keeps the list order after what is there; "<<" gives the sorted list back.
  Click("IncAllBtn");
  // Unlike ">", which reversed the names above, ">>" appends them in the order shown.
  EXPECT_EQ(Names(Dst()), QStringList({"c.bmp", "a.png", "b.bmp", "d.bmp", "E.bmp"}));
  EXPECT_TRUE(Names(Src()).isEmpty());
  Click("ExAllBtn");
  EXPECT_EQ(Names(Src()), QStringList({"a.png", "b.bmp", "c.bmp", "d.bmp", "E.bmp"}));
  EXPECT_TRUE(Names(Dst()).isEmpty());
}

TEST_F(ConvertDialogTest, TheFormatChoiceFillsTheExtensions) {
  Open();
  ToOptions({"a.png"});
  QComboBox* ext = Child<QComboBox>("cbExt");
  // Pairs a row of cbFormat with its extensions. The other tests rely on the same rows: 1 for
  // JPEG, 2 for BMP and 3 for PNG.
  const std::pair<int, QStringList> cases[] = {
      {0, {".TIF", ".TIFF", ".FAX"}}, {1, {".JPG", ".JPEG", ".JPE"}}, {2, {".BMP", ".DIB", ".RLE"}}, {3, {".PNG"}}};
  for (const auto& [index, extensions] : cases) {
    ext->setEditText("typed");
    ChooseFormat(index, QString());
    QStringList items;
    for (int i = 0; i < ext->count(); ++i) items << ext->itemText(i);
    EXPECT_EQ(items, extensions) << index;
    EXPECT_EQ(ext->currentText(), "") << index;  // none preselected
  }
}

TEST_F(ConvertDialogTest, ConvertsToJpegUnderUpperCaseExtensions) {
  Open();
  ToOptions({"a.png", "b.bmp"});
  EXPECT_EQ(Child<QLabel>("Label5")->text(), "2");
  ChooseFormat(1, ".JPG");
  Child<QLineEdit>("Edit1")->setText(OutPath());
  // Setting the text is enough to update the output folder; the field needs neither Enter nor a
  // loss of focus.
  EXPECT_EQ(Dlg().ConvertOutputFolder, OutPath());
  Convert();
  // The old extension is replaced and the new one keeps the case in which it was chosen.
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"a.JPG", "b.JPG"}));
  for (const auto& [name, width] : {std::pair{"a.JPG", 31}, std::pair{"b.JPG", 12}}) {
    TPictureIO io;
    io.LoadFromFile((out / name).string());
    EXPECT_FALSE(io.Aborting) << name;
    // The type is taken from the file after loading, so a mere copy under a new name would fail.
    // Only the type and width are compared because JPEG does not keep exact pixels.
    EXPECT_EQ(io.Params().FileType, ioJPEG) << name;
    EXPECT_EQ(io.Bitmap().Width(), width) << name;
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], Completion(2));
  EXPECT_EQ(Child<QProgressBar>("ProgressBar1")->value(), 2);
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ConvertDialogTest, ANameWithoutExtensionGetsOneAppended) {
  // The copy holds bitmap data, but nothing in its name says so. It can be converted only if the
  // reader goes by the contents.
  fs::copy_file(Pic("b.bmp"), pics / "plain");
  Open();
  ToOptions({});
  Dst()->addItem("plain");  // the browser lists pictures by extension; the list takes any name
  ChooseFormat(3, ".PNG");
  Child<QLineEdit>("Edit1")->setText(OutPath());
  Convert();
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"plain.PNG"}));
  EXPECT_EQ(dialogs.messages.back(), Completion(1));
}

TEST_F(ConvertDialogTest, AnUnreadableFileInTheMiddleIsNamedAndTheOthersAreConverted) {
  // Sixty equal bytes cannot form a bitmap, whose first two bytes must be "BM"; these begin "BB".
  test::WriteFileBytes(pics / "broken.bmp", std::vector<uint8_t>(60, 0x42));
  Open();
  ToOptions({});
  // Added directly, since ">" would reverse the names. The unreadable file has to stand between
  // two good ones to show that the run goes on past it.
  for (const char* name : {"a.png", "broken.bmp", "c.bmp"}) Dst()->addItem(name);
  ChooseFormat(2, ".BMP");
  Child<QLineEdit>("Edit1")->setText(OutPath());
  Convert();
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"a.BMP", "c.BMP"}));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString message = dialogs.messages[0];
  // The count covers successes only, 2 of 3, and the failures follow in the same message box
  // instead of in an error box.
  EXPECT_TRUE(message.startsWith(Completion(2))) << message.toStdString();
  EXPECT_TRUE(message.contains("Not converted (1):\nbroken.bmp: cannot be read as Windows Bitmap"))
      << message.toStdString();
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ConvertDialogTest, RefusesClearlyWhenThereIsNothingToWriteTo) {
  struct Case {
    const char* name;
    int format;          // -1: text typed into the box
    const char* folder;  // relative to the output folder; null: a missing one
    const char* error;
  } cases[] = {
      {"missing folder", 1, nullptr, "does not exist"},
      {"typed format", -1, "", "Choose a format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `dialogs` lives through all the cases, so what the previous one recorded has to be cleared.
    dialogs.errors.clear();
    dialogs.messages.clear();
    Open();
    ToOptions({"a.png", "b.bmp"});
    if (c.format >= 0) ChooseFormat(c.format, ".JPG");
    else Child<QComboBox>("cbFormat")->setEditText("GIF please");
    const QString folder = c.folder ? OutPath() : OutPath() + "/no/such";
    Child<QLineEdit>("Edit1")->setText(folder);
    // Clicked directly and not through Convert(), because the refusal must have happened by the
    // time the click returns.
    Click("btConvert");
    EXPECT_FALSE(Dlg().Converting());
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains(c.error)) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(OutNames().empty());
    app.reset();
  }
}

TEST_F(ConvertDialogTest, AnEmptyListReportsZero) {
  Open();
  ToOptions({});
  // Neither a format nor a folder has been chosen, yet the answer is the completion message and
  // not an error. The output folder in it is therefore empty.
  Click("btConvert");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], Tr(TText::Msg_ConvertDone, app->Settings.Language).arg("0", PicsPath(), ""));
}

TEST_F(ConvertDialogTest, ExistingOutputsAreAskedAboutOnce) {
  using A = Dialogs::TExistingAnswer;
  // Three bytes that no PNG file could consist of, so comparing the contents shows whether a file
  // was replaced.
  const std::vector<uint8_t> kept = {'o', 'l', 'd'};
  struct Case {
    A answer;
    bool aKept;     // a.PNG keeps its old bytes
    bool bWritten;  // b.PNG appears
    bool finished;  // the completion message is shown
  } cases[] = {{A::Cancel, true, false, false}, {A::SkipExisting, true, true, true}, {A::ReplaceAll, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    // Each case starts from the same two old files, whatever the previous one wrote.
    fs::remove_all(out);
    fs::create_directory(out);
    test::WriteFileBytes(out / "a.PNG", kept);
    test::WriteFileBytes(out / "c.PNG", kept);
    dialogs.messages.clear();
    dialogs.existingQuestions.clear();
    dialogs.existingAnswers = {c.answer};
    Open();
    ToOptions({"a.png", "b.bmp", "c.bmp"});
    ChooseFormat(3, ".PNG");
    Child<QLineEdit>("Edit1")->setText(OutPath());
    Convert();
    // One question covers both files and comes before anything is written: after Cancel even
    // b.PNG, which was in nobody's way, is missing.
    ASSERT_EQ(dialogs.existingQuestions.size(), 1u);
    // ">" put the names in the order c, b, a, and the question follows that order, leaving out b
    // because it has no old output.
    EXPECT_TRUE(dialogs.existingQuestions[0].contains("c.PNG\na.PNG")) << dialogs.existingQuestions[0].toStdString();
    EXPECT_EQ(test::ReadFileBytes(out / "a.PNG") == kept, c.aKept);
    EXPECT_EQ(test::ReadFileBytes(out / "c.PNG") == kept, c.aKept);
    EXPECT_EQ(fs::exists(out / "b.PNG"), c.bWritten);
    EXPECT_EQ(dialogs.messages.size(), c.finished ? 1u : 0u);
    app.reset();
  }
}

// Records where the list to convert is at each move, and whether "Далее >" was enabled then.
class MoveRecorder : public QObject {
 public:
  MoveRecorder(QWidget* list, QPushButton* next) : list_(list), next_(next) { list->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends the Move event once the position has changed, so x() is already the new one. The
    // state of the button is taken at that moment, since a check after the slide could not tell
    // when it was enabled.
    if (watched == list_ && event->type() == QEvent::Move) moves.push_back({list_->x(), next_->isEnabled()});
    // False lets the event go on to the list.
    return false;
  }
  std::vector<std::pair<int, bool>> moves;

 private:
  QWidget* list_;
  QPushButton* next_;
};

TEST_F(ConvertDialogTest, BackDuringTheSlideReturnsTheListInFivePixelSteps) {
  Open();
  QPushButton* next = Child<QPushButton>("OKBtn");
  MoveRecorder recorder(Dst(), next);
  Click("OKBtn");
  // The list starts at 195 and ends at 5, so this catches it under way, after at least nine steps
  // of 5.
  QTRY_VERIFY_WITH_TIMEOUT(Dst()->x() <= 150, 5000);
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("CancelBtn")->isEnabled());
  Click("CancelBtn");
  // Read right after the click with no events handled in between, so only the moves on the way
  // back are counted from here.
  const size_t turn = recorder.moves.size();
  const int turnedAt = Dst()->x();
  QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 5000);
  EXPECT_EQ(Dst()->x(), 195);
  EXPECT_EQ(Child<QLabel>("DstLabel")->x(), 195);
  EXPECT_TRUE(Src()->isVisible());
  EXPECT_FALSE(Child<QGroupBox>("gbOptions")->isVisible());
  // Turned at 150, for example, the list needs (195 - 150) / 5 = 9 moves, the first to 155 and the
  // last to 195.
  ASSERT_EQ(recorder.moves.size() - turn, size_t((195 - turnedAt) / 5));
  int x = turnedAt;
  for (size_t i = turn; i < recorder.moves.size(); ++i) {
    x += 5;
    EXPECT_EQ(recorder.moves[i].first, x) << i;
    // This holds for the move to 195 as well: the button is enabled only after the list has
    // arrived.
    EXPECT_FALSE(recorder.moves[i].second) << "enabled before arrival at " << x;
  }
  // All the way forward and back again.
  Click("OKBtn");
  QTRY_VERIFY_WITH_TIMEOUT(Child<QGroupBox>("gbOptions")->isVisible(), 5000);
  EXPECT_EQ(Dst()->x(), 5);
  Click("CancelBtn");
  QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 5000);
  EXPECT_EQ(Dst()->x(), 195);
}

TEST_F(ConvertDialogTest, EscapeSlidesBackInsteadOfClosing) {
  Open();
  ToOptions({"a.png"});
  // Escape acts here like the back button, and the names already chosen stay in the list.
  QTest::keyClick(&Dlg(), Qt::Key_Escape);
  EXPECT_TRUE(Dlg().isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(Child<QPushButton>("OKBtn")->isEnabled(), 5000);
  EXPECT_EQ(Dst()->x(), 195);
  EXPECT_EQ(Names(Dst()), QStringList({"a.png"}));
}

TEST_F(ConvertDialogTest, ClosingResetsTheLayoutAndShowingRefillsTheLists) {
  Open();
  ToOptions({"a.png"});
  Dlg().close();
  // Checked without running the event loop: closing puts the layout back at once and does not
  // slide.
  EXPECT_EQ(Dst()->x(), 195);
  EXPECT_FALSE(Child<QGroupBox>("gbOptions")->isVisible());
  EXPECT_TRUE(Child<QPushButton>("OKBtn")->isEnabled());
  app->fmMainForm->Menu("mnu_Convert")->trigger();
  EXPECT_EQ(Names(Src()).size(), 5);
  EXPECT_TRUE(Names(Dst()).isEmpty());
  EXPECT_TRUE(Src()->isVisible());
}

TEST_F(ConvertDialogTest, TheWindowWorksDuringALongConversionAndStopEndsItAfterTheCurrentFile) {
  const fs::path big = pics / "big.bmp";
  WritePicture(big.string(), 1000, 1000);
  // The picture is encoded once and then copied. Numbers from 100 to 149 all have three digits, so
  // sorting by name keeps them in numerical order.
  for (int i = 0; i < 50; ++i) fs::copy_file(big, pics / ("big" + std::to_string(100 + i) + ".bmp"));
  fs::remove(big);
  Open();
  // A single worker has at most one file in hand, which is what the limit of one more output after
  // the stop rests on.
  Dlg().Workers = 1;
  QStringList names;
  for (int i = 0; i < 50; ++i) names << "big" + QString::number(100 + i) + ".bmp";
  ToOptions(names);
  ChooseFormat(3, ".PNG");
  Child<QLineEdit>("Edit1")->setText(OutPath());

  // Ticks of a timer while a conversion runs show that the window's event loop goes on.
  int ticksWhileConverting = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileConverting += Dlg().Converting(); });
  ticker.start();
  QProgressBar* progress = Child<QProgressBar>("ProgressBar1");
  QSignalSpy moved(progress, &QProgressBar::valueChanged);
  Click("btConvert");
  ASSERT_TRUE(Dlg().Converting());
  QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 2, 20000);
  EXPECT_TRUE(Child<QPushButton>("btStop")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>("btConvert")->isEnabled());
  auto outputs = [&] {
    size_t n = 0;
    // Drops the four characters of ".bmp", so "big100.bmp" is looked for as "big100.PNG".
    for (const QString& name : names) n += fs::exists(out / (name.chopped(4) + ".PNG").toStdString());
    return n;
  };
  Click("btStop");
  // From here on no file starts: one worker may finish the file it has.
  const size_t finishedAtStop = outputs();
  QTRY_VERIFY_WITH_TIMEOUT(!Dlg().Converting(), 20000);
  EXPECT_GT(ticksWhileConverting, 0);
  EXPECT_GE(moved.count(), 2);

  const size_t written = OutNames().size();
  // The expected names account for everything in the folder, so the run left no other files
  // behind.
  EXPECT_EQ(outputs(), written);
  EXPECT_GE(written, finishedAtStop);
  EXPECT_LE(written, finishedAtStop + 1);
  EXPECT_LT(written, 50u);
  for (const std::string& name : OutNames()) {
    TPictureIO io;
    io.LoadFromFile((out / name).string());
    // Each output must load, which shows that the file in hand at the stop was completed and not
    // cut short.
    EXPECT_FALSE(io.Aborting) << name << ": " << io.AbortReason;
    EXPECT_EQ(io.Bitmap().Width(), 1000) << name;
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].startsWith(
      Tr(TText::Msg_ConvertStopped, app->Settings.Language).arg(QString::number(written), PicsPath(), OutPath())))
      << dialogs.messages[0].toStdString();
  // Written and not started add up to 50: with 3 written the message must say 47.
  EXPECT_TRUE(dialogs.messages[0].contains("Not started: " + QString::number(50 - written)));
  EXPECT_TRUE(Child<QPushButton>("btConvert")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>("btStop")->isEnabled());
}

TEST_F(ConvertDialogTest, ClosingDuringARunStopsItAndSaysWhatWasDone) {
  const fs::path big = pics / "big.bmp";
  WritePicture(big.string(), 1000, 1000);
  QStringList names;
  for (int i = 0; i < 20; ++i) {
    names << "big" + QString::number(100 + i) + ".bmp";
    fs::copy_file(big, pics / names.back().toStdString());
  }
  fs::remove(big);
  Open();
  Dlg().Workers = 1;
  ToOptions(names);
  ChooseFormat(3, ".PNG");
  Child<QLineEdit>("Edit1")->setText(OutPath());
  Click("btConvert");
  ASSERT_TRUE(Dlg().Converting());
  // Taken before closing, so with one worker at most one more file can appear.
  const size_t finishedAtClose = OutNames().size();
  Dlg().close();
  EXPECT_FALSE(Dlg().Converting());  // the run ended with the window
  EXPECT_LE(OutNames().size(), finishedAtClose + 1);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].startsWith(Tr(TText::Msg_ConvertStopped, app->Settings.Language)
                                                 .arg(QString::number(OutNames().size()), PicsPath(), OutPath())))
      << dialogs.messages[0].toStdString();
  EXPECT_EQ(Dst()->x(), 195);
  // Reports of the ended run still queued (its end was posted before the join) change nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

// --- the folder chooser ---

// Runs `inside` while the chooser that "..." opened is on the screen; it must close it.
void WhileChooserShown(TApplication& app, std::function<void(TfmChooseDir&)> inside) {
  // The click below does not return until the chooser closes, so the work is queued first and runs
  // in the chooser's own event loop. `app` can be captured by reference because it outlives that
  // click.
  QTimer::singleShot(0, [&app, inside] {
    TfmChooseDir& chooser = *app.fmChooseDir;
    EXPECT_TRUE(chooser.isVisible());
    inside(chooser);
    // A failed ASSERT leaves `inside` early. Without this the chooser would stay open and the
    // click would never return.
    if (chooser.isVisible()) chooser.reject();
  });
  app.DualListDlg->findChild<QPushButton*>("Button2")->click();
}

QString CurrentPath(TfmChooseDir& chooser) {
  auto* list = chooser.findChild<QListWidget*>("DirectoryListBox1");
  // The full path is kept as item data because the text shows only the indented folder name.
  // Without a list or a current item the result is empty.
  return list && list->currentItem() ? list->currentItem()->data(Qt::UserRole).toString() : QString();
}

TEST_F(ConvertDialogTest, TheChooserOpensOnTheBrowsersFolderAndOkGivesThePathWithoutTrailingSlash) {
  Open();
  ToOptions({"a.png"});
  QLineEdit* edit = Child<QLineEdit>("Edit1");
  WhileChooserShown(*app, [this](TfmChooseDir& chooser) {
    EXPECT_EQ(chooser.Directory(), PicsPath());
    EXPECT_EQ(CurrentPath(chooser), PicsPath());
    // Double click opens the sub-folder listed under the current one.
    auto* list = chooser.findChild<QListWidget*>("DirectoryListBox1");
    // Matches the end of the text because entries are indented by their depth.
    const auto found = list->findItems("sub", Qt::MatchEndsWith);
    ASSERT_EQ(found.size(), 1);
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // list. It is worked out before the double click changes the folder.
    const QRect r = list->visualItemRect(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(chooser.Directory(), PicsPath() + "/sub");
    chooser.findChild<QPushButton*>("btnOk")->click();
    EXPECT_FALSE(chooser.isVisible());
  });
  EXPECT_EQ(edit->text(), PicsPath() + "/sub");
  EXPECT_EQ(Dlg().ConvertOutputFolder, PicsPath() + "/sub");
}

TEST_F(ConvertDialogTest, TheRootKeepsItsSlash) {
  Open();
  ToOptions({"a.png"});
  WhileChooserShown(*app, [](TfmChooseDir& chooser) {
    auto* places = chooser.findChild<QComboBox*>("DriveComboBox1");
    const int root = places->findData("/");
    ASSERT_GE(root, 0);
    places->setCurrentIndex(root);
    // Sent by hand, as in ChooseFormat.
    emit places->activated(root);
    EXPECT_EQ(chooser.Directory(), "/");
    auto* list = chooser.findChild<QListWidget*>("DirectoryListBox1");
    EXPECT_TRUE(list->findItems("    tmp", Qt::MatchExactly).size() == 1);  // the root's folders, one level in
    chooser.findChild<QPushButton*>("btnOk")->click();
  });
  // The slash is the whole path here; removing it as for other folders would leave nothing.
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "/");
}

TEST_F(ConvertDialogTest, ClosingTheChooserLeavesTheOutputFolderAsItWas) {
  Open();
  ToOptions({"a.png"});
  QLineEdit* edit = Child<QLineEdit>("Edit1");
  edit->setText(OutPath());
  WhileChooserShown(*app, [](TfmChooseDir& chooser) {
    auto* list = chooser.findChild<QListWidget*>("DirectoryListBox1");
    const auto found = list->findItems("sub", Qt::MatchEndsWith);
    ASSERT_EQ(found.size(), 1);
    // Opens the sub-folder without the mouse, so that closing has a different choice to discard.
    emit list->itemActivated(found.front());
    chooser.close();
  });
  EXPECT_EQ(edit->text(), OutPath());
  EXPECT_EQ(Dlg().ConvertOutputFolder, OutPath());
}

}  // namespace
}  // namespace velmora
