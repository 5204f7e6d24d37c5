// Single-frame GIF writing: depth from BitsPerSample, palette from the quantizer, the
// last index reserved for transparency when the image has an alpha plane.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/gif/gif_format.h"
#include "codecs/gif/giffilter.h"
#include "raster/ie_bits.h"
#include "raster/iequantizer.h"
#include "imageio/lzw_hooks.h"

namespace velmora {

namespace {

using namespace gif;

// Sets the total to 100 on each call, so that the value passed is always measured as a percentage.
void ReportPercent(TIEProgressRecord& progress, int percent) {
  progress.SetTotal(100);
  progress.Report(percent);
}

// Forwards to the real stream and remembers any write that came up short.
class TCheckedWriteStream : public TIEStream {
 public:
  explicit TCheckedWriteStream(TIEStream& target) : target_(target) {}
  int64_t Read(void* buffer, int64_t count) override { return target_.Read(buffer, count); }
  // The flag is sticky: one short write marks the whole output as failed, while the caller still
  // gets the real count. Callers can therefore write piece after piece and ask Shortfall() once at
  // the end.
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t written = target_.Write(buffer, count);
    if (written != count) shortfall_ = true;
    return written;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return target_.Seek(offset, origin); }
  int64_t Size() override { return target_.Size(); }
  bool Shortfall() const { return shortfall_; }

  void PutByte(uint8_t b) { Write(&b, 1); }
  // Low byte first, as GIF integers require: 320 (0x0140) goes out as 0x40, 0x01. Only the low 16
  // bits of the value are written.
  void PutU16(int v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Write(b, 2);
  }

 private:
  // Held by reference, not owned: the target has to outlive this wrapper.
  TIEStream& target_;
  bool shortfall_ = false;
};

// `row` must be a scan line of `image` itself, because the pixel kind and the palette used to read
// it are taken from there.
TIEBgr PixelColor(TIEBitmap& image, const uint8_t* row, int x) {
  switch (image.PixelKind()) {
    case ie1Bit: return RowBit(row, x) ? MakeBgr(255, 255, 255) : MakeBgr(0, 0, 0);
    case ie8Indexed: return image.Palette(row[x]);
    default: return reinterpret_cast<const TIEBgr*>(row)[x];
  }
}

// Linear search by the sum of the channel differences. Against black and white, a grey of 100
// scores 300 and 465, so black wins. The strict comparison keeps the lowest index on a tie, and a
// count of 0 gives index 0.
int NearestEntry(const TIEBgr* palette, int count, TIEBgr color) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const int d = std::abs(palette[i].r - color.r) + std::abs(palette[i].g - color.g) +
                  std::abs(palette[i].b - color.b);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Two-colour image as ie1Bit: pixels of the first colour met become 0, all others 1.
// False when the image holds more than two colours.
bool TwoColorsToBits(TIEBitmap& image, TIEBitmap& bits) {
  // The first pass only counts colours, so an image with a third colour is refused before `bits`
  // is allocated or changed.
  const int w = image.Width(), h = image.Height();
  bool haveFirst = false, haveSecond = false;
  TIEBgr first{}, second{};
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TIEBgr c = PixelColor(image, row, x);
      if (!haveFirst) {
        first = c;
        haveFirst = true;
      } else if (!(c == first)) {
        if (!haveSecond) {
          second = c;
          haveSecond = true;
        } else if (!(c == second)) {
          return false;
        }
      }
    }
  }
  bits.Allocate(w, h, ie1Bit);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = image.ScanLine(y);
    // Starts zeroed because only the 1 bits are set below; padding bits in the last byte stay 0. A
    // width of 10 takes 2 bytes.
    std::vector<uint8_t> packed(size_t((w + 7) / 8), 0);
    for (int x = 0; x < w; ++x)
      if (!(PixelColor(image, src, x) == first)) SetRowBit(packed.data(), x);
    std::memcpy(bits.ScanLine(y), packed.data(), packed.size());
  }
  return true;
}

