#include "app/UActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <stdexcept>

#include "app/ULoad.h"
#include "app/picture_loader.h"
#include "app/sharp_redraw.h"
#include "imageio/codec_api.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "proc/orientation.h"
#include "ui/UAbout.h"
#include "ui/UBrowser.h"
#include "ui/UConvert.h"
#include "ui/UOptions.h"
#include "ui/UTools.h"
#include "ui/UViewer.h"
#include "ui/shell_list_model.h"
#include "view/TThumbnailView.h"
#include "view/display_profile.h"
#include "view/thumbnail_loader.h"

namespace velmora {

namespace {

// How long a WebP or JPEG XL frame stays: its own delay; the 0 to 10 ms that some writers
// store means "as fast as usual", shown for 100 ms as browsers do.
int FrameInterval(int delayMs) { return delayMs > 10 ? delayMs : 100; }

// The frame fields of the animated formats read through libraries, or null index.
struct TLibraryFrames {
  int* Index = nullptr;
  int Count = 0;
  int Delay = 0;
};
TLibraryFrames LibraryFrames(TIOParamsVals& p) {
  if (p.FileType == ioWEBP) return {&p.WebpImageIndex, p.WebpImageCount, p.WebpDelay};
  if (p.FileType == ioJXL) return {&p.JxlImageIndex, p.JxlImageCount, p.JxlDelay};
  return {};
}

}  // namespace

QString ShellListFilterText() { return QString::fromStdString(ShellListFilter()); }

QString OpenDialogFilterText() { return QString::fromStdString(OpenDialogFilter()); }

uint16_t VirtualKeyOf(int qtKey, bool keypad) {
  switch (qtKey) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Plus: return keypad ? vkAdd : 0;
    case Qt::Key_Minus: return keypad ? vkSubtract : 0;
    default: return 0;
  }
}

namespace {

QString ErrorText(const TApplication& app, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return app.Text(TText::Msg_UnexpectedFailure);
  }
}

}  // namespace

bool TActions::ListMode() const { return app_.fmMainForm->ListMode(); }

// --- showing pictures -------------------------------------------------------------------

void TActions::ShowPicture(const QString& name) {
  const TAppSettings& s = app_.Settings;
  ShowWith(name, s.TransitionNormal, s.TransStyleNormal, s.DurationNormal);
}

void TActions::ShowSlidePicture(const QString& name) {
  const TAppSettings& s = app_.Settings;
  ShowWith(name, s.TransitionSlideShow, s.TransStyleSlideShow, s.DurationSlideShow);
}

void TActions::ShowWith(const QString& name, bool transition, int style, int duration) {
  app_.State.CurrentFileName = name;
  TPictureView* view = app_.Form2->Image1();
  if (name.isEmpty()) {
    PictureLoader().Cancel();
    view->SetProgress(-1);
    app_.PictureIO1->Aborting = true;
    ShowDecoded(name, nullptr, transition, style, duration);
    return;
  }
  // A picture shown anew starts at its first WebP or JPEG XL frame.
  app_.PictureIO1->Params().WebpImageIndex = app_.PictureIO1->Params().JxlImageIndex = 0;
  // The view keeps the present picture until the new one is ready: a reader that stops at
  // the header leaves the request's own empty raster, never the previous picture. A
  // neighbour decoded ahead arrives the same way, only sooner; both are turned upright on
  // the worker when the settings say so (the loader's file read), so the caption and the
  // view get the upright picture.
  PictureLoader().StartFile(
      *app_.PictureIO1, view->DpiX, view->DpiY, name.toStdString(),
      [this, name, transition, style, duration](TDecodedPicture& picture) {
        // Runs from the event loop: failures go to the error report, as they did from ShowPicture.
        app_.Run([&] { ShowDecoded(name, &picture, transition, style, duration); }, app_.Form2);
        PreloadNeighbours();
      });
}

