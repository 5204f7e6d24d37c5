/*
 * Turns a small subset of Markdown into one complete HTML page. MarkdownToHtml reads line by line
 * and keeps three pieces of state: the paragraph being gathered, the open list and whether a code
 * block is open. Each block start first flushes what it ends, so tags close in order. Inline then
 * handles markup within a piece of text, and Escape covers plain characters, code and the title.
 */
#include "app/help_page.h"

#include <sstream>
#include <vector>

namespace velmora {

namespace {

// Works in one pass over the input, so the '&' of an entity just written is not escaped again:
// "a<b" gives "a&lt;b".
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A link or picture target: no quotes can end the attribute, no script scheme.
std::string SafeTarget(const std::string& target) {
  // The scheme is compared in lower case, so "JavaScript:" is caught too; the target itself keeps
  // its case.
  std::string lower;
  for (char c : target) lower += char(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("javascript:", 0) == 0 || lower.rfind("data:", 0) == 0) return "#";
  return Escape(target);
}

// `code`, **bold**, [text](target), ![alt](target) inside one line of text.
std::string Inline(const std::string& text) {
  // A marker without its closing partner falls through to the last lines of the loop and appears
  // as literal text. Nested calls get a shorter string each time, so the recursion ends.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '`') {
      const size_t end = text.find('`', i + 1);
      if (end != std::string::npos) {
        out += "<code>" + Escape(text.substr(i + 1, end - i - 1)) + "</code>";
        i = end + 1;
        continue;
      }
    }
    if (text.compare(i, 2, "**") == 0) {
      const size_t end = text.find("**", i + 2);
      if (end != std::string::npos) {
        out += "<strong>" + Inline(text.substr(i + 2, end - i - 2)) + "</strong>";
        i = end + 2;
        continue;
      }
    }
    const bool picture = text.compare(i, 2, "![") == 0;
    if (picture || text[i] == '[') {
      const size_t open = i + (picture ? 2 : 1);
      const size_t close = text.find("](", open);
      // A missing "](" is passed on as npos, so one test of end covers both parts. For "[a](b)",
      // open is 1, close 2 and end 5, giving label "a" and target "b".
      const size_t end = close == std::string::npos ? close : text.find(')', close + 2);
      if (end != std::string::npos) {
        const std::string label = text.substr(open, close - open);
        const std::string target = SafeTarget(text.substr(close + 2, end - close - 2));
        out += picture ? "<img src=\"" + target + "\" alt=\"" + Escape(label) + "\">"
                       : "<a href=\"" + target + "\">" + Inline(label) + "</a>";
        i = end + 1;
        continue;
      }
    }
    out += Escape(std::string(1, text[i]));
    ++i;
  }
  return out;
}

// For "12. Text" the digits end at 2 and textAt becomes 4. "1.5" is refused for lack of a blank
// after the dot, and textAt is then left alone.
bool StartsNumbered(const std::string& line, size_t* textAt) {
  size_t i = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == 0 || i + 1 >= line.size() || line[i] != '.' || line[i + 1] != ' ') return false;
  *textAt = i + 2;
  return true;
}

}  // namespace

std::string MarkdownToHtml(const std::string& markdown, const std::string& title) {
  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << Escape(title)
       << "</title>\n<style>body{font-family:sans-serif;max-width:56em;margin:2em auto;padding:0 1em;"
          "line-height:1.45}pre{background:#f4f4f4;padding:.6em;overflow:auto}code{background:#f4f4f4}"
          "img{max-width:100%}</style></head>\n<body>\n";
  std::istringstream in(markdown);
  std::string line;
  std::string paragraph;
  const char* list = nullptr;  // "ul" or "ol" while inside one
  bool code = false;
  // Inline sees the joined paragraph, so bold text or a link may run across source lines.
  auto endParagraph = [&] {
    if (!paragraph.empty()) html << "<p>" << Inline(paragraph) << "</p>\n";
    paragraph.clear();
  };
  auto endList = [&] {
    if (list) html << "</" << list << ">\n";
    list = nullptr;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested before the code branch, since the same marker also closes the block.
    if (line.rfind("```", 0) == 0) {
      endParagraph();
      endList();
      html << (code ? "</pre>\n" : "<pre>");
      code = !code;
      continue;
    }
    if (code) {
      html << Escape(line) << "\n";
      continue;
    }
    size_t level = 0;
    while (level < line.size() && line[level] == '#') ++level;
    // "## Setup" gives level 2 and the text from index 3. Seven marks, or "#tag" without a blank,
    // are treated as ordinary text.
    if (level >= 1 && level <= 6 && level < line.size() && line[level] == ' ') {
      endParagraph();
      endList();
      html << "<h" << level << ">" << Inline(line.substr(level + 1)) << "</h" << level << ">\n";
      continue;
    }
    size_t textAt = 0;
    const bool bullet = line.rfind("- ", 0) == 0 || line.rfind("* ", 0) == 0;
    const bool numbered = !bullet && StartsNumbered(line, &textAt);
    if (bullet || numbered) {
      endParagraph();
      const char* kind = bullet ? "ul" : "ol";
      // Comparing addresses is enough, because list is only ever set from kind, whose literals
      // come from the single line above.
      if (list != kind) {
        endList();
        list = kind;
        html << "<" << list << ">\n";
      }
      html << "<li>" << Inline(line.substr(bullet ? 2 : textAt)) << "</li>\n";
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) {
      endParagraph();
      endList();
      continue;
    }
    // Blank lines were dealt with above, so the line has a first character and the search below
    // finds one that is not blank.
    if (list && (line[0] == ' ' || line[0] == '\t')) {  // a list item's continued line
      html << Inline(" " + line.substr(line.find_first_not_of(" \t"))) << "\n";
      continue;
    }
    endList();
    paragraph += (paragraph.empty() ? "" : " ") + line;
  }
  // The text may end without a blank line or closing fence, so whatever is still open is closed
  // here.
  endParagraph();
  endList();
  if (code) html << "</pre>\n";
  html << "</body></html>\n";
  return html.str();
}

}  // namespace velmora
