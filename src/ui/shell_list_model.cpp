/*
 * Reads the names of one folder's matching files and offers them to Qt views as a flat list model.
 * SetFilter, SetFolder and the timer behind the folder watcher lead to Refresh, which reads the
 * folder again and compares the result with names_. A change of folder resets the model, while a
 * new listing of the same folder is merged row by row. Renames and drags leave the model as full
 * paths built from folder_ and a row's name.
 */
#include "ui/shell_list_model.h"

#include <QDir>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include "ui/file_icons.h"

namespace velmora {

TShellListModel::TShellListModel(QObject* parent) : QAbstractListModel(parent) {
  refreshDelay_.setSingleShot(true);
  refreshDelay_.setInterval(250);  // at most four refreshes a second under a stream of changes
  connect(&refreshDelay_, &QTimer::timeout, this, [this] { Refresh(); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    // A running wait is not started again, so a steady stream of changes cannot put the refresh
    // off for ever.
    if (!refreshDelay_.isActive()) refreshDelay_.start();
  });
}

void TShellListModel::SetFilter(const QString& patterns) {
  filter_ = patterns.split(';', Qt::SkipEmptyParts);
  Refresh();
}

void TShellListModel::SetFolder(const QString& folder) {
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  folder_ = folder;
  if (!folder_.isEmpty()) watcher_.addPath(folder_);
  Refresh();
}

void TShellListModel::Refresh() {
  QStringList names;
  if (!folder_.isEmpty()) {
    QDir dir(folder_);
    dir.setNameFilters(filter_);
    dir.setFilter(QDir::Files | QDir::Hidden);  // QDir name filters ignore case by default
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    names = dir.entryList();
  }
  // The listing was read just now, so it covers the change that started a wait still running.
  refreshDelay_.stop();
  // An empty listing of a newly set folder goes on to the reset below, because listedFolder_ still
  // differs.
  if (names == names_ && listedFolder_ == folder_) return;
  if (listedFolder_ != folder_) {
    beginResetModel();
    names_ = names;
    listedFolder_ = folder_;
    endResetModel();
    emit Refreshed();
    return;
  }
  // Both lists are in the same order: one walk finds the rows that went and came.
  const QSet<QString> present(names.begin(), names.end());
  emit AboutToChangeRows();
  int row = 0, from = 0;
  while (row < names_.size() || from < names.size()) {
    if (row < names_.size() && from < names.size() && names_[row] == names[from]) {
      ++row, ++from;
      continue;
    }
    // With a, b, d listed and a, c, d on disk: b is not in present and is removed, c is inserted
    // before d, then d matches d.
    const bool gone = from >= names.size() ||
                      (row < names_.size() && !present.contains(names_[row]));
    if (gone) {
      beginRemoveRows({}, row, row);
      names_.removeAt(row);
      endRemoveRows();
    } else {
      beginInsertRows({}, row, row);
      names_.insert(row, names[from]);
      endInsertRows();
      ++row, ++from;
    }
  }
  emit Refreshed();
}

int TShellListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(names_.size()); }

QVariant TShellListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= names_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole) return names_[index.row()];
  if (role == Qt::DecorationRole) return FileIconFor(names_[index.row()]);
  return {};
}

Qt::ItemFlags TShellListModel::flags(const QModelIndex& index) const {
  return QAbstractListModel::flags(index) |
         (index.isValid() ? Qt::ItemIsDragEnabled | Qt::ItemIsEditable : Qt::NoItemFlags);
}

bool TShellListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= names_.size()) return false;
  const QString name = value.toString();
  // Closing the editor with the name unchanged asks for no rename.
  if (name != names_[index.row()]) emit RenameRequested(QDir(folder_).filePath(names_[index.row()]), name);
  return false;
}

QStringList TShellListModel::mimeTypes() const { return {"text/uri-list"}; }

QMimeData* TShellListModel::mimeData(const QModelIndexList& indexes) const {
  QList<QUrl> urls;
  for (const QModelIndex& i : indexes) urls << QUrl::fromLocalFile(QDir(folder_).filePath(Name(i.row())));
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

}  // namespace velmora
