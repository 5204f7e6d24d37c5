// How many threads a codec may usefully run at once.
#pragma once

namespace velmora {

// The processors this process may run on (its affinity mask, so `taskset` and container
// limits count), at least 1.
unsigned UsableCores();

}  // namespace velmora
