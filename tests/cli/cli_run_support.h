// Shared by the command-line effect tests: velmora-cli run with its outputs captured, a
// noise picture to feed it and ImageMagick's result of the same operations.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace velmora::test {

struct TRun {
  int status = -1;
  std::string out, err;
};

inline TRun Cli(const TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = Quote(VELMORA_CLI);
  for (const std::string& a : args) cmd += " " + Quote(a);
  const std::string errFile = dir.File("stderr.txt");
  cmd += " 2>" + Quote(errFile);
  TRun r;
  r.status = RunCommand(cmd, &r.out);
  const std::vector<uint8_t> err = ReadFileBytes(errFile);
  r.err.assign(err.begin(), err.end());
  return r;
}

// A binary PPM of pseudo-random colours.
inline void WriteNoisePpm(const std::string& path, int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int i = 0; i < width * height * 3; ++i) bytes += char(random());
  WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline bool Magick(const std::string& in, const std::string& ops, Rgba* out, const TempDir& dir) {
  const std::string result = dir.File("magick.ppm");
  if (RunCommand("convert " + Quote(in) + " " + ops + " " + Quote(result)) != 0) return false;
  return ReadNetpbm(result, out);
}

}  // namespace velmora::test
