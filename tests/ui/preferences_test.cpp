/*
 * Drives the preferences dialog inside a complete application and checks the stages of a choice:
 * what a control writes into the settings as it changes, what waits for Ok, and what the next
 * start reads back. The fixture points the configuration variables at a temporary folder, so
 * restarts within a test share one stored state while separate tests do not. Results are read from
 * the settings fields, the picture and thumbnail views, or files on disk. Scripted dialogs collect
 * errors and messages and outlive each application, so their counts add up over restarts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <functional>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "platform/associations.h"
#include "platform/qt/dialogs.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UOptions.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"
#include "view/TThumbnailView.h"

namespace velmora {
namespace {

using S = TAppSettings;

// Saves a picture of one uniform grey, filled row by row because the bitmap hands out its memory
// through ScanLine. A fatal assertion in a helper ends the helper alone; the calling test goes on
// with the failure recorded.
void WriteBmp(const std::string& path, int width, int height) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) std::memset(b.ScanLine(y), 0x80, size_t(b.RowBytes()));
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

// Owns a configuration folder, a picture folder and at most one running application. SetUp does
// not start the program: a test calls Start or StartWith itself, so it can put files in place
// before the program looks for them.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets need a QApplication before the first of them is built. The variables that follow are
    // set ahead of any Start, so that the first run already keeps its files in the temporary
    // folder.
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (config.Path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    // The program is started without arguments, so the picture folder is made the working folder.
    // The old one is remembered because the working folder belongs to the whole process.
    savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
    WriteBmp(pics.File("a.bmp"), 400, 300);
    WriteBmp(pics.File("b.bmp"), 20, 10);
  }
  void TearDown() override {
    // The application goes first, while its folders, variables and dialogs still exist. The
    // working folder is put back before the fixture's members, and with them the picture folder,
    // are destroyed.
    app.reset();
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    for (const char* name : {"VELMORA_CONFIG_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
  }

  void Start() {
    app = std::make_unique<TApplication>(QStringList{}, dialogs);
    // Replaces the program's quit action with nothing, so that closing the main window cannot end
    // the test process; Restart needs it for the next start.
    app->quit = [] {};
    app->Start();
    // Waits for the first picture, so that a test begins with a settled viewer and not in the
    // middle of a load.
    app->Actions->WaitForPicture();
  }
  void Stop() {
    // Closing comes before destroying so that the ordinary way out is taken. The tests of stored
    // choices and of the favourites file depend on what is saved along it.
    app->fmMainForm->close();
    app.reset();
  }
  void Restart() {
    Stop();
    Start();
  }
  // A first start, then `values` written into the preferences key, then a start on them.
  void StartWith(const std::function<void(TRegistry&)>& values) {
    Start();
    Stop();
    // The hive is edited between two runs: the first has left the preferences key for OpenKey to
    // find, and once stopped it can no longer write over the new values. The second run then reads
    // them like any stored settings.
    TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
    hive.Load();
    TRegistry reg(hive);
    ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
    values(reg);
    reg.CloseKey();
    Start();
  }

  TfmPreferences& Prefs() { return *app->fmPreferences; }
  TAppSettings& Settings() { return app->Settings; }
  TPictureView& View() { return *app->Form2->Image1(); }
  TThumbnailView& Thumbs() { return *app->fmMainForm->ThumbView1(); }
  template <class T>
  T* Find(const char* name) {
    T* widget = Prefs().findChild<T*>(name);
    // Not fatal, because gtest allows ASSERT only in functions that return void. Callers that use
    // the pointer more than once assert it themselves.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void Ok() { Prefs().btOk->click(); }
  // Typed over the selected text, one change per character.
  void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    // Typing "150" takes the edit through "1", "15" and "150", so its change handling also meets
    // the unfinished numbers.
    QTest::keyClicks(edit, text);
  }

  // Members are destroyed in reverse order: the application before the dialogs it was given, and
  // both before the folders.
  test::TempDir config, pics;
  QString savedCwd;
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
};

// Check boxes: written the moment they change, or read by Ok alone.
struct TCheckCase {
  const char* control;
  // Pointer to a member, so that one loop can read a different field of the settings for each row
  // of the table.
  bool S::*field;
  // True if the field follows the control without Ok; false if the field must keep its old value
  // until Ok is clicked.
  bool atOnce;
};
const TCheckCase kChecks[] = {
    {"cbAtTop", &S::AtTop, true},
    {"cbFileFormat", &S::ShowFileInfo, true},
    {"cbSave", &S::SavePaths, true},
    {"cbLastPath", &S::StartInLastPath, true},
    {"cbCenter", &S::CenterImage, true},
    {"cbTransNormal", &S::TransitionNormal, true},
    {"cbTransSS", &S::TransitionSlideShow, true},
    {"cbSoftShadow", &S::ThumbSoftShadow, true},
    {"cbDelayFilter", &S::DelayFilter, false},
    {"cbFit", &S::AutoFit, false},
    {"cbExifRotate", &S::ExifAutoRotate, false},
    {"cbColorManagement", &S::ColorManagement, false},
};

// Track bars and lists: the position or entry index goes into the field.
struct TNumberCase {
  const char* control;
  int S::*field;
  // Must differ from the field's value at a first start, or the row would prove nothing; the test
  // asserts this.
  int value;
  bool atOnce;
};
const TNumberCase kNumbers[] = {
    {"TrackBar1", &S::SlideInterval, 17, true},
    {"tbZFilter", &S::ZoomFilter, 2, true},
    {"tbThumbFilter", &S::ThumbFilter, 1, true},
    {"tbDurNormal", &S::DurationNormal, 600, true},
    {"tbDurSS", &S::DurationSlideShow, 850, true},
    {"cbBackType", &S::BackgroundType, 3, true},
    {"cbTransNormalStyle", &S::TransStyleNormal, 2, true},
    {"cbTransSSStyle", &S::TransStyleSlideShow, 3, true},
    {"cbBackColor", &S::BackColorIndex, 15, false},
    {"cbGradientColor", &S::GradientColorIndex, 9, false},
};

// Goes through the widget's own setter, so its change signal fires as it would for a user. The
// table mixes sliders and lists, hence the test by type.
void SetNumber(QWidget* control, int value) {
  if (auto* bar = qobject_cast<QSlider*>(control)) bar->setValue(value);
  else if (auto* list = qobject_cast<QComboBox*>(control)) list->setCurrentIndex(value);
}

int NumberOf(QWidget* control) {
  if (auto* bar = qobject_cast<QSlider*>(control)) return bar->value();
  if (auto* list = qobject_cast<QComboBox*>(control)) return list->currentIndex();
  // No row stores a negative value, so a control of another type fails the comparison instead of
  // passing by chance.
  return -1;
}

// Each row is checked three times: the control shows its field, the field follows the change or
// waits, and Ok leaves the new value in it. All rows run in one application, so later rows meet
// the choices Ok has already taken from earlier ones.
TEST_F(PreferencesTest, EveryControlWritesOrIsReadIntoItsField) {
  Start();
  for (const TCheckCase& c : kChecks) {
    QCheckBox* box = Find<QCheckBox>(c.control);
    ASSERT_NE(box, nullptr);
    const bool before = Settings().*c.field;
    ASSERT_EQ(box->isChecked(), before) << c.control << " was filled from its field";
    box->click();
    // For cbFit the field is false before the click, still false after it and true after Ok. A box
    // marked atOnce has changed already at this point.
    EXPECT_EQ(Settings().*c.field, c.atOnce ? !before : before) << c.control;
    Ok();
    EXPECT_EQ(Settings().*c.field, !before) << c.control << " after Ok";
  }
  for (const TNumberCase& c : kNumbers) {
    QWidget* control = Find<QWidget>(c.control);
    ASSERT_NE(control, nullptr);
    const int before = Settings().*c.field;
    ASSERT_EQ(NumberOf(control), before) << c.control << " was filled from its field";
    ASSERT_NE(before, c.value) << c.control;
    SetNumber(control, c.value);
    // TrackBar1 starts at 5 and its field is 17 as soon as the bar moves, while cbBackColor leaves
    // its field alone until Ok and then stores 15.
    EXPECT_EQ(Settings().*c.field, c.atOnce ? c.value : before) << c.control;
    Ok();
    EXPECT_EQ(Settings().*c.field, c.value) << c.control << " after Ok";
  }
  EXPECT_EQ(Find<QLabel>("lbDurNormal")->text(), "600");
  EXPECT_EQ(Find<QLabel>("lbDurSS")->text(), "850");
  Prefs().Edit1->setText("/somewhere/else.pth");
  EXPECT_EQ(Settings().FavoritesFile, "/somewhere/else.pth");
  EXPECT_TRUE(dialogs.errors.empty());
}

// The way back: values stored in the hive must appear in the controls and labels. Several controls
// write their fields as they change, so filling the dialog could also disturb the settings, which
// the last checks rule out.
TEST_F(PreferencesTest, TheControlsShowTheStoredSettings) {
  StartWith([](TRegistry& reg) {
    for (const char* name : {"AtTop", "FileFormat", "SavePaths", "LastPathBool", "Centered", "DelayFilter"})
      reg.WriteBool(name, false);
    for (const char* name : {"TransitionNBool", "TransitionSSBool", "SoftShadow", "AutoFit"}) reg.WriteBool(name, true);
    const std::pair<const char*, int> numbers[] = {
        {"Interval", 12}, {"ZoomFilter", 1}, {"ThumbFilter", 2}, {"DurationNormal", 400}, {"DurationSlideShow", 700},
        {"Background", 4}, {"TransNormal", 1}, {"TransSS", 2}, {"BackColor", 7}, {"GradientColor", 11},
        {"ThumbW", 128}, {"ThumbH", 128}};
    for (const auto& [name, value] : numbers) reg.WriteInteger(name, value);
    reg.WriteString("Path", "/plain/favourites.pth");  // in the clear while SavePaths is off
  });
  ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
  // Compares each box with the loaded field and not with the stored value, so boxes whose keys
  // were not written above are covered too.
  for (const TCheckCase& c : kChecks) EXPECT_EQ(Find<QCheckBox>(c.control)->isChecked(), Settings().*c.field) << c.control;
  const std::pair<const char*, int> shown[] = {
      {"TrackBar1", 12},  {"tbZFilter", 1},          {"tbThumbFilter", 2},  {"tbDurNormal", 400},
      {"tbDurSS", 700},   {"cbBackType", 4},         {"cbTransNormalStyle", 1}, {"cbTransSSStyle", 2},
      {"cbBackColor", 7}, {"cbGradientColor", 11}};
  for (const auto& [name, value] : shown) EXPECT_EQ(NumberOf(Find<QWidget>(name)), value) << name;
  EXPECT_EQ(Find<QLabel>("lbDurNormal")->text(), "400");
  EXPECT_EQ(Find<QLabel>("lbDurSS")->text(), "700");
  EXPECT_EQ(Prefs().Edit1->text(), "/plain/favourites.pth");
  // With SavePaths off the path is shown but cannot be edited.
  EXPECT_FALSE(Prefs().Edit1->isEnabled());
  // 128 x 128 is the size of the big radio button, so that button is chosen and the custom width
  // stays disabled.
  EXPECT_TRUE(Prefs().rbBig->isChecked());
  EXPECT_FALSE(Prefs().edWidth->isEnabled());
  // Filling wrote nothing new: the fields hold what the hive held.
  EXPECT_FALSE(Settings().SavePaths);
  EXPECT_EQ(Settings().SlideInterval, 12);
  EXPECT_EQ(Settings().TransStyleSlideShow, 2);
}

// Changes many controls, checks that the windows have not moved, then clicks Ok and looks for each
// choice in the window it belongs to. Fields written at once are no exception: they too reach the
// windows through Ok.
TEST_F(PreferencesTest, OkPushesTheSettingsIntoTheWindows) {
  Start();
  Prefs().cbAtTop->setChecked(false);
  Prefs().cbSoftShadow->setChecked(true);
  Prefs().tbThumbFilter->setValue(2);
  Prefs().rbBig->click();
  Prefs().TrackBar1->setValue(9);
  Prefs().cbBackType->setCurrentIndex(1);
  Prefs().cbBackColor->setCurrentIndex(15);
  Prefs().cbGradientColor->setCurrentIndex(12);
  Prefs().tbZFilter->setValue(1);
  Prefs().cbDelayFilter->setChecked(false);
  Prefs().cbCenter->setChecked(false);
  Prefs().cbFit->setChecked(true);
  Prefs().cbFileFormat->setChecked(false);
  // Nothing of it reached the windows yet.
  EXPECT_FALSE(Thumbs().SoftShadow());
  EXPECT_EQ(View().BackgroundStyle(), iebsSolid);
  // The interval field already holds 9, yet the timer still runs at the 5 seconds it started with;
  // Ok turns it into 9 x 1000 ms.
  EXPECT_EQ(app->fmMainForm->Timer1().interval(), 5000);
  Ok();
  TfmMainForm& browser = *app->fmMainForm;
  EXPECT_FALSE(browser.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Thumbs().SoftShadow());
  EXPECT_EQ(Thumbs().Filter(), rfHermite);
  EXPECT_EQ(Thumbs().ThumbWidth(), 128);
  EXPECT_EQ(Thumbs().ThumbHeight(), 128);
  EXPECT_EQ(browser.Timer1().interval(), 9000);
  EXPECT_EQ(View().BackgroundStyle(), iebsGradient);
  EXPECT_EQ(View().Background(), ViewerColorList(15));
  EXPECT_EQ(View().GradientEndColor(), ViewerColorList(12));
  EXPECT_EQ(View().ZoomFilter(), rfTriangle);
  EXPECT_FALSE(View().DelayZoomFilter());
  EXPECT_FALSE(View().Center());
  EXPECT_TRUE(View().AutoFit());
  // The menu marks must agree with the view, since the same choices can be seen in both places.
  EXPECT_FALSE(browser.Menu("mnu_CenterImage")->isChecked());
  EXPECT_TRUE(browser.Menu("mnu_AutoZoom")->isChecked());
  EXPECT_EQ(app->Form2->windowTitle(), app->State.ViewerDefaultCaption);
}

TEST_F(PreferencesTest, OkKeepsTheZoom) {
  Start();
  // A precondition: with automatic fitting on, the 250 set below would not be the view's own to
  // keep.
  ASSERT_FALSE(Settings().AutoFit);
  View().SetZoom(250);
  Ok();
  EXPECT_EQ(View().Zoom(), 250);
}

TEST_F(PreferencesTest, UncheckingSaveDisablesThePathAndStopsTheFavouritesFile) {
  // Runs the same steps with saving on and off, so the missing file in the second round is known
  // to come from the check box.
  for (bool keep : {true, false}) {
    Start();
    // Copied, because the settings are gone after Stop. Removing the file makes its existence
    // afterwards depend on this run's exit alone; a file that is not there is no error for remove.
    const std::filesystem::path favourites = Settings().FavoritesFile;
    std::filesystem::remove(favourites);
    app->fmMainForm->cbFavorites()->addItem(QString::fromStdString(pics.Path().string()));
    if (!keep) Prefs().cbSave->click();
    EXPECT_EQ(Prefs().Edit1->isEnabled(), keep);
    Stop();
    EXPECT_EQ(std::filesystem::exists(favourites), keep) << favourites;
    // Drops the stored settings so that the second round also begins from the defaults.
    std::filesystem::remove_all(config.Path() / "user.reg");
  }
}

// The background type goes into its field at once but reaches the view by Ok or by a start.
// Closing the dialog therefore leaves the solid background, and the restart brings the chess
// board.
TEST_F(PreferencesTest, ChessBoardWithoutOkWaitsForTheNextStart) {
  Start();
  Prefs().cbBackType->setCurrentIndex(2);
  Prefs().close();
  EXPECT_EQ(View().BackgroundStyle(), iebsSolid);
  Restart();
  EXPECT_EQ(View().BackgroundStyle(), iebsChessboard);
}

// Both boxes leave their fields alone until Ok, but they part at exit: the unconfirmed fit is
// forgotten, while the delayed filter comes back as it was left in its box.
TEST_F(PreferencesTest, FitAndDelayedFilterWithoutOk) {
  Start();
  ASSERT_FALSE(View().AutoFit());
  ASSERT_TRUE(View().DelayZoomFilter());
  Prefs().cbFit->click();
  Prefs().cbDelayFilter->click();
  Prefs().close();
  EXPECT_FALSE(View().AutoFit());
  EXPECT_TRUE(View().DelayZoomFilter());
  Restart();
  EXPECT_FALSE(View().AutoFit()) << "Auto-zoom is read by Ok alone";
  EXPECT_FALSE(Prefs().cbFit->isChecked());
  EXPECT_FALSE(View().DelayZoomFilter()) << "delayed filtering is saved from its check box";
}

TEST_F(PreferencesTest, ThumbnailSizeFromTheRadioButtons) {
  StartWith([](TRegistry& reg) {
    reg.WriteInteger("ThumbW", 200);
    reg.WriteInteger("ThumbH", 96);
  });
  // 200 x 96 is stored, yet the normal button is chosen, and Ok then makes the size square at 96 x
  // 96.
  EXPECT_TRUE(Prefs().rbNormal->isChecked());
  Ok();
  EXPECT_EQ(Settings().ThumbWidth, 96);
  EXPECT_EQ(Settings().ThumbHeight, 96);
  EXPECT_EQ(Thumbs().ThumbWidth(), 96);

  Prefs().rbCustom->click();
  EXPECT_TRUE(Prefs().edWidth->isEnabled());
  EXPECT_TRUE(Prefs().edHeight->isEnabled());
  TypeInto(Prefs().edWidth, "150");
  TypeInto(Prefs().edHeight, "120");
  EXPECT_EQ(Prefs().tbWidth->value(), 150);
  EXPECT_EQ(Prefs().tbHeight->value(), 120);
  Ok();
  EXPECT_EQ(Thumbs().ThumbWidth(), 150);
  EXPECT_EQ(Thumbs().ThumbHeight(), 120);
  EXPECT_EQ(Settings().ThumbWidth, 150);
  EXPECT_EQ(Settings().ThumbHeight, 120);
  // A custom size comes back as typed.
  Restart();
  EXPECT_TRUE(Prefs().rbCustom->isChecked());
  EXPECT_EQ(Prefs().edWidth->text(), "150");
  EXPECT_EQ(Prefs().edHeight->text(), "120");
  EXPECT_TRUE(dialogs.messages.empty());

  Prefs().tbHeight->setValue(300);
  EXPECT_EQ(Prefs().edHeight->text(), "300");
  // The edit passes through "5", "50" and "500" and the bar stays at 300 throughout, so 50 lies
  // outside its range as well. Numbers out of range bring no message, unlike text that is no
  // number.
  TypeInto(Prefs().edHeight, "500");  // above the range: the bar stays
  EXPECT_EQ(Prefs().tbHeight->value(), 300);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PreferencesTest, ALetterInASizeEditShowsTheMessageOncePerChange) {
  Start();
  Prefs().rbCustom->click();
  Prefs().tbWidth->setValue(140);
  Prefs().edWidth->setFocus();
  // Puts the cursor at the end without selecting, so the letters are added to the number: "140x",
  // then "140xy". Each is one change and brings one message.
  Prefs().edWidth->end(false);
  QTest::keyClick(Prefs().edWidth, Qt::Key_X);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], "You have inputed not valid integer!");
  QTest::keyClick(Prefs().edWidth, Qt::Key_Y);
  EXPECT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(Prefs().tbWidth->value(), 140);
  // Ok with that text: the conversion error, the steps before it done, the rest not, the
  // dialog still open.
  Prefs().tbThumbFilter->setValue(2);
  Prefs().cbSoftShadow->setChecked(true);
  // open() shows the dialog and returns at once, which lets the test click Ok and then check that
  // the dialog has stayed open.
  Prefs().open();
  Ok();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0], "'140xy' is not a valid integer value");
  EXPECT_EQ(Thumbs().Filter(), rfHermite);
  EXPECT_FALSE(Thumbs().SoftShadow());
  EXPECT_TRUE(Prefs().isVisible());
  Prefs().close();
}

TEST_F(PreferencesTest, PagesFollowTheTreeSelectionAndKeys) {
  Start();
  QTreeWidget* tree = Prefs().tvPreferences;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* general = tree->topLevelItem(1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Velmora Picture Viewer");
  EXPECT_EQ(general->text(0), "General");
  EXPECT_TRUE(general->isExpanded());
  ASSERT_EQ(general->childCount(), 4);
  // Both top nodes lead to the general page, the four children to one page each.
  const std::pair<QTreeWidgetItem*, QGroupBox*> pages[] = {
      {general->child(0), Prefs().gbFileTypes}, {general->child(1), Prefs().gbViewer},
      {general->child(2), Prefs().gbTransition}, {general->child(3), Prefs().gbThumbnails},
      {tree->topLevelItem(0), Prefs().gbGeneral}, {general, Prefs().gbGeneral}};
  const char* const texts[] = {"File Types", "Viewer", "Transitions", "Thumbnails"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(general->child(i)->text(0), texts[i]);
  EXPECT_EQ(Prefs().VisiblePage(), Prefs().gbGeneral);
  for (const auto& [item, page] : pages) {
    tree->setCurrentItem(item);
    EXPECT_EQ(Prefs().VisiblePage(), page) << item->text(0).toStdString();
    int visible = 0;
    for (QGroupBox* p : {Prefs().gbGeneral, Prefs().gbFileTypes, Prefs().gbViewer, Prefs().gbTransition,
                         Prefs().gbThumbnails})
      visible += !p->isHidden();
    EXPECT_EQ(visible, 1);
  }
  // A key press shows the page of the node selected at that moment.
  {
    // Keeps the selection change from being reported, so the page stays behind the tree. The block
    // ends before the key press, which must find the signals working again.
    QSignalBlocker quiet(tree);
    tree->setCurrentItem(general->child(1));
  }
  EXPECT_EQ(Prefs().VisiblePage(), Prefs().gbGeneral);
  // No node's text begins with A, so the tree's search by typing leaves the selection on the
  // Viewer node.
  QTest::keyClick(tree, Qt::Key_A);
  EXPECT_EQ(Prefs().VisiblePage(), Prefs().gbViewer);
}

TEST_F(PreferencesTest, AnUnknownLanguageLeavesTheTreeEmpty) {
  // The code in small letters is not taken for "ENU", so this start has no language texts at all.
  StartWith([](TRegistry& reg) { reg.WriteString("Language", "enu"); });
  EXPECT_EQ(Prefs().tvPreferences->topLevelItemCount(), 0);
  EXPECT_EQ(Prefs().VisiblePage(), Prefs().gbGeneral);
  // The design texts stay, placeholders on the thumbnails page.
  EXPECT_EQ(Prefs().rbSmall->text(), "RadioButton1");
  EXPECT_EQ(Prefs().gbThumbnails->title(), "GroupBox1");
  EXPECT_EQ(Prefs().cbAtTop->text(), QString::fromUtf8("Главное окно поверх всех окон"));
  // The interval caption shows the number alone, the size message is empty.
  Prefs().show();
  EXPECT_EQ(Prefs().gbInterval->title(), "5");
  Prefs().close();
  Prefs().rbCustom->click();
  Prefs().edWidth->setText("q");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], "");
}

// Starts in Russian, then switches to English while the dialog exists. List entries are identified
// by index, so the chosen indexes must survive the change of their texts.
TEST_F(PreferencesTest, RussianTextsAndASwitchKeepsTheChoices) {
  StartWith([](TRegistry& reg) {
    reg.WriteString("Language", "RUS");
    reg.WriteInteger("Background", 6);
    reg.WriteInteger("TransSS", 3);
  });
  EXPECT_EQ(Prefs().windowTitle(), QString::fromUtf8("Настройки"));
  EXPECT_EQ(Prefs().cbBackType->itemText(2), QString::fromUtf8("Шахматная доска"));
  EXPECT_EQ(Prefs().cbTransNormalStyle->itemText(3), QString::fromUtf8("Затухание\\появление"));
  EXPECT_EQ(Prefs().tvPreferences->topLevelItem(1)->child(0)->text(0), QString::fromUtf8("Файловые ассоциации"));
  EXPECT_EQ(Prefs().rbCustom->text(), QString::fromUtf8("Свой размер:"));
  EXPECT_EQ(Prefs().btOk->text(), "Ok");
  Prefs().show();
  EXPECT_EQ(Prefs().gbInterval->title(), "Slide-Show interval (s.): 5");
  Prefs().close();
  Prefs().tvPreferences->setCurrentItem(Prefs().tvPreferences->topLevelItem(1)->child(3));
  Prefs().ApplyLanguage("ENU");
  EXPECT_EQ(Prefs().cbBackType->currentIndex(), 6);
  EXPECT_EQ(Prefs().cbTransSSStyle->currentIndex(), 3);
  // These lists write their fields the moment they change, so an index lost during the switch
  // would show up in the settings too.
  EXPECT_EQ(Settings().BackgroundType, 6);
  EXPECT_EQ(Settings().TransStyleSlideShow, 3);
  EXPECT_EQ(Prefs().cbBackType->itemText(2), "Chess board");
  EXPECT_EQ(Prefs().VisiblePage(), Prefs().gbThumbnails) << "the page shown stays";
  EXPECT_EQ(Prefs().tvPreferences->currentItem(), nullptr) << "the selected node is lost";
}

TEST_F(PreferencesTest, TheFileTypesPageRegistersAsItIsClicked) {
  Start();
  QListWidget* list = Prefs().clbFormats;
  ASSERT_EQ(list->count(), kAssociationCount);
  EXPECT_EQ(list->item(0)->text(), "BMP");
  EXPECT_EQ(list->item(32)->text(), "WBMP");
  for (int row = 0; row < kAssociationCount; ++row) ASSERT_FALSE(Prefs().Associations().IsAssociated(row));
  // Setting the mark is enough to register the type; Ok has no part in it.
  list->item(22)->setCheckState(Qt::Checked);
  EXPECT_TRUE(Prefs().Associations().IsAssociated(22));
  Prefs().btnSellectAll->click();
  for (int row = 0; row < kAssociationCount; ++row) {
    EXPECT_EQ(list->item(row)->checkState(), Qt::Checked) << row;
    EXPECT_TRUE(Prefs().Associations().IsAssociated(row)) << row;
  }
  // The next start reads the marks back from the classes hive.
  Restart();
  for (int row = 0; row < kAssociationCount; ++row)
    EXPECT_EQ(Prefs().clbFormats->item(row)->checkState(), Qt::Checked) << row;
  Prefs().btnDesellectAll->click();
  for (int row = 0; row < kAssociationCount; ++row) {
    EXPECT_EQ(Prefs().clbFormats->item(row)->checkState(), Qt::Unchecked) << row;
    EXPECT_FALSE(Prefs().Associations().IsAssociated(row)) << row;
  }
  // With all types released the defaults file remains, holding its section heading and no entry.
  const std::vector<uint8_t> defaults = test::ReadFileBytes(config.Path() / "mimeapps.list");
  EXPECT_EQ(std::string(defaults.begin(), defaults.end()), "[Default Applications]\n");
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PreferencesTest, ADamagedClassesHiveIsSetAsideAndReportedOnce) {
  // Written before the first start, so the program meets the damaged file while loading.
  test::WriteFileBytes(config.Path() / "classes.reg", {'n', 'o', 't', ' ', 'a', ' ', 'h', 'i', 'v', 'e'});
  Start();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("classes.reg")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(std::filesystem::exists(config.Path() / "classes.reg.bad"));
  for (int row = 0; row < kAssociationCount; ++row)
    EXPECT_EQ(Prefs().clbFormats->item(row)->checkState(), Qt::Unchecked) << row;
  Restart();
  // Still the one error from the first start: the damaged file was moved to the .bad name, and the
  // second start did not complain again.
  EXPECT_EQ(dialogs.errors.size(), 1u);
}

}  // namespace
}  // namespace velmora
