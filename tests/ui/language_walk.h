// Walks a window after a language was applied and compares every text it shows with the
// string-table entry its object's row names: a control with a text but no row fails (so a
// new control cannot be left out of the tables), and so does a text that is not the entry's.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "ui/action_table.h"
#include "ui/caption_table.h"
#include "ui/lang/languages.h"

namespace velmora::test {

// A control whose text the window puts together from its entry and something of its own
// (a link's address before its caption): the text it must show.
struct TComposedText {
  QString name;
  QString text;
};

struct TWindowTexts {
  QWidget* window;
  std::vector<std::span<const TCaptionRow>> captions;  // rows of the window's widgets
  std::vector<const TActionTable*> tables;             // rows of its menus and toolbars
  std::vector<TComposedText> composed = {};            // checked instead of their rows
};

inline const TCaptionRow* FindCaptionRow(const TWindowTexts& w, const QString& name) {
  for (std::span<const TCaptionRow> rows : w.captions)
    for (const TCaptionRow& row : rows)
      if (name == QLatin1String(row.name)) return &row;
  return nullptr;
}

inline bool InTable(const TActionTable& table, const QString& name) {
  for (const TActionRow* row : table.Rows())
    if (name == QLatin1String(row->name)) return true;
  return false;
}

// The text a widget shows: a group box's title, a label's or a button's text.
inline QString ShownText(QWidget* widget) {
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  return {};
}

// Checks the window's title, every label, button and group box below it, and every menu
// item of its menus, against the entries for `code`.
inline void ExpectWindowTexts(const TWindowTexts& w, const std::string& code) {
  const QString where = w.window->objectName();
  auto expectRow = [&](const QString& name, const QString& shown) {
    for (const TComposedText& c : w.composed)
      if (c.name == name) {
        EXPECT_EQ(shown, c.text) << code << ": " << where.toStdString() << "/" << name.toStdString();
        return;
      }
    const TCaptionRow* row = FindCaptionRow(w, name);
    ASSERT_NE(row, nullptr) << code << ": " << where.toStdString() << " shows \"" << shown.toStdString()
                            << "\" on " << name.toStdString() << ", which has no row";
    if (row->text == kRunTimeText) return;
    std::vector<TCaptionRow> one{*row};
    EXPECT_EQ(shown, CaptionFor(one, row->name, code)) << code << ": " << where.toStdString() << "/" << row->name;
  };
  expectRow(w.window->objectName(), w.window->windowTitle());
  for (QWidget* widget : w.window->findChildren<QWidget*>()) {
    if (qobject_cast<QMenu*>(widget)) continue;
    const QString shown = ShownText(widget);
    if (shown.isEmpty()) continue;
    // standard buttons speak Qt's own translations
    if (qobject_cast<QDialogButtonBox*>(widget->parentWidget())) continue;
    if (qobject_cast<QAbstractButton*>(widget) && widget->parent() &&
        std::any_of(w.tables.begin(), w.tables.end(), [&](const TActionTable* t) { return InTable(*t, widget->objectName()); }))
      continue;  // a toolbar button: its row is in a table
    expectRow(widget->objectName(), shown);
  }
  for (QMenu* menu : w.window->findChildren<QMenu*>()) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || action->text().isEmpty()) continue;
      const QString name = action->objectName();
      const TActionTable* owner = nullptr;
      for (const TActionTable* t : w.tables)
        if (InTable(*t, name)) owner = t;
      ASSERT_NE(owner, nullptr) << code << ": " << where.toStdString() << " has menu item \""
                                << action->text().toStdString() << "\" (" << name.toStdString() << ") in no table";
      const QString caption = action->text().section('\t', 0, 0);
      EXPECT_EQ(caption, owner->Caption(name.toUtf8().constData(), code))
          << code << ": " << where.toStdString() << "/" << name.toStdString();
    }
  }
}

// The entries of a list the language step refills (rows "<prefix>.0", "<prefix>.1", ...),
// compared one by one with the texts shown, in order.
inline void ExpectListTexts(const QStringList& shown, std::span<const TCaptionRow> rows, const std::string& prefix,
                            const std::string& code) {
  QStringList expected;
  for (int k = 0;; ++k) {
    const std::string key = prefix + "." + std::to_string(k);
    const QString text = CaptionFor(rows, key.c_str(), code);
    if (text.isNull()) break;
    expected << text;
  }
  EXPECT_FALSE(expected.isEmpty()) << prefix << " has no rows";
  EXPECT_EQ(shown, expected) << code << ": " << prefix;
}

}  // namespace velmora::test
