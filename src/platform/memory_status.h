// Physical memory figures of the machine, read from /proc/meminfo.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Bytes of physical memory available to new allocations (MemAvailable); 0 when unknown.
int64_t AvailablePhysicalMemory();

struct TMemoryStatus {
  int64_t TotalPhysical = 0;      // bytes (MemTotal)
  int64_t AvailablePhysical = 0;  // bytes (MemAvailable)
  int MemoryLoad = 0;             // per cent of the physical memory in use, 0 to 100
};

// The figures of a /proc/meminfo text; zeros for the fields it lacks.
TMemoryStatus MemoryStatusFromMeminfo(const std::string& text);
// The machine's figures now; zeros when /proc/meminfo cannot be read.
TMemoryStatus GlobalMemoryStatus();

}  // namespace velmora
