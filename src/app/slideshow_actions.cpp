// The slide-show, the full-screen display, the window layout schemes and the decoding
// ahead of the shown picture's neighbours.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "app/picture_loader.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "ui/UBrowser.h"
#include "ui/UTools.h"
#include "ui/UViewer.h"
#include "ui/shell_list_model.h"
#include "view/TThumbnailView.h"

namespace velmora {

// --- slide-show -------------------------------------------------------------------------

void TActions::ApplySlideInterval() {
  // A negative setting is taken as 0, a huge one as the longest interval a timer has.
  const int64_t ms = int64_t(app_.Settings.SlideInterval) * 1000;
  app_.fmMainForm->Timer1().setInterval(int(std::clamp<int64_t>(ms, 0, INT_MAX)));
  SyncSlideShowTimer();
}

void TActions::SetSlideShowTimer(bool running) {
  slideShowTimerOn_ = running;
  SyncSlideShowTimer();
}

// A Qt timer of interval 0 would fire at every turn of the event loop; the slide-show's
// timer of interval 0 never fires, so it only counts as running.
void TActions::SyncSlideShowTimer() {
  QTimer& timer = app_.fmMainForm->Timer1();
  if (slideShowTimerOn_ && timer.interval() > 0) {
    if (!timer.isActive()) timer.start();
  } else {
    timer.stop();
  }
}

void TActions::ToggleSlideShow() {
  const bool running = !slideShowTimerOn_;
  SetSlideShowTimer(running);
  app_.State.SlideShowActive = running;
  // The next picture is decoded ahead; the previous one no longer is.
  PreloadNeighbours();
}

void TActions::PauseSlideShow() {
  SetSlideShowTimer(!slideShowTimerOn_);
  PreloadNeighbours();
}

void TActions::SlideShowTick() {
  TfmMainForm& browser = *app_.fmMainForm;
  if (ListMode()) {
    const int before = browser.ListSelectedIndex();
    if (before < browser.ShellListModel()->Count() - 1) {
      browser.SetListSelectedIndex(before + 1);
      ShowSelected(CurrentListFilePath());
    }
    // The last entry was shown a tick ago, or there is none: the end, one interval later.
    if (browser.ListSelectedIndex() == before) AskEndOfFolder();
    return;
  }
  TThumbnailView* thumbs = browser.ThumbView1();
  const int count = thumbs->Count();
  const int before = thumbs->SelectedIndex();
  browser.SetThumbSelectedIndex(before + 1);  // past the last one: ignored
  if (thumbs->SelectedIndex() != before) ShowSelectedThumbnail();
  // Thumbnails end together with their last picture.
  if (thumbs->SelectedIndex() == count - 1) AskEndOfFolder();
}

void TActions::AskEndOfFolder() {
  SetSlideShowTimer(false);  // SlideShowActive stays: Running becomes Paused, Timer only Off
  PreloadNeighbours();
  // The full-screen viewer covers the browser: the question comes up over it then.
  QWidget* parent = app_.State.FullScreenActive ? static_cast<QWidget*>(app_.Form2) : app_.fmMainForm;
  // An entry already among the favourites is added again.
  if (app_.dialogs.AskYesNoInformation(parent, app_.State.EndOfFolderQuestion)) AddFavourite();
}

// --- full screen ------------------------------------------------------------------------

void TActions::ToggleFullScreen() {
  TViewerState& st = app_.State;
  if (!st.FullScreenAllowed) return;
  TForm2& viewer = *app_.Form2;
  if (!st.FullScreenActive) {
    st.SavedViewerBounds = viewer.geometry();
    const QRect frame = viewer.frameGeometry(), client = viewer.geometry();
    windowedFrame_ = QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                              frame.bottom() - client.bottom());
    windowedFlags_ = viewer.windowFlags();
    // No border, above every window that is not topmost itself.
    viewer.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    viewer.CoolBar1()->hide();
    // The whole screen, not its work area: a maximised window would stop at the
    // desktop's docked bars. The full-screen state comes after the placement, which
    // would end it.
    QScreen* screen = viewer.screen() ? viewer.screen() : QGuiApplication::primaryScreen();
    if (screen) viewer.setGeometry(screen->geometry());
    viewer.setWindowState(Qt::WindowFullScreen);
    viewer.show();
    st.FullScreenActive = true;
    viewer.Timer2().start();
    viewer.Image1()->setFocus();
    return;
  }
  viewer.setWindowFlags(windowedFlags_);
  viewer.CoolBar1()->show();
  viewer.setWindowState(Qt::WindowNoState);
  // Nothing shown yet: the caption stays the designed one.
  viewer.setWindowTitle(st.CurrentFileName.isEmpty() ? st.ViewerDefaultCaption : ViewerCaptionText());
  viewer.setGeometry(st.SavedViewerBounds);
  viewer.show();
  st.FullScreenActive = false;
  viewer.Timer2().stop();
  ShowArrowCursor();
  viewer.Image1()->setFocus();
}

