/*
 * Turns rows of plain data into menus, submenus and toolbar buttons, and keeps their texts in step
 * with the language. The owner registers its containers first; Build then walks the rows once in
 * order, creates a widget or action for each and records it by name. Lookups and captions work
 * from those records, which point at the caller's rows, so the rows must outlive the table.
 */
#include "ui/action_table.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <set>

#include "app/ULoad.h"
#include "ui/lang/languages.h"

namespace velmora {
namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// Wrapping the name in a string_view compares characters, not pointer addresses.
bool IsSeparator(const TActionRow& row) { return std::string_view(row.name) == kSeparator; }

}  // namespace

TActionTable::TActionTable(QWidget* owner, TApplication& app, std::vector<const TActionTable*> earlier)
    : owner_(owner), app_(app), earlier_(std::move(earlier)) {}

// The menu bar is stored under the empty name, which is where Build looks for rows without a
// parent.
void TActionTable::AddContainer(QMenuBar* menuBar) { containers_[""] = menuBar; }

// The object name must be set before this call, since it becomes the key that rows use.
void TActionTable::AddContainer(QMenu* menu) { containers_[menu->objectName().toStdString()] = menu; }

void TActionTable::AddContainer(QToolBar* toolBar) { containers_[toolBar->objectName().toStdString()] = toolBar; }

void TActionTable::Build(std::span<const TActionRow> rows, const std::vector<QIcon>& icons) {
  // A first pass collects every name used as a parent. This is how a row is recognised as a
  // submenu: mnu_HighPass1 becomes one because mnu_HPLevel1 names it.
  std::set<std::string_view> parents;
  for (const TActionRow& row : rows)
    if (row.parent) parents.insert(row.parent);

  for (const TActionRow& row : rows) {
    // An unknown parent throws std::out_of_range, so a submenu's row must come before its
    // children.
    QWidget* container = containers_.at(row.parent ? row.parent : "");
    auto* menu = qobject_cast<QMenu*>(container);
    auto* toolBar = qobject_cast<QToolBar*>(container);
    if (IsSeparator(row)) {
      if (menu) menu->addSeparator();
      if (toolBar) {
        auto* gap = new QWidget(toolBar);
        gap->setFixedWidth(8);
        toolBar->addWidget(gap);
      }
      continue;
    }
    rows_[row.name] = &row;
    built_.push_back(&row);

    if (toolBar) {
      auto* button = new QToolButton(toolBar);
      button->setObjectName(row.name);
      if (row.icon >= 0 && row.icon < int(icons.size())) button->setIcon(icons[size_t(row.icon)]);
      button->setIconSize(QSize(32, 32));
      button->setFixedSize(39, 38);
      button->setAutoRaise(true);
      // A drop-down takes precedence over an action: with InstantPopup a press opens the menu at
      // once.
      if (row.dropDown) {
        button->setMenu(qobject_cast<QMenu*>(containers_.at(row.dropDown)));
        button->setPopupMode(QToolButton::InstantPopup);
      } else if (row.run) {
        QObject::connect(button, &QToolButton::clicked, owner_, [&app = app_, owner = owner_, run = row.run] {
          app.Run([&app, run] { run(*app.Actions); }, owner);
        });
      } else {
        button->setEnabled(false);  // its action has not been built yet
      }
      toolBar->addWidget(button);
      buttons_[row.name] = button;
      continue;
    }

    if (parents.count(row.name)) {
      QMenu* sub = menu ? menu->addMenu(QString()) : qobject_cast<QMenuBar*>(container)->addMenu(QString());
      sub->setObjectName(row.name);
      sub->menuAction()->setObjectName(row.name);
      // Registering the submenu lets later rows find it, and storing its action lets ApplyLanguage
      // retitle it.
      containers_[row.name] = sub;
      menus_[row.name] = sub;
      actions_[row.name] = sub->menuAction();
      SetCaption(sub->menuAction(), row, "");
      continue;
    }

    QAction* action = menu->addAction(QString());
    action->setObjectName(row.name);
    if (*row.shortcut) {
      // The portable form gives equal shortcuts equal spelling, so they can be compared as strings
      // across tables.
      const QString sequence = QKeySequence(Utf8(row.shortcut)).toString(QKeySequence::PortableText);
      const bool boundEarlier = BindsShortcut(sequence) ||
                                std::any_of(earlier_.begin(), earlier_.end(),
                                            [&](const TActionTable* t) { return t->BindsShortcut(sequence); });
      // Qt treats one key bound to two application-wide shortcuts as ambiguous and triggers
      // neither, so a repeated shortcut is only remembered for display.
      if (boundEarlier) {
        shownOnlyShortcuts_[row.name] = QKeySequence(sequence).toString(QKeySequence::NativeText);
      } else {
        action->setShortcut(QKeySequence(sequence));
        action->setShortcutContext(Qt::ApplicationShortcut);
        bound_.push_back(sequence);
      }
    }
    // Null means an ordinary item, an empty string an item checked independently, and a name
    // membership in an exclusive group created by its first row.
    if (row.checkGroup) {
      action->setCheckable(true);
      if (*row.checkGroup) {
        QActionGroup*& group = groups_[row.checkGroup];
        if (!group) {
          group = new QActionGroup(owner_);
          group->setObjectName(Utf8(row.checkGroup));
          group->setExclusive(true);
        }
        group->addAction(action);
      }
    }
    // This has to follow the shortcut step, because SetCaption appends a shortcut that is only
    // shown.
    SetCaption(action, row, "");
    if (row.run) {
      QObject::connect(action, &QAction::triggered, owner_, [&app = app_, owner = owner_, run = row.run] {
        app.Run([&app, run] { run(*app.Actions); }, owner);
      });
    }
    actions_[row.name] = action;
  }
}

QAction* TActionTable::Action(const char* name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* TActionTable::Menu(const char* name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

QToolButton* TActionTable::Button(const char* name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

bool TActionTable::BindsShortcut(const QString& sequence) const {
  return std::find(bound_.begin(), bound_.end(), sequence) != bound_.end();
}

QString TActionTable::Caption(const char* name, const std::string& language) const {
  auto it = rows_.find(name);
  if (it == rows_.end()) return {};
  const TActionRow& row = *it->second;
  if (row.text == kFixedText || row.text == kRunTimeText) return Utf8(row.design ? row.design : "");
  // Before a language is chosen the design text wins, with Russian as the fallback: mnu_Undo1
  // reads "Undo", while mnu_Blur1, which has none, gets the Russian text.
  if (language.empty()) return row.design ? Utf8(row.design) : Tr(row.text, TLanguage::Russian);
  return Tr(row.text, language);
}

void TActionTable::SetCaption(QAction* action, const TActionRow& row, const std::string& language) {
  QString text = Caption(row.name, language);
  auto shown = shownOnlyShortcuts_.find(row.name);
  // Qt menus show the text after a tab in the shortcut column, so it looks like a bound shortcut.
  if (shown != shownOnlyShortcuts_.end()) text += '\t' + shown->second;
  action->setText(text);
}

// An unknown code leaves the texts unchanged. Toolbar buttons are not in actions_ and are not
// touched.
void TActionTable::ApplyLanguage(const std::string& language) {
  if (!KnownLanguage(language)) return;
  for (auto& [name, action] : actions_) SetCaption(action, *rows_.at(name), language);
}

}  // namespace velmora
