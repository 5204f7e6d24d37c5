// Icon and cursor reader: directory, bitmap information header, colour table, XOR rows
// and AND mask (or an embedded PNG picture).
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/bmp/bmp_codec.h"
#include "codecs/ico/ico_codec.h"
#include "codecs/ico/ico_format.h"
#include "imageio/codec_api.h"
#include "imageio/ie_limits.h"
#include "raster/ie_bits.h"
#include "raster/ie_units.h"

namespace velmora {

namespace {

constexpr int kPngFileType = 8;
// Information headers larger than this are not bitmap headers.
constexpr uint32_t kMaxInfoHeaderSize = 1024;

// IsIco and IsCur differ only in the type word they ask for. The whole directory is walked, so a
// count larger than the entries present fails at the first short read. The picture data is not
// looked at, so a file that passes may still fail in ReadIconOrCursor.
bool DirectoryTest(TIEStream& stream, uint16_t type) {
  const int64_t pos = stream.Position();
  const int64_t size = stream.Size();
  bool ok = false;
  uint8_t header[ico::kFileHeaderSize];
  if (size - pos >= ico::kMinDirectoryStream && stream.ReadExact(header, sizeof header) &&
      ico::Le16(header) == 0 && ico::Le16(header + 2) == type && ico::Le16(header + 4) > 0) {
    const int count = ico::Le16(header + 4);
    ok = true;
    uint8_t raw[ico::kEntrySize];
    for (int i = 0; i < count && ok; ++i) {
      if (!stream.ReadExact(raw, sizeof raw)) {
        ok = false;
        break;
      }
      const ico::Entry e = ico::ParseEntry(raw);
      // Data may not start inside the directory read so far: entry 0 needs an offset of at least 6
      // + 16 = 22, entry 1 at least 38.
      const int64_t afterEntry = ico::kFileHeaderSize + int64_t(i + 1) * ico::kEntrySize;
      ok = e.reserved == 0 && e.dataSize > 0 && e.dataOffset >= afterEntry;
    }
  }
  // Reached on success and failure alike, so that a following format test starts from the same
  // byte.
  stream.SetPosition(pos);
  return ok;
}

int DpiFromPelsPerMeter(int32_t pelsPerMeter, int fallback) {
  return pelsPerMeter < 1 ? fallback : DpiFromPixelsPerMetre(pelsPerMeter);
}

// Everything the pixel decoder needs about one image.
struct IconImage {
  int width = 0, height = 0, bits = 0;
  std::vector<TIEBgr> colors;
  TIEBgr background{};
  int64_t pixelStart = 0;  // absolute stream position of the colour rows
  int64_t streamEnd = 0;
};

// Reads `rows` rows of `rowBytes` each; rows the stream does not hold stay zero.
std::vector<uint8_t> ReadRows(TIEStream& stream, int64_t at, int64_t rowBytes, int rows, int64_t end) {
  // Zero filling lets a cut file still give a picture: missing AND rows read as not masked,
  // missing colour rows as index or colour 0.
  std::vector<uint8_t> data(size_t(rowBytes * rows), 0);
  // The difference is negative when the rows start past the end, and the clamp turns that into
  // nothing to read. With 10 rows of 12 bytes and 50 bytes left, 50 are read and 70 stay 0.
  const int64_t have = std::clamp<int64_t>(end - at, 0, int64_t(data.size()));
  stream.SetPosition(at);
  if (have > 0) stream.ReadFully(data.data(), have);
  return data;
}

void SetMask(TIEMask* mask, int x, int y, int value) {
  if (mask) mask->SetMaskPixel(x, y, value);
}

// A 1-bit row keeps its bits; masked pixels are transparent, and on a white background
// they show the inverse of their colour bit.
void DecodeBilevelRow(const IconImage& im, const uint8_t* src, const uint8_t* andRow, uint8_t* dst,
                      int y, TIEMask* mask) {
  const bool whiteBackground = im.background == TIEBgr{255, 255, 255};
  // Only the used bytes are copied, without the padding: 17 pixels take (17 + 7) / 8 = 3 bytes,
  // not the 4 of the file row.
  std::memcpy(dst, src, size_t((im.width + 7) / 8));
  for (int x = 0; x < im.width; ++x) {
    if (!RowBit(andRow, x)) continue;
    SetMask(mask, x, y, 0);
    if (whiteBackground) PutRowBit(dst, x, !RowBit(dst, x));
  }
}

// Finds the table colour of pixel x at 8, 4 or 1 bit. An index past the table gives a default
// TIEBgr instead of a read out of bounds; this can happen because a cursor's entry may name fewer
// colours than its depth allows.
TIEBgr IndexedColor(const IconImage& im, const uint8_t* src, int x) {
  int index;
  // At 4 bits the left pixel of a pair is in the high half: a byte 0x3A gives index 3 for even x
  // and 10 for odd x.
  if (im.bits == 8) index = src[x];
  else if (im.bits == 4) index = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
  else index = RowBit(src, x);
  return size_t(index) < im.colors.size() ? im.colors[size_t(index)] : TIEBgr{};
}

// 32-bit pixels carry their alpha; the other depths show the background where the AND
// mask is set.
void DecodeColorRow(const IconImage& im, const uint8_t* src, const uint8_t* andRow, TIEBgr* out,
                    int y, TIEMask* mask) {
  for (int x = 0; x < im.width; ++x) {
    // This test must come first: andRow is null for 32-bit images, so RowBit may not be reached
    // with them.
    if (im.bits == 32) {
      out[x] = TIEBgr{src[x * 4], src[x * 4 + 1], src[x * 4 + 2]};
      // Written for each pixel, unlike the AND mask below, which marks only the transparent ones
      // and relies on AllocateImage having filled the mask with 255.
      SetMask(mask, x, y, src[x * 4 + 3]);
    } else if (RowBit(andRow, x)) {
      out[x] = im.background;
      SetMask(mask, x, y, 0);
    } else if (im.bits == 24) {
      out[x] = TIEBgr{src[x * 3], src[x * 3 + 1], src[x * 3 + 2]};
    } else {
      out[x] = IndexedColor(im, src, x);
    }
  }
}

// Rows are stored bottom-up: file row r is picture row height - 1 - r.
void DecodePixels(TIEStream& stream, const IconImage& im, TIEBitmap& image, TIEMask* mask) {
  const int h = im.height;
  // Both row sizes are padded to 4 bytes: 17 pixels at 4 bits are 68 bits and take 12 bytes, while
  // their mask row takes 4.
  const int64_t colorRow = ico::ColorRowBytes(im.width, im.bits);
  const int64_t maskRow = ico::MaskRowBytes(im.width);
  const bool hasMask = im.bits <= 24;
  const std::vector<uint8_t> colorData = ReadRows(stream, im.pixelStart, colorRow, h, im.streamEnd);
  const std::vector<uint8_t> maskData =
      hasMask ? ReadRows(stream, im.pixelStart + colorRow * h, maskRow, h, im.streamEnd)
              : std::vector<uint8_t>();
  for (int r = 0; r < h; ++r) {
    const int y = h - 1 - r;
    const uint8_t* src = colorData.data() + colorRow * r;
    const uint8_t* andRow = hasMask ? maskData.data() + maskRow * r : nullptr;
    uint8_t* dst = image.ScanLine(y);
    // The pixel kind, not im.bits, picks the row decoder, because a 1-bit cursor with a colour
    // count other than 2 is decoded to ie24Bgr through its table.
    if (image.PixelKind() == ie1Bit)
      DecodeBilevelRow(im, src, andRow, dst, y, mask);
    else
      DecodeColorRow(im, src, andRow, reinterpret_cast<TIEBgr*>(dst), y, mask);
  }
}

enum class Kind { Icon, Cursor };

struct ReadRequest {
  Kind kind;
  bool paramsOnly;  // fill Params only
  bool maskWanted;  // the transparency goes to the mask
};

// An entry whose data is a PNG picture: the PNG reader decodes it from a copy of the data.
void ReadPngEntry(TIEStream& stream, int64_t at, int64_t size, const ReadRequest& request,
                  TIEBitmap& image, TIOParamsVals& params, std::unique_ptr<TIEMask>& mask,
                  TIEProgressRecord& progress) {
  const TIEFormatRow* png = FindCodec(kPngFileType);
  if (!png || !png->Read) return progress.Abort("embedded PNG picture, but no PNG reader is registered");
  if (size <= 0) return progress.Abort("embedded PNG picture is empty");
  // The copy gives the PNG reader a stream that begins at the signature and ends with the entry,
  // so it cannot run into the next image's data.
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream.SetPosition(at);
  if (!stream.ReadExact(data.data(), size))
    return progress.Abort("embedded PNG picture of %lld bytes ends early", (long long)size);
  TIEMemoryStream sub(std::move(data));
  TIEReadContext context;
  context.ParamsOnly = request.paramsOnly;
  context.DataSize = size;
  png->Read(sub, image, params, progress, context);
  // The PNG reader's own reason comes first when it gave one.
  if (progress.IsAborting())
    progress.Abort("embedded PNG picture of %lld bytes cannot be decoded", (long long)size);
  if (request.maskWanted && context.Mask) mask = std::move(context.Mask);
}

// The directory entries up to the chosen one (icons: at least the first 16, which give
// IcoSizes and IcoBitCounts). False when the directory ends early.
bool ReadDirectory(TIEStream& stream, Kind kind, int count, int index, TIOParamsVals& params,
                   std::vector<ico::Entry>& entries, TIEProgressRecord& progress) {
  // Icon entries beyond the chosen one are read for the size and depth lists: index 0 of 3 needs 3
  // entries, index 20 of 40 needs max(21, 16) = 21.
  const int entriesNeeded = kind == Kind::Icon ? std::max(index + 1, std::min(count, ico::kMaxSizes))
                                               : index + 1;
  for (int i = 0; i < entriesNeeded; ++i) {
    uint8_t raw[ico::kEntrySize];
    if (!stream.ReadExact(raw, sizeof raw)) {
      progress.Abort("directory of %d entries ends early at entry %d", count, i);
      return false;
    }
    entries.push_back(ico::ParseEntry(raw));
  }
  if (kind == Kind::Icon) {
    params.IcoSizes.fill({});
    params.IcoBitCounts.fill(0);
    for (int i = 0; i < std::min(count, ico::kMaxSizes); ++i) {
      const ico::Entry& e = entries[size_t(i)];
      params.IcoSizes[size_t(i)] = {e.width, e.height};
      params.IcoBitCounts[size_t(i)] =
          e.bitCount ? e.bitCount : e.colorCount ? BitsForColors(e.colorCount) : 24;
    }
  }
  return true;
}

// Size, depth and colour count of a bitmap entry from its directory entry and bitmap
// header, with the matching Params fields. False when the depth cannot be known.
bool DescribeBitmap(Kind kind, const ico::Entry& entry, const ico::InfoHeader& info, int index,
                    TIOParamsVals& params, IconImage& im, int& colorCount,
                    TIEProgressRecord& progress) {
  if (kind == Kind::Cursor) {
    // A side of 0 in the entry defers to the bitmap header, whose height counts colour and mask
    // rows together: 64 stands for a picture 32 pixels high.
    im.width = entry.width ? entry.width : info.width;
    im.height = entry.height ? entry.height : info.height / 2;
    params.Width = im.width;
    params.Height = im.height;
    params.SamplesPerPixel = 1;
    params.CurHotSpotX = entry.planes;
    params.CurHotSpotY = entry.bitCount;
  }
  params.SetDpiX(DpiFromPelsPerMeter(info.xPelsPerMeter, DefaultDpiX()));
  params.SetDpiY(DpiFromPelsPerMeter(info.yPelsPerMeter, DefaultDpiY()));

  // The bit-count word of a cursor entry is its hot spot y, so only icons may start from it. A
  // depth in the bitmap header overrides it, and the colour count is the last resort.
  int bits = kind == Kind::Icon ? entry.bitCount : 0;
  if (info.bitCount != 0) bits = info.bitCount;
  if (bits == 0) {
    if (entry.colorCount == 0) {
      progress.Abort("image %d gives neither a bit count nor a colour count", index);
      return false;
    }
    bits = BitsForColors(entry.colorCount);
  }
  if (kind == Kind::Icon) {
    params.BitsPerSample = bits > 8 ? 8 : bits;
    params.SamplesPerPixel = bits > 8 ? (bits == 32 ? 4 : 3) : 1;
    im.width = entry.width ? entry.width : info.width;
    im.height = entry.height ? entry.height : info.height / 2;
    // When the widths disagree the bitmap header wins: an entry of 32 with a header of 48 x 96
    // gives 48 x 48. With a header side of 2048 or more the entry's size stays.
    if (entry.width > 0 && info.width > 0 && entry.width != info.width && info.width < 2048 &&
        info.height < 2048) {
      im.width = info.width;
      im.height = info.height / 2;
    }
    colorCount = bits <= 8 ? 1 << bits : 0;
  } else {
    params.BitsPerSample = bits;
    if (bits > 8) params.SamplesPerPixel = bits == 32 ? 4 : 3;
    // A cursor's own colour count sets the table size, and so where the pixels start; 255 is read
    // as 256, and 0 means a full table for the depth.
    colorCount = bits > 8 ? 0 : entry.colorCount == 255 ? 256 : entry.colorCount ? entry.colorCount : 1 << bits;
  }
  if (bits > 32) {
    progress.Abort("image %d: bits per pixel %d not supported", index, bits);
    return false;
  }
  im.bits = bits;
  return true;
}

// The colour table follows the information header, whatever that header's size; the
// result is where the colour rows start.
bool ReadColorTable(TIEStream& stream, int64_t at, const ico::InfoHeader& info, int colorCount,
                    int64_t end, int index, TIOParamsVals& params, int64_t& pixelStart,
                    TIEProgressRecord& progress) {
  // A size field outside the accepted range is replaced by the standard header size, so a bad
  // value cannot send the table position far into the file.
  const uint32_t headerSize =
      info.size >= ico::kInfoHeaderSize && info.size <= kMaxInfoHeaderSize ? info.size : ico::kInfoHeaderSize;
  const int64_t tableAt = at + headerSize;
  params.FreeColorMap();
  if (colorCount > 0) {
    std::vector<uint8_t> table(size_t(colorCount) * 4);
    stream.SetPosition(tableAt);
    if (tableAt > end || !stream.ReadExact(table.data(), int64_t(table.size()))) {
      progress.Abort("image %d: colour table of %d entries ends early", index, colorCount);
      return false;
    }
    for (int i = 0; i < colorCount; ++i)
      params.ColorMap.push_back(TIEBgr{table[size_t(i) * 4], table[size_t(i) * 4 + 1], table[size_t(i) * 4 + 2]});
  }
  pixelStart = tableAt + int64_t(colorCount) * 4;
  return true;
}

// Allocates the picture (and the mask when wanted) unless the colour rows cannot be in
// the file.
bool AllocateImage(const IconImage& im, TIEPixelKind pixelKind, int index, bool maskWanted,
                   TIEBitmap& image, std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress) {
  int64_t colorBytes = 0;
  if (!CheckedImageSize(im.width, im.height, im.bits, nullptr, &colorBytes) ||
      !CheckedImageSize(im.width, im.height, BitsPerPixelOf(pixelKind), nullptr, nullptr)) {
    progress.Abort("image %d: %d x %d is not a picture size", index, im.width, im.height);
    return false;
  }
  // Comparing with the bytes left keeps a small file with a huge declared size from causing a
  // large allocation. The AND rows are not counted, since ReadRows tolerates their absence.
  if (!DataCanHold(colorBytes, im.streamEnd - im.pixelStart, 1)) {
    progress.Abort("image %d: declared %d x %d exceeds the data (%lld bytes)", index, im.width,
                   im.height, (long long)std::max<int64_t>(0, im.streamEnd - im.pixelStart));
    return false;
  }
  image.Allocate(im.width, im.height, pixelKind);
  if (maskWanted) {
    if (!mask) mask = std::make_unique<TIEMask>();
    mask->AllocateMask(im.width, im.height, 8);
    mask->FillMask(255);
    mask->SetMaskFull(false);
  }
  return true;
}

// A bitmap entry: information header, colour table, colour rows and AND mask.
void ReadBitmapEntry(TIEStream& stream, const ReadRequest& request, const ico::Entry& entry,
                     int64_t at, int64_t end, int index, const uint8_t* headerStart, TIEBitmap& image,
                     TIOParamsVals& params, std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress) {
  uint8_t raw[ico::kInfoHeaderSize];
  // The caller has read these 8 bytes for the PNG test and left the stream just after them, so the
  // header is joined from both parts. A call with the stream elsewhere would misread it.
  std::memcpy(raw, headerStart, 8);
  if (!stream.ReadExact(raw + 8, ico::kInfoHeaderSize - 8))
    return progress.Abort("image %d: bitmap header ends early", index);
  const ico::InfoHeader info = ico::ParseInfoHeader(raw);

  IconImage im;
  int colorCount = 0;
  // The order is fixed: the table needs the colour count found here, and the rows start where the
  // table ends.
  if (!DescribeBitmap(request.kind, entry, info, index, params, im, colorCount, progress)) return;
  if (!ReadColorTable(stream, at, info, colorCount, end, index, params, im.pixelStart, progress)) return;
  params.Width = im.width;
  params.Height = im.height;
  if (request.paramsOnly) return;

  im.colors = params.ColorMap;
  im.background = request.kind == Kind::Icon ? params.IcoBackground : params.CurBackground;
  im.streamEnd = end;
  const bool oneBitImage = im.bits == 1 && (request.kind == Kind::Icon || colorCount == 2);
  const TIEPixelKind pixelKind = oneBitImage ? ie1Bit : ie24Bgr;
  if (!AllocateImage(im, pixelKind, index, request.maskWanted, image, mask, progress)) return;
  const bool decodable = im.bits == 1 || im.bits == 4 || im.bits == 8 || im.bits == 24 || im.bits == 32;
  if (!decodable) {
    image.Fill(0);
    return;
  }
  DecodePixels(stream, im, image, request.maskWanted ? mask.get() : nullptr);
}

// The shared path of icons and cursors: header, index check, directory up to the chosen entry,
// then the first 8 bytes of its data, which decide between ReadPngEntry and ReadBitmapEntry.
void ReadIconOrCursor(const ReadRequest& request, TIEStream& stream, TIEBitmap& image,
                      TIOParamsVals& params, std::unique_ptr<TIEMask>& mask,
                      TIEProgressRecord& progress) {
  const Kind kind = request.kind;
  const int64_t start = stream.Position();
  const int64_t end = stream.Size();
  uint8_t fileHeader[ico::kFileHeaderSize];
  if (!stream.ReadExact(fileHeader, sizeof fileHeader)) return progress.Abort("directory header ends early");
  // A bitmap file read as an icon goes to the BMP reader from its first byte, with the rest of the
  // stream as its size. IcoImageIndex plays no part then.
  if (kind == Kind::Icon && fileHeader[0] == 'B' && fileHeader[1] == 'M') {
    stream.SetPosition(start);
    TBmpReadOptions options;
    options.paramsOnly = request.paramsOnly;
    ReadBmp(stream, image, end - start, options, progress, params);
    return;
  }
  const int count = ico::Le16(fileHeader + 4);
  const int index = kind == Kind::Icon ? params.IcoImageIndex : params.CurImageIndex;
  if (index < 0 || index >= count) {
    // A picture the file does not hold is a failure, not an empty success; a
    // parameters-only read still describes the file.
    if (!request.paramsOnly)
      progress.Abort("%s %d requested, the file holds %d", kind == Kind::Icon ? "icon" : "cursor", index, count);
    return;
  }

  std::vector<ico::Entry> entries;
  if (!ReadDirectory(stream, kind, count, index, params, entries, progress)) return;
  const ico::Entry& entry = entries[size_t(index)];
  // Offsets count from the directory header, so start is added for an icon that does not begin at
  // byte 0 of the stream.
  const int64_t at = start + int64_t(entry.dataOffset);
  uint8_t head[8];
  stream.SetPosition(at);
  if (at >= end)
    return progress.Abort("image %d: data offset %u lies past the end (%lld bytes)", index,
                          entry.dataOffset, (long long)(end - start));
  if (!stream.ReadExact(head, sizeof head)) return progress.Abort("image %d: data ends early", index);
  if (std::equal(head, head + 8, ico::kPngSignature)) {
    const int64_t size = std::min<int64_t>(entry.dataSize, end - at);
    ReadPngEntry(stream, at, size, request, image, params, mask, progress);
    // PNG data bypasses DescribeBitmap, which sets the hot spot for bitmap cursors.
    if (kind == Kind::Cursor) {
      params.CurHotSpotX = entry.planes;
      params.CurHotSpotY = entry.bitCount;
    }
    return;
  }
  ReadBitmapEntry(stream, request, entry, at, end, index, head, image, params, mask, progress);
}

}  // namespace

// high ends as the position of the top set bit. 16 is a power of two and gives 4; 17 has the same
// top bit but needs one more and gives 5; 1 and below give 0.
int BitsForColors(int colors) {
  if (colors <= 1) return 0;
  int high = 0;
  while ((colors >> (high + 1)) != 0) ++high;
  return (colors & (colors - 1)) == 0 ? high : high + 1;
}

bool IsIco(TIEStream& stream) { return DirectoryTest(stream, ico::kIcon); }
bool IsCur(TIEStream& stream) { return DirectoryTest(stream, ico::kCursor); }

int IcoImageCount(TIEStream& stream) {
  const int64_t pos = stream.Position();
  uint8_t header[ico::kFileHeaderSize];
  const bool ok = stream.ReadExact(header, sizeof header);
  stream.SetPosition(pos);
  // A header that cannot be read counts as 0 images. The type word is not tested, so a cursor file
  // gives its count too.
  return ok ? ico::Le16(header + 4) : 0;
}

void ReadIco(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
             bool maskWanted, std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress) {
  ReadIconOrCursor({Kind::Icon, paramsOnly, maskWanted}, stream, image, params, mask, progress);
}

void ReadCur(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
             bool maskWanted, std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress) {
  ReadIconOrCursor({Kind::Cursor, paramsOnly, maskWanted}, stream, image, params, mask, progress);
}

void IcoFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  ReadIco(stream, image, params, context.ParamsOnly, !context.ParamsOnly, context.Mask, progress);
}

void CurFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  ReadCur(stream, image, params, context.ParamsOnly, !context.ParamsOnly, context.Mask, progress);
}

}  // namespace velmora
