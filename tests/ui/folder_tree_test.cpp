// The browser's folder tree model: folders only, in a file manager's order, read when
// shown, watched only while shown open, and changes on disk taken as rows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "ui/folder_tree_model.h"
#include "viewer_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

QStringList ChildNames(const QAbstractItemModel& model, const QModelIndex& parent) {
  QStringList names;
  for (int row = 0; row < model.rowCount(parent); ++row) names << model.index(row, 0, parent).data().toString();
  return names;
}

// Counts the row changes and resets a model reports.
struct RowSpy {
  explicit RowSpy(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) { removed += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
  }
  int inserted = 0, removed = 0, resets = 0;
};

class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    made = std::make_unique<TFolderTreeModel>();
  }
  // Until every listing asked for has arrived.
  void Settle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !Model().Busy(); }, 10000)); }
  // Rows above it move while their folders are read: a persistent index keeps up.
  QPersistentModelIndex Open(const fs::path& folder) {
    const QPersistentModelIndex index = Model().IndexOf(Q(folder));
    Model().SetShownOpen(index, true);
    Settle();
    return index;
  }

  test::TempDir dir;
  TFolderTreeModel& Model() { return *made; }
  std::unique_ptr<TFolderTreeModel> made;  // after the application object
};

TEST_F(FolderTreeTest, ListsFoldersOnlyHiddenOnesIncludedInAFileManagersOrder) {
  for (const char* name : {"b10", "b9", "B2", "a", ".cache"}) fs::create_directory(dir.Path() / name);
  fs::create_directory_symlink(dir.Path() / "a", dir.Path() / "linked");
  fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling");
  std::ofstream((dir.Path() / "picture.bmp").string()) << "BM";
  const QPersistentModelIndex folder = Open(dir.Path());
  EXPECT_EQ(ChildNames(Model(), folder), QStringList({".cache", "a", "B2", "b9", "b10", "linked"}));
  const QModelIndex b9 = Model().index(3, 0, folder);
  EXPECT_EQ(Model().FilePath(b9), Q(dir.Path() / "b9"));
  EXPECT_EQ(b9.parent(), folder);
  EXPECT_FALSE(b9.data(Qt::DecorationRole).value<QIcon>().isNull());
  // a folder not read yet offers to expand; one read and watched with no subfolders does not
  EXPECT_TRUE(Model().hasChildren(b9));
  Model().SetShownOpen(b9, true);
  Settle();
  EXPECT_FALSE(Model().hasChildren(b9));
}

TEST_F(FolderTreeTest, APathIsThereAtOnceAndItsSiblingsJoinItWithoutAReset) {
  for (const char* name : {"x", "m", "a"}) fs::create_directory(dir.Path() / name);
  RowSpy spy(Model());
  const QPersistentModelIndex m = Model().IndexOf(Q(dir.Path() / "m"));
  ASSERT_TRUE(m.isValid()) << "made before any listing arrived";
  EXPECT_EQ(Model().FilePath(m), Q(dir.Path() / "m"));
  EXPECT_EQ(m.data().toString(), "m");
  EXPECT_FALSE(Model().IndexOf(Q(dir.Path() / "gone")).isValid());
  EXPECT_FALSE(Model().IndexOf(Q(dir.Path() / "x" / "nor-this")).isValid());
  Settle();
  const QModelIndex folder = m.parent();
  EXPECT_EQ(Model().FilePath(folder), Q(dir.Path()));
  EXPECT_EQ(ChildNames(Model(), folder), QStringList({"a", "m", "x"}));
  EXPECT_TRUE(m.isValid());
  EXPECT_EQ(m.row(), 1);
  EXPECT_EQ(spy.resets, 0);
  // the same path again finds the same row
  EXPECT_EQ(Model().IndexOf(Q(dir.Path() / "m")), QModelIndex(m));
}

