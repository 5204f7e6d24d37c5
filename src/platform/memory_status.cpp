#include "platform/memory_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace velmora {

int64_t AvailablePhysicalMemory() {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  const ssize_t got = ::read(fd, text, sizeof(text) - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  const char* field = std::strstr(text, "MemAvailable:");
  if (!field) return 0;
  // The value is given in kB.
  const long long kib = std::strtoll(field + std::strlen("MemAvailable:"), nullptr, 10);
  return kib > 0 ? int64_t(kib) * 1024 : 0;
}

}  // namespace velmora
