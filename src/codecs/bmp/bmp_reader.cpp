// Reader of Windows and OS/2 device-independent bitmaps.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/bmp/bmp_codec.h"
#include "codecs/bmp/bmp_format.h"
#include "imageio/codec_api.h"
#include "imageio/ie_limits.h"
#include "raster/ie_units.h"

namespace velmora {
namespace {

using namespace bmp;

struct BitField {
  uint32_t mask = 0;
  int low = 0;   // lowest set bit
  int bits = 0;  // consecutive one bits from `low`

  explicit BitField(uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    while (!((m >> low) & 1)) ++low;
    while (low + bits < 32 && ((m >> (low + bits)) & 1)) ++bits;
  }
  // The field scaled to 8 bits by shifting, so 5-bit 31 gives 248.
  uint8_t Extract(uint32_t pixel) const {
    if (bits == 0) return 0;
    const uint32_t v = (pixel & mask) >> low;
    return uint8_t(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
  }
  // The field spread over 0..255, so that a field of ones is 255: for alpha, where a
  // 1-bit 1 means opaque.
  uint8_t ExtractFull(uint32_t pixel) const {
    if (bits == 0 || bits >= 8) return Extract(pixel);
    return uint8_t(((pixel & mask) >> low) * 255 / ((1u << bits) - 1));
  }
};

// What the headers say, before any pixel is read.
struct BmpInfo {
  int headerSize = 0;
  int64_t width = 0, height = 0;
  bool topDown = false;
  int bits = 0;
  uint32_t compression = kBiRgb;
  uint32_t imageSize = 0;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  uint32_t colorsUsed = 0;
  std::array<uint32_t, 3> masks{};  // red, green, blue
  uint32_t alphaMask = 0;
  bool os2 = false;
};

bool UsesMasks(uint32_t compression) {
  return compression == kBiBitFields || compression == kBiAlphaBitFields;
}

// Reads the info header at the stream position (and the masks that follow a short
// header), leaving the stream at the colour table. False, with the reason aborted, on a
// header that cannot be read or makes no sense.
bool ReadInfoHeader(TIEStream& stream, BmpInfo& info, TIEProgressRecord& progress) {
  uint8_t h[kMaxHeaderRead] = {};
  if (stream.ReadFully(h, 4) != 4) {
    progress.Abort("info header ends early");
    return false;
  }
  const uint32_t size = Le32(h);
  if (size == uint32_t(kCoreHeaderSize)) {
    if (stream.ReadFully(h + 4, kCoreHeaderSize - 4) != kCoreHeaderSize - 4) {
      progress.Abort("OS/2 info header ends early");
      return false;
    }
    info.headerSize = kCoreHeaderSize;
    info.os2 = true;
    info.width = Le16(h + kCoreWidthAt);
    info.height = Le16(h + kCoreHeightAt);
    info.bits = Le16(h + kCoreBitCountAt);
    return true;
  }
  if (size < uint32_t(kMinInfoHeaderSize)) {
    progress.Abort("info header size %u too small", size);
    return false;
  }
  const int inHeader = int(std::min<uint32_t>(size, kMaxHeaderRead));
  if (stream.ReadFully(h + 4, inHeader - 4) != inHeader - 4) {
    progress.Abort("info header of %u bytes ends early", size);
    return false;
  }
  if (size > uint32_t(kMaxHeaderRead)) {
    const int64_t skip = int64_t(size) - kMaxHeaderRead;
    const int64_t pos = stream.Position();
    if (pos + skip > stream.Size()) {
      progress.Abort("info header size %u runs past the end of the data", size);
      return false;
    }
    stream.Seek(skip, TSeekOrigin::Current);
  }
  info.headerSize = int(std::min<uint32_t>(size, 1u << 30));
  info.width = GetS32(h + kWidthAt);
  info.height = GetS32(h + kHeightAt);
  if (info.height < 0) {
    info.topDown = true;
    info.height = -info.height;
  }
  info.bits = Le16(h + kBitCountAt);
  info.compression = Le32(h + kCompressionAt);
  info.imageSize = Le32(h + kImageSizeAt);
  info.xPelsPerMeter = GetS32(h + kXPelsPerMeterAt);
  info.yPelsPerMeter = GetS32(h + kYPelsPerMeterAt);
  info.colorsUsed = Le32(h + kColorsUsedAt);
  if (size >= uint32_t(kHeaderWithAlphaMask)) info.alphaMask = Le32(h + kAlphaMaskAt);
  if (!UsesMasks(info.compression)) return true;
  if (size >= uint32_t(kHeaderWithMasks)) {
    info.masks = {Le32(h + kRedMaskAt), Le32(h + kGreenMaskAt), Le32(h + kBlueMaskAt)};
    return true;
  }
  // A short header is followed by the masks (a fourth, alpha, with alpha bit fields).
  const int maskBytes = info.compression == kBiAlphaBitFields ? 16 : 12;
  uint8_t m[16];
  if (stream.ReadFully(m, maskBytes) != maskBytes) {
    progress.Abort("bit-field masks end early");
    return false;
  }
  info.masks = {Le32(m), Le32(m + 4), Le32(m + 8)};
  if (maskBytes == 16) info.alphaMask = Le32(m + 12);
  return true;
}

// The alpha mask the pixels use, 0 for none: bit fields take theirs; plain 32-bit
// pixels only the top byte that version 4 and 5 headers name.
uint32_t AlphaMaskInUse(const BmpInfo& info) {
  if (info.bits != 16 && info.bits != 32) return 0;
  if (UsesMasks(info.compression)) return info.alphaMask;
  if (info.compression == kBiRgb && info.bits == 32 && info.alphaMask == kDefault32Alpha) return info.alphaMask;
  return 0;
}

int ColorTableEntries(const BmpInfo& info) {
  if (info.os2) return info.bits <= 8 ? 1 << info.bits : 0;
  const uint32_t used = info.colorsUsed >= 257 ? 0 : info.colorsUsed;
  if (used == 0) return info.bits <= 8 ? 1 << info.bits : 0;
  return int(used);
}

// Entries are blue, green, red (and a fourth byte in the Windows form). The table never
// runs into the pixels when the file says where they start.
bool ReadColorTable(TIEStream& stream, const BmpInfo& info, int64_t pixelStart,
                    std::vector<TIEBgr>& colorMap, TIEProgressRecord& progress) {
  const int entrySize = info.os2 ? 3 : 4;
  int64_t entries = ColorTableEntries(info);
  const int64_t tableStart = stream.Position();
  if (pixelStart > tableStart) entries = std::min<int64_t>(entries, (pixelStart - tableStart) / entrySize);
  if (entries <= 0) return true;
  std::vector<uint8_t> raw(size_t(entries * entrySize));
  if (stream.ReadFully(raw.data(), int64_t(raw.size())) != int64_t(raw.size())) {
    progress.Abort("colour table of %lld entries ends early", (long long)entries);
    return false;
  }
  colorMap.resize(size_t(entries));
  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t* e = raw.data() + i * entrySize;
    colorMap[size_t(i)] = TIEBgr{e[0], e[1], e[2]};
  }
  return true;
}

bool IsSupported(const BmpInfo& info) {
  switch (info.bits) {
    case 1:
    case 2:
      return info.compression == kBiRgb;
    case 4:
      return info.compression == kBiRgb || info.compression == kBiRle4;
    case 8:
      return info.compression == kBiRgb || info.compression == kBiRle8;
    case 16:
    case 24:
    case 32:
      return info.compression == kBiRgb || UsesMasks(info.compression);
    default:
      return false;
  }
}

bool IsRle(const BmpInfo& info) {
  return info.compression == kBiRle8 || info.compression == kBiRle4;
}

void SetSampleFormat(const BmpInfo& info, TIOParamsVals& params) {
  switch (info.bits) {
    case 24:
    case 32:
      params.BitsPerSample = 8;
      params.SamplesPerPixel = 3;
      break;
    case 16:
      params.BitsPerSample = 5;
      params.SamplesPerPixel = 3;
      break;
    case 1:
    case 2:
    case 4:
    case 8:
      params.BitsPerSample = info.bits;
      params.SamplesPerPixel = 1;
      break;
    default:
      break;
  }
}

int DpiFromPelsPerMeter(int32_t ppm, int defaultDpi) {
  const int dpi = DpiFromPixelsPerMetre(ppm);
  return dpi < 2 ? defaultDpi : dpi;
}

// Hands out the file's pixel rows in file order, reading many rows per stream call.
// Missing bytes of a short file read as zero and are counted.
class RowReader {
 public:
  RowReader(TIEStream& stream, int64_t rowBytes, int64_t rows)
      : stream_(stream), rowBytes_(rowBytes), rowsLeft_(rows) {
    chunkRows_ = std::max<int64_t>(1, std::min<int64_t>(rows, kChunkBytes / rowBytes));
  }
  const uint8_t* Next() {
    if (next_ == chunkRowsHeld_) Fill();
    return buffer_.data() + (next_++) * rowBytes_;
  }
  int64_t Missing() const { return missing_; }

