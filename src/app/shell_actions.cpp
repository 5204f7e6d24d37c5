// The browser list's file operations: opening, the file clipboard, renaming, the trash,
// copies and moves into a folder, the file manager and the properties windows.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStorageInfo>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "platform/associations.h"
#include "platform/desktop_entry.h"
#include "platform/qt/desktop_apps.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/file_operations.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "ui/shell_list_model.h"
#include "view/thumbnail_cache.h"

namespace velmora {
namespace {

// Copies at least this large show a progress window.
constexpr qint64 kProgressBytes = 16 << 20;

QString PermissionsText(QFileDevice::Permissions p) {
  const std::pair<QFileDevice::Permission, char> bits[] = {
      {QFileDevice::ReadOwner, 'r'}, {QFileDevice::WriteOwner, 'w'}, {QFileDevice::ExeOwner, 'x'},
      {QFileDevice::ReadGroup, 'r'}, {QFileDevice::WriteGroup, 'w'}, {QFileDevice::ExeGroup, 'x'},
      {QFileDevice::ReadOther, 'r'}, {QFileDevice::WriteOther, 'w'}, {QFileDevice::ExeOther, 'x'}};
  QString text;
  for (const auto& [bit, c] : bits) text += (p & bit) ? QChar(c) : QChar('-');
  return text;
}

QString SizeText(const TApplication& app, qint64 bytes) {
  return app.Text(TText::FileOps_Bytes).arg(QLocale::system().formattedDataSize(bytes), QLocale::c().toString(bytes));
}

QString DateText(const QDateTime& t) { return t.isValid() ? t.toString("yyyy-MM-dd HH:mm:ss") : QString("-"); }

// The old thumbnail of a renamed, moved or removed file is dropped, as the thumbnail
// standard asks; the new name gets its own entry when next shown.
void DropThumbnails(const QString& path) {
  const QString root = thumbcache::DefaultRoot();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  for (auto sizeClass : {thumbcache::SizeClass::Normal, thumbcache::SizeClass::Large})
    QFile::remove(thumbcache::CachePath(root, sizeClass, absolute));
  QFile::remove(thumbcache::FailurePath(root, absolute));
}

void AddPictureRows(const TApplication& app, const QString& path, TPropertyRows& rows) {
  auto text = [&app](TText id) { return app.Text(id); };
  TPictureIO io;
  io.ParamsFromFile(path.toStdString());
  if (io.Aborting) {
    rows.emplace_back(text(TText::FileOps_Picture), text(TText::FileOps_NotRead).arg(QString::fromStdString(io.AbortReason)));
    return;
  }
  const TIOParamsVals& p = io.Params();
  rows.emplace_back(text(TText::FileOps_Type), QString::fromStdString(p.DescriptionText()));
  rows.emplace_back(text(TText::FileOps_Dimensions), text(TText::FileOps_DimensionsValue).arg(p.Width).arg(p.Height));
  rows.emplace_back(text(TText::FileOps_Depth), text(TText::FileOps_DepthValue)
                                                    .arg(p.BitsPerSample * p.SamplesPerPixel)
                                                    .arg(p.SamplesPerPixel)
                                                    .arg(p.BitsPerSample));
  const QString camera = QString::fromStdString(p.ExifMake + " " + p.ExifModel).trimmed();
  if (!camera.isEmpty()) rows.emplace_back(text(TText::FileOps_Camera), camera);
  if (!p.ExifDateTimeOriginal.empty())
    rows.emplace_back(text(TText::FileOps_Taken), QString::fromStdString(p.ExifDateTimeOriginal));
  // The units stay as written: "s", "mm" and the f-number read the same in every language.
  if (p.ExifExposureTime > 0) {
    rows.emplace_back(text(TText::FileOps_Exposure), p.ExifExposureTime < 1
                                                         ? QString("1/%1 s").arg(qRound(1 / p.ExifExposureTime))
                                                         : QString("%1 s").arg(p.ExifExposureTime));
  }
  if (p.ExifFNumber > 0) rows.emplace_back(text(TText::FileOps_Aperture), QString("f/%1").arg(p.ExifFNumber, 0, 'g', 3));
  if (p.ExifFocalLength > 0)
    rows.emplace_back(text(TText::FileOps_FocalLength), QString("%1 mm").arg(p.ExifFocalLength, 0, 'g', 4));
  if (p.ExifIsoSpeedRatings[0] > 0) rows.emplace_back("ISO", QString::number(p.ExifIsoSpeedRatings[0]));
}

}  // namespace

QStringList TActions::ShellSelectedFiles() const {
  TfmMainForm& browser = *app_.fmMainForm;
  QList<int> rows;
  for (const QModelIndex& i : browser.ShellList1()->selectionModel()->selectedIndexes()) rows << i.row();
  std::sort(rows.begin(), rows.end());
  QStringList files;
  for (int row : rows)
    if (const QString path = ListEntryPath(row); !path.isEmpty()) files << path;
  return files;
}

void TActions::ShellOpen() {
  const QStringList files = ShellSelectedFiles();
  if (files.isEmpty()) return;
  SelectInBrowser(files.front());
  ShowPicture(files.front());
}

std::vector<TDesktopApp> TActions::ShellOpenWithApps() const {
  const QStringList files = ShellSelectedFiles();
  if (files.isEmpty()) return {};
  // Our own extensions by the associations' table, which is what the desktop files name;
  // other files by the shared MIME database.
  QString type;
  const QString ext = "." + QFileInfo(files.front()).suffix().toLower();
  for (const TAssociationRow& row : kAssociations)
    if (ext == row.Extension) type = row.MimeType;
  if (type.isEmpty()) type = QMimeDatabase().mimeTypeForFile(files.front()).name();
  return ApplicationsFor(type, ApplicationFolders(), QString::fromUtf8(kDesktopFileId));
}

void TActions::ShellOpenWith(const TDesktopApp& application) {
  const QStringList files = ShellSelectedFiles();
  if (files.isEmpty()) return;
  if (!LaunchApplication(application, files))
    app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_CannotStartApp).arg(application.name, application.exec));
}

