/*
 * Keeps the program's settings record in step with the preferences key of a registry-style hive,
 * driven by one table that ties each value's name to a field, a type, a default and flags. The
 * first start writes the defaults, the loads fill the record s_ from the key, and the save writes
 * back the record with what the windows show now, asked from host_. The defaults have to be
 * written before the loads, so that the reads find their values. The browser bounds load ahead of
 * the rest, and an error there waits in boundsError_ until LoadSettings throws it. The favourites
 * list lives in a text file of its own, whose path is one of the settings. SaveFavorites needs
 * that path in plain form, so it has to run before SaveSettings, which leaves the scrambled form
 * in the record when SavePaths is on.
 */
#include "app/UConfig.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace velmora {

std::string DefaultFavoritesFile() { return ConfigFolder() + "/velmora.pth"; }

namespace {

enum class TSettingType { Integer, Boolean, String };

// Row flags.
constexpr unsigned kMissingIsDefault = 1u << 0;  // a value older hives lack: reads as its default
constexpr unsigned kDefaultIsTreeFolder = 1u << 1;  // first start stores the folder of the tree
constexpr unsigned kFavoritesPath = 1u << 2;  // read: resolves the favourites file; saved scrambled
constexpr unsigned kAtMost255 = 1u << 3;  // read: cut to 255 characters
constexpr unsigned kReadOnly = 1u << 4;  // read only: neither written at the first start nor saved

// One value of the preferences key: its name, the field of the settings record that holds
// it (none for the two markers) and what the first start writes.
struct TSettingRow {
  // The type of the member pointer selects the constructor, so Type agrees with the one field
  // pointer and default that are set; the other two pointers stay null.
  constexpr TSettingRow(const char* name, int TAppSettings::*field, int value, unsigned flags = 0)
      : Name(name), Type(TSettingType::Integer), IntField(field), IntDefault(value), Flags(flags) {}
  constexpr TSettingRow(const char* name, bool TAppSettings::*field, bool value, unsigned flags = 0)
      : Name(name), Type(TSettingType::Boolean), BoolField(field), BoolDefault(value), Flags(flags) {}
  constexpr TSettingRow(const char* name, std::string TAppSettings::*field, const char* value,
                        unsigned flags = 0)
      : Name(name), Type(TSettingType::String), TextField(field), TextDefault(value), Flags(flags) {}