void TActions::FrameTimerTick() {
  // A picture on its way replaces the animation; no frame is shown before it.
  if (PictureLoading()) return;
  TIOParamsVals& p = app_.PictureIO1->Params();
  // An animated WebP or JPEG XL steps through its frames by index, a GIF by its own index.
  const TLibraryFrames frames = LibraryFrames(p);
  try {
    if (frames.Index) {
      *frames.Index = frames.Count > 0 ? (*frames.Index + 1) % frames.Count : 0;
      app_.PictureIO1->LoadFromFile(app_.State.CurrentFileName.toStdString());
    } else {
      int next = ((p.GifImageIndex & 0xFF) + 1) % 256;
      if (next >= p.GifImageCount) next = 0;
      p.GifImageIndex = next;
      app_.PictureIO1->LoadFromFileGIF(app_.State.CurrentFileName.toStdString());
    }
  } catch (...) {
    // The file went away while it was animated: the view keeps the last frame, the
    // animation ends and the failure is not reported again on every tick.
    app_.Form2->Timer1().stop();
    app_.Form2->Image1()->SetMessage(ErrorText(app_, std::current_exception()));
    return;
  }
  if (app_.PictureIO1->Aborting) app_.Form2->Timer1().stop();
  else if (frames.Index) app_.Form2->Timer1().setInterval(FrameInterval(LibraryFrames(p).Delay));  // each frame its own time
}

QString TActions::ViewerCaptionText() const {
  if (!app_.Settings.ShowFileInfo) return app_.State.ViewerDefaultCaption;
  // After a failed load the record still describes the picture before: name the file that
  // failed, with no size or format.
  if (!failedFile_.isEmpty()) return QFileInfo(failedFile_).fileName();
  const TIOParamsVals& p = app_.PictureIO1->Params();
  QString name;
  if (ListMode()) {
    name = QFileInfo(QString::fromStdString(p.FileName)).fileName();
  } else {
    TThumbnailView* thumbs = app_.fmMainForm->ThumbView1();
    name = QFileInfo(thumbs->FileName(thumbs->SelectedIndex())).fileName();
  }
  return QString("%1 - %2x%3 - %4")
      .arg(name)
      .arg(p.Width)
      .arg(p.Height)
      .arg(QString::fromStdString(p.DescriptionText()));
}

QString TActions::CurrentListFilePath() const {
  if (!ListMode()) return {};
  return ListEntryPath(app_.fmMainForm->ListSelectedIndex());
}

QString TActions::ListEntryPath(int row) const {
  if (row < 0) return {};
  const QString folder = app_.fmMainForm->SelectedPath();
  const QString entry = app_.fmMainForm->ShellListModel()->Name(row);
  if (folder.isEmpty() || entry.isEmpty()) return {};
  return folder.endsWith('/') ? folder + entry : folder + '/' + entry;
}

// --- navigation -------------------------------------------------------------------------

void TActions::ShowSelected(const QString& name) {
  if (app_.State.SlideShowActive) ShowSlidePicture(name);
  else ShowPicture(name);
}

void TActions::ShowSelectedThumbnail() {
  TThumbnailView* thumbs = app_.fmMainForm->ThumbView1();
  app_.State.CurrentFileName = thumbs->FileName(thumbs->SelectedIndex());
  ShowSelected(app_.State.CurrentFileName);
}

void TActions::NextPicture() {
  TfmMainForm& browser = *app_.fmMainForm;
  // From a deleted entry's place the entry after it is the next one anyway.
  browser.TakeDeletedPlace();
  if (!ListMode()) {
    const int before = browser.ThumbView1()->SelectedIndex();
    browser.SetThumbSelectedIndex(before + 1);  // past the last one: ignored
    if (browser.ThumbView1()->SelectedIndex() != before) ShowSelectedThumbnail();
    return;
  }
  const int row = browser.ListSelectedIndex();
  const int count = browser.ShellListModel()->Count();
  if (row >= count - 1) return;  // the last entry, or an empty list
  browser.SetListSelectedIndex(row < 0 ? 0 : row + 1);
  ShowSelected(CurrentListFilePath());
}

