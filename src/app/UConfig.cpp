#include "app/UConfig.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora {

std::string DefaultFavoritesFile() { return ConfigFolder() + "/velmora.pth"; }

void TSettingsStore::WriteFirstStartDefaults() {
  try {
    TRegistry reg(hive_);
    reg.OpenKey(kPreferencesKey, true);
    if (reg.ValueExists("FirstStart")) {
      reg.ReadBool("FirstStart");  // a differently typed marker still counts as written
      return;
    }
    reg.WriteInteger("MTop", 0);
    reg.WriteInteger("MLeft", 734);
    reg.WriteInteger("MWidth", 290);
    reg.WriteInteger("MHeight", 738);
    reg.WriteString("Caption", kDefaultBrowserCaption);
    reg.WriteBool("Shadows", false);
    reg.WriteBool("Nav", true);
    reg.WriteBool("Fav", true);
    reg.WriteBool("SVT", false);
    reg.WriteString("Language", "ENU");
    reg.WriteBool("LastPathBool", true);
    reg.WriteString("LastPath", host_.SelectedTreePath());
    reg.WriteInteger("VTop", 0);
    reg.WriteInteger("VLeft", 0);
    reg.WriteInteger("VWidth", 734);
    reg.WriteInteger("VHeight", 738);
    reg.WriteBool("VVisible", true);
    reg.WriteBool("AtTop", true);
    reg.WriteInteger("ITop", 30);
    reg.WriteInteger("ILeft", 15);
    reg.WriteBool("FileFormat", true);
    reg.WriteBool("Centered", true);
    reg.WriteBool("SavePaths", true);
    reg.WriteInteger("ZoomFilter", 0);
    reg.WriteInteger("ThumbFilter", 0);
    reg.WriteBool("AutoFit", false);
    reg.WriteInteger("Background", 0);
    reg.WriteInteger("BackColor", 0);
    reg.WriteInteger("GradientColor", 0);
    reg.WriteBool("DelayFilter", true);
    reg.WriteInteger("Interval", 5);
    reg.WriteInteger("ThumbW", 96);
    reg.WriteInteger("ThumbH", 96);
    reg.WriteBool("SoftShadow", false);
    reg.WriteBool("TransitionNBool", false);
    reg.WriteBool("TransitionSSBool", false);
    reg.WriteInteger("DurationNormal", 250);
    reg.WriteInteger("DurationSlideShow", 250);
    reg.WriteInteger("TransNormal", 0);
    reg.WriteInteger("TransSS", 0);
    reg.WriteBool("FirstStart", false);
    reg.CloseKey();
  } catch (const std::exception&) {
  }
}

void TSettingsStore::LoadBrowserBounds() {
  TRegistry reg(hive_);
  reg.OpenKey(kPreferencesKey, true);
  s_.BrowserTop = reg.ReadInteger("MTop");
  s_.BrowserLeft = reg.ReadInteger("MLeft");
  s_.BrowserWidth = reg.ReadInteger("MWidth");
  s_.BrowserHeight = reg.ReadInteger("MHeight");
}

void TSettingsStore::LoadSettings() {
  host_.SetBrowserCaptionText(kDefaultBrowserCaption);
  TRegistry reg(hive_);
  reg.OpenKey(kPreferencesKey, true);
  s_.BrowserCaption = reg.ReadString("Caption");
  s_.Shadows = reg.ReadBool("Shadows");
  s_.NavPanels = reg.ReadBool("Nav");
  s_.FavPanel = reg.ReadBool("Fav");
  s_.CenterImage = reg.ReadBool("Centered");
  s_.AtTop = reg.ReadBool("AtTop");
  s_.ThumbWidth = reg.ReadInteger("ThumbW");
  s_.ThumbHeight = reg.ReadInteger("ThumbH");
  try {
    s_.ThumbSoftShadow = reg.ReadBool("SoftShadow");
  } catch (const ERegistryException&) {
    s_.ThumbSoftShadow = false;  // older hives have no such value
  }
  s_.SlideInterval = reg.ReadInteger("Interval");
  s_.TransitionNormal = reg.ReadBool("TransitionNBool");
  s_.TransitionSlideShow = reg.ReadBool("TransitionSSBool");
  s_.DurationNormal = reg.ReadInteger("DurationNormal");
  s_.DurationSlideShow = reg.ReadInteger("DurationSlideShow");
  s_.TransStyleNormal = reg.ReadInteger("TransNormal");
  s_.TransStyleSlideShow = reg.ReadInteger("TransSS");
  s_.ShowFileInfo = reg.ReadBool("FileFormat");
  s_.SavePaths = reg.ReadBool("SavePaths");
  s_.StartInLastPath = reg.ReadBool("LastPathBool");
  s_.LastPath = reg.ReadString("LastPath");
  const std::string path = reg.ReadString("Path");
  if (path.empty()) {
    s_.FavoritesFile = DefaultFavoritesFile();
  } else if (s_.SavePaths) {
    s_.FavoritesFile = UnscramblePath(path, s_.PathScramblerKey);
    std::vector<std::string> items;
    if (ReadFavoritesFile(s_.FavoritesFile, &items)) {
      host_.SetFavorites(items);
    } else {
      host_.SetFavorites({});
      std::ofstream create(s_.FavoritesFile, std::ios::binary | std::ios::trunc);
      if (!create) {
        throw std::runtime_error("Cannot create file \"" + s_.FavoritesFile + "\". " + std::strerror(errno));
      }
    }
  } else {
    s_.FavoritesFile = path;
  }
  s_.ViewerTop = reg.ReadInteger("VTop");
  s_.ViewerLeft = reg.ReadInteger("VLeft");
  s_.ViewerWidth = reg.ReadInteger("VWidth");
  s_.ViewerHeight = reg.ReadInteger("VHeight");
  s_.ViewerVisible = reg.ReadBool("VVisible");
  s_.ZoomFilter = reg.ReadInteger("ZoomFilter");
  s_.ThumbFilter = reg.ReadInteger("ThumbFilter");
  s_.DelayFilter = reg.ReadBool("DelayFilter");
  s_.AutoFit = reg.ReadBool("AutoFit");
  s_.ToolsTop = reg.ReadInteger("ITop");
  s_.ToolsLeft = reg.ReadInteger("ILeft");
  s_.BackgroundType = reg.ReadInteger("Background");
  s_.BackColorIndex = reg.ReadInteger("BackColor");
  s_.GradientColorIndex = reg.ReadInteger("GradientColor");
  s_.Language = reg.ReadString("Language").substr(0, 255);
}

