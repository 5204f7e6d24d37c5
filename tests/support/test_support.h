// Helpers shared by the engine tests: test data, temporary folders, independent tools
// as oracles, RGBA comparison, and streams that trickle or fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "raster/iebitmap.h"
#include "imageio/iestream.h"

namespace velmora::test {

std::filesystem::path TestDataDir();  // ../shared/testdata
std::filesystem::path SourceDir();

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One row of testdata/index.tsv: path, format, status, description, reference.
// `reference` is the column as written (alternatives separated by ';').
struct TestDataRow {
  std::string path, format, status, description, reference;
};
// The rows of one format, in file order (the header row never matches a format).
std::vector<TestDataRow> TestDataRows(const std::string& format);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Runs a shell command (arguments must already be quoted with Quote); returns the exit
// status, standard output in *out when given.
int RunCommand(const std::string& command, std::string* out = nullptr);
std::string Quote(const std::string& text);
bool HaveTool(const std::string& name);  // on PATH
// Several tags of one file in one exiftool run (it is slow to start): tag -> value, only
// the tags it found.
std::map<std::string, std::string> Exiftool(const std::string& file, const std::vector<std::string>& tags);

// 8-bit RGBA picture used to compare decodes across tools.
struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // width * height * 4, rows top to bottom
  uint8_t* At(int x, int y) { return &px[(size_t(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &px[(size_t(y) * width + x) * 4]; }
};

// Our raster (any kind, alpha plane when present, else opaque) as RGBA.
Rgba ToRgba(TIEBitmap& image);
// Reads a PAM/PPM/PGM/PBM file (any maxval <= 65535, scaled to 8 bits) into RGBA.
bool ReadNetpbm(const std::filesystem::path& path, Rgba* out);
// Decodes any file with ImageMagick (`convert 'file[index]'`) into RGBA. False when
// ImageMagick fails.
bool DecodeWithImageMagick(const std::filesystem::path& path, Rgba* out, int index = 0);
bool WritePam(const std::filesystem::path& path, const Rgba& image);

struct RgbaDiff {
  bool sameSize = false;
  int64_t differing = 0;     // pixels with any channel different
  int maxDelta = 0;          // largest channel difference
  double meanAbs = 0;        // mean absolute channel difference
  int firstX = -1, firstY = -1;
  std::string Describe() const;
};
// Compares RGB and (when compareAlpha) alpha. Pixels fully transparent in both are
// equal whatever their colour when ignoreColorUnderZeroAlpha.
RgbaDiff CompareRgba(const Rgba& a, const Rgba& b, bool compareAlpha = true,
                     bool ignoreColorUnderZeroAlpha = true);

// Deterministic pictures for writer tests: a document-like bilevel page (white, with
// black word blocks, a diagonal and a rule) and a smooth 24-bit colour gradient.
void MakeDocumentPage(TIEBitmap& image, int width, int height);
void MakeColourGradient(TIEBitmap& image, int width, int height);

// Memory stream that hands out at most `chunk` bytes per Read call.
class TrickleStream : public TIEMemoryStream {
 public:
  TrickleStream(std::vector<uint8_t> data, int64_t chunk) : TIEMemoryStream(std::move(data)), chunk_(chunk) {}
  int64_t Read(void* buffer, int64_t count) override {
    return TIEMemoryStream::Read(buffer, count < chunk_ ? count : chunk_);
  }

 private:
  int64_t chunk_;
};

// Memory stream that accepts only the first `limit` bytes written, then writes nothing.
class FailingStream : public TIEMemoryStream {
 public:
  explicit FailingStream(int64_t limit) : limit_(limit) {}
  int64_t Write(const void* buffer, int64_t count) override;

 private:
  int64_t limit_;
  int64_t written_ = 0;
};

}  // namespace velmora::test
