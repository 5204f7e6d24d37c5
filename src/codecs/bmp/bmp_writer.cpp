// Writer of device-independent bitmaps: 1, 4, 8 and 24 bits, Windows or OS/2 headers,
// RLE4/RLE8 on request.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "codecs/bmp/bmp_codec.h"
#include "codecs/bmp/bmp_format.h"
#include "imageio/ie_output.h"
#include "raster/ie_bits.h"
#include "raster/ie_units.h"
#include "raster/iequantizer.h"

namespace velmora {
namespace {

using namespace bmp;

// One and four bits per sample win over the sample count; with other values a single sample gives
// 8 bits and more samples give 24.
int FileDepth(const TIOParamsVals& params) {
  if (params.BitsPerSample == 1) return 1;
  if (params.BitsPerSample == 4) return 4;
  return params.SamplesPerPixel == 1 ? 8 : 24;
}

// Converts a copy so that the caller's image keeps its pixel kind.
std::unique_ptr<TIEBitmap> ConvertedCopy(TIEBitmap& image, TIEPixelKind kind) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->Assign(image);
  copy->ConvertTo(kind);
  return copy;
}

// The headers as they go to the file; Finish fills the fields known only at the end.
struct Headers {
  // Zero-filled at its final size by the constructor, which lets the writer reserve exactly this
  // much room before the rows.
  std::vector<uint8_t> bytes;
  bool os2 = false;

  // Fills what is known before the pixels are written. The bit count, file size, pixel offset and
  // image size stay zero until Finish.
  Headers(const TIOParamsVals& params, int width, int height, int bits, bool rle) {
    os2 = params.BmpVersion == kVersionOs2V1;
    const int infoSize = os2 ? kCoreHeaderSize
                         : params.BmpVersion == kVersionOs2V2 ? kOs2V2HeaderSize
                                                              : kInfoHeaderSize;
    bytes.assign(size_t(kFileHeaderSize + infoSize), 0);
    bytes[0] = kMagic0;
    bytes[1] = kMagic1;
    uint8_t* h = bytes.data() + kFileHeaderSize;
    // The info header starts with its own size, by which readers tell the header versions apart.
    PutLe32(h, uint32_t(infoSize));
    if (os2) {
      PutLe16(h + kCoreWidthAt, uint32_t(width));
      PutLe16(h + kCoreHeightAt, uint32_t(height));
      PutLe16(h + kCorePlanesAt, 1);
      // The OS/2 1.x header ends after the bit count, so it has no place for compression,
      // resolution or colour counts.
      return;
    }
    PutLe32(h + kWidthAt, uint32_t(width));
    PutLe32(h + kHeightAt, uint32_t(height));
    PutLe16(h + kPlanesAt, 1);
    // The compression code must agree with the depth: a run-length file is marked RLE4 at 4 bits
    // and RLE8 otherwise.
    PutLe32(h + kCompressionAt, !rle ? kBiRgb : bits == 4 ? kBiRle4 : kBiRle8);
    PutLe32(h + kXPelsPerMeterAt, uint32_t(PixelsPerMetreFromDpi(params.DpiX())));
    PutLe32(h + kYPelsPerMeterAt, uint32_t(PixelsPerMetreFromDpi(params.DpiY())));
    PutLe32(h + kColorsUsedAt, bits <= 8 ? 1u << bits : 0);
    PutLe32(h + kColorsImportantAt, 1u << bits);
  }

