// ICC profiles made for the tests with Little CMS, so no foreign profile is shipped.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::test {

// An RGB display profile with wide primaries (those of Adobe RGB) and gamma 2.2. With
// `large` it carries a description long enough that it needs several JPEG APP2 chunks.
std::vector<uint8_t> MakeWideGamutProfile(bool large = false);
// A gray profile of gamma 1.0 (linear light).
std::vector<uint8_t> MakeLinearGrayProfile();
// A printer profile for CMYK data (0 = no ink) whose colours differ clearly from the
// formula C x K: cyan ink is taken as darker and greener than the formula's.
std::vector<uint8_t> MakeCmykProfile();

}  // namespace velmora::test
