// The format rows of formats.def made real, the process-wide format table derived from
// them, and the lookups every entry point uses. The only place that names the codecs.
#include <algorithm>
#include <cctype>
#include <deque>

#include "codecs/bmp/bmp_codec.h"
#include "codecs/gif/giffilter.h"
#include "codecs/heif/heif_codec.h"
#include "codecs/ico/ico_codec.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/jxl/jxl_codec.h"
#include "codecs/lzw/giflzw.h"
#include "codecs/lzw/tiflzw.h"
#include "codecs/pcx/pcx_codec.h"
#include "codecs/pdf/pdf_writer.h"
#include "codecs/png/png_codec.h"
#include "codecs/pnm/pnm_codec.h"
#include "codecs/ps/ps_writer.h"
#include "codecs/raw/raw_codec.h"
#include "codecs/tga/tga_codec.h"
#include "codecs/tiff/tiffilt.h"
#include "codecs/wbmp/wbmp_codec.h"
#include "codecs/webp/webp_codec.h"
#include "imageio/codec_api.h"
#include "imageio/lzw_hooks.h"
#include "imageio/pictureio.h"
#include "imageio/signatures.h"

namespace velmora {

namespace {

// Descriptions and extension lists are short texts of at most this many characters.
constexpr size_t kShortTextMax = 80;

// JPEG looks for its header on every stream read; PCX and TIFF only with StreamHeaders.
// A PCX block whose writer failed is left unmarked.
constexpr TIEBlockHeaderRule kJfifBlock{"JFIF", ieBlockOptional, true};
// With Read as ieBlockPcx and MarkFailedWrites false, this rule differs from its two neighbours in
// both flags.
constexpr TIEBlockHeaderRule kPcxBlock{"PCX2", ieBlockPcx, false};
constexpr TIEBlockHeaderRule kTiffBlock{"TIFF", ieBlockRequired, true};

// PNG composes its transparency over the component's background and reports the file's
// bKGD colour; GIF reports its transparent colour, else its screen background.
constexpr TIEBackgroundRule kPngBackground{
    [](TIOParamsVals& p, TIEBgr background) { p.PngBackground = background; },
    [](const TIOParamsVals& p) { return p.PngBackground; }};
// A null BeforeRead means nothing is carried from the component into the parameters ahead of a GIF
// read. Whoever applies a rule has to test that pointer before calling it.
constexpr TIEBackgroundRule kGifBackground{
    nullptr,
    [](const TIOParamsVals& p) { return p.GifTransparent ? p.GifTransparentColor : p.GifBackground; }};

// Takes one argument per column, in the column order of the VELMORA_FORMAT macro, so a new column
// has to be added at the same place in both. Registered is left at its default of false, which is
// what marks a row as built in.
TIEFormatRow MakeRow(const char* id, int type, const char* description, const char* extensions,
                     const char* moreExtensions, uint16_t dialogPage, TIEFormatKind kind,
                     TIEFormatReader read, TIEFormatWriter write, TIEWriterInput input,
                     const TIEBlockHeaderRule* block, const TIEBackgroundRule* background,
                     const char* openDialogCaption, int listPlace, std::vector<TIEDetectStep> detect) {
  TIEFormatRow row;
  row.FileType = type;
  row.Id = id;
  row.Description = description;
  row.Extensions = extensions;
  row.MoreExtensions = moreExtensions;
  row.DialogPage = dialogPage;
  row.Kind = kind;
  row.Read = read;
  row.Write = write;
  row.WriterInput = input;
  row.BlockHeader = block;
  row.Background = background;
  row.OpenDialogCaption = openDialogCaption;
  row.ListPlace = listPlace;
  row.Detect = std::move(detect);
  return row;
}

// Expands formats.def into rows, one MakeRow call for each VELMORA_FORMAT entry, in the order of
// that file. Whatever follows ListPlace in an entry lands between braces, so zero, one or several
// IE_DETECT steps become the detect vector.
const std::deque<TIEFormatRow>& BuiltinRows() {
  // The container is const and lives until the program ends, so the pointers Formats() takes to
  // its rows stay good.
  static const std::deque<TIEFormatRow> rows = {
#define IE_DETECT(step, test) TIEDetectStep{step, test}
#define VELMORA_FORMAT(Id, Type, Description, Extensions, MoreExtensions, DialogPage, Kind, Read, \
                       Write, WriterInput, BlockHeader, Background, OpenDialogCaption,            \
                       ListPlace, ...)                                                            \
  MakeRow(#Id, Type, Description, Extensions, MoreExtensions, DialogPage, Kind, Read, Write,      \
          WriterInput, BlockHeader, Background, OpenDialogCaption, ListPlace, {__VA_ARGS__}),
#include "imageio/formats.def"
#undef VELMORA_FORMAT
#undef IE_DETECT
  };
  return rows;
}

std::string UpperCase(std::string text) {
  // The cast matters: toupper has undefined behaviour for a negative char, which a byte above 127
  // can be.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Cuts a semicolon-separated list into its parts and drops empty ones: "JPG;;JPEG;" gives "JPG"
// and "JPEG", and an empty list gives none. Letter case is left alone.
std::vector<std::string> SplitExtensions(const std::string& list) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= list.size()) {
    // Without a further semicolon find returns npos, which min turns into the list's length. The
    // last part is then taken whole and start moves past the end, which stops the loop.
    const size_t end = std::min(list.find(';', start), list.size());
    if (end > start) parts.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Leaves ReadFunction and WriteFunction unset; ApplyGifHooks relies on that to tell a built-in row
// from a registered one. A metafile row counts as readable even when its Read is null.
TIEFileFormatInfo TableRowOf(const TIEFormatRow& row) {
  TIEFileFormatInfo info;
  info.FileType = row.FileType;
  info.FullName = row.Description;
  info.Extensions = row.Extensions;
  info.DialogPage = row.DialogPage;
  // Built-in rows only say what can be done; their codecs are reached through the rows.
  info.CanRead = row.Read != nullptr || row.Kind == ieMetafile;
  info.CanWrite = row.Write != nullptr;
  return info;
}

// The rows and the format table, kept side by side: registering adds to both.
struct TFormats {
  std::deque<TIEFormatRow> registered;  // a deque: rows keep their address
  // Points into BuiltinRows() and into registered, so neither may drop or move a row.
  std::vector<const TIEFormatRow*> rows;
  // Rows of kind ieVideo are left out here, so an index into rows is not an index into table.
  std::vector<TIEFileFormatInfo> table;
};

// Sets what the built-in GIF row can do from the LZW coders now installed: no decoder means no
// reading, no encoder no writing. Only the table's flags change; the Read and Write pointers that
// FindCodec looks at stay as they are.
void ApplyGifHooks(std::vector<TIEFileFormatInfo>& table) {
  const TIELzwHooks& hooks = DefaultLzwHooks();
  for (TIEFileFormatInfo& info : table) {
    // A GIF format registered with its own functions does not depend on the hooks and keeps its
    // flags.
    if (info.FileType != ioGIF || info.ReadFunction || info.WriteFunction) continue;
    info.CanRead = hooks.GifDecode != nullptr;
    info.CanWrite = hooks.GifEncode != nullptr;
    break;
  }
}

// Built on first use, so a program that never touches it pays nothing at start-up.
TFormats& Formats() {
  // The language guarantees that one thread runs this initialiser while others wait.
  // DefaultLzwHooks, called from inside it, must therefore not come back to Formats(). Later
  // changes to the lists take no lock.
  static TFormats formats = [] {
    TFormats f;
    for (const TIEFormatRow& row : BuiltinRows()) {
      f.rows.push_back(&row);
      if (row.InFormatTable()) f.table.push_back(TableRowOf(row));
    }
    ApplyGifHooks(f.table);
    return f;
  }();
  return formats;
}

// Appends one "*.ext" pattern for each listed extension; those in MoreExtensions are not shown to
// the user.
void AppendPatterns(std::string& out, const TIEFormatRow& row, const char* separator, bool upper) {
  for (const std::string& ext : SplitExtensions(row.Extensions)) {
    // No separator is due at the start of the text or straight after a '|', which already divides
    // caption from patterns.
    if (!out.empty() && out.back() != '|') out += separator;
    out += "*." + (upper ? ext : LowerCase(ext));
  }
}

}  // namespace

// Only the argument is upper-cased, so both lists must be held in capitals: "Jpg" matches "JPG",
// but an entry written "jpg" would never match.
bool TIEFormatRow::HasExtension(const std::string& extension) const {
  const std::string wanted = UpperCase(extension);
  if (wanted.empty()) return false;
  for (const std::string* list : {&Extensions, &MoreExtensions})
    for (const std::string& ext : SplitExtensions(*list))
      if (ext == wanted) return true;
  return false;
}

const std::vector<const TIEFormatRow*>& FormatRows() { return Formats().rows; }

// The first match wins, and built-in rows come first, so a registered row reusing a built-in type
// number is not found this way.
const TIEFormatRow* FindFormatRow(int fileType) {
  for (const TIEFormatRow* row : FormatRows())
    if (row->FileType == fileType) return row;
  return nullptr;
}

// Searches video rows and MoreExtensions too, which FindFormatByExtension does not. Among rows
// sharing an extension the earliest is returned.
const TIEFormatRow* FormatRowOfName(const std::string& fileName) {
  const std::string ext = FileExtension(fileName);
  if (ext.empty()) return nullptr;
  for (const TIEFormatRow* row : FormatRows())
    if (row->HasExtension(ext)) return row;
  return nullptr;
}

const TIEFormatRow* ReadingRowOfFile(const std::string& fileName) {
  const TIEFormatRow* row = FormatRowOfName(fileName);
  // Only names that lead to the TIFF row cost an extra opening of the file; all others are settled
  // by name alone.
  if (!row || row->FileType != ioTIFF) return row;
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
    if (IsCameraRaw(stream)) return FindFormatRow(ioRAW);
  } catch (...) {
    // gone or unreadable: the reader by the name reports it
  }
  return row;
}

