// The settings store: first-start defaults, loading and saving of the settings record
// under "\Software\VELM\Preferences\" of the user hive, and the favourites file.
#pragma once

#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "platform/registry.h"

namespace velmora {

inline constexpr char kPreferencesKey[] = "\\Software\\VELM\\Preferences\\";
inline constexpr char kDefaultBrowserCaption[] = "Velmora Picture Viewer";

struct TBounds {
  int top = 0, left = 0, width = 0, height = 0;
};

// What the store reads from and writes to the windows.
class TSettingsHost {
 public:
  virtual ~TSettingsHost() = default;
  virtual std::string SelectedTreePath() const = 0;
  virtual std::string BrowserCaptionText() const = 0;
  virtual void SetBrowserCaptionText(const std::string& caption) = 0;
  virtual TBounds BrowserBounds() const = 0;
  virtual TBounds ViewerBounds() const = 0;
  virtual TBounds ToolsBounds() const = 0;
  virtual bool NavPanelsChecked() const = 0;
  virtual bool FavPanelChecked() const = 0;
  virtual bool AtTopChecked() const = 0;
  virtual bool DelayFilterChecked() const = 0;
  virtual int TransNormalSelected() const = 0;
  virtual int TransSlideShowSelected() const = 0;
  virtual std::vector<std::string> Favorites() const = 0;
  virtual void SetFavorites(const std::vector<std::string>& items) = 0;
};

// The favourites file used when "Path" is empty: <config folder>/velmora.pth.
std::string DefaultFavoritesFile();

class TSettingsStore {
 public:
  TSettingsStore(TRegistryHive& hive, TAppSettings& settings, TSettingsHost& host)
      : hive_(hive), s_(settings), host_(host) {}

  // Writes the defaults when "FirstStart" is missing; never throws.
  void WriteFirstStartDefaults();
  // Raises no registry error: when a bounds value cannot be read, all four bounds get their
  // first-start defaults, so that the window can still be placed and shown, and the error
  // is raised by the next LoadSettings instead.
  void LoadBrowserBounds();
  // Throws ERegistryException ("Failed to get data for '%s'") at the first missing value,
  // leaving the later fields as they were (a bounds error held by LoadBrowserBounds first,
  // reading nothing); std::runtime_error when the favourites file can be neither read nor
  // created.
  void LoadSettings();
  void SaveFavorites();
  void SaveSettings();

 private:
  void ResolveFavoritesFile();

  TRegistryHive& hive_;
  TAppSettings& s_;
  TSettingsHost& host_;
  std::string boundsError_;  // held for LoadSettings
};

// One folder per line, CR LF after each.
bool ReadFavoritesFile(const std::string& path, std::vector<std::string>* items);
bool WriteFavoritesFile(const std::string& path, const std::vector<std::string>& items);

}  // namespace velmora
