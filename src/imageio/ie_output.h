// The output side of a writer: every write goes through here, and the first short write
// aborts the progress record and makes every later Put fail too.
#pragma once

#include <cstdint>

#include "imageio/iestream.h"
#include "imageio/ieprogress.h"

namespace velmora {

class TIECheckedOutput {
 public:
  TIECheckedOutput(TIEStream& stream, TIEProgressRecord& progress)
      : stream_(stream), progress_(progress) {}
  bool Put(const void* data, int64_t count) {
    if (failed_) return false;
    if (count > 0 && stream_.Write(data, count) != count) {
      failed_ = true;
      progress_.Abort("write failed: the stream took fewer bytes than given");
    }
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  TIEStream& stream_;
  TIEProgressRecord& progress_;
  bool failed_ = false;
};

}  // namespace velmora