  // Call once the rows are out. Both fileSize and pixelOffset count from the start of the bitmap,
  // not of the stream.
  void Finish(int bits, int64_t fileSize, int64_t pixelOffset, int64_t rowDataBytes) {
    PutLe32(bytes.data() + kFileSizeAt, uint32_t(fileSize));
    PutLe32(bytes.data() + kPixelOffsetAt, uint32_t(pixelOffset));
    uint8_t* h = bytes.data() + kFileHeaderSize;
    if (os2) {
      PutLe16(h + kCoreBitCountAt, uint32_t(bits));
      return;
    }
    PutLe16(h + kBitCountAt, uint32_t(bits));
    PutLe32(h + kImageSizeAt, uint32_t(rowDataBytes));
  }
};

// An entry takes 3 bytes in OS/2 1.x files and 4 in the others. WriteBmpTo computes the pixel
// offset from the same sizes, so colorMap must hold exactly 1 << bits entries.
void WriteColorTable(TIECheckedOutput& out, const std::vector<TIEBgr>& colorMap, bool os2) {
  std::vector<uint8_t> raw;
  raw.reserve(colorMap.size() * 4);
  for (const TIEBgr& c : colorMap) {
    raw.push_back(c.b);
    raw.push_back(c.g);
    raw.push_back(c.r);
    if (!os2) raw.push_back(0);
  }
  out.Put(raw.data(), int64_t(raw.size()));
}

// Writes the image rows bottom-up; `row(y)` returns the file bytes of image row y.
template <typename RowFn>
int64_t WriteRows(TIECheckedOutput& out, TIEProgressRecord& progress, int height, RowFn row) {
  int64_t written = 0;
  for (int i = 0; i < height; ++i) {
    progress.Report(i);
    if (progress.IsAborting()) break;
    // The returned pointer is used before the next call of row, so a callback may reuse one buffer
    // for all rows.
    const auto [data, size] = row(height - 1 - i);
    if (!out.Put(data, size)) break;
    // Only rows that were fully accepted are counted; the sum becomes the header's image size.
    written += size;
  }
  return written;
}

// 24-bit rows of an ie24Bgr image are the file rows.
int64_t WriteTrueColor(TIECheckedOutput& out, TIEProgressRecord& progress, TIEBitmap& image) {
  const int64_t rowBytes = image.RowBytes();
  return WriteRows(out, progress, image.Height(), [&](int y) {
    return std::pair<const uint8_t*, int64_t>(image.ScanLine(y), rowBytes);
  });
}

// Two colours: the darker becomes entry 0 (clear bits), the lighter entry 1.
bool TwoColorBilevel(TIEBitmap& image24, std::vector<TIEBgr>& colorMap,
                     std::unique_ptr<TIEBitmap>& bilevel) {
  // The first pass collects distinct colours and gives up at a third one. Until both are known
  // colorMap is untouched, so after a false result the caller's black and white table still
  // stands.
  TIEBgr found[2]{};
  int count = 0;
  for (int y = 0; y < image24.Height(); ++y) {
    const auto* px = reinterpret_cast<const TIEBgr*>(image24.ScanLine(y));
    for (int x = 0; x < image24.Width(); ++x) {
      if (count > 0 && px[x] == found[0]) continue;
      if (count > 1 && px[x] == found[1]) continue;
      if (count == 2) return false;
      found[count++] = px[x];
    }
  }
  // A picture of a single colour is refused too and takes the ordinary 1-bit conversion.
  if (count != 2) return false;
  const auto lum = [](TIEBgr c) { return std::lround((c.r * 21 + c.g * 71 + c.b * 8) / 100.0); };
  // Blue (0, 0, 255) weighs 20 and red (255, 0, 0) weighs 54, so blue becomes entry 0. Equal
  // weights keep the order of appearance.
  if (lum(found[1]) < lum(found[0])) std::swap(found[0], found[1]);
  colorMap = {found[0], found[1]};
  bilevel = std::make_unique<TIEBitmap>(image24.Width(), image24.Height(), ie1Bit);
  std::vector<uint8_t> bits;
  for (int y = 0; y < image24.Height(); ++y) {
    const auto* px = reinterpret_cast<const TIEBgr*>(image24.ScanLine(y));
    // Starting from zero leaves entry 0 as the default and clears the padding bits after the last
    // pixel.
    bits.assign(size_t(bilevel->RowBytes()), 0);
    for (int x = 0; x < image24.Width(); ++x)
      if (px[x] == found[1]) SetRowBit(bits.data(), x);
    std::memcpy(bilevel->ScanLine(y), bits.data(), bits.size());
  }
  return true;
}

int64_t WriteBilevel(TIECheckedOutput& out, TIEProgressRecord& progress, TIEBitmap& image,
                     TIOParamsVals& params, bool os2) {
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  const std::vector<TIEBgr> blackWhite = {TIEBgr{0, 0, 0}, TIEBgr{255, 255, 255}};
  // The table is stored in params, so the caller can see afterwards which colours the file holds.
  params.ColorMap = blackWhite;
  // An image that is already 1-bit is written as it stands, with clear bits black and set bits
  // white. Others first try to keep their exact two colours, which needs a 24-bit view of the
  // pixels.
  if (image.PixelKind() != ie1Bit) {
    std::unique_ptr<TIEBitmap> image24;
    TIEBitmap* colors = &image;
    if (image.PixelKind() != ie24Bgr) {
      image24 = ConvertedCopy(image, ie24Bgr);
      colors = image24.get();
    }
    // The fallback converts the original image, not the 24-bit copy.
    if (!TwoColorBilevel(*colors, params.ColorMap, copy)) copy = ConvertedCopy(image, ie1Bit);
    source = copy.get();
  }
  WriteColorTable(out, params.ColorMap, os2);
  if (out.Failed()) return 0;
  const int64_t rowBytes = source->RowBytes();
  return WriteRows(out, progress, source->Height(), [&](int y) {
    return std::pair<const uint8_t*, int64_t>(source->ScanLine(y), rowBytes);
  });
}

// For 8-bit indexed images only, as it reads a byte per pixel. With 16 colours an index of 16
// already fails.
bool IndicesFit(TIEBitmap& image, int colors) {
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      if (row[x] >= colors) return false;
  }
  return true;
}

