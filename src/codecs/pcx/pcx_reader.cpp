// PCX reading.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "codecs/pcx/pcx_codec.h"
#include "codecs/pcx/pcx_format.h"
#include "imageio/codec_api.h"
#include "imageio/ie_endian.h"
#include "imageio/ie_limits.h"
#include "raster/ie_bits.h"

namespace velmora {
namespace {

// How the plane lines of one row make pixels.
enum class Layout {
  Bilevel,     // 1 bit, 1 plane: the row bits as they are (set = white)
  Indexed8,    // 8 bits, 1 plane: the trailing 256-colour palette
  Packed,      // 2 or 4 bits, 1 plane: header palette, leftmost pixel in the high bits
  PlanarBits,  // 1 bit, 2 to 4 planes: plane k gives bit k of the header palette index
  Rgb,         // 8 bits, 3 planes: red, green, blue lines
  Rgba,        // 8 bits, 4 planes: red, green, blue, alpha lines
  Unsupported,
};

Layout LayoutOf(int bits, int planes) {
  if (planes == 1) {
    if (bits == 1) return Layout::Bilevel;
    if (bits == 8) return Layout::Indexed8;
    if (bits == 2 || bits == 4) return Layout::Packed;
  }
  if (bits == 1 && planes >= 2 && planes <= 4) return Layout::PlanarBits;
  if (bits == 8 && planes == 3) return Layout::Rgb;
  if (bits == 8 && planes == 4) return Layout::Rgba;
  return Layout::Unsupported;
}

struct Header {
  uint8_t version = 0, encoding = 0, bits = 0, planes = 0;
  int64_t width = 0, height = 0;
  int hDpi = 0, vDpi = 0;
  int bytesPerLine = 0;
  TIEBgr palette[pcx::kHeaderPaletteEntries];
};

Header ParseHeader(const uint8_t* h) {
  Header header;
  header.version = h[pcx::kOffVersion];
  header.encoding = h[pcx::kOffEncoding];
  header.bits = h[pcx::kOffBitsPerPixel];
  header.planes = h[pcx::kOffPlanes];
  header.width = int64_t(Le16(h + pcx::kOffXMax)) - Le16(h + pcx::kOffXMin) + 1;
  header.height = int64_t(Le16(h + pcx::kOffYMax)) - Le16(h + pcx::kOffYMin) + 1;
  header.hDpi = Le16(h + pcx::kOffHDpi);
  header.vDpi = Le16(h + pcx::kOffVDpi);
  header.bytesPerLine = Le16(h + pcx::kOffBytesPerLine);
  for (int i = 0; i < pcx::kHeaderPaletteEntries; ++i) {
    const uint8_t* rgb = h + pcx::kOffPalette + 3 * i;
    header.palette[i] = MakeBgr(rgb[0], rgb[1], rgb[2]);
  }
  return header;
}

// Plane lines in file order, read from the stream in blocks so that the coded data is
// never held whole; uncompressed lines are copied, coded runs may continue from one
// line into the next.
class LineDecoder {
 public:
  LineDecoder(TIEStream& stream, int64_t codedBytes, bool rle)
      : stream_(stream), left_(codedBytes), rle_(rle), block_(size_t(std::min<int64_t>(codedBytes, kBlockSize))) {}

  // False when the data ends first; the rest of `out` is then 0.
  bool Decode(uint8_t* out, size_t count) {
    size_t i = 0;
    while (i < count) {
      if (run_ > 0) {
        const size_t k = std::min(size_t(run_), count - i);
        std::memset(out + i, value_, k);
        i += k;
        run_ -= int(k);
        continue;
      }
      if (p_ == end_ && !Refill()) break;
      if (!rle_) {
        const size_t k = std::min(count - i, size_t(end_ - p_));
        std::memcpy(out + i, p_, k);
        p_ += k;
        i += k;
        continue;
      }
      const uint8_t byte = *p_++;
      if ((byte & pcx::kRunFlag) != pcx::kRunFlag) {
        out[i++] = byte;
        continue;
      }
      if (p_ == end_ && !Refill()) break;
      run_ = byte & pcx::kMaxRun;
      value_ = *p_++;
    }
    if (i == count) return true;
    std::memset(out + i, 0, count - i);
    return false;
  }

 private:
  static constexpr int64_t kBlockSize = 1 << 20;

  bool Refill() {
    if (left_ <= 0) return false;
    const int64_t got = stream_.ReadFully(block_.data(), std::min<int64_t>(left_, int64_t(block_.size())));
    if (got <= 0) {
      left_ = 0;
      return false;
    }
    left_ -= got;
    p_ = block_.data();
    end_ = p_ + got;
    return true;
  }

