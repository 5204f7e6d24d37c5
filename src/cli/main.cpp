// velmora-cli: the engine without windows, for scripts and for checking the engine
// against other tools.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_batch.h"
#include "cli/cli_effects.h"
#include "cli/cli_fields.h"
#include "imageio/pictureio.h"

namespace velmora::cli {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: velmora-cli info [--json] FILE...\n"
    "       velmora-cli convert [--index N | --all-pages] [--insert-page N | --replace-page N]\n"
    "                           [--min-file-size BYTES] [--set Field=Value]... [--effect NAME]...\n"
    "                           IN OUT\n"
    "  --all-pages      every page of a TIFF or frame of a GIF into one .pdf or .ps document\n"
    "  --insert-page    the picture becomes page N (from 0) of the TIFF file OUT, which keeps\n"
    "                   its other pages; N at or past the page count adds it after the last\n"
    "  --replace-page   the picture takes the place of page N (from 0) of the TIFF file OUT\n"
    "  --min-file-size  pictures larger than this many bytes are kept in a temporary file\n"
    "  --effect         changes the picture between reading and writing (names below)\n"
    // batch conversion
    "       velmora-cli batch --format FORMAT [--ext .EXT] --out DIR [--jobs N]\n"
    "                         [--set Field=Value]... [--effect NAME]... [--overwrite] FILE...\n";

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "velmora-cli: %s\n", problem);
  std::fputs(kUsage, stderr);
  std::fputs(EffectHelp().c_str(), stderr);
  return kExitUsage;
}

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
  TIEFileStream probe(file, TIEFileStream::Mode::Read);
}

// The type a file is read as: its extension's, else what its content says.
int TypeForInfo(TPictureIO& io, const std::string& file) {
  if (const TIEFormatRow* row = FormatRowOfName(file); Readable(row) && row->Kind != ieVideo)
    return row->FileType;
  return io.DetectFileFormat(file, false);
}

struct TInfoLine {
  std::string Key;
  TInfoValue Value;
};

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
  if (const int frames = FrameCountOf(p); frames >= 0) lines.push_back({"frames", num(frames)});
  for (const TInfoField* field : InfoFieldsFor(p.FileType))
    if (!field->Shown || field->Shown(p)) lines.push_back({field->Name, field->Get(p)});
  return lines;
}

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
    for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; pos += 3)
      text.replace(pos, 1, "\n  ");  // continuation lines of comments stay indented
    std::printf("%s: %s\n", line.Key.c_str(), text.c_str());
  }
  std::printf("\n");
}

bool InfoOne(const std::string& file, bool json) {
  try {
    CheckReadable(file);
  } catch (const EIEException& e) {
    Fail(file, e.what());
    return false;
  }
  TPictureIO io;
  const int type = TypeForInfo(io, file);
  if (type == 0) {
    Fail(file, "unknown file type");
    return false;
  }
  if (type == ioAVI) {
    // Video files have no header reader: opening gives the frame count, the first
    // frame the size and depth.
    if (io.OpenVideoFile(file) <= 0) {
      Fail(file, "cannot be read as a video file" + WithReason(io));
      return false;
    }
    io.LoadVideoFrame(0);
    io.CloseVideoFile();
    io.Params().FileType = ioAVI;
  } else {
    io.ParamsFromFileFormat(file, type);
  }
  if (io.Aborting) {
    Fail(file, "cannot read the header as " + FormatName(type) + WithReason(io));
    return false;
  }
  PrintInfo(InfoLines(file, io.Params()), json);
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
  for (const std::string& file : files) allGood = InfoOne(file, json) && allGood;
  return allGood ? 0 : kExitFailure;
}

enum class TPageEdit { None, Insert, Replace };

struct TConvertArgs {
  bool allPages = false;
  TPageEdit pageEdit = TPageEdit::None;
  int page = 0;  // of --insert-page / --replace-page
  bool hasIndex = false;
  int index = 0;
  std::vector<std::pair<std::string, std::string>> sets;
  TEffectList effects;
  std::vector<std::string> files;
  std::string in, out;
};

