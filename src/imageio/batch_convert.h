// Batch conversion: a list of picture files read one by one and written into one folder
// in one format, under their own names with a new extension. Each file goes through its
// own TPictureIO on one of N worker threads; a file that fails is reported with its
// reason and the run goes on with the next. The batch converter window and
// `velmora-cli batch` both run their conversions through this.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "imageio/ioparams.h"
#include "raster/iebitmap.h"

namespace velmora {

// What happens to an output file that is already there.
enum class TBatchExisting {
  ReplaceAll,    // it is replaced
  SkipExisting,  // the file is not converted and keeps what it holds
};

enum class TBatchOutcome {
  NotRun,     // the run was cancelled before the file's turn
  Converted,  // the output file was written
  Skipped,    // its output existed and the run skips existing outputs
  Failed,     // see Reason
};

struct TBatchFileResult {
  std::string Source;  // the path as given
  std::string Output;  // the output path
  TBatchOutcome Outcome = TBatchOutcome::NotRun;
  std::string Reason;  // for Failed: why, e.g. "cannot be read as Windows Bitmap: ..."
};

struct TBatchJob {
  std::vector<std::string> Sources;  // paths of the pictures, in conversion order
  std::string OutputFolder;          // must exist
  int FileType = 0;                  // the writer (io... type code)
  // Replaces the name's extension (from the last dot of the file name on); a name without
  // one gets it appended; empty removes the extension. The case is kept as given.
  std::string Extension;
  // Sets write options on the record; runs before the read (for options that steer the
  // reader) and again after it and the transform, so the options win over what the reader
  // found. Null: the writer uses the record as the read left it.
  std::function<void(TIOParamsVals&)> WriteOptions;
  // Changes each picture between read and write (null: none), with the record the writer
  // will use, so a change of pixel kind can carry over. An exception it throws fails that
  // file with the exception's text.
  std::function<void(TIEBitmap&, TIOParamsVals&)> Transform;
  int Workers = 0;  // 0: the cores this process may use
  TBatchExisting Existing = TBatchExisting::SkipExisting;
  // Progress, called on the worker threads, one call at a time. `done` counts the files
  // finished so far, this one included.
  std::function<void(size_t index)> OnFileStarted;
  std::function<void(size_t index, const TBatchFileResult& result, size_t done)> OnFileFinished;
};

// The counts of a finished run.
struct TBatchSummary {
  size_t Converted = 0, Skipped = 0, Failed = 0, NotRun = 0;
};

class TBatchConverter {
 public:
  explicit TBatchConverter(TBatchJob job);
  TBatchConverter(const TBatchConverter&) = delete;
  TBatchConverter& operator=(const TBatchConverter&) = delete;

  // Converts every file; returns one result per source, in the order of the sources.
  // A missing output folder fails every file without reading any.
  std::vector<TBatchFileResult> Run();
  // From any thread: the files being converted finish, no other file starts.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  const TBatchJob& Job() const { return job_; }

 private:
  void ConvertOne(size_t index, TBatchFileResult& result) const;

  TBatchJob job_;
  std::atomic<bool> cancelled_{false};
  std::mutex progressLock_;
};

TBatchSummary SummaryOf(const std::vector<TBatchFileResult>& results);

// The output path of a source: the folder, a slash (none after a folder ending in one),
// the file name with its extension replaced as TBatchJob::Extension says.
std::string BatchOutputPath(const std::string& folder, const std::string& source, const std::string& extension);
// The outputs of the job that already exist, in source order.
std::vector<std::string> ExistingBatchOutputs(const TBatchJob& job);
// The cores this process may run on (at least 1).
int UsableCores();
// The type code of a writable format named by its short name or any of its extensions,
// without regard to case ("tiff", "jpg", ".PNG"); 0 when none has a writer.
int BatchWriterType(const std::string& name);

}  // namespace velmora
