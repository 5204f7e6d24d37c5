// The desktop's text formats the browser list reads: groups of desktop-entry style files
// (desktop entries, mimeapps.list, mimeinfo.cache), their string escapes, the Exec key of
// an entry, and the file lists file managers put on the clipboard (text/uri-list and
// x-special/gnome-copied-files). Plain bytes in, plain bytes out (UTF-8), so the parsers
// run under the fuzzers; the Qt side converts at its edge.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Desktop files are small: a longer line is no key of ours, and reading stops after this
// many lines.
inline constexpr size_t kMaxDesktopLine = 64 * 1024;
inline constexpr size_t kMaxDesktopLines = 100000;
inline constexpr size_t kMaxDesktopFileBytes = 16 << 20;  // what is read of one file

// key -> value of the unlocalised keys of one group ("Desktop Entry" for "[Desktop Entry]").
// Keys and values are trimmed; comments, blank lines and localised keys ("Name[de]") are
// left out; the first line of a key wins.
std::map<std::string, std::string> ParseDesktopGroup(std::string_view text, std::string_view group);

// The string type's escapes \s \n \t \r \\ undone; any other backslash stays as it is.
std::string UnescapeDesktopString(std::string_view value);
// "a;b;;c;" -> {"a", "b", "c"}.
std::vector<std::string> SplitDesktopList(std::string_view value);

// One argument of Exec. Field codes are expanded in quoted arguments too, but only an
// unquoted %F, %U or %i stands for a list of arguments.
struct TExecToken {
  std::string text;
  bool quoted = false;
};
// Exec's arguments: separated by spaces or tabs; a double-quoted argument keeps its
// spaces, and in it a backslash escapes ", `, $ and \. Nothing when a quote is left open
// or there is no argument at all.
std::optional<std::vector<TExecToken>> SplitExec(std::string_view exec);
// `argument` written so that SplitExec reads it back as one argument with that text.
std::string QuoteExecArgument(std::string_view argument);

// What the field codes of an entry stand for besides the files.
struct TExecEntry {
  std::string exec;  // the string escapes already undone
  std::string name;  // %c
  std::string icon;  // %i gives "--icon ICON" when set
  std::string file;  // %k, the entry's own file
};
// Exec split into arguments with the field codes expanded: %f/%u the first file, %F/%U all
// files, %i the icon, %c the name, %k the entry's file, %% a percent sign; deprecated and
// unknown codes vanish, and a word of codes that expanded to nothing is no argument. Files
// are appended when Exec names none. Nothing when the quoting is broken or no program is
// left.
std::optional<std::vector<std::string>> ExpandExec(const TExecEntry& entry, const std::vector<std::string>& files);
// Whether one start of the program takes every file (%F, %U or no code at all) or the
// program is started once per file (%f, %u).
bool ExecTakesManyFiles(const std::vector<TExecToken>& tokens);

// --- file lists -----------------------------------------------------------------------

// The URIs of a text/uri-list: one a line (CRLF or LF), '#' lines are comments.
std::vector<std::string> UriListEntries(std::string_view text);
// The local path a file URI names: "file:///p" or "file://localhost/p", percent escapes
// decoded. Nothing for another scheme or host, a relative path, an escape giving a NUL
// byte, or a query or fragment part.
std::optional<std::string> LocalPathOfUri(std::string_view uri);
// "file://" + the absolute path with every byte but the unreserved ones, '/' and the
// sub-delimiters percent-encoded ("/a b/ü" -> "file:///a%20b/%C3%BC").
std::string FileUriOf(std::string_view absolutePath);

struct TFileListText {
  std::vector<std::string> paths;  // the local files, in order; other URIs are left out
  bool cut = false;                // the pasting side moves them
};
// x-special/gnome-copied-files: "copy" or "cut" on the first line, then one URI a line.
TFileListText ParseGnomeCopiedFiles(std::string_view text);
std::string GnomeCopiedFilesText(const std::vector<std::string>& absolutePaths, bool cut);
// text/uri-list of the paths, CRLF after each, as the format asks.
std::string UriListText(const std::vector<std::string>& absolutePaths);

}  // namespace velmora