void TActions::CursorTimerTick() {
  TViewerState& st = app_.State;
  if (!st.FullScreenActive) {
    app_.Form2->Timer2().stop();
    return;
  }
  const QPoint position = QCursor::pos();
  if (position == st.LastMousePos) {
    if (!cursorHidden_) {
      QApplication::setOverrideCursor(Qt::BlankCursor);
      cursorHidden_ = true;
    }
  } else {
    ShowArrowCursor();
  }
  st.LastMousePos = position;
}

void TActions::ShowArrowCursor() {
  // Only the cursor hidden here is taken back; other override cursors stay.
  if (!cursorHidden_) return;
  QApplication::restoreOverrideCursor();
  cursorHidden_ = false;
}

// --- window layouts ---------------------------------------------------------------------

namespace {

// The window's outer rectangle (its frame included) := `outer`. A window that was never
// shown has no frame yet and takes the rectangle as its own.
void SetOuterBounds(QWidget& window, const QRect& outer) {
  const QSize frameExtra = window.frameGeometry().size() - window.geometry().size();
  window.move(outer.topLeft());
  window.resize(std::max(0, outer.width() - frameExtra.width()), std::max(0, outer.height() - frameExtra.height()));
}

}  // namespace

void TActions::ApplyLayoutScheme(const TLayoutScheme& scheme) {
  SetOuterBounds(*app_.fmMainForm, scheme.Browser);
  if (app_.State.FullScreenActive) {
    // The full-screen display stays; the viewer goes to its place of the scheme when it ends.
    app_.State.SavedViewerBounds = scheme.Viewer.marginsRemoved(windowedFrame_);
  } else {
    SetOuterBounds(*app_.Form2, scheme.Viewer);
  }
  // Moved even while hidden: it opens there.
  if (app_.fmImOptions) app_.fmImOptions->move(scheme.Tools);
}

void TActions::ApplyAutoLayoutLeft() {
  ApplyLayoutScheme(AutoLayoutScheme(TLayoutSide::Left, app_.fmMainForm->screen()->availableGeometry()));
}

void TActions::ApplyAutoLayoutRight() {
  ApplyLayoutScheme(AutoLayoutScheme(TLayoutSide::Right, app_.fmMainForm->screen()->availableGeometry()));
}

// --- decoding ahead ---------------------------------------------------------------------

void TActions::PreloadNeighbours() {
  if (app_.State.ClosingDown || !app_.fmMainForm || !app_.Form2) return;
  TfmMainForm& browser = *app_.fmMainForm;
  const QString shown = app_.State.CurrentFileName;
  QString next, previous;
  if (ListMode()) {
    const int row = browser.ListSelectedIndex();
    // Only the neighbours of the entry on view: a picture opened from elsewhere has none.
    if (row >= 0 && !shown.isEmpty() && ListEntryPath(row) == shown) {
      next = ListEntryPath(row + 1 < browser.ShellListModel()->Count() ? row + 1 : -1);
      previous = ListEntryPath(row - 1);
    }
  } else {
    TThumbnailView* thumbs = browser.ThumbView1();
    const int index = thumbs->SelectedIndex();
    if (index >= 0 && !shown.isEmpty() && thumbs->FileName(index) == shown) {
      if (index + 1 < thumbs->Count()) next = thumbs->FileName(index + 1);
      if (index > 0) previous = thumbs->FileName(index - 1);
    }
  }
  std::vector<std::string> files;
  if (!next.isEmpty()) files.push_back(next.toStdString());
  // A running slide-show only goes forward.
  if (!previous.isEmpty() && !slideShowTimerOn_) files.push_back(previous.toStdString());
  const TPictureView* view = app_.Form2->Image1();
  PictureLoader().Preload(*app_.PictureIO1, view->DpiX, view->DpiY, std::move(files));
}

}  // namespace velmora
