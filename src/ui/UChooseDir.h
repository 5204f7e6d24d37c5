// The folder chooser of the batch converter: a place (home, the root, mounted volumes),
// the current folder's path as an indented list with its sub-folders, and "Ok", which makes
// the current folder the converter's output folder.
#pragma once

#include <QDialog>
#include <QString>
#include <span>
#include <string>
#include <vector>

#include "ui/caption_table.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace velmora {

class TApplication;

// The window's texts in every language, keyed by object name.
std::span<const TCaptionRow> ChooseDirCaptions();

class TfmChooseDir : public QDialog {
  Q_OBJECT

 public:
  explicit TfmChooseDir(TApplication& app);
  void FormCreate() {}
  void ApplyLanguage(const std::string& code);

  // The places offered: home, the root, then mounted volumes under /media, /mnt and
  // /run/media, without repeats.
  static std::vector<QString> Places();
  // The folder the list shows (without a trailing slash, "/" for the root).
  QString Directory() const { return directory_; }
  // Opens `folder` in the list and selects its place.
  void SetDirectory(const QString& folder);
  QString StartFolder() const { return startFolder_; }

  void btnOkClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void DriveComboBox1Change(int index);
  void DirectoryListBox1DblClick(QListWidgetItem* item);
  void FillList();

  TApplication& app_;
  QLabel* label1_ = nullptr;
  QComboBox* driveComboBox1_ = nullptr;
  QListWidget* directoryListBox1_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QString directory_;
  QString startFolder_;
};

}  // namespace velmora
