/*
 * Maps language codes to string tables, reads texts out of them and switches Qt's own
 * translations. Both Tr overloads end in an index into the table that StringTable picks.
 * InstallQtTranslations stands apart: it keeps the one installed translator between calls.
 */
#include "ui/lang/languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace velmora {

std::optional<TLanguage> LanguageFromCode(const std::string& code) {
  if (code == "ENU") return TLanguage::English;
  if (code == "RUS") return TLanguage::Russian;
  if (code == "BUL") return TLanguage::Bulgarian;
  return std::nullopt;
}

const char* LanguageCode(TLanguage language) {
  switch (language) {
    case TLanguage::Russian: return "RUS";
    case TLanguage::Bulgarian: return "BUL";
    case TLanguage::English: break;
  }
  return "ENU";
}

std::span<const TTextEntry> StringTable(TLanguage language) {
  switch (language) {
    case TLanguage::Russian: return RussianTable();
    case TLanguage::Bulgarian: return BulgarianTable();
    case TLanguage::English: break;
  }
  return EnglishTable();
}

QString Tr(TText id, TLanguage language) {
  const std::span<const TTextEntry> table = StringTable(language);
  // The id is the index, which relies on the tables keeping TText's order; an id past the end,
  // such as TText::Count, gives a null string.
  const auto k = std::size_t(id);
  return k < table.size() ? QString::fromUtf8(table[k].text) : QString();
}

QString Tr(TText id, const std::string& code) {
  const std::optional<TLanguage> language = LanguageFromCode(code);
  return language ? Tr(id, *language) : QString();
}

bool InstallQtTranslations(TLanguage language) {
  static std::unique_ptr<QTranslator> installed;
  // The old translator goes first, so if loading fails below, Qt's texts are left in their
  // built-in English.
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (language == TLanguage::English) return true;
  auto translator = std::make_unique<QTranslator>();
  // Everything but Russian is taken for Bulgarian here, so a further language needs its own case.
  const QLocale locale(language == TLanguage::Russian ? QLocale::Russian : QLocale::Bulgarian);
  if (!translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  QCoreApplication::installTranslator(translator.get());
  // installTranslator takes no ownership; the static pointer keeps the translator alive until the
  // next call replaces it.
  installed = std::move(translator);
  return true;
}

}  // namespace velmora
