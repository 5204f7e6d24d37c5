// The interface languages of the browser and the viewer: their menus, the language menu,
// the run-time texts, the actions' messages and Qt's own texts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "platform/qt/file_operations.h"
#include "platform/registry.h"
#include "ui/UAbout.h"
#include "ui/UOptions.h"
#include "ui/language_walk.h"
#include "ui/shell_list_menus.h"
#include "ui/viewer_fixture.h"

namespace velmora {
namespace {

// The expected texts in this file are UTF-8 literals; this turns them into QString for the
// comparisons.
QString U(const char* s) { return QString::fromUtf8(s); }

// Adds to the viewer fixture a set of pictures, a restart on changed settings and one check for
// both windows. Restart keeps the stored settings, so a test can see what outlives the program.
class LanguageMenusTest : public test::ViewerFixture {
 protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    WriteThreePictures();
  }
  void TearDown() override {
    // Translations are installed for the whole process and would outlive the program object that
    // the base class takes down next.
    InstallQtTranslations(TLanguage::English);  // later tests meet Qt's own English
    ViewerFixture::TearDown();
  }
  // A first start, then `values` written into the preferences key before the next start.
  void StartWith(const std::function<void(TRegistry&)>& values) {
    // The first start creates the preferences key, which OpenKey, called with false, has to find.
    // The value is written between the two runs because closing the program stores its own
    // settings, which would replace a value written earlier.
    Start();
    Restart([&] {
      TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
      hive.Load();
      TRegistry reg(hive);
      // A failed assertion leaves only this lambda: Restart still goes on to start the program, on
      // unchanged settings.
      ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
      values(reg);
      reg.CloseKey();
      // Saved before the lambda ends, since the next Start follows at once and has to find the
      // value on disk.
      hive.Save();
    });
  }
  // Closes the program as a user does (the settings are written), then starts it again.
  void Restart(const std::function<void()>& between = {}) {
    // Closing comes before destroying, because it is the close that stores the settings. The step
    // in between runs while no program exists, and an empty function is skipped.
    Browser().close();
    app.reset();
    if (between) between();
    Start();
  }
  void ExpectBrowserAndViewer(const std::string& code) {
    // The browser's actions are spread over two tables, its own and that of the shell menus, while
    // the viewer has one. Passing both tables brings the shell menus into the same check.
    test::ExpectWindowTexts({&Browser(), {BrowserCaptions()}, {&Browser().Table(), &Browser().ShellMenus()->Table()}},
                            code);
    test::ExpectWindowTexts({&Viewer(), {ViewerCaptions()}, {&Viewer().Table()}}, code);
  }
  QString MenuTitle(const char* name) { return Browser().Menu(name)->text(); }
};

// The menu titles and the viewer's default caption as the Part gives them, in each language.
TEST_F(LanguageMenusTest, EachLanguageItemSetsEveryMenuOfBothWindows) {
  // Russian comes first because a fresh start is already in English, so each of the three items
  // has a real change to make. The last one also shows that English returns after another
  // language.
  const struct {
    const char* item;
    const char* code;
    const char *file, *view, *tools, *effects, *language, *help, *viewerCaption;
  } cases[] = {
      {"mnu_Russian", "RUS", "Файл", "Вид", "Сервис", "Эффекты", "Язык", "Помощь", "Просмотр"},
      {"mnu_Bulgarian", "BUL", "Файл", "Преглед", "Услуги", "Ефекти", "Език", "Помощ", "Разглеждане"},
      {"mnu_English", "ENU", "File", "View", "&Tools", "&Effects", "Language", "Help", "Viewer"},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Goes through the menu item itself, so storing the setting and renaming both windows are
    // tested as one step, without calling ApplyLanguage directly.
    Trigger(c.item);
    EXPECT_EQ(app->Settings.Language, c.code);
    ExpectBrowserAndViewer(c.code);
    EXPECT_EQ(MenuTitle("mnu_File"), U(c.file));
    EXPECT_EQ(MenuTitle("mnu_View"), U(c.view));
    EXPECT_EQ(MenuTitle("mnu_Service"), U(c.tools));
    EXPECT_EQ(MenuTitle("mnu_Effects"), U(c.effects));
    EXPECT_EQ(MenuTitle("mnu_Language"), U(c.language));
    EXPECT_EQ(MenuTitle("mnu_Help"), U(c.help));
    EXPECT_EQ(app->State.ViewerDefaultCaption, U(c.viewerCaption));
    // the language items name their language in that language, whatever is chosen
    EXPECT_EQ(Browser().Menu("mnu_Russian")->text(), U("Русский (RUS)"));
    EXPECT_EQ(Browser().Menu("mnu_English")->text(), "English (USA)");
    EXPECT_EQ(Browser().Menu("mnu_Bulgarian")->text(), U("Български (BUL)"));
    // the viewer's effect items take the browser's entries; the screen sizes and "HSV..." stay
    EXPECT_EQ(Viewer().Menu("mnu_FlipHorizontal1")->text(), Browser().Menu("mnu_FlipHorizontal")->text());
    // A menu text may carry its shortcut after a tab. The section keeps what stands before the
    // first tab, or the whole text when there is none.
    EXPECT_EQ(Browser().Menu("N640x4802")->text().section('\t', 0, 0), "640x480");
    EXPECT_EQ(Viewer().Menu("mnu_HSV1")->text(), "HSV...");
    // The same Russian word is expected in all three rounds, so this item keeps its design text
    // whatever language is chosen.
    EXPECT_EQ(Browser().Menu("N2")->text().section('\t', 0, 0), U("Перейти"));
  }
}

TEST_F(LanguageMenusTest, TheLanguageMenuSitsBetweenEffectsAndHelpAndChecksNothing) {
  Start();
  QStringList order;
  for (QAction* a : Browser().menuBar()->actions()) order << a->objectName();
  // Compared by object names, which do not depend on the language, so only the order is tested
  // here.
  EXPECT_EQ(order, QStringList({"mnu_File", "mnu_View", "mnu_Service", "mnu_Effects", "mnu_Language", "mnu_Help"}));
  QMenu* menu = Browser().Menu("mnu_Language")->menu();
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* a : menu->actions()) items << a->objectName();
  EXPECT_EQ(items, QStringList({"mnu_Russian", "mnu_English", "mnu_Bulgarian"}));
  // A language is chosen first, so the check also covers the moment after a choice, when a mark
  // would be expected if the menu had one.
  Trigger("mnu_Bulgarian");
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->isCheckable()) << a->objectName().toStdString();
}

