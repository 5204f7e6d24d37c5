/*
 * Builds repeatable pseudo-random pictures for the processing tests and reduces pictures to forms
 * that can be compared. MakeNoise comes before AddNoiseAlpha, since the second fills whatever
 * alpha plane the picture has at that moment. Contents strings together the size, the kind,
 * RowSamples of the rows and the palette, then calls itself for the alpha plane.
 */
#include "proc/proc_fixture.h"

#include <cstring>
#include <random>

namespace velmora::test {

namespace {
// Rounds up to whole bytes: 13 pixels of 1 bit give (13 + 7) / 8 = 2. The product is 64-bit so a
// wide row cannot overflow int.
int SampleBytes(const TIEBitmap& image) {
  return int((int64_t(image.Width()) * image.BitsPerPixel() + 7) / 8);
}
}  // namespace

void MakeNoise(TIEBitmap& image, int width, int height, TIEPixelKind kind, unsigned seed) {
  std::mt19937 random(seed);
  image.Allocate(width, height, kind);
  if (kind == ie8Indexed)
    for (int i = 0; i < 256; ++i) image.SetPaletteEntry(i, UnpackBgr(random()));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    // Floats are drawn from 0 to 1, because random bytes could form NaN or infinity.
    if (kind == ie32f) {
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      for (int x = 0; x < width; ++x) {
        const float v = unit(random);
        std::memcpy(row + x * 4, &v, 4);
      }
      continue;
    }
    // This also randomises the unused bits after the last 1-bit pixel, which RowSamples has to
    // mask.
    for (int i = 0; i < image.RowBytes(); ++i) row[i] = uint8_t(random());
  }
}

void AddNoiseAlpha(TIEBitmap& image, unsigned seed) {
  std::mt19937 random(seed);
  TIEBitmap& alpha = image.AlphaChannel();
  for (int y = 0; y < alpha.Height(); ++y) {
    uint8_t* row = alpha.ScanLine(y);
    for (int x = 0; x < alpha.Width(); ++x) row[x] = uint8_t(random());
  }
  image.SetAlphaFull(false);
}

bool ImageMagick(const Rgba& in, const std::string& operations, Rgba* out, std::string* why) {
  if (!HaveTool("convert")) return *why = "ImageMagick's convert is not installed", false;
  TempDir dir;
  const std::string src = dir.File("in.pam"), dst = dir.File("out.pam");
  if (!WritePam(src, in)) return *why = "cannot write " + src, false;
  std::string output;
  // The operations stay unquoted so the shell splits them into separate arguments.
  const std::string command = "convert " + Quote(src) + " " + operations + " " + Quote(dst) + " 2>&1";
  if (RunCommand(command, &output) != 0) return *why = command + ": " + output, false;
  if (!ReadNetpbm(dst, out)) return *why = "cannot read ImageMagick's " + dst, false;
  return true;
}

std::string RowSamples(TIEBitmap& image, int y) {
  const uint8_t* row = image.ScanLine(y);
  std::string bytes(reinterpret_cast<const char*>(row), size_t(SampleBytes(image)));
  const int tail = int((int64_t(image.Width()) * image.BitsPerPixel()) % 8);
  // For 13 one-bit pixels tail is 5, and 0xFF00 >> 5 ends in 0xF8, which keeps the top five bits.
  if (tail && !bytes.empty()) bytes.back() = char(uint8_t(bytes.back()) & uint8_t(0xFF00 >> tail));
  return bytes;
}

std::string Contents(TIEBitmap& image) {
  std::string all = std::to_string(image.Width()) + "x" + std::to_string(image.Height()) + ":" +
                    std::to_string(int(image.PixelKind())) + ":";
  for (int y = 0; y < image.Height(); ++y) all += RowSamples(image, y);
  if (image.PixelKind() == ie8Indexed)
    for (int i = 0; i < image.PaletteCount(); ++i) {
      const TIEBgr c = image.Palette(i);
      all += {char(c.b), char(c.g), char(c.r)};
    }
  if (image.HasAlphaChannel()) all += "alpha:" + Contents(image.AlphaChannel());
  return all;
}

const char* KindName(TIEPixelKind kind) {
  switch (kind) {
    case ie1Bit: return "1bit";
    case ie8Indexed: return "indexed";
    case ie8Gray: return "gray8";
    case ie16Gray: return "gray16";
    case ie24Bgr: return "bgr24";
    case ie32f: return "float";
    default: return "none";
  }
}

}  // namespace velmora::test
