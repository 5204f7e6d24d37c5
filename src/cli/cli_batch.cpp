/*
 * Turns the arguments of the batch command into one conversion job, runs it, and reports the
 * result as text and an exit status. RunBatch parses into a TBatchArgs, then checks the format,
 * the --set values and the output folder, so bad arguments end the run before a converter is
 * built. Field values and effects become callbacks in a TBatchJob, which is moved into a
 * TBatchConverter; the results of its Run give the failure lines, the summary and the status.
 * Progress and errors go to stderr, the summary to stdout.
 */
#include "cli/cli_batch.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_effects.h"
#include "cli/cli_fields.h"
#include "imageio/batch_convert.h"
#include "imageio/codec_api.h"
#include "imageio/pictureio.h"

namespace velmora::cli {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSkipped = 3;  // nothing failed, but existing outputs were kept


int BatchUsage(const std::string& problem) {
  std::fprintf(stderr, "velmora-cli: %s\n", problem.c_str());
  std::fputs(kBatchHelp, stderr);
  return kExitUsage;
}

struct TBatchArgs {
  std::string format, ext, out;
  // Tells an empty --ext, which is kept as an empty extension, from no --ext at all, which selects
  // the format's first one.
  bool hasExt = false;
  int jobs = 0;
  bool overwrite = false;
  std::vector<std::pair<std::string, std::string>> sets;
  TEffectList effects;
  std::vector<std::string> files;
};

bool ParseBatchArgs(int argc, char** argv, TBatchArgs* args, std::string* problem) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again as a file. The value is taken even when it starts with a dash: "--out --jobs" names
    // the folder "--jobs".
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) return *problem = arg + " needs a value", false;
      *into = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--format") {
      if (!value(&args->format)) return false;
    } else if (arg == "--ext") {
      if (!value(&args->ext)) return false;
      args->hasExt = true;
    } else if (arg == "--out") {
      if (!value(&args->out)) return false;
    } else if (arg == "--jobs") {
      if (!value(&text)) return false;
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      // strtol leaves end at the terminator for an empty text too, so that case needs its own
      // test; "8x" stops at the x and is refused.
      if (text.empty() || *end != '\0' || n < 1 || n > 1024) return *problem = "bad --jobs \"" + text + "\"", false;
      args->jobs = int(n);
    } else if (arg == "--set") {
      if (!value(&text)) return false;
      const size_t eq = text.find('=');
      if (eq == std::string::npos || eq == 0) return *problem = "--set needs Field=Value, got \"" + text + "\"", false;
      // Splits at the first '=', so the value may be empty or hold more of them: "A=b=c" gives "A"
      // and "b=c".
      args->sets.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    } else if (arg == "--effect") {
      if (!value(&text)) return false;
      if (!AddEffect(text, &args->effects, problem)) return false;
    } else if (arg == "--overwrite") {
      args->overwrite = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return *problem = "unknown option " + arg, false;
    } else {
      args->files.push_back(arg);
    }
  }
  if (args->format.empty()) return *problem = "batch needs --format", false;
  if (args->out.empty()) return *problem = "batch needs --out", false;
  if (args->files.empty()) return *problem = "batch needs at least one file", false;
  return true;
}

