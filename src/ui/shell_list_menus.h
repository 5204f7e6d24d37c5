// The browser list as a shell list: the context menus of a file and of the folder, the
// file keys while the list has the focus, and files dropped onto it. The thumbnail view
// has the same menus, keys and drops, working on its own selection.
#pragma once

#include <QObject>
#include <QPoint>
#include <string>
#include <vector>

#include "ui/action_table.h"

class QAction;
class QKeyEvent;
class QListView;
class QMenu;

namespace velmora {

class TApplication;
class TShellListModel;
class TThumbnailView;

class TShellListMenus : public QObject {
  Q_OBJECT

 public:
  TShellListMenus(QWidget* owner, TApplication& app, QListView* list, TShellListModel* model,
                  TThumbnailView* thumbs, const TActionTable& mainTable);

  QMenu* FileMenu() const { return fileMenu_; }
  QMenu* FolderMenu() const { return folderMenu_; }
  QAction* Action(const char* name) const { return table_.Action(name); }
  const TActionTable& Table() const { return table_; }
  void ApplyLanguage(const std::string& code);
  // The menu for a point of the list's viewport: the file menu over an entry (selecting it
  // unless it is selected already), the folder menu elsewhere.
  QMenu* MenuAt(const QPoint& viewportPoint);
  // The same for a point of the thumbnail view's viewport.
  QMenu* ThumbMenuAt(const QPoint& viewportPoint);
  // Files dropped with these modifiers move (Shift held) or are copied.
  static bool DropMoves(Qt::KeyboardModifiers modifiers) { return modifiers & Qt::ShiftModifier; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillOpenWith();
  void ShowKeys();
  bool HandleKey(QKeyEvent* key, bool thumbs);
  bool IsListKey(const QKeyEvent* key, bool thumbs) const;
  bool HandleDrop(QEvent* event);
  QAction* ActionOfKey(const QKeyEvent* key) const;

  QWidget* owner_;
  TApplication& app_;
  QListView* list_;
  TShellListModel* model_;
  TThumbnailView* thumbs_;
  QMenu* fileMenu_;
  QMenu* folderMenu_;
  TActionTable table_;
  std::vector<QAction*> openWithEntries_;
};

}  // namespace velmora
