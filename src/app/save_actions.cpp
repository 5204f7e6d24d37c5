// Saving the viewer's picture, printing it, scanning into the viewer and making the
// picture the desktop wallpaper.
#include "app/save_actions.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "imageio/codec_api.h"
#include "imageio/iestream.h"
#include "imageio/pictureio.h"
#include "platform/print_layout.h"
#include "platform/qt/desktop_wallpaper.h"
#include "platform/qt/dialogs.h"
#include "platform/registry.h"
#include "platform/scanner.h"
#include "platform/wallpaper.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"
#include "view/thumbnail_loader.h"

namespace velmora {
namespace {

struct TSaveEntry {
  const char* caption;
  const char* extension;
};

// An entry's position is the filter index the dialog answers with. Reordering the table means
// changing kWindowsBmpEntry, kOs2BmpEntry and kDefaultSaveFilterEntry too.
constexpr TSaveEntry kSaveEntries[kSaveFilterEntryCount] = {
    {"JPEG Bitmap (JPG)", "jpg"},     {"TIFF Bitmap (TIF)", "tif"},      {"PaintBrush (PCX)", "pcx"},
    {"Portable Network Graphics (PNG)", "png"}, {"Windows Bitmap (BMP)", "bmp"}, {"OS/2 Bitmap (BMP)", "bmp"},
    {"Targa Bitmap (TGA)", "tga"},    {"Portable PixMap (PXM)", "pxm"},  {"Portable PixMap (PPM)", "ppm"},
    {"Portable GreyMap (PGM)", "pgm"}, {"Portable Bitmap (PBM)", "pbm"},
};
constexpr int kWindowsBmpEntry = 4;
constexpr int kOs2BmpEntry = 5;
// BmpVersion: 1 the 40-byte Windows header, 2 the 12-byte OS/2 one.
constexpr uint8_t kBmpWindows = 1;
constexpr uint8_t kBmpOs2 = 2;

// Pictures up to this many pixels are previewed whole, larger ones as the view shows them.
constexpr int64_t kPreviewFromPixels = 16 << 20;

// The view has a bitmap object even when it shows nothing, so size and pixel kind decide.
bool HasPicture(TIEBitmap& b) { return b.Width() > 0 && b.Height() > 0 && b.PixelKind() != ieNoPixels; }

// A component of its own with a copy of the view's picture and `params`: the writers'
// conversions (to 24 bits, say) never reach the picture shown.
void WriteViewPicture(const TApplication& app, TPictureView& view, const TIOParamsVals& params,
                      const std::function<void(TPictureIO&)>& save, const QString& fileName) {
  TPictureIO writer;
  writer.Bitmap().Assign(view.IEBitmap());
  writer.Params().Assign(params);
  // Set after Assign, so that the resolution of the view replaces the one carried in `params`.
  writer.Params().SetDpiX(view.DpiX);
  writer.Params().SetDpiY(view.DpiY);
  try {
    save(writer);
  } catch (const EFCreateError&) {
    throw;  // "Cannot create file "%s". %s" as it stands
  } catch (const std::exception&) {
    // A writer that raised: reported like one that set Aborting, with its reason.
  }
  if (writer.Aborting) {
    const QString reason = writer.AbortReason.empty() ? app.Text(TText::Msg_WriterNoReason)
                                                      : QString::fromStdString(writer.AbortReason);
    // Thrown on to the caller; neither SavePictureDialog nor SetWallpaper catches it.
    throw std::runtime_error(app.Text(TText::Msg_CannotSave).arg(fileName, reason).toStdString());
  }
}

}  // namespace

QString SaveDialogFilterText() {
  QStringList parts;
  // Caption and pattern alternate, so eleven entries give 22 parts between the bars.
  for (const TSaveEntry& e : kSaveEntries) parts << e.caption << QString("*.") + e.extension;
  return parts.join('|');
}

QString SaveFilterExtension(int entry) {
  if (entry < 0 || entry >= kSaveFilterEntryCount) return {};
  return kSaveEntries[entry].extension;
}

QString CompleteSaveName(const QString& typed, int entry) {
  const QString extension = SaveFilterExtension(entry);
  // A known extension wins over the chosen entry, even if its format has no writer; HasWriterFor
  // sorts that out afterwards. An entry out of range has no extension to add and leaves the name
  // alone.
  if (FormatRowOfName(typed.toStdString()) || extension.isEmpty()) return typed;
  // A trailing dot is used rather than doubled: "photo." with the PNG entry becomes "photo.png".
  return typed.endsWith('.') ? typed + extension : typed + '.' + extension;
}

bool HasWriterFor(const QString& fileName) {
  const TIEFormatRow* row = FormatRowOfName(fileName.toStdString());
  return row && row->Write;
}

void MatchPictureKind(TIEBitmap& picture, TIOParamsVals& params) {
  switch (picture.PixelKind()) {
    case ie1Bit: params.BitsPerSample = 1; params.SamplesPerPixel = 1; break;
    case ie8Gray: params.BitsPerSample = 8; params.SamplesPerPixel = 1; break;
    case ie16Gray: params.BitsPerSample = 16; params.SamplesPerPixel = 1; break;
    // Every other kind starts as 8 bits by 3 samples, that is 24-bit colour.
    default: params.BitsPerSample = 8; params.SamplesPerPixel = 3; break;
  }
}

// Works from the final name, in any letter case, so a typed extension counts for more than the
// filter entry. Only .bmp looks at the entry, since two entries share that extension. Names with
// other extensions leave the parameters as they are.
void FitToNameAndEntry(const QString& fileName, int entry, TIOParamsVals& params) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == "pbm") {
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
  } else if (suffix == "pgm") {
    params.SamplesPerPixel = 1;
    // 16-bit gray is kept; any other depth, such as 1, becomes 8.
    if (params.BitsPerSample != 16) params.BitsPerSample = 8;
  } else if (suffix == "ppm") {
    params.SamplesPerPixel = 3;
    params.BitsPerSample = 8;
  } else if (suffix == "bmp" && entry == kOs2BmpEntry) {
    params.BmpVersion = kBmpOs2;
  } else if (suffix == "bmp" && entry == kWindowsBmpEntry && params.BmpVersion == kBmpOs2) {
    params.BmpVersion = kBmpWindows;
  }
}