// The image in a kind the index loop reads: ie1Bit at depth 1, else ie8Indexed or ie24Bgr.
TIEBitmap* PrepareSource(TIEBitmap& image, int depth, TIEBitmap& scratch) {
  // The result points at either `image` or `scratch`, so both must stay alive while it is used.
  // Conversions are made in `scratch`, leaving the caller's picture in its own kind.
  const TIEPixelKind kind = image.PixelKind();
  if (depth == 1) {
    if (kind == ie1Bit) return &image;
    if (TwoColorsToBits(image, scratch)) return &scratch;
    // More than two colours: the reduction to one bit is left to the bitmap's own conversion.
    scratch.Assign(image);
    scratch.ConvertTo(ie1Bit);
    return &scratch;
  }
  if (kind == ie8Indexed || kind == ie24Bgr) return &image;
  scratch.Assign(image);
  scratch.ConvertTo(ie24Bgr);
  return &scratch;
}

void WriteComments(TCheckedWriteStream& out, const std::vector<std::string>& comments) {
  // An extension without a single data sub-block is refused by giflib.
  const bool anyText = std::any_of(comments.begin(), comments.end(), [](const std::string& c) { return !c.empty(); });
  if (!anyText) return;
  out.PutByte(kExtensionIntroducer);
  out.PutByte(kCommentLabel);
  for (const std::string& text : comments) {
    // Longer comments run on in further sub-blocks (they read back as separate entries).
    for (size_t at = 0; at < text.size(); at += 255) {
      const size_t n = std::min<size_t>(255, text.size() - at);
      out.PutByte(uint8_t(n));
      out.Write(text.data() + at, int64_t(n));
    }
  }
  out.PutByte(0);
}

}  // namespace