TEST_F(LanguageMenusTest, FirstStartIsEnglishAndRussianSwitchesEverythingAtOnceAndSurvivesARestart) {
  Start();
  EXPECT_EQ(app->Settings.Language, "ENU");
  ExpectBrowserAndViewer("ENU");
  EXPECT_EQ(Browser().Menu("mnu_Open")->text().section('\t', 0, 0), "&Open...");
  // Kept from before the switch, to show below that the switch leaves the browser's own caption
  // alone.
  const QString browserCaption = Browser().windowTitle();

  Trigger("mnu_Russian");
  ExpectBrowserAndViewer("RUS");
  // the other windows and the stored texts at once too
  EXPECT_EQ(app->fmPreferences->windowTitle(), U("Настройки"));
  EXPECT_EQ(app->Form7->windowTitle(), U("О программе - Velmora Picture Viewer"));
  EXPECT_EQ(app->Form7->MemoryTotalCaption, U("Всего физической памяти: "));
  EXPECT_EQ(app->State.EndOfFolderQuestion,
            U("Данная папка закончилась.\r\nХотите ли Вы добавить ее адрес к любимым папкам?"));
  EXPECT_EQ(app->fmPreferences->InvalidIntegerMessage, U("Введено неверное число"));
  EXPECT_EQ(Browser().windowTitle(), browserCaption) << "the browser's caption is the setting's";

  // Nothing is applied by hand after this line, so the Russian texts below can only come from the
  // stored setting being read at the start.
  Restart();
  EXPECT_EQ(app->Settings.Language, "RUS");
  ExpectBrowserAndViewer("RUS");
  EXPECT_EQ(Browser().Menu("mnu_Open")->text().section('\t', 0, 0), U("&Открыть..."));
  EXPECT_EQ(app->State.ViewerDefaultCaption, U("Просмотр"));
}