// A row with neither function, such as one rendered by other means, gives null here although
// FindFormatRow finds it.
const TIEFormatRow* FindCodec(int fileType) {
  const TIEFormatRow* row = FindFormatRow(fileType);
  return row && (row->Read || row->Write) ? row : nullptr;
}

std::string FileExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  // A dot before the last slash belongs to a directory: "a.b/c" gives an empty text. "x.tar.gz"
  // gives "gz", ".bmp" gives "bmp" and "pic." gives an empty text.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return fileName.substr(dot + 1);
}

// Rows with ListPlace 0 are left out, and that includes registered ones, since registering never
// sets a place.
std::string ShellListFilter() {
  std::vector<const TIEFormatRow*> listed;
  for (const TIEFormatRow* row : FormatRows())
    if (row->ListPlace > 0) listed.push_back(row);
  // The sort is stable, so rows with the same place keep their table order.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const TIEFormatRow* a, const TIEFormatRow* b) { return a->ListPlace < b->ListPlace; });
  std::string filter;
  for (const TIEFormatRow* row : listed)
    for (const std::string& ext : SplitExtensions(row->Extensions)) filter += "*." + ext + ";";
  return filter;
}

// Collects each captioned row's patterns twice: in one joint list for the first entry, and in an
// entry of its own. Registered rows have no caption and so do not appear.
std::string OpenDialogFilter() {
  std::string all, entries;
  for (const TIEFormatRow* row : FormatRows()) {
    if (!row->OpenDialogCaption) continue;
    AppendPatterns(all, *row, ";", false);
    std::string patterns;
    AppendPatterns(patterns, *row, ";", false);
    // Each entry brings its own leading '|', so two rows listing "BMP;DIB" and "PCX" end as
    // "|caption|*.bmp;*.dib|caption|*.pcx" behind the joint "*.bmp;*.dib;*.pcx".
    entries += "|" + std::string(row->OpenDialogCaption) + "|" + patterns;
  }
  return "Все известные форматы |" + all + entries;
}

