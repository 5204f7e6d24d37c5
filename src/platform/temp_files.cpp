#include "platform/temp_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "raster/ie_types.h"

namespace velmora {

namespace {

std::string HomeFolder() {
  if (const char* home = getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string DefaultTempFolder() {
  if (const char* cache = getenv("XDG_CACHE_HOME"); cache && *cache) return std::string(cache) + "/velmora";
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.cache/velmora";
}

void EnsureTempFolder(const std::string& folder) {
  if (folder.empty()) throw EIEException("Cannot Create Directory");
  if (IsFolder(folder)) return;
  // Make each missing component from the top down.
  std::string path;
  size_t pos = 0;
  while (pos != std::string::npos) {
    const size_t next = folder.find('/', pos + 1);
    path = folder.substr(0, next);
    pos = next;
    if (path.empty() || path == "/" || IsFolder(path)) continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) break;
  }
  if (!IsFolder(folder)) throw EIEException("Cannot Create Directory");
}

int CreateUniqueTempFile(const std::string& folder, const std::string& prefix, std::string* name) {
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (name) *name = buffer.data();
  return fd;
}

}  // namespace velmora