TEST_F(LanguageMenusTest, TheViewerCaptionChangesLanguageOnlyWithTheNextPicture) {
  // With this setting off, the viewer's title is its default caption alone, so it can be compared
  // as a whole.
  StartWith([](TRegistry& reg) { reg.WriteBool("FileFormat", false); });
  ASSERT_EQ(Shown(), "a.bmp");
  EXPECT_EQ(Viewer().windowTitle(), "Viewer");
  Trigger("mnu_Bulgarian");
  EXPECT_EQ(app->State.ViewerDefaultCaption, U("Разглеждане"));
  EXPECT_EQ(Viewer().windowTitle(), "Viewer");
  // Moving to the next picture is what writes the title again. Until then the stored default
  // caption and the visible title are in different languages.
  Actions().NextPicture();
  ASSERT_EQ(Shown(), "b.bmp");
  EXPECT_EQ(Viewer().windowTitle(), U("Разглеждане"));
}

TEST_F(LanguageMenusTest, ACodeThatIsNoLanguageLeavesTheDesignTexts) {
  StartWith([](TRegistry& reg) { reg.WriteString("Language", "enu"); });
  // Goes by the table's rows, so a new row is covered without a change here. The action's text is
  // cut at the tab, because the table's caption is compared without the shortcut.
  auto expectDesign = [](const TActionTable& table) {
    for (const TActionRow* row : table.Rows()) {
      QAction* action = table.Action(row->name);
      if (!action) continue;  // a toolbar button
      EXPECT_EQ(action->text().section('\t', 0, 0), table.Caption(row->name, "")) << row->name;
    }
  };
  expectDesign(Browser().Table());
  expectDesign(Browser().ShellMenus()->Table());
  expectDesign(Viewer().Table());
  // the design captions are the Russian ones, the viewer's own where they differ
  EXPECT_EQ(Browser().Menu("mnu_Open")->text().section('\t', 0, 0), U("&Открыть..."));
  // The viewer's design text for this item is English although most design texts checked here are
  // Russian, so the two windows cannot share one set of design captions.
  EXPECT_EQ(Viewer().Menu("mnu_Undo1")->text().section('\t', 0, 0), "Undo");
  EXPECT_EQ(Viewer().Menu("mnu_Edge1")->text(), U("Углы"));
  EXPECT_EQ(app->State.ViewerDefaultCaption, U("Просмотр"));
  EXPECT_EQ(app->State.EndOfFolderQuestion,
            U("Данная папка закончилась.\r\nХотите ли Вы добавить ее адрес к любимым папкам?"));

  // the go-to failure as designed, in Russian; the other messages as designed, in English
  Browser().cbFavorites()->setEditText(Path("no-such-folder"));
  Actions().GoToAddress();
  Browser().SetListSelectedIndex(0);
  Actions().ShellDeletePermanently();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], U("Невозможно выполнить переход!"));
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], "Delete \"a.bmp\" permanently? This cannot be undone.");

  // ... and a later unknown code changes nothing either
  Trigger("mnu_English");
  // Called directly, because the menu offers only real languages. English was chosen just before,
  // and a code that fell back to the design texts would turn the menus Russian here.
  Actions().ApplyLanguage("enu");
  Actions().ApplyLanguage("");
  ExpectBrowserAndViewer("ENU");
  EXPECT_EQ(app->State.ViewerDefaultCaption, "Viewer");
}

