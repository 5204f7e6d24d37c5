/*
 * Builds the desktop entry that announces the program and edits the user's list of default
 * applications. The edits are pure text functions: they split the list into lines, change only
 * what concerns one MIME type and join the rest back byte for byte. EditMimeApps wraps them with
 * reading and writing, and skips the write when the text comes back unchanged. Both files are
 * written through ReplaceFileAtomically, so a reader sees either the old content or the new one,
 * not a half-written file.
 */
#include "platform/desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr char kDefaultGroup[] = "[Default Applications]";

// An unset variable and an empty one give the same result, so callers need only test for empty.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  const std::string home = Env("HOME");
  return home.empty() ? "/" : home;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Folds only A to Z, independent of the locale, because MIME types compare without regard to case.
bool SameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The file's lines, each with its own line end, so that joining them gives the text back.
std::vector<std::string> SplitLines(const std::string& text) {
  // A last line without a line end is kept as it is, and empty text gives no lines. No element is
  // ever empty, which IsGroupHeader relies on when it calls back().
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

// The name keeps its brackets, so it compares directly with kDefaultGroup. Trimming lets a header
// with trailing blanks or a carriage return match too.
bool IsGroupHeader(const std::string& line, std::string* name) {
  const std::string t = Trim(line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  *name = t;
  return true;
}

// A "key=value" line of the default group whose key is the MIME type: where its value
// starts and ends (before the line end).
bool MatchKey(const std::string& line, const std::string& mimeType, size_t* valueStart, size_t* valueEnd) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  if (!SameAscii(Trim(line.substr(0, eq)), mimeType)) return false;
  // For "image/png = a;\r\n" the value starts at 12 and ends at 14. The e > v checks keep the end
  // from moving before the start when the value is empty.
  size_t v = eq + 1;
  while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
  size_t e = line.size();
  if (e > v && line[e - 1] == '\n') --e;
  if (e > v && line[e - 1] == '\r') --e;
  *valueStart = v;
  *valueEnd = e;
  return true;
}

// Takes every item equal to our id out of a ';'-separated list, with its separator.
std::string WithoutOurId(const std::string& value) {
  // The text after the last separator is an item too, so "velmora.desktop;" splits into the id and
  // "" and comes out empty, while "a;velmora.desktop;b" becomes "a;b".
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t semi = value.find(';', start);
    items.push_back(value.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  // items.back() is what follows the last ';' ("" for a list ended by ';').
  std::string out;
  bool removedLast = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const bool last = i + 1 == items.size();
    if (items[i] == kDesktopFileId) {
      removedLast = last;
      continue;
    }
    out += items[i];
    if (!last) out += ';';
  }
  // "a;velmora.desktop" becomes "a", not "a;".
  if (removedLast && !out.empty() && out.back() == ';') out.pop_back();
  return out;
}

// A file that does not exist counts as success with empty text. False means that its state or
// content could not be determined, and callers must not take the text for the file's content then.
bool ReadWhole(const std::string& path, std::string* text, bool* exists) {
  std::error_code ec;
  *exists = fs::exists(path, ec);
  text->clear();
  if (!*exists) return !ec;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  *text = buffer.str();
  return true;
}

bool EditMimeApps(const TDesktopPlaces& places, std::string (*edit)(const std::string&, const std::string&),
                  const std::string& mimeType) {
  std::string text;
  bool exists = false;
  // Stopping here keeps a list that could not be read from being replaced by one holding only our
  // entry.
  if (!ReadWhole(places.MimeAppsList, &text, &exists)) return false;
  const std::string edited = edit(text, mimeType);
  if (exists && edited == text) return true;
  if (!exists && edited.empty()) return true;
  return ReplaceFileAtomically(places.MimeAppsList, edited);
}

bool NeedsExecQuoting(const std::string& s) {
  for (char c : s) {
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) return true;
  }
  // An empty argument has to be written as a pair of quotes, or it would vanish from the command
  // line.
  return s.empty();
}

// Quoting of the Exec key: inside double quotes '"', '`', '$' and '\' take a backslash;
// the value itself is a desktop-entry string, whose own escapes double every backslash.
std::string ExecArgument(const std::string& program) {
  // The two passes must run in this order, since the second also doubles the backslashes added by
  // the first. A path /a$b turns into "/a\$b" and then into "/a\\$b", quotes included; a single
  // backslash in the path ends up as four.
  if (!NeedsExecQuoting(program)) return program;
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += "\\\\";
    else escaped += c;
  }
  return escaped;
}

}  // namespace

TDesktopPlaces UserDesktopPlaces() {
  std::string data = Env("XDG_DATA_HOME");
  // A relative path is treated like an unset variable, and the default below the home folder is
  // used.
  if (data.empty() || data.front() != '/') data = HomeFolder() + "/.local/share";
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = HomeFolder() + "/.config";
  return {data + "/applications", config + "/mimeapps.list"};
}