// --- the format table's operations ----------------------------------------------------

const std::vector<TIEFileFormatInfo>& FileFormats() { return Formats().table; }

// Adds one format to both lists without looking for duplicates. Growing the table may move its
// records, so pointers from FindFormatByType or FindFormatByExtension must not be kept across this
// call; row pointers stay valid.
void RegisterFileFormat(const TIEFileFormatInfo& record) {
  TFormats& f = Formats();
  TIEFileFormatInfo info = record;
  info.FullName = info.FullName.substr(0, kShortTextMax);
  info.Extensions = UpperCase(info.Extensions.substr(0, kShortTextMax));
  // A registered row can do exactly what its operations can.
  info.CanRead = info.ReadFunction != nullptr;
  info.CanWrite = info.WriteFunction != nullptr;

  TIEFormatRow row;
  row.FileType = info.FileType;
  // The first extension serves as the short name: "ABC;ABD" gives "ABC". With a single extension
  // find returns npos and substr takes it whole.
  row.Id = info.Extensions.substr(0, info.Extensions.find(';'));
  row.Description = info.FullName;
  row.Extensions = info.Extensions;
  row.DialogPage = info.DialogPage;
  row.Read = info.ReadFunction;
  // WriterInput keeps its default, so a registered writer is declared to take ie24Bgr or ie1Bit
  // pictures only.
  row.Write = info.WriteFunction;
  if (info.TryFunction) row.Detect.push_back({1, info.TryFunction});
  row.Registered = true;
  // The row must be in the deque before its address is taken on the next line.
  f.registered.push_back(std::move(row));
  f.rows.push_back(&f.registered.back());
  f.table.push_back(std::move(info));
}