// "[#####     ] 12/200  3.1 s  3.9 files/s", redrawn in place.
class TProgressBar {
 public:
  explicit TProgressBar(size_t total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  void Draw(size_t done) {
    constexpr int kWidth = 30;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Integer division rounds down: 50 of 200 gives 30 * 50 / 200 = 7 marks. A total of 0 draws a
    // full bar instead of dividing by zero. done must not exceed total_, or the count of blanks
    // below would go negative.
    const int filled = total_ ? int(kWidth * done / total_) : kWidth;
    std::string bar(size_t(filled), '#');
    bar.append(size_t(kWidth - filled), ' ');
    std::fprintf(stderr, "\r[%s] %zu/%zu  %.1f s  %.1f files/s ", bar.c_str(), done, total_, seconds,
                 seconds > 0 ? done / seconds : 0.0);
    std::fflush(stderr);
  }
  void Finish() { std::fputc('\n', stderr); }

 private:
  size_t total_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

// External although const, because the header included above declares it extern; BatchUsage relies
// on that declaration to use the text before this point.
const char kBatchHelp[] =
    "usage: velmora-cli batch --format FORMAT [--ext .EXT] --out DIR [--jobs N]\n"
    "                         [--set Field=Value]... [--effect NAME]... [--overwrite] FILE...\n"
    "  --format     the writer: tiff, jpeg, bmp, png, gif, pcx, tga, pxm, j2k, jp2, wbmp,\n"
    "               ico, ps, pdf (or one of the format's extensions)\n"
    "  --ext        the outputs' extension, case kept (default: the format's first, lower case)\n"
    "  --jobs       files converted at once (default: the usable cores)\n"
    "  --effect     changes every picture between reading and writing, in the order given\n"
    "               (velmora-cli help convert lists the names)\n"
    "  --overwrite  replace outputs that exist (default: skip them)\n"
    "exit status 0 when every file was converted, 1 when one failed, 3 when none failed but\n"
    "existing outputs were skipped\n";

int RunBatch(int argc, char** argv) {
  TBatchArgs args;
  std::string problem;
  if (!ParseBatchArgs(argc, argv, &args, &problem)) return BatchUsage(problem);

  const int fileType = BatchWriterType(args.format);
  if (fileType == 0) return BatchUsage("no writer for the format \"" + args.format + "\"");
  {
    // Every --set is tried once here, so a misspelt field stops the run before any file.
    TIOParamsVals scratch;
    for (const auto& [name, value] : args.sets)
      if (!SetField(scratch, name, value, &problem)) return BatchUsage(problem);
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(args.out, ec)) {
    std::fprintf(stderr, "velmora-cli: %s: the output folder does not exist\n", args.out.c_str());
    return kExitFailure;
  }

  TBatchJob job;
  job.Sources = args.files;
  job.OutputFolder = args.out;
  job.FileType = fileType;
  if (args.hasExt) {
    // "tif" becomes ".tif", while ".TIF" and an empty text stay as given.
    job.Extension = args.ext.empty() || args.ext[0] == '.' ? args.ext : "." + args.ext;
  } else {
    std::string first = FormatExtension(fileType, 0);
    for (char& c : first) c = char(std::tolower(static_cast<unsigned char>(c)));
    job.Extension = "." + first;
  }
  job.Workers = args.jobs;
  job.Existing = args.overwrite ? TBatchExisting::ReplaceAll : TBatchExisting::SkipExisting;
  if (!args.sets.empty()) {
    // The callback holds its own copy of the list, so it does not depend on args. SetField judges
    // the text alone, so what passed on the scratch record passes again.
    const auto sets = args.sets;
    job.WriteOptions = [sets](TIOParamsVals& params) {
      std::string ignored;  // checked above
      for (const auto& [name, value] : sets) SetField(params, name, value, &ignored);
    };
  }
  if (!args.effects.empty()) {
    const TEffectList effects = args.effects;
    job.Transform = [effects](TIEBitmap& bitmap, TIOParamsVals& params) { ApplyEffects(effects, bitmap, params); };
  }
  // Takes the count now, since job.Sources is moved away with job below. The bar is also declared
  // before the converter, so it outlives the callback that refers to it.
  TProgressBar bar(job.Sources.size());
  const bool showProgress = isatty(STDERR_FILENO) == 1;
  if (showProgress) {
    bar.Draw(0);
    job.OnFileFinished = [&bar](size_t, const TBatchFileResult&, size_t done) { bar.Draw(done); };
  }

  TBatchConverter converter(std::move(job));
  const std::vector<TBatchFileResult> results = converter.Run();
  if (showProgress) bar.Finish();

  for (const TBatchFileResult& r : results)
    if (r.Outcome == TBatchOutcome::Failed)
      std::fprintf(stderr, "velmora-cli: %s: %s\n", r.Source.c_str(), r.Reason.c_str());
  const TBatchSummary s = SummaryOf(results);
  std::string line = "converted " + std::to_string(s.Converted) + " of " + std::to_string(results.size()) +
                     " files; " + std::to_string(s.Failed) + " failed";
  if (s.Skipped) line += "; " + std::to_string(s.Skipped) + " skipped (output exists)";
  std::printf("%s\n", line.c_str());
  // A failure outranks a skip: 1 failed and 2 skipped gives status 1, and 3 is returned only when
  // nothing failed.
  if (s.Failed) return kExitFailure;
  return s.Skipped ? kExitSkipped : 0;
}

}  // namespace velmora::cli
