// Conversions that pass rows from reader to writer: the input's content picks the reader,
// its last byte the writer. Every picture streams, however small.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "imageio/ie_stream_convert.h"
#include "imageio/pictureio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  char pattern[] = "/tmp/velmora-streamfuzz.XXXXXX";
  if (!mkdtemp(pattern)) return 0;
  const std::string folder = pattern;
  const std::string in = folder + "/in", out = folder + "/out";
  FILE* file = std::fopen(in.c_str(), "wb");
  if (!file) return rmdir(folder.c_str()), 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  using namespace velmora;
  static const int kWriters[] = {ioPXM, ioPCX, ioTGA, ioTIFF, ioPNG, ioJPEG};
  velmora::TPictureIO io;
  velmora::TStreamConvertJob job;
  job.In = in;
  job.Out = out;
  job.InType = io.DetectFileFormat(in, false);
  job.OutType = kWriters[data[size - 1] % 6];
  job.MinBytes = 0;
  try {
    if (velmora::StreamablePair(job.InType, job.OutType)) velmora::StreamConvert(job, io.Params());
  } catch (const std::exception&) {
    // A writer may raise on a record it cannot honour; that is a report, not a crash.
  }
  std::remove(out.c_str());
  std::remove(in.c_str());
  rmdir(folder.c_str());
  return 0;
}
