// The interface languages: a three-letter code chooses one of three compiled-in string
// tables. Windows name their texts by TText (text_ids.h) and take them from here.
#pragma once

#include <QString>
#include <optional>
#include <span>
#include <string>

#include "ui/lang/string_tables.h"
#include "ui/lang/text_ids.h"

namespace velmora {

enum class TLanguage { English, Russian, Bulgarian };

// "ENU", "RUS" or "BUL", compared exactly (case and length included); anything else, the
// empty code among them, is no language.
std::optional<TLanguage> LanguageFromCode(const std::string& code);
const char* LanguageCode(TLanguage language);
inline bool KnownLanguage(const std::string& code) { return LanguageFromCode(code).has_value(); }

std::span<const TTextEntry> StringTable(TLanguage language);

// The entry's text in the language.
QString Tr(TText id, TLanguage language);
// The entry's text for a language code; a null string for a code that is no language.
QString Tr(TText id, const std::string& code);

// Standard Qt dialogs (file dialogs, message box buttons, print dialogs) speak the language:
// Qt's own translations are installed for Russian and Bulgarian and removed for English.
// Returns false when Qt's translation file for the language is not on this machine.
bool InstallQtTranslations(TLanguage language);

}  // namespace velmora
