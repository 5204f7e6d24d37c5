// velmora-cli: the engine without windows, for scripts and for checking the engine
// against other tools.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <chrono>

#include "cli/cli_batch.h"
#include "cli/cli_effects.h"
#include "cli/cli_fields.h"
#include "cli/cli_stdio.h"
#include "cli/cli_thumbnail.h"
#include "imageio/ie_stream_convert.h"
#include "imageio/pictureio.h"
#include "velmora_version.h"
#include "proc/orientation.h"

namespace velmora::cli {

namespace {

// kGeneralHelp states these numbers to the user, so the two must change together.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// One help text per command: `velmora-cli help CMD` and `velmora-cli CMD --help` print
// it, `velmora-cli --help` prints them all.
struct TCommandHelp {
  const char* command;
  const char* text;
};

// The order here is the order in which AllHelp prints. The table serves help alone: Main has its
// own chain of command names, so a new command needs an entry in both places.
const TCommandHelp kHelp[] = {
    {"info",
     "usage: velmora-cli info [--json] FILE...\n"
     "  the file type, description, size, depth, resolution, frame or page count and the\n"
     "  format's own fields of each FILE (- reads standard input, format by content)\n"},
    {"convert",
     "usage: velmora-cli convert [--index N | --all-pages] [--insert-page N | --replace-page N]\n"
     "                           [--min-file-size BYTES] [--auto-orient] [--set Field=Value]...\n"
     "                           [--effect NAME[=ARGS]]... [--format FMT | --as EXT] IN OUT\n"
     "  IN - reads standard input (format by content); OUT - writes standard output in the\n"
     "  format --format or --as names (an extension such as bmp, png, tif, jpg)\n"
     "  --all-pages      every page of a TIFF or frame of a GIF into one .pdf or .ps document\n"
     "  --insert-page    the picture becomes page N (from 0) of the TIFF file OUT, which keeps\n"
     "                   its other pages; N at or past the page count adds it after the last\n"
     "  --replace-page   the picture takes the place of page N (from 0) of the TIFF file OUT\n"
     "  --min-file-size  pictures larger than this many bytes are kept in a temporary file\n"
     "  --auto-orient    the picture is turned upright by its Exif orientation, which OUT\n"
     "                   then records as 1 (upright)\n"
     "  --effect         changes the picture between reading and writing (names below)\n"},
    // batch conversion
    {"batch", kBatchHelp},
    // --- thumbnail ---
    {"thumbnail",
     "usage: velmora-cli thumbnail [-s SIZE] -o DIR [--jobs N] FILE...\n"
     "  an upright PNG of each FILE fitted into SIZE x SIZE (default 128) as DIR/NAME.png;\n"
     "  JPEG files are decoded at the reduced size that still covers it. --jobs: how many\n"
     "  files at once (default: one per processor)\n"},
    {"formats",
     "usage: velmora-cli formats\n"
     "  every file format with its extensions and whether it is read (r) and written (w)\n"},
};

const char kGeneralHelp[] =
    "velmora-cli: the Velmora picture engine without windows\n"
    "       velmora-cli --version | -V\n"
    "       velmora-cli help [COMMAND]\n"
    "exit status: 0 done, 1 a file could not be read or written, 2 wrong usage,\n"
    "             3 (batch) nothing failed but existing outputs were skipped\n";

// The result points into the static table, so it stays valid for the whole run and must not be
// freed; nullptr means there is no such command.
const TCommandHelp* FindHelp(const std::string& command) {
  for (const TCommandHelp& help : kHelp)
    if (command == help.command) return &help;
  return nullptr;
}

// A command's help; convert's ends with the effect names.
std::string HelpText(const TCommandHelp& help) {
  return std::string(help.text) + (std::strcmp(help.command, "convert") == 0 ? EffectHelp() : std::string());
}

std::string AllHelp() {
  std::string text;
  for (const TCommandHelp& help : kHelp) text += HelpText(help);
  return text + kGeneralHelp;
}

// Main calls this before the command parses its arguments, so a help request wins even beside
// options that would be refused.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// A null problem prints the help alone. The text goes to standard error, which keeps it out of
// piped output, and the status is returned so that callers can write "return Usage(...)".
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "velmora-cli: %s\n", problem);
  std::fputs(AllHelp().c_str(), stderr);
  return kExitUsage;
}

