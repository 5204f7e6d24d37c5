/*
 * Takes the text of /proc/meminfo in one read and picks single fields out of it by name. The
 * arithmetic works on the text alone, so it gives the same result for any text passed in.
 */
#include "platform/memory_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace velmora {
namespace {

std::string ReadMeminfo() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[8192];
  // One read of at most 8192 bytes; anything beyond that is not seen.
  const ssize_t got = ::read(fd, text, sizeof(text));
  ::close(fd);
  return got > 0 ? std::string(text, size_t(got)) : std::string();
}

// A field's value in bytes; the file gives kB. The name must start a line.
int64_t FieldBytes(const std::string& text, const char* name) {
  const std::string key = std::string(name) + ":";
  size_t at = 0;
  while ((at = text.find(key, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      const long long kib = std::strtoll(text.c_str() + at + key.size(), nullptr, 10);
      return kib > 0 ? int64_t(kib) * 1024 : 0;
    }
    at += key.size();
  }
  return 0;
}

}  // namespace

int64_t AvailablePhysicalMemory() { return FieldBytes(ReadMeminfo(), "MemAvailable"); }

TMemoryStatus MemoryStatusFromMeminfo(const std::string& text) {
  TMemoryStatus s;
  s.TotalPhysical = FieldBytes(text, "MemTotal");
  s.AvailablePhysical = FieldBytes(text, "MemAvailable");
  // Keeps `used` from going negative, and so the load within 0 to 100.
  if (s.AvailablePhysical > s.TotalPhysical) s.AvailablePhysical = s.TotalPhysical;
  if (s.TotalPhysical > 0) {
    const int64_t used = s.TotalPhysical - s.AvailablePhysical;
    // Adding half the total rounds to nearest: 5000 used of 8000 is 62.5 and gives 63.
    s.MemoryLoad = int((used * 100 + s.TotalPhysical / 2) / s.TotalPhysical);
  }
  return s;
}

TMemoryStatus GlobalMemoryStatus() { return MemoryStatusFromMeminfo(ReadMeminfo()); }

}  // namespace velmora
