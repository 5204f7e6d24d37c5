// The preset filters and user kernels against independent convolutions.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "proc/picture_proc.h"
#include "proc/proc_fixture.h"

namespace velmora::test {
namespace {

// The reference convolutions of tests/proc/convolve_reference.py, in one run of it.
bool ReferenceConvolutions(const std::vector<std::pair<Rgba, TIEConvolution>>& jobs, std::vector<Rgba>* out,
                           std::string* why) {
  TempDir dir;
  std::string list;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::string src = dir.File(std::to_string(i) + ".in.pam"), dst = dir.File(std::to_string(i) + ".out.pam");
    if (!WritePam(src, jobs[i].first)) return *why = "cannot write " + src, false;
    list += src + " " + dst;
    for (int k : jobs[i].second.Kernel) list += " " + std::to_string(k);
    list += " " + std::to_string(jobs[i].second.Divisor) + " " + std::to_string(jobs[i].second.Bias) + "\n";
  }
  const std::string listFile = dir.File("jobs.txt");
  WriteFileBytes(listFile, std::vector<uint8_t>(list.begin(), list.end()));
  const std::string command = "python3 " + Quote((SourceDir() / "tests/proc/convolve_reference.py").string()) +
                              " < " + Quote(listFile) + " 2>&1";
  std::string output;
  if (RunCommand(command, &output) != 0) return *why = command + ": " + output, false;
  out->resize(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i)
    if (!ReadNetpbm(dir.File(std::to_string(i) + ".out.pam"), &(*out)[i])) return *why = "no reference result", false;
  return true;
}

struct TKindCase {
  TIEPixelKind kind;
  int width, height;
};
const TKindCase kKinds[] = {{ie1Bit, 13, 7}, {ie8Gray, 11, 6}, {ie8Indexed, 7, 9}, {ie24Bgr, 15, 4},
                            {ie24Bgr, 1, 5}, {ie8Gray, 6, 1}};

TEST(Filter, PresetsEqualTheReferenceConvolution) {
  struct TCase {
    int preset;
    TKindCase pic;
    Rgba result;
  };
  std::vector<TCase> cases;
  std::vector<std::pair<Rgba, TIEConvolution>> jobs;
  unsigned seed = 40;
  for (int preset = fpBlur; preset <= fpLowPass2; ++preset) {
    const TIEConvolution* kernel = PresetFilter(preset);
    ASSERT_NE(kernel, nullptr) << preset;
    for (const TKindCase& pic : kKinds) {
      TIEBitmap image;
      MakeNoise(image, pic.width, pic.height, pic.kind, seed++);
      AddNoiseAlpha(image, seed++);
      jobs.emplace_back(ToRgba(image), *kernel);
      TPictureProc(image).ApplyFilterPreset(preset);
      cases.push_back(TCase{preset, pic, ToRgba(image)});
    }
  }
  std::vector<Rgba> expected;
  std::string why;
  ASSERT_TRUE(ReferenceConvolutions(jobs, &expected, &why)) << why;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const RgbaDiff diff = CompareRgba(c.result, expected[i], true, false);
    EXPECT_EQ(diff.differing, 0) << "preset " << c.preset << " " << KindName(c.pic.kind) << " " << c.pic.width
                                 << "x" << c.pic.height << ": " << diff.Describe();
  }
}

// A picture large enough to be filtered in bands on several threads (and one in a
// temporary file, filtered a row at a time) against ImageMagick, whose arithmetic is
// exact for weights over 16 and 1: every band boundary must see its original neighbours.
TEST(Filter, LargePicturesEqualImageMagick) {
  struct TMagickCase {
    int preset;
    const char* magick;
  };
  const TMagickCase cases[] = {
      {fpBlur, "-channel RGB -morphology Convolve '3x3: 0.0625,0.125,0.0625 0.125,0.25,0.125 0.0625,0.125,0.0625'"},
      {fpEdge, "-channel RGB -morphology Convolve '3x3: -1,-1,-1 -1,8,-1 -1,-1,-1'"},
  };
  for (const TMagickCase& c : cases) {
    for (bool inFile : {false, true}) {
      SCOPED_TRACE(std::to_string(c.preset) + (inFile ? " in a temporary file" : " in memory"));
      TIEBitmap image;
      if (inFile) image.SetMinFileSize(4096);
      MakeNoise(image, 641, 487, ie24Bgr, 99);
      ASSERT_EQ(image.Location(), inFile ? ieTempFile : ieInMemory);
      Rgba expected;
      std::string why;
      ASSERT_TRUE(ImageMagick(ToRgba(image), c.magick, &expected, &why)) << why;
      TPictureProc(image).ApplyFilterPreset(c.preset);
      const RgbaDiff diff = CompareRgba(ToRgba(image), expected, true, false);
      EXPECT_EQ(diff.differing, 0) << diff.Describe();
    }
  }
}

