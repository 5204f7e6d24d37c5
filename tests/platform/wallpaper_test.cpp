/*
 * Checks the desktop values written for a wallpaper and the folder its bitmap goes to.
 * WriteWallpaperValues stores the path and a pair of placement values in the user hive, and Read
 * fetches them back as text. WallpaperFolder takes the installation folder from the machine hive
 * or falls back to the user's data folder, and WallpaperPath adds the file name to it. The hive
 * has to be loaded before the folder is asked for.
 */
#include "platform/wallpaper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/registry.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// ReadString gives an empty string for an absent value, so a missing key and a missing value get
// marker texts of their own that show in a failed comparison.
std::string Read(TRegistryHive& hive, const char* name) {
  TRegistry reg(hive);
  if (!reg.OpenKey(kDesktopKey, false)) return "<no key>";
  if (!reg.ValueExists(name)) return "<none>";
  return reg.ReadString(name);
}

TEST(Wallpaper, EachPlacementWritesItsTwoValuesAndThePath) {
  // Both values are stored as strings. Tiling has its own switch with style 0, so centre and tile
  // differ in TileWallpaper and not in WallpaperStyle.
  struct Case {
    int style;
    const char* tile;
    const char* wallpaperStyle;
  } cases[] = {{wpCenter, "0", "0"}, {wpTile, "1", "0"}, {wpStretch, "0", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    test::TempDir dir;
    TRegistryHive user(dir.File("user.reg"), TRegRoot::CurrentUser, false);
    WriteWallpaperValues(user, "/data/Wallpaper.bmp", c.style);
    // What reached the file, not only the hive in memory.
    TRegistryHive reread(dir.File("user.reg"), TRegRoot::CurrentUser, false);
    reread.Load();
    EXPECT_EQ(Read(reread, "Wallpaper"), "/data/Wallpaper.bmp");
    EXPECT_EQ(Read(reread, "TileWallpaper"), c.tile);
    EXPECT_EQ(Read(reread, "WallpaperStyle"), c.wallpaperStyle);
  }
}

TEST(Wallpaper, AStyleOutsideTheTableWritesOnlyThePath) {
  test::TempDir dir;
  TRegistryHive user(dir.File("user.reg"), TRegRoot::CurrentUser, false);
  WriteWallpaperValues(user, "/w.bmp", wpTile);
  // 3 lies just past the three known styles. The tile values are written first so that leaving
  // them alone can be told from never having written them.
  WriteWallpaperValues(user, "/x.bmp", 3);
  EXPECT_EQ(Read(user, "Wallpaper"), "/x.bmp");
  EXPECT_EQ(Read(user, "TileWallpaper"), "1");  // left from the tile
  EXPECT_EQ(WallpaperPlacement(-1), nullptr);
  EXPECT_EQ(WallpaperPlacement(3), nullptr);
}

// The fallback folder depends on XDG_DATA_HOME, so it points at a temporary folder for the length
// of a test. Both folders are members and therefore exist before SetUp and outlive TearDown.
class WallpaperFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
  void WriteMachineHive(const std::string& body) {
    std::ofstream(dir.File("machine.reg"))
        << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\VELM]\n" << body << "\n";
  }
  test::TempDir dir, data;
};

TEST_F(WallpaperFolderTest, InstallDirNamesTheFolderAndAnEmptyOneNeverMeansTheRoot) {
  struct Case {
    const char* what;
    const char* body;  // null: no machine hive file at all
    std::string folder;
  } cases[] = {
      {"installation folder", "\"Install_Dir\"=\"/opt/velmora\"", "/opt/velmora"},
      {"trailing slash", "\"Install_Dir\"=\"/opt/velmora/\"", "/opt/velmora"},
      {"empty value", "\"Install_Dir\"=\"\"", data.File("velmora")},
      {"the root itself", "\"Install_Dir\"=\"/\"", data.File("velmora")},
      {"no value", "\"Other\"=\"x\"", data.File("velmora")},
      {"no hive", nullptr, data.File("velmora")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's file so that the last case really runs without one. Removing a
    // file that does not exist is no error.
    std::filesystem::remove(dir.File("machine.reg"));
    if (c.body) WriteMachineHive(c.body);
    TRegistryHive machine(dir.File("machine.reg"), TRegRoot::LocalMachine, true);
    machine.Load();
    // Dropping the trailing slash turns "/" into an empty name, which counts as no folder.
    // Otherwise the bitmap would be placed directly in the root.
    EXPECT_EQ(WallpaperFolder(machine), c.folder);
    EXPECT_EQ(WallpaperPath(machine), c.folder + "/Wallpaper.bmp");
  }
}

}  // namespace
}  // namespace velmora
