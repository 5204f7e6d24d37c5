// The favourites-path scrambler: each byte XOR the key's low byte, the same in both
// directions. The low byte 0xFF never occurs in UTF-8 text, so a scrambled path never
// holds a zero byte that would cut the stored string.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

inline constexpr uint16_t kPathScramblerKey = 0x56FF;

// Paths are kept whole: cutting a longer path at 255 characters would lose the file.
std::string ScramblePath(const std::string& path, uint16_t key = kPathScramblerKey);
std::string UnscramblePath(const std::string& scrambled, uint16_t key = kPathScramblerKey);

}  // namespace velmora
