/*
 * Masks a path byte by byte with XOR, so the length never changes and a second pass restores the
 * text.
 */
#include "app/UCrypt.h"

namespace velmora {
namespace {

std::string XorBytes(const std::string& text, uint16_t key) {
  // With key 0x56FF the mask is 0xFF: 'A' (0x41) becomes 0xBE.
  const auto low = static_cast<unsigned char>(key & 0xFF);
  std::string out = text;
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ low);
  return out;
}

}  // namespace

std::string ScramblePath(const std::string& path, uint16_t key) { return XorBytes(path, key); }
std::string UnscramblePath(const std::string& scrambled, uint16_t key) { return XorBytes(scrambled, key); }

}  // namespace velmora