// The distinct colours in order of appearance, when there are at most `colors`.
bool ExactPalette(TIEBitmap& image, int colors, std::vector<TIEBgr>& palette,
                  std::unordered_map<uint32_t, int>& index) {
  // Neighbouring pixels are often equal; remembering the last key spares them the hash lookup.
  uint32_t last = 0xFFFFFFFF;
  for (int y = 0; y < image.Height(); ++y) {
    const auto* px = reinterpret_cast<const TIEBgr*>(image.ScanLine(y));
    for (int x = 0; x < image.Width(); ++x) {
      const uint32_t key = PackBgr(px[x]);
      if (key == last) continue;
      last = key;
      if (index.count(key)) continue;
      // Checked before inserting, so exactly `colors` distinct colours still pass. On failure the
      // palette and index are left partly filled.
      if (int(index.size()) == colors) return false;
      // palette needs room for `colors` entries beforehand. The colour is stored before the key is
      // added, so the table position and the mapped number are both the old size of index.
      palette[index.size()] = px[x];
      index.emplace(key, int(index.size()));
    }
  }
  return true;
}

// 4 or 8 bits through a quantized palette, packed or run-length coded.
int64_t WritePaletted(TIECheckedOutput& out, TIEProgressRecord& progress, TIEBitmap& image,
                      TIOParamsVals& params, int bits, bool rle, bool os2) {
  const int colors = 1 << bits;
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  const TIEPixelKind kind = image.PixelKind();
  // At 8 bits a byte cannot exceed the table, so the scan is needed only at 4 bits.
  const bool indexedFits = kind == ie8Indexed && (bits == 8 || IndicesFit(image, colors));
  // Indexed pictures with too many indices, and the remaining pixel kinds, go through 24-bit
  // colour and are matched to a palette again.
  if (kind != ie24Bgr && !indexedFits) {
    copy = ConvertedCopy(image, ie24Bgr);
    source = copy.get();
  }
  const bool indexed = source->PixelKind() == ie8Indexed;
  // Sized before ExactPalette and the quantizer, which work directly on its storage; unused
  // entries stay black.
  params.ColorMap.assign(size_t(colors), TIEBgr{});
  // A picture that fits the table keeps its exact colours (the quantizer would give a
  // gray picture its fixed ramp, which at 4 bits has no white).
  std::unordered_map<uint32_t, int> exact;
  std::unique_ptr<TIEQuantizer> quantizer;
  // Indexed pixels keep their own numbers and skip the exact search. Without a quantizer, `exact`
  // holds the number of each colour in the picture.
  if (indexed || !ExactPalette(*source, colors, params.ColorMap, exact))
    quantizer = std::make_unique<TIEQuantizer>(*source, colors, -1, params.ColorMap.data());
  WriteColorTable(out, params.ColorMap, os2);
  if (out.Failed()) return 0;

  const int width = source->Width();
  const int64_t fileRowBytes = RowBytesFor(width, bits);
  std::vector<uint8_t> indices(static_cast<size_t>(width));
  std::vector<uint8_t> fileRow;
  int64_t written = WriteRows(out, progress, source->Height(), [&](int y) {
    const uint8_t* row = source->ScanLine(y);
    if (indexed) {
      // Copied as they are, since IndicesFit or the 8-bit depth already bounds them.
      std::memcpy(indices.data(), row, size_t(width));
    } else {
      const auto* px = reinterpret_cast<const TIEBgr*>(row);
      for (int x = 0; x < width; ++x) {
        // ExactPalette has visited these same pixels, so the lookup in `exact` finds an existing
        // entry.
        const int index = quantizer ? quantizer->ColorIndex(px[x]) : exact[PackBgr(px[x])];
        indices[size_t(x)] = uint8_t(std::clamp(index, 0, colors - 1));
      }
    }
    // The run-length encoders append, so the previous row must be dropped first.
    fileRow.clear();
    if (rle) {
      if (bits == 4)
        EncodeRle4Row(indices.data(), width, fileRow);
      else
        EncodeRle8Row(indices.data(), width, fileRow);
    } else if (bits == 8) {
      fileRow.assign(indices.begin(), indices.end());
      // Uncompressed rows are filled up with zeros to the file's row size; run-length rows have no
      // fixed size and are not padded.
      fileRow.resize(size_t(fileRowBytes), 0);
    } else {
      // Zeroed first because the nibbles are or-ed in, the even pixel in the high half: indices 3
      // and 10 give 0x3A.
      fileRow.assign(size_t(fileRowBytes), 0);
      for (int x = 0; x < width; ++x)
        fileRow[size_t(x / 2)] |= uint8_t((indices[size_t(x)] & 0x0F) << ((x & 1) ? 0 : 4));
    }
    return std::pair<const uint8_t*, int64_t>(fileRow.data(), int64_t(fileRow.size()));
  });
  // Each coded row ends with an end of line; this closes the whole bitmap and counts towards the
  // image size.
  if (rle && !progress.IsAborting()) {
    const uint8_t endOfBitmap[2] = {0, kRleEndOfBitmap};
    if (out.Put(endOfBitmap, 2)) written += 2;
  }
  return written;
}

