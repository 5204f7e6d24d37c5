// Build-time tool: draws one small icon per associated file type (a page with a folded
// corner, a band in the colour of the format family and the extension in a 3 x 5 pixel
// font) and writes it with the engine's icon writer as <folder>/<ext>.ico, 32 x 32 and
// 16 x 16 at 32 bits with alpha.
//   make_type_icons OUTPUT_FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "imageio/pictureio.h"
#include "platform/associations.h"

namespace {

using namespace velmora;

constexpr int kSize = 32;

// Rows of a 3 x 5 glyph, three bits each, the top row first, bit 2 the left column.
struct TGlyph {
  char c;
  uint8_t rows[5];
};
constexpr TGlyph kFont[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'I', {7, 2, 2, 2, 7}},
    {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}},
    {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'2', {6, 1, 2, 4, 7}}, {'3', {6, 1, 2, 1, 6}},
};

const TGlyph* FindGlyph(char c) {
  for (const TGlyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

// Band colour by description, so that the JPEG, TARGA, TIFF ... rows look alike.
TIEBgr FamilyColor(const std::string& description) {
  unsigned hash = 2166136261u;
  for (char c : description) hash = (hash ^ uint8_t(c)) * 16777619u;
  static const TIEBgr kColors[] = {MakeBgr(200, 60, 50),  MakeBgr(40, 120, 200), MakeBgr(40, 150, 80),
                                   MakeBgr(210, 140, 30), MakeBgr(130, 70, 170), MakeBgr(30, 150, 160),
                                   MakeBgr(180, 60, 130), MakeBgr(90, 100, 110)};
  return kColors[hash % (sizeof kColors / sizeof kColors[0])];
}

void Put(TIEBitmap& b, TIEBitmap& alpha, int x, int y, TIEBgr color) {
  if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return;
  std::memcpy(b.ScanLine(y) + x * 3, &color, 3);
  alpha.ScanLine(y)[x] = 255;
}

bool WriteIcon(const TAssociationRow& row, const std::string& path) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(kSize, kSize, ie24Bgr);
  TIEBitmap& alpha = b.AlphaChannel();
  for (int y = 0; y < kSize; ++y) {
    std::memset(b.ScanLine(y), 0, size_t(kSize) * 3);
    std::memset(alpha.ScanLine(y), 0, size_t(kSize));
  }
  const TIEBgr paper = MakeBgr(250, 250, 250), edge = MakeBgr(90, 90, 90), fold = MakeBgr(200, 200, 200);
  const TIEBgr band = FamilyColor(row.Description), ink = MakeBgr(255, 255, 255);
  constexpr int left = 3, right = 28, top = 1, bottom = 30, corner = 7;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (x - (right - corner) > y - top) continue;  // cut corner
      const bool border = x == left || x == right || y == top || y == bottom || x - (right - corner) == y - top;
      Put(b, alpha, x, y, border ? edge : paper);
    }
  }
  for (int y = top; y <= top + corner; ++y)
    for (int x = right - corner; x <= right - corner + (y - top); ++x) Put(b, alpha, x, y, x == right - corner || y == top + corner ? edge : fold);
  // The band across the lower half, holding the extension in capitals.
  for (int y = 15; y <= 25; ++y)
    for (int x = 1; x <= 30; ++x) Put(b, alpha, x, y, band);
  std::string text = row.Extension + 1;
  for (char& c : text) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const int width = int(text.size()) * 4 - 1;
  int x0 = (kSize - width) / 2;
  for (char c : text) {
    if (const TGlyph* g = FindGlyph(c)) {
      for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 3; ++col)
          if (g->rows[r] & (4 >> col)) Put(b, alpha, x0 + col, 18 + r, ink);
    }
    x0 += 4;
  }
  TIOParamsVals& p = io.Params();
  p.IcoSizes = {};
  p.IcoSizes[0] = {32, 32};
  p.IcoSizes[1] = {16, 16};
  p.IcoBitCounts = {};
  p.IcoBitCounts[0] = 32;
  p.IcoBitCounts[1] = 32;
  io.SaveToFile(path);
  if (io.Aborting) {
    std::fprintf(stderr, "make_type_icons: %s: %s\n", path.c_str(), io.AbortReason.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_type_icons OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const TAssociationRow& row : kAssociations) {
    if (!WriteIcon(row, (folder / row.IconFile).string())) return 1;
  }
  return 0;
}
