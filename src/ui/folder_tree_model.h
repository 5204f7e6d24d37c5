// The browser's folder tree: the folders under the root "/", hidden ones included, sorted
// as a file manager sorts them (numbers by their value, case ignored). A folder's
// subfolders are listed when the view first asks for them, on a worker thread; only the
// folders the view shows open (and the root) are watched, and their changes on disk are
// taken at most every 300 ms by a fresh listing that inserts and removes just the rows
// that came and went.
#pragma once

#include <QAbstractItemModel>
#include <QCollator>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <vector>

namespace velmora {

class TFolderTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TFolderTreeModel(QObject* parent = nullptr);
  ~TFolderTreeModel() override;

  // The row of an absolute folder path. Rows on the way that the listings have not brought
  // yet are made at once, so the view can select the folder before its parents are read;
  // invalid when the path is no folder.
  QModelIndex IndexOf(const QString& folder);
  // "/"-separated absolute path of the row; "" for the invalid index.
  QString FilePath(const QModelIndex& index) const;
  // The view shows the row's children, or no longer does: only open folders are watched.
  void SetShownOpen(const QModelIndex& index, bool open);
  // Folders watched at present.
  QStringList WatchedFolders() const { return watched_.values(); }
  // Listings under way or changes waiting to be listed.
  bool Busy() const;
  // Folder listings started since the model was made.
  int ListingCount() const { return listingCount_; }
  // The order of sibling folders.
  bool Less(const QString& a, const QString& b) const { return Less(collator_, a, b); }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  // A folder's subfolders arrived for the first time.
  void FolderListed(const QModelIndex& folder);

 private:
  struct Node;
  static QCollator SortCollator();
  static bool Less(const QCollator& collator, const QString& a, const QString& b);
  Node* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOfNode(const Node* node) const;
  Node* FindNode(const QString& path) const;
  QString PathOf(const Node* node) const;
  void StartListing(Node* node);
  void TakeListing(const QString& path, const QStringList& names);
  void InsertChild(Node* parent, int row, const QString& name);
  void RemoveChild(Node* parent, int row);
  void Watch(const QString& path);
  void Unwatch(const QString& path);
  void ListChanged();

  std::unique_ptr<Node> root_;
  QCollator collator_;
  QIcon folderIcon_;
  QFileSystemWatcher watcher_;
  QSet<QString> watched_;
  QSet<QString> changed_;  // watched folders changed since the last listing of them
  QTimer changeDelay_;
  int listings_ = 0;
  int listingCount_ = 0;
  QThreadPool pool_;
};

}  // namespace velmora