void TActions::PreviousPicture() {
  TfmMainForm& browser = *app_.fmMainForm;
  // The selected file was deleted and the entry before its place took the selection: that
  // entry is the previous one. With none before, the first entry is, as on the first entry.
  if (browser.TakeDeletedPlace()) {
    if (!ListMode()) {
      if (browser.ThumbView1()->SelectedIndex() < 0) browser.SetThumbSelectedIndex(0);
      if (browser.ThumbView1()->SelectedIndex() >= 0) ShowSelectedThumbnail();
      return;
    }
    if (browser.ListSelectedIndex() < 0) browser.SetListSelectedIndex(0);
    if (browser.ListSelectedIndex() >= 0) ShowSelected(CurrentListFilePath());
    return;
  }
  if (!ListMode()) {
    const int before = browser.ThumbView1()->SelectedIndex();
    if (before <= 0) return;
    browser.SetThumbSelectedIndex(before - 1);
    ShowSelectedThumbnail();
    return;
  }
  const int row = browser.ListSelectedIndex();
  if (row > 0) browser.SetListSelectedIndex(row - 1);
  ShowSelected(CurrentListFilePath());  // on the first entry the first picture is shown again
}

void TActions::HandleNavigationKey(uint16_t key) {
  switch (key) {
    case vkBack:
    case vkLeft:
    case vkUp: PreviousPicture(); break;
    case vkSpace:
    case vkRight:
    case vkDown: NextPicture(); break;
    case vkReturn: ToggleFullScreen(); break;
    case vkEscape:
      if (app_.State.FullScreenActive) ToggleFullScreen();
      break;
    case vkAdd: ZoomIn(); break;
    case vkSubtract: ZoomOut(); break;
    default: break;
  }
}

void TActions::SelectInBrowser(const QString& path) {
  TfmMainForm& browser = *app_.fmMainForm;
  const QFileInfo info(path);
  if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(browser.SelectedPath())) return;
  if (ListMode()) {
    browser.SetListSelectedIndex(browser.ShellListModel()->RowOf(info.fileName()));
    return;
  }
  TThumbnailView* thumbs = browser.ThumbView1();
  for (int i = 0; i < thumbs->Count(); ++i) {
    if (QFileInfo(thumbs->FileName(i)) == info) {
      browser.SetThumbSelectedIndex(i);
      return;
    }
  }
}

void TActions::HandleDroppedFiles(const QStringList& files) {
  if (files.isEmpty() || files.front().isEmpty()) return;
  // A file of the browsed folder is selected too, so that next and previous go on from it.
  SelectInBrowser(files.front());
  ShowPicture(files.front());
}

void TActions::OpenCommandLinePicture() {
  const QString argument = app_.CommandLine.front();
  const QFileInfo info(argument);
  TfmMainForm& browser = *app_.fmMainForm;
  if (info.isDir()) {
    browser.SelectPath(info.absoluteFilePath());
    OpenFirstPicture();
    return;
  }
  app_.State.CurrentFileName = info.absoluteFilePath();
  browser.SelectPath(info.absolutePath());
  SelectInBrowser(app_.State.CurrentFileName);
  // A file missing at start is said once, in the view and its caption.
  quietOpenFailure_ = true;
  ShowPicture(app_.State.CurrentFileName);
}

void TActions::OpenFirstPicture() {
  FillThumbnails();
  try {
    TfmMainForm& browser = *app_.fmMainForm;
    if (browser.ShellListModel()->Count() == 0) return;
    browser.SetListSelectedIndex(0);
    app_.State.CurrentFileName = CurrentListFilePath();
    ShowPicture(app_.State.CurrentFileName);
  } catch (...) {
  }
}

