// Application actions: what the windows' handlers call. Only these reach pictures and
// codecs; they touch the windows through their components.
#pragma once

#include <QImage>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>

#include "app/layout_schemes.h"
#include "view/TPictureView.h"

namespace velmora {

class TApplication;
class TPictureLoader;
struct TDecodedPicture;

// Virtual-key codes passed to HandleNavigationKey.
enum : uint16_t {
  vkBack = 8, vkReturn = 13, vkEscape = 27, vkSpace = 32, vkLeft = 37, vkUp = 38, vkRight = 39,
  vkDown = 40, vkAdd = 107, vkSubtract = 109
};
uint16_t VirtualKeyOf(int qtKey, bool keypad);  // 0 for keys without a code here

// The documentation installed with the program whose executable lives in `programFolder`:
// the help page <prefix>/share/doc/velmora/help.html (also made in the build tree), else
// that folder's README.md, else the checkout's README.md when run from its build folder;
// empty when there is none.
QString HelpDocument(const QString& programFolder);

// The file filter of the browser's list and of the open dialog.
QString ShellListFilterText();
QString OpenDialogFilterText();
// The open dialog's preview of a file: the picture as the viewer reads it; null for a file
// that is no picture we read.
QImage OpenDialogPreview(const QString& file);

// The slide-show's end-of-folder question in a language ("ENU", "RUS", "BUL"), its two
// sentences joined by CR LF; empty for any other code.
QString EndOfFolderQuestionText(const std::string& language);

class TActions {
 public:
  explicit TActions(TApplication& app) : app_(app) {}

  // --- showing pictures ---
  void ShowPicture(const QString& name);
  void ShowSlidePicture(const QString& name);
  void FrameTimerTick();
  QString ViewerCaptionText() const;
  QString CurrentListFilePath() const;
  // ShowPicture and ShowSlidePicture decode on a worker and finish when the picture is
  // ready; this waits for the picture on its way and finishes showing it now.
  void WaitForPicture();
  bool PictureLoading() const;
  TPictureLoader& PictureLoader();

  // --- navigation ---
  // The actions that choose a file move the list or thumbnail selection without raising
  // the browser's selection handler, then show the file themselves: once.
  void NextPicture();
  void PreviousPicture();
  void HandleNavigationKey(uint16_t key);
  void HandleDroppedFiles(const QStringList& files);
  void OpenCommandLinePicture();
  void OpenFirstPicture();
  void OpenPictureDialog();
  void FillThumbnails();
  void ShowThumbnailView();
  void ShowListView();
  void TurnList();   // list mode, on the thumbnail's position
  void TurnThumb();  // thumbnail mode, on the list's position
  void ShowThumbnailFullScreen();  // the thumbnail double click
  void GoToAddress();
  void GoToComboText();  // the address bar's popup "go to": errors reach the default report
  void AddFavourite();
  void DeleteFavourite();
  void ClearFavourites();
  void ToggleViewer();
  void ApplyFavPanel();

  // --- view ---
  void ApplyViewSettings();
  void ApplyAutoFit();
  void ApplyCenterImage();
  void ZoomIn();
  void ZoomOut();
  void SetInteraction(TIEMouseInteract mode);
  void Deselect();
  void ToggleFullScreen();

  // --- slide-show, full screen and window layouts (slideshow_actions.cpp) ---
  void ToggleSlideShow();
  void PauseSlideShow();
  void SlideShowTick();
  // The slide-show timer's running state. With an interval of 0 it counts as running but
  // never fires.
  bool SlideShowTimerRunning() const { return slideShowTimerOn_; }
  // The slide-show timer's interval := SlideInterval x 1000 ms, at start-up and after the
  // preferences are confirmed.
  void ApplySlideInterval();
  void CursorTimerTick();
  void ShowArrowCursor();  // the application-wide cursor becomes the arrow again
  bool CursorHidden() const { return cursorHidden_; }
  void ApplyLayoutScheme(const TLayoutScheme& scheme);
  void ApplyAutoLayoutLeft();
  void ApplyAutoLayoutRight();
  // Decodes the neighbours of the shown list entry ahead: the next and the previous one,
  // only the next while the slide-show timer runs.
  void PreloadNeighbours();

  // --- windows ---
  void ShowTools();
  void ShowConverter();
  void ShowPreferences();
  void ShowAbout();
  void ShowHelp();
  void ExitProgram();

 private:
  void ShowWith(const QString& name, bool transition, int style, int duration);
  bool ListMode() const;
  // Shows the file a navigation step selected, the way a selection by hand shows it.
  void ShowSelected(const QString& name);
  void ShowSelectedThumbnail();
  // Selects `path` in the visible file view when it is in the browsed folder.
  void SelectInBrowser(const QString& path);

  TApplication& app_;

  // Loading off the interface thread.
  void ShowDecoded(const QString& name, TDecodedPicture* picture, bool transition, int style, int duration);
  void TakeOver(TDecodedPicture& picture);
  std::shared_ptr<TPictureLoader> loader_;  // shared_ptr: complete only in picture_loader.h

  // Slide-show, full screen and layouts.
  void SetSlideShowTimer(bool running);
  void SyncSlideShowTimer();
  void AskEndOfFolder();
  QString ListEntryPath(int row) const;
  bool slideShowTimerOn_ = false;
  bool cursorHidden_ = false;
  Qt::WindowFlags windowedFlags_;
  QMargins windowedFrame_;  // the viewer's frame around its client area before full screen

  // Failed loads.
  QString failedFile_;             // the file whose load failed last; empty after a success
  bool quietOpenFailure_ = false;  // the next unopenable file is reported in the view only
};

}  // namespace velmora