// Works in two stages: every pixel is first turned into a palette index in memory, then the blocks
// are written in file order. An abort up to the 30 percent mark leaves the stream untouched; a
// later one leaves a partial file in it. Failures are reported through `progress`, and
// `params.GifTransparent` is switched on for an image with alpha.
void WriteGif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  ReportPercent(progress, 0);
  if (progress.IsAborting()) return;
  const int width = image.Width(), height = image.Height();
  if (width <= 0 || height <= 0 || image.PixelKind() == ieNoPixels)
    return progress.Abort("nothing to write: the picture is empty");
  if (width > 0xFFFF || height > 0xFFFF)
    return progress.Abort("%d x %d exceeds the 65535 x 65535 a GIF screen can hold", width, height);

  const bool hasAlpha = image.HasAlphaChannel();
  int depth = std::clamp(params.BitsPerSample, 1, 8);
  // One bit leaves no spare entry for the transparent index.
  if (hasAlpha && depth == 1) depth = 2;
  TIEBitmap scratch;
  TIEBitmap& source = *PrepareSource(image, depth, scratch);
  const TIEPixelKind kind = source.PixelKind();

  // Counts the entries open to real colours. With alpha at depth 8 this drops to 255, and index
  // 255 becomes the transparent one.
  int colors = 1 << depth;
  if (hasAlpha) {
    --colors;
    params.GifTransparent = true;
  }
  std::array<TIEBgr, 256> palette{};
  // Multiplied as size_t, since the largest permitted picture has more pixels than a 32-bit int
  // can count.
  std::vector<uint8_t> indices(size_t(width) * size_t(height));
  TIEBitmap* alpha = hasAlpha ? &image.AlphaChannel() : nullptr;
  std::unique_ptr<TIEQuantizer> quantizer;
  // ie1Bit reaches this point only at depth 1, and depth 1 yields nothing else. The quantizer is
  // thus null for exactly this kind, and the branches below rely on that.
  if (kind == ie1Bit) {
    palette[0] = MakeBgr(0, 0, 0);
    palette[1] = MakeBgr(255, 255, 255);
  } else {
    quantizer = std::make_unique<TIEQuantizer>(source, colors, -1, palette.data());
  }
  // Neighbouring pixels often share a colour: the last answer is kept.
  uint32_t lastPacked = 0xFFFFFFFFu;
  uint8_t lastIndex = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source.ScanLine(y);
    const uint8_t* alphaRow = alpha ? alpha->ScanLine(y) : nullptr;
    uint8_t* out = indices.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      // GIF has no partial transparency: any alpha below 255 makes the pixel fully transparent.
      if (alphaRow && alphaRow[x] < 255) {
        out[x] = uint8_t(colors);
      } else if (kind == ie24Bgr) {
        const uint8_t* p = row + 3 * x;
        const uint32_t packed = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        if (packed != lastPacked) {
          lastPacked = packed;
          lastIndex = uint8_t(quantizer->ColorIndex(packed));
        }
        out[x] = lastIndex;
      } else if (kind == ie1Bit) {
        out[x] = RowBit(row, x) ? 1 : 0;
      } else if (kind == ie8Indexed && row[x] < colors &&
                 quantizer->UsedMethod() == TIEQuantizer::Method::Indexed) {
        out[x] = row[x];
      } else {
        out[x] = uint8_t(quantizer->ColorIndex(PixelColor(source, row, x)));
      }
    }
  }
  const int entries = 1 << depth;
  if (hasAlpha) palette[size_t(colors)] = params.GifTransparentColor;
  ReportPercent(progress, 30);
  if (progress.IsAborting()) return;

  auto indexOf = [&](TIEBgr color) {
    return kind == ie24Bgr && quantizer ? quantizer->ColorIndex(color) : NearestEntry(palette.data(), colors, color);
  };

  TCheckedWriteStream out(stream);
  // Cut or padded to exactly six bytes, because the screen fields that follow sit at fixed
  // offsets.
  std::string version = params.GifVersion.substr(0, 6);
  version.resize(6, ' ');
  out.Write(version.data(), 6);
  out.PutU16(width);
  out.PutU16(height);
  // The table size is stored as an exponent less one: depth 4 gives 0xB3, whose low bits 3 mean 2
  // << 3 = 16 entries, matching `entries`.
  out.PutByte(uint8_t(kGlobalTableFlag | ((depth - 1) << 4) | (depth - 1)));
  out.PutByte(uint8_t(indexOf(params.GifBackground)));
  out.PutByte(0);
  std::vector<uint8_t> table;
  for (int i = 0; i < entries; ++i) {
    table.push_back(palette[size_t(i)].r);
    table.push_back(palette[size_t(i)].g);
    table.push_back(palette[size_t(i)].b);
  }
  out.Write(table.data(), int64_t(table.size()));

  // Without alpha, the index is the entry found for the requested colour. It is written even when
  // the transparent flag is off.
  const int transparentIndex = hasAlpha ? colors : indexOf(params.GifTransparentColor);
  const uint8_t control[] = {kExtensionIntroducer, kGraphicControlLabel, 4,
                             uint8_t((params.GifTransparent ? kTransparentFlag : 0) |
                                     (kDisposeToBackground << kDisposalShift)),
                             uint8_t(params.GifDelay), uint8_t(params.GifDelay >> 8),
                             uint8_t(transparentIndex), 0};
  out.Write(control, sizeof control);

  out.PutByte(kImageSeparator);
  out.PutU16(params.GifLeft);
  out.PutU16(params.GifTop);
  out.PutU16(width);
  out.PutU16(height);
  out.PutByte(params.GifInterlaced ? kInterlacedFlag : 0);

  ReportPercent(progress, 70);
  if (progress.IsAborting()) return;
  // A hook set in the parameters takes precedence over the default one.
  const TGifLzwEncodeHook encode =
      params.GifLzwEncodeHook ? params.GifLzwEncodeHook : DefaultLzwHooks().GifEncode;
  if (!encode) return progress.Abort("no LZW encoder");
  // The encoder writes through `out`, so its short writes are caught by the check below as well.
  // Rows are handed over top to bottom, with the interlace choice passed as a flag.
  encode(out, width, height, depth, indices.data(), params.GifInterlaced);

  WriteComments(out, params.GifComments);
  out.PutByte(kTrailer);
  if (out.Shortfall()) return progress.Abort("write failed: the stream took fewer bytes than given");
  ReportPercent(progress, 100);
}

void WriteGifFile(const std::string& fileName, TIEBitmap& image, TIOParamsVals& params,
                  TIEProgressRecord& progress) {
  TIEFileStream stream(fileName, TIEFileStream::Mode::Create);
  WriteGif(stream, image, params, progress);
  // Writes the stream accepted may still be buffered, so a failure can first show up here, after
  // WriteGif has reported 100 percent.
  if (!stream.Flush()) progress.Abort("write failed: the file refused the buffered data");
}

void GifFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  WriteGif(stream, image, params, progress);
}

}  // namespace velmora