// The open dialog's preview pane: the whole picture, read as the viewer reads it.
QImage OpenDialogPreview(const QString& file) {
  constexpr qint64 kLargestPreviewed = 64 << 20;  // bigger files would stall the dialog
  const QFileInfo info(file);
  if (!info.isFile() || info.size() > kLargestPreviewed) return {};
  TPictureIO io;
  try {
    io.LoadFromFile(file.toStdString());
  } catch (const std::exception&) {
    return {};
  }
  if (io.Bitmap().Width() * int64_t(io.Bitmap().Height()) == 0) return {};
  return thumbloader::BitmapToImage(io.Bitmap());
}

void TActions::OpenPictureDialog() {
  // It starts in the folder the browser shows.
  const std::optional<QString> name = app_.dialogs.OpenPictureName(app_.Form2, OpenDialogFilterText(), 0,
                                                                   app_.fmMainForm->SelectedPath(), OpenDialogPreview);
  if (!name || name->isEmpty()) return;
  app_.State.CurrentFileName = *name;
  TPictureIO& io = *app_.PictureIO1;
  io.LoadFromFile(name->toStdString());
  ClearEditHistory();
  TPictureView* view = app_.Form2->Image1();
  if (app_.Settings.ExifAutoRotate && OrientUpright(io.Bitmap(), io.Params())) view->Update();
  view->SetPictureProfile(io.Params().IccProfile);
  FollowDrawing(*name);
}

void TActions::FillThumbnails() {
  TfmMainForm& browser = *app_.fmMainForm;
  if (browser.ListMode()) return;
  const QString folder = browser.SelectedPath();
  browser.cbFavorites()->setEditText(folder);
  TThumbnailView* thumbs = browser.ThumbView1();
  // The view follows the folder on disk from here, as the list does.
  if (folder.isEmpty()) thumbs->Clear();
  else thumbs->FillFromFolder(folder);
}

void TActions::ShowThumbnailView() {
  app_.fmMainForm->ThumbView1()->show();
  app_.fmMainForm->ShellList1()->hide();
}

void TActions::ShowListView() {
  app_.fmMainForm->ShellList1()->show();
  app_.fmMainForm->ThumbView1()->hide();
}

void TActions::TurnList() {
  TfmMainForm& browser = *app_.fmMainForm;
  browser.Menu("mnu_TurnList")->setChecked(true);
  browser.Menu("mnu_TurnThumb")->setChecked(false);
  ShowListView();
  const int before = browser.ListSelectedIndex();
  browser.SetListSelectedIndex(browser.ThumbView1()->SelectedIndex());
  // The hand-over goes by position; a row that changed is shown as a selection would be.
  if (browser.ListSelectedIndex() != before) ShowSelected(CurrentListFilePath());
}

void TActions::TurnThumb() {
  TfmMainForm& browser = *app_.fmMainForm;
  const int row = browser.ListSelectedIndex();
  browser.Menu("mnu_TurnList")->setChecked(false);
  browser.Menu("mnu_TurnThumb")->setChecked(true);
  ShowThumbnailView();
  FillThumbnails();
  browser.SetThumbSelectedIndex(row);
  if (browser.ThumbView1()->SelectedIndex() >= 0) ShowSelectedThumbnail();
}

void TActions::ShowThumbnailFullScreen() {
  if (app_.State.ViewerHidden) ToggleViewer();
  TThumbnailView* thumbs = app_.fmMainForm->ThumbView1();
  app_.State.CurrentFileName = thumbs->FileName(thumbs->SelectedIndex());
  ToggleFullScreen();
  ShowPicture(app_.State.CurrentFileName);
}

void TActions::GoToAddress() {
  TfmMainForm& browser = *app_.fmMainForm;
  const QString text = browser.cbFavorites()->currentText();
  if (text.isEmpty()) return;
  try {
    browser.SelectPath(text);
    FillThumbnails();
  } catch (const std::exception&) {
    app_.dialogs.ShowMessage(&browser, app_.Text(TText::Msg_GoToFailed));
  }
}