// Prints and nothing more; the caller still has to return its own failure status.
void Fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "velmora-cli: %s: %s\n", file.c_str(), what.c_str());
}

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string FormatName(int fileType) {
  const TIEFormatRow* row = FindFormatRow(fileType);
  if (!row) return "this format";
  // With extensions "tif;tiff" the part in brackets is "tif". Without a semicolon find gives npos,
  // and substr then takes the whole string.
  return row->Description + " (" + row->Extensions.substr(0, row->Extensions.find(';')) + ")";
}

// ": REASON" when the component recorded why it failed.
std::string WithReason(const TPictureIO& io) {
  return io.AbortReason.empty() ? std::string() : ": " + io.AbortReason;
}

// Can a file of this row's name be read (by a codec, the metafile renderer or as video)?
bool Readable(const TIEFormatRow* row) { return row && (row->Read || row->Kind != ieCodec); }

// Raises EFOpenError when the file cannot be opened, so a missing or unreadable file is
// never reported as a format problem.
void CheckReadable(const std::string& file) {
  // Opening is the whole test: the constructor throws on failure, and the probe closes again when
  // the function ends.
  TIEFileStream probe(file, TIEFileStream::Mode::Read);
}

// The type a file is read as: its extension's, else what its content says.
int TypeForInfo(TPictureIO& io, const std::string& file) {
  // A video extension is not taken at its word; such files go on to detection by content. Readable
  // refuses a null row first, which makes the look at row->Kind valid.
  if (const TIEFormatRow* row = ReadingRowOfFile(file); Readable(row) && row->Kind != ieVideo)
    return row->FileType;
  return io.DetectFileFormat(file, false);
}

// Value.IsString decides whether the JSON form puts quotes round the text.
struct TInfoLine {
  std::string Key;
  TInfoValue Value;
};

// Builds the lines in the order they are printed, for both the text and the JSON form. The common
// fields come first, then those that belong to the file type.
std::vector<TInfoLine> InfoLines(const std::string& file, const TIOParamsVals& p) {
  auto num = [](long long v) { return TInfoValue{std::to_string(v), false}; };
  std::vector<TInfoLine> lines = {
      {"file", {file, true}},
      {"type", num(p.FileType)},
      {"description", {p.DescriptionText(), true}},
      {"width", num(p.Width)},
      {"height", num(p.Height)},
      {"bits_per_sample", num(p.BitsPerSample)},
      {"samples_per_pixel", num(p.SamplesPerPixel)},
      {"dpi_x", num(p.DpiX())},
      {"dpi_y", num(p.DpiY())},
  };
  // A negative count means there is nothing to show and leaves the line out; a count of 0 is still
  // printed.
  if (const int frames = FrameCountOf(p); frames >= 0) lines.push_back({"frames", num(frames)});
  // A field without a Shown test is listed for each file of its type; one with a test appears when
  // the test accepts these parameters.
  for (const TInfoField* field : InfoFieldsFor(p.FileType))
    if (!field->Shown || field->Shown(p)) lines.push_back({field->Name, field->Get(p)});
  return lines;
}

// JSON output is one object on one line for each file, so several files give one object per line.
// Values that are not strings are copied as they stand, so their Text must already be valid JSON.
void PrintInfo(const std::vector<TInfoLine>& lines, bool json) {
  if (json) {
    std::string out = "{";
    for (size_t i = 0; i < lines.size(); ++i) {
      out += (i ? ", " : "") + JsonQuote(lines[i].Key) + ": ";
      out += lines[i].Value.IsString ? JsonQuote(lines[i].Value.Text) : lines[i].Value.Text;
    }
    std::printf("%s}\n", out.c_str());
    return;
  }
  for (const TInfoLine& line : lines) {
    std::string text = line.Value.Text;
    // The replacement itself begins with a newline. Moving on by its 3 characters keeps find from
    // meeting the same newline again and looping forever.
    for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; pos += 3)
      text.replace(pos, 1, "\n  ");  // continuation lines of comments stay indented
    std::printf("%s: %s\n", line.Key.c_str(), text.c_str());
  }
  // The empty line separates one file's block from the next.
  std::printf("\n");
}