bool ParseConvertArgs(int argc, char** argv, TConvertArgs* args, std::string* problem) {
  std::vector<std::string>& files = args->files;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--all-pages") {
      args->allPages = true;
    } else if (arg == "--effect") {
      if (i + 1 >= argc) return *problem = arg + " needs a value", false;
      if (!AddEffect(argv[++i], &args->effects, problem)) return false;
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
        if (value.empty() || *end != '\0' || v < 0 || v > 1000000)
          return *problem = "bad " + arg + " \"" + value + "\"", false;
        if (arg == "--index") {
          args->hasIndex = true;
          args->index = int(v);
        } else {
          if (args->pageEdit != TPageEdit::None) return *problem = "--insert-page and --replace-page exclude each other", false;
          args->pageEdit = arg == "--insert-page" ? TPageEdit::Insert : TPageEdit::Replace;
          args->page = int(v);
        }
      } else {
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
  if (args->allPages && args->hasIndex) return *problem = "--all-pages and --index exclude each other", false;
  if (args->allPages && args->pageEdit != TPageEdit::None)
    return *problem = "--all-pages writes a document, not a page of a TIFF file", false;
  args->in = files[0];
  args->out = files[1];
  return true;
}

bool ApplySets(TIOParamsVals& params, const TConvertArgs& args, std::string* error) {
  for (const auto& [name, value] : args.sets)
    if (!SetField(params, name, value, error)) return false;
  return true;
}

// Why a read gave no picture, in the words a user can act on: "cannot be read as FORMAT:
// REASON" when a reader tried.
std::string ReadFailure(const TPictureIO& io, const std::string& in) {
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
bool LoadPage(TPictureIO& io, const std::string& in, int index) {
  TIOParamsVals& params = io.Params();
  if (index >= 0) {
    params.GifImageIndex = params.TiffImageIndex = index;
    params.IcoImageIndex = params.CurImageIndex = index;
  }
  try {
    io.LoadFromFile(in);
  } catch (const EFOpenError& e) {
    Fail(in, e.what());
    return false;
  } catch (const std::exception& e) {
    Fail(in, ReadFailure(io, in));
    return false;
  }
  if (io.Aborting) {
    const std::string page = index > 0 ? " (page " + std::to_string(index + 1) + ")" : std::string();
    Fail(in, ReadFailure(io, in) + page);
    return false;
  }
  return true;
}

// Every page of a multi-page TIFF, or every frame of a GIF, as the pages of one document.
int ConvertAllPages(const TConvertArgs& args, int outType) {
  TPictureIO io;
  std::string problem;
  if (!ApplySets(io.Params(), args, &problem)) return Usage(problem.c_str());
  const bool pdf = outType == ioPDF;
  try {
    if (pdf) io.CreatePDFFile(args.out);
    else io.CreatePSFile(args.out);
    int pages = 1;
    for (int page = 0; page < pages; ++page) {
      if (!LoadPage(io, args.in, page)) return kExitFailure;
      ApplyEffects(args.effects, io.Bitmap(), io.Params());
      const TIOParamsVals& p = io.Params();
      if (page == 0) pages = p.FileType == ioTIFF ? std::max(1, p.TiffImageCount)
                             : p.FileType == ioGIF ? std::max(1, p.GifImageCount) : 1;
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
  if (io.Aborting) {
    Fail(args.out, "write failed as " + FormatName(outType) + WithReason(io));
    return kExitFailure;
  }
  return 0;
}

int RunConvert(int argc, char** argv) {
  TConvertArgs args;
  std::string problem;
  if (!ParseConvertArgs(argc, argv, &args, &problem)) return Usage(problem.c_str());

  const TIEFormatRow* outRow = FormatRowOfName(args.out);
  if (!outRow || !outRow->Write) {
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
  if (!LoadPage(io, args.in, args.hasIndex ? args.index : -1)) return kExitFailure;
  ApplyEffects(args.effects, io.Bitmap(), params);
  ApplySets(params, args, &problem);
  try {
    if (args.pageEdit == TPageEdit::None) {
      io.SaveToFile(args.out);
    } else {
      params.TiffImageIndex = args.page;
      if (args.pageEdit == TPageEdit::Insert) io.InsertToFileTIFF(args.out);
      else io.ReplaceInFileTIFF(args.out);
    }
  } catch (const std::exception& e) {
    Fail(args.out, std::string("write failed: ") + e.what());
    return kExitFailure;
  }
  if (io.Aborting) {
    Fail(args.out, "write failed as " + FormatName(outRow->FileType) + WithReason(io));
    return kExitFailure;
  }
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  const std::string command = argv[1];
  if (command == "info") return RunInfo(argc - 2, argv + 2);
  if (command == "convert") return RunConvert(argc - 2, argv + 2);
  if (command == "batch") return RunBatch(argc - 2, argv + 2);  // batch conversion
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    std::fputs(EffectHelp().c_str(), stdout);
    return 0;
  }
  return Usage(("unknown command " + command).c_str());
}

}  // namespace velmora::cli

int main(int argc, char** argv) { return velmora::cli::Main(argc, argv); }