void TActions::GoToComboText() {
  TfmMainForm& browser = *app_.fmMainForm;
  browser.SelectPath(browser.cbFavorites()->currentText());
}

void TActions::AddFavourite() { app_.fmMainForm->cbFavorites()->addItem(app_.fmMainForm->SelectedPath()); }

void TActions::DeleteFavourite() {
  QComboBox* box = app_.fmMainForm->cbFavorites();
  const int index = box->currentIndex();
  // an edit text typed by hand selects no entry
  if (index < 0 || box->itemText(index) != box->currentText()) return;
  box->removeItem(index);
}

void TActions::ClearFavourites() {
  QComboBox* box = app_.fmMainForm->cbFavorites();
  const QString text = box->currentText();
  box->clear();
  box->setEditText(text);
}

void TActions::ToggleViewer() {
  TViewerState& st = app_.State;
  if (st.ViewerHidden) {
    st.ViewerHidden = false;
    app_.Form2->show();
  } else {
    st.ViewerHidden = true;
    app_.Form2->hide();
  }
  app_.fmMainForm->Menu("mnu_UseViewer")->setChecked(!st.ViewerHidden);
}

void TActions::ApplyFavPanel() {
  TfmMainForm& browser = *app_.fmMainForm;
  browser.Panel4()->setVisible(browser.Menu("mnu_FavPanel")->isChecked());
}

// --- view -------------------------------------------------------------------------------

void TActions::ApplyViewSettings() {
  const TAppSettings& s = app_.Settings;
  TPictureView* view = app_.Form2->Image1();
  view->SetCenter(s.CenterImage);
  view->SetDelayZoomFilter(s.DelayFilter);
  history_.SetUndoLimit(TEditHistory::kDefaultUndoLimit);
  view->SetAutoFit(s.AutoFit);
  if (!s.AutoFit) view->SetZoom(100);
  if (s.BackgroundType >= 0 && s.BackgroundType < kBackgroundStyleCount)
    view->SetBackgroundStyle(static_cast<TIEBackgroundStyle>(s.BackgroundType));
  view->SetBackground(ViewerColorList(s.BackColorIndex));
  view->SetGradientEndColor(ViewerColorList(s.GradientColorIndex));
  if (s.ZoomFilter >= rfNone && s.ZoomFilter <= rfHermite) view->SetZoomFilter(static_cast<TResampleFilter>(s.ZoomFilter));
  view->SetColorManagement(s.ColorManagement);
  view->SetDisplayProfile(DisplayIccProfile());
  if (app_.fmMainForm) app_.fmMainForm->ThumbView1()->SetUpright(s.ExifAutoRotate);
  // Pictures are turned upright where they are read; a changed setting drops those read
  // the other way from the preload cache.
  if (readUpright_->exchange(s.ExifAutoRotate) != s.ExifAutoRotate) PictureLoader().SetFileRead(FileRead());
}

TPictureLoader::TFileRead TActions::FileRead() const {
  return [upright = readUpright_](TPictureIO& io, const std::string& file) {
    io.LoadFromFile(file);
    if (*upright) OrientUpright(io.Bitmap(), io.Params());
  };
}

void TActions::ApplyAutoFit() {
  TAppSettings& s = app_.Settings;
  s.AutoFit = app_.fmMainForm->Menu("mnu_AutoZoom")->isChecked();
  TPictureView* view = app_.Form2->Image1();
  view->SetAutoFit(s.AutoFit);
  view->SetZoom(100);
  if (s.AutoFit) view->Fit();
  view->viewport()->update();
  if (app_.fmPreferences) app_.fmPreferences->cbFit->setChecked(s.AutoFit);
}

