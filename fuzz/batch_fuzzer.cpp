// A batch conversion of one file: read by its name (or, without a known extension, by its
// content) and written by one of the converter's four writers. The last byte picks the
// name's extension and the writer, so whole picture files replay nearly as they are.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "imageio/batch_convert.h"
#include "imageio/pictureio.h"

namespace {

namespace fs = std::filesystem;

// One folder per process, removed at exit.
struct TWorkFolder {
  TWorkFolder() : path(fs::temp_directory_path() / ("velmora-batch-fuzz-" + std::to_string(getpid()))) {
    fs::create_directories(path / "out");
  }
  ~TWorkFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

const fs::path& WorkFolder() {
  static const TWorkFolder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[size - 1];
  static const char* const kNames[] = {"in.bmp", "in.png", "in.jpg", "in.tif", "in.gif", "in.pcx", "in.tga", "in"};
  static const int kWriters[] = {velmora::ioTIFF, velmora::ioJPEG, velmora::ioBMP, velmora::ioPNG};
  const fs::path source = WorkFolder() / kNames[options & 7];
  {
    std::ofstream file(source, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size - 1));
  }
  velmora::TBatchJob job;
  job.Sources = {source.string()};
  job.OutputFolder = (WorkFolder() / "out").string();
  job.FileType = kWriters[(options >> 3) & 3];
  job.Extension = ".out";
  job.Workers = 1;
  job.Existing = velmora::TBatchExisting::ReplaceAll;
  velmora::TBatchConverter converter(std::move(job));
  converter.Run();  // failures are results, never exceptions
  std::error_code ec;
  fs::remove(source, ec);
  fs::remove(WorkFolder() / "out" / "in.out", ec);
  return 0;
}
