// The browser window: folder tree, the folder's pictures as a list or as thumbnails, the
// favourites address bar and the main menu.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QStringList>
#include <QTimer>
#include <string>
#include <vector>

#include "app/UConfig.h"
#include "ui/action_table.h"
#include "ui/caption_table.h"

class QAction;
class QComboBox;
class QListView;
class QMenu;
class QSplitter;
class QTreeView;

namespace velmora {

class TApplication;
class TFolderTreeModel;
class TShellListMenus;
class TShellListModel;
class TThumbnailView;

// The browser's texts that are no menu item, keyed by object name.
std::span<const TCaptionRow> BrowserCaptions();

class TfmMainForm : public QMainWindow, public TSettingsHost {
  Q_OBJECT

 public:
  explicit TfmMainForm(TApplication& app);
  ~TfmMainForm() override;

  // Creation handler: first-start defaults, bounds, settings, last folder.
  void FormCreate();
  void ApplyBrowserBounds();
  void ApplyBrowserSettings();
  void RestoreLastFolder();
  void SetStayOnTop(bool on);
  void ApplyLanguage(const std::string& code);

  // --- components ---
  QWidget* Panel4() const { return panel4_; }
  QComboBox* cbFavorites() const { return cbFavorites_; }
  QTreeView* ShellTree1() const { return shellTree1_; }
  TFolderTreeModel* ShellTreeModel() const { return treeModel_; }
  QListView* ShellList1() const { return shellList1_; }
  TShellListModel* ShellListModel() const { return listModel_; }
  TShellListMenus* ShellMenus() const { return shellMenus_; }
  TThumbnailView* ThumbView1() const { return thumbView1_; }
  QTimer& Timer1() { return timer1_; }
  QAction* Menu(const char* name) const;  // the main menu's action of that object name

  // The folder selected in the tree ("" before any).
  QString SelectedPath() const { return selectedPath_; }
  // Moves the tree to `folder`; throws std::runtime_error when it is not a folder.
  void SelectPath(const QString& folder);
  int ListSelectedIndex() const;
  // Move the selection without raising the selection handlers: only the user's selections
  // show a picture through them. An index out of range is ignored.
  void SetListSelectedIndex(int row);
  void SetThumbSelectedIndex(int index);
  bool ListMode() const;
  const TActionTable& Table() const { return table_; }
  // The selected file went from the folder: the selection stands on the entry before its
  // place (on none when it was the first) until it moves. True once, for the step that
  // starts from that place, which the step then ends.
  bool TakeDeletedPlace();

  // TSettingsHost
  std::string SelectedTreePath() const override { return selectedPath_.toStdString(); }
  std::string BrowserCaptionText() const override { return windowTitle().toStdString(); }
  void SetBrowserCaptionText(const std::string& caption) override;
  TBounds BrowserBounds() const override;
  TBounds ViewerBounds() const override;
  TBounds ToolsBounds() const override;
  bool NavPanelsChecked() const override;
  bool FavPanelChecked() const override;
  bool AtTopChecked() const override;
  bool DelayFilterChecked() const override;
  int TransNormalSelected() const override;
  int TransSlideShowSelected() const override;
  std::vector<std::string> Favorites() const override;
  void SetFavorites(const std::vector<std::string>& items) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildComponents();
  void BuildMenus();
  void BuildShellList();
  void ShellTree1Change(const QString& path);
  void ShellList1Change();
  void ThumbView1Select(int index);
  void cbFavoritesSelect(int index);
  void FormActivate();

  TApplication& app_;
  TSettingsStore store_;
  QWidget* panel4_ = nullptr;
  QComboBox* cbFavorites_ = nullptr;
  QMenu* popupMenu2_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QWidget* rzSizePanel1_ = nullptr;
  QTreeView* shellTree1_ = nullptr;
  TFolderTreeModel* treeModel_ = nullptr;
  QWidget* panel3_ = nullptr;
  QListView* shellList1_ = nullptr;
  TShellListModel* listModel_ = nullptr;
  TShellListMenus* shellMenus_ = nullptr;
  TThumbnailView* thumbView1_ = nullptr;
  QTimer timer1_;
  TActionTable table_;
  QString selectedPath_;
  bool closed_ = false;
  bool ignoreTreeChange_ = false;
  QString keptFolder_, keptName_;  // the list's folder and selected file across a refresh
  bool changingRows_ = false;  // rows come and go on disk: the selection moves silently
  int changingRow_ = -1;
  QString changingName_;  // the selected entry before they changed
  // where the selected file was deleted (see TakeDeletedPlace)
  void MarkDeletedPlace(bool inList);
  QString SelectedEntry() const;  // the list's selected name or the selected thumbnail's file
  bool deletedPlace_ = false;
  bool deletedPlaceInList_ = true;
  QString deletedPlaceEntry_;  // selected when it was marked
};

}  // namespace velmora