void TActions::ApplyCenterImage() {
  TAppSettings& s = app_.Settings;
  s.CenterImage = app_.fmMainForm->Menu("mnu_CenterImage")->isChecked();
  app_.Form2->Image1()->SetCenter(s.CenterImage);
  if (app_.fmPreferences) app_.fmPreferences->cbCenter->setChecked(s.CenterImage);
}

void TActions::ZoomIn() { app_.Form2->Image1()->ZoomIn(); }
void TActions::ZoomOut() { app_.Form2->Image1()->ZoomOut(); }

void TActions::SetInteraction(TIEMouseInteract mode) {
  static const char* const kItems[] = {"mnu_InteractScroll", "mnu_InteractSelect", "mnu_InteractPolygon",
                                       "mnu_InteractCircle", "mnu_InteractLasso",  "mnu_InteractMagicWand"};
  app_.Form2->Image1()->SetMouseInteract(mode);
  app_.Form2->Menu(kItems[mode])->setChecked(true);
  app_.State.FullScreenAllowed = mode != miSelectPolygon && mode != miSelectMagicWand;
}

void TActions::Deselect() { app_.Form2->Image1()->Deselect(); }

// --- windows ----------------------------------------------------------------------------

void TActions::ShowTools() { app_.fmImOptions->show(); }

void TActions::ShowConverter() {
  app_.DualListDlg->show();
  app_.DualListDlg->raise();
  app_.DualListDlg->activateWindow();
}

void TActions::ShowPreferences() {
  app_.fmPreferences->exec();
  if (app_.Form2->isVisible()) app_.Form2->setFocus();
}

void TActions::ShowAbout() { app_.Form7->exec(); }

QString HelpDocument(const QString& programFolder) {
  const QDir bin(programFolder);
  // The help page made from the README comes first (installed, or in the build tree).
  for (const char* candidate : {"../share/doc/velmora/help.html", "../share/doc/velmora/README.md", "../../README.md"}) {
    const QFileInfo file(bin.filePath(candidate));
    if (file.isFile()) return QDir::cleanPath(file.absoluteFilePath());
  }
  return {};
}

void TActions::ShowHelp() {
  const QString document = HelpDocument(app_.ProgramFolder);
  if (document.isEmpty()) {
    app_.dialogs.ShowMessage(app_.fmMainForm, app_.Text(TText::Msg_NoHelp)
                                                  .arg(QString(kApplicationTitle)));
    return;
  }
  if (!app_.dialogs.OpenDocument(QUrl::fromLocalFile(document)))
    app_.dialogs.ShowMessage(app_.fmMainForm, app_.Text(TText::Msg_NoBrowserForHelp)
                                                  .arg(QDir::toNativeSeparators(document)));
}

void TActions::ExitProgram() { app_.fmMainForm->close(); }

// --- loading off the interface thread ---------------------------------------------------

TPictureLoader& TActions::PictureLoader() {
  if (!loader_) {
    loader_ = std::make_shared<TPictureLoader>();
    loader_->SetFileRead(FileRead());
    QObject::connect(loader_.get(), &TPictureLoader::Progress, app_.Form2->Image1(), &TPictureView::SetProgress);
  }
  return *loader_;
}

void TActions::WaitForPicture() {
  if (loader_) loader_->Wait();
}

bool TActions::PictureLoading() const { return loader_ && loader_->Pending(); }

