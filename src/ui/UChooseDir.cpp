/*
 * Lets the user pick the converter's output folder from a combo of places and an indented folder
 * list. Each show fills the combo afresh and starts at the folder selected in the browser. Moves
 * by the combo or the list go through SetDirectory, which sets directory_, picks the matching
 * place and has the list rebuilt from both. Ok hands directory_ to the converter dialog.
 */
#include "ui/UChooseDir.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/ULoad.h"
#include "ui/UBrowser.h"
#include "ui/UConvert.h"
#include "ui/caption_table.h"

namespace velmora {
namespace {

// clang-format off
const TCaptionRow kCaptions[] = {
  {"fmChooseDir", TText::ChooseDir_fmChooseDir, "Выбор папки"},
  {"Label1", TText::ChooseDir_Label1},
  {"btnOk", kFixedText, "Ok"},
};
// clang-format on

constexpr int kPathRole = Qt::UserRole;
const QString kIndent = QStringLiteral("    ");

// Expects clean paths. The added slash keeps "/mnt/ab" from counting as under "/mnt/a"; the root
// needs its own test because "/" plus a slash would match nothing.
bool IsUnder(const QString& folder, const QString& place) {
  return folder == place || place == "/" || folder.startsWith(place + '/');
}

}  // namespace

TfmChooseDir::TfmChooseDir(TApplication& app) : app_(app) {
  setObjectName("fmChooseDir");
  resize(337, 347);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  label1_ = new QLabel(this);
  label1_->setObjectName("Label1");
  driveComboBox1_ = new QComboBox(this);
  driveComboBox1_->setObjectName("DriveComboBox1");
  directoryListBox1_ = new QListWidget(this);
  directoryListBox1_->setObjectName("DirectoryListBox1");
  btnOk_ = new QPushButton(this);
  btnOk_->setObjectName("btnOk");
  // Otherwise Enter in the list, meant to open a folder, could press Ok too.
  btnOk_->setAutoDefault(false);
  layout->addWidget(label1_);
  layout->addWidget(driveComboBox1_);
  layout->addWidget(directoryListBox1_, 1);
  layout->addWidget(btnOk_);
  // activated is raised by the user's choice only, so setCurrentIndex in SetDirectory does not
  // come back here. It also fires when the same place is chosen again, which returns to that
  // place's top.
  connect(driveComboBox1_, &QComboBox::activated, this, [this](int index) { DriveComboBox1Change(index); });
  connect(directoryListBox1_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { DirectoryListBox1DblClick(item); });
  connect(btnOk_, &QPushButton::clicked, this, [this] { btnOkClick(); });
  ApplyCaptions(this, kCaptions, "");
}

std::span<const TCaptionRow> ChooseDirCaptions() { return kCaptions; }

void TfmChooseDir::ApplyLanguage(const std::string& code) {
  if (KnownLanguage(code)) ApplyCaptions(this, kCaptions, code);
}

std::vector<QString> TfmChooseDir::Places() {
  std::vector<QString> places = {QDir::cleanPath(QDir::homePath()), "/"};
  std::vector<QString> volumes;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = QDir::cleanPath(volume.rootPath());
    for (const char* base : {"/media", "/mnt", "/run/media"})
      if (root == base || root.startsWith(QString(base) + '/')) volumes.push_back(root);
  }
  // Sorted apart from the first two, so home and the root stay on top; a volume already in the
  // list is skipped.
  std::sort(volumes.begin(), volumes.end());
  for (const QString& v : volumes)
    if (std::find(places.begin(), places.end(), v) == places.end()) places.push_back(v);
  return places;
}

void TfmChooseDir::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore after minimizing, and
  // must not reset the folder being picked.
  if (!event->spontaneous()) FormShow();
}

