// The ICC profile of the display, as colour-managed desktops publish it on X11: the
// _ICC_PROFILE property of the root window (the "ICC Profiles in X" convention).
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// Empty when the session is no X11 one, nothing is published or it is no usable profile.
std::vector<uint8_t> DisplayIccProfile();

}  // namespace velmora