constexpr char kStandardStream[] = "-";

bool InfoOne(const std::string& shownName, bool json) {
  // Standard input is kept in a file and read by content.
  std::optional<TScratchFile> spool;  // made only for standard input
  // The path that is really read. For standard input it becomes the temporary file, while messages
  // and the "file" line keep the name the user gave.
  std::string file = shownName;
  if (shownName == kStandardStream) {
    spool.emplace("");
    std::string problem;
    // Either step can fail, and each keeps its reason elsewhere: the scratch file in Problem(),
    // the copying in the local problem.
    if (!spool->Made() || !SpoolStandardInput(*spool, &problem)) {
      Fail(shownName, spool->Made() ? problem : spool->Problem());
      return false;
    }
    file = spool->Name();
  }
  try {
    CheckReadable(file);
  } catch (const EIEException& e) {
    Fail(shownName, e.what());
    return false;
  }
  TPictureIO io;
  // The temporary file is made with an empty suffix, so for standard input the content has to tell
  // the type.
  const int type = shownName == kStandardStream ? io.DetectFileFormat(file, false) : TypeForInfo(io, file);
  if (type == 0) {
    Fail(shownName, "unknown file type");
    return false;
  }
  if (const TIEFormatRow* row = FindFormatRow(type); row && row->Kind == ieMetafile) {
    // A metafile has no header reader: drawing it gives its size.
    io.LoadFromFileFormat(file, type);
  } else if (type == ioAVI) {
    // Video files have no header reader: opening gives the frame count, the first
    // frame the size and depth.
    if (io.OpenVideoFile(file) <= 0) {
      Fail(shownName, "cannot be read as a video file" + WithReason(io));
      return false;
    }
    // The frame must be loaded while the video is open. InfoLines chooses its fields by FileType,
    // so that is set to AVI after the load.
    io.LoadVideoFrame(0);
    io.CloseVideoFile();
    io.Params().FileType = ioAVI;
  } else {
    io.ParamsFromFileFormat(file, type);
  }
  // One test serves all three ways of reading above, since each of them reports through the same
  // io object.
  if (io.Aborting) {
    Fail(shownName, "cannot read the header as " + FormatName(type) + WithReason(io));
    return false;
  }
  PrintInfo(InfoLines(shownName, io.Params()), json);
  return true;
}

int RunInfo(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return Usage(("unknown option " + std::string(argv[i])).c_str());
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) return Usage("info needs at least one file");
  bool allGood = true;
  // InfoOne stands on the left of && on purpose: the other way round, the first failure would
  // short-circuit and the remaining files would not be shown.
  for (const std::string& file : files) allGood = InfoOne(file, json) && allGood;
  return allGood ? 0 : kExitFailure;
}

enum class TPageEdit { None, Insert, Replace };

// What the command line of convert asks for, filled by ParseConvertArgs and read-only afterwards.
// The option --min-file-size has no field here because it goes straight to a static setting of
// TIEBitmap.
struct TConvertArgs {
  bool allPages = false;
  bool autoOrient = false;  // --auto-orient
  TPageEdit pageEdit = TPageEdit::None;
  int page = 0;  // of --insert-page / --replace-page
  // Tells "--index 0" from no --index at all, which index alone cannot do.
  bool hasIndex = false;
  int index = 0;
  // Field and value pairs in command-line order. ApplySets goes through them more than once in a
  // conversion, before and after the read.
  std::vector<std::pair<std::string, std::string>> sets;
  TEffectList effects;
  std::vector<std::string> files;
  std::string in, out;
  std::string outFormat;  // --format or --as: the extension that names the format of OUT "-"
};

