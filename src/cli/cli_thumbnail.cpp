/*
 * Turns a list of picture files into small upright PNGs, several at a time. RunThumbnail reads the
 * options, makes the output folder, then lets worker threads draw file indexes from one shared
 * counter. MakeThumbnail does one file from read to write and hands back its error as text, which
 * the worker prints under a lock. One failed file does not stop the others; it turns the exit
 * status to 1.
 */
#include "cli/cli_thumbnail.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "imageio/pictureio.h"
#include "proc/orientation.h"
#include "raster/ie_resample.h"

namespace velmora::cli {

namespace {

namespace fs = std::filesystem;

// width x height fitted into a side x side box, keeping the proportions; never enlarged.
void FitInto(int width, int height, int side, int* outWidth, int* outHeight) {
  // Adding half the divisor rounds to the nearest pixel: 4000 x 3000 in a box of 128 gives 386000
  // / 4000, so 128 x 96. The product is 64-bit so that large sides cannot overflow int, and the
  // floor of 1 keeps 1000 x 3 from becoming 128 x 0.
  if (width <= side && height <= side) {
    *outWidth = width, *outHeight = height;
  } else if (width >= height) {
    *outWidth = side;
    *outHeight = std::max(1, int((int64_t(height) * side + width / 2) / width));
  } else {
    *outHeight = side;
    *outWidth = std::max(1, int((int64_t(width) * side + height / 2) / height));
  }
}

// One file: read (a JPEG at the reduced DCT size that still covers the box), turned
// upright, fitted with a filter and written as DIR/NAME.png. Empty string on success.
std::string MakeThumbnail(const std::string& file, int side, const fs::path& folder) {
  // Made anew for each call, so threads share no picture or parameters.
  TPictureIO io;
  TIOParamsVals& params = io.Params();
  params.JpegScale = 0;  // the reader picks 1/2, 1/4 or 1/8 from the size asked
  params.Width = side;
  params.Height = side;
  try {
    io.LoadFromFile(file);
  } catch (const std::exception& e) {
    return e.what();
  }
  // A read can also fail without throwing, by setting Aborting, so both ways are checked.
  if (io.Aborting) return io.AbortReason.empty() ? "cannot be read" : io.AbortReason;
  // Needs the parameters the reader filled in, so it must come before SetDefaults below.
  OrientUpright(io.Bitmap(), params);
  TIEBitmap& picture = io.Bitmap();
  if (picture.PixelKind() != ie24Bgr) picture.ConvertTo(ie24Bgr);
  int width = 0, height = 0;
  FitInto(picture.Width(), picture.Height(), side, &width, &height);
  if (width != picture.Width() || height != picture.Height()) {
    TIEBitmap fitted;
    StretchBitmap(picture, fitted, width, height, true);
    picture.Assign(fitted);
  }
  picture.RemoveAlphaChannel();
  params.SetDefaults();  // the thumbnail carries none of the source's metadata
  // The source's folder and last extension are dropped: shots/sea.jpg becomes sea.png in the
  // output folder.
  const fs::path out = folder / (fs::path(file).stem().string() + ".png");
  io.SaveToFile(out.string());
  if (io.Aborting) return "cannot write " + out.string() + (io.AbortReason.empty() ? "" : ": " + io.AbortReason);
  return {};
}

}  // namespace

int RunThumbnail(int argc, char** argv, std::string* problem) {
  int side = 128;
  int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
  std::string folder;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-s" || arg == "--size" || arg == "-o" || arg == "--out" || arg == "--jobs") {
      if (i + 1 >= argc) return *problem = arg + " needs a value", 2;
      const std::string value = argv[++i];
      if (arg == "-o" || arg == "--out") {
        folder = value;
        continue;
      }
      // strtol stops at the first character it cannot use, so *end refuses "128px" as a whole.
      char* end = nullptr;
      const long v = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || v < 1 || v > (arg == "--jobs" ? 256 : 4096))
        return *problem = "bad " + arg + " \"" + value + "\"", 2;
      (arg == "--jobs" ? jobs : side) = int(v);
    } else if (arg == "--cache") {
      return *problem = "--cache: the shared thumbnail cache is written by the viewer only", 2;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return *problem = "unknown option " + arg, 2;
    } else {
      files.push_back(arg);
    }
  }
  if (folder.empty()) return *problem = "thumbnail needs -o DIR", 2;
  if (files.empty()) return *problem = "thumbnail needs at least one FILE", 2;
  std::error_code error;
  // With an error code the call does not throw; is_directory then decides, so a folder that
  // already exists is fine.
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder)) {
    std::fprintf(stderr, "velmora-cli: %s: cannot make the folder\n", folder.c_str());
    return 1;
  }

  std::atomic<size_t> next{0};
  std::atomic<bool> allGood{true};
  std::mutex report;
  auto work = [&] {
    // The atomic increment gives each index to exactly one thread.
    for (size_t k = next++; k < files.size(); k = next++) {
      const std::string failure = MakeThumbnail(files[k], side, folder);
      if (failure.empty()) continue;
      allGood = false;
      std::lock_guard<std::mutex> guard(report);
      std::fprintf(stderr, "velmora-cli: %s: %s\n", files[k].c_str(), failure.c_str());
    }
  };
  std::vector<std::thread> pool;
  // Counts from 1 because the calling thread works too: 8 jobs and 3 files start 2 threads.
  for (int t = 1; t < std::min<int>(jobs, int(files.size())); ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return allGood ? 0 : 1;
}

}  // namespace velmora::cli