  const char* Name;
  TSettingType Type;
  int TAppSettings::*IntField = nullptr;
  bool TAppSettings::*BoolField = nullptr;
  std::string TAppSettings::*TextField = nullptr;
  int IntDefault = 0;
  bool BoolDefault = false;
  const char* TextDefault = "";
  unsigned Flags = 0;
};

using S = TAppSettings;
// A null pointer of Boolean type: a marker row gets the Boolean constructor and is written as a
// Boolean, while HasField sees no field and keeps it out of loading and saving.
constexpr bool S::*kMarker = nullptr;

// In the order the loader reads them: the four bounds, then the rest.
constexpr TSettingRow kValues[] = {
    {"MTop", &S::BrowserTop, 0},
    {"MLeft", &S::BrowserLeft, 734},
    {"MWidth", &S::BrowserWidth, 290},
    {"MHeight", &S::BrowserHeight, 738},
    {"Caption", &S::BrowserCaption, kDefaultBrowserCaption},
    {"Shadows", &S::Shadows, false},
    {"Nav", &S::NavPanels, true},
    {"Fav", &S::FavPanel, true},
    {"Centered", &S::CenterImage, true},
    {"AtTop", &S::AtTop, true},
    {"ThumbW", &S::ThumbWidth, 96},
    {"ThumbH", &S::ThumbHeight, 96},
    {"SoftShadow", &S::ThumbSoftShadow, false, kMissingIsDefault},
    {"Interval", &S::SlideInterval, 5},
    {"TransitionNBool", &S::TransitionNormal, false},
    {"TransitionSSBool", &S::TransitionSlideShow, false},
    {"DurationNormal", &S::DurationNormal, 250},
    {"DurationSlideShow", &S::DurationSlideShow, 250},
    {"TransNormal", &S::TransStyleNormal, 0},
    {"TransSS", &S::TransStyleSlideShow, 0},
    {"FileFormat", &S::ShowFileInfo, true},
    {"SavePaths", &S::SavePaths, true},
    {"LastPathBool", &S::StartInLastPath, true},
    {"LastPath", &S::LastPath, "", kDefaultIsTreeFolder},
    {"Path", &S::FavoritesFile, "", kFavoritesPath},  // not written at the first start
    {"VTop", &S::ViewerTop, 0},
    {"VLeft", &S::ViewerLeft, 0},
    {"VWidth", &S::ViewerWidth, 734},
    {"VHeight", &S::ViewerHeight, 738},
    {"VVisible", &S::ViewerVisible, true},
    {"ZoomFilter", &S::ZoomFilter, 0},
    {"ThumbFilter", &S::ThumbFilter, 0},
    {"DelayFilter", &S::DelayFilter, true},
    {"AutoFit", &S::AutoFit, false},
    {"ITop", &S::ToolsTop, 30},
    {"ILeft", &S::ToolsLeft, 15},
    {"Background", &S::BackgroundType, 0},
    {"BackColor", &S::BackColorIndex, 0},
    {"GradientColor", &S::GradientColorIndex, 0},
    {"Language", &S::Language, "ENU", kAtMost255},
    // The about dialog's links: values a site adds by hand; missing reads as empty, which
    // hides the link. The program never writes them.
    {"HomePage", &S::HomePageAddress, "", kReadOnly},
    {"SupportMail", &S::SupportAddress, "", kReadOnly},
    // Orientation and colour management: values older hives lack.
    {"ExifAutoRotate", &S::ExifAutoRotate, true, kMissingIsDefault},
    {"ColorManagement", &S::ColorManagement, true, kMissingIsDefault},
    // Markers with no field: "FirstStart" says the defaults were written; "SVT" is kept
    // only because older data has it.
    {"SVT", kMarker, false},
    {"FirstStart", kMarker, false},
};

// These rows have to stay first in kValues and stay Integer rows: SetFirstStartBounds goes through
// IntField without looking at Type, and LoadSettings starts right behind them.
constexpr int kBoundsValues = 4;  // the first rows, read by LoadBrowserBounds

// "FirstStart" stands last on purpose: if a write before it throws, the marker is not written, and
// the next start writes the defaults again.
constexpr const char* kFirstStartOrder[] = {
    "MTop", "MLeft", "MWidth", "MHeight", "Caption", "Shadows", "Nav", "Fav", "SVT", "Language",
    "LastPathBool", "LastPath", "VTop", "VLeft", "VWidth", "VHeight", "VVisible", "AtTop", "ITop",
    "ILeft", "FileFormat", "Centered", "SavePaths", "ZoomFilter", "ThumbFilter", "AutoFit",
    "Background", "BackColor", "GradientColor", "DelayFilter", "Interval", "ThumbW", "ThumbH",
    "SoftShadow", "TransitionNBool", "TransitionSSBool", "DurationNormal", "DurationSlideShow",
    "TransNormal", "TransSS", "ExifAutoRotate", "ColorManagement", "FirstStart"};

// Differs from the first-start order by adding "Path" and leaving out the two markers, which have
// no field to save.
constexpr const char* kSaveOrder[] = {
    "MTop", "MLeft", "MWidth", "MHeight", "Caption", "Shadows", "Nav", "Fav", "Language",
    "LastPathBool", "LastPath", "Path", "VTop", "VLeft", "VWidth", "VHeight", "VVisible", "AtTop",
    "ITop", "ILeft", "FileFormat", "Centered", "SavePaths", "ZoomFilter", "ThumbFilter", "AutoFit",
    "Background", "BackColor", "GradientColor", "DelayFilter", "Interval", "ThumbW", "ThumbH",
    "SoftShadow", "TransitionNBool", "TransitionSSBool", "DurationNormal", "DurationSlideShow",
    "TransNormal", "TransSS", "ExifAutoRotate", "ColorManagement"};

constexpr bool HasField(const TSettingRow& row) { return row.IntField || row.BoolField || row.TextField; }

// A string comparison usable in constant expressions, for the static_asserts below. The loop stops
// at the first difference or at the end of a, and the last comparison tells a prefix from a match:
// for "VT" and "VTop" it compares the terminator with 'o' and gives false.
constexpr bool SameName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Returns the first row of that name, or null. The save and first-start loops dereference the
// result unchecked, which the AllInTable assertion below makes sound for names taken from the two
// orders.
constexpr const TSettingRow* FindRow(const char* name) {
  for (const TSettingRow& row : kValues)
    if (SameName(row.Name, name)) return &row;
  return nullptr;
}

template <size_t N>
constexpr int TimesNamed(const char* const (&order)[N], const char* name) {
  int times = 0;
  for (const char* named : order) times += SameName(named, name);
  return times;
}

template <size_t N>
constexpr bool AllInTable(const char* const (&order)[N]) {
  for (const char* name : order)
    if (!FindRow(name)) return false;
  return true;
}

// The first start writes every value but the favourites path and the read-only ones, once; the
// save writes every other value that has a field, once.
constexpr bool OrdersCoverTheTable() {
  for (const TSettingRow& row : kValues) {
    const bool readOnly = row.Flags & kReadOnly;
    // Exact counts catch a forgotten name as well as a repeated one. Expected counts in the
    // first-start and save orders: "MTop" 1 and 1, "Path" 0 and 1, "SVT" 1 and 0, "HomePage" 0 and
    // 0.
    if (TimesNamed(kFirstStartOrder, row.Name) != ((row.Flags & kFavoritesPath) || readOnly ? 0 : 1)) return false;
    if (TimesNamed(kSaveOrder, row.Name) != (HasField(row) && !readOnly ? 1 : 0)) return false;
  }
  return true;
}
static_assert(AllInTable(kFirstStartOrder) && AllInTable(kSaveOrder), "every value named in an order has a row");
// A new row in kValues stops the build here until the orders name it as its flags and field
// require.
static_assert(OrdersCoverTheTable(), "every value is in the orders that write it");

void WriteFirstStartValue(TRegistry& reg, const TSettingRow& row, const std::string& treeFolder) {
  switch (row.Type) {
    case TSettingType::Integer: reg.WriteInteger(row.Name, row.IntDefault); break;
    case TSettingType::Boolean: reg.WriteBool(row.Name, row.BoolDefault); break;
    case TSettingType::String:
      reg.WriteString(row.Name, (row.Flags & kDefaultIsTreeFolder) ? treeFolder : row.TextDefault);
      break;
  }
}

// Needs a row with a field, as the member pointer is used unchecked; the names in kSaveOrder meet
// this by the assertion above.
void WriteValue(TRegistry& reg, const TSettingRow& row, const TAppSettings& from) {
  switch (row.Type) {
    case TSettingType::Integer: reg.WriteInteger(row.Name, from.*row.IntField); break;
    case TSettingType::Boolean: reg.WriteBool(row.Name, from.*row.BoolField); break;
    case TSettingType::String: reg.WriteString(row.Name, from.*row.TextField); break;
  }
}

// Needs a row with a field. Registry errors go on to the caller, except for a Boolean row flagged
// kMissingIsDefault, which then takes its default.
void ReadValue(const TRegistry& reg, const TSettingRow& row, TAppSettings& into) {
  switch (row.Type) {
    case TSettingType::Integer: into.*row.IntField = reg.ReadInteger(row.Name); break;
    case TSettingType::Boolean:
      try {
        into.*row.BoolField = reg.ReadBool(row.Name);
      } catch (const ERegistryException&) {
        if (!(row.Flags & kMissingIsDefault)) throw;
        into.*row.BoolField = row.BoolDefault;
      }
      break;
    case TSettingType::String: {
      std::string text = reg.ReadString(row.Name);
      // Shorter text is unchanged; a text of 300 characters keeps its first 255.
      if (row.Flags & kAtMost255) text = text.substr(0, 255);
      into.*row.TextField = std::move(text);
      break;
    }
  }
}

// Sets top 0, left 734, width 290 and height 738, the same values the first start stores.
void SetFirstStartBounds(TAppSettings& s) {
  for (int i = 0; i < kBoundsValues; ++i) s.*kValues[i].IntField = kValues[i].IntDefault;
}

}  // namespace

