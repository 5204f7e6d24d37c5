// The settings record: every user preference and window position, filled from the user
// hive at start and written back at exit.
#pragma once

#include <cstdint>
#include <string>

#include "app/UCrypt.h"

namespace velmora {

struct TAppSettings {
  int BrowserTop = 0, BrowserLeft = 0, BrowserWidth = 0, BrowserHeight = 0;
  std::string BrowserCaption;
  bool Shadows = false;
  bool NavPanels = false;
  bool FavPanel = false;
  bool CenterImage = false;
  bool AtTop = false;
  int ThumbWidth = 0, ThumbHeight = 0;
  bool ThumbSoftShadow = false;
  int SlideInterval = 0;
  bool TransitionNormal = false;
  bool TransitionSlideShow = false;
  int DurationNormal = 0, DurationSlideShow = 0;
  int TransStyleNormal = 0, TransStyleSlideShow = 0;
  bool ShowFileInfo = false;
  bool SavePaths = false;
  bool StartInLastPath = false;
  std::string LastPath;
  std::string FavoritesFile;
  int ViewerTop = 0, ViewerLeft = 0, ViewerWidth = 0, ViewerHeight = 0;
  bool ViewerVisible = false;
  int ZoomFilter = 0;
  int ThumbFilter = 0;
  bool DelayFilter = false;
  bool AutoFit = false;
  int ToolsTop = 0, ToolsLeft = 0;
  int BackgroundType = 0;
  int BackColorIndex = 0;
  int GradientColorIndex = 0;
  std::string Language;
  // The about dialog's home page and support e-mail address; empty hides the link.
  std::string HomePageAddress;
  std::string SupportAddress;
  // Not stored in the hive: the key of the favourites-path scrambler.
  uint16_t PathScramblerKey = kPathScramblerKey;
};

}  // namespace velmora