TPictureIO& TActions::ViewIO() {
  // Attaches on every call, because the view's raster may have been replaced since the last one.
  app_.ViewIO->AttachView(app_.Form2->Image1());
  return *app_.ViewIO;
}

// --- saving -----------------------------------------------------------------------------

void TActions::SavePictureDialog() {
  QWidget* parent = app_.fmMainForm;
  TPictureView& view = *app_.Form2->Image1();
  TPictureIO& io = ViewIO();
  if (!HasPicture(view.IEBitmap())) {
    app_.dialogs.ShowMessage(parent, app_.Text(TText::Msg_NoPictureToSave));
    return;
  }
  // The dialog edits a copy: cancelling keeps the options as they were.
  TIOParamsVals options;
  options.Assign(io.Params());
  // The depth and sample count start from the picture shown, not from what the previous save left
  // in the record.
  MatchPictureKind(view.IEBitmap(), options);
  QImage preview;
  // The product is taken in 64 bits. 4096 x 4096 is exactly the limit and is still previewed
  // whole; 5000 x 4000 is above it.
  if (int64_t(view.IEBitmap().Width()) * view.IEBitmap().Height() <= kPreviewFromPixels) {
    TIEBitmap copy;
    copy.Assign(view.IEBitmap());
    preview = thumbloader::BitmapToImage(copy);
  } else {
    preview = view.RenderView();  // a huge picture: what the view shows of it
  }
  const std::optional<TSaveAnswer> answer =
      app_.dialogs.SavePictureFileName(parent, {SaveDialogFilterText(), kDefaultSaveFilterEntry, &preview}, options);
  if (!answer || answer->fileName.isEmpty()) return;
  // The completed name is used from here on, so the writer check, the question about replacing and
  // the file written all concern the same path.
  const QString name = CompleteSaveName(answer->fileName, answer->filterIndex);
  if (!HasWriterFor(name)) {
    app_.dialogs.ShowError(parent, app_.Text(TText::Msg_NoWriterForName).arg(name));
    return;
  }
  if (QFileInfo::exists(name) &&
      !app_.dialogs.AskYesNo(parent, app_.Text(TText::Msg_ReplaceExisting).arg(name)))
    return;
  // Stored before the write, so the choices are kept even if saving then fails.
  io.Params().Assign(options);  // kept for the next save
  // What the name and entry force goes into a second copy. Saving once as .pbm therefore does not
  // leave 1-bit set in the options kept above.
  TIOParamsVals written;
  written.Assign(options);
  FitToNameAndEntry(name, answer->filterIndex, written);
  WriteViewPicture(app_, view, written, [&name](TPictureIO& w) { w.SaveToFile(name.toStdString()); }, name);
}