void TSettingsStore::WriteFirstStartDefaults() {
  try {
    TRegistry reg(hive_);
    reg.OpenKey(kPreferencesKey, /*canCreate=*/true);
    // Only the marker's presence counts: its row's default is false, so false is what the first
    // start stores.
    if (reg.ValueExists("FirstStart")) {
      reg.ReadBool("FirstStart");  // a differently typed marker still counts as written
      return;
    }
    // Asked once, before the writes; it becomes the stored "LastPath".
    const std::string treeFolder = host_.SelectedTreePath();
    for (const char* name : kFirstStartOrder) WriteFirstStartValue(reg, *FindRow(name), treeFolder);
    reg.CloseKey();
  } catch (const std::exception&) {
  }
}

void TSettingsStore::LoadBrowserBounds() {
  TRegistry reg(hive_);
  try {
    reg.OpenKey(kPreferencesKey, /*canCreate=*/true);
    // If a later row fails, the handler below replaces all four bounds, so values read from the
    // key are not mixed with defaults.
    for (int i = 0; i < kBoundsValues; ++i) ReadValue(reg, kValues[i], s_);
  } catch (const ERegistryException& e) {
    // The window still gets a place on the screen; the error comes with the settings.
    SetFirstStartBounds(s_);
    boundsError_ = e.what();
  }
}

