/*
 * Moves data between the standard streams and a temporary file that has a name. TScratchFile
 * creates an empty file and removes it when destroyed; SpoolStandardInput fills it, and
 * CopyToStandardOutput sends its content out. Both open the file by name and do not create it, so
 * the object must still exist and have been made without a problem.
 */
#include "cli/cli_stdio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::cli {

namespace {

std::string TemporaryFolder() {
  const char* own = std::getenv("TMPDIR");
  return own && *own ? own : "/tmp";
}

// Writes all of `count` bytes, riding over short writes and interruptions.
bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= size_t(n);
  }
  return true;
}

bool Copy(int from, int to, std::string* problem, const char* what) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return *problem = std::string(what) + ": " + std::strerror(errno), false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), size_t(n))) return *problem = std::string(what) + ": " + std::strerror(errno), false;
  }
}

}  // namespace

TScratchFile::TScratchFile(const std::string& suffix) {
  std::string pattern = TemporaryFolder() + "/velmora-cli-XXXXXX" + suffix;
  // mkstemps replaces the six X's in place and needs the suffix length to find them; pattern then
  // holds the real name.
  const int fd = ::mkstemps(pattern.data(), int(suffix.size()));
  // name_ stays empty on failure, so the destructor removes nothing.
  if (fd < 0) {
    problem_ = "no temporary file can be made in " + TemporaryFolder() + ": " + std::strerror(errno);
    return;
  }
  ::close(fd);
  name_ = pattern;
}

TScratchFile::~TScratchFile() {
  if (!name_.empty()) ::unlink(name_.c_str());
}

bool SpoolStandardInput(const TScratchFile& file, std::string* problem) {
  const int fd = ::open(file.Name().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return *problem = "cannot keep standard input: " + std::string(std::strerror(errno)), false;
  const bool ok = Copy(STDIN_FILENO, fd, problem, "reading standard input failed");
  // close comes first in the test, so the descriptor is released even after a failed copy.
  return ::close(fd) == 0 && ok;
}

bool CopyToStandardOutput(const TScratchFile& file, std::string* problem) {
  const int fd = ::open(file.Name().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return *problem = "the written picture is gone: " + std::string(std::strerror(errno)), false;
  const bool ok = Copy(fd, STDOUT_FILENO, problem, "writing standard output failed");
  ::close(fd);
  return ok;
}

}  // namespace velmora::cli