// Texts the Part leaves Russian for every user follow the interface language, and so do
// the actions' own messages and properties lines.
TEST_F(LanguageMenusTest, MessagesAndPropertiesFollowTheLanguage) {
  const struct {
    const char* item;
    // The tree's error keeps its %1, which is filled with the full path when it is compared; the
    // deletion question already names the file.
    const char *goTo, *deleteQuestion, *sizeLabel, *endOfFolder, *treeError;
  } cases[] = {
      {"mnu_English", "Cannot go to this address!", "Delete \"a.bmp\" permanently? This cannot be undone.", "Size",
       "Current folder ends.\r\nDo you want to add the folder to the favourites?", "Folder \"%1\" does not exist"},
      {"mnu_Russian", "Невозможно выполнить переход!", "Удалить \"a.bmp\" навсегда? Это действие нельзя отменить.",
       "Размер", "Данная папка закончилась.\r\nХотите ли Вы добавить ее адрес к любимым папкам?",
       "Папка \"%1\" не существует"},
      {"mnu_Bulgarian", "Преходът не може да бъде изпълнен!",
       "Да бъде ли изтрит файлът \"a.bmp\" завинаги? Това не може да бъде отменено.", "Размер",
       "Папката е приключена.\r\nИскате ли да я добавите при избраните?", "Папката \"%1\" не съществува"},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Trigger(c.item);
    // The lists collect over all rounds, so they are emptied to let the counts and indexes below
    // start from zero.
    dialogs.messages.clear();
    dialogs.questions.clear();
    dialogs.properties.clear();
    Browser().cbFavorites()->setEditText(Path("no-such-folder"));
    Actions().GoToAddress();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], U(c.goTo));
    // the address bar popup's "go to" reports the tree's own error
    dialogs.errors.clear();
    // Run through the program, and the error arrives in the errors list, whereas GoToAddress above
    // reports the same missing folder as a message with other words.
    app->Run([this] { Actions().GoToComboText(); });
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], U(c.treeError).arg(Path("no-such-folder")));

    Browser().SetListSelectedIndex(0);
    Actions().ShellDeletePermanently();  // answered "no"
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], U(c.deleteQuestion));
    // More than a check of the answer: the next round selects and asks about the same file, so it
    // has to be still there.
    EXPECT_TRUE(QFile::exists(Path("a.bmp")));

    Actions().ShellFileProperties();
    ASSERT_EQ(dialogs.properties.size(), 1u);
    // The third line is read next, so at least three must exist; the assertion stops the test
    // before an index past the end.
    ASSERT_GE(dialogs.properties[0].second.size(), 3u);
    EXPECT_EQ(dialogs.properties[0].second[2].first, U(c.sizeLabel));
    // The dialogs object keeps its own copy of the code, which has to follow each switch for its
    // own texts to match.
    EXPECT_EQ(dialogs.Language, app->Settings.Language);

    // the thumbnail view's end-of-folder question too
    Trigger("mnu_TurnThumb");
    // From index 1, starting the slide show and one tick are enough to reach the end of the
    // folder. Its question is the second of the round, after the one about deleting, hence index 1
    // in the check.
    Browser().SetThumbSelectedIndex(1);
    Actions().ToggleSlideShow();
    Actions().SlideShowTick();
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(dialogs.questions[1], U(c.endOfFolder));
    Actions().ToggleSlideShow();  // paused -> running
    Actions().ToggleSlideShow();  // -> off
    // The next round selects from the list again, and the two toggles before this line have left
    // the slide show off, so its first toggle starts it anew.
    Trigger("mnu_TurnList");
  }
}

