/*
 * Converts a list of pictures into one folder and format, spreading the files over worker threads.
 * Run first works out every output path and settles the files that cannot be converted; the
 * workers then draw the remaining indices from a shared atomic counter. ConvertOne takes one file
 * through loading, the optional transform and the chosen writer, and turns failures into a result
 * with a reason. Each worker fills only the result slots it drew, while the progress callbacks and
 * the finished count share one lock.
 */
#include "imageio/batch_convert.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include "imageio/codec_api.h"
#include "imageio/pictureio.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The per-format file writers, so an output named ".FAX" or ".RLE" (or anything typed)
// is still written by the chosen format's writer.
using TSaveEntry = void (TPictureIO::*)(const std::string&);
// Also decides which formats a batch can write: BatchWriterType offers only types found here, and
// ConvertOne fails a job whose type is missing. The map is built once, on first use, and only read
// afterwards, so workers can share it.
const std::map<int, TSaveEntry>& SaveEntries() {
  static const std::map<int, TSaveEntry> entries = {
      {ioTIFF, &TPictureIO::SaveToFileTIFF}, {ioGIF, &TPictureIO::SaveToFileGIF},
      {ioJPEG, &TPictureIO::SaveToFileJpeg}, {ioPCX, &TPictureIO::SaveToFilePCX},
      {ioBMP, &TPictureIO::SaveToFileBMP},   {ioICO, &TPictureIO::SaveToFileICO},
      {ioPNG, &TPictureIO::SaveToFilePNG},   {ioTGA, &TPictureIO::SaveToFileTGA},
      {ioPXM, &TPictureIO::SaveToFilePXM},   {ioJ2K, &TPictureIO::SaveToFileJ2K},
      {ioJP2, &TPictureIO::SaveToFileJP2},   {ioWBMP, &TPictureIO::SaveToFileWBMP},
      {ioPS, &TPictureIO::SaveToFilePS},     {ioPDF, &TPictureIO::SaveToFilePDF},
  };
  return entries;
}

std::string FormatName(int fileType) {
  const TIEFormatRow* row = FindFormatRow(fileType);
  return row ? row->Description : "this format";
}

std::string WithReason(const TPictureIO& io) {
  return io.AbortReason.empty() ? std::string() : ": " + io.AbortReason;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Why a read failed: the format the file was read as, when a reader tried.
std::string ReadFailure(TPictureIO& io, const std::string& source) {
  // A type of 0 means no reader has recorded one, so the format is guessed from the file name
  // instead.
  const int type = io.Params().FileType;
  const TIEFormatRow* row = type ? FindFormatRow(type) : FormatRowOfName(source);
  if (!row) return io.AbortReason.empty() ? "unknown file type" : io.AbortReason;
  return "cannot be read as " + row->Description + WithReason(io);
}

}  // namespace

