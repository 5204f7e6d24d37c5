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

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $HOME when set, else the account's; empty when that folder does not exist (service
// accounts have homes such as /nonexistent).
std::string HomeFolder() {
  std::string home;
  if (const char* env = getenv("HOME"); env && *env) home = env;
  else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  return IsFolder(home) ? home : std::string();
}

}  // namespace

std::string DefaultTempFolder() {
  if (const char* cache = getenv("XDG_CACHE_HOME"); cache && *cache) return std::string(cache) + "/velmora";
  if (const std::string home = HomeFolder(); !home.empty()) return home + "/.cache/velmora";
  // No cache folder to be had: the system's temporary folder.
  if (const char* tmp = getenv("TMPDIR"); tmp && *tmp) return tmp;
  return "/tmp";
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
