/*
 * Works out where the wallpaper bitmap lives and records its path and placement in a user's
 * registry hive. A folder named in the machine hive wins; otherwise the data folder is built from
 * the environment. The style number indexes one placement table, which supplies the two strings
 * written beside the path.
 */
#include "platform/wallpaper.h"

#include <cstdlib>

#include "platform/registry.h"

namespace velmora {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

constexpr TWallpaperPlacement kPlacements[] = {
    {"0", "0", "centered"},   // wpCenter
    {"1", "0", "wallpaper"},  // wpTile
    {"0", "2", "stretched"},  // wpStretch
};

}  // namespace

const TWallpaperPlacement* WallpaperPlacement(int style) {
  if (style < wpCenter || style > wpStretch) return nullptr;
  return &kPlacements[style];
}

std::string DataFolder() {
  const std::string xdg = Env("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg + "/velmora";
  return Env("HOME") + "/.local/share/velmora";
}

std::string WallpaperFolder(TRegistryHive& machine) {
  TRegistry reg(machine);
  std::string folder;
  if (reg.OpenKey(kInstallKey, true)) folder = reg.ReadString("Install_Dir");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The loop above keeps the last character, so a value of "//" arrives here as "/" and falls back
  // as well.
  if (folder.empty() || folder == "/") return DataFolder();
  return folder;
}

std::string WallpaperPath(TRegistryHive& machine) { return WallpaperFolder(machine) + "/" + kWallpaperFileName; }

void WriteWallpaperValues(TRegistryHive& user, const std::string& path, int style) {
  TRegistry reg(user);
  reg.OpenKey(kDesktopKey, true);
  reg.WriteString("Wallpaper", path);
  // For an unknown style the path is still written, but the two placement values keep their
  // earlier contents.
  if (const TWallpaperPlacement* p = WallpaperPlacement(style)) {
    reg.WriteString("TileWallpaper", p->tileWallpaper);
    reg.WriteString("WallpaperStyle", p->wallpaperStyle);
  }
  reg.CloseKey();
}

}  // namespace velmora
