#include "ui/shell_list_model.h"

#include <QDir>
#include <QFileIconProvider>
#include <QMimeData>
#include <QUrl>

namespace velmora {

TShellListModel::TShellListModel(QObject* parent) : QAbstractListModel(parent) {
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Refresh(); });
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
  if (names == names_) return;
  beginResetModel();
  names_ = names;
  endResetModel();
  emit Refreshed();
}

int TShellListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(names_.size()); }

QVariant TShellListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= names_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole) return names_[index.row()];
  if (role == Qt::DecorationRole) {
    static QFileIconProvider icons;
    return icons.icon(QFileIconProvider::File);
  }
  return {};
}

Qt::ItemFlags TShellListModel::flags(const QModelIndex& index) const {
  return QAbstractListModel::flags(index) |
         (index.isValid() ? Qt::ItemIsDragEnabled | Qt::ItemIsEditable : Qt::NoItemFlags);
}

bool TShellListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= names_.size()) return false;
  const QString name = value.toString();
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