void TActions::ShellOpenWithOther() {
  if (ShellSelectedFiles().isEmpty()) return;
  const std::vector<TDesktopApp> all = AllApplications(ApplicationFolders());
  QStringList names;
  for (const TDesktopApp& a : all) names << a.name;
  const std::optional<int> chosen = app_.dialogs.ChooseApplication(app_.fmMainForm, names);
  if (!chosen || *chosen < 0 || *chosen >= int(all.size())) return;
  ShellOpenWith(all[*chosen]);
}

void TActions::ShellCut() {
  const QStringList files = ShellSelectedFiles();
  if (!files.isEmpty()) QApplication::clipboard()->setMimeData(FileClipboardData(files, true));
}

void TActions::ShellCopy() {
  const QStringList files = ShellSelectedFiles();
  if (!files.isEmpty()) QApplication::clipboard()->setMimeData(FileClipboardData(files, false));
}

void TActions::ShellCopyPath() {
  const QStringList files = ShellSelectedFiles();
  if (!files.isEmpty()) QApplication::clipboard()->setText(files.join('\n'));
}

void TActions::ShellRename() {
  QListView* list = app_.fmMainForm->ShellList1();
  const QStringList files = ShellSelectedFiles();
  if (files.isEmpty()) return;
  const QModelIndex index = app_.fmMainForm->ShellListModel()->index(
      app_.fmMainForm->ShellListModel()->RowOf(QFileInfo(files.front()).fileName()));
  list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  list->edit(index);
}