 private:
  static constexpr int64_t kChunkBytes = 1 << 20;
  void Fill() {
    const int64_t rows = std::max<int64_t>(1, std::min(chunkRows_, rowsLeft_));
    const int64_t want = rows * rowBytes_;
    if (int64_t(buffer_.size()) < want) buffer_.resize(size_t(want));
    const int64_t got = stream_.ReadFully(buffer_.data(), want);
    if (got < want) {
      std::memset(buffer_.data() + got, 0, size_t(want - got));
      missing_ += want - got;
    }
    rowsLeft_ -= rows;
    chunkRowsHeld_ = rows;
    next_ = 0;
  }

  TIEStream& stream_;
  int64_t rowBytes_, rowsLeft_;
  int64_t chunkRows_ = 1, chunkRowsHeld_ = 0, next_ = 0;
  int64_t missing_ = 0;
  std::vector<uint8_t> buffer_;
};

// Shared state of one pixel read.
struct PixelJob {
  TIEStream& stream;
  TIEBitmap& image;
  TIEProgressRecord& progress;
  const BmpInfo& info;
  int width, height;
  int64_t fileRowBytes;
  int64_t missing = 0;  // bytes of row data the stream did not have
  TIEMask* alpha = nullptr;  // receives the alpha field of every pixel