TEST_F(FolderTreeTest, OnlyFoldersShownOpenAreWatched) {
  fs::create_directory(dir.Path() / "shut");
  const QPersistentModelIndex folder = Open(dir.Path());
  const QModelIndex shut = Model().IndexOf(Q(dir.Path() / "shut"));
  EXPECT_TRUE(Model().WatchedFolders().contains("/"));
  EXPECT_TRUE(Model().WatchedFolders().contains(Q(dir.Path())));
  EXPECT_FALSE(Model().WatchedFolders().contains(Q(dir.Path() / "shut")));
  // changes in a folder not shown open cost nothing
  const int listings = Model().ListingCount();
  fs::create_directory(dir.Path() / "shut" / "inner");
  QTest::qWait(700);
  EXPECT_EQ(Model().ListingCount(), listings);
  EXPECT_EQ(Model().rowCount(shut), 0);
  // shown open, it is read again and follows the disk
  Model().SetShownOpen(shut, true);
  Settle();
  EXPECT_EQ(ChildNames(Model(), shut), QStringList({"inner"}));
  Model().SetShownOpen(folder, false);
  EXPECT_FALSE(Model().WatchedFolders().contains(Q(dir.Path())));
  // a folder that goes stops being watched with everything under it
  fs::remove(dir.Path() / "shut" / "inner");
  fs::remove(dir.Path() / "shut");
  Model().SetShownOpen(folder, true);
  Settle();
  EXPECT_EQ(Model().rowCount(folder), 0);
  EXPECT_FALSE(Model().WatchedFolders().contains(Q(dir.Path() / "shut")));
}

TEST_F(FolderTreeTest, ABurstOfChangesIsAFewListingsOfTheRowsThatChanged) {
  fs::create_directory(dir.Path() / "m");
  const QPersistentModelIndex folder = Open(dir.Path());
  const QPersistentModelIndex m = Model().index(0, 0, folder);
  RowSpy spy(Model());
  const int listings = Model().ListingCount();
  for (int i = 0; i < 20; ++i) fs::create_directory(dir.Path() / ((i < 10 ? "a" : "z") + std::to_string(i)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model().rowCount(folder) == 21; }, 5000));
  QTest::qWait(700);  // any listing still to come
  EXPECT_EQ(spy.inserted, 20);
  EXPECT_EQ(spy.resets, 0);
  // twenty folders made back to back: far fewer listings than changes
  EXPECT_LT(Model().ListingCount() - listings, 6);
  EXPECT_EQ(m.row(), 10);  // sorted in among the new ones, the row kept
  for (int i = 0; i < 10; ++i) fs::remove(dir.Path() / ("a" + std::to_string(i)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model().rowCount(folder) == 11; }, 5000));
  EXPECT_EQ(spy.removed, 10);
  EXPECT_EQ(spy.resets, 0);
  EXPECT_EQ(m.row(), 0);
}

// The browser's tree: the selected folder is in sight with its parents open, and only
// those are watched.
class BrowserTreeTest : public test::ViewerFixture {};

TEST_F(BrowserTreeTest, TheSelectedFoldersWayIsOpenAndWatchedAndNothingBeside) {
  const fs::path shown = pics.Path() / "shown";
  fs::create_directories(shown / "inside");
  fs::create_directory(pics.Path() / "beside");
  test::WriteColourPicture((shown / "a.bmp").string(), 4, 4, MakeBgr(1, 2, 3));
  Start({Q(shown)});
  QTreeView& tree = *Browser().ShellTree1();
  TFolderTreeModel& model = *Browser().ShellTreeModel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.Busy(); }, 10000));
  EXPECT_EQ(model.FilePath(tree.currentIndex()), Q(shown));
  QStringList way{"/"};
  for (fs::path p = shown; p != p.root_path(); p = p.parent_path()) way << Q(p);
  QStringList watched = model.WatchedFolders();
  watched.sort();
  way.sort();
  EXPECT_EQ(watched, way);
  for (QModelIndex i = tree.currentIndex(); i.isValid(); i = i.parent()) EXPECT_TRUE(tree.isExpanded(i)) << model.FilePath(i).toStdString();
  EXPECT_EQ(ChildNames(model, tree.currentIndex()), QStringList({"inside"}));
  EXPECT_EQ(ChildNames(model, tree.currentIndex().parent()), QStringList({"beside", "shown"}));
  // another folder chosen in the address bar: the tree follows it
  Browser().cbFavorites()->setEditText(Q(pics.Path() / "beside"));
  Trigger("mnu_GoTo");
  EXPECT_EQ(model.FilePath(tree.currentIndex()), Q(pics.Path() / "beside"));
  EXPECT_EQ(QDir::cleanPath(Browser().SelectedPath()), Q(pics.Path() / "beside"));
}

}  // namespace
}  // namespace velmora
