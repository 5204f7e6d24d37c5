// Physical memory figures of the machine, read from /proc/meminfo.
#pragma once

#include <cstdint>

namespace velmora {

// Bytes of physical memory available to new allocations (MemAvailable); 0 when unknown.
int64_t AvailablePhysicalMemory();

}  // namespace velmora