  TIEStream& stream_;
  int64_t left_;
  bool rle_;
  std::vector<uint8_t> block_;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  int run_ = 0;
  uint8_t value_ = 0;
};

class RowConverter {
 public:
  RowConverter(Layout layout, const Header& header, const std::vector<TIEBgr>& colors)
      : layout_(layout), h_(header), colors_(colors), width_(int(header.width)) {}

  // `planes` holds the row's plane lines, each `stride` bytes (zero beyond the file's
  // bytes per line, so a short line gives index 0).
  void Convert(const uint8_t* planes, size_t stride, uint8_t* row, uint8_t* alpha) const {
    switch (layout_) {
      case Layout::Bilevel: {
        const size_t bytes = size_t(width_ + 7) / 8;
        std::memcpy(row, planes, bytes);
        if (width_ & 7) row[bytes - 1] &= uint8_t(0xFF00 >> (width_ & 7));
        break;
      }
      case Layout::Indexed8:
        for (int x = 0; x < width_; ++x, row += 3) Put(row, planes[x]);
        break;
      case Layout::Packed: {
        const int bits = h_.bits, perByte = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < width_; ++x, row += 3) {
          const int shift = 8 - bits * (x % perByte + 1);
          Put(row, (planes[x / perByte] >> shift) & mask);
        }
        break;
      }
      case Layout::PlanarBits:
        for (int x = 0; x < width_; ++x, row += 3) {
          int index = 0;
          for (int k = 0; k < h_.planes; ++k)
            if (RowBit(planes + k * stride, x)) index |= 1 << k;
          Put(row, index);
        }
        break;
      case Layout::Rgb:
      case Layout::Rgba: {
        const uint8_t* r = planes;
        const uint8_t* g = planes + stride;
        const uint8_t* b = planes + 2 * stride;
        for (int x = 0; x < width_; ++x, row += 3) {
          row[0] = b[x];
          row[1] = g[x];
          row[2] = r[x];
        }
        if (alpha) std::memcpy(alpha, planes + 3 * stride, size_t(width_));
        break;
      }
      case Layout::Unsupported:
        break;
    }
  }

 private:
  void Put(uint8_t* px, int index) const {
    const TIEBgr c = size_t(index) < colors_.size() ? colors_[size_t(index)] : TIEBgr{};
    px[0] = c.b, px[1] = c.g, px[2] = c.r;
  }

