#include "ui/folder_tree_model.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <algorithm>

namespace velmora {

namespace {
constexpr int kChangeDelayMs = 300;  // a stream of changes is listed at most this often
}  // namespace

struct TFolderTreeModel::Node {
  QString name;
  Node* parent = nullptr;
  int row = 0;
  std::vector<std::unique_ptr<Node>> children;
  // Unlisted: never read (the children known are the ones a path selection made).
  // Listed: read, and up to date while watched. Stale: read once, not watched since.
  enum class State { Unlisted, Listed, Stale } state = State::Unlisted;
  bool listing = false;  // a listing is on its way
  bool again = false;    // changed while it was: list once more when it arrives
  bool open = false;
};

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Node>()), collator_(SortCollator()) {
  folderIcon_ = QIcon::fromTheme("folder", QApplication::style()->standardIcon(QStyle::SP_DirIcon));
  pool_.setMaxThreadCount(2);
  changeDelay_.setSingleShot(true);
  changeDelay_.setInterval(kChangeDelayMs);
  connect(&changeDelay_, &QTimer::timeout, this, &TFolderTreeModel::ListChanged);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
    changed_.insert(path);
    if (!changeDelay_.isActive()) changeDelay_.start();
  });
  // The top-level rows are the root's children, always shown.
  Watch("/");
}

TFolderTreeModel::~TFolderTreeModel() {
  pool_.clear();
  pool_.waitForDone();
}

QCollator TFolderTreeModel::SortCollator() {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// Runs of digits compare by their value ("b9" before "b10", whatever the locale's
// collation offers), the rest by the locale's collation without regard to case.
bool TFolderTreeModel::Less(const QCollator& collator, const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digits = a[i].isDigit();
    qsizetype ei = i, ej = j;
    while (ei < a.size() && a[ei].isDigit() == digits) ++ei;
    while (ej < b.size() && b[ej].isDigit() == b[j].isDigit()) ++ej;
    if (digits && b[j].isDigit()) {
      qsizetype zi = i, zj = j;  // leading zeros do not count
      while (zi + 1 < ei && a[zi] == '0') ++zi;
      while (zj + 1 < ej && b[zj] == '0') ++zj;
      if (ei - zi != ej - zj) return ei - zi < ej - zj;
      const int order = QStringView(a).sliced(zi, ei - zi).compare(QStringView(b).sliced(zj, ej - zj));
      if (order != 0) return order < 0;
    } else {
      const int order = collator.compare(QStringView(a).sliced(i, ei - i), QStringView(b).sliced(j, ej - j));
      if (order != 0) return order < 0;
    }
    i = ei, j = ej;
  }
  if ((i < a.size()) != (j < b.size())) return j < b.size();  // the shorter first
  return a < b;  // "a" and "A" both exist: one total order
}

// --- nodes and paths ----------------------------------------------------------------------

TFolderTreeModel::Node* TFolderTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex TFolderTreeModel::IndexOfNode(const Node* node) const {
  if (!node || node == root_.get()) return {};
  return createIndex(node->row, 0, const_cast<Node*>(node));
}

QString TFolderTreeModel::PathOf(const Node* node) const {
  if (node == root_.get()) return "/";
  QStringList parts;
  for (; node && node != root_.get(); node = node->parent) parts.prepend(node->name);
  return "/" + parts.join('/');
}

TFolderTreeModel::Node* TFolderTreeModel::FindNode(const QString& path) const {
  Node* node = root_.get();
  for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const std::unique_ptr<Node>& c) { return c->name == part; });
    if (it == node->children.end()) return nullptr;
    node = it->get();
  }
  return node;
}

QModelIndex TFolderTreeModel::IndexOf(const QString& folder) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.isDir()) return {};
  Node* node = root_.get();
  for (const QString& part : QDir::cleanPath(info.absoluteFilePath()).split('/', Qt::SkipEmptyParts)) {
    auto& siblings = node->children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const std::unique_ptr<Node>& c) { return c->name == part; });
    if (it == siblings.end()) {
      const auto at = std::lower_bound(siblings.begin(), siblings.end(), part,
                                       [this](const std::unique_ptr<Node>& c, const QString& n) { return Less(c->name, n); });
      const int row = int(at - siblings.begin());
      InsertChild(node, row, part);
      // The folder's other entries come with its listing.
      if (node->state == Node::State::Unlisted && !node->listing) StartListing(node);
      node = siblings[size_t(row)].get();
    } else {
      node = it->get();
    }
  }
  return IndexOfNode(node);
}

QString TFolderTreeModel::FilePath(const QModelIndex& index) const {
  return index.isValid() ? PathOf(NodeOf(index)) : QString();
}

void TFolderTreeModel::InsertChild(Node* parent, int row, const QString& name) {
  beginInsertRows(IndexOfNode(parent), row, row);
  auto child = std::make_unique<Node>();
  child->name = name;
  child->parent = parent;
  parent->children.insert(parent->children.begin() + row, std::move(child));
  for (size_t i = size_t(row); i < parent->children.size(); ++i) parent->children[i]->row = int(i);
  endInsertRows();
}

