/*
 * Gives the file list and the thumbnail view the same two context menus, the same keys and the
 * same handling of dropped files. The menus are built from one table of rows, and a single event
 * filter watches both views and their viewports: keys are taken at the view, context menus and
 * drops at the viewport. A key is claimed twice, first to hold back an application-wide shortcut
 * and then to run the menu action it belongs to. File work is passed to the application's actions
 * through app_.Run.
 */
#include "ui/shell_list_menus.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "platform/qt/desktop_apps.h"
#include "platform/qt/file_operations.h"
#include "ui/shell_list_model.h"
#include "view/TThumbnailView.h"

namespace velmora {
namespace {

using A = TActions;

// clang-format off
// Keys are not bound by the table: the list takes them while it has the focus (the main
// menu binds Shift+Del, Ctrl+X and Ctrl+A for other work); the menus show them.
const TActionRow kShellRows[] = {
  {"ShellFileMenu", "mnu_ShellOpen", TText::mnu_ShellOpen, nullptr, "", nullptr, Call<&A::ShellOpen>},
  {"ShellFileMenu", "mnu_ShellOpenWith", TText::mnu_ShellOpenWith, nullptr, "", nullptr, nullptr},
  {"mnu_ShellOpenWith", "mnu_ShellOpenWithOther", TText::mnu_ShellOpenWithOther, nullptr, "", nullptr,
   Call<&A::ShellOpenWithOther>},
  {"ShellFileMenu", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ShellFileMenu", "mnu_ShellCut", TText::mnu_ShellCut, nullptr, "", nullptr, Call<&A::ShellCut>},
  {"ShellFileMenu", "mnu_ShellCopy", TText::mnu_ShellCopy, nullptr, "", nullptr, Call<&A::ShellCopy>},
  {"ShellFileMenu", "mnu_ShellCopyPath", TText::mnu_ShellCopyPath, nullptr, "", nullptr, Call<&A::ShellCopyPath>},
  {"ShellFileMenu", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ShellFileMenu", "mnu_ShellRename", TText::mnu_ShellRename, nullptr, "", nullptr, Call<&A::ShellRename>},
  {"ShellFileMenu", "mnu_ShellTrash", TText::mnu_ShellTrash, nullptr, "", nullptr, Call<&A::ShellMoveToTrash>},
  {"ShellFileMenu", "mnu_ShellDelete", TText::mnu_ShellDelete, nullptr, "", nullptr,
   Call<&A::ShellDeletePermanently>},
  {"ShellFileMenu", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ShellFileMenu", "mnu_ShellShowInFileManager", TText::mnu_ShellShowInFileManager, nullptr, "", nullptr,
   Call<&A::ShellShowInFileManager>},
  {"ShellFileMenu", "mnu_ShellFileProperties", TText::mnu_ShellFileProperties, nullptr, "", nullptr, Call<&A::ShellFileProperties>},
  {"ShellFolderMenu", "mnu_ShellPaste", TText::mnu_ShellPaste, nullptr, "", nullptr, Call<&A::ShellPaste>},
  {"ShellFolderMenu", "mnu_ShellNewFolder", TText::mnu_ShellNewFolder, nullptr, "", nullptr, Call<&A::ShellNewFolder>},
  {"ShellFolderMenu", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ShellFolderMenu", "mnu_ShellOpenFolder", TText::mnu_ShellOpenFolder, nullptr, "", nullptr,
   Call<&A::ShellOpenFolderInFileManager>},
  {"ShellFolderMenu", "mnu_ShellRefresh", TText::mnu_ShellRefresh, nullptr, "", nullptr, Call<&A::ShellRefresh>},
  {"ShellFolderMenu", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ShellFolderMenu", "mnu_ShellFolderProperties", TText::mnu_ShellFolderProperties, nullptr, "", nullptr,
   Call<&A::ShellFolderProperties>},
};
// clang-format on

// The keys the menus show and the list answers while it has the focus.
struct TListKey {
  // Must name an item in kShellRows: ShowKeys uses the action it finds without a test for null.
  const char* action;
  QKeySequence::StandardKey standard;  // QKeySequence::UnknownKey: `keys` only
  // The key written in the menu, and the first one compared when a key is pressed.
  const char* keys;
};
const TListKey kListKeys[] = {
    {"mnu_ShellOpen", QKeySequence::UnknownKey, "Return"},
    {"mnu_ShellCut", QKeySequence::Cut, "Ctrl+X"},
    {"mnu_ShellCopy", QKeySequence::Copy, "Ctrl+C"},
    {"mnu_ShellCopyPath", QKeySequence::UnknownKey, "Ctrl+Shift+C"},
    {"mnu_ShellRename", QKeySequence::UnknownKey, "F2"},
    {"mnu_ShellTrash", QKeySequence::UnknownKey, "Del"},
    {"mnu_ShellDelete", QKeySequence::UnknownKey, "Shift+Del"},
    {"mnu_ShellFileProperties", QKeySequence::UnknownKey, "Alt+Return"},
    {"mnu_ShellPaste", QKeySequence::Paste, "Ctrl+V"},
    {"mnu_ShellRefresh", QKeySequence::Refresh, "F5"},
};

// Joins key and modifiers into one value to compare. The keypad flag is dropped, so Del on the
// keypad equals the plain "Del" of the table.
QKeySequence KeyOf(const QKeyEvent* key) {
  return QKeySequence((key->modifiers().toInt() & ~Qt::KeypadModifier) | key->key());
}

}  // namespace

TShellListMenus::TShellListMenus(QWidget* owner, TApplication& app, QListView* list, TShellListModel* model,
                                 TThumbnailView* thumbs, const TActionTable& mainTable)
    : QObject(owner),
      owner_(owner),
      app_(app),
      list_(list),
      model_(model),
      thumbs_(thumbs),
      fileMenu_(new QMenu(owner)),
      folderMenu_(new QMenu(owner)),
      table_(owner, app, {&mainTable}) {
  // The rows name their menu by these object names, so they are set before the table is built.
  fileMenu_->setObjectName("ShellFileMenu");
  folderMenu_->setObjectName("ShellFolderMenu");
  table_.AddContainer(fileMenu_);
  table_.AddContainer(folderMenu_);
  table_.Build(kShellRows);
  ShowKeys();
  // The submenu is refilled at each opening, since the programs on offer are asked for at that
  // moment.
  connect(table_.Menu("mnu_ShellOpenWith"), &QMenu::aboutToShow, this, [this] { FillOpenWith(); });

  list_->setContextMenuPolicy(Qt::DefaultContextMenu);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);  // F2 and the menu start editing
  list_->setAcceptDrops(true);
  // Dropped files go to the folder as a whole, so a mark between two entries would mean nothing.
  list_->setDropIndicatorShown(false);
  // Both objects are needed: key events arrive at the view itself, context menu and drag events at
  // its viewport.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  thumbs_->setAcceptDrops(true);
  thumbs_->viewport()->setAcceptDrops(true);
  thumbs_->installEventFilter(this);
  thumbs_->viewport()->installEventFilter(this);
}

void TShellListMenus::ApplyLanguage(const std::string& code) {
  table_.ApplyLanguage(code);
  // New captions come without the key names, so these are added again after each change of
  // language.
  ShowKeys();
}

// The keys are named in the captions only: a shortcut on the item would be a second
// binding of keys the main menu binds application-wide.
void TShellListMenus::ShowKeys() {
  for (const TListKey& k : kListKeys) {
    QAction* action = table_.Action(k.action);
    // Cuts off a key name added earlier, so repeated calls do not pile up: "Copy\tCtrl+C" gives
    // "Copy" again.
    const QString caption = action->text().section('\t', 0, 0);
    // Qt draws the text after a tab in the menu's shortcut column without binding the key.
    action->setText(caption + '\t' + QKeySequence(k.keys).toString(QKeySequence::NativeText));
  }
}

// Empty space gives the folder menu. An entry outside the selection becomes the only selected one,
// while a click inside a selection keeps it, so the menu can act on all of it.
QMenu* TShellListMenus::MenuAt(const QPoint& viewportPoint) {
  const QModelIndex index = list_->indexAt(viewportPoint);
  if (!index.isValid()) return folderMenu_;
  if (!list_->selectionModel()->isSelected(index))
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  return fileMenu_;
}

// The same rules as MenuAt for the thumbnails, where a negative index means empty space.
QMenu* TShellListMenus::ThumbMenuAt(const QPoint& viewportPoint) {
  const int index = thumbs_->IndexAt(viewportPoint);
  if (index < 0) return folderMenu_;
  if (!thumbs_->IsSelected(index)) thumbs_->SetSelectedIndex(index);
  return fileMenu_;
}

void TShellListMenus::FillOpenWith() {
  QMenu* menu = table_.Menu("mnu_ShellOpenWith");
  // Clears what the last opening added, including the separator, which is kept in the same list.
  // The fixed "other" item is not in it and stays.
  for (QAction* a : openWithEntries_) {
    menu->removeAction(a);
    a->deleteLater();
  }
  openWithEntries_.clear();
  QAction* other = table_.Action("mnu_ShellOpenWithOther");
  std::vector<TDesktopApp> apps;
  // The result comes back through a captured reference and is read right after, so this relies on
  // Run finishing the work before it returns.
  app_.Run([&] { apps = app_.Actions->ShellOpenWithApps(); }, owner_);
  for (const TDesktopApp& application : apps) {
    auto* entry = new QAction(application.name, menu);
    entry->setObjectName("OpenWith:" + application.id);
    // The program is captured by value, because the list it comes from is gone once this method
    // returns.
    connect(entry, &QAction::triggered, this, [this, application] {
      app_.Run([this, application] { app_.Actions->ShellOpenWith(application); }, owner_);
    });
    // Inserting before the fixed item keeps the programs in the order received and that item last.
    menu->insertAction(other, entry);
    openWithEntries_.push_back(entry);
  }
  // With no programs found there is nothing to divide, so the fixed item stands alone.
  if (!apps.empty()) openWithEntries_.push_back(menu->insertSeparator(other));
}

bool TShellListMenus::IsListKey(const QKeyEvent* key, bool thumbs) const {
  // An editor open on a name takes its own keys.
  if (thumbs ? thumbs_->CaptionEditor() != nullptr : list_->indexWidget(list_->currentIndex()) != nullptr) return false;
  // The keys accepted from here on must be those HandleKey acts on; otherwise a key would be taken
  // from the main menu and then do nothing.
  const QKeySequence pressed = KeyOf(key);
  if (pressed == QKeySequence("Shift+F10") || key->key() == Qt::Key_Menu) return true;
  if (pressed == QKeySequence(QKeySequence::SelectAll)) return true;
  return ActionOfKey(key) != nullptr;
}

// The row whose own key was pressed, else the row whose platform keys include it (the
// platform's Cut includes Shift+Del, which here deletes).
QAction* TShellListMenus::ActionOfKey(const QKeyEvent* key) const {
  const QKeySequence pressed = KeyOf(key);
  for (const TListKey& k : kListKeys)
    if (pressed == QKeySequence(k.keys)) return table_.Action(k.action);
  // Reached only when no row's own key fits. Where the platform counts Ctrl+Insert as Copy, for
  // example, it is found here.
  for (const TListKey& k : kListKeys)
    if (k.standard != QKeySequence::UnknownKey && key->matches(k.standard)) return table_.Action(k.action);
  return nullptr;
}

bool TShellListMenus::HandleKey(QKeyEvent* key, bool thumbs) {
  const QKeySequence pressed = KeyOf(key);
  if (pressed == QKeySequence("Shift+F10") || key->key() == Qt::Key_Menu) {
    bool onEntry;
    // With no selected current entry, the menu opens near the viewport's top left corner.
    QPoint at(4, 4);
    if (thumbs) {
      const int current = thumbs_->SelectedIndex();
      onEntry = thumbs_->IsSelected(current);
      if (onEntry) at = thumbs_->CellRect(current).bottomLeft();
    } else {
      const QModelIndex current = list_->currentIndex();
      // The current entry may be unselected; the folder menu is then the right one, since the file
      // menu works on a selection.
      onEntry = current.isValid() && list_->selectionModel()->isSelected(current);
      if (onEntry) at = list_->visualRect(current).bottomLeft();
    }
    QWidget* viewport = thumbs ? thumbs_->viewport() : list_->viewport();
    (onEntry ? fileMenu_ : folderMenu_)->popup(viewport->mapToGlobal(at));
    return true;
  }
  if (pressed == QKeySequence(QKeySequence::SelectAll)) {
    if (thumbs) thumbs_->SelectAll();
    else list_->selectAll();
    return true;
  }
  QAction* action = ActionOfKey(key);
  if (!action) return false;
  // A disabled action still uses up the key, so the view does not go on to give it a meaning of
  // its own.
  if (action->isEnabled()) action->trigger();
  return true;
}

bool TShellListMenus::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ || watched == thumbs_) {
    const bool thumbs = watched == thumbs_;
    // Qt sends this before it looks for a shortcut. Accepting it makes the key arrive as an
    // ordinary key press, which the branch below handles.
    if (event->type() == QEvent::ShortcutOverride) {
      // The view's own keys win over the application-wide shortcuts while it has the focus
      // (an editor open on a name gets its keys itself).
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsListKey(key, thumbs)) {
        event->accept();
        return true;
      }
    } else if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsListKey(key, thumbs)) return HandleKey(key, thumbs);
    }
    // Other keys, such as the arrows, go on to the view.
    return false;
  }
  const bool thumbs = watched == thumbs_->viewport();
  if (!thumbs && watched != list_->viewport()) return false;
  if (event->type() == QEvent::ContextMenu) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // A menu asked for by keyboard belongs at the current entry, not at the event's position, so
    // it is turned into a Menu key press and HandleKey places it.
    if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
      return HandleKey(&key, thumbs);
    }
    (thumbs ? ThumbMenuAt(menuEvent->pos()) : MenuAt(menuEvent->pos()))->popup(menuEvent->globalPos());
    return true;
  }
  // What remains may be a drag or a drop; HandleDrop returns false for other events and lets the
  // viewport have them.
  return HandleDrop(event);
}