void TSettingsStore::LoadSettings() {
  // An error kept by LoadBrowserBounds is thrown before anything else is read, so the fields of
  // the other rows keep what they held.
  if (!boundsError_.empty()) {
    const std::string error = std::move(boundsError_);
    // A moved-from string has no specified content; clearing it makes sure the error is thrown
    // once and a second call goes on to read the settings.
    boundsError_.clear();
    throw ERegistryException(error);
  }
  // Set before the key is opened, so the window has a caption even when a read below throws.
  host_.SetBrowserCaptionText(kDefaultBrowserCaption);
  TRegistry reg(hive_);
  reg.OpenKey(kPreferencesKey, /*canCreate=*/true);
  // Table order matters: "SavePaths" stands before "Path", because ResolveFavoritesFile already
  // consults it. A throw ends the loop, leaving the rows behind it unread.
  for (int i = kBoundsValues; i < int(std::size(kValues)); ++i) {
    const TSettingRow& row = kValues[i];
    if (!HasField(row)) continue;  // a marker
    ReadValue(reg, row, s_);
    if (row.Flags & kFavoritesPath) ResolveFavoritesFile();
  }
}

// Right after "Path" was read into FavoritesFile.
void TSettingsStore::ResolveFavoritesFile() {
  const std::string path = s_.FavoritesFile;
  // The first start does not write "Path", so an empty one is the normal case until settings are
  // saved. Only the file name is set here; no list is loaded.
  if (path.empty()) {
    s_.FavoritesFile = DefaultFavoritesFile();
  } else if (s_.SavePaths) {
    // With SavePaths on, the key holds the scrambled path, and the file can be opened only after
    // this. With it off, the path stays as it was read.
    s_.FavoritesFile = UnscramblePath(path, s_.PathScramblerKey);
    std::vector<std::string> items;
    if (ReadFavoritesFile(s_.FavoritesFile, &items)) {
      host_.SetFavorites(items);
    } else {
      host_.SetFavorites({});
      // Creates an empty file at once, so a path that cannot be written shows up at loading. The
      // exception leaves LoadSettings too.
      std::ofstream create(s_.FavoritesFile, std::ios::binary | std::ios::trunc);
      if (!create) {
        throw std::runtime_error("Cannot create file \"" + s_.FavoritesFile + "\". " + std::strerror(errno));
      }
    }
  }
}

