// The desktop side of the file-type associations (freedesktop conventions): the program's
// desktop entry in $XDG_DATA_HOME/applications and its default-application lines in
// $XDG_CONFIG_HOME/mimeapps.list. Only our own entries are touched; every other byte of
// mimeapps.list stays as it was, and both files are replaced atomically.
#pragma once

#include <string>
#include <vector>

namespace velmora {

inline constexpr char kDesktopFileId[] = "velmora.desktop";

struct TDesktopPlaces {
  std::string ApplicationsFolder;  // where velmora.desktop goes
  std::string MimeAppsList;        // the mimeapps.list file
};

// $XDG_DATA_HOME (else ~/.local/share) + "/applications", $XDG_CONFIG_HOME (else
// ~/.config) + "/mimeapps.list".
TDesktopPlaces UserDesktopPlaces();

// The entry's text. `exec` is the command's program: "velmora" when the program is the one
// found on PATH, else its full file name (quoted by the desktop entry rules when needed).
std::string DesktopEntryText(const std::string& exec, const std::vector<std::string>& mimeTypes);
// "velmora" when `programFile` is what PATH finds under that name, else `programFile`.
std::string DesktopExecProgram(const std::string& programFile);

// Writes velmora.desktop into the applications folder unless it already holds exactly
// `text`. False when the folder or the file cannot be written.
bool WriteDesktopEntry(const TDesktopPlaces& places, const std::string& text);

// mimeapps.list edits on the "[Default Applications]" group. MakeDefault puts our id first
// in the MIME type's line (adding the line, and the group, when missing); RemoveDefault
// takes our id out of it again (dropping the line when nothing else is left on it). Both
// return false when the file cannot be read or replaced; the file is then unchanged.
bool MakeDefault(const TDesktopPlaces& places, const std::string& mimeType);
bool RemoveDefault(const TDesktopPlaces& places, const std::string& mimeType);

// The same edits on a file's text, for testing and reuse.
std::string MimeAppsWithDefault(const std::string& text, const std::string& mimeType);
std::string MimeAppsWithoutDefault(const std::string& text, const std::string& mimeType);

// Replaces `path` by a file holding `text`: temporary file beside it, fsync, rename.
bool ReplaceFileAtomically(const std::string& path, const std::string& text);

}  // namespace velmora