void TfmChooseDir::FormShow() {
  ApplyLanguage(app_.Settings.Language);
  // Above the converter that shows it.
  if (app_.DualListDlg && windowHandle() && app_.DualListDlg->windowHandle())
    windowHandle()->setTransientParent(app_.DualListDlg->windowHandle());
  // The designed place, kept on the screen.
  QPoint at(930, 614);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // std::clamp needs its lower bound not above the upper; the max ensures that when the dialog
    // is wider than the screen. With an area 1024 wide from 0, right() is 1023 and x becomes 1023
    // - 337 = 686.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
  }
  move(at);
  driveComboBox1_->clear();
  for (const QString& place : Places()) {
    QString text = place;
    if (place == QDir::cleanPath(QDir::homePath())) text = "~  " + place;
    // The path travels as item data, since the home entry's text carries a prefix.
    driveComboBox1_->addItem(text, place);
  }
  QString start = app_.fmMainForm ? app_.fmMainForm->SelectedPath() : QString();
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
  startFolder_ = QDir::cleanPath(start);
  SetDirectory(startFolder_);
}

void TfmChooseDir::SetDirectory(const QString& folder) {
  directory_ = QDir::cleanPath(folder);
  // The place is the deepest one holding the folder.
  int best = -1;
  // For "/media/u/stick/pics" both "/" and "/media/u/stick" match, and the longer one wins.
  for (int i = 0; i < driveComboBox1_->count(); ++i) {
    const QString place = driveComboBox1_->itemData(i).toString();
    if (!IsUnder(directory_, place)) continue;
    if (best < 0 || place.size() > driveComboBox1_->itemData(best).toString().size()) best = i;
  }
  if (best >= 0) driveComboBox1_->setCurrentIndex(best);
  FillList();
}

void TfmChooseDir::FillList() {
  directoryListBox1_->clear();
  const QString place = driveComboBox1_->currentIndex() >= 0
                            ? driveComboBox1_->currentData().toString()
                            : QString("/");
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto add = [this](const QIcon& icon, const QString& text, const QString& path, int depth) {
    auto* item = new QListWidgetItem(icon, kIndent.repeated(depth) + text, directoryListBox1_);
    item->setData(kPathRole, path);
    return item;
  };
  // The path from the place down to the folder, one level deeper each.
  QListWidgetItem* current = add(open, place, place, 0);
  int depth = 0;
  if (directory_ != place) {
    // Relies on directory_ lying under the place. From "/home/u" (7 characters) to
    // "/home/u/pics/2020", mid(8) gives "pics/2020": rows at depths 1 and 2, with subfolders at 3.
    const QString rest = place == "/" ? directory_.mid(1) : directory_.mid(place.size() + 1);
    QString path = place;
    for (const QString& part : rest.split('/', Qt::SkipEmptyParts)) {
      path = path == "/" ? "/" + part : path + '/' + part;
      current = add(open, part, path, ++depth);
    }
  }
  // Hidden folders are left out as QDir::Hidden is not asked for; an unreadable folder simply
  // shows no children.
  const QStringList children =
      QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& child : children)
    add(closed, child, directory_ == "/" ? "/" + child : directory_ + '/' + child, depth + 1);
  directoryListBox1_->setCurrentItem(current);
}

void TfmChooseDir::DriveComboBox1Change(int index) {
  if (index < 0) return;
  SetDirectory(driveComboBox1_->itemData(index).toString());
}

void TfmChooseDir::DirectoryListBox1DblClick(QListWidgetItem* item) {
  // The path is read out before SetDirectory clears the list, which deletes the item. Rows above
  // the current folder lead up, those below it lead down.
  if (item) SetDirectory(item->data(kPathRole).toString());
}

void TfmChooseDir::btnOkClick() {
  // cleanPath drops a trailing slash and keeps the root's.
  app_.DualListDlg->ConvertOutputFolder = directory_;
  // Must follow the assignment above, as it overwrites directory_ with the folder the dialog
  // opened at.
  SetDirectory(startFolder_);
  accept();
}

}  // namespace velmora
