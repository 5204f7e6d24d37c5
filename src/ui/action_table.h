// One row shape for the menus and toolbars of every window, and the builder that turns a
// table of rows into menus, menu items and toolbar buttons. A row's object name is its key:
// captions, shortcut and check group are looked up by it.
#pragma once

#include <QIcon>
#include <QString>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "ui/lang/text_ids.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;
class QWidget;

namespace velmora {

class TActions;
class TApplication;

// Separator rows carry this name.
inline constexpr char kSeparator[] = "-";
// Check group of an item that toggles its own check mark; any other group name makes an
// exclusive group of the rows that share it.
inline constexpr char kSelfChecking[] = "";

struct TActionRow {
  const char* parent;      // object name of the menu or toolbar holding the row; nullptr: a menu of the menu bar
  const char* name;        // object name (mnu_..., ToolButton...) or kSeparator
  TText text;              // entry of the string tables; kFixedText: `design` in every language
  const char* design;      // caption built in; nullptr: the Russian table's entry
  const char* shortcut;    // "" for none
  const char* checkGroup;  // nullptr: not checkable; kSelfChecking; or a group name
  void (*run)(TActions&);  // nullptr: a menu, a drop-down button or an item without an action
  int icon = -1;                   // toolbar buttons: index into the icons given to Build
  const char* dropDown = nullptr;  // toolbar buttons: object name of the menu they drop down
};

// `Call<&TActions::NextPicture>` as a row's action.
template <void (TActions::*Action)()>
void Call(TActions& actions) {
  (actions.*Action)();
}

class TActionTable {
 public:
  // Actions run through `app` (errors go to its default error report, `owner` as parent).
  // Shortcuts are application-wide, so they work whichever window is active; a shortcut
  // that a table in `earlier` or an earlier row already binds is only shown in the row's
  // caption, never bound twice (two bindings of one key would cancel each other as
  // ambiguous).
  TActionTable(QWidget* owner, TApplication& app, std::vector<const TActionTable*> earlier = {});

  // Menus, the menu bar and toolbars that rows may name as their parent.
  void AddContainer(QMenuBar* menuBar);
  void AddContainer(QMenu* menu);
  void AddContainer(QToolBar* toolBar);

  // Rows that other rows name as parent become menus (a submenu of their own parent, or a
  // menu of the menu bar); toolbar rows become 39 x 38 buttons; the rest menu items. The
  // rows are kept by reference: tables are static.
  void Build(std::span<const TActionRow> rows, const std::vector<QIcon>& icons = {});

  QAction* Action(const char* name) const;  // a menu item, or a menu's own action
  QMenu* Menu(const char* name) const;
  QToolButton* Button(const char* name) const;
  bool BindsShortcut(const QString& sequence) const;

  // The row's caption for a language code ("" the design caption); empty for a name not in
  // the table or a code that is no language.
  QString Caption(const char* name, const std::string& language) const;
  // Every row that Build made, separators left out, in table order.
  std::span<const TActionRow* const> Rows() const { return built_; }
  // Sets every caption of the table from the language's string table; a code that is no
  // language changes nothing.
  void ApplyLanguage(const std::string& language);

 private:
  void SetCaption(QAction* action, const TActionRow& row, const std::string& language);
  void Connect(QAction* action, void (*run)(TActions&));

  QWidget* owner_;
  TApplication& app_;
  std::vector<const TActionTable*> earlier_;
  std::map<std::string, QWidget*> containers_;
  std::map<std::string, const TActionRow*> rows_;
  std::vector<const TActionRow*> built_;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  std::map<std::string, QToolButton*> buttons_;
  std::map<std::string, QActionGroup*> groups_;
  std::map<std::string, QString> shownOnlyShortcuts_;  // row name -> shortcut bound by an earlier table
  std::vector<QString> bound_;
};

}  // namespace velmora