// The reasons a file operation gives of its own are translated; the system's are not.
TEST_F(LanguageMenusTest, FileOperationReasonsOfOurOwnFollowTheLanguage) {
  // The program is not started here: the error object itself carries the path and the reason, and
  // the language is given with each request.
  const TFileError missing = MoveToTrash(Path("no-such.bmp"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.reason, "no such file");
  EXPECT_EQ(missing.Reason("RUS"), U("файл не существует"));
  EXPECT_EQ(missing.Reason("BUL"), U("няма такъв файл"));
  // For a code that is no language the reason stays as it was stored, in English.
  EXPECT_EQ(missing.Reason("enu"), "no such file");
  // The full text is the path, a colon and the translated reason.
  EXPECT_EQ(missing.Text("BUL"), Path("no-such.bmp") + U(": няма такъв файл"));
  const TFileError system = MoveFileSafely(Path("no-such.bmp"), Path("x.bmp"));
  ASSERT_FALSE(system.ok());
  // A reason that came from the system has no entry to translate, so it is returned unchanged even
  // for Russian.
  EXPECT_EQ(system.Reason("RUS"), system.reason);
}

// The real name-conflict question, answered by clicking its "skip" button.
TEST_F(LanguageMenusTest, TheNameConflictQuestionSpeaksTheDialogsLanguage) {
  QtDialogs real;
  const struct {
    const char* code;
    const char *question, *replace, *keepBoth, *skip, *forAll;
  } cases[] = {
      {"", "A file named \"a.bmp\" already exists in the folder.", "&Replace", "&Keep both", "&Skip",
       "Do the same for the other files"},
      {"RUS", "Файл с именем \"a.bmp\" уже есть в папке.", "&Заменить", "&Оставить оба", "&Пропустить",
       "Сделать то же для остальных файлов"},
      {"BUL", "В папката вече има файл с име \"a.bmp\".", "&Замени", "Запази &двата", "&Пропусни",
       "Същото и за останалите файлове"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    real.Language = c.code;
    QStringList shown;
    QString text, check;
    // Queued before the question is asked, because that call blocks until the box is answered. The
    // timer fires inside the box's own event loop, where the box is the active modal widget.
    // Capturing by reference works because the locals outlive the call.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      // The texts are copied out before the click, since the box is closed by it and cannot be
      // asked afterwards.
      text = box->text();
      for (QAbstractButton* b : box->buttons()) shown << b->text();
      check = box->checkBox() ? box->checkBox()->text() : QString();
      // The button is found by its expected text, so a wrong "skip" text means nothing is clicked
      // and the box stays open.
      for (QAbstractButton* b : box->buttons())
        if (b->text() == U(c.skip)) b->click();
    });
    const TConflictAnswer answer = real.AskNameConflict(nullptr, "a.bmp");
    EXPECT_EQ(answer.choice, TNameConflict::Skip);
    EXPECT_EQ(text, U(c.question));
    // Looked up anywhere in the list, because the order of a message box's buttons depends on the
    // platform's style.
    EXPECT_TRUE(shown.contains(U(c.replace))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(U(c.keepBoth))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(U(c.skip))) << shown.join('|').toStdString();
    EXPECT_EQ(check, U(c.forAll));
  }
}

// Qt's own texts (standard buttons here) follow the language when its translation is present.
TEST_F(LanguageMenusTest, QtsOwnButtonsFollowTheLanguage) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Both files are needed, so a single missing one skips the whole test, before the program is
  // started.
  for (const char* file : {"qtbase_ru.qm", "qtbase_bg.qm"})
    if (!QFile::exists(folder + "/" + file))
      GTEST_SKIP() << file << " is not in " << folder.toStdString() << " (Debian package qt6-translations-l10n)";
  Start();
  // A new box for each check, because a standard button takes its text when it is created. The box
  // is never shown; reading the button is enough.
  auto cancelText = [] {
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text();
  };
  Trigger("mnu_Russian");
  EXPECT_EQ(cancelText(), U("Отмена"));
  Trigger("mnu_Bulgarian");
  EXPECT_EQ(cancelText(), U("Отказ"));
  // Returning to English also shows that the translation installed before it is taken out again.
  Trigger("mnu_English");
  EXPECT_EQ(cancelText(), "Cancel");
}

}  // namespace
}  // namespace velmora