void WriteBmpTo(TIECheckedOutput& out, TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                TIEProgressRecord& progress) {
  const int width = image.Width(), height = image.Height();
  const bool os2 = params.BmpVersion == kVersionOs2V1;
  if (width <= 0 || height <= 0 || image.PixelKind() == ieNoPixels) {
    progress.Abort("nothing to write: the picture is empty");
    return;
  }
  // The OS/2 1.x header keeps width and height in 16 bits, where 65536 would be stored as 0.
  if (os2 && (width > 0xFFFF || height > 0xFFFF)) {
    progress.Abort("%d x %d does not fit an OS/2 header (65535 at most)", width, height);
    return;
  }
  const int bits = FileDepth(params);
  // A request for compression that the depth or header cannot express is dropped, and the file is
  // written uncompressed.
  const bool rle = params.BmpCompression == 1 && !os2 && (bits == 4 || bits == 8);
  // The bitmap may start in the middle of a stream, so offsets and sizes are measured from here.
  const int64_t start = stream.Position();
  Headers headers(params, width, height, bits, rle);
  // Reserves the room of the headers, with only the magic bytes set. The real ones need sizes
  // known after the rows, so the stream must be able to seek back.
  std::vector<uint8_t> placeholder(headers.bytes.size(), 0);
  placeholder[0] = kMagic0;
  placeholder[1] = kMagic1;
  if (!out.Put(placeholder.data(), int64_t(placeholder.size()))) return;
  progress.SetTotal(double(height));

  int64_t rowsStart = stream.Position();
  int64_t rowBytes = 0;
  if (bits == 24) {
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* source = &image;
    if (image.PixelKind() != ie24Bgr) {
      copy = ConvertedCopy(image, ie24Bgr);
      source = copy.get();
    }
    rowBytes = WriteTrueColor(out, progress, *source);
  } else {
    // The colour table comes first; the rows start after it.
    const int64_t tableBytes = int64_t(1 << bits) * (os2 ? 3 : 4);
    // With 4 bits the table takes 16 * 4 = 64 bytes, or 48 in an OS/2 1.x file.
    rowsStart += tableBytes;
    rowBytes = bits == 1 ? WriteBilevel(out, progress, image, params, os2)
                         : WritePaletted(out, progress, image, params, bits, rle, os2);
  }
  // After an abort or a failed write the placeholder stays in the stream, without valid sizes.
  if (progress.IsAborting() || out.Failed()) return;

  const int64_t end = stream.Position();
  if (end - start > int64_t(UINT32_MAX)) {  // the header's size fields cannot hold it
    progress.Abort("file of %lld bytes exceeds the header's 32-bit size", (long long)(end - start));
    return;
  }
  headers.Finish(bits, end - start, rowsStart - start, rowBytes);
  // Overwrites the placeholder in place, then returns to the end so that whatever the caller
  // writes next follows the bitmap.
  stream.SetPosition(start);
  out.Put(headers.bytes.data(), int64_t(headers.bytes.size()));
  stream.SetPosition(end);
}

}  // namespace

void WriteBmp(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
              TIEProgressRecord& progress) {
  TIECheckedOutput out(stream, progress);
  WriteBmpTo(out, stream, image, params, progress);
  // Checked after WriteBmpTo has returned, so its early exits and the final header write are
  // covered by one report.
  if (out.Failed()) progress.Abort("write failed: the stream took fewer bytes than given");
}

void BmpFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  WriteBmp(stream, image, params, progress);
}

}  // namespace velmora
