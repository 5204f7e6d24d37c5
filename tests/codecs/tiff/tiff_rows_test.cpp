// The red-blue swap of the TIFF rows: every processor path gives the plain swap for every
// row length (each path has its own tail) and writes nothing outside the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codecs/tiff/tiff_rows.h"

namespace velmora {
namespace {

using TSwap = void (*)(const uint8_t*, uint8_t*, int64_t);

// One implementation of the swap; the test skips it when `available` is false, so code using
// instructions the processor lacks is not run.
struct TPath {
  const char* name;
  TSwap swap;
  bool available;
};

std::vector<TPath> Paths() {
  // `SwapRedBlue` is tested next to the named paths, so whatever path it picks on this machine is
  // checked as well.
  std::vector<TPath> paths = {{"portable", SwapRedBluePortable, true}, {"dispatched", SwapRedBlue, true}};
#if defined(__x86_64__)
  paths.push_back({"ssse3", SwapRedBlueSsse3, __builtin_cpu_supports("ssse3") != 0});
  paths.push_back({"avx512 vbmi", SwapRedBlueVbmi,
                   __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw")});
#endif
  return paths;
}

TEST(TiffRows, EverySwapPathGivesThePlainSwapForEveryLengthAndStaysInsideTheRow) {
  constexpr int kGuard = 64;
  constexpr uint8_t kUntouched = 0xA5;
  std::mt19937 random(7);
  std::vector<int64_t> lengths;
  // Consecutive lengths from 0, the empty row, reach each remainder a block loop can leave, for
  // blocks of up to 64 pixels.
  for (int64_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (int64_t n : {127, 128, 1000, 4001}) lengths.push_back(n);
  for (const TPath& path : Paths()) {
    if (!path.available) continue;
    SCOPED_TRACE(path.name);
    for (int64_t pixels : lengths) {
      SCOPED_TRACE(pixels);
      std::vector<uint8_t> src(size_t(pixels) * 3);
      for (uint8_t& b : src) b = uint8_t(random());
      std::vector<uint8_t> out(src.size() + 2 * kGuard, kUntouched);
      path.swap(src.data(), out.data() + kGuard, pixels);
      bool same = true;
      // Finds the mirrored byte in the same pixel: for i = 3 the index is 3 + 2 = 5, for i = 4 it
      // is 4, for i = 5 it is 3.
      for (int64_t i = 0; i < pixels * 3; ++i) same = same && out[size_t(kGuard + i)] == src[size_t(i - i % 3 + 2 - i % 3)];
      EXPECT_TRUE(same);
      bool guarded = true;
      // Checks 64 bytes on both sides of the row, walking inwards from the two ends of the buffer.
      for (int i = 0; i < kGuard; ++i)
        guarded = guarded && out[size_t(i)] == kUntouched && out[out.size() - 1 - size_t(i)] == kUntouched;
      EXPECT_TRUE(guarded);
    }
  }
}

}  // namespace
}  // namespace velmora