// User kernels: a negative divisor, a bias below zero and weights so large that sums
// pass 32 bits are all computed exactly.
TEST(Filter, UserKernelsEqualTheReferenceConvolution) {
  const TIEConvolution kernels[] = {
      {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0},                     // identity
      {{1, 0, -1, 2, 0, -2, 1, 0, -1}, -3, 17},                // Sobel, negative divisor
      {{3, 1, 4, 1, 5, 9, 2, 6, 5}, 7, -40},                   // uneven weights, odd divisor
      {{1000000, 0, 0, 0, 1000000, 0, 0, 0, -1000000}, 1000003, 0},  // sums beyond 32 bits
  };
  std::vector<std::pair<Rgba, TIEConvolution>> jobs;
  std::vector<Rgba> results;
  unsigned seed = 70;
  for (const TIEConvolution& k : kernels) {
    TIEBitmap image;
    MakeNoise(image, 9, 8, ie24Bgr, seed++);
    jobs.emplace_back(ToRgba(image), k);
    TPictureProc(image).Convolve(k);
    results.push_back(ToRgba(image));
  }
  std::vector<Rgba> expected;
  std::string why;
  ASSERT_TRUE(ReferenceConvolutions(jobs, &expected, &why)) << why;
  for (size_t i = 0; i < results.size(); ++i) {
    const RgbaDiff diff = CompareRgba(results[i], expected[i], false);
    EXPECT_EQ(diff.differing, 0) << "kernel " << i << ": " << diff.Describe();
  }
}

TEST(Filter, WideSamplesKeepTheirRange) {
  // Blur of a 16-bit step: the row between the levels gets the weighted mean.
  TIEBitmap image(3, 3, ie16Gray);
  const uint16_t levels[3] = {0, 0, 65535};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) reinterpret_cast<uint16_t*>(image.ScanLine(y))[x] = levels[y];
  TPictureProc(image).ApplyFilterPreset(fpBlur);
  // Row 1: (0 * 4 + 65535 * 4 + 0 * 8) / 16 = 16383.75 -> 16384; row 2: rows 1, 2, 2.
  EXPECT_EQ(reinterpret_cast<uint16_t*>(image.ScanLine(0))[1], 0);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(image.ScanLine(1))[1], 16384);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(image.ScanLine(2))[1], 49151);  // 65535 * 12 / 16 = 49151.25
  // Float samples: emboss weights sum to 0, so a flat picture becomes its bias of
  // 128 / 255; the edge filter of a bright dot clamps at 1 and at 0 around it.
  TIEBitmap floats(4, 3, ie32f);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) reinterpret_cast<float*>(floats.ScanLine(y))[x] = 0.25f;
  TPictureProc(floats).ApplyFilterPreset(fpEmboss);
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(floats.ScanLine(1))[2], 128.0f / 255.0f);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) reinterpret_cast<float*>(floats.ScanLine(y))[x] = x == 1 && y == 1 ? 1.0f : 0.0f;
  TPictureProc(floats).ApplyFilterPreset(fpEdge);
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(floats.ScanLine(1))[1], 1.0f);
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(floats.ScanLine(0))[0], 0.0f);
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(floats.ScanLine(1))[3], 0.0f);
}

TEST(Filter, UnknownPresetChangesNothing) {
  for (int preset : {0, 9, -1, 1000}) {
    TIEBitmap image;
    MakeNoise(image, 5, 5, ie24Bgr, 5);
    const std::string before = Contents(image);
    TPictureProc(image).ApplyFilterPreset(preset);
    EXPECT_EQ(Contents(image), before) << preset;
    EXPECT_EQ(PresetFilter(preset), nullptr);
  }
}

}  // namespace
}  // namespace velmora::test
