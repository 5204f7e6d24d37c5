/*
 * Checks how settings travel between the registry hive on disk, the settings record and the
 * windows, for which a fake host stands in. A simulated program start loads the hive, writes the
 * defaults when no marker is present, then reads the browser bounds and the other values; a save
 * takes window state from the host and the rest from the record. Tests that span several starts
 * end one hive object before making the next, so what passes between them goes through the file.
 * The last tests run the whole application over a hive that lacks a bounds value, and the path
 * scrambler by itself.
 */
#include "app/UConfig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/UCrypt.h"
#include "app/ULoad.h"
#include "platform/qt/dialogs.h"
#include "raster/iebitmap.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"

namespace velmora {
namespace {

// Stands for the windows: the values the store reads and what it writes into them.
class FakeHost : public TSettingsHost {
 public:
  std::string SelectedTreePath() const override { return treePath; }
  std::string BrowserCaptionText() const override { return caption; }
  void SetBrowserCaptionText(const std::string& c) override { caption = c; }
  TBounds BrowserBounds() const override { return browser; }
  TBounds ViewerBounds() const override { return viewer; }
  TBounds ToolsBounds() const override { return tools; }
  bool NavPanelsChecked() const override { return nav; }
  bool FavPanelChecked() const override { return fav; }
  bool AtTopChecked() const override { return atTop; }
  bool DelayFilterChecked() const override { return delayFilter; }
  int TransNormalSelected() const override { return transNormal; }
  int TransSlideShowSelected() const override { return transSS; }
  std::vector<std::string> Favorites() const override { return favorites; }
  void SetFavorites(const std::vector<std::string>& items) override { favorites = items; }

  std::string treePath = "/home/user/Pictures";
  std::string caption;
  // Each is top, left, width, height: the save test expects MTop 10, MLeft 20, MWidth 300 and
  // MHeight 700 from the first. Of the tools window only the first two are stored, as ITop and
  // ILeft.
  TBounds browser{10, 20, 300, 700}, viewer{1, 2, 800, 600}, tools{30, 15, 86, 300};
  bool nav = true, fav = true, atTop = true, delayFilter = true;
  int transNormal = 0, transSS = 0;
  std::vector<std::string> favorites;
};

// Binary, so the line ends of the favourites file reach the comparison as they are. A file that
// cannot be opened gives an empty text too, so a test that expects an empty file has to check that
// it exists.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Value names of the preferences key in file order.
std::vector<std::string> ValueNames(TRegistryHive& hive) {
  std::vector<std::string> names;
  if (TRegKey* key = hive.FindKey(kPreferencesKey)) {
    for (const TRegValue& v : key->values) names.push_back(v.name);
  }
  return names;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VELMORA_CONFIG_HOME", dir.Path().c_str(), 1);
    hivePath = dir.File("user.reg");
  }
  void TearDown() override { ::unsetenv("VELMORA_CONFIG_HOME"); }

  // A program start: load the hive, write the defaults, read everything.
  void Start(TAppSettings* settings, FakeHost* host, TRegistryHive* hive) {
    hive->Load();
    // The order counts. The defaults have to be there before anything is read, since a missing
    // value can make loading throw, and the bounds come before the settings because a missing
    // bound is passed over there and reported by LoadSettings.
    TSettingsStore store(*hive, *settings, *host);
    store.WriteFirstStartDefaults();
    store.LoadBrowserBounds();
    store.LoadSettings();
  }

  // Edits the file through a hive of its own, so a hive loaded earlier does not see the change.
  // The key is used without a check: a first start must have written it.
  void RemoveValue(const std::string& name) {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    hive.Load();
    auto& values = hive.FindKey(kPreferencesKey)->values;
    std::erase_if(values, [&](const TRegValue& v) { return v.name == name; });
    hive.Save();
  }

