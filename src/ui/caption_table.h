// Interface texts of a window as one table keyed by object name, the way action_table.h
// keys the menu rows: a window's language step sets every text from its table in one go.
// Rows may also name list entries ("cbBackType.3") and run-time texts that are no widget
// ("InvalidIntegerMessage"); they are looked up with CaptionFor.
#pragma once

#include <QString>
#include <span>
#include <string>

class QWidget;

namespace velmora {

struct TCaptionRow {
  const char* name;     // object name of the widget, or the key of an entry or a text
  const char* russian;
  const char* english;  // nullptr: the Russian text in every language
  const char* design = nullptr;  // text before any language is applied; nullptr: the Russian
};

// "RUS" and "ENU": the languages these tables hold. Codes compare exactly.
bool KnownLanguage(const std::string& code);
// The row's text in the language; a null string when the name has no row or the language
// is not known.
QString CaptionFor(std::span<const TCaptionRow> rows, const char* name, const std::string& language);
// The row's design text.
QString DesignCaptionFor(std::span<const TCaptionRow> rows, const char* name);
// Sets the text of every widget below `root` (or `root` itself, as its title) that a row
// names: labels and buttons their text, group boxes their title. `language` "" sets the
// design texts; an unknown language changes nothing.
void ApplyCaptions(QWidget* root, std::span<const TCaptionRow> rows, const std::string& language);

}  // namespace velmora