void TActions::ShellRenameTo(const QString& path, const QString& newName) {
  const QFileInfo old(path);
  if (newName == old.fileName()) return;
  if (!IsValidFileName(newName)) {
    app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_InvalidFileName).arg(newName));
    return;
  }
  const QString target = old.dir().filePath(newName);
  if (QFileInfo::exists(target) &&
      !app_.dialogs.AskYesNo(app_.fmMainForm, app_.Text(TText::Msg_RenameReplace).arg(newName)))
    return;
  if (QFileInfo(target).isDir()) {
    app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_FolderOfThatName).arg(target));
    return;
  }
  const TFileError error = MoveFileSafely(path, target);
  if (!error.ok()) {
    app_.dialogs.ShowError(app_.fmMainForm, error.Text(app_.State.InterfaceLanguage));
    return;
  }
  DropThumbnails(path);
  DropThumbnails(target);
  // The shown file keeps showing, under its new name.
  if (QFileInfo(app_.State.CurrentFileName) == QFileInfo(target) || app_.State.CurrentFileName == path) {
    app_.State.CurrentFileName = target;
    app_.PictureIO1->Params().FileName = target.toStdString();
    app_.Form2->setWindowTitle(ViewerCaptionText());
  }
  ShellFolderChanged(newName);
}

void TActions::ShellMoveToTrash() {
  const QStringList files = ShellSelectedFiles();
  QStringList removed, errors;
  for (const QString& f : files) {
    const TFileError error = MoveToTrash(f);
    if (error.ok()) removed << f;
    else errors << error.Text(app_.State.InterfaceLanguage);
  }
  ShellFilesRemoved(removed);
  if (!errors.isEmpty()) app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_NotTrashed).arg(errors.join('\n')));
}

void TActions::ShellDeletePermanently() {
  const QStringList files = ShellSelectedFiles();
  if (files.isEmpty()) return;
  const QString question = files.size() == 1 ? app_.Text(TText::Msg_DeleteOne).arg(QFileInfo(files.front()).fileName())
                                             : app_.Text(TText::Msg_DeleteMany).arg(files.size());
  if (!app_.dialogs.AskYesNo(app_.fmMainForm, question)) return;
  QStringList removed, errors;
  for (const QString& f : files) {
    const TFileError error = DeletePermanently(f);
    if (error.ok()) removed << f;
    else errors << error.Text(app_.State.InterfaceLanguage);
  }
  ShellFilesRemoved(removed);
  if (!errors.isEmpty()) app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_NotDeleted).arg(errors.join('\n')));
}

void TActions::ShellShowInFileManager() {
  const QStringList files = ShellSelectedFiles();
  if (files.isEmpty()) return;
  if (!app_.dialogs.ShowInFileManager(files))
    app_.dialogs.OpenUrl(QUrl::fromLocalFile(QFileInfo(files.front()).absolutePath()));
}

void TActions::ShellFileProperties() {
  const QStringList files = ShellSelectedFiles();
  if (files.isEmpty()) return;
  TPropertyRows rows;
  if (files.size() > 1) {
    qint64 total = 0;
    for (const QString& f : files) total += QFileInfo(f).size();
    rows.emplace_back(app_.Text(TText::FileOps_Files), QString::number(files.size()));
    rows.emplace_back(app_.Text(TText::FileOps_Folder), QFileInfo(files.front()).absolutePath());
    rows.emplace_back(app_.Text(TText::FileOps_TotalSize), SizeText(app_, total));
    app_.dialogs.ShowProperties(app_.fmMainForm, app_.Text(TText::FileOps_FilesTitle).arg(files.size()), rows);
    return;
  }
  const QFileInfo info(files.front());
  rows.emplace_back(app_.Text(TText::FileOps_Name), info.fileName());
  rows.emplace_back(app_.Text(TText::FileOps_Folder), info.absolutePath());
  rows.emplace_back(app_.Text(TText::FileOps_Size), SizeText(app_, info.size()));
  rows.emplace_back(app_.Text(TText::FileOps_Modified), DateText(info.lastModified()));
  rows.emplace_back(app_.Text(TText::FileOps_Created), DateText(info.birthTime()));
  rows.emplace_back(app_.Text(TText::FileOps_Accessed), DateText(info.lastRead()));
  rows.emplace_back(app_.Text(TText::FileOps_Permissions),
                    PermissionsText(info.permissions()) + "  " + info.owner() + ":" + info.group());
  AddPictureRows(app_, info.absoluteFilePath(), rows);
  app_.dialogs.ShowProperties(app_.fmMainForm, app_.Text(TText::FileOps_PropertiesTitle).arg(info.fileName()), rows);
}

