// The three string tables behind languages.h: one entry per TText, in TText's order.
#pragma once

#include <cstddef>
#include <span>

#include "ui/lang/text_ids.h"

namespace velmora {

struct TTextEntry {
  TText id;
  const char* text;  // UTF-8, never empty
};

// Entry k names TText k, every TText has one, and no text is empty: checked when each
// table compiles.
template <std::size_t N>
constexpr bool CompleteAndInOrder(const TTextEntry (&table)[N]) {
  if (N != std::size_t(TText::Count)) return false;
  for (std::size_t k = 0; k < N; ++k)
    if (std::size_t(table[k].id) != k || !table[k].text || !*table[k].text) return false;
  return true;
}

std::span<const TTextEntry> EnglishTable();
std::span<const TTextEntry> RussianTable();
std::span<const TTextEntry> BulgarianTable();

}  // namespace velmora
