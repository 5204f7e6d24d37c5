// PCX writing and the run-length line coder.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "codecs/pcx/pcx_codec.h"
#include "codecs/pcx/pcx_format.h"
#include "raster/ie_bits.h"
#include "raster/iequantizer.h"

namespace velmora {
namespace {

// Writes a bitmap to a stream as PCX: the header, then the plane lines of each row, then a
// 256-colour palette when the output is 8-bit. PcxWriter first settles the depth and which bitmap
// to read from, because the header's size fields and both palettes depend on that choice. Each row
// is then packed to its depth, split into planes if it is 24-bit, optionally run-length coded, and
// written in one call. Failures are reported through the shared progress record, whose aborting
// state ends the sequence early.
enum class Depth { Bits1, Bits4, Bits8, Bits24 };

void PutLe16(uint8_t* p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The weights add up to 100, so the result stays within 0 to 255; pure red gives 53.55, rounded to
// 54.
int Luma(TIEBgr c) { return int(std::lround((c.r * 21 + c.g * 71 + c.b * 8) / 100.0)); }

// The one or two colours of an ie24Bgr picture; false when it has more than two.
bool FindTwoColors(TIEBitmap& image, TIEBgr* first, TIEBgr* second) {
  int found = 0;
  for (int y = 0; y < image.Height(); ++y) {
    const TIEBgr* px = reinterpret_cast<const TIEBgr*>(image.ScanLine(y));
    for (int x = 0; x < image.Width(); ++x) {
      if (found >= 1 && px[x] == *first) continue;
      if (found == 2 && px[x] == *second) continue;
      // A third distinct colour settles the answer, so the rest of the picture is not scanned.
      if (found == 2) return false;
      *(found == 0 ? first : second) = px[x];
      ++found;
    }
  }
  return found == 2;
}

// A bilevel picture whose set bits mark the lighter of two colours.
std::unique_ptr<TIEBitmap> TwoColorBits(TIEBitmap& image, TIEBgr lighter) {
  // Gives one bit per pixel: set where the pixel equals the lighter colour, clear for the other
  // one. The row is zeroed first because only set bits are stored.
  auto bits = std::make_unique<TIEBitmap>(image.Width(), image.Height(), ie1Bit);
  for (int y = 0; y < image.Height(); ++y) {
    const TIEBgr* px = reinterpret_cast<const TIEBgr*>(image.ScanLine(y));
    uint8_t* out = bits->ScanLine(y);
    std::memset(out, 0, size_t(bits->RowBytes()));
    for (int x = 0; x < image.Width(); ++x)
      if (px[x] == lighter) SetRowBit(out, x);
  }
  return bits;
}

std::unique_ptr<TIEBitmap> ConvertedCopy(TIEBitmap& image, TIEPixelKind kind) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->Assign(image);  // carries BWConversion
  copy->ConvertTo(kind);
  return copy;
}

class PcxWriter {
 public:
  PcxWriter(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress)
      : stream_(stream), image_(image), params_(params), progress_(progress) {}

  void Run() {
    const int width = image_.Width(), height = image_.Height();
    if (width <= 0 || height <= 0) return progress_.Abort("nothing to write: the picture is empty");
    // The header stores the last column and row in 16 bits, so 65536 pixels become 65535.
    if (width > 65536 || height > 65536)
      return progress_.Abort("%d x %d exceeds the 65536 x 65536 a header can hold", width, height);
    // Must run before WriteHeader, which reads source_, depth_ and headerPalette_; WriteHeader in
    // turn sets the line sizes that WriteRows uses.
    ChooseSource();
    WriteHeader();
    if (progress_.IsAborting()) return;
    WriteRows();
    // The palette has to be the last thing written, since a reader finds it by counting 768 bytes
    // back from the end of the data.
    if (depth_ == Depth::Bits8 && !progress_.IsAborting()) WriteTrailingPalette();
  }