// Gives the short name only if the first executable "velmora" on PATH is the same file as
// programFile. If another file comes first, or the comparison fails, the full path is kept so that
// the entry does not start a different program.
std::string DesktopExecProgram(const std::string& programFile) {
  const std::string path = Env("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    const size_t colon = path.find(':', start);
    const std::string folder = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!folder.empty()) {
      const fs::path candidate = fs::path(folder) / "velmora";
      std::error_code ec;
      if (::access(candidate.c_str(), X_OK) == 0) {
        // The first one PATH finds is what "velmora" starts.
        return fs::equivalent(candidate, programFile, ec) ? "velmora" : programFile;
      }
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return programFile;
}

std::string DesktopEntryText(const std::string& exec, const std::vector<std::string>& mimeTypes) {
  std::string types;
  for (const std::string& type : mimeTypes) {
    // Several extensions share a MIME type, so repeats are dropped. Including the separators in
    // the search makes it match whole items: a type that is merely the tail or the beginning of a
    // listed one is still added.
    if (types.find(type + ";") == 0 || types.find(";" + type + ";") != std::string::npos) continue;
    types += type + ";";
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velmora Picture Viewer\n"
         "GenericName=Picture Viewer\n"
         "Comment=View pictures of many formats\n"
         "Exec=" + ExecArgument(exec) + " %f\n"
         "Terminal=false\n"
         "Categories=Graphics;Viewer;\n"
         "MimeType=" + types + "\n";
}

bool WriteDesktopEntry(const TDesktopPlaces& places, const std::string& text) {
  const std::string path = places.ApplicationsFolder + "/" + kDesktopFileId;
  std::string present;
  bool exists = false;
  // Unlike the list of defaults, this file is generated whole, so a failed read simply leads to
  // writing it again.
  if (ReadWhole(path, &present, &exists) && exists && present == text) return true;
  return ReplaceFileAtomically(path, text);
}

// Puts our id first for the type and keeps the other programs behind it: "image/png=a.desktop;"
// becomes "image/png=velmora.desktop;a.desktop;". Only the first matching line in a default group
// is changed. If our id already leads there, the same text is returned, which tells EditMimeApps
// not to write.
std::string MimeAppsWithDefault(const std::string& text, const std::string& mimeType) {
  std::vector<std::string> lines = SplitLines(text);
  std::string group;
  int header = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (IsGroupHeader(lines[i], &name)) {
      group = name;
      if (group == kDefaultGroup && header < 0) header = int(i);
      continue;
    }
    size_t v = 0, e = 0;
    if (group != kDefaultGroup || !MatchKey(lines[i], mimeType, &v, &e)) continue;
    const std::string value = lines[i].substr(v, e - v);
    if (value == kDesktopFileId || value.rfind(std::string(kDesktopFileId) + ";", 0) == 0) return text;
    // An id of ours further back is taken out first, so that it does not appear twice.
    const std::string rest = WithoutOurId(value);
    lines[i] = lines[i].substr(0, v) + kDesktopFileId + ";" + rest + lines[i].substr(e);
    return Join(lines);
  }
  const std::string entry = mimeType + "=" + kDesktopFileId + ";\n";
  if (header >= 0) {
    std::string& head = lines[size_t(header)];
    // A header that ends the file without a line end would otherwise run together with the
    // inserted entry. This must precede the insert, which invalidates the reference.
    if (head.back() != '\n') head += '\n';
    lines.insert(lines.begin() + header + 1, entry);
    return Join(lines);
  }
  std::string out = text;
  if (!out.empty() && out.back() != '\n') out += '\n';
  if (!out.empty()) out += '\n';
  return out + kDefaultGroup + "\n" + entry;
}

// Goes through every default group and takes our id from each line for the type, leaving other
// groups alone. "velmora.desktop;a.desktop;" becomes "a.desktop;", and a line that named only us
// disappears, since an empty value would serve nobody.
std::string MimeAppsWithoutDefault(const std::string& text, const std::string& mimeType) {
  std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> kept;
  std::string group;
  bool changed = false;
  for (const std::string& line : lines) {
    std::string name;
    if (IsGroupHeader(line, &name)) group = name;
    size_t v = 0, e = 0;
    if (group == kDefaultGroup && MatchKey(line, mimeType, &v, &e)) {
      const std::string value = line.substr(v, e - v);
      const std::string rest = WithoutOurId(value);
      if (rest != value) {
        changed = true;
        if (Trim(rest).empty()) continue;  // nothing but us on it
        kept.push_back(line.substr(0, v) + rest + line.substr(e));
        continue;
      }
    }
    kept.push_back(line);
  }
  return changed ? Join(kept) : text;
}

bool MakeDefault(const TDesktopPlaces& places, const std::string& mimeType) {
  return EditMimeApps(places, &MimeAppsWithDefault, mimeType);
}

bool RemoveDefault(const TDesktopPlaces& places, const std::string& mimeType) {
  return EditMimeApps(places, &MimeAppsWithoutDefault, mimeType);
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text) {
  const fs::path target(path);
  std::error_code ec;
  // The error is not examined here: if the folder is still absent, the open below fails and
  // reports it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // The temporary file lies in the target's own folder because rename replaces a file atomically
  // only within one file system.
  const std::string temp = path + ".velmora-new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  // write may take only part of the data, so the loop continues from `done`. An interrupted call
  // is retried, and a result of 0 counts as failure so that the loop cannot spin forever.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // The data is flushed before the rename, so the new name is not given to content still waiting
  // to be written. close can report a late write error, hence its result counts too.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  // On failure the target has not been touched; only the temporary file needs to go.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace velmora
