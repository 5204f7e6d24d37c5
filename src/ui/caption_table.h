// Interface texts of a window as one table keyed by object name, the way action_table.h
// keys the menu rows: a window's language step sets every text from its table in one go.
// Rows may also name list entries ("cbBackType.3") and run-time texts that are no widget
// ("InvalidIntegerMessage"); they are looked up with CaptionFor.
#pragma once

#include <QString>
#include <span>
#include <string>

#include "ui/lang/languages.h"

class QWidget;

namespace velmora {

struct TCaptionRow {
  const char* name;  // object name of the widget, or the key of an entry or a text
  TText text;        // entry of the string tables; kFixedText: `design` in every language;
                     // kRunTimeText: a text the window fills itself
  const char* design = nullptr;  // text before any language is applied; nullptr: the Russian entry
};
// The row's text for a language code; a null string when the name has no row, the row is
// filled at run time or the code is no language.
QString CaptionFor(std::span<const TCaptionRow> rows, const char* name, const std::string& language);
// The row's design text.
QString DesignCaptionFor(std::span<const TCaptionRow> rows, const char* name);
// Sets the text of every widget below `root` (or `root` itself, as its title) that a row
// names: labels and buttons their text, group boxes their title. `language` "" sets the
// design texts; an unknown language changes nothing.
void ApplyCaptions(QWidget* root, std::span<const TCaptionRow> rows, const std::string& language);

}  // namespace velmora