// Works in two passes: the loop takes the arguments one by one, and the checks after it look at
// combinations, so the order of options does not matter there. On false, *problem holds the text
// for Usage, and args may be partly filled.
bool ParseConvertArgs(int argc, char** argv, TConvertArgs* args, std::string* problem) {
  std::vector<std::string>& files = args->files;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--all-pages") {
      args->allPages = true;
    } else if (arg == "--format" || arg == "--as") {
      if (i + 1 >= argc) return *problem = arg + " needs a value", false;
      args->outFormat = argv[++i];
      // ".png" and "png" are both accepted. The dot goes because RunConvert puts one in front
      // itself.
      if (!args->outFormat.empty() && args->outFormat[0] == '.') args->outFormat.erase(0, 1);
    } else if (arg == "--effect") {
      if (i + 1 >= argc) return *problem = arg + " needs a value", false;
      if (!AddEffect(argv[++i], &args->effects, problem)) return false;
    } else if (arg == "--auto-orient") {
      args->autoOrient = true;
    } else if (arg == "--min-file-size") {
      if (i + 1 >= argc) return *problem = arg + " needs a value", false;
      const std::string value = argv[++i];
      char* end = nullptr;
      const long long v = std::strtoll(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || v < 0) return *problem = "bad --min-file-size \"" + value + "\"", false;
      TIEBitmap::SetMinFileSizeOverride(v);
    } else if (arg == "--index" || arg == "--set" || arg == "--insert-page" || arg == "--replace-page") {
      if (i + 1 >= argc) return *problem = arg + " needs a value", false;
      const std::string value = argv[++i];
      if (arg != "--set") {
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        // The upper limit lets the value fit an int, and 0 is allowed because pages and frames
        // count from 0.
        if (value.empty() || *end != '\0' || v < 0 || v > 1000000)
          return *problem = "bad " + arg + " \"" + value + "\"", false;
        if (arg == "--index") {
          args->hasIndex = true;
          args->index = int(v);
        } else {
          // Any second page option is refused here, including the same one given twice.
          if (args->pageEdit != TPageEdit::None) return *problem = "--insert-page and --replace-page exclude each other", false;
          args->pageEdit = arg == "--insert-page" ? TPageEdit::Insert : TPageEdit::Replace;
          args->page = int(v);
        }
      } else {
        // The split is at the first '=', so "Comment=a=b" sets Comment to "a=b". An empty value is
        // allowed; an empty field name is not.
        const size_t eq = value.find('=');
        if (eq == std::string::npos || eq == 0)
          return *problem = "--set needs Field=Value, got \"" + value + "\"", false;
        args->sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return *problem = "unknown option " + arg, false;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return *problem = "convert needs IN and OUT", false;
  // A named file shows its format by its extension; "-" has none, so the format must be given.
  if (files[1] == kStandardStream && args->outFormat.empty())
    return *problem = "OUT - needs --format or --as to name the format", false;
  if (files[1] == kStandardStream && (args->allPages || args->pageEdit != TPageEdit::None))
    return *problem = "--all-pages, --insert-page and --replace-page write a file, not standard output", false;
  if (args->allPages && args->hasIndex) return *problem = "--all-pages and --index exclude each other", false;
  if (args->allPages && args->pageEdit != TPageEdit::None)
    return *problem = "--all-pages writes a document, not a page of a TIFF file", false;
  args->in = files[0];
  args->out = files[1];
  return true;
}

// Stops at the first pair that is refused; the pairs before it remain applied.
bool ApplySets(TIOParamsVals& params, const TConvertArgs& args, std::string* error) {
  for (const auto& [name, value] : args.sets)
    if (!SetField(params, name, value, error)) return false;
  return true;
}

// Why a read gave no picture, in the words a user can act on: "cannot be read as FORMAT:
// REASON" when a reader tried.
std::string ReadFailure(const TPictureIO& io, const std::string& in, int contentType) {
  // A type found by content is the surest thing to name, so it comes first. Otherwise the wording
  // depends on the name: a web address, an unknown extension, a format without a reader, then a
  // reader that failed.
  if (contentType != 0) return "cannot be read as " + FormatName(contentType) + WithReason(io);
  std::string scheme = in.substr(0, 7);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http://")
    return io.AbortReason.empty() ? "download failed, or what arrived is no picture we can read" : io.AbortReason;
  const TIEFormatRow* inRow = FormatRowOfName(in);
  if (!inRow) return "unknown file type";
  if (!Readable(inRow)) return "no reader for " + FormatName(inRow->FileType);
  return "cannot be read as " + FormatName(inRow->FileType) + WithReason(io);
}

// Loads IN; index >= 0 picks the GIF frame, TIFF page or icon image, -1 keeps what --set gave.
// A contentType other than 0 reads IN as that type (standard input, kept in `file`).
bool LoadPage(TPictureIO& io, const std::string& in, int index, const std::string& file = {},
              int contentType = 0) {
  TIOParamsVals& params = io.Params();
  // The file's type need not be known yet, so the index goes into the fields of all these formats
  // and the reader picks its own.
  if (index >= 0) {
    params.GifImageIndex = params.TiffImageIndex = index;
    params.IcoImageIndex = params.CurImageIndex = index;
    params.WebpImageIndex = params.HeifImageIndex = params.JxlImageIndex = index;  // formats read through libraries
  }
  try {
    if (contentType != 0) io.LoadFromFileFormat(file, contentType);
    else io.LoadFromFile(in);
  } catch (const EFOpenError& e) {
    Fail(in, e.what());
    return false;
  } catch (const std::exception& e) {
    Fail(in, ReadFailure(io, in, contentType));
    return false;
  }
  if (io.Aborting) {
    // Users see pages counted from 1, so index 2 is reported as "(page 3)". Index 0 adds nothing,
    // as the file may have just one picture.
    const std::string page = index > 0 ? " (page " + std::to_string(index + 1) + ")" : std::string();
    Fail(in, ReadFailure(io, in, contentType) + page);
    return false;
  }
  return true;
}

// Every page of a multi-page TIFF, or every frame of a GIF, as the pages of one document.
int ConvertAllPages(const TConvertArgs& args, int outType) {
  // One io object both reads the pages and holds the open document. The order is therefore fixed:
  // create the document, then load, change and save each page in turn, then close it.
  TPictureIO io;
  std::string problem;
  // Comes before the document is created, so a bad --set ends as a usage error with no output file
  // begun.
  if (!ApplySets(io.Params(), args, &problem)) return Usage(problem.c_str());
  const bool pdf = outType == ioPDF;
  try {
    if (pdf) io.CreatePDFFile(args.out);
    else io.CreatePSFile(args.out);
    // The real count is known after the first read, so the loop starts with 1 and page 0 corrects
    // it. A TIFF that reports 3 pages makes it run for 0, 1 and 2; other formats than TIFF and GIF
    // stay at one page.
    int pages = 1;
    for (int page = 0; page < pages; ++page) {
      // LoadPage has already printed the reason, so the status is all that is left to give.
      if (!LoadPage(io, args.in, page)) return kExitFailure;
      if (args.autoOrient) OrientUpright(io.Bitmap(), io.Params());
      ApplyEffects(args.effects, io.Bitmap(), io.Params());
      const TIOParamsVals& p = io.Params();
      if (page == 0) pages = p.FileType == ioTIFF ? std::max(1, p.TiffImageCount)
                             : p.FileType == ioGIF ? std::max(1, p.GifImageCount) : 1;
      // Loading a page can replace parameters, so the user's values are set again before each
      // save.
      ApplySets(io.Params(), args, &problem);
      if (pdf) io.SaveToPDF();
      else io.SaveToPS();
      if (io.Aborting) {
        Fail(args.out, "write failed at page " + std::to_string(page + 1) + WithReason(io));
        return kExitFailure;
      }
    }
    if (pdf) io.ClosePDFFile();
    else io.ClosePSFile();
  } catch (const std::exception& e) {
    Fail(args.out, std::string("write failed: ") + e.what());
    return kExitFailure;
  }
  // Closing writes too and can set Aborting without throwing, so the test has to follow it.
  if (io.Aborting) {
    Fail(args.out, "write failed as " + FormatName(outType) + WithReason(io));
    return kExitFailure;
  }
  return 0;
}

// A bar on standard error for a conversion that takes a while: only on a terminal, and
// only once the work has lasted long enough for a user to wonder.
class TProgressBar {
 public:
  explicit TProgressBar(TPictureIO& io) : start_(std::chrono::steady_clock::now()) {
    // Without a terminal the callback is not installed. Nothing is then drawn, and Done finds
    // nothing to erase.
    if (!::isatty(STDERR_FILENO)) return;
    // The callback keeps a pointer to this bar, so the bar has to stay in place for as long as io
    // reports progress.
    io.OnProgress = [this](void*, int percent) { Draw(percent); };
  }
  ~TProgressBar() { Done(); }
  void Phase(const char* phase) {
    phase_ = phase;
    // No real percentage is -1, so the next report is drawn even if its figure equals the last one
    // of the old phase.
    last_ = -1;
  }
  void Done() {
    // Makes a second call harmless, which matters because RunConvert calls Done itself and the
    // destructor calls it again.
    if (!drawn_) return;
    // The bar takes 46 columns with these phase names: 8 for the name, 2 for the opening, 30 for
    // the bar, 2 for the closing and 4 for the figure. Sixty spaces cover it, and the last \r puts
    // the cursor back at the start.
    std::fprintf(stderr, "\r%*s\r", 60, "");
    drawn_ = false;
  }

 private:
  void Draw(int percent) {
    using namespace std::chrono;
    // Time runs from construction and not from the phase, so a slow read lets the writing bar
    // appear at once.
    if (steady_clock::now() - start_ < milliseconds(400)) return;
    percent = std::clamp(percent, 0, 100);
    if (percent == last_) return;  // codecs report often; the bar changes only with the figure
    last_ = percent;
    // Division rounds down: 50% fills 15 of 30 places, 99% fills 29, and the bar is full at 100%
    // alone.
    const int filled = percent * 30 / 100;
    std::fprintf(stderr, "\r%-8s [%s%s] %3d%%", phase_, std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(30 - filled), ' ').c_str(), percent);
    drawn_ = true;
  }

  std::chrono::steady_clock::time_point start_;
  const char* phase_ = "reading";
  int last_ = -1;
  bool drawn_ = false;
};