bool TShellListMenus::HandleDrop(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // The enter and move events both derive from QDropEvent, so one cast serves the two cases.
      auto* drag = static_cast<QDropEvent*>(event);
      // Without an open folder or files in the data, the event is left to the view.
      if (model_->Folder().isEmpty() || !ClipboardFiles(drag->mimeData())) return false;
      // Worked out again on each move, so the action shown follows the modifier keys held during
      // the drag.
      drag->setDropAction(DropMoves(drag->modifiers()) ? Qt::MoveAction : Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const auto files = ClipboardFiles(drop->mimeData());
      if (model_->Folder().isEmpty() || !files) return false;
      // Read from the drop itself, because the keys may have changed since the last move.
      const bool move = DropMoves(drop->modifiers());
      drop->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
      drop->accept();
      // Files dropped on their own folder stay where they are.
      const QString folder = model_->Folder();
      // With folder /a open, a drop of /a/x.jpg and /b/y.jpg transfers only the second.
      QStringList paths;
      for (const QString& f : files->paths)
        if (QFileInfo(f).absoluteDir() != QDir(folder)) paths << f;
      // The drop has already been accepted, so it counts as handled even with nothing to transfer.
      if (paths.isEmpty()) return true;
      app_.Run([this, paths, folder, move] { app_.Actions->ShellTransferFiles(paths, folder, move); }, owner_);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace velmora