 private:
  void ChooseSource() {
    headerPalette_[0] = TIEBgr{0, 0, 0};
    headerPalette_[1] = TIEBgr{255, 255, 255};
    if (params_.BitsPerSample == 1) {
      depth_ = Depth::Bits1;
      // A bilevel source is written directly, with entry 0 black and entry 1 white.
      if (image_.PixelKind() == ie1Bit) return;
      TIEBitmap* colors = &image_;
      if (image_.PixelKind() != ie24Bgr) {
        copy24_ = ConvertedCopy(image_, ie24Bgr);
        colors = copy24_.get();
      }
      TIEBgr a, b;
      if (FindTwoColors(*colors, &a, &b)) {
        // Entry 1, the colour of the set bits, must be the lighter one: ReadPcx ignores the header
        // palette for 1-bit pictures and treats set bits as white.
        if (Luma(b) < Luma(a)) std::swap(a, b);  // equal lightness keeps the first found first
        headerPalette_[0] = a;
        headerPalette_[1] = b;
        bits_ = TwoColorBits(*colors, b);
      } else {
        // Without exactly two colours to keep, the bitmap's own 1-bit conversion decides each
        // pixel, and the header palette stays black and white.
        bits_ = ConvertedCopy(image_, ie1Bit);
      }
      source_ = bits_.get();
      return;
    }
    const int depth = params_.BitsPerSample * params_.SamplesPerPixel;
    // Any product other than 4 or 8 falls through to 24 bits; for example, 2 bits in 1 sample is
    // written as 24-bit.
    depth_ = depth == 4 ? Depth::Bits4 : depth == 8 ? Depth::Bits8 : Depth::Bits24;
    if (image_.PixelKind() != ie24Bgr) {
      copy24_ = ConvertedCopy(image_, ie24Bgr);
      source_ = copy24_.get();
    }
    if (depth_ == Depth::Bits4) {
      quantizer_ = std::make_unique<TIEQuantizer>(*source_, 16, -1, headerPalette_);
    } else if (depth_ == Depth::Bits8) {
      // The array needs its 256 entries before its address is handed to the quantizer;
      // WriteTrailingPalette later writes this same array.
      palette256_.assign(256, TIEBgr{});
      quantizer_ = std::make_unique<TIEQuantizer>(*source_, 256, -1, palette256_.data());
    }
  }

  void WriteHeader() {
    const int width = source_->Width(), height = source_->Height();
    int bits = 8, planes = 1, lineBytes = width;
    switch (depth_) {
      case Depth::Bits1: bits = 1, lineBytes = (width + 7) / 8; break;
      case Depth::Bits4: bits = 4, lineBytes = (width + 1) / 2; break;
      case Depth::Bits8: break;
      case Depth::Bits24: planes = 3; break;
    }
    lineBytes_ = lineBytes;
    // Lines are padded to an even length: 5 pixels at 8 bits take 5 bytes and are stored as 6.
    bytesPerLine_ = lineBytes + (lineBytes & 1);
    planes_ = planes;
    rle_ = params_.PcxCompression != 0;

    // Fields not set below stay 0, among them the left and top edges, so the right and bottom
    // edges are simply width - 1 and height - 1.
    uint8_t h[pcx::kHeaderSize] = {};
    h[pcx::kOffManufacturer] = pcx::kManufacturer;
    h[pcx::kOffVersion] = uint8_t(params_.PcxVersion);
    h[pcx::kOffEncoding] = rle_ ? pcx::kEncodingRle : pcx::kEncodingNone;
    h[pcx::kOffBitsPerPixel] = uint8_t(bits);
    PutLe16(h + pcx::kOffXMax, width - 1);
    PutLe16(h + pcx::kOffYMax, height - 1);
    PutLe16(h + pcx::kOffHDpi, params_.DpiX());
    PutLe16(h + pcx::kOffVDpi, params_.DpiY());
    for (int i = 0; i < pcx::kHeaderPaletteEntries; ++i) {
      uint8_t* rgb = h + pcx::kOffPalette + 3 * i;
      rgb[0] = headerPalette_[i].r, rgb[1] = headerPalette_[i].g, rgb[2] = headerPalette_[i].b;
    }
    h[pcx::kOffPlanes] = uint8_t(planes);
    PutLe16(h + pcx::kOffBytesPerLine, bytesPerLine_);
    PutLe16(h + pcx::kOffPaletteInfo, depth_ == Depth::Bits24 ? 0 : 1);
    Write(h, sizeof h);
  }

  // The unpadded bytes of one plane line of the row (not used for 24 bits).
  const uint8_t* PackedLine(const uint8_t* in) {
    const int width = source_->Width();
    if (depth_ == Depth::Bits1) return in;
    const TIEBgr* px = reinterpret_cast<const TIEBgr*>(in);
    if (depth_ == Depth::Bits8) {
      for (int x = 0; x < width; ++x) line_[size_t(x)] = uint8_t(quantizer_->ColorIndex(px[x]));
    } else {
      // Pixels are merged in with OR, so leftovers of the previous row must go first. Even columns
      // take the high four bits: indexes 1, 2, 3 become 0x12, 0x30.
      std::memset(line_.data(), 0, size_t(lineBytes_));
      for (int x = 0; x < width; ++x)
        line_[size_t(x >> 1)] |= uint8_t((quantizer_->ColorIndex(px[x]) & 15) << ((x & 1) ? 0 : 4));
    }
    return line_.data();
  }

