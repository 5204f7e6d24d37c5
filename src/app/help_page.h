// The help page: the README's Markdown turned into one HTML page at build time, so that
// F1 opens something a browser shows as a document.
#pragma once

#include <string>

namespace velmora {

// The subset the README uses: "#" headings, paragraphs, "-" and "1." lists, ``` code blocks,
// `code`, **bold**, [links](target) and ![pictures](target). Everything else is text; the
// characters HTML gives a meaning (< > & ") are always escaped.
std::string MarkdownToHtml(const std::string& markdown, const std::string& title);

}  // namespace velmora
