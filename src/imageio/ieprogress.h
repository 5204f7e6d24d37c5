// The progress record handed to every reader and writer.
#pragma once

#include <cmath>
#include <functional>
#include <string>

namespace velmora {

using TIEProgressEvent = std::function<void(void* sender, int percent)>;

struct TIEProgressRecord {
  TIEProgressEvent* OnProgress = nullptr;  // none when null or empty
  void* Sender = nullptr;
  int Val = 0;           // units done so far
  double Per = 0;        // 100 / total units
  bool* Aborting = nullptr;
  // Why the operation stopped: the first failure's text, e.g. "row 37: run-length data
  // ends early". Later failures keep the first one, which names the cause.
  std::string* AbortReason = nullptr;

  bool IsAborting() const { return Aborting && *Aborting; }
  // Sets the failure flag and records the reason, printf style.
  void Abort(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetTotal(double totalUnits) { Per = totalUnits > 0 ? 100.0 / totalUnits : 0; }
  // Reports round(units x factor) to the handler when one is assigned.
  void Report(int unitsDone) {
    Val = unitsDone;
    if (OnProgress && *OnProgress) (*OnProgress)(Sender, int(std::lround(unitsDone * Per)));
  }
};

// A stand-alone record with its own flag and reason, for callers outside TPictureIO
// (tests, fuzzers, the batch tools).
struct TIEOwnProgress {
  bool aborting = false;
  std::string reason;
  TIEProgressRecord rec;
  TIEOwnProgress() {
    rec.Aborting = &aborting;
    rec.AbortReason = &reason;
  }
  TIEOwnProgress(const TIEOwnProgress&) = delete;
  TIEOwnProgress& operator=(const TIEOwnProgress&) = delete;
};

}  // namespace velmora
