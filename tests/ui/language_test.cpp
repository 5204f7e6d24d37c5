/*
 * Checks the string tables behind the interface languages: a code selects a language only when it
 * matches exactly, the English, Russian and Bulgarian tables are complete and ordered by entry id,
 * and the Bulgarian text really is Bulgarian. The first test goes through the lookups by code,
 * while the later ones read the tables directly through StringTable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "ui/lang/languages.h"
#include "ui/language_walk.h"

namespace velmora {
namespace {

TEST(Languages, CodesCompareExactly) {
  const struct {
    const char* code;
    std::optional<TLanguage> language;
  } cases[] = {
      {"ENU", TLanguage::English}, {"RUS", TLanguage::Russian}, {"BUL", TLanguage::Bulgarian},
      {"enu", std::nullopt},       {"", std::nullopt},          {"ENU ", std::nullopt},
      {"EN", std::nullopt},        {"Rus", std::nullopt},       {"BULG", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageFromCode(c.code), c.language) << '"' << c.code << '"';
    // An unknown code must give a null QString, not just an empty one: "enu" has no language, so
    // isNull() has to be true, while for "ENU" it must be false.
    EXPECT_EQ(Tr(TText::mnu_File, c.code).isNull(), !c.language) << '"' << c.code << '"';
  }
  EXPECT_EQ(Tr(TText::mnu_File, "ENU"), "File");
  EXPECT_EQ(Tr(TText::mnu_File, "RUS"), QString::fromUtf8("Файл"));
  EXPECT_EQ(Tr(TText::mnu_View, "BUL"), QString::fromUtf8("Преглед"));
}

TEST(Languages, EveryTableHoldsEveryEntryInOrder) {
  for (TLanguage language : {TLanguage::English, TLanguage::Russian, TLanguage::Bulgarian}) {
    const std::span<const TTextEntry> table = StringTable(language);
    ASSERT_EQ(table.size(), size_t(TText::Count)) << LanguageCode(language);
    for (size_t k = 0; k < table.size(); ++k) {
      // The id of a row must equal its position, so two swapped rows fail at both places even
      // though the size is right.
      EXPECT_EQ(size_t(table[k].id), k) << LanguageCode(language);
      EXPECT_FALSE(QString::fromUtf8(table[k].text).trimmed().isEmpty()) << LanguageCode(language) << " entry " << k;
    }
  }
}

// Bulgarian entries are written in Bulgarian: Cyrillic letters in each (names kept in every
// language aside), and none of the Russian letters the Bulgarian alphabet lacks.
TEST(Languages, BulgarianEntriesAreBulgarian) {
  const TText kSameInEveryLanguage[] = {TText::Options_tvPreferences_0, TText::mnu_English};
  const QString kRussianOnly = QString::fromUtf8("ыэёЫЭЁ");
  for (const TTextEntry& entry : StringTable(TLanguage::Bulgarian)) {
    const QString text = QString::fromUtf8(entry.text);
    // Exempts an entry from the Cyrillic check only; the check for Russian letters below still
    // covers it.
    const bool kept = std::find(std::begin(kSameInEveryLanguage), std::end(kSameInEveryLanguage), entry.id) !=
                      std::end(kSameInEveryLanguage);
    const bool cyrillic = std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    EXPECT_TRUE(kept || cyrillic) << "entry " << size_t(entry.id) << ": " << entry.text;
    for (QChar c : kRussianOnly) EXPECT_FALSE(text.contains(c)) << "entry " << size_t(entry.id) << ": " << entry.text;
  }
}

}  // namespace
}  // namespace velmora