void TFolderTreeModel::RemoveChild(Node* parent, int row) {
  // Folders that went stop being watched, with everything under them.
  std::vector<const Node*> gone{parent->children[size_t(row)].get()};
  while (!gone.empty()) {
    const Node* n = gone.back();
    gone.pop_back();
    if (n->open) Unwatch(PathOf(n));
    for (const auto& c : n->children) gone.push_back(c.get());
  }
  beginRemoveRows(IndexOfNode(parent), row, row);
  parent->children.erase(parent->children.begin() + row);
  for (size_t i = size_t(row); i < parent->children.size(); ++i) parent->children[i]->row = int(i);
  endRemoveRows();
}

// --- listings -----------------------------------------------------------------------------

void TFolderTreeModel::StartListing(Node* node) {
  if (node->listing) {
    node->again = true;
    return;
  }
  node->listing = true;
  ++listings_;
  ++listingCount_;
  const QString path = PathOf(node);
  pool_.start([this, path] {
    QStringList names =
        QDir(path).entryList(QDir::AllDirs | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    const QCollator collator = SortCollator();
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return Less(collator, a, b); });
    // The destructor waits for the pool, so the model outlives this call.
    QMetaObject::invokeMethod(this, [this, path, names] { TakeListing(path, names); }, Qt::QueuedConnection);
  });
}

void TFolderTreeModel::TakeListing(const QString& path, const QStringList& names) {
  --listings_;
  Node* node = FindNode(path);
  if (!node) return;  // removed meanwhile with its parent's listing
  node->listing = false;
  const bool first = node->state == Node::State::Unlisted;
  // Both lists are in the same order: one walk finds the rows that went and came.
  const QSet<QString> present(names.begin(), names.end());
  size_t row = 0;
  qsizetype from = 0;
  while (row < node->children.size() || from < names.size()) {
    if (row < node->children.size() && from < names.size() && node->children[row]->name == names[from]) {
      ++row, ++from;
      continue;
    }
    const bool gone = from >= names.size() || (row < node->children.size() && !present.contains(node->children[row]->name));
    if (gone) {
      RemoveChild(node, int(row));
    } else {
      InsertChild(node, int(row), names[from]);
      ++row, ++from;
    }
  }
  node->state = node->open || node == root_.get() ? Node::State::Listed : Node::State::Stale;
  if (node->again) {
    node->again = false;
    StartListing(node);
  }
  if (first) emit FolderListed(IndexOfNode(node));
}

void TFolderTreeModel::ListChanged() {
  for (const QString& path : std::exchange(changed_, {})) {
    if (Node* node = FindNode(QDir::cleanPath(path))) StartListing(node);
  }
}

bool TFolderTreeModel::Busy() const { return listings_ > 0 || !changed_.isEmpty() || changeDelay_.isActive(); }

// --- watching -----------------------------------------------------------------------------

void TFolderTreeModel::Watch(const QString& path) {
  if (watched_.contains(path)) return;
  if (watcher_.addPath(path)) watched_.insert(path);
}

void TFolderTreeModel::Unwatch(const QString& path) {
  if (!watched_.remove(path)) return;
  watcher_.removePath(path);
  changed_.remove(path);
}

void TFolderTreeModel::SetShownOpen(const QModelIndex& index, bool open) {
  Node* node = NodeOf(index);
  if (!index.isValid() || node->open == open) return;
  node->open = open;
  const QString path = PathOf(node);
  if (!open) {
    Unwatch(path);
    if (node->state == Node::State::Listed) node->state = Node::State::Stale;
    return;
  }
  Watch(path);
  // What was read while nobody watched may be old: read it again. A folder never read
  // usually has its first listing on the way already, from the view's fetch.
  if (!node->listing) StartListing(node);
}

// --- the model ----------------------------------------------------------------------------

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const Node* node = NodeOf(parent);
  if (column != 0 || row < 0 || size_t(row) >= node->children.size()) return {};
  return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOfNode(NodeOf(child)->parent);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return int(NodeOf(parent)->children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Node* node = NodeOf(index);
  if (role == Qt::DisplayRole || role == Qt::EditRole) return node->name;
  if (role == Qt::DecorationRole) return folderIcon_;
  if (role == Qt::ToolTipRole) return PathOf(node);
  return {};
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const {
  const Node* node = NodeOf(parent);
  // A folder not read, or not watched since it was, may have subfolders: it shows the
  // expander until a listing finds none.
  return node->state != Node::State::Listed || !node->children.empty();
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const {
  const Node* node = NodeOf(parent);
  return node->state == Node::State::Unlisted && !node->listing;
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent) {
  Node* node = NodeOf(parent);
  if (node->state == Node::State::Unlisted && !node->listing) StartListing(node);
}

}  // namespace velmora
