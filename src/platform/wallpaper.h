// The desktop wallpaper's registry side: where "Wallpaper.bmp" lives and the three
// "Control Panel\Desktop" values of the current user that describe its placement.
#pragma once

#include <string>

namespace velmora {

class TRegistryHive;

enum TWallpaperStyle : int { wpCenter = 0, wpTile = 1, wpStretch = 2 };

struct TWallpaperPlacement {
  const char* tileWallpaper;   // "TileWallpaper"
  const char* wallpaperStyle;  // "WallpaperStyle"
  const char* desktopOption;   // org.gnome.desktop.background picture-options
};

// The placement of style 0..2; nullptr for any other style.
const TWallpaperPlacement* WallpaperPlacement(int style);

inline constexpr char kWallpaperFileName[] = "Wallpaper.bmp";
inline constexpr char kInstallKey[] = "\\Software\\VELM";
inline constexpr char kDesktopKey[] = "Control Panel\\Desktop";

// $XDG_DATA_HOME/velmora, else ~/.local/share/velmora.
std::string DataFolder();

// The folder of "Wallpaper.bmp": "Install_Dir" of the machine hive's "\Software\VELM";
// a missing or empty value (or a missing key) gives DataFolder(), never the root folder.
std::string WallpaperFolder(TRegistryHive& machine);
std::string WallpaperPath(TRegistryHive& machine);  // folder + "/Wallpaper.bmp"

// Writes "Wallpaper" = path and, for styles 0..2, "TileWallpaper" and "WallpaperStyle"
// into the user hive's "Control Panel\Desktop" and saves the hive. Throws
// ERegistryException when the hive cannot be written.
void WriteWallpaperValues(TRegistryHive& user, const std::string& path, int style);

}  // namespace velmora
