// Application actions: what the windows' handlers call. Only these reach pictures and
// codecs; they touch the windows through their components.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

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

// The file filter of the browser's list and of the open dialog.
extern const char kShellListFilter[];
extern const char kOpenDialogFilter[];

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
  void GoToAddress();
  void ClearFavourites();
  void ToggleViewer();

  // --- view ---
  void ApplyViewSettings();
  void ApplyAutoFit();
  void ApplyCenterImage();
  void ZoomIn();
  void ZoomOut();
  void SetInteraction(TIEMouseInteract mode);
  void Deselect();
  void ToggleFullScreen();

 private:
  void ShowWith(const QString& name, bool transition, int style, int duration);
  bool ListMode() const;

  TApplication& app_;

  // Loading off the interface thread.
  void ShowDecoded(const QString& name, TDecodedPicture* picture, bool transition, int style, int duration);
  void TakeOver(TDecodedPicture& picture);
  std::shared_ptr<TPictureLoader> loader_;  // shared_ptr: complete only in picture_loader.h
};

}  // namespace velmora