// Row streaming: true when IN went to OUT as a stream of rows; false leaves no file and
// the whole-picture path does the conversion.
bool TryStreamConvert(TPictureIO& io, const TConvertArgs& args, bool toStandardOutput) {
  // Each of these needs more than rows passing straight through: a temporary file, a chosen page,
  // an edit of an existing file, or work on the pixels of a whole picture.
  if (toStandardOutput || args.in == kStandardStream || args.pageEdit != TPageEdit::None || args.hasIndex ||
      args.autoOrient || !args.effects.empty() || io.AutoAdjustDPI || io.NativePixelFormat)
    return false;
  const TIEFormatRow* inRow = ReadingRowOfFile(args.in);
  const TIEFormatRow* outRow = FormatRowOfName(args.out);
  // Both names must lead to a known format that is not a registered one, and the input must be
  // read by a codec rather than as a metafile or video.
  if (!inRow || inRow->Registered || inRow->Kind != ieCodec || !outRow || outRow->Registered) return false;
  if (!StreamablePair(inRow->FileType, outRow->FileType)) return false;
  TStreamConvertJob job;
  job.In = args.in;
  job.Out = args.out;
  job.InType = inRow->FileType;
  job.OutType = outRow->FileType;
  job.Background = TColorToBgr(TColor(io.Background));
  // The lambda refers to args, which must outlive the job. Its error text is dropped because
  // RunConvert has already applied the same pairs once and stopped if one was refused.
  job.WriteOptions = [&args](TIOParamsVals& p) {
    std::string problem;
    ApplySets(p, args, &problem);
  };
  // Hands over io's own callback, so the progress bar also works while rows are streamed.
  job.OnProgress = &io.OnProgress;
  job.Sender = &io;
  return StreamConvert(job, io.Params());
}

