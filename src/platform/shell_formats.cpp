/*
 * Reads and writes small desktop text formats: key groups, escaped strings, command lines and
 * clipboard file lists. Each parser works on a string_view and returns owned copies, so nothing
 * returned refers to the input, and no state is kept between calls. For a start command, the
 * entry's value goes through UnescapeDesktopString first, then ExpandExec, which splits it with
 * SplitExec before it replaces field codes; file names thus enter after splitting, and a space in
 * one can't break an argument. The clipboard functions share LocalPathOfUri for reading and
 * FileUriOf for writing.
 */
#include "platform/shell_formats.h"

#include <cctype>

namespace velmora {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Calls `line` with each line of `text` (without its end), at most `limit` of them.
template <typename F>
void ForEachLine(std::string_view text, size_t limit, F line) {
  // A '\n' at the very end opens no further empty line, since start then equals the size. A '\r'
  // before the '\n' stays in the line, so callers trim it off.
  size_t start = 0, count = 0;
  while (start < text.size() && count++ < limit) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    line(text.substr(start, end - start));
    start = end + 1;
  }
}

// -1 marks a character that is no hex digit, which LocalPathOfUri uses to tell a real escape from
// a plain '%'.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Spelled-out ASCII ranges keep the answer independent of the locale; bytes from 0x80 up, such as
// those of UTF-8 letters, are always refused and so get encoded.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Kept as they are in a path: '/', the sub-delimiters, ':' and '@'.
bool IsPathDelimiter(unsigned char c) { return std::string_view("/!$&'()*+,;=:@").find(char(c)) != std::string_view::npos; }

// The whole token must be the code, because only then can it be replaced by a varying number of
// arguments. A code inside a longer word, as in "x=%F", is joined into that word instead.
bool NamesManyFiles(std::string_view token) { return token == "%F" || token == "%U"; }
bool NamesOneFile(std::string_view token) {
  return token.find("%f") != std::string_view::npos || token.find("%u") != std::string_view::npos;
}

std::string Joined(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> ParseDesktopGroup(std::string_view text, std::string_view group) {
  std::map<std::string, std::string> keys;
  bool inGroup = false;
  ForEachLine(text, kMaxDesktopLines, [&](std::string_view raw) {
    // An overlong line is skipped before any parsing, so even a group header of that length leaves
    // inGroup as it was.
    if (raw.size() > kMaxDesktopLine) return;
    const std::string_view line = Trimmed(raw);
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '[') {
      // The size check comes first and guards the comparison: for "Desktop Entry" (13 characters)
      // only a line of 15 can match. Any other header ends the group; if the same group appears
      // again later, its keys are added to the same map.
      inGroup = line.size() == group.size() + 2 && line.back() == ']' && line.substr(1, group.size()) == group;
      return;
    }
    if (!inGroup) return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    const std::string_view key = Trimmed(line.substr(0, eq));
    if (key.empty() || key.find('[') != std::string_view::npos) return;
    // emplace doesn't overwrite, which is what makes the first line of a key win. Only the first
    // '=' splits, so a value may contain more of them.
    keys.emplace(std::string(key), std::string(Trimmed(line.substr(eq + 1))));
  });
  return keys;
}

std::string UnescapeDesktopString(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    // Consuming both characters at once matters for a doubled backslash: \\n becomes a backslash
    // and an n, not a backslash and a line break.
    const char c = value[++i];
    if (c == 's') out += ' ';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'r') out += '\r';
    else if (c == '\\') out += '\\';
    else {
      out += '\\';
      out += c;
    }
  }
  return out;
}

std::vector<std::string> SplitDesktopList(std::string_view value) {
  std::vector<std::string> items;
  size_t start = 0;
  // Start may equal the size, after a final ';', and then yields an empty piece. Empty pieces are
  // dropped by the end > start test, so "a;" gives just "a".
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    if (end > start) items.emplace_back(value.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::optional<std::vector<TExecToken>> SplitExec(std::string_view exec) {
  std::vector<TExecToken> tokens;
  TExecToken current;
  // inToken is separate from the text being empty, so that "" still counts as an argument.
  bool inToken = false, inQuotes = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        // Only the four escapable characters lose their backslash; before anything else it is
        // ordinary text, as it is outside quotes.
        current.text += exec[++i];
      } else {
        current.text += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (inToken) tokens.push_back(std::move(current));
      current = {};
      inToken = false;
    } else if (c == '"') {
      inQuotes = true;
      inToken = true;
      // Quotes may open in the middle of a word: ab"c d"e is the single token "abc de", and the
      // flag then covers all of it.
      current.quoted = true;
    } else {
      current.text += c;
      inToken = true;
    }
  }
  if (inQuotes) return std::nullopt;
  if (inToken) tokens.push_back(std::move(current));
  if (tokens.empty()) return std::nullopt;
  return tokens;
}

std::string QuoteExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // These are the four characters SplitExec unescapes inside quotes, so the two must change
    // together. a"b becomes "a\"b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

