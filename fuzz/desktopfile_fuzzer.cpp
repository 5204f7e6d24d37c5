// Desktop-entry style files (desktop entries, mimeapps.list, mimeinfo.cache) on arbitrary
// bytes: the first byte picks the group asked for. What one group gives must come back
// unchanged when written out as that group alone, and undoing a value's string escapes
// never makes it longer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/shell_formats.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kGroups[] = {"Desktop Entry", "Default Applications", "Added Associations",
                                        "Removed Associations", "MIME Cache", "Desktop Action New"};
  const std::string group = kGroups[data[0] % std::size(kGroups)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto keys = ParseDesktopGroup(text, group);
  std::string written = "[" + group + "]\n";
  for (const auto& [key, value] : keys) {
    if (key.empty() || key.find_first_of("[=\n") != std::string::npos) std::abort();
    if (value.find('\n') != std::string::npos) std::abort();
    written += key + "=" + value + "\n";
  }
  if (ParseDesktopGroup(written, group) != keys) std::abort();
  for (const auto& [key, value] : keys) {
    if (UnescapeDesktopString(value).size() > value.size()) std::abort();
    for (const std::string& item : SplitDesktopList(value))
      if (item.empty() || item.find(';') != std::string::npos) std::abort();
  }
  return 0;
}
