// The files of one folder that match a list of name patterns, sorted by name without
// regard to case; refreshes itself when the folder changes on disk.
#pragma once

#include <QAbstractListModel>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

namespace velmora {

class TShellListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TShellListModel(QObject* parent = nullptr);
  // "*.BMP;*.JPG;" style list; compared without regard to case.
  void SetFilter(const QString& patterns);
  void SetFolder(const QString& folder);
  QString Folder() const { return folder_; }
  void Refresh();
  QString Name(int row) const { return row >= 0 && row < names_.size() ? names_[row] : QString(); }
  int Count() const { return int(names_.size()); }
  int RowOf(const QString& name) const { return int(names_.indexOf(name)); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A name edited in place is not taken as it is: RenameRequested asks for the rename,
  // and the list follows the folder once it is done.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

 signals:
  // Around a refresh of the listed folder that removes or inserts rows.
  void AboutToChangeRows();
  void Refreshed();
  void RenameRequested(const QString& path, const QString& newName);

 private:
  QStringList filter_;
  QString folder_;
  QStringList names_;
  QFileSystemWatcher watcher_;
  // Changes on disk: the first one starts the wait, the ones during it are taken by the
  // same refresh; a refresh of the listed folder removes and inserts only the rows that
  // changed, so the rows that stay keep their selection.
  QTimer refreshDelay_;
  QString listedFolder_;  // the folder names_ was read from
};

}  // namespace velmora