std::optional<std::vector<std::string>> ExpandExec(const TExecEntry& entry, const std::vector<std::string>& files) {
  const auto tokens = SplitExec(entry.exec);
  if (!tokens) return std::nullopt;
  std::vector<std::string> args;
  bool namedFiles = false;
  for (const TExecToken& token : *tokens) {
    if (!token.quoted && NamesManyFiles(token.text)) {
      // Each file becomes an argument of its own, so names with spaces stay whole. With no files
      // the token simply disappears.
      args.insert(args.end(), files.begin(), files.end());
      namedFiles = true;
      continue;
    }
    if (!token.quoted && token.text == "%i") {
      if (!entry.icon.empty()) {
        args.emplace_back("--icon");
        args.push_back(entry.icon);
      }
      continue;
    }
    std::string out;
    // Tells a word emptied by its codes from one that was written empty. "%%" doesn't count, as it
    // always leaves a character.
    bool hadCode = false;
    for (size_t i = 0; i < token.text.size(); ++i) {
      const char c = token.text[i];
      if (c != '%' || i + 1 == token.text.size()) {
        out += c;
        continue;
      }
      const char code = token.text[++i];
      hadCode = hadCode || code != '%';
      if (code == 'f' || code == 'u') {
        if (!files.empty()) out += files.front();
        // Set even when there are no files: the entry has said where files go, so none are
        // appended at the end.
        namedFiles = true;
      } else if (code == 'F' || code == 'U') {
        out += Joined(files, ' ');
        namedFiles = true;
      } else if (code == 'c') {
        out += entry.name;
      } else if (code == 'k') {
        out += entry.file;
      } else if (code == '%') {
        out += '%';
      }
      // %d %D %n %N %v %m and unknown codes vanish.
    }
    // With no files, "%f" is dropped but "--open=%f" stays as "--open=", and a literal "" stays an
    // empty argument.
    if (!(hadCode && out.empty())) args.push_back(std::move(out));
  }
  if (!namedFiles) args.insert(args.end(), files.begin(), files.end());
  // The first argument is the program to start, so an empty one is refused as well as an empty
  // list.
  if (args.empty() || args.front().empty()) return std::nullopt;
  return args;
}

bool ExecTakesManyFiles(const std::vector<TExecToken>& tokens) {
  // The first token with a file code decides, so "app %f %F" is started once per file.
  for (const TExecToken& t : tokens) {
    if (NamesManyFiles(t.text)) return true;
    if (NamesOneFile(t.text)) return false;
  }
  return true;
}

std::vector<std::string> UriListEntries(std::string_view text) {
  std::vector<std::string> uris;
  ForEachLine(text, kMaxDesktopLines, [&](std::string_view raw) {
    const std::string_view line = Trimmed(raw);
    if (!line.empty() && line.front() != '#') uris.emplace_back(line);
  });
  return uris;
}

std::optional<std::string> LocalPathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) return std::nullopt;
  // The scheme is compared without regard to case, whereas the host below must be exactly
  // "localhost" or empty.
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (char(std::tolower(static_cast<unsigned char>(uri[i]))) != kScheme[i]) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  rest = rest.substr(slash);
  // Checked before decoding, so a file name may still hold these characters as %3F and %23.
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '\0') return std::nullopt;
    // Both digits must lie inside the text before they are read. For "%20" high is 2 and low is 0,
    // giving 2 * 16 + 0 = 32, a space.
    const int high = c == '%' && i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low < 0) {
      path += c;  // a '%' without two hex digits stands for itself
      continue;
    }
    const char decoded = char(high * 16 + low);
    // A NUL would end the path early once it is handed to a C function, and so name a different
    // file.
    if (decoded == '\0') return std::nullopt;
    path += decoded;
    i += 2;
  }
  return path;
}

std::string FileUriOf(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char ch : absolutePath) {
    // Unsigned, so that the shift below yields an index from 0 to 15 for bytes above 0x7F too:
    // 0xC3 gives 'C' and '3'.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c) || IsPathDelimiter(c)) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

TFileListText ParseGnomeCopiedFiles(std::string_view text) {
  TFileListText list;
  bool first = true;
  ForEachLine(text, kMaxDesktopLines, [&](std::string_view raw) {
    const std::string_view line = Trimmed(raw);
    // The first line is always taken as the verb, whatever it says; anything but "cut" means copy.
    if (first) {
      list.cut = line == "cut";
      first = false;
      return;
    }
    if (line.empty()) return;
    if (auto path = LocalPathOfUri(line)) list.paths.push_back(std::move(*path));
  });
  return list;
}

std::string GnomeCopiedFilesText(const std::vector<std::string>& absolutePaths, bool cut) {
  std::string text = cut ? "cut" : "copy";
  // The separator goes before each path, so the text has no line end after the last one.
  for (const std::string& path : absolutePaths) text += '\n' + FileUriOf(path);
  return text;
}

std::string UriListText(const std::vector<std::string>& absolutePaths) {
  std::string text;
  for (const std::string& path : absolutePaths) text += FileUriOf(path) + "\r\n";
  return text;
}

}  // namespace velmora