// Checks what it can before reading: arguments, the writer for OUT, and the rules for documents
// and page edits. Then it tries the row stream, and failing that loads the whole picture, changes
// it and saves it. Usage errors return 2, failures on files 1.
int RunConvert(int argc, char** argv) {
  TConvertArgs args;
  std::string problem;
  if (!ParseConvertArgs(argc, argv, &args, &problem)) return Usage(problem.c_str());

  const bool toStandardOutput = args.out == kStandardStream;
  // With "--as png" this is ".png". It serves twice: "-.png" finds the writer's row below, and the
  // temporary output file gets the suffix so that SaveToFile picks that format.
  const std::string outSuffix = toStandardOutput ? "." + args.outFormat : std::string();
  const TIEFormatRow* outRow = FormatRowOfName(toStandardOutput ? "-" + outSuffix : args.out);
  if (!outRow || !outRow->Write) {
    // For standard output the format came from an option, so a bad one is wrong usage; for a named
    // file it counts as a failure of that file.
    if (toStandardOutput) return Usage(("no writer for the format \"" + args.outFormat + "\"").c_str());
    Fail(args.out, "no writer for this file type");
    return kExitFailure;
  }
  if (args.allPages) {
    if (outRow->FileType != ioPDF && outRow->FileType != ioPS) return Usage("--all-pages writes .pdf or .ps documents");
    return ConvertAllPages(args, outRow->FileType);
  }
  if (args.pageEdit != TPageEdit::None && outRow->FileType != ioTIFF)
    return Usage("--insert-page and --replace-page edit a TIFF file (.tif, .tiff, ...)");
  TPictureIO io;
  TIOParamsVals& params = io.Params();
  // Options that steer the reader go in before the read; afterwards they are set again
  // so the user's write options win over what the reader found.
  if (!ApplySets(params, args, &problem)) return Usage(problem.c_str());
  std::optional<TScratchFile> inSpool;  // made only for standard input
  // Stays 0 for a named file, which tells LoadPage to go by the name.
  int contentType = 0;
  if (args.in == kStandardStream) {
    inSpool.emplace("");
    if (!inSpool->Made() || !SpoolStandardInput(*inSpool, &problem)) {
      Fail(args.in, inSpool->Made() ? problem : inSpool->Problem());
      return kExitFailure;
    }
    contentType = io.DetectFileFormat(inSpool->Name(), false);
    if (contentType == 0) {
      Fail(args.in, "unknown file type");
      return kExitFailure;
    }
  }
  // Created after standard input has been taken in, so waiting for a slow pipe does not count
  // towards the bar's delay.
  TProgressBar bar(io);
  // Row streaming: a conversion that changes no pixel passes rows from reader to writer.
  if (TryStreamConvert(io, args, toStandardOutput)) {
    bar.Done();
    return 0;
  }
  if (!LoadPage(io, args.in, args.hasIndex ? args.index : -1, inSpool ? inSpool->Name() : std::string(), contentType)) return kExitFailure;
  // Turning comes before the effects, so they work on the upright picture.
  if (args.autoOrient) OrientUpright(io.Bitmap(), params);
  ApplyEffects(args.effects, io.Bitmap(), params);
  // The read may have replaced these values. The result is ignored because the same pairs were
  // accepted before the read.
  ApplySets(params, args, &problem);
  bar.Phase("writing");
  std::optional<TScratchFile> outSpool;  // made only for standard output
  if (toStandardOutput) outSpool.emplace(outSuffix);
  if (outSpool && !outSpool->Made()) {
    Fail(args.out, outSpool->Problem());
    return kExitFailure;
  }
  try {
    if (toStandardOutput) {
      io.SaveToFile(outSpool->Name());
    } else if (args.pageEdit == TPageEdit::None) {
      io.SaveToFile(args.out);
    } else {
      // Set after the last ApplySets, so the page option wins over a --set of the same field.
      params.TiffImageIndex = args.page;
      if (args.pageEdit == TPageEdit::Insert) io.InsertToFileTIFF(args.out);
      else io.ReplaceInFileTIFF(args.out);
    }
  } catch (const std::exception& e) {
    Fail(args.out, std::string("write failed: ") + e.what());
    return kExitFailure;
  }
  // Saving reports failure in two ways, by exception and by Aborting; this catches the second.
  if (io.Aborting) {
    Fail(args.out, "write failed as " + FormatName(outRow->FileType) + WithReason(io));
    return kExitFailure;
  }
  // The bar is erased before any picture bytes go to standard output, so the two do not mix when
  // both streams share a terminal.
  bar.Done();
  // Runs after a save that succeeded, so a failed write sends no part of a picture down the pipe.
  if (outSpool && !CopyToStandardOutput(*outSpool, &problem)) {
    Fail(args.out, problem);
    return kExitFailure;
  }
  return 0;
}

