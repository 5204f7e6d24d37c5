// The string table both LZW encoders share: 5003 slots of open addressing keyed by
// (byte << 12) + prefix code, probing backwards by 5003 - slot on a collision.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

class TLzwStringHash {
 public:
  static constexpr int kSlots = 5003;

  TLzwStringHash() { Clear(); }
  void Clear() { keys_.fill(-1); }

  // Code of the string `prefix` + `c`, or -1 with *freeSlot the slot to store it in.
  int Find(int prefix, int c, int* freeSlot) const {
    const int32_t key = (int32_t(c) << 12) + prefix;
    int slot = (c << 4) ^ prefix;
    if (keys_[size_t(slot)] == key) return codes_[size_t(slot)];
    if (keys_[size_t(slot)] >= 0) {
      // The table never holds more than 4096 of its 5003 slots, so an empty one is met.
      const int step = slot == 0 ? 1 : kSlots - slot;
      do {
        slot -= step;
        if (slot < 0) slot += kSlots;
        if (keys_[size_t(slot)] == key) return codes_[size_t(slot)];
      } while (keys_[size_t(slot)] >= 0);
    }
    *freeSlot = slot;
    return -1;
  }

  void Store(int slot, int prefix, int c, int code) {
    keys_[size_t(slot)] = (int32_t(c) << 12) + prefix;
    codes_[size_t(slot)] = uint16_t(code);
  }

 private:
  std::array<int32_t, kSlots> keys_;
  std::array<uint16_t, kSlots> codes_{};
};

}  // namespace velmora
