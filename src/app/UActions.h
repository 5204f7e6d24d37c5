// Application actions: what the windows' handlers call. Only these reach pictures and
// codecs; they touch the windows through their components.
#pragma once

#include <QImage>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/layout_schemes.h"
#include "proc/edit_history.h"
#include "platform/scanner.h"
#include "view/TPictureView.h"

class QPrinter;

namespace velmora {

class TPictureIO;

class TApplication;
class TPictureLoader;
class TSharpRedraw;
struct TEffectStep;
struct TDecodedPicture;
struct TDesktopApp;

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
  // Draws a shown SVG again, sharp, when the viewer zooms in above 100 %.
  TSharpRedraw& SharpRedraw();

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

  // --- interface languages (language_actions.cpp) ---
  // Every window's texts from the table of `code` ("ENU", "RUS", "BUL"; any other code
  // changes nothing), in this order: the browser's menus, ViewerDefaultCaption, the
  // viewer's menus, the tools window, the preferences, the converter, the folder chooser,
  // the about dialog, the stored run-time texts; Qt's own dialogs and buttons with them.
  // The browser's caption, the viewer's present caption and the preferences' interval
  // caption wait for their own next update.
  void ApplyLanguage(const std::string& code);
  // The browser's language items: the code becomes the setting Language, applied at once.
  void SelectRussian();
  void SelectEnglish();
  void SelectBulgarian();

  // --- windows ---
  void ShowTools();
  void ShowConverter();
  void ShowPreferences();
  void ShowAbout();
  void ShowHelp();
  void ExitProgram();

  // --- effects on the shown picture, the edit history, the tools window (effect_actions.cpp) ---
  // Each effect runs on the viewer's picture (the colour operations and filters on the
  // view's selection when there is one); a view without a picture is left alone. The
  // effects of the Effect... names then empty the redo list.
  void EffectNegative();
  void EffectGray();
  void EffectFlipHorizontal();  // no undo entry
  void EffectFlipVertical();    // no undo entry
  void EffectEqualize();
  void EffectBlur();
  void EffectEdge();
  void EffectEmboss();
  void EffectHighPass1();
  void EffectHighPass2();
  void EffectHighPass3();
  void EffectLowPass1();
  void EffectLowPass2();
  void RemoveRedEyes();
  void RotateAnticlockwise();  // +90 degrees, the whole picture
  void RotateClockwise();      // -90 degrees
  void UndoStep();
  void RedoStep();
  // Both lists, as a new picture shown or opened empties them.
  void ClearEditHistory();
  TEditHistory& EditHistory() { return history_; }
  // The tools window's zoom box: the rounded zoom when the window is activated, steps of
  // 50 above 100 % and 12.5 below, Enter reading a real number.
  void ToolsActivated();
  void ToolsZoomIn();
  void ToolsZoomOut();
  void ToolsZoomEntered();

  // --- the adjustment dialog (adjust_actions.cpp) ---
  // Opens the dialog on page `page` (a TIEAdjustOp) for the viewer's picture; a view
  // without a picture is left alone. OK applies the page shown then to the picture (its
  // selection when there is one; a rotation turns the whole picture) with one undo entry;
  // Cancel changes nothing.
  void ShowAdjustment(int page);

  // --- the browser list's file operations (shell_actions.cpp) ---
  // The file ones act on the list's selected entries, the folder ones on the browsed
  // folder; afterwards the list, the thumbnails and the shown picture follow.
  QStringList ShellSelectedFiles() const;
  void ShellOpen();
  // The applications for the first selected file's type, our own entry first.
  std::vector<TDesktopApp> ShellOpenWithApps() const;
  void ShellOpenWith(const TDesktopApp& application);
  void ShellOpenWithOther();
  void ShellCut();
  void ShellCopy();
  void ShellCopyPath();
  void ShellRename();  // starts editing the name in place
  void ShellRenameTo(const QString& path, const QString& newName);
  void ShellMoveToTrash();
  void ShellDeletePermanently();
  void ShellShowInFileManager();
  void ShellFileProperties();
  void ShellPaste();
  void ShellNewFolder();
  void ShellOpenFolderInFileManager();
  void ShellRefresh();
  void ShellFolderProperties();
  // Copies (or moves) files into `folder`, asking about names that exist there.
  void ShellTransferFiles(const QStringList& files, const QString& folder, bool move);

 private:
  void ShellFolderChanged(const QString& selectName);
  void ShellFilesRemoved(const QStringList& removed);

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
  // Whether the loader turns the files it reads upright; the workers read it.
  std::shared_ptr<std::atomic<bool>> readUpright_ = std::make_shared<std::atomic<bool>>(true);
  std::function<void(TPictureIO&, const std::string&)> FileRead() const;
  std::shared_ptr<TSharpRedraw> sharp_;
  // Shown SVG drawings are drawn again for zooms above 100 %.
  void FollowDrawing(const QString& name);

  // Slide-show, full screen and layouts.
  void SetSlideShowTimer(bool running);
  void SyncSlideShowTimer();
  void AskEndOfFolder();
  QString ListEntryPath(int row) const;
  bool slideShowTimerOn_ = false;
  bool cursorHidden_ = false;
  Qt::WindowFlags windowedFlags_;
  QMargins windowedFrame_;  // the viewer's frame around its client area before full screen
  // Effects and the edit history.
  void RunEffect(const TEffectStep& step);
  void ShowRestored(std::unique_ptr<TIEBitmap> picture);
  void PictureChanged(int oldWidth, int oldHeight);
  void ShowToolsZoom(const QString& text);
  TEditHistory history_;

  // --- saving, printing, scanning, wallpaper (save_actions.cpp) ---
 public:
  void SavePictureDialog();
  void PrinterSetup();
  void PrintPreview();
  void Print();
  void SelectScanner();
  void Acquire();
  // Writes the view's picture as "Wallpaper.bmp" in the installation folder; its path.
  QString SaveWallpaperBitmap();
  void ApplyWallpaper(const QString& path, int style);
  void WallpaperCenter();
  void WallpaperTile();
  void WallpaperStretch();
  // The viewer's own component, attached to Image1 (again: loads replace the view's raster).
  TPictureIO& ViewIO();
  // The scanner and acquisition settings chosen last (no device: the first one found).
  const TScanSettings& ScanSource() const { return *scanSource_; }

 private:
  void SetWallpaper(int style);
  void PaintPicture(QPrinter& printer);
  std::vector<TScanDevice> FindScanners();  // empty after telling the user why
  std::shared_ptr<TScanSettings> scanSource_ = std::make_shared<TScanSettings>();

  // Failed loads.
  QString failedFile_;             // the file whose load failed last; empty after a success
  bool quietOpenFailure_ = false;  // the next unopenable file is reported in the view only
};

}  // namespace velmora
