// The texts of the preferences, about, tools, converter and folder-chooser windows in each
// interface language: every control's text is its entry, lists are refilled, messages come
// from the tables, and no window cuts a text of the longest language.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstring>
#include <functional>

#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UAbout.h"
#include "ui/UBrowser.h"
#include "ui/UChooseDir.h"
#include "ui/UConvert.h"
#include "ui/UOptions.h"
#include "ui/UTools.h"
#include "ui/language_walk.h"
#include "ui/text_fit.h"

namespace velmora {
namespace {

// The case of a code counts: ACodeThatIsNoLanguageChangesNothing passes "enu" and expects no
// change. Loops over this list reuse one running program, so each language is applied over the
// texts of the one before, and a text that a window forgets to set shows up as left over.
const char* const kCodes[] = {"ENU", "RUS", "BUL"};
// Tests that call Windows() store this address and kMail in the settings before Apply, because the
// About window's two link labels are expected to be the address followed directly by the table
// entry.
const char kHome[] = "https://velmora.example.org/";
const char kMail[] = "support@velmora.example.org";

QStringList ComboTexts(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

// The page tree's nodes in the order of their positions.
QStringList TreeTexts(const QTreeWidget* tree) {
  // Each node comes before its children. With two top nodes and four children under the second,
  // the positions are 0 and 1 for the top nodes and 2 to 5 for the children, the numbering the
  // page tests below use as well.
  QStringList texts;
  // A std::function, because the lambda has to call itself by name to go down into the children.
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    texts << item->text(0);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
  return texts;
}

// The width a tree's nodes need, indentation included, as the tree itself measures it.
struct TTreeWidth : QTreeWidget {
  // sizeHintForColumn is protected in Qt. Naming it through a derived class grants the access,
  // while the resulting pointer belongs to the Qt base class that declares it, so it can be
  // applied to a plain QTreeWidget without casting the object to TTreeWidth.
  static int Of(const QTreeWidget* tree) { return (tree->*(&TTreeWidth::sizeHintForColumn))(0); }
};
int TreeContentWidth(const QTreeWidget* tree) { return TTreeWidth::Of(tree); }

// SetUp only prepares folders and environment. The program itself runs from the moment a test
// calls Start, so a test decides which stored settings it meets.
class LanguageDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // First of all, since widgets cannot be created before a QApplication exists.
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (config.Path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    // The working directory belongs to the whole process, so it is kept here and put back in
    // TearDown. MessagesSpeakTheLanguage expects the picture folder set on the next line to appear
    // in the converter's completion message.
    savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
    // Writes the 12 by 9 picture a.bmp. If saving fails, the assertion ends SetUp, and GoogleTest
    // then skips the test body but still runs TearDown.
    TPictureIO io;
    test::MakeColourGradient(io.Bitmap(), 12, 9);
    io.SaveToFile(pics.File("a.bmp"));
    ASSERT_FALSE(io.Aborting);
  }
  void TearDown() override {
    // The program goes first, while its working directory and environment are still in place.
    // Resetting an empty pointer is harmless, so this also holds for a test that never reached
    // Start.
    app.reset();
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    // The variables are removed, not set back to earlier values, so a following test finds none of
    // them.
    for (const char* name : {"VELMORA_CONFIG_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
  }

  // A start on the stored settings; `values`, when given, are written into the preferences
  // key after a first start.
  void Start(const std::function<void(TRegistry&)>& values = {}) {
    // The inner Start gets no function and so takes the plain path below, which keeps the
    // recursion one level deep. That first run is what creates the preferences key: OpenKey is
    // called with false and its success is asserted. If it fails, this helper returns with no
    // program running.
    if (values) {
      Start();
      // The main form is closed before the program is destroyed, and the hive is opened only after
      // that, so the running program and this edit do not work on the settings at the same time.
      app->fmMainForm->close();
      app.reset();
      TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
      hive.Load();
      TRegistry reg(hive);
      ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
      values(reg);
      reg.CloseKey();
    }
    app = std::make_unique<TApplication>(QStringList{}, dialogs);
    // Replaced before Start, so that closing the main form does not end the test process.
    app->quit = [] {};
    app->Start();
  }
  // The language step of these five windows, as the language menu runs it.
  void Apply(const std::string& code) {
    // The windows receive only the code, so the setting is stored by hand. It is stored even when
    // the code is no language, such as "enu".
    app->Settings.Language = code;
    app->fmImOptions->ApplyLanguage(code);
    Prefs().ApplyLanguage(code);
    Convert().ApplyLanguage(code);
    app->fmChooseDir->ApplyLanguage(code);
    About().ApplyLanguage(code);
  }
  TfmPreferences& Prefs() { return *app->fmPreferences; }
  TDualListDlg& Convert() { return *app->DualListDlg; }
  TForm7& About() { return *app->Form7; }

  // Each entry holds a window, its caption rows and its action tables, of which these windows have
  // none. The About window adds full texts for three labels that are not a bare entry. The code
  // here serves only those three, so callers pass the same one to ExpectWindowTexts.
  std::vector<test::TWindowTexts> Windows(const std::string& code) {
    return {
        {app->fmImOptions, {ToolsCaptions()}, {}},
        {&Prefs(), {PreferencesCaptions()}, {}},
        {&Convert(), {ConvertCaptions()}, {}},
        {app->fmChooseDir, {ChooseDirCaptions()}, {}},
        {&About(),
         {AboutCaptions()},
         {},
         {{"Label12", kHome + Tr(TText::About_Label12, code)},
          {"Label2", kMail + Tr(TText::About_Label2, code)},
          {"lbBuildVersion", Tr(TText::About_lbBuildVersion, code).arg(BuildVersion())}}},
    };
  }

  // Members are destroyed in reverse order, so the program would go before the dialogs it reports
  // to, and both before the folders are removed.
  test::TempDir config, pics;
  QString savedCwd;
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
};

TEST_F(LanguageDialogsTest, EveryTextIsTheEntryOfTheLanguage) {
  Start();
  app->Settings.HomePageAddress = kHome;
  app->Settings.SupportAddress = kMail;
  for (const char* code : kCodes) {
    SCOPED_TRACE(code);
    Apply(code);
    for (const test::TWindowTexts& w : Windows(code)) test::ExpectWindowTexts(w, code);
    test::ExpectListTexts(TreeTexts(Prefs().tvPreferences), PreferencesCaptions(), "tvPreferences", code);
    test::ExpectListTexts(ComboTexts(Prefs().cbBackType), PreferencesCaptions(), "cbBackType", code);
    // Both transition lists are filled from the same "TransStyle" entries, the normal one and the
    // slide-show one, just as the two colour lists below share "Color".
    test::ExpectListTexts(ComboTexts(Prefs().cbTransNormalStyle), PreferencesCaptions(), "TransStyle", code);
    test::ExpectListTexts(ComboTexts(Prefs().cbTransSSStyle), PreferencesCaptions(), "TransStyle", code);
    test::ExpectListTexts(ComboTexts(Prefs().cbBackColor), PreferencesCaptions(), "Color", code);
    test::ExpectListTexts(ComboTexts(Prefs().cbGradientColor), PreferencesCaptions(), "Color", code);
    EXPECT_EQ(About().Memo1->toPlainText(),
              Tr(TText::About_Memo1_credit, code) + "\n\n" + Tr(TText::About_Memo1_text, code));
    // These captions are plain strings kept by the windows, not texts of a control, so the walk
    // over the widgets cannot check them.
    EXPECT_EQ(About().MemoryTotalCaption, Tr(TText::About_MemoryTotalCaption, code));
    EXPECT_EQ(About().MemoryLoadCaption, Tr(TText::About_MemoryLoadCaption, code));
    EXPECT_EQ(Prefs().SlideIntervalCaption, Tr(TText::Options_SlideIntervalCaption, code));
    EXPECT_EQ(Prefs().InvalidIntegerMessage, Tr(TText::Options_InvalidIntegerMessage, code));
  }
}

// The texts the Part gives for each language, spot-checked against the tables they come from.
TEST_F(LanguageDialogsTest, TheGivenTextsOfEachLanguage) {
  // The expected texts are written out here, not taken from Tr, so a wrong table entry is noticed;
  // the test above would find such an entry equal to itself. The Russian row expects the English
  // interval caption. The digit in a field name is the item's index, and node2 is position 2, the
  // first child of the second top node.
  struct Case {
    const char* code;
    const char* tools, *convert, *chooser, *about, *backType1, *style3, *node2, *interval;
  } cases[] = {
      {"ENU", "Tool-box", "Convert", "Select output folder", "About - Velmora Picture Viewer", "Gradient",
       "Fade-out-in", "File Types", "Slide-Show interval (s.): "},
      {"RUS", "Инструменты", "Конвертирование", "Выбор выходной папки", "О программе - Velmora Picture Viewer",
       "Градиент", "Затухание\\появление", "Файловые ассоциации", "Slide-Show interval (s.): "},
      {"BUL", "Инструменти", "Конвертиране", "Избор на изходна папка", "За програмата - Velmora Picture Viewer",
       "Преливане", "Загасване\\появяване", "Файлови асоциации", "Слайд-шоу интервал (сек.): "},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Apply(c.code);
    EXPECT_EQ(app->fmImOptions->windowTitle(), QString::fromUtf8(c.tools));
    EXPECT_EQ(Convert().windowTitle(), QString::fromUtf8(c.convert));
    EXPECT_EQ(app->fmChooseDir->windowTitle(), QString::fromUtf8(c.chooser));
    EXPECT_EQ(About().windowTitle(), QString::fromUtf8(c.about));
    EXPECT_EQ(Prefs().cbBackType->itemText(1), QString::fromUtf8(c.backType1));
    EXPECT_EQ(Prefs().cbTransSSStyle->itemText(3), QString::fromUtf8(c.style3));
    EXPECT_EQ(Prefs().tvPreferences->topLevelItem(1)->child(0)->text(0), QString::fromUtf8(c.node2));
    EXPECT_EQ(Prefs().SlideIntervalCaption, QString::fromUtf8(c.interval));
  }
}

// Codes that are no language leave every window as it was: after a first start in English,
// and on a start whose stored code matches nothing, the design texts.
TEST_F(LanguageDialogsTest, ACodeThatIsNoLanguageChangesNothing) {
  Start();
  app->Settings.HomePageAddress = kHome;
  app->Settings.SupportAddress = kMail;
  Apply("ENU");
  // One code in the wrong case, an empty one, one too short and one too long: a comparison that
  // ignored case or matched only the beginning would accept some of them.
  for (const char* code : {"enu", "", "RU", "BULG"}) {
    SCOPED_TRACE(code);
    Apply(code);
    for (const test::TWindowTexts& w : Windows("ENU")) test::ExpectWindowTexts(w, "ENU");
  }
  // Start assigns a new program over the old one, which would build the second while the first
  // still exists, so the first is destroyed here.
  app.reset();
  Start([](TRegistry& reg) { reg.WriteString("Language", "enu"); });
  struct Window {
    QWidget* window;
    std::span<const TCaptionRow> rows;
  } windows[] = {{app->fmImOptions, ToolsCaptions()},
                 {&Prefs(), PreferencesCaptions()},
                 {&Convert(), ConvertCaptions()},
                 {app->fmChooseDir, ChooseDirCaptions()},
                 {&About(), AboutCaptions()}};
  for (const Window& w : windows) {
    SCOPED_TRACE(w.window->objectName().toStdString());
    EXPECT_EQ(w.window->windowTitle(), DesignCaptionFor(w.rows, w.window->objectName().toUtf8().constData()));
    for (const TCaptionRow& row : w.rows) {
      // Rows marked as run-time text carry no design text to compare with, and rows with a dotted
      // name are not looked up as widgets.
      if (row.text == kRunTimeText || std::strchr(row.name, '.')) continue;
      QWidget* widget = w.window->findChild<QWidget*>(row.name);
      if (!widget) continue;  // a text that is no control
      // the links and the build's version put their texts together
      if (std::strcmp(row.name, "Label12") == 0 || std::strcmp(row.name, "Label2") == 0 ||
          std::strcmp(row.name, "lbBuildVersion") == 0)
        continue;
      EXPECT_EQ(test::ShownText(widget), DesignCaptionFor(w.rows, row.name)) << row.name;
    }
  }
  // The nodes are created by the language step, so without a known language the tree stays empty,
  // while the combo boxes still hold their design items.
  EXPECT_EQ(Prefs().tvPreferences->topLevelItemCount(), 0);
  EXPECT_EQ(Prefs().cbBackType->itemText(2), QString::fromUtf8("Шахматная доска"));
  EXPECT_EQ(Prefs().cbBackColor->itemText(16), "Money Green");
  // Both design titles differ from the Russian entries, "Конвертирование" and "Выбор выходной
  // папки", so these two lines tell untouched design texts from a switch to Russian.
  EXPECT_EQ(QString::fromUtf8("Конвертировние"), Convert().windowTitle());
  EXPECT_EQ(QString::fromUtf8("Выбор папки"), app->fmChooseDir->windowTitle());
}

// The colour lists are renamed too; their choices, which only Ok reads, stay.
TEST_F(LanguageDialogsTest, ASwitchKeepsTheBackgroundTypeBothStylesAndBothColours) {
  // The numbers are item indexes, different in each row so that a value left from the previous row
  // is noticed. The last row applies the same language twice, which refills the lists as well.
  struct Case {
    const char* from;
    const char* to;
    int background, normal, slideShow, color, gradient;
  } cases[] = {
      {"RUS", "BUL", 6, 1, 3, 15, 0},
      {"BUL", "ENU", 9, 3, 0, 19, 7},
      {"ENU", "RUS", 2, 0, 2, 3, 16},
      {"BUL", "BUL", 4, 2, 1, 0, 19},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    Apply(c.from);
    // Chosen in the dialog: each list writes its setting at once.
    Prefs().cbBackType->setCurrentIndex(c.background);
    Prefs().cbTransNormalStyle->setCurrentIndex(c.normal);
    Prefs().cbTransSSStyle->setCurrentIndex(c.slideShow);
    Prefs().cbBackColor->setCurrentIndex(c.color);
    Prefs().cbGradientColor->setCurrentIndex(c.gradient);
    Apply(c.to);
    // Clearing a QComboBox drops its index to -1 and the first item added then becomes current, so
    // a refill has to put the old index back.
    EXPECT_EQ(Prefs().cbBackColor->currentIndex(), c.color);
    EXPECT_EQ(Prefs().cbGradientColor->currentIndex(), c.gradient);
    // Relies on the colour entries following one another in TText: index 15 is the fifteenth entry
    // after Options_Color_0. The background types below are reached the same way.
    EXPECT_EQ(Prefs().cbBackColor->currentText(), Tr(TText(int(TText::Options_Color_0) + c.color), c.to));
    EXPECT_EQ(Prefs().cbBackType->currentIndex(), c.background);
    EXPECT_EQ(Prefs().cbTransNormalStyle->currentIndex(), c.normal);
    EXPECT_EQ(Prefs().cbTransSSStyle->currentIndex(), c.slideShow);
    EXPECT_EQ(Prefs().cbBackType->currentText(), Tr(TText(int(TText::Options_cbBackType_0) + c.background), c.to));
    // These lists write their setting when the index changes, so a refill that let its passing
    // indexes through would leave 0 or -1 here even with the right item showing.
    EXPECT_EQ(app->Settings.BackgroundType, c.background);
    EXPECT_EQ(app->Settings.TransStyleNormal, c.normal);
    EXPECT_EQ(app->Settings.TransStyleSlideShow, c.slideShow);
  }
}

TEST_F(LanguageDialogsTest, ASwitchLosesTheSelectedNodeButKeepsThePageShown) {
  Start();
  QTreeWidget* tree = Prefs().tvPreferences;
  // Node position -> the page it shows.
  const struct {
    int node;
    // A pointer to member, so the table can name a page before there is a window; Prefs().*c.page
    // picks it from the real one.
    QGroupBox* TfmPreferences::*page;
  } cases[] = {
      {2, &TfmPreferences::gbFileTypes}, {3, &TfmPreferences::gbViewer},   {4, &TfmPreferences::gbTransition},
      {5, &TfmPreferences::gbThumbnails}, {0, &TfmPreferences::gbGeneral},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    // Fetched again in each round, because Apply fills the tree anew and an item from an earlier
    // round must not be used.
    QTreeWidgetItem* general = tree->topLevelItem(1);
    // Positions 0 and 1 are top nodes and the rest are children of the second, so position 4
    // becomes child 2.
    tree->setCurrentItem(c.node < 2 ? tree->topLevelItem(c.node) : general->child(c.node - 2));
    ASSERT_EQ(Prefs().VisiblePage(), Prefs().*c.page);
    Apply("BUL");
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_EQ(Prefs().VisiblePage(), Prefs().*c.page);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 4);
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    Apply("ENU");
  }
}

TEST_F(LanguageDialogsTest, TheIntervalCaptionChangesOnlyAtTheNextShow) {
  Start();  // English
  Prefs().show();
  // The title is put together when the dialog is shown, from the stored caption and the current
  // interval of 5 seconds. Apply replaces only the caption, which is why the title changes at the
  // second show.
  EXPECT_EQ(Prefs().gbInterval->title(), "Slide-Show interval (s.): 5");
  Prefs().close();
  Apply("BUL");
  EXPECT_EQ(Prefs().gbInterval->title(), "Slide-Show interval (s.): 5") << "not before the dialog is shown";
  Prefs().show();
  EXPECT_EQ(Prefs().gbInterval->title(), QString::fromUtf8("Слайд-шоу интервал (сек.): 5"));
  Prefs().close();
}

TEST_F(LanguageDialogsTest, MessagesSpeakTheLanguage) {
  Start();
  const QString folder = QString::fromStdString(pics.Path().string());
  for (const char* code : kCodes) {
    SCOPED_TRACE(code);
    Apply(code);
    // Opened through its menu in each round, because the first click below needs an empty list
    // although the round before added a name.
    app->fmMainForm->Menu("mnu_Convert")->trigger();
    auto* dst = Convert().findChild<QListWidget*>("DstList");
    ASSERT_NE(dst, nullptr);
    // Nothing to convert: the completion sentence in the language.
    dialogs.messages.clear();
    Convert().btConvertClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], Tr(TText::Msg_ConvertDone, code).arg("0", folder, ""));
    // A name to convert and no format chosen.
    dst->addItem("a.bmp");
    dialogs.errors.clear();
    Convert().btConvertClick();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], Tr(TText::Msg_ConvertNoFormat, code));
    Convert().close();
    // A size that is no number.
    dialogs.messages.clear();
    // The messages are cleared before this click, so the single message expected below also means
    // that choosing the custom size reports nothing by itself.
    Prefs().rbCustom->click();
    Prefs().edWidth->setText("q");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], Tr(TText::Options_InvalidIntegerMessage, code));
    // Puts a number back for the next round. QLineEdit signals no change when it is given the text
    // it already has, so a second "q" over the first would go unnoticed.
    Prefs().edWidth->setText("96");
  }
  EXPECT_EQ(Tr(TText::Msg_ConvertNoFormat, "ENU"), "Choose a format from the list.");
}

