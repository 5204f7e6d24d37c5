// File lists of the clipboard and of drops on arbitrary bytes: the first byte picks
// text/uri-list or x-special/gnome-copied-files. Every path read is absolute and free of
// NUL bytes, and writing the paths out again reads back to the same paths and operation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shell_formats.h"

using namespace velmora;

namespace {

void CheckPaths(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (p.empty() || p.front() != '/' || p.find('\0') != std::string::npos) std::abort();
    const auto back = LocalPathOfUri(FileUriOf(p));
    if (!back || *back != p) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    const TFileListText list = ParseGnomeCopiedFiles(text);
    CheckPaths(list.paths);
    const TFileListText again = ParseGnomeCopiedFiles(GnomeCopiedFilesText(list.paths, list.cut));
    if (again.paths != list.paths || again.cut != list.cut) std::abort();
  } else {
    std::vector<std::string> paths;
    for (const std::string& uri : UriListEntries(text))
      if (auto path = LocalPathOfUri(uri)) paths.push_back(*path);
    CheckPaths(paths);
    std::vector<std::string> again;
    for (const std::string& uri : UriListEntries(UriListText(paths)))
      if (auto path = LocalPathOfUri(uri)) again.push_back(*path);
    if (again != paths) std::abort();
  }
  return 0;
}