  void AddLine(const uint8_t* samples, int stride, int first) {
    // EncodePcxLine adds the pad byte for an odd length itself; the uncompressed path below adds
    // its own.
    if (rle_) return EncodePcxLine(samples, lineBytes_, stride, first, out_);
    for (int i = 0; i < lineBytes_; ++i) out_.push_back(samples[first + size_t(i) * stride]);
    if (bytesPerLine_ != lineBytes_) out_.push_back(0);
  }

  void WriteRows() {
    const int height = source_->Height();
    line_.assign(size_t(lineBytes_), 0);
    progress_.SetTotal(height);
    for (int y = 0; y < height; ++y) {
      progress_.Report(y);
      if (progress_.IsAborting()) return;
      const uint8_t* in = source_->ScanLine(y);
      out_.clear();
      if (depth_ == Depth::Bits24) {
        // Pixels are stored blue, green, red, so a step of 3 from offset 2 collects the red
        // samples.
        AddLine(in, 3, 2);  // red
        AddLine(in, 3, 1);  // green
        AddLine(in, 3, 0);  // blue
      } else {
        const uint8_t* line = PackedLine(in);
        if (depth_ == Depth::Bits1 && (source_->Width() & 7)) {
          // Bits right of the last pixel are written clear.
          std::memcpy(line_.data(), line, size_t(lineBytes_));
          // Keeps only the used high bits; at width 10 the last byte holds 2 pixels and the mask
          // is 0xC0. The masking is done in line_ because the row may belong to the caller's
          // bitmap.
          line_[size_t(lineBytes_) - 1] &= uint8_t(0xFF00 >> (source_->Width() & 7));
          line = line_.data();
        }
        AddLine(line, 1, 0);
      }
      if (!Write(out_.data(), int64_t(out_.size()))) return;
    }
  }

  void WriteTrailingPalette() {
    uint8_t block[1 + pcx::kTrailingPaletteBytes];
    block[0] = pcx::kPaletteMarker;
    for (int i = 0; i < 256; ++i) {
      block[1 + 3 * i] = palette256_[size_t(i)].r;
      block[2 + 3 * i] = palette256_[size_t(i)].g;
      block[3 + 3 * i] = palette256_[size_t(i)].b;
    }
    Write(block, sizeof block);
  }

  // A short write sets Aborting here, so callers need only stop, as Run does after the header.
  bool Write(const void* data, int64_t count) {
    if (stream_.Write(data, count) == count) return true;
    progress_.Abort("write failed: the stream took fewer bytes than given");
    return false;
  }

  TIEStream& stream_;
  TIEBitmap& image_;
  TIOParamsVals& params_;
  TIEProgressRecord& progress_;

  Depth depth_ = Depth::Bits24;
  // The bitmap rows are read from: the caller's picture, or a copy owned by copy24_ or bits_.
  TIEBitmap* source_ = &image_;
  std::unique_ptr<TIEBitmap> copy24_, bits_;
  std::unique_ptr<TIEQuantizer> quantizer_;
  TIEBgr headerPalette_[pcx::kHeaderPaletteEntries] = {};
  std::vector<TIEBgr> palette256_;
  int lineBytes_ = 0, bytesPerLine_ = 0, planes_ = 1;
  bool rle_ = true;
  std::vector<uint8_t> line_, out_;
};

}  // namespace

void EncodePcxLine(const uint8_t* samples, int count, int stride, int firstIndex,
                   std::vector<uint8_t>& out) {
  const uint8_t* p = samples + firstIndex;
  int i = 0;
  while (i < count) {
    const uint8_t v = p[size_t(i) * stride];
    int run = 1;
    while (run < pcx::kMaxRun && i + run < count && p[size_t(i + run) * stride] == v) ++run;
    // A single value of 0xC0 or more also needs a count byte, or it would be read as one: 0xC5
    // becomes 0xC1, 0xC5. A run of 100 equal bytes splits into 63 and 37, with count bytes 0xFF
    // and 0xE5.
    if (run > 1 || v >= pcx::kRunFlag) out.push_back(uint8_t(pcx::kRunFlag + run));
    out.push_back(v);
    i += run;
  }
  // The pad is coded apart from any run before it; 0 is below 0xC0 and so stands for itself.
  if (count & 1) out.push_back(0);
}

void WritePcx(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
              TIEProgressRecord& progress) {
  // Standard exceptions become an abort message; bytes already written stay in the stream.
  try {
    PcxWriter(stream, image, params, progress).Run();
  } catch (const std::bad_alloc&) {
    progress.Abort("not enough memory to prepare the picture");
  } catch (const std::exception& e) {
    progress.Abort("%s", e.what());
  }
}

void PcxFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  WritePcx(stream, image, params, progress);
}

}  // namespace velmora