// --- printing ---------------------------------------------------------------------------

void TActions::PaintPicture(QPrinter& printer) {
  // Shared by Print and PrintPreview, so both place the picture alike. The whole raster is drawn,
  // not the part the view shows.
  TPictureView& view = *app_.Form2->Image1();
  if (!HasPicture(view.IEBitmap())) return;
  TIEBitmap copy;
  copy.Assign(view.IEBitmap());
  const QImage image = thumbloader::BitmapToImage(copy);
  if (image.isNull()) return;
  // Opened only after the checks above, because a painter on a printer starts the document; with
  // no picture nothing is begun.
  QPainter painter(&printer);
  // The painter's origin is the printable area's corner.
  const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
  // The picture's own resolution and the printer's both go in, so the placement can work from the
  // picture's physical size. The area starts at 0, 0 to match the painter's origin.
  const TPageRect place = PlacePictureOnPage(image.width(), image.height(), view.DpiX, view.DpiY,
                                             {0, 0, double(area.width()), double(area.height())},
                                             printer.logicalDpiX(), printer.logicalDpiY());
  painter.drawImage(QRectF(place.x, place.y, place.width, place.height), image);
}

void TActions::PrinterSetup() {
  QPrinter printer;
  app_.dialogs.PrintDialog(app_.fmMainForm, printer);  // the answer is not used
}

void TActions::PrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;  // also when the dialog raises
  // The callback paints on the printer it is handed, and may be called again whenever the preview
  // needs its pages.
  app_.dialogs.PrintPreview(app_.fmMainForm, printer, [this](QPrinter& p) { PaintPicture(p); });
}

void TActions::Print() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString());
  // Nothing is painted when the dialog is declined.
  if (app_.dialogs.PrintDialog(app_.fmMainForm, printer)) PaintPicture(printer);
}

// --- scanning ---------------------------------------------------------------------------

std::vector<TScanDevice> TActions::FindScanners() {
  std::vector<TScanDevice> devices;
  try {
    // The drivers look for their devices (USB, network) for a few seconds.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared inside the try block, so the normal cursor is back before the handler shows its
    // error or the message about no scanner appears.
    struct TRestoreCursor {
      ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    devices = ScanDevices();
  } catch (const std::exception& e) {
    app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_ScanningUnavailable).arg(QString::fromUtf8(e.what())));
    // An empty list means the user has already been told why, by this error or by the message
    // below, so callers just return.
    return {};
  }
  if (devices.empty())
    app_.dialogs.ShowMessage(app_.fmMainForm, app_.Text(TText::Msg_NoScanner));
  return devices;
}

void TActions::SelectScanner() {
  const std::vector<TScanDevice> devices = FindScanners();
  if (devices.empty()) return;
  // The current settings go in as the starting point and are replaced only by an actual choice;
  // cancelling keeps them.
  if (std::optional<TScanSettings> chosen = app_.dialogs.ChooseScanner(app_.fmMainForm, devices, *scanSource_))
    *scanSource_ = *chosen;
}