  Layout layout_;
  const Header& h_;
  const std::vector<TIEBgr>& colors_;
  int width_;
};

void ClearRows(TIEBitmap& image, int from) {
  for (int y = from; y < image.Height(); ++y) std::memset(image.ScanLine(y), 0, size_t(image.RowBytes()));
}

void ReadPcxChecked(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
                    TIEProgressRecord& progress, int64_t dataSize) {
  const int64_t start = stream.Position();
  const int64_t inStream = stream.Size() - start;
  dataSize = dataSize > 0 ? std::min(dataSize, inStream) : inStream;
  if (dataSize < pcx::kHeaderSize)
    return progress.Abort("header ends early (%lld of %d bytes)", (long long)dataSize, pcx::kHeaderSize);
  uint8_t raw[pcx::kHeaderSize];
  if (stream.ReadFully(raw, pcx::kHeaderSize) != pcx::kHeaderSize) return progress.Abort("header ends early");
  const Header header = ParseHeader(raw);
  if (raw[pcx::kOffManufacturer] != pcx::kManufacturer)
    return progress.Abort("manufacturer byte %d is not %d", raw[pcx::kOffManufacturer], pcx::kManufacturer);
  if (header.bits > 8) return progress.Abort("bits per pixel %d not supported", header.bits);
  if (header.encoding > pcx::kEncodingRle) return progress.Abort("encoding %d not supported", header.encoding);

  if (header.hDpi == 0) {
    params.SetDpiX(DefaultDpiX());
    params.SetDpiY(DefaultDpiY());
  } else {
    params.SetDpiX(header.hDpi);
    params.SetDpiY(header.vDpi);
  }

  const Layout layout = LayoutOf(header.bits, header.planes);
  const TIEPixelKind kind = layout == Layout::Bilevel ? ie1Bit : ie24Bgr;
  if (layout == Layout::Unsupported)
    return progress.Abort("%d bits per pixel in %d planes not supported", header.bits, header.planes);
  if (header.bytesPerLine == 0) return progress.Abort("bytes per line is 0");
  if (!CheckedImageSize(header.width, header.height, BitsPerPixelOf(kind), nullptr, nullptr))
    return progress.Abort("%lld x %lld is not a picture size", (long long)header.width,
                          (long long)header.height);

  // A 256-colour palette is the last 768 bytes of the data (the marker byte before it
  // is not required; in a very small file those bytes may reach back into the header).
  std::vector<TIEBgr> colors;
  if (layout == Layout::Indexed8) {
    uint8_t rgb[pcx::kTrailingPaletteBytes];
    if (dataSize < pcx::kTrailingPaletteBytes)
      return progress.Abort("256-colour palette missing: the data holds %lld bytes", (long long)dataSize);
    stream.SetPosition(start + dataSize - pcx::kTrailingPaletteBytes);
    if (stream.ReadFully(rgb, sizeof rgb) != int64_t(sizeof rgb))
      return progress.Abort("256-colour palette ends early");
    for (int i = 0; i < 256; ++i) colors.push_back(MakeBgr(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
  } else if (layout != Layout::Rgb && layout != Layout::Rgba) {
    const int bits = layout == Layout::PlanarBits ? header.planes : header.bits;
    colors.assign(header.palette, header.palette + (1 << bits));
  }

  params.BitsPerSample = header.bits;
  params.SamplesPerPixel = header.planes;
  if (layout == Layout::PlanarBits) {
    params.BitsPerSample = header.planes;  // 4 planes of 1 bit: a 16-colour picture
    params.SamplesPerPixel = 1;
  }
  params.Width = int(header.width);
  params.Height = int(header.height);
  params.PcxVersion = header.version;
  params.PcxCompression = header.encoding;
  params.ColorMap = colors;
  if (paramsOnly) return;

  // Lines shorter than the width are accepted (the missing pixels get index 0), but the
  // data must still be able to produce every pixel of the picture it declares.
  const bool rle = header.encoding == pcx::kEncodingRle;
  const int64_t codedBytes = dataSize - pcx::kHeaderSize;
  const int64_t neededPerPlane = (header.width * header.bits + 7) / 8;
  const int64_t decodedBytes =
      std::max<int64_t>(header.bytesPerLine, neededPerPlane) * header.planes * header.height;
  const bool fits = rle ? DataCanHold(decodedBytes * pcx::kRleExpansionDenominator, codedBytes,
                                      pcx::kRleExpansionNumerator)
                        : DataCanHold(decodedBytes, codedBytes, 1);
  if (!fits)
    return progress.Abort("declared %lld x %lld exceeds the data (%lld bytes)", (long long)header.width,
                          (long long)header.height, (long long)codedBytes);
  stream.SetPosition(start + pcx::kHeaderSize);

  image.Allocate(params.Width, params.Height, kind);
  TIEBitmap* alpha = layout == Layout::Rgba ? &image.AlphaChannel() : nullptr;
  if (alpha) alpha->SetAlphaFull(false);  // the file's alpha lines may hold anything
  const size_t stride = size_t(std::max<int64_t>(header.bytesPerLine, neededPerPlane));
  std::vector<uint8_t> planes(stride * header.planes, 0);
  LineDecoder decoder(stream, codedBytes, rle);
  const RowConverter converter(layout, header, colors);

  progress.SetTotal(params.Height);
  for (int y = 0; y < params.Height; ++y) {
    progress.Report(y);
    if (progress.IsAborting()) return ClearRows(image, y);
    bool ok = true;
    for (int k = 0; k < header.planes; ++k) ok = decoder.Decode(&planes[k * stride], size_t(header.bytesPerLine)) && ok;
    uint8_t* row = image.ScanLine(y);
    std::memset(row, 0, size_t(image.RowBytes()));
    converter.Convert(planes.data(), stride, row, alpha ? alpha->ScanLine(y) : nullptr);
    if (!ok) {
      // The data ends inside this row: what it held stays, the rows below are black.
      ClearRows(image, y + 1);
      return progress.Abort(rle ? "row %d: run-length data ends early" : "row %d: pixel data ends early", y);
    }
  }
}

}  // namespace

void ReadPcx(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
             TIEProgressRecord& progress, int64_t dataSize) {
  try {
    ReadPcxChecked(stream, image, params, paramsOnly, progress, dataSize);
  } catch (const std::bad_alloc&) {
    progress.Abort("not enough memory for the picture");
  } catch (const std::exception& e) {
    progress.Abort("%s", e.what());
  }
}

void PcxFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  ReadPcx(stream, image, params, context.ParamsOnly, progress, context.DataSize);
}

}  // namespace velmora