// Best effort: neither an exception nor a false result from the write reaches the caller. With
// SavePaths off the file is left untouched.
void TSettingsStore::SaveFavorites() {
  if (!s_.SavePaths) return;
  try {
    WriteFavoritesFile(s_.FavoritesFile, host_.Favorites());
  } catch (...) {
  }
}

void TSettingsStore::SaveSettings() {
  // What the windows show now stands in for the fields they edit.
  TAppSettings atExit = s_;
  // These values go into the copy only; s_ keeps what was loaded or set during the run.
  const TBounds browser = host_.BrowserBounds(), viewer = host_.ViewerBounds(), tools = host_.ToolsBounds();
  atExit.BrowserTop = browser.top;
  atExit.BrowserLeft = browser.left;
  atExit.BrowserWidth = browser.width;
  atExit.BrowserHeight = browser.height;
  atExit.BrowserCaption = host_.BrowserCaptionText();
  atExit.NavPanels = host_.NavPanelsChecked();
  atExit.FavPanel = host_.FavPanelChecked();
  atExit.LastPath = host_.SelectedTreePath();
  atExit.ViewerTop = viewer.top;
  atExit.ViewerLeft = viewer.left;
  atExit.ViewerWidth = viewer.width;
  atExit.ViewerHeight = viewer.height;
  atExit.AtTop = host_.AtTopChecked();
  atExit.ToolsTop = tools.top;
  atExit.ToolsLeft = tools.left;
  atExit.DelayFilter = host_.DelayFilterChecked();
  atExit.TransStyleNormal = host_.TransNormalSelected();
  atExit.TransStyleSlideShow = host_.TransSlideShowSelected();

  TRegistry reg(hive_);
  reg.OpenKey(kPreferencesKey, /*canCreate=*/true);
  for (const char* name : kSaveOrder) {
    const TSettingRow& row = *FindRow(name);
    if ((row.Flags & kFavoritesPath) && s_.SavePaths) {
      // The field itself keeps the scrambled form.
      s_.FavoritesFile = ScramblePath(s_.FavoritesFile, s_.PathScramblerKey);
      // atExit was copied before the scrambling, so without this line the plain path would be
      // stored.
      atExit.FavoritesFile = s_.FavoritesFile;
    }
    WriteValue(reg, row, atExit);
  }
  // Only a failure of CloseKey gets the longer message with folder and reason; errors from OpenKey
  // or from the writes above pass through as they are.
  try {
    reg.CloseKey();
  } catch (const ERegistryException& e) {
    // The value's text alone does not tell a user what happened or where to look.
    const std::string folder = std::filesystem::path(hive_.Path()).parent_path().string();
    const std::string reason = hive_.SaveFailureReason().empty() ? "unknown reason" : hive_.SaveFailureReason();
    throw ERegistryException("Your settings could not be saved in the folder \"" + folder + "\" (" + reason +
                             ").\n" + e.what());
  }
}

// Returns false when the file cannot be opened, leaving items as it was, or when reading breaks
// off. Otherwise items is replaced by the non-empty lines.
bool ReadFavoritesFile(const std::string& path, std::vector<std::string>* items) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  items->clear();
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode leaves the carriage return in the line, so lines ending in CR LF and in LF alone
    // both work: "/a", CR LF, an empty line and "/b" without a line end give "/a" and "/b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) items->push_back(line);
  }
  // The loop normally ends with the end-of-file and fail bits set; only the bad bit means a read
  // error.
  return !in.bad();
}

bool WriteFavoritesFile(const std::string& path, const std::vector<std::string>& items) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string& item : items) out << item << "\r\n";
  // Pushes out buffered text first, so that a write error shows in the stream's state and in the
  // result.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace velmora