void TSettingsStore::SaveFavorites() {
  if (!s_.SavePaths) return;
  try {
    WriteFavoritesFile(s_.FavoritesFile, host_.Favorites());
  } catch (...) {
  }
}

void TSettingsStore::SaveSettings() {
  TRegistry reg(hive_);
  reg.OpenKey(kPreferencesKey, true);
  const TBounds browser = host_.BrowserBounds();
  reg.WriteInteger("MTop", browser.top);
  reg.WriteInteger("MLeft", browser.left);
  reg.WriteInteger("MWidth", browser.width);
  reg.WriteInteger("MHeight", browser.height);
  reg.WriteString("Caption", host_.BrowserCaptionText());
  reg.WriteBool("Shadows", s_.Shadows);
  reg.WriteBool("Nav", host_.NavPanelsChecked());
  reg.WriteBool("Fav", host_.FavPanelChecked());
  reg.WriteString("Language", s_.Language);
  reg.WriteBool("LastPathBool", s_.StartInLastPath);
  reg.WriteString("LastPath", host_.SelectedTreePath());
  if (s_.SavePaths) s_.FavoritesFile = ScramblePath(s_.FavoritesFile, s_.PathScramblerKey);
  reg.WriteString("Path", s_.FavoritesFile);
  const TBounds viewer = host_.ViewerBounds();
  reg.WriteInteger("VTop", viewer.top);
  reg.WriteInteger("VLeft", viewer.left);
  reg.WriteInteger("VWidth", viewer.width);
  reg.WriteInteger("VHeight", viewer.height);
  reg.WriteBool("VVisible", s_.ViewerVisible);
  reg.WriteBool("AtTop", host_.AtTopChecked());
  const TBounds tools = host_.ToolsBounds();
  reg.WriteInteger("ITop", tools.top);
  reg.WriteInteger("ILeft", tools.left);
  reg.WriteBool("FileFormat", s_.ShowFileInfo);
  reg.WriteBool("Centered", s_.CenterImage);
  reg.WriteBool("SavePaths", s_.SavePaths);
  reg.WriteInteger("ZoomFilter", s_.ZoomFilter);
  reg.WriteInteger("ThumbFilter", s_.ThumbFilter);
  reg.WriteBool("AutoFit", s_.AutoFit);
  reg.WriteInteger("Background", s_.BackgroundType);
  reg.WriteInteger("BackColor", s_.BackColorIndex);
  reg.WriteInteger("GradientColor", s_.GradientColorIndex);
  reg.WriteBool("DelayFilter", host_.DelayFilterChecked());
  reg.WriteInteger("Interval", s_.SlideInterval);
  reg.WriteInteger("ThumbW", s_.ThumbWidth);
  reg.WriteInteger("ThumbH", s_.ThumbHeight);
  reg.WriteBool("SoftShadow", s_.ThumbSoftShadow);
  reg.WriteBool("TransitionNBool", s_.TransitionNormal);
  reg.WriteBool("TransitionSSBool", s_.TransitionSlideShow);
  reg.WriteInteger("DurationNormal", s_.DurationNormal);
  reg.WriteInteger("DurationSlideShow", s_.DurationSlideShow);
  reg.WriteInteger("TransNormal", host_.TransNormalSelected());
  reg.WriteInteger("TransSS", host_.TransSlideShowSelected());
  reg.CloseKey();
}

bool ReadFavoritesFile(const std::string& path, std::vector<std::string>* items) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  items->clear();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) items->push_back(line);
  }
  return !in.bad();
}

bool WriteFavoritesFile(const std::string& path, const std::vector<std::string>& items) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string& item : items) out << item << "\r\n";
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace velmora