// The rest of ShowPicture, once the picture is ready (`picture` null: there was no name).
void TActions::ShowDecoded(const QString& name, TDecodedPicture* picture, bool transition, int style,
                           int duration) {
  TPictureView* view = app_.Form2->Image1();
  view->SetProgress(-1);
  // The open dialog loaded another file meanwhile.
  if (picture && app_.State.CurrentFileName != name) return;
  const bool drawable = view->viewport()->width() > 0 && view->viewport()->height() > 0;
  if (transition && drawable) view->PrepareTransition();
  TPictureIO& io = *app_.PictureIO1;
  if (picture) TakeOver(*picture);
  // A file that gave nothing at all says so instead of leaving an empty window.
  const bool nothing = io.Aborting && !name.isEmpty() && view->IEBitmap().Width() * view->IEBitmap().Height() == 0;
  const bool unopened = picture && picture->Error;
  QString message;
  if (unopened) {
    message = ErrorText(app_, picture->Error);
  } else if (nothing) {
    const QString file = QFileInfo(name).fileName();
    message = io.AbortReason.empty()
                  ? app_.Text(TText::Msg_CannotRead).arg(file)
                  : app_.Text(TText::Msg_CannotReadBecause).arg(file, QString::fromStdString(io.AbortReason));
  }
  view->SetMessage(message);
  // The frame timer runs only while an animated picture is shown: a tick on any other
  // file would read it again, and a file gone since would be reported on every tick.
  QTimer& frameTimer = app_.Form2->Timer1();
  const TIOParamsVals& p = io.Params();
  const bool animated = !unopened && !nothing && name.endsWith(".gif", Qt::CaseInsensitive) &&
                        p.GifImageCount > 1 && p.GifDelay > 0;
  if (animated) {
    frameTimer.setInterval(p.GifDelay * 10);
    frameTimer.start();
  } else {
    frameTimer.stop();
  }
  failedFile_ = unopened || nothing ? name : QString();
  if (unopened) {
    app_.Form2->setWindowTitle(ViewerCaptionText());
    // Said once, in the view; the box comes only when the user asked for this picture by
    // hand (not for the command line's file, nor on an unattended slide-show).
    const bool quiet = quietOpenFailure_ || app_.State.SlideShowActive;
    quietOpenFailure_ = false;
    if (!quiet) std::rethrow_exception(picture->Error);
    return;
  }
  quietOpenFailure_ = false;
  // An animated WebP or JPEG XL plays like a GIF; a still one stops a timer a GIF left running.
  if (const TLibraryFrames frames = LibraryFrames(io.Params()); frames.Index && !nothing) {
    if (frames.Count > 1) {
      frameTimer.setInterval(FrameInterval(frames.Delay));
      frameTimer.start();
    } else {
      frameTimer.stop();
    }
  }
  if (transition && drawable) view->RunTransition(TransitionFromIndex(style), duration);
  // Edits never carry over to another picture.
  ClearEditHistory();
  app_.Form2->setWindowTitle(ViewerCaptionText());
  if (!nothing) FollowDrawing(name);
}

TSharpRedraw& TActions::SharpRedraw() {
  if (!sharp_) sharp_ = std::make_shared<TSharpRedraw>(*app_.Form2->Image1(), *app_.PictureIO1);
  return *sharp_;
}

void TActions::FollowDrawing(const QString& name) {
  const TPictureIO& io = *app_.PictureIO1;
  if (!io.Aborting && io.Params().FileType == ioSVG) SharpRedraw().Follow(name);
}

// The decoded raster becomes the view's and the read's record PictureIO1's, with what the
// request's component told its stand-in view done again to the real one.
void TActions::TakeOver(TDecodedPicture& picture) {
  TPictureView* view = app_.Form2->Image1();
  TPictureIO& io = *app_.PictureIO1;
  TPictureIO& read = *picture.IO;
  if (picture.BackgroundSet) view->SetViewBackground(picture.Background);
  if (picture.DpiSet) view->SetViewDpi(picture.DpiX, picture.DpiY);
  view->AdoptPicture(std::move(picture.Bitmap));
  view->SetPictureProfile(read.Params().IccProfile);
  io.AttachView(view);
  io.Background.Keep(read.Background);  // the view got a read's background above
  io.Params().Assign(read.Params());
  io.Aborting = read.Aborting;
  io.AbortReason = read.AbortReason;
  io.AbortFileName = read.AbortFileName;
}

}  // namespace velmora