  test::TempDir dir;
  std::string hivePath;
};

TEST_F(SettingsStoreTest, FirstStartWritesEveryDefaultInOrderAndTheMarkerLast) {
  TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
  TAppSettings s;
  FakeHost host;
  Start(&s, &host, &hive);
  const std::vector<std::string> expected = {
      "MTop", "MLeft", "MWidth", "MHeight", "Caption", "Shadows", "Nav", "Fav", "SVT", "Language",
      "LastPathBool", "LastPath", "VTop", "VLeft", "VWidth", "VHeight", "VVisible", "AtTop", "ITop", "ILeft",
      "FileFormat", "Centered", "SavePaths", "ZoomFilter", "ThumbFilter", "AutoFit", "Background", "BackColor",
      "GradientColor", "DelayFilter", "Interval", "ThumbW", "ThumbH", "SoftShadow", "TransitionNBool",
      "TransitionSSBool", "DurationNormal", "DurationSlideShow", "TransNormal", "TransSS", "ExifAutoRotate",
      "ColorManagement", "FirstStart"};
  TRegistryHive onDisk(hivePath, TRegRoot::CurrentUser, false);
  onDisk.Load();
  // Read back through a second hive, so the order compared is that of the file.
  EXPECT_EQ(ValueNames(onDisk), expected);
  // The whole set of defaults goes to disk in one save, not one for each value.
  EXPECT_EQ(hive.SaveCount(), 1);

  // the values read back are the defaults
  EXPECT_EQ(s.BrowserLeft, 734);
  EXPECT_EQ(s.BrowserWidth, 290);
  EXPECT_EQ(s.BrowserHeight, 738);
  EXPECT_EQ(s.BrowserCaption, "Velmora Picture Viewer");
  EXPECT_EQ(s.LastPath, "/home/user/Pictures");
  EXPECT_EQ(s.ViewerWidth, 734);
  EXPECT_EQ(s.SlideInterval, 5);
  EXPECT_EQ(s.ThumbWidth, 96);
  EXPECT_EQ(s.DurationSlideShow, 250);
  EXPECT_EQ(s.ToolsTop, 30);
  EXPECT_EQ(s.ToolsLeft, 15);
  EXPECT_TRUE(s.AtTop && s.SavePaths && s.StartInLastPath && s.ShowFileInfo && s.DelayFilter && s.CenterImage);
  EXPECT_FALSE(s.AutoFit || s.ThumbSoftShadow || s.TransitionNormal);
  EXPECT_TRUE(s.ExifAutoRotate && s.ColorManagement);
  EXPECT_EQ(s.Language, "ENU");
  // Path is not among the defaults listed above, and its absence is no error: the favourites file
  // then falls back to velmora.pth in the configuration folder.
  EXPECT_EQ(s.FavoritesFile, dir.File("velmora.pth"));
  EXPECT_EQ(host.caption, "Velmora Picture Viewer");
}

TEST_F(SettingsStoreTest, MarkerPresentWritesNothing) {
  // The presence of the marker decides, not its value: false stops the defaults just as true does.
  for (bool marker : {false, true}) {
    {
      TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
      TRegistry reg(hive);
      reg.OpenKey(kPreferencesKey, true);
      reg.WriteBool("FirstStart", marker);
      reg.CloseKey();
    }
    const std::string before = ReadText(hivePath);
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    hive.Load();
    TAppSettings s;
    FakeHost host;
    TSettingsStore(hive, s, host).WriteFirstStartDefaults();
    EXPECT_EQ(hive.SaveCount(), 0) << marker;
    EXPECT_EQ(ReadText(hivePath), before) << marker;
  }
}

TEST_F(SettingsStoreTest, SecondStartWritesNothingAndReadsTheSavedValues) {
  {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    FakeHost host;
    Start(&s, &host, &hive);
    // The first three changes go into the record, the next three into the host, because a save
    // takes bounds, tree path and transition choice from the windows.
    s.SlideInterval = 12;
    s.BackgroundType = 1;
    s.BackColorIndex = 15;
    host.browser = {5, 6, 7, 8};
    host.treePath = "/srv/photos";
    host.transSS = 3;
    TSettingsStore(hive, s, host).SaveSettings();
  }
  const std::string saved = ReadText(hivePath);
  TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
  TAppSettings s;
  FakeHost host;
  Start(&s, &host, &hive);
  EXPECT_EQ(hive.SaveCount(), 0);
  EXPECT_EQ(ReadText(hivePath), saved);
  EXPECT_EQ(s.SlideInterval, 12);
  EXPECT_EQ(s.BackgroundType, 1);
  EXPECT_EQ(s.BackColorIndex, 15);
  EXPECT_EQ((std::vector<int>{s.BrowserTop, s.BrowserLeft, s.BrowserWidth, s.BrowserHeight}),
            (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(s.LastPath, "/srv/photos");
  EXPECT_EQ(s.TransStyleSlideShow, 3);
}

TEST_F(SettingsStoreTest, MissingSoftShadowLoads) {
  {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    FakeHost host;
    Start(&s, &host, &hive);
  }
  {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    hive.Load();
    TRegistry reg(hive);
    reg.OpenKey(kPreferencesKey, false);
    // Set to true and then removed, so the false expected later is what loading gives for a
    // missing value and not a leftover.
    reg.WriteBool("SoftShadow", true);
    reg.CloseKey();
  }
  RemoveValue("SoftShadow");
  TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
  TAppSettings s;
  FakeHost host;
  ASSERT_NO_THROW(Start(&s, &host, &hive));
  EXPECT_FALSE(s.ThumbSoftShadow);
  EXPECT_EQ(s.Language, "ENU");  // the last value was still read
}

// Hives written before orientation and colour management existed read them as on.
TEST_F(SettingsStoreTest, MissingOrientationAndColourValuesLoadAsOn) {
  // Both values are stored as off and one is removed. The removed one has to come back on while
  // the other stays off, which shows that the default applies to the missing value alone.
  for (const char* name : {"ExifAutoRotate", "ColorManagement"}) {
    SCOPED_TRACE(name);
    {
      TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
      TAppSettings s;
      FakeHost host;
      Start(&s, &host, &hive);
    }
    {
      TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
      hive.Load();
      TRegistry reg(hive);
      reg.OpenKey(kPreferencesKey, false);
      reg.WriteBool("ExifAutoRotate", false);
      reg.WriteBool("ColorManagement", false);
      reg.CloseKey();
      hive.Save();
    }
    RemoveValue(name);
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    // Starts both as off, so an on found afterwards must have been set by loading.
    s.ExifAutoRotate = s.ColorManagement = false;
    FakeHost host;
    ASSERT_NO_THROW(Start(&s, &host, &hive));
    const bool removedIsOn = std::string(name) == "ExifAutoRotate" ? s.ExifAutoRotate : s.ColorManagement;
    const bool keptIsOn = std::string(name) == "ExifAutoRotate" ? s.ColorManagement : s.ExifAutoRotate;
    EXPECT_TRUE(removedIsOn);
    EXPECT_FALSE(keptIsOn);
    // The next name needs a true first start; if this file stayed, its marker would stop the
    // defaults.
    std::filesystem::remove(hivePath);
  }
}

TEST_F(SettingsStoreTest, SaveWritesEveryValueInOrderFromItsSource) {
  TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
  TAppSettings s;
  FakeHost host;
  // Every field differs from the window state that stands for it at exit.
  s.BrowserTop = s.BrowserLeft = s.BrowserWidth = s.BrowserHeight = -1;
  s.ViewerTop = s.ViewerLeft = s.ViewerWidth = s.ViewerHeight = -1;
  s.ToolsTop = s.ToolsLeft = -1;
  s.BrowserCaption = "field caption";
  s.LastPath = "/field/path";
  s.NavPanels = s.FavPanel = s.AtTop = s.DelayFilter = true;
  s.TransStyleNormal = s.TransStyleSlideShow = -1;
  host.caption = "window caption";
  host.nav = host.fav = host.atTop = host.delayFilter = false;
  host.transNormal = 2;
  host.transSS = 3;
  // Fields written as they are.
  s.Shadows = true;
  s.Language = "BUL";
  s.StartInLastPath = false;
  s.SavePaths = false;
  s.FavoritesFile = "/clear/fav.pth";
  s.ViewerVisible = true;
  s.ShowFileInfo = true;
  s.CenterImage = true;
  s.ZoomFilter = 1;
  s.ThumbFilter = 2;
  s.AutoFit = true;
  s.BackgroundType = 9;
  s.BackColorIndex = 15;
  s.GradientColorIndex = 19;
  s.SlideInterval = 60;
  s.ThumbWidth = 72;
  s.ThumbHeight = 128;
  s.ThumbSoftShadow = true;
  s.TransitionNormal = true;
  s.TransitionSlideShow = true;
  s.DurationNormal = 100;
  s.DurationSlideShow = 1000;
  s.ExifAutoRotate = false;
  s.ColorManagement = false;
  TSettingsStore(hive, s, host).SaveSettings();

  TRegistryHive onDisk(hivePath, TRegRoot::CurrentUser, false);
  onDisk.Load();
  // Against the first-start list, Path is added after LastPath, while SVT and FirstStart are
  // absent: a save does not write the marker, so it relies on the first start having done so.
  const std::vector<std::string> order = {
      "MTop", "MLeft", "MWidth", "MHeight", "Caption", "Shadows", "Nav", "Fav", "Language", "LastPathBool",
      "LastPath", "Path", "VTop", "VLeft", "VWidth", "VHeight", "VVisible", "AtTop", "ITop", "ILeft",
      "FileFormat", "Centered", "SavePaths", "ZoomFilter", "ThumbFilter", "AutoFit", "Background", "BackColor",
      "GradientColor", "DelayFilter", "Interval", "ThumbW", "ThumbH", "SoftShadow", "TransitionNBool",
      "TransitionSSBool", "DurationNormal", "DurationSlideShow", "TransNormal", "TransSS", "ExifAutoRotate",
      "ColorManagement"};
  EXPECT_EQ(ValueNames(onDisk), order);

  TRegistry reg(onDisk);
  reg.OpenKey(kPreferencesKey, /*canCreate=*/false);
  // Bounds, panel and transition style values come from the host, for instance MTop 10 and not -1,
  // while values such as Interval come from the record. A flag is read back as an integer, 0 or 1.
  const std::pair<const char*, int> numbers[] = {
      {"MTop", 10},       {"MLeft", 20},        {"MWidth", 300},     {"MHeight", 700},     {"VTop", 1},
      {"VLeft", 2},       {"VWidth", 800},      {"VHeight", 600},    {"ITop", 30},         {"ILeft", 15},
      {"Nav", 0},         {"Fav", 0},           {"AtTop", 0},        {"DelayFilter", 0},   {"TransNormal", 2},
      {"TransSS", 3},     {"Shadows", 1},       {"LastPathBool", 0}, {"VVisible", 1},      {"FileFormat", 1},
      {"Centered", 1},    {"SavePaths", 0},     {"ZoomFilter", 1},   {"ThumbFilter", 2},   {"AutoFit", 1},
      {"Background", 9},  {"BackColor", 15},    {"GradientColor", 19}, {"Interval", 60},   {"ThumbW", 72},
      {"ThumbH", 128},    {"SoftShadow", 1},    {"TransitionNBool", 1}, {"TransitionSSBool", 1},
      {"DurationNormal", 100}, {"DurationSlideShow", 1000}, {"ExifAutoRotate", 0}, {"ColorManagement", 0}};
  for (const auto& [name, value] : numbers) EXPECT_EQ(reg.ReadInteger(name), value) << name;
  // Path is in the clear because SavePaths is off in this test; LastPath comes from the tree path
  // of the host, not from the field.
  const std::pair<const char*, std::string> texts[] = {{"Caption", "window caption"},
                                                       {"LastPath", "/home/user/Pictures"},
                                                       {"Language", "BUL"},
                                                       {"Path", "/clear/fav.pth"}};
  for (const auto& [name, value] : texts) EXPECT_EQ(reg.ReadString(name), value) << name;
}

// A bounds value missing: the browser still gets the first-start bounds; the error comes
// once, from the settings load, which then reads nothing.
TEST_F(SettingsStoreTest, MissingBoundsValueGivesTheFirstStartBounds) {
  // The first and the last of the four browser bounds, so the outcome may not depend on how many
  // were found before the gap.
  for (const char* missing : {"MTop", "MHeight"}) {
    SCOPED_TRACE(missing);
    std::filesystem::remove(hivePath);
    {
      TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
      TAppSettings s;
      FakeHost host;
      Start(&s, &host, &hive);
      host.browser = {5, 6, 7, 8};
      TSettingsStore(hive, s, host).SaveSettings();
    }
    RemoveValue(missing);
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    hive.Load();
    TAppSettings s;
    FakeHost host;
    TSettingsStore store(hive, s, host);
    store.WriteFirstStartDefaults();
    ASSERT_NO_THROW(store.LoadBrowserBounds());
    // All four are defaults. With MHeight missing, the stored 5, 6 and 7 are there but not used,
    // so old and default numbers are not mixed.
    EXPECT_EQ((std::vector<int>{s.BrowserTop, s.BrowserLeft, s.BrowserWidth, s.BrowserHeight}),
              (std::vector<int>{0, 734, 290, 738}));
    try {
      store.LoadSettings();
      ADD_FAILURE() << "loaded without error";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.what(), "Failed to get data for '" + std::string(missing) + "'");
    }
    EXPECT_EQ(s.BrowserCaption, "");
    EXPECT_EQ(s.SlideInterval, 0);
    // The same store object matters here, as it remembers that the error has been given. The value
    // is still missing, yet the second load reads on and the interval becomes 5.
    EXPECT_NO_THROW(store.LoadSettings());  // reported once
    EXPECT_EQ(s.SlideInterval, 5);
  }
}

TEST_F(SettingsStoreTest, MissingValueStopsLoadingThere) {
  {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    FakeHost host;
    Start(&s, &host, &hive);
  }
  RemoveValue("Interval");
  TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
  TAppSettings s;
  FakeHost host;
  try {
    Start(&s, &host, &hive);
    FAIL() << "loaded without error";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to get data for 'Interval'");
  }
  // Loading follows an order of its own, not that of the file. ThumbH comes after Interval in the
  // file but is read before it; VWidth comes before Interval in the file but would be read after
  // it. What follows the gap in the loading order keeps its starting value.
  EXPECT_EQ(s.ThumbHeight, 96);  // read before the missing value
  EXPECT_EQ(s.SlideInterval, 0);
  EXPECT_EQ(s.DurationNormal, 0);
  EXPECT_EQ(s.ViewerWidth, 0);
  EXPECT_FALSE(s.SavePaths);
  EXPECT_EQ(s.Language, "");
}

TEST_F(SettingsStoreTest, FavouritesAndScrambledPathRoundTrip) {
  // One folder twice and one name outside ASCII: the list has to come back with its duplicates,
  // order and bytes unchanged.
  const std::vector<std::string> favourites = {"/home/user/Pictures", "/srv/Фото", "/home/user/Pictures"};
  {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    FakeHost host;
    Start(&s, &host, &hive);
    host.favorites = favourites;
    TSettingsStore store(hive, s, host);
    store.SaveFavorites();
    store.SaveSettings();
  }
  const std::string pth = dir.File("velmora.pth");
  EXPECT_EQ(ReadText(pth), "/home/user/Pictures\r\n/srv/Фото\r\n/home/user/Pictures\r\n");
  // "Path" is not stored in the clear
  TRegistryHive raw(hivePath, TRegRoot::CurrentUser, false);
  raw.Load();
  {
    TRegistry reg(raw);
    reg.OpenKey(kPreferencesKey, false);
    EXPECT_EQ(reg.ReadString("Path"), ScramblePath(pth));
  }
  EXPECT_EQ(ReadText(hivePath).find(pth), std::string::npos);

  TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
  TAppSettings s;
  FakeHost host;
  Start(&s, &host, &hive);
  EXPECT_EQ(s.FavoritesFile, pth);
  EXPECT_EQ(host.favorites, favourites);
}

// SavePaths governs both directions. When it is off, no favourites file is written, Path is stored
// plainly and read back without unscrambling, and the list in the window is left alone. Loading
// must therefore know SavePaths before it handles Path.
TEST_F(SettingsStoreTest, SavePathsOffKeepsPathInTheClearAndLoadsNothing) {
  const std::string pth = dir.File("mine.pth");
  {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    FakeHost host;
    Start(&s, &host, &hive);
    s.SavePaths = false;
    s.FavoritesFile = pth;
    host.favorites = {"/a"};
    TSettingsStore store(hive, s, host);
    store.SaveFavorites();
    store.SaveSettings();
  }
  EXPECT_FALSE(std::filesystem::exists(pth));
  TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
  TAppSettings s;
  FakeHost host;
  host.favorites = {"untouched"};
  Start(&s, &host, &hive);
  EXPECT_EQ(s.FavoritesFile, pth);
  EXPECT_EQ(host.favorites, std::vector<std::string>{"untouched"});
}

// The first file lies in a folder that exists, so loading can create it. The second lies under
// folders that do not exist, so creating it fails and the error leaves Start. The old list is
// empty afterwards in both cases, which means that a failure does not keep the stale entries.
TEST_F(SettingsStoreTest, UnreadableFavouritesFileIsCreatedEmpty) {
  struct Case {
    const char* what;
    std::string file;
    bool throws;
  } cases[] = {
      {"missing file", dir.File("later.pth"), false},
      {"folder that cannot exist", dir.File("no/such/folder/x.pth"), true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(hivePath);
    {
      TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
      TAppSettings s;
      FakeHost host;
      Start(&s, &host, &hive);
      TRegistry reg(hive);
      reg.OpenKey(kPreferencesKey, false);
      // Scrambled, because SavePaths is on by default and loading will unscramble what it finds.
      reg.WriteString("Path", ScramblePath(c.file));
      reg.CloseKey();
    }
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    FakeHost host;
    host.favorites = {"stale"};
    if (c.throws) {
      EXPECT_THROW(Start(&s, &host, &hive), std::runtime_error) << c.what;
    } else {
      EXPECT_NO_THROW(Start(&s, &host, &hive)) << c.what;
      EXPECT_TRUE(std::filesystem::exists(c.file)) << c.what;
      EXPECT_EQ(ReadText(c.file), "") << c.what;
    }
    EXPECT_TRUE(host.favorites.empty()) << c.what;
  }
}

TEST_F(SettingsStoreTest, CrashDuringSaveKeepsThePreviousSettings) {
  {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    FakeHost host;
    Start(&s, &host, &hive);
  }
  const std::string before = ReadText(hivePath);
  {
    TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
    TAppSettings s;
    FakeHost host;
    Start(&s, &host, &hive);
    s.SlideInterval = 60;
    // The save writes a temporary file and renames it over the hive, and this hook runs between
    // the two. Throwing here leaves the old file in place. The new interval of 60 is 3c in
    // hexadecimal, which is how it shows in the temporary file.
    hive.beforeRenameHook = [](const std::string& temp) {
      // the new file is complete on disk, then the machine stops
      EXPECT_NE(ReadText(temp).find("\"Interval\"=dword:0000003c"), std::string::npos);
      throw std::runtime_error("crash");
    };
    EXPECT_THROW(TSettingsStore(hive, s, host).SaveSettings(), std::runtime_error);
  }
  EXPECT_EQ(ReadText(hivePath), before);
  TRegistryHive hive(hivePath, TRegRoot::CurrentUser, false);
  TAppSettings s;
  FakeHost host;
  Start(&s, &host, &hive);
  EXPECT_EQ(s.SlideInterval, 5);
}

// The whole start-up over a hive that lacks a bounds value.
TEST(BrowserStart, MissingBoundsValueShowsTheBrowserAtItsDefaultBoundsAndReportsOnce) {
  // Qt allows one application object in a process, so an existing one is used. A new one keeps
  // referring to argc and argv, which must live as long as it does; hence the statics, and the
  // object is not deleted here.
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "velmora_gui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  for (const char* missing : {"MTop", "MHeight"}) {
    SCOPED_TRACE(missing);
    test::TempDir config, pictures;
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pictures.Path().string()));
    {
      // HivePath follows the variable set above, so the application started later opens this same
      // file by itself.
      TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
      TAppSettings s;
      FakeHost host;
      TSettingsStore store(hive, s, host);
      store.WriteFirstStartDefaults();
      // Unlike the defaults, so the three bounds that stay in the file would show up in the window
      // size if they were used.
      host.browser = {5, 6, 7, 8};
      store.SaveSettings();
      hive.Load();
      std::erase_if(hive.FindKey(kPreferencesKey)->values, [&](const TRegValue& v) { return v.name == missing; });
      hive.Save();
    }
    ScriptedDialogs dialogs;
    {
      // The inner block destroys the application before the current directory and the variables
      // are put back. The dialogs object stands outside it and so outlives the application.
      TApplication app({}, dialogs);
      // Makes a request to quit do nothing here, since the next pass needs the same QApplication.
      app.quit = [] {};
      app.Start();
      EXPECT_TRUE(app.fmMainForm->isVisible());
      // the default bounds' size, the frame moved inside the screen
      EXPECT_EQ(app.fmMainForm->size(), QSize(290, 738));
      EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(app.fmMainForm->frameGeometry()));
      // Exactly one entry: the bounds load stays silent and the settings load reports, and a
      // second message would make the comparison fail.
      EXPECT_EQ(dialogs.errors, std::vector<QString>{"Failed to get data for '" + QString(missing) + "'"});
      app.fmMainForm->close();
    }
    QDir::setCurrent(savedCwd);
    TIEBitmap::SetTempFolder("");
    ::unsetenv("VELMORA_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }
}

// Scrambling keeps the length and yields no zero byte, so the result can be stored as text in the
// hive. The empty path is the one case left out of the check that the text has changed, as there
// is nothing to change.
TEST(PathScrambler, RoundTripsAndNeverMakesAZeroByte) {
  const std::string cases[] = {
      "/home/user/velmora.pth",
      "/srv/Фото/избранное.pth",
      std::string(255, 'a'),
      std::string(400, 'z'),  // longer paths are kept whole
      "",
  };
  for (const std::string& path : cases) {
    const std::string scrambled = ScramblePath(path);
    EXPECT_EQ(UnscramblePath(scrambled), path);
    EXPECT_EQ(scrambled.size(), path.size());
    EXPECT_EQ(scrambled.find('\0'), std::string::npos);
    if (!path.empty()) EXPECT_NE(scrambled, path);
  }
  std::string everyByte;
  // Each value but zero, in one string: all 255 must come back, also those above 127, which are
  // negative where char is signed.
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  EXPECT_EQ(UnscramblePath(ScramblePath(everyByte)), everyByte);
  // the same key in both directions, taken from the settings record when given
  EXPECT_EQ(UnscramblePath(ScramblePath("/x", 0x1234), 0x1234), "/x");
}

}  // namespace
}  // namespace velmora
