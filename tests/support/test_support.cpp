/*
 * Gives tests their test data rows, scratch folders, shell tools and sample pictures, and turns
 * pictures of different origin into one form that can be compared. A raster goes through ToRgba,
 * while a file goes through ImageMagick, which writes a PAM into a scratch folder for ReadNetpbm
 * to parse. Both paths end in 8-bit RGBA, which CompareRgba measures pixel by pixel. External
 * programs run through RunCommand, which hands its text to a shell, so file names are wrapped by
 * Quote first.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

// Leaks inside system libraries, not ours to mend, that the leak checker of the sanitizer
// builds leaves out; everything else is still checked. SANE's test backend keeps
// allocations its sane_exit does not free; libx265 (libheif's HEVC encoder) keeps its
// global tables after the last encoder is freed. One definition for every test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\nleak:libx265.so\n"; }

namespace velmora::test {

namespace fs = std::filesystem;

fs::path TestDataDir() { return fs::path(VELMORA_TESTDATA_DIR); }

// An index file that cannot be opened gives no rows, the same result as a format without entries.
std::vector<TestDataRow> TestDataRows(const std::string& format) {
  std::ifstream in(TestDataDir() / "index.tsv");
  std::vector<TestDataRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream s(line);
    for (std::string col; std::getline(s, col, '\t');) cols.push_back(col);
    // Splitting drops an empty last column, since getline finds nothing after the final tab. Rows
    // need path, format and status; a missing description or reference becomes an empty string
    // through the resize below, which keeps cols[3] and cols[4] valid.
    if (cols.size() < 3 || cols[1] != format) continue;
    cols.resize(std::max<size_t>(cols.size(), 5));
    rows.push_back({cols[0], cols[1], cols[2], cols[3], cols[4]});
  }
  return rows;
}
fs::path SourceDir() { return fs::path(VELMORA_SOURCE_DIR); }

// The name joins the process id with a random number, so test programs running side by side rarely
// meet. create_directory returns false when the folder already exists, and only then is another
// number tried; other errors throw from the call itself.
TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    fs::path p = fs::temp_directory_path() / ("velmora-test-" + std::to_string(getpid()) + "-" +
                                              std::to_string(rd()));
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps remove_all from throwing out of a destructor; a folder that
  // cannot be removed is left behind silently.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// A file that cannot be opened yields an empty vector, just like an empty file.
std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. Empty text
// becomes '', which still counts as an argument.
std::string Quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Returns -1 when the pipe cannot be opened or the command was ended by a signal. The output is
// read to its end even when `out` is null, so a talkative command is not stopped by a full pipe
// before pclose waits for it. When popen fails, *out keeps its old content.
int RunCommand(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
  int status = pclose(p);
  if (out) *out = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) {
  return RunCommand("command -v " + Quote(name) + " >/dev/null 2>&1") == 0;
}

Rgba ToRgba(TIEBitmap& image) {
  Rgba out;
  out.width = image.Width();
  out.height = image.Height();
  // Filling with 255 makes alpha opaque from the start, so the loop below writes colour only. A
  // pixel kind without a case stays white.
  out.px.assign(size_t(out.width) * out.height * 4, 255);
  const TIEPixelKind kind = image.PixelKind();
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < out.width; ++x) {
      uint8_t* d = out.At(x, y);
      switch (kind) {
        case ie1Bit: {
          // The leftmost pixel is the highest bit: x = 10 tests 0x20 in row[1]. A set bit is
          // white.
          uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          d[0] = d[1] = d[2] = v;
          break;
        }
        case ie8Indexed: {
          TIEBgr c = image.Palette(row[x]);
          d[0] = c.r; d[1] = c.g; d[2] = c.b;
          break;
        }
        case ie8Gray: d[0] = d[1] = d[2] = row[x]; break;
        // Takes the high byte of a little-endian sample without rounding: 0x12FF becomes 0x12.
        case ie16Gray: d[0] = d[1] = d[2] = row[x * 2 + 1]; break;
        case ie24Bgr: d[0] = row[x * 3 + 2]; d[1] = row[x * 3 + 1]; d[2] = row[x * 3]; break;
        case ie32f: {
          float f;
          // memcpy reads the float without assuming that the row is aligned for it. Values outside
          // 0 to 1 are clamped, then rounded, so 0.5 gives 127.5 and ends as 128.
          std::memcpy(&f, row + x * 4, 4);
          long v = std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f);
          d[0] = d[1] = d[2] = uint8_t(v);
          break;
        }
        default: break;
      }
    }
  }
  if (image.HasAlphaChannel()) {
    TIEBitmap& a = image.AlphaChannel();
    // The alpha plane may be smaller than the picture; pixels beyond it keep the opaque 255.
    for (int y = 0; y < out.height && y < a.Height(); ++y) {
      const uint8_t* row = a.ScanLine(y);
      for (int x = 0; x < out.width && x < a.Width(); ++x) {
        uint8_t v = a.PixelKind() == ie1Bit ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : row[x];
        out.At(x, y)[3] = v;
      }
    }
  }
  return out;
}

namespace {

// Reads one header token of a PNM/PAM file, skipping comments.
bool Token(std::istream& in, std::string* tok) {
  tok->clear();
  int c;
  while ((c = in.get()) != EOF) {
    if (c == '#') {
      while ((c = in.get()) != EOF && c != '\n') {}
      continue;
    }
    if (!std::isspace(c)) break;
  }
  if (c == EOF) return false;
  do {
    tok->push_back(char(c));
    // The delimiter is only peeked at and stays in the stream. ReadNetpbm relies on this to skip
    // exactly one character between the header and binary pixels. A token that ends at the end of
    // the file still counts.
    c = in.peek();
    if (c == EOF || std::isspace(c) || c == '#') break;
    in.get();
  } while (true);
  return true;
}

}  // namespace

// Handles P1 to P6 and PAM (P7) in one loop: the header settles size, depth and maxval, then each
// sample is fetched according to the kind and scaled to 8 bits.
bool ReadNetpbm(const fs::path& path, Rgba* out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  if (!Token(in, &magic) || magic.size() != 2 || magic[0] != 'P') return false;
  int w = 0, h = 0, depth = 0;
  long maxval = 1;
  std::string tupl;
  const char kind = magic[1];
  if (kind == '7') {
    std::string t;
    // PAM headers are name and value pairs in any order. Unknown names are skipped with their
    // value, and a missing WIDTH, HEIGHT or DEPTH stays 0 and is refused by the range check.
    while (Token(in, &t) && t != "ENDHDR") {
      std::string v;
      if (!Token(in, &v)) return false;
      if (t == "WIDTH") w = std::stoi(v);
      else if (t == "HEIGHT") h = std::stoi(v);
      else if (t == "DEPTH") depth = std::stoi(v);
      else if (t == "MAXVAL") maxval = std::stol(v);
      else if (t == "TUPLTYPE") tupl = v;
    }
    in.get();
  } else {
    std::string t;
    if (!Token(in, &t)) return false;
    w = std::stoi(t);
    if (!Token(in, &t)) return false;
    h = std::stoi(t);
    // PBM has no maxval in its header, so it stays 1.
    if (kind != '1' && kind != '4') {
      if (!Token(in, &t)) return false;
      maxval = std::stol(t);
    }
    depth = (kind == '3' || kind == '6') ? 3 : 1;
    // Exactly one character separates header and pixels. Skipping all whitespace would swallow
    // pixel bytes that happen to have such values.
    in.get();
  }
  // Checked before allocating: depth must fit the four entries of `s`, maxval must fit two bytes,
  // and a zero maxval would divide by zero in `scale`.
  if (w <= 0 || h <= 0 || depth < 1 || depth > 4 || maxval < 1 || maxval > 65535) return false;
  out->width = w;
  out->height = h;
  out->px.assign(size_t(w) * h * 4, 255);
  const bool plain = kind >= '1' && kind <= '3';
  // A PAM with maxval 1 is not counted here, so its 1 scales to 255, white, the opposite of PBM.
  const bool bits = kind == '1' || kind == '4';
  const int sampleBytes = maxval > 255 ? 2 : 1;
  // Adding half of maxval rounds to nearest: 500 of 1000 gives 128000 / 1000 = 128, where plain
  // division gives 127.
  auto scale = [&](long v) { return uint8_t((v * 255 + maxval / 2) / maxval); };
  for (int y = 0; y < h; ++y) {
    // Binary rows are read whole: sample by sample through the stream is slow for big pictures.
    std::vector<uint8_t> packed;
    // Each P4 row is padded to whole bytes, so 10 pixels take 2. For the plain kinds `packed`
    // stays empty and the samples come from the stream.
    if (kind == '4') packed.resize(size_t((w + 7) / 8));
    else if (!plain) packed.resize(size_t(w) * size_t(depth) * size_t(sampleBytes));
    if (!packed.empty()) in.read(reinterpret_cast<char*>(packed.data()), std::streamsize(packed.size()));
    size_t at = 0;
    for (int x = 0; x < w; ++x) {
      long s[4] = {0, 0, 0, 255};
      for (int c = 0; c < depth; ++c) {
        long v = 0;
        if (kind == '4') {
          v = (packed[size_t(x / 8)] >> (7 - x % 8)) & 1;
        } else if (plain) {
          // Plain PBM digits may stand without spaces, so "101" is three pixels; Token would
          // return it as one.
          if (kind == '1') {
            int ch;
            do { ch = in.get(); } while (ch != EOF && ch != '0' && ch != '1');
            v = ch == '1';
          } else {
            std::string t;
            if (!Token(in, &t)) return false;
            v = std::stol(t);
          }
        } else {
          // Two-byte samples have the high byte first: 0x12 0x34 is 0x1234.
          v = sampleBytes == 2 ? (long(packed[at]) << 8 | packed[at + 1]) : packed[at];
          at += size_t(sampleBytes);
        }
        s[c] = v;
      }
      uint8_t* d = out->At(x, y);
      if (bits) {
        d[0] = d[1] = d[2] = s[0] ? 0 : 255;  // 1 is black in PBM
      } else if (depth == 1 || depth == 2) {
        d[0] = d[1] = d[2] = scale(s[0]);
        if (depth == 2) d[3] = scale(s[1]);
      } else {
        d[0] = scale(s[0]); d[1] = scale(s[1]); d[2] = scale(s[2]);
        if (depth == 4) d[3] = scale(s[3]);
      }
    }
  }
  return bool(in) || in.eof();
}

// The frame index goes inside the quotes, which keeps the shell from treating the brackets as a
// pattern. The PAM is parsed before `tmp` is destroyed and takes the file with it.
bool DecodeWithImageMagick(const fs::path& path, Rgba* out, int index) {
  TempDir tmp;
  const std::string pam = tmp.File("decoded.pam");
  const std::string cmd = "convert " + Quote(path.string() + "[" + std::to_string(index) + "]") +
                          " -depth 8 -type TrueColorAlpha " + Quote("pam:" + pam) + " 2>/dev/null";
  if (RunCommand(cmd) != 0) return false;
  return ReadNetpbm(pam, out);
}

// The header describes the memory layout of Rgba exactly, so the pixels go out in one block, and
// ReadNetpbm gives back the same values because maxval is 255.
bool WritePam(const fs::path& path, const Rgba& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(image.px.data()), std::streamsize(image.px.size()));
  return bool(out);
}

std::string RgbaDiff::Describe() const {
  std::ostringstream s;
  if (!sameSize) return "sizes differ";
  s << differing << " pixels differ, max delta " << maxDelta << ", mean abs " << meanAbs;
  if (firstX >= 0) s << ", first at (" << firstX << "," << firstY << ")";
  return s.str();
}

// On different sizes only sameSize is meaningful; the other fields keep their defaults. The first
// difference is the first in row order.
RgbaDiff CompareRgba(const Rgba& a, const Rgba& b, bool compareAlpha, bool ignoreColorUnderZeroAlpha) {
  RgbaDiff d;
  d.sameSize = a.width == b.width && a.height == b.height;
  if (!d.sameSize) return d;
  double sum = 0;
  const int channels = compareAlpha ? 4 : 3;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint8_t* p = a.At(x, y);
      const uint8_t* q = b.At(x, y);
      // Needs compareAlpha too: when alpha is left out, colour under zero alpha is compared like
      // any other.
      if (compareAlpha && ignoreColorUnderZeroAlpha && p[3] == 0 && q[3] == 0) continue;
      int worst = 0;
      for (int c = 0; c < channels; ++c) {
        int delta = std::abs(int(p[c]) - int(q[c]));
        sum += delta;
        worst = std::max(worst, delta);
      }
      if (worst) {
        if (d.differing == 0) { d.firstX = x; d.firstY = y; }
        ++d.differing;
        d.maxDelta = std::max(d.maxDelta, worst);
      }
    }
  }
  // The mean covers every compared channel of the whole picture, including skipped pixels, which
  // add 0. In a 2 x 1 picture with alpha, one channel off by 8 gives 8 / 8 = 1.
  d.meanAbs = a.width && a.height ? sum / (double(a.width) * a.height * channels) : 0;
  return d;
}

void MakeDocumentPage(TIEBitmap& image, int w, int h) {
  image.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Blocks are 3 rows high in every 9 and 8 pixels wide in every 13, inside a margin of 5: on
      // a page 100 wide, rows 9 to 11 are black at x 13 to 20. The diagonal starts again at the
      // left edge on pages taller than wide.
      const bool black = (y % 9 < 3 && x % 13 < 8 && x > 4 && x < w - 5) || x == y % w || y == h / 2;
      std::memset(row + x * 3, black ? 0 : 255, 3);
    }
  }
  image.ConvertTo(ie1Bit);
}

void MakeColourGradient(TIEBitmap& image, int w, int h) {
  image.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Blue grows to the right, green downwards and red along the diagonal. The max keeps a
      // picture one pixel wide or high from dividing by zero.
      row[x * 3 + 0] = uint8_t(x * 255 / std::max(1, w - 1));
      row[x * 3 + 1] = uint8_t(y * 255 / std::max(1, h - 1));
      row[x * 3 + 2] = uint8_t((x + y) * 255 / (w + h));
    }
  }
}

// With a limit of 10 and 6 bytes written, a write of 8 stores and returns 4, and the next returns
// 0. The count is of bytes accepted overall, so seeking back regains no room.
int64_t FailingStream::Write(const void* buffer, int64_t count) {
  int64_t room = limit_ - written_;
  if (room <= 0) return 0;
  int64_t n = count < room ? count : room;
  n = TIEMemoryStream::Write(buffer, n);
  written_ += n;
  return n;
}

// With -s -s each line reads "Tag: value", and -n asks for raw numbers instead of wording. The
// split is at the first ": ", so a value may contain another. The exit status is ignored: a failed
// run shows as missing tags.
std::map<std::string, std::string> Exiftool(const std::string& file, const std::vector<std::string>& tags) {
  std::string command = "exiftool -s -s -n";
  for (const std::string& tag : tags) command += " -" + tag;
  std::string out;
  RunCommand(command + " " + Quote(file), &out);
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return values;
}

}  // namespace velmora::test
