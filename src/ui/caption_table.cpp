/*
 * Turns the rows of a caption table into texts and puts them on widgets. ApplyCaptions walks the
 * rows, finds the widget by object name and asks CaptionFor for the text, or DesignCaptionFor when
 * the language code is empty; both look the row up again by its name. SetText then picks the
 * setter that fits the widget's class.
 */
#include "ui/caption_table.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace velmora {
namespace {

const TCaptionRow* FindRow(std::span<const TCaptionRow> rows, const char* name) {
  // The first match wins, so of two rows with one name the later row's text is never used.
  for (const TCaptionRow& row : rows)
    if (std::string_view(row.name) == name) return &row;
  return nullptr;
}

void SetText(QWidget* widget, const QString& text) {
  if (auto* box = qobject_cast<QGroupBox*>(widget)) box->setTitle(text);
  else if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
  else if (widget->isWindow()) widget->setWindowTitle(text);
}

}  // namespace

QString CaptionFor(std::span<const TCaptionRow> rows, const char* name, const std::string& language) {
  const TCaptionRow* row = FindRow(rows, name);
  if (!row || row->text == kRunTimeText || !KnownLanguage(language)) return {};
  if (row->text == kFixedText) return QString::fromUtf8(row->design ? row->design : "");
  return Tr(row->text, language);
}

QString DesignCaptionFor(std::span<const TCaptionRow> rows, const char* name) {
  const TCaptionRow* row = FindRow(rows, name);
  if (!row || row->text == kRunTimeText) return {};
  if (row->design || row->text == kFixedText) return QString::fromUtf8(row->design ? row->design : "");
  return Tr(row->text, TLanguage::Russian);
}

void ApplyCaptions(QWidget* root, std::span<const TCaptionRow> rows, const std::string& language) {
  // The empty code is no known language either, so it is let through here to reach the design
  // texts.
  if (!language.empty() && !KnownLanguage(language)) return;
  for (const TCaptionRow& row : rows) {
    if (row.text == kRunTimeText) continue;
    // findChild searches only below root, so root's own name is compared first.
    QWidget* widget = root->objectName() == row.name ? root : root->findChild<QWidget*>(row.name);
    if (!widget) continue;
    SetText(widget, language.empty() ? DesignCaptionFor(rows, row.name) : CaptionFor(rows, row.name, language));
  }
}

}  // namespace velmora
