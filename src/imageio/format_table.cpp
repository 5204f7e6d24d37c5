// The process-wide table of known picture formats: the built-in rows say which formats
// exist and what they can do; registered rows carry real operations.
#include <algorithm>
#include <cctype>

#include "imageio/lzw_hooks.h"
#include "imageio/pictureio.h"

namespace velmora {

namespace {

// Descriptions and extension lists are short texts of at most this many characters.
constexpr size_t kShortTextMax = 80;

struct TBuiltinRow {
  int FileType;
  const char* FullName;
  const char* Extensions;
  uint16_t DialogPage;
  bool CanRead;
  bool CanWrite;
};

constexpr TBuiltinRow kBuiltinRows[] = {
    {ioTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F", 8, true, true},
    {ioGIF, "CompuServe Bitmap", "GIF", 16, true, true},
    {ioJPEG, "JPEG Bitmap", "JPG;JPEG;JPE", 4, true, true},
    {ioPCX, "PaintBrush", "PCX", 64, true, true},
    {ioBMP, "Windows Bitmap", "BMP;DIB;RLE", 32, true, true},
    {ioICO, "Windows Icon", "ICO", 0, true, true},
    {ioCUR, "Windows Cursor", "CUR", 0, true, false},
    {ioPNG, "Portable Network Graphics", "PNG", 128, true, true},
    {ioWMF, "Windows Metafile", "WMF", 0, true, false},
    {ioEMF, "Enhanced Windows Metafile", "EMF", 0, true, false},
    {ioTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", 256, true, true},
    {ioPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", 0, true, true},
    {ioWBMP, "Wireless Bitmap", "WBMP", 0, true, true},
    {ioJP2, "JPEG2000", "JP2", 512, true, true},
    {ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", 512, true, true},
    {ioPS, "PostScript Level 2", "PS;EPS", 0, false, true},
    {ioPDF, "Adobe PDF", "PDF", 0, false, true},
};

std::string UpperCase(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> SplitExtensions(const std::string& list) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(';', start), list.size());
    if (end > start) parts.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<TIEFileFormatInfo> BuildTable() {
  std::vector<TIEFileFormatInfo> table;
  table.reserve(std::size(kBuiltinRows) + 4);
  for (const TBuiltinRow& row : kBuiltinRows) {
    TIEFileFormatInfo info;
    info.FileType = row.FileType;
    info.FullName = row.FullName;
    info.Extensions = row.Extensions;
    info.DialogPage = row.DialogPage;
    info.CanRead = row.CanRead;
    info.CanWrite = row.CanWrite;
    table.push_back(std::move(info));
  }
  return table;
}

void ApplyGifHooks(std::vector<TIEFileFormatInfo>& table) {
  const TIELzwHooks& hooks = DefaultLzwHooks();
  for (TIEFileFormatInfo& info : table) {
    if (info.FileType != ioGIF || info.ReadFunction || info.WriteFunction) continue;
    info.CanRead = hooks.GifDecode != nullptr;
    info.CanWrite = hooks.GifEncode != nullptr;
    break;
  }
}

// Built on first use, so a program that never touches it pays nothing at start-up.
std::vector<TIEFileFormatInfo>& Table() {
  static std::vector<TIEFileFormatInfo> table = [] {
    std::vector<TIEFileFormatInfo> t = BuildTable();
    ApplyGifHooks(t);
    return t;
  }();
  return table;
}

}  // namespace

const std::vector<TIEFileFormatInfo>& FileFormats() { return Table(); }

void RegisterFileFormat(const TIEFileFormatInfo& record) {
  TIEFileFormatInfo info = record;
  info.FullName = info.FullName.substr(0, kShortTextMax);
  info.Extensions = UpperCase(info.Extensions.substr(0, kShortTextMax));
  // A registered row can do exactly what its operations can.
  info.CanRead = info.ReadFunction != nullptr;
  info.CanWrite = info.WriteFunction != nullptr;
  Table().push_back(std::move(info));
}

const TIEFileFormatInfo* FindFormatByType(int fileType) {
  for (const TIEFileFormatInfo& info : Table())
    if (info.FileType == fileType) return &info;
  return nullptr;
}

const TIEFileFormatInfo* FindFormatByExtension(const std::string& extension) {
  const std::string wanted = UpperCase(extension);
  if (wanted.empty()) return nullptr;
  for (const TIEFileFormatInfo& info : Table()) {
    for (const std::string& ext : SplitExtensions(info.Extensions))
      if (ext == wanted) return &info;
  }
  return nullptr;
}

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

void RefreshFormatTable() { ApplyGifHooks(Table()); }

}  // namespace velmora