void TActions::ShellPaste() {
  const QString folder = app_.fmMainForm->SelectedPath();
  if (folder.isEmpty()) return;
  const std::optional<TClipboardFiles> files = ClipboardFiles(QApplication::clipboard()->mimeData());
  if (!files) return;
  ShellTransferFiles(files->paths, folder, files->cut);
  // Cut files are moved once; the clipboard no longer offers them.
  if (files->cut) QApplication::clipboard()->clear();
}

void TActions::ShellNewFolder() {
  const QString folder = app_.fmMainForm->SelectedPath();
  if (folder.isEmpty()) return;
  const std::optional<QString> name =
      app_.dialogs.AskText(app_.fmMainForm, app_.Text(TText::Msg_NewFolderTitle), app_.Text(TText::Msg_NewFolderLabel),
                           FreeNameIn(folder, app_.Text(TText::Msg_NewFolderName)));
  if (!name) return;
  if (!IsValidFileName(*name)) {
    app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_InvalidFolderName).arg(*name));
    return;
  }
  const QString path = QDir(folder).filePath(*name);
  if (QFileInfo::exists(path)) {
    app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_NameExists).arg(path));
    return;
  }
  if (!QDir().mkdir(path)) app_.dialogs.ShowError(app_.fmMainForm, app_.Text(TText::Msg_FolderNotCreated).arg(path));
}

void TActions::ShellOpenFolderInFileManager() {
  const QString folder = app_.fmMainForm->SelectedPath();
  if (!folder.isEmpty()) app_.dialogs.OpenUrl(QUrl::fromLocalFile(folder));
}

void TActions::ShellRefresh() {
  const int row = app_.fmMainForm->ListSelectedIndex();
  ShellFolderChanged(app_.fmMainForm->ShellListModel()->Name(row));
}

void TActions::ShellFolderProperties() {
  const QString folder = app_.fmMainForm->SelectedPath();
  if (folder.isEmpty()) return;
  const QFileInfo info(folder);
  TShellListModel& list = *app_.fmMainForm->ShellListModel();
  qint64 total = 0;
  for (int i = 0; i < list.Count(); ++i) total += QFileInfo(QDir(folder).filePath(list.Name(i))).size();
  TPropertyRows rows;
  rows.emplace_back(app_.Text(TText::FileOps_Folder), info.absoluteFilePath());
  rows.emplace_back(app_.Text(TText::FileOps_Pictures), QString::number(list.Count()));
  rows.emplace_back(app_.Text(TText::FileOps_PicturesSize), SizeText(app_, total));
  rows.emplace_back(app_.Text(TText::FileOps_Modified), DateText(info.lastModified()));
  rows.emplace_back(app_.Text(TText::FileOps_Permissions),
                    PermissionsText(info.permissions()) + "  " + info.owner() + ":" + info.group());
  const QStorageInfo storage(folder);
  if (storage.isValid()) rows.emplace_back(app_.Text(TText::FileOps_FreeSpace), SizeText(app_, storage.bytesAvailable()));
  app_.dialogs.ShowProperties(app_.fmMainForm, app_.Text(TText::FileOps_PropertiesTitle).arg(info.fileName()), rows);
}