std::string BatchOutputPath(const std::string& folder, const std::string& source, const std::string& extension) {
  std::string name = fs::path(source).filename().string();
  // The extension runs from the last dot of the name; a leading dot (".hidden") is no
  // extension.
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "photo.v2.png" with ".jpg" becomes "photo.v2.jpg". The new one
  // is joined as given, so its dot has to be part of it.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  name += extension;
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> ExistingBatchOutputs(const TBatchJob& job) {
  std::vector<std::string> existing;
  for (const std::string& source : job.Sources) {
    const std::string output = BatchOutputPath(job.OutputFolder, source, job.Extension);
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    if (fs::exists(output, ec)) existing.push_back(output);
  }
  return existing;
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the cores this process is allowed to use, which can be fewer
  // than the machine has. The fallback may report 0 when the number is unknown, hence the lower
  // bound of 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

int BatchWriterType(const std::string& name) {
  std::string wanted = Lower(name);
  // ".PNG" and "png" both end up as "png"; a lone dot leaves nothing and gives 0.
  if (!wanted.empty() && wanted[0] == '.') wanted.erase(0, 1);
  if (wanted.empty()) return 0;
  for (const TIEFormatRow* row : FormatRows()) {
    if (!row->Write || !SaveEntries().count(row->FileType)) continue;
    if (Lower(row->Id) == wanted || row->HasExtension(wanted)) return row->FileType;
  }
  return 0;
}

TBatchSummary SummaryOf(const std::vector<TBatchFileResult>& results) {
  TBatchSummary s;
  for (const TBatchFileResult& r : results) {
    switch (r.Outcome) {
      case TBatchOutcome::Converted: ++s.Converted; break;
      case TBatchOutcome::Skipped: ++s.Skipped; break;
      case TBatchOutcome::Failed: ++s.Failed; break;
      case TBatchOutcome::NotRun: ++s.NotRun; break;
    }
  }
  return s;
}

TBatchConverter::TBatchConverter(TBatchJob job) : job_(std::move(job)) {}

void TBatchConverter::ConvertOne(size_t index, TBatchFileResult& result) const {
  auto fail = [&result](std::string reason) {
    result.Outcome = TBatchOutcome::Failed;
    result.Reason = std::move(reason);
  };
  std::error_code ec;
  // Decided before the source is opened, so an existing output gives Skipped even if the source is
  // missing or damaged.
  if (job_.Existing == TBatchExisting::SkipExisting && fs::exists(result.Output, ec)) {
    result.Outcome = TBatchOutcome::Skipped;
    return;
  }
  const auto entry = SaveEntries().find(job_.FileType);
  if (entry == SaveEntries().end()) return fail("no writer for " + FormatName(job_.FileType));

  TPictureIO io;
  TIOParamsVals& params = io.Params();
  try {
    if (job_.WriteOptions) job_.WriteOptions(params);
    if (FormatRowOfName(result.Source)) {
      io.LoadFromFile(result.Source);
    } else {
      // A name without a known extension is read as its content says.
      { TIEFileStream probe(result.Source, TIEFileStream::Mode::Read); }
      // The probe above opens the file first, so that an error thrown on opening is reported as
      // such and not as an unknown type.
      const int type = io.DetectFileFormat(result.Source, false);
      if (type == 0) return fail("unknown file type");
      io.LoadFromFileFormat(result.Source, type);
    }
  } catch (const EFOpenError& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    // When the reader aborted and left a reason, that reason is reported with the format's name;
    // otherwise the exception's own text is all there is.
    if (!io.Aborting || io.AbortReason.empty()) return fail(e.what());
    return fail(ReadFailure(io, result.Source));
  }
  // A reader can also stop without throwing, so the flag is checked before the picture is used.
  // The writer below gets the same check.
  if (io.Aborting) return fail(ReadFailure(io, result.Source));
  try {
    if (job_.Transform) job_.Transform(io.Bitmap(), params);
    if (job_.WriteOptions) job_.WriteOptions(params);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  try {
    (io.*(entry->second))(result.Output);
  } catch (const std::exception& e) {
    return fail("cannot be written as " + FormatName(job_.FileType) + ": " + e.what());
  }
  if (io.Aborting) return fail("cannot be written as " + FormatName(job_.FileType) + WithReason(io));
  result.Outcome = TBatchOutcome::Converted;
}

std::vector<TBatchFileResult> TBatchConverter::Run() {
  const size_t count = job_.Sources.size();
  std::vector<TBatchFileResult> results(count);
  // Two sources that give the same output name (a.png and a.bmp to .JPG): the later one
  // fails instead of silently replacing the earlier one's output.
  std::map<std::string, size_t> firstOfOutput;
  std::vector<bool> ready(count, false);
  for (size_t i = 0; i < count; ++i) {
    TBatchFileResult& r = results[i];
    r.Source = job_.Sources[i];
    r.Output = BatchOutputPath(job_.OutputFolder, r.Source, job_.Extension);
    // emplace keeps the first entry, so it->second names the earliest source with this output: for
    // a.png and a.bmp, the second finds index 0. The later one fails even if the earlier one is
    // not converted in the end.
    auto [it, first] = firstOfOutput.emplace(r.Output, i);
    if (!first) {
      r.Outcome = TBatchOutcome::Failed;
      r.Reason = "has the same output name as " + job_.Sources[it->second] + ", earlier in the list";
    } else {
      ready[i] = true;
    }
  }
  std::error_code ec;
  if (!fs::is_directory(job_.OutputFolder, ec)) {
    for (size_t i = 0; i < count; ++i) {
      // Files already failed for a duplicate name keep that reason.
      if (!ready[i]) continue;
      results[i].Outcome = TBatchOutcome::Failed;
      results[i].Reason = "the output folder " + job_.OutputFolder + " does not exist";
      ready[i] = false;
    }
  }

  std::atomic<size_t> next{0};
  size_t done = 0;
  // Counting and calling back under one lock makes done rise by one from call to call, whichever
  // worker finishes.
  auto report = [this, &done](size_t index, const TBatchFileResult& result) {
    std::lock_guard<std::mutex> lock(progressLock_);
    ++done;
    if (job_.OnFileFinished) job_.OnFileFinished(index, result, done);
  };
  // Files that were settled before the run count as finished at once.
  for (size_t i = 0; i < count; ++i)
    if (!ready[i]) report(i, results[i]);

  auto work = [&] {
    for (;;) {
      // Checked before an index is drawn, so a file already started is finished. Files not drawn
      // stay NotRun and are not reported.
      if (cancelled_) return;
      // Gives each index to exactly one worker. As results is never resized during the run, its
      // slots can be filled without a lock.
      const size_t i = next.fetch_add(1);
      if (i >= count) return;
      if (!ready[i]) continue;
      {
        std::lock_guard<std::mutex> lock(progressLock_);
        if (job_.OnFileStarted) job_.OnFileStarted(i);
      }
      try {
        ConvertOne(i, results[i]);
      } catch (const std::exception& e) {
        results[i].Outcome = TBatchOutcome::Failed;
        results[i].Reason = e.what();
      } catch (...) {
        results[i].Outcome = TBatchOutcome::Failed;
        results[i].Reason = "unknown failure";
      }
      report(i, results[i]);
    }
  };
  size_t workers = job_.Workers > 0 ? size_t(job_.Workers) : size_t(UsableCores());
  // Three files on eight cores get three workers. An empty list gives 0, raised to 1, and that
  // worker returns at once.
  workers = std::max<size_t>(1, std::min(workers, count));
  if (workers == 1) {
    // A single worker runs on the calling thread, so the callbacks arrive there too.
    work();
  } else {
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (size_t w = 0; w < workers; ++w) threads.emplace_back(work);
    // The workers hold references to locals of this method, so all of them must have ended before
    // it returns.
    for (std::thread& t : threads) t.join();
  }
  return results;
}

}  // namespace velmora