// Every format: a name to give --format, whether it is read and written, its extensions
// and its description.
int RunFormats(int argc, char** argv) {
  // Main passes on what follows the command name, so argv[0] here is the first extra argument and
  // not the program.
  if (argc > 0) return Usage(("formats takes no arguments, got " + std::string(argv[0])).c_str());
  std::printf("%-6s %-3s %-28s %s\n", "name", "r/w", "extensions", "description");
  for (const TIEFormatRow* row : FormatRows()) {
    if (!row->InFormatTable()) continue;
    std::string extensions = row->Extensions;
    if (!row->MoreExtensions.empty()) extensions += ";" + row->MoreExtensions;
    // The first extension doubles as the format's name: "TIF;TIFF" is listed as "tif".
    std::string lower = extensions.substr(0, extensions.find(';'));
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : extensions) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The two places are independent: "r-" is a format that is read but not written, "-w" one that
    // is written but not read.
    const std::string access = std::string(Readable(row) ? "r" : "-") + (row->Write ? "w" : "-");
    std::printf("%-6s %-3s %-28s %s\n", lower.c_str(), access.c_str(), extensions.c_str(), row->Description.c_str());
  }
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  // No command at all prints the whole help to standard error and returns 2. Past this line argc
  // is at least 2, which keeps the argc - 2 below from going negative.
  if (argc < 2) return Usage(nullptr);
  const std::string command = argv[1];
  if (command == "--version" || command == "-V") {
    std::printf("velmora-cli %s\n", kVelmoraVersion);
    return 0;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    // Words after the command name are ignored. Help that was asked for goes to standard output
    // with status 0, unlike the help Usage prints.
    if (argc > 2) {
      const TCommandHelp* help = FindHelp(argv[2]);
      if (!help) return Usage(("no command " + std::string(argv[2])).c_str());
      std::fputs(HelpText(*help).c_str(), stdout);
      return 0;
    }
    std::fputs(AllHelp().c_str(), stdout);
    return 0;
  }
  // An unknown command finds no help entry, so even with --help it goes on to the error at the
  // end.
  if (const TCommandHelp* help = FindHelp(command); help && AsksForHelp(argc - 2, argv + 2)) {
    std::fputs(HelpText(*help).c_str(), stdout);
    return 0;
  }
  if (command == "info") return RunInfo(argc - 2, argv + 2);
  if (command == "convert") return RunConvert(argc - 2, argv + 2);
  if (command == "formats") return RunFormats(argc - 2, argv + 2);
  if (command == "batch") return RunBatch(argc - 2, argv + 2);  // batch conversion
  if (command == "thumbnail") {
    std::string problem;
    const int status = RunThumbnail(argc - 2, argv + 2, &problem);
    // The text decides, not the number: with a problem set, Usage prints it and supplies the
    // status; without one, RunThumbnail's own 0 or 1 is returned.
    return problem.empty() ? status : Usage(problem.c_str());
  }
  return Usage(("unknown command " + command).c_str());
}

}  // namespace velmora::cli

int main(int argc, char** argv) { return velmora::cli::Main(argc, argv); }