const TIEFileFormatInfo* FindFormatByType(int fileType) {
  for (const TIEFileFormatInfo& info : FileFormats())
    if (info.FileType == fileType) return &info;
  return nullptr;
}

// Looks in the listed extensions only, and the table holds no video formats.
const TIEFileFormatInfo* FindFormatByExtension(const std::string& extension) {
  const std::string wanted = UpperCase(extension);
  if (wanted.empty()) return nullptr;
  for (const TIEFileFormatInfo& info : FileFormats()) {
    for (const std::string& ext : SplitExtensions(info.Extensions))
      if (ext == wanted) return &info;
  }
  return nullptr;
}

// Counts n from 0: for "JPG;JPEG" 1 gives "JPEG", while 2, a negative n or an unknown type gives
// an empty text.
std::string FormatExtension(int fileType, int n) {
  const TIEFileFormatInfo* info = FindFormatByType(fileType);
  if (!info || n < 0) return {};
  const std::vector<std::string> parts = SplitExtensions(info->Extensions);
  return size_t(n) < parts.size() ? parts[size_t(n)] : std::string();
}

int FormatExtensionCount(int fileType) {
  const TIEFileFormatInfo* info = FindFormatByType(fileType);
  return info ? int(SplitExtensions(info->Extensions).size()) : 0;
}

// To be called after the default LZW hooks change, as the GIF flags are otherwise worked out only
// once, when the table is built.
void RefreshFormatTable() { ApplyGifHooks(Formats().table); }

// The process-wide LZW coders the parameters record copies on reset.
TIELzwHooks BuiltinLzwHooks() {
  TIELzwHooks hooks;
  hooks.GifDecode = GifLzwDecode;
  hooks.GifEncode = GifLzwEncode;
  hooks.TiffDecode = TiffLzwDecoder;
  hooks.TiffEncode = TiffLzwEncoder;
  return hooks;
}

}  // namespace velmora
