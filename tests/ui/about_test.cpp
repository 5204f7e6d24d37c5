/*
 * Tests the about dialog inside a complete application that runs on a private configuration
 * folder. The fixture points the environment and the working folder there, Start builds the
 * application with scripted dialogs, and the tests read the widgets of Form7. Expected figures
 * come from separate readers of /proc/meminfo and CMakeLists.txt. To change or inspect stored
 * settings, the main form is closed and the application destroyed before the registry hive is
 * opened, so the two do not work on the settings at the same time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrlQuery>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "app/ULoad.h"
#include "platform/memory_status.h"
#include "platform/qt/dialogs.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UAbout.h"
#include "ui/UBrowser.h"

namespace velmora {
namespace {

// MemTotal of /proc/meminfo in kB, and the per cent in use, read here on their own.
struct TMeminfo {
  long long totalKb = 0, availableKb = 0;
  // Adding half the total rounds to nearest: 1000 kB with 334 available gives (66600 + 500) / 1000
  // = 67. totalKb must not be 0, so callers check it first.
  int Load() const { return int(((totalKb - availableKb) * 100 + totalKb / 2) / totalKb); }
};
TMeminfo ReadMeminfo() {
  std::ifstream in("/proc/meminfo");
  TMeminfo m;
  std::string key;
  long long value = 0;
  std::string unit;
  // Takes the name and number of a line; the getline then discards the rest, which is the unit or
  // nothing. Names that never turn up leave their field at 0.
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemTotal:") m.totalKb = value;
    if (key == "MemAvailable:") m.availableKb = value;
  }
  return m;
}

// 1234567 -> "1,234,567" with the locale's separator.
QString Grouped(long long value) {
  const QString digits = QString::number(value);
  const QString separator = QLocale::system().groupSeparator();
  QString out;
  for (int i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits left are a multiple of three: in 1234567 before index 1
    // (6 left) and index 4 (3 left). The i > 0 test keeps 123456 from starting with one. The value
    // must not be negative, as the sign would be counted as a digit.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// Reads the version from the build script, so the expectation follows a version change by itself.
// An unreadable file or a missing project line gives an empty string.
std::string ProjectVersion() {
  std::ifstream in(VELMORA_SOURCE_DIR "/CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::smatch m;
  // The match results point into this string, so it has to be a named variable that outlives them.
  const std::string s = text.str();
  return std::regex_search(s, m, std::regex(R"(project\(velmora VERSION ([0-9.]+))")) ? m[1].str() : "";
}

class AboutTest : public ::testing::Test {
 protected:
  // The variables and working folder must be in place before Start, which is when the application
  // looks for its configuration.
  void SetUp() override {
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (config.Path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(config.Path().string()));
  }
  // The application goes first, while its folder and environment still exist. The bitmap temp
  // folder is set through a static call and would otherwise carry over into the next test. The
  // working folder is restored before `config` is destroyed and deletes the directory.
  void TearDown() override {
    app.reset();
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    for (const char* name : {"VELMORA_CONFIG_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
  }
  // With `values`, a plain start comes first so that the preferences key exists. That application
  // is then closed and destroyed, the callback edits the key, and the real start below reads the
  // result. The hive and registry objects leave scope before it.
  void Start(const std::function<void(TRegistry&)>& values = {}) {
    if (values) {
      Start();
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
    // Replaced before Start, so a request to quit does nothing to the test process.
    app->quit = [] {};
    app->Start();
  }
  // Valid only between Start and the reset of `app`; a reference kept across a restart would
  // dangle.
  TForm7& About() { return *app->Form7; }

  test::TempDir config;
  QString savedCwd;
  ScriptedDialogs dialogs;
  // Declared last and so destroyed first, before the dialogs and the folder it works with.
  std::unique_ptr<TApplication> app;
};

TEST_F(AboutTest, MemoryLinesShowTheMachinesFigures) {
  Start();
  // Memory use changes while the test runs, so readings on both sides of the showing bracket the
  // dialog's own. The checks allow one per cent more either way; the total is fixed and compared
  // exactly.
  const TMeminfo before = ReadMeminfo();
  About().show();
  const TMeminfo after = ReadMeminfo();
  About().close();
  ASSERT_GT(before.totalKb, 0);
  EXPECT_EQ(About().lbMemory->text(), "Total physical memory: " + Grouped(before.totalKb) + " KB");
  const QString load = About().lbFree->text();
  ASSERT_TRUE(load.startsWith("Occupied: ") && load.endsWith(" %")) << load.toStdString();
  // "Occupied: " has 10 characters and " %" has 2, so "Occupied: 37 %" (14) leaves 2 characters
  // from position 10: 37.
  const int shown = load.mid(10, load.size() - 12).toInt();
  EXPECT_GE(shown, std::min(before.Load(), after.Load()) - 1);
  EXPECT_LE(shown, std::max(before.Load(), after.Load()) + 1);
  // Refreshed on every showing.
  About().lbMemory->setText("stale");
  About().show();
  About().close();
  EXPECT_NE(About().lbMemory->text(), "stale");
}

// Fixed texts replace the real /proc/meminfo, so exact results can be expected. The second case
// has 740 of 2000 kB in use, 37 %. Text without known names must give zeros rather than divide by
// a zero total.
TEST_F(AboutTest, MemoryFiguresAndTheirFormat) {
  struct Case {
    const char* meminfo;
    long long totalKb;
    int load;
  } cases[] = {
      {"MemTotal:        1048576 kB\nMemFree:  1 kB\nMemAvailable:     0 kB\n", 1048576, 100},
      {"MemTotal:  2000 kB\nMemAvailable:  1260 kB\n", 2000, 37},
      {"MemTotal:  999 kB\nMemAvailable:  999 kB\n", 999, 0},
      {"Garbage\n", 0, 0},
  };
  Start();
  for (const Case& c : cases) {
    const TMemoryStatus status = MemoryStatusFromMeminfo(c.meminfo);
    // The status holds bytes while the file and the label use kilobytes.
    EXPECT_EQ(status.TotalPhysical, c.totalKb * 1024) << c.meminfo;
    EXPECT_EQ(status.MemoryLoad, c.load) << c.meminfo;
    About().FillMemoryLines(status);
    EXPECT_EQ(About().lbMemory->text(), "Total physical memory: " + Grouped(c.totalKb) + " KB") << c.meminfo;
    EXPECT_EQ(About().lbFree->text(), QString("Occupied: %1 %").arg(c.load)) << c.meminfo;
  }
}

TEST_F(AboutTest, TextsVersionAndLanguages) {
  struct Case {
    const char* language;
    const char* title, *version, *memoStart, *memoPart, *total;
  } cases[] = {
      {"ENU", "About - Velmora Picture Viewer", "Velmora Picture Viewer v2.70a - September 21, 2004",
       "English interface", "Velmora Picture Viewer intended to view different graphical formats.",
       "Total physical memory: "},
      {"RUS", "О программе - Velmora Picture Viewer", "Velmora Picture Viewer v2.70a - 21 Сентября 2004",
       "Русский интерфейс",
       "Программа Velmora Picture Viewer предназначена для просмотра графических изображений разных форматов.",
       "Всего физической памяти: "},
  };
  const std::string version = ProjectVersion();
  // An empty version would be contained in any label text and make the check below meaningless.
  ASSERT_FALSE(version.empty());
  for (const Case& c : cases) {
    Start([&c](TRegistry& reg) { reg.WriteString("Language", c.language); });
    EXPECT_EQ(About().windowTitle(), QString::fromUtf8(c.title)) << c.language;
    EXPECT_EQ(About().Label1->text(), QString::fromUtf8(c.version)) << c.language;
    EXPECT_TRUE(About().lbBuildVersion->text().contains(QString::fromStdString(version)))
        << About().lbBuildVersion->text().toStdString();
    const QString memo = About().Memo1->toPlainText();
    EXPECT_TRUE(memo.startsWith(QString::fromUtf8(c.memoStart))) << memo.toStdString();
    // The two line breaks require the description to start a paragraph of its own after an empty
    // line.
    EXPECT_TRUE(memo.contains("\n\n" + QString::fromUtf8(c.memoPart))) << memo.toStdString();
    EXPECT_EQ(About().MemoryTotalCaption, QString::fromUtf8(c.total));
    app->fmMainForm->close();
    app.reset();
    // Removes the stored settings, once the application is gone, so the next language begins from
    // a first start.
    std::filesystem::remove(config.Path() / "user.reg");
  }
}

// No texts exist for "XX", so the labels keep what the form was built with. The memory lines then
// have no caption, only the figure and unit: 4096 bytes show as "4 KB".
TEST_F(AboutTest, AnUnknownLanguageKeepsThePlaceholders) {
  Start([](TRegistry& reg) { reg.WriteString("Language", "XX"); });
  EXPECT_EQ(About().Label1->text(), QString::fromUtf8("Версия и дата"));
  EXPECT_EQ(About().Label6->text(), QString::fromUtf8("Копирайты"));
  EXPECT_EQ(About().Memo1->toPlainText(), QString::fromUtf8("Описание"));
  TMemoryStatus status;
  status.TotalPhysical = 4096;
  status.MemoryLoad = 100;
  About().FillMemoryLines(status);
  EXPECT_EQ(About().lbMemory->text(), "4 KB");
  EXPECT_EQ(About().lbFree->text(), "100 %");
}

TEST_F(AboutTest, LinksShowOnlyWhenTheirSettingsNameThem) {
  Start();
  // isHidden looks at the label's own state. isVisible would be false here for any label, because
  // the form has not been shown.
  EXPECT_TRUE(About().Label12->isHidden());
  EXPECT_TRUE(About().Label2->isHidden());
  app->fmMainForm->close();
  app.reset();
  Start([](TRegistry& reg) {
    reg.WriteString("HomePage", "https://pictures.test/velmora");
    reg.WriteString("SupportMail", "help@pictures.test");
  });
  EXPECT_FALSE(About().Label12->isHidden());
  EXPECT_FALSE(About().Label2->isHidden());
  EXPECT_EQ(About().Label12->text(), "https://pictures.test/velmora - Home Page");
  EXPECT_EQ(About().Label2->text(), "help@pictures.test - Feedback and Support");
  QTest::mouseClick(About().Label12, Qt::LeftButton);
  QTest::mouseClick(About().Label2, Qt::LeftButton);
  // The scripted dialogs record the addresses in click order. The assertion stops the test before
  // the indexing below if one is missing.
  ASSERT_EQ(dialogs.urls.size(), 2u);
  EXPECT_EQ(dialogs.urls[0], QUrl("https://pictures.test/velmora"));
  EXPECT_EQ(dialogs.urls[1].scheme(), "mailto");
  EXPECT_EQ(dialogs.urls[1].path(), "help@pictures.test");
  // The subject is percent-encoded inside the mail address, so it is fully decoded before
  // comparing; the quotation marks are part of it.
  EXPECT_EQ(QUrlQuery(dialogs.urls[1]).queryItemValue("subject", QUrl::FullyDecoded), "\"Velmora Picture Viewer\"");
  // The program never writes them: a site's values stay as they were put there.
  app->fmMainForm->close();
  app.reset();
  TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, true);
  hive.Load();
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
  EXPECT_EQ(reg.ReadString("HomePage"), "https://pictures.test/velmora");
}

// Tests that the values are absent, not just empty: a first start that wrote empty strings would
// fail here.
TEST_F(AboutTest, FirstStartStoresNoLinks) {
  Start();
  app->fmMainForm->close();
  app.reset();
  TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, true);
  hive.Load();
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey(kPreferencesKey, false));
  EXPECT_FALSE(reg.ValueExists("HomePage"));
  EXPECT_FALSE(reg.ValueExists("SupportMail"));
}

}  // namespace
}  // namespace velmora