// Each window, each preferences page and both converter pages, in each language.
TEST_F(LanguageDialogsTest, NoWindowCutsAText) {
  Start();
  app->Settings.HomePageAddress = kHome;
  app->Settings.SupportAddress = kMail;
  for (const char* code : kCodes) {
    SCOPED_TRACE(code);
    Apply(code);
    // The casts give the list one common type, which the loop over a braced list needs.
    for (QWidget* window : {static_cast<QWidget*>(app->fmImOptions), static_cast<QWidget*>(app->fmChooseDir),
                            static_cast<QWidget*>(&About())}) {
      // Measured only after showing and handling the pending events, when the layouts have given
      // the controls their final sizes.
      window->show();
      QApplication::processEvents();
      test::ExpectNothingClipped(window, std::string(code) + " " + window->objectName().toStdString());
      window->close();
    }
    Prefs().show();
    for (int node : {0, 2, 3, 4, 5}) {
      Prefs().SelectPage(node);
      QApplication::processEvents();
      test::ExpectNothingClipped(&Prefs(), std::string(code) + " preferences, node " + std::to_string(node));
    }
    // The page tree shows its longest node whole.
    EXPECT_LE(TreeContentWidth(Prefs().tvPreferences), Prefs().tvPreferences->viewport()->width());
    Prefs().SelectPage(0);
    Prefs().close();
    app->fmMainForm->Menu("mnu_Convert")->trigger();
    QApplication::processEvents();
    test::ExpectNothingClipped(&Convert(), std::string(code) + " converter, first page");
    auto* options = Convert().findChild<QGroupBox*>("gbOptions");
    // The timer's step is called directly instead of waiting for it. The limit of 100 makes a page
    // that never appears fail at the next assertion and not loop forever.
    for (int step = 0; step < 100 && !options->isVisible(); ++step) Convert().Timer1Timer();
    ASSERT_TRUE(options->isVisible());
    // Shown by hand, so that they take their place on the page and their texts are measured with
    // the others.
    for (const char* name : {"Label3", "Label5", "ProgressBar1"}) Convert().findChild<QWidget*>(name)->show();
    QApplication::processEvents();
    test::ExpectNothingClipped(&Convert(), std::string(code) + " converter, options page");
    Convert().close();
  }
}

}  // namespace
}  // namespace velmora