  int ImageRow(int fileRow) const { return info.topDown ? fileRow : height - 1 - fileRow; }
  // Reports progress for the row; false when the read is to stop.
  bool Continue(int fileRow) {
    progress.Report(fileRow);
    return !progress.IsAborting();
  }
};

// Rows whose file layout equals the image layout (24-bit, 1-bit): read in place. An
// in-memory bottom-up image takes many file rows per read call.
// A bottom-up file into a raster that takes its top row first: each row is read where
// it lies, the file's last row first. Missing bytes are counted as in a read in file order.
void ReadRowsBySeeking(PixelJob& job, int64_t copyBytes) {
  const int64_t start = job.stream.Position();
  const int64_t size = job.stream.Size();
  for (int y = 0; y < job.height; ++y) {
    if (!job.Continue(y)) return;
    const int64_t at = start + int64_t(job.height - 1 - y) * job.fileRowBytes;
    uint8_t* dst = job.image.ScanLine(y);
    job.stream.SetPosition(std::min(at, size));
    const int64_t got = at < size ? job.stream.ReadFully(dst, copyBytes) : 0;
    if (got < copyBytes) {
      std::memset(dst + got, 0, size_t(copyBytes - got));
      job.missing += copyBytes - got;
    }
    const int64_t padding = job.fileRowBytes - copyBytes;
    if (padding > 0) job.missing += padding - std::clamp<int64_t>(size - (at + copyBytes), 0, padding);
  }
  job.stream.SetPosition(std::min(size, start + int64_t(job.height) * job.fileRowBytes));
}

void ReadStraightRows(PixelJob& job) {
  TIEBitmap& image = job.image;
  const int64_t rowBytes = image.RowBytes();
  const int64_t copyBytes = std::min<int64_t>(rowBytes, job.fileRowBytes);
  if (image.RowsInOrder() && !job.info.topDown) return ReadRowsBySeeking(job, copyBytes);
  const bool sameLayout = rowBytes == job.fileRowBytes;
  uint8_t* bottom = image.Location() == ieInMemory ? image.ScanLine(job.height - 1) : nullptr;
  const bool contiguous = sameLayout && !job.info.topDown && bottom != nullptr &&
                          image.ScanLine(0) == bottom + (job.height - 1) * rowBytes;
  if (contiguous) {
    const int64_t chunkRows = std::max<int64_t>(1, (int64_t(4) << 20) / rowBytes);
    for (int first = 0; first < job.height;) {
      const int last = int(std::min<int64_t>(job.height, first + chunkRows));
      int end = first;
      while (end < last && job.Continue(end)) ++end;
      const int64_t want = (end - first) * rowBytes;
      uint8_t* dst = bottom + first * rowBytes;  // file row i is image row height-1-i
      const int64_t got = job.stream.ReadFully(dst, want);
      if (got < want) {
        std::memset(dst + got, 0, size_t(want - got));
        job.missing += want - got;
      }
      if (end < last) return;
      first = end;
    }
    return;
  }
  std::vector<uint8_t> skip(size_t(job.fileRowBytes - copyBytes));
  for (int row = 0; row < job.height; ++row) {
    if (!job.Continue(row)) return;
    uint8_t* dst = image.ScanLine(job.ImageRow(row));
    const int64_t got = job.stream.ReadFully(dst, copyBytes);
    if (got < copyBytes) {
      std::memset(dst + got, 0, size_t(copyBytes - got));
      job.missing += copyBytes - got;
    }
    if (!skip.empty()) job.missing += int64_t(skip.size()) - job.stream.ReadFully(skip.data(), int64_t(skip.size()));
  }
}

// 1-bit rows as they are; a table that is lighter first is inverted so a set bit is white.
void ReadBilevel(PixelJob& job, const std::vector<TIEBgr>& colorMap) {
  ReadStraightRows(job);
  if (colorMap.size() != 2) return;
  const auto lum = [](TIEBgr c) { return Luminance100(c.r, c.g, c.b); };
  if (lum(colorMap[0]) <= lum(colorMap[1])) return;
  const int bytes = job.image.RowBytes();
  for (int y = 0; y < job.height; ++y) {
    uint8_t* row = job.image.ScanLine(y);
    for (int i = 0; i < bytes; ++i) row[i] = uint8_t(~row[i]);
  }
}

// 1-, 2-, 4- and 8-bit indices, kept as indices (ie8Indexed) or replaced by colours.
void ReadIndexedRows(PixelJob& job, const std::vector<TIEBgr>& colorMap) {
  std::array<TIEBgr, 256> table{};  // indices beyond the file's table give black
  std::copy_n(colorMap.begin(), std::min<size_t>(colorMap.size(), 256), table.begin());
  const bool native = job.image.PixelKind() == ie8Indexed;
  const int bits = job.info.bits;
  const int perByte = 8 / bits;
  const uint8_t mask = uint8_t((1 << bits) - 1);
  RowReader reader(job.stream, job.fileRowBytes, job.height);
  for (int row = 0; row < job.height; ++row) {
    if (!job.Continue(row)) break;
    const uint8_t* src = reader.Next();
    uint8_t* dst = job.image.ScanLine(job.ImageRow(row));
    for (int x = 0; x < job.width; ++x) {
      const int shift = 8 - bits * (x % perByte + 1);
      const uint8_t index = bits == 8 ? src[x] : uint8_t((src[x / perByte] >> shift) & mask);
      if (native) {
        dst[x] = index;
      } else {
        const TIEBgr c = table[index];
        dst[3 * x] = c.b;
        dst[3 * x + 1] = c.g;
        dst[3 * x + 2] = c.r;
      }
    }
  }
  job.missing += reader.Missing();
}

// 32-bit pixels in blue, green, red, unused order.
void ReadBgrxRows(PixelJob& job) {
  RowReader reader(job.stream, job.fileRowBytes, job.height);
  for (int row = 0; row < job.height; ++row) {
    if (!job.Continue(row)) break;
    const uint8_t* src = reader.Next();
    uint8_t* dst = job.image.ScanLine(job.ImageRow(row));
    for (int x = 0; x < job.width; ++x, src += 4, dst += 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
    if (job.alpha) {
      src -= int64_t(job.width) * 4;
      uint8_t* m = job.alpha->MaskScanLine(job.ImageRow(row));
      for (int x = 0; x < job.width; ++x) m[x] = src[4 * x + 3];
    }
  }
  job.missing += reader.Missing();
}

// 16-, 24- or 32-bit pixels split by masks.
void ReadBitFieldRows(PixelJob& job, const std::array<uint32_t, 3>& masks) {
  const BitField red(masks[0]), green(masks[1]), blue(masks[2]), alpha(AlphaMaskInUse(job.info));
  const int bytesPerPixel = job.info.bits / 8;
  RowReader reader(job.stream, job.fileRowBytes, job.height);
  for (int row = 0; row < job.height; ++row) {
    if (!job.Continue(row)) break;
    const uint8_t* src = reader.Next();
    uint8_t* dst = job.image.ScanLine(job.ImageRow(row));
    for (int x = 0; x < job.width; ++x, src += bytesPerPixel, dst += 3) {
      uint32_t pixel = 0;
      for (int i = 0; i < bytesPerPixel; ++i) pixel |= uint32_t(src[i]) << (8 * i);
      dst[0] = blue.Extract(pixel);
      dst[1] = green.Extract(pixel);
      dst[2] = red.Extract(pixel);
      if (job.alpha) job.alpha->MaskScanLine(job.ImageRow(row))[x] = alpha.ExtractFull(pixel);
    }
  }
  job.missing += reader.Missing();
}

void ReadRle(PixelJob& job, int64_t codedBytes, const std::vector<TIEBgr>& colorMap) {
  std::vector<uint8_t> coded(static_cast<size_t>(codedBytes));
  coded.resize(size_t(job.stream.ReadFully(coded.data(), codedBytes)));
  // Pixels the runs skip (delta, early end of line) read as index 0 / black.
  for (int y = 0; y < job.height; ++y) std::memset(job.image.ScanLine(y), 0, size_t(job.image.RowBytes()));
  job.progress.Report(0);
  if (job.progress.IsAborting()) return;
  if (job.info.compression == kBiRle8)
    DecodeRle8(coded.data(), int64_t(coded.size()), job.image, job.info.topDown, job.progress, colorMap);
  else
    DecodeRle4(coded.data(), int64_t(coded.size()), job.image, job.info.topDown, job.progress, colorMap);
}

bool HasStandardMasks(const BmpInfo& info) {
  if (info.bits == 16) return info.masks == std::array<uint32_t, 3>{kDefault16Red, kDefault16Green, kDefault16Blue};
  return info.masks == std::array<uint32_t, 3>{kDefault32Red, kDefault32Green, kDefault32Blue};
}

TIEPixelKind KindFor(const BmpInfo& info, bool nativePixelFormat) {
  if (info.bits == 1) return ie1Bit;
  if (info.bits <= 8 && nativePixelFormat) return ie8Indexed;
  return ie24Bgr;
}

// The 14-byte file header: the file size (which stands in for an unknown data size)
// and the pixel offset. False, with the reason aborted, when the stream does not start
// with "BM".
bool ReadFileHeader(TIEStream& stream, int64_t& dataSize, uint32_t& pixelOffset,
                    TIEProgressRecord& progress) {
  uint8_t header[kFileHeaderSize];
  if (stream.ReadFully(header, kFileHeaderSize) != kFileHeaderSize) {
    progress.Abort("file header ends early");
    return false;
  }
  if (header[0] != kMagic0 || header[1] != kMagic1) {
    progress.Abort("no \"BM\" signature (0x%02x 0x%02x)", header[0], header[1]);
    return false;
  }
  const uint32_t fileSize = Le32(header + kFileSizeAt);
  if (dataSize <= 0 && fileSize != 0) dataSize = fileSize;
  pixelOffset = Le32(header + kPixelOffsetAt);
  return true;
}

void Describe(const BmpInfo& info, TIOParamsVals& params) {
  if (info.os2) {
    params.BmpVersion = kVersionOs2V1;
    params.SetDpiX(DefaultDpiX());
    params.SetDpiY(DefaultDpiY());
  } else {
    params.BmpVersion = info.headerSize == kOs2V2HeaderSize ? kVersionOs2V2
                        : info.headerSize == kInfoHeaderSize ? kVersion3
                                                             : kVersionOther;
    params.SetDpiX(DpiFromPelsPerMeter(info.xPelsPerMeter, DefaultDpiX()));
    params.SetDpiY(DpiFromPelsPerMeter(info.yPelsPerMeter, DefaultDpiY()));
  }
  params.BmpCompression = IsRle(info) ? 1 : 0;
  params.Width = int(std::clamp<int64_t>(info.width, INT32_MIN, INT32_MAX));
  params.Height = int(std::min<int64_t>(info.height, INT32_MAX));
  SetSampleFormat(info, params);
}

// Depths and codings the reader cannot decode (embedded JPEG or PNG, OS/2 RLE24 and
// Huffman, odd bit counts) abort with which one it was.
bool CheckSupported(const BmpInfo& info, TIEProgressRecord& progress) {
  if (IsSupported(info)) return true;
  const bool knownDepth = info.bits == 1 || info.bits == 2 || info.bits == 4 || info.bits == 8 ||
                          info.bits == 16 || info.bits == 24 || info.bits == 32;
  if (info.compression == kBiJpeg && info.headerSize == kOs2V2HeaderSize)
    progress.Abort("OS/2 24-bit run-length coding not supported");
  else if (info.compression == kBiJpeg || info.compression == kBiPng)
    progress.Abort("embedded %s pictures not supported", info.compression == kBiJpeg ? "JPEG" : "PNG");
  else if (!knownDepth)
    progress.Abort("bits per pixel %d not supported", info.bits);
  else
    progress.Abort("compression %u not supported at %d bits per pixel", info.compression, info.bits);
  return false;
}

// Allocates the picture unless the header asks for more than the data could fill:
// run-length data yields at most 255 pixels per 2 bytes; uncompressed rows must be at
// least half present (a cut-off file still shows its first part).
bool AllocateFor(const BmpInfo& info, bool nativePixelFormat, int64_t codedBytes,
                 int64_t present, TIEBitmap& image, int64_t& fileRowBytes,
                 TIEProgressRecord& progress) {
  const TIEPixelKind kind = KindFor(info, nativePixelFormat);
  const long long width = info.width, height = info.height;
  int64_t fileBytes = 0;
  if (!CheckedImageSize(info.width, info.height, BitsPerPixelOf(kind), nullptr, nullptr) ||
      !CheckedImageSize(info.width, info.height, info.bits, &fileRowBytes, &fileBytes)) {
    progress.Abort("declared %lld x %lld is too large", width, height);
    return false;
  }
  const bool fits = IsRle(info) ? DataCanHold(info.width * info.height * 2, codedBytes, kRleMaxRun)
                                : DataCanHold(fileBytes, present, 2);
  if (!fits) {
    progress.Abort("declared %lld x %lld exceeds the data (%lld bytes)", width, height,
                   (long long)(IsRle(info) ? codedBytes : present));
    return false;
  }
  try {
    image.Allocate(int(info.width), int(info.height), kind);
  } catch (const std::bad_alloc&) {
    progress.Abort("no memory for %lld x %lld", width, height);
    return false;
  }
  return true;
}

// Writers that leave the alpha byte 0 mean opaque pixels, not invisible ones.
bool AllZero(const TIEMask& mask) {
  for (int y = 0; y < mask.Height(); ++y) {
    const uint8_t* row = mask.MaskScanLine(y);
    for (int x = 0; x < mask.Width(); ++x)
      if (row[x]) return false;
  }
  return true;
}

void UsePalette(TIEBitmap& image, const BmpInfo& info, const std::vector<TIEBgr>& colorMap) {
  for (int i = 0; i < image.PaletteCount(); ++i)
    image.SetPaletteEntry(i, i < int(colorMap.size()) ? colorMap[size_t(i)] : TIEBgr{});
  image.QuantizeColors = 1 << info.bits;
}

void ReadPixels(PixelJob& job, int64_t codedBytes, const std::vector<TIEBgr>& colorMap) {
  const BmpInfo& info = job.info;
  const bool standardMasks = !UsesMasks(info.compression) || HasStandardMasks(info);
  if (IsRle(info)) {
    ReadRle(job, codedBytes, colorMap);
  } else if (info.bits == 1) {
    ReadBilevel(job, colorMap);
  } else if (info.bits <= 8) {
    ReadIndexedRows(job, colorMap);
  } else if (info.bits == 24 && standardMasks) {
    ReadStraightRows(job);
  } else if (info.bits == 32 && standardMasks && (!job.alpha || AlphaMaskInUse(info) == kDefault32Alpha)) {
    ReadBgrxRows(job);
  } else {
    const std::array<uint32_t, 3> masks = info.compression == kBiRgb
        ? std::array<uint32_t, 3>{kDefault16Red, kDefault16Green, kDefault16Blue}
        : info.masks;
    ReadBitFieldRows(job, masks);
  }
}

}  // namespace

void ReadBmp(TIEStream& stream, TIEBitmap& image, int64_t dataSize, const TBmpReadOptions& options,
             TIEProgressRecord& progress, TIOParamsVals& params) {
  const bool headerless = options.headerless, paramsOnly = options.paramsOnly;
  const bool nativePixelFormat = options.nativePixelFormat;
  const int64_t start = stream.Position();
  const int64_t streamSize = stream.Size();
  uint32_t pixelOffset = 0;  // header-less: the pixels follow the colour table
  if (headerless && dataSize <= 0) dataSize = streamSize - start;
  if (!headerless && !ReadFileHeader(stream, dataSize, pixelOffset, progress)) return;

  params.FreeColorMap();
  BmpInfo info;
  const int64_t pixelStart = pixelOffset != 0 ? start + int64_t(pixelOffset) : 0;
  if (!ReadInfoHeader(stream, info, progress) ||
      !ReadColorTable(stream, info, pixelStart, params.ColorMap, progress))
    return;
  Describe(info, params);

  // Pixels never overlap the headers and colour table: an offset pointing back into
  // them is wrong, and the rows follow the table.
  if (pixelStart != 0 && pixelStart >= stream.Position()) stream.SetPosition(pixelStart);
  const int64_t pos = stream.Position();
  const int64_t present = std::max<int64_t>(0, streamSize - pos);
  int64_t codedBytes = dataSize > 0 ? start + dataSize - pos : int64_t(info.imageSize);
  if (codedBytes <= 0 || codedBytes > present) codedBytes = present;

  if (info.width < 0) {
    progress.Abort("width %lld is negative", (long long)info.width);
    return;
  }
  if (paramsOnly || info.width == 0 || info.height == 0) return;
  // Depths and codings we cannot decode fail rather than give a blank picture.
  int64_t fileRowBytes = 0;
  if (!CheckSupported(info, progress) ||
      !AllocateFor(info, nativePixelFormat, codedBytes, present, image, fileRowBytes, progress))
    return;
  if (image.PixelKind() == ie8Indexed) UsePalette(image, info, params.ColorMap);
  progress.SetTotal(double(info.height));
  PixelJob job{stream, image, progress, info, int(info.width), int(info.height), fileRowBytes};
  if (options.alpha && AlphaMaskInUse(info) != 0 && image.PixelKind() == ie24Bgr) {
    if (!*options.alpha) *options.alpha = std::make_unique<TIEMask>();
    job.alpha = options.alpha->get();
    job.alpha->AllocateMask(job.width, job.height, 8);
    job.alpha->FillMask(255);
  }
  ReadPixels(job, codedBytes, params.ColorMap);
  if (job.alpha && AllZero(*job.alpha)) options.alpha->reset();
  // A cut-off file keeps the rows it had (the rest black) and reports the failure; the
  // padding of the very last row may be missing without harm.
  const int64_t lastRowPadding = fileRowBytes - (info.width * info.bits + 7) / 8;
  if (job.missing > lastRowPadding)
    progress.Abort("pixel data ends early (%lld bytes missing)", (long long)job.missing);
}

void ReadBmp(TIEStream& stream, TIEBitmap& image, int64_t dataSize, bool headerless,
             bool paramsOnly, TIEProgressRecord& progress, TIOParamsVals& params,
             bool nativePixelFormat) {
  TBmpReadOptions options;
  options.headerless = headerless;
  options.paramsOnly = paramsOnly;
  options.nativePixelFormat = nativePixelFormat;
  ReadBmp(stream, image, dataSize, options, progress, params);
}

void BmpFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  TBmpReadOptions options;
  options.paramsOnly = context.ParamsOnly;
  options.nativePixelFormat = context.NativePixelFormat;
  options.alpha = &context.Mask;
  ReadBmp(stream, image, context.DataSize, options, progress, params);
}

}  // namespace velmora