void TActions::Acquire() {
  TScanSettings settings = *scanSource_;
  if (settings.device.empty()) {
    const std::vector<TScanDevice> devices = FindScanners();
    if (devices.empty()) return;
    // The first device found serves this scan only. It is not stored in scanSource_, so the next
    // Acquire without a chosen scanner searches again.
    settings.device = devices.front().name;
  }
  auto picture = std::make_unique<TIEBitmap>();
  TScanResult result;
  {
    // The inner block ends the progress report before any message about the outcome is shown.
    std::unique_ptr<TProgressReport> progress = app_.dialogs.StartProgress(
        app_.Form2, app_.Text(TText::Msg_Scanning).arg(QString::fromStdString(settings.device)));
    result = AcquireScan(settings, *picture, [&progress](int percent) { return progress->Step(percent); });
  }
  // Cancelling is silent, and like a failure it returns before the view or its record is touched.
  if (result.status == TScanResult::Status::Cancelled) return;
  if (result.status == TScanResult::Status::Failed) {
    app_.dialogs.ShowError(app_.Form2, app_.Text(TText::Msg_ScanFailed)
                                           .arg(QString::fromStdString(settings.device), QString::fromStdString(result.reason)));
    return;
  }
  TPictureIO& io = ViewIO();
  bool handled = false;
  // A handler may take over the result. It gets a reference while the bitmap remains owned here,
  // so with `handled` set the view stays as it was and the bitmap is freed on return.
  if (io.OnAcquireBitmap) io.OnAcquireBitmap(&io, *picture, handled);
  if (handled) return;
  // Only the picture changes: caption, current file and the edit history stay.
  TPictureView& view = *app_.Form2->Image1();
  TIOParamsVals& p = io.Params();
  // The record has to describe the new raster. The sizes are read now because `picture` is empty
  // once AdoptPicture has taken it.
  p.Width = picture->Width();
  p.Height = picture->Height();
  p.BitsPerSample = result.bitsPerSample;
  p.SamplesPerPixel = result.samplesPerPixel;
  // Each axis falls back separately: a scan reporting 300 and 0 gets 300 across and the default
  // down.
  const int dpiX = result.dpiX > 0 ? result.dpiX : DefaultDpiX();
  const int dpiY = result.dpiY > 0 ? result.dpiY : DefaultDpiY();
  p.SetDpiX(dpiX);
  p.SetDpiY(dpiY);
  view.SetViewDpi(dpiX, dpiY);
  view.SetMessage(QString());
  view.AdoptPicture(std::move(picture));
  app_.PictureIO1->AttachView(&view);  // the raster it borrowed was replaced
  // Both components borrow the view's raster, so both are attached again after the swap.
  io.AttachView(&view);
}

// --- wallpaper --------------------------------------------------------------------------

QString TActions::SaveWallpaperBitmap() {
  TPictureView& view = *app_.Form2->Image1();
  // Checked first, so that without a picture no folder is created and no file written.
  if (!HasPicture(view.IEBitmap())) throw std::runtime_error(app_.Text(TText::Msg_NoWallpaperPicture).toStdString());
  TRegistryHive machine(HivePath(TRegRoot::LocalMachine), TRegRoot::LocalMachine, true);
  machine.Load();
  machine.TakeLoadProblem();  // an unreadable installation record counts as an empty one
  const std::string folder = WallpaperFolder(machine);
  std::error_code ec;
  // The error code is tested rather than the return value, which is also false when the folder
  // already exists.
  std::filesystem::create_directories(folder, ec);
  if (ec) throw std::runtime_error(app_.Text(TText::Msg_CannotCreateFolder)
                                 .arg(QString::fromStdString(folder), QString::fromStdString(ec.message()))
                                 .toStdString());
  const QString path = QString::fromStdString(WallpaperPath(machine));
  TIOParamsVals params;
  params.Assign(ViewIO().Params());
  // Calls the BMP writer directly, so the format does not depend on the extension in `path`.
  WriteViewPicture(app_, view, params, [&path](TPictureIO& w) { w.SaveToFileBMP(path.toStdString()); }, path);
  return path;
}

// The wallpaper values are written first, whichever desktop is running. Telling the desktop comes
// second, and its failure does not undo them.
void TActions::ApplyWallpaper(const QString& path, int style) {
  WriteWallpaperValues(app_.UserHive, path.toStdString(), style);
  const TWallpaperPlacement* placement = WallpaperPlacement(style);
  if (!GnomeCompatibleDesktop()) {
    QString values = QString("Wallpaper = \"%1\"").arg(path);
    // A style without a placement yields null: the message then names only the file, and
    // TellGnomeDesktop gets no option.
    if (placement)
      values += QString(", TileWallpaper = \"%1\", WallpaperStyle = \"%2\"").arg(placement->tileWallpaper, placement->wallpaperStyle);
    app_.dialogs.ShowMessage(app_.Form2, app_.Text(TText::Msg_WallpaperNotTold).arg(values));
    return;
  }
  QString problem;
  if (!TellGnomeDesktop(path, placement ? placement->desktopOption : nullptr, &problem))
    app_.dialogs.ShowError(app_.Form2, app_.Text(TText::Msg_DesktopRefused).arg(problem));
}

void TActions::SetWallpaper(int style) {
  const QString path = SaveWallpaperBitmap();  // a failure ends here: the desktop stays as it was
  ApplyWallpaper(path, style);
}

void TActions::WallpaperCenter() { SetWallpaper(wpCenter); }
void TActions::WallpaperTile() { SetWallpaper(wpTile); }
void TActions::WallpaperStretch() { SetWallpaper(wpStretch); }

}  // namespace velmora