void TActions::ShellTransferFiles(const QStringList& files, const QString& folder, bool move) {
  const QDir target(folder);
  qint64 total = 0;
  for (const QString& f : files) total += QFileInfo(f).size();
  std::unique_ptr<TProgressReport> progress;
  if (total >= kProgressBytes)
    progress = app_.dialogs.StartProgress(app_.fmMainForm, app_.Text(move ? TText::Msg_MovingFiles : TText::Msg_CopyingFiles));
  qint64 before = 0;
  bool cancelled = false;
  const TCopyProgress step = [&](qint64 done) {
    if (!progress) return true;
    cancelled = !progress->Step(int((before + done) * 100 / std::max<qint64>(total, 1)));
    return !cancelled;
  };
  std::optional<TNameConflict> forAll;
  QStringList errors, movedAway;
  const QString browsed = QDir::cleanPath(app_.fmMainForm->SelectedPath());
  bool touchesBrowsed = QDir::cleanPath(folder) == browsed;
  for (const QString& source : files) {
    if (cancelled) break;
    const QFileInfo info(source);
    if (!info.exists()) {
      errors << source + ": " + app_.Text(TText::FileOps_NoSuchFile);
      continue;
    }
    if (info.isDir()) {
      errors << source + ": " + app_.Text(TText::FileOps_FoldersNotCopied);
      continue;
    }
    QString name = info.fileName();
    QString dest = target.filePath(name);
    const bool same = QFileInfo(dest) == info;
    if (same && move) continue;  // already there
    if (same) {
      dest = target.filePath(FreeNameIn(folder, name));
    } else if (QFileInfo::exists(dest)) {
      TNameConflict choice;
      if (forAll) {
        choice = *forAll;
      } else {
        const TConflictAnswer answer = app_.dialogs.AskNameConflict(app_.fmMainForm, name);
        choice = answer.choice;
        if (answer.forAll) forAll = choice;
      }
      if (choice == TNameConflict::Skip) continue;
      if (choice == TNameConflict::KeepBoth) dest = target.filePath(FreeNameIn(folder, name));
      else if (QFileInfo(dest).isDir()) {
        errors << app_.Text(TText::Msg_FolderOfThatName).arg(dest);
        continue;
      }
    }
    const TFileError error = move ? MoveFileSafely(source, dest, step) : CopyFileSafely(source, dest, step);
    before += info.size();
    if (!error.ok()) {
      if (!cancelled) errors << error.Text(app_.State.InterfaceLanguage);
      continue;
    }
    DropThumbnails(dest);
    if (move) {
      DropThumbnails(source);
      if (QDir::cleanPath(info.absolutePath()) == browsed) {
        touchesBrowsed = true;
        movedAway << source;
      }
    }
  }
  progress.reset();
  if (!movedAway.isEmpty()) ShellFilesRemoved(movedAway);
  else if (touchesBrowsed) ShellRefresh();
  if (!errors.isEmpty())
    app_.dialogs.ShowError(app_.fmMainForm, app_.Text(move ? TText::Msg_NotMoved : TText::Msg_NotCopied).arg(errors.join('\n')));
}

// The list and the thumbnails read the folder again; `selectName` stays (or becomes) the
// selected entry without being shown again.
void TActions::ShellFolderChanged(const QString& selectName) {
  TfmMainForm& browser = *app_.fmMainForm;
  browser.ShellListModel()->Refresh();
  FillThumbnails();
  if (!selectName.isEmpty()) SelectInBrowser(QDir(browser.SelectedPath()).filePath(selectName));
}

// Files gone from the browsed folder: when the shown one is among them, the viewer moves
// on to the picture that took its place in the list (the new last one at the end).
void TActions::ShellFilesRemoved(const QStringList& removed) {
  if (removed.isEmpty()) return;
  TfmMainForm& browser = *app_.fmMainForm;
  TShellListModel& list = *browser.ShellListModel();
  const QFileInfo shown(app_.State.CurrentFileName);
  bool shownGone = false;
  for (const QString& f : removed) {
    DropThumbnails(f);
    if (QFileInfo(f) == shown || f == app_.State.CurrentFileName) shownGone = true;
  }
  const int shownRow = shownGone ? list.RowOf(shown.fileName()) : -1;
  const int selectedRow = browser.ListSelectedIndex();
  const QString selectedName = list.Name(selectedRow);
  list.Refresh();
  FillThumbnails();
  if (!shownGone) {
    if (list.RowOf(selectedName) >= 0) SelectInBrowser(QDir(browser.SelectedPath()).filePath(selectedName));
    return;
  }
  if (list.Count() == 0) return;
  const int row = std::clamp(shownRow < 0 ? selectedRow : shownRow, 0, list.Count() - 1);
  const QString next = QDir(browser.SelectedPath()).filePath(list.Name(row));
  app_.State.CurrentFileName = next;
  SelectInBrowser(next);
  ShowPicture(next);
}

}  // namespace velmora
