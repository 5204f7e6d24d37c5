// Icon writer: one bitmap image per requested size and depth, each with its AND mask,
// and the directory written last.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/ico/ico_codec.h"
#include "codecs/ico/ico_format.h"
#include "imageio/ie_output.h"
#include "raster/ie_bits.h"
#include "raster/ie_units.h"
#include "raster/iequantizer.h"

namespace velmora {

namespace {

// The picture scaled to one icon size, with its alpha values when it has an alpha plane.
struct WorkCopy {
  // Scale leaves this as 1-bit or 24-bit. ColorData may then convert it in place to suit the
  // depth, without touching the source picture.
  TIEBitmap pixels;
  std::vector<uint8_t> alpha;  // width * height, rows top to bottom; empty: opaque
};

// A 1-bit plane is expanded to 0 or 255, and bytes of other planes are taken as they are. Where
// the plane is smaller than the picture, the remaining pixels keep the initial 255 and count as
// opaque.
std::vector<uint8_t> AlphaValues(TIEBitmap& image) {
  std::vector<uint8_t> values;
  if (!image.HasAlphaChannel()) return values;
  TIEBitmap& plane = image.AlphaChannel();
  const int w = image.Width(), h = image.Height();
  values.assign(size_t(w) * h, 255);
  for (int y = 0; y < h && y < plane.Height(); ++y) {
    const uint8_t* row = plane.ScanLine(y);
    for (int x = 0; x < w && x < plane.Width(); ++x)
      values[size_t(y) * w + x] = plane.PixelKind() == ie1Bit ? (RowBit(row, x) ? 255 : 0) : row[x];
  }
  return values;
}

// Source coordinate of destination pixel centre d.
double SourceCoord(int d, int srcSize, int dstSize) {
  // The half-pixel shifts line up pixel centres: 4 source pixels scaled to 2 give 0.5 and 2.5.
  // Enlarging 2 to 4 gives -0.25 at the left and 1.25 at the right, which the clamp turns into 0
  // and 1. srcSize must be at least 1, which WriteIcoTo checks before scaling.
  return std::clamp((d + 0.5) * srcSize / dstSize - 0.5, 0.0, double(srcSize - 1));
}

// Nearest pixel for 1-bit pictures, linear interpolation otherwise.
void Scale(TIEBitmap& image, const std::vector<uint8_t>& alpha, int w, int h, WorkCopy& out) {
  const int sw = image.Width(), sh = image.Height();
  if (!alpha.empty()) out.alpha.assign(size_t(w) * h, 255);
  if (image.PixelKind() == ie1Bit) {
    out.pixels.Allocate(w, h, ie1Bit);
    for (int y = 0; y < h; ++y) {
      // Integer scaling rounds down: with 64 source rows and 16 wanted, row 3 takes source row 12.
      const int sy = std::min(sh - 1, int(int64_t(y) * sh / h));
      const uint8_t* src = image.ScanLine(sy);
      // SetRowBit is called for set pixels only, so the row starts zeroed, and the unused bits at
      // its end stay 0.
      std::vector<uint8_t> row(size_t(out.pixels.RowBytes()), 0);
      for (int x = 0; x < w; ++x) {
        const int sx = std::min(sw - 1, int(int64_t(x) * sw / w));
        if (RowBit(src, sx)) SetRowBit(row.data(), x);
        if (!alpha.empty()) out.alpha[size_t(y) * w + x] = alpha[size_t(sy) * sw + sx];
      }
      std::memcpy(out.pixels.ScanLine(y), row.data(), row.size());
    }
    return;
  }
  out.pixels.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    const double fy = SourceCoord(y, sh, h);
    // On the last source row y1 equals y0, so the row is blended with itself rather than read past
    // the end.
    const int y0 = int(fy), y1 = std::min(y0 + 1, sh - 1);
    const double ty = fy - y0;
    // The upper row is copied before the lower one is requested, so the blend does not depend on
    // the first pointer outliving the second ScanLine call.
    std::vector<TIEBgr> r0(reinterpret_cast<TIEBgr*>(image.ScanLine(y0)),
                           reinterpret_cast<TIEBgr*>(image.ScanLine(y0)) + sw);
    const TIEBgr* r1 = reinterpret_cast<TIEBgr*>(image.ScanLine(y1));
    TIEBgr* dst = reinterpret_cast<TIEBgr*>(out.pixels.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      const double fx = SourceCoord(x, sw, w);
      const int x0 = int(fx), x1 = std::min(x0 + 1, sw - 1);
      const double tx = fx - x0;
      // a and b are the left and right pixels of the upper row, c and d those of the lower. The
      // weights add up to 1, so the result stays within 0 to 255: with tx 0.5 and ty 0, the values
      // 10 and 20 give 15.
      const auto mix = [&](double a, double b, double c, double d) {
        return uint8_t(std::lround((a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty));
      };
      dst[x] = TIEBgr{mix(r0[x0].b, r0[x1].b, r1[x0].b, r1[x1].b), mix(r0[x0].g, r0[x1].g, r1[x0].g, r1[x1].g),
                      mix(r0[x0].r, r0[x1].r, r1[x0].r, r1[x1].r)};
      if (!alpha.empty()) {
        const auto a = [&](int ax, int ay) { return double(alpha[size_t(ay) * sw + ax]); };
        out.alpha[size_t(y) * w + x] = mix(a(x0, y0), a(x1, y0), a(x0, y1), a(x1, y1));
      }
    }
  }
}

// A request of 1, 4, 8 or 32 is kept, 0 derives the depth from params, and other values, 24 among
// them, give 24. For 1-bit pictures WriteIcoTo has already set params to one sample of one bit, so
// 0 yields 1.
int ChooseDepth(int requested, const TIOParamsVals& params) {
  switch (requested) {
    case 1: case 4: case 8: case 32: return requested;
    case 0: break;
    default: return 24;
  }
  const int spp = params.SamplesPerPixel, bps = params.BitsPerSample;
  if (spp == 3 && bps == 8) return 24;
  if (spp == 4 && bps == 8) return 32;
  if (spp == 1 && bps == 1) return 1;
  if (spp == 1 && bps == 4) return 4;
  return 8;
}

// Colour table and colour rows (bottom row first) of one image.
std::vector<uint8_t> ColorData(WorkCopy& copy, int depth, TIOParamsVals& params) {
  TIEBitmap& px = copy.pixels;
  const int w = px.Width(), h = px.Height();
  const int64_t rowBytes = ico::ColorRowBytes(w, depth);
  std::vector<uint8_t> table;
  std::vector<uint8_t> rows(size_t(rowBytes * h), 0);
  std::unique_ptr<TIEQuantizer> quantizer;
  // The pixel kind must fit the depth before rows are read: depth 1 copies packed bits, while the
  // other depths read each row as TIEBgr.
  if (depth == 1 && px.PixelKind() != ie1Bit) px.ConvertTo(ie1Bit);
  if (depth != 1 && px.PixelKind() == ie1Bit) px.ConvertTo(ie24Bgr);
  if (depth == 1) {
    table = {0, 0, 0, 0, 255, 255, 255, 0};
  } else if (depth == 4 || depth == 8) {
    const int entries = 1 << depth;
    std::vector<TIEBgr> palette(static_cast<size_t>(entries));
    // One colour fewer than the table holds is requested, because table entry 0 is kept for
    // transparent pixels.
    quantizer = std::make_unique<TIEQuantizer>(px, entries - 1, -1, palette.data());
    params.ColorMap = palette;
    table.assign(size_t(entries) * 4, 0);
    // The palette moves up by one place and entry 0 stays black. At depth 4, quantizer colour 3
    // becomes table entry 4, at byte 16; the fourth byte of each entry stays 0.
    for (int k = 1; k < entries; ++k) std::memcpy(&table[size_t(k) * 4], &palette[size_t(k - 1)], 3);
  }
  for (int y = 0; y < h; ++y) {
    // Picture row 0 lands in the last stored row. Bytes beyond the pixels keep the 0 they were
    // created with.
    uint8_t* dst = rows.data() + rowBytes * (h - 1 - y);
    const uint8_t* src = px.ScanLine(y);
    const TIEBgr* bgr = reinterpret_cast<const TIEBgr*>(src);
    const uint8_t* alpha = copy.alpha.empty() ? nullptr : copy.alpha.data() + size_t(y) * w;
    // Depths 1 and 24 skip this loop, since their rows already have the stored layout and are
    // copied whole below.
    for (int x = 0; x < w && depth != 1 && depth != 24; ++x) {
      if (depth == 32) {
        std::memcpy(dst + x * 4, &bgr[x], 3);
        dst[x * 4 + 3] = alpha ? alpha[x] : 255;
        continue;
      }
      // A pixel that is even slightly transparent takes the black entry 0, and MaskData sets its
      // mask bit by the same test. Black under a set mask bit leaves the background unchanged when
      // the icon is drawn.
      const int index = alpha && alpha[x] < 255 ? 0 : quantizer->ColorIndex(bgr[x]) + 1;
      // At depth 4 an even x fills the high half of the byte and an odd x the low half, so x = 5
      // goes into the low half of dst[2]. The OR relies on the rows starting at zero.
      if (depth == 8) dst[x] = uint8_t(index);
      else dst[x >> 1] |= uint8_t(index << ((x & 1) ? 0 : 4));
    }
    if (depth == 1) std::memcpy(dst, src, size_t((w + 7) / 8));
    if (depth == 24) std::memcpy(dst, src, size_t(w) * 3);
  }
  table.insert(table.end(), rows.begin(), rows.end());
  return table;
}

// Mask rows run bottom first like the colour rows, so both describe the same pixel at the same
// position. Without alpha values all bits stay 0, which means opaque.
std::vector<uint8_t> MaskData(const WorkCopy& copy, int depth) {
  const int w = copy.pixels.Width(), h = copy.pixels.Height();
  const int64_t rowBytes = ico::MaskRowBytes(w);
  std::vector<uint8_t> rows(size_t(rowBytes * h), 0);
  if (copy.alpha.empty() || depth == 24) return rows;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (copy.alpha[size_t(y) * w + x] < 255) SetRowBit(rows.data() + rowBytes * (h - 1 - y), x);
  return rows;
}

// Writes the header and an empty directory, then each image, and finally goes back to fill in the
// directory, so the stream must allow repositioning. params changes on the way: its colour map is
// freed, then replaced by the palette of each 4-bit or 8-bit image, so the last one remains.
void WriteIcoTo(TIECheckedOutput& out, TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                const int* bitCounts, const TIOParamsVals::IcoSize* sizes, int count,
                TIEProgressRecord& progress) {
  count = std::clamp(count, 0, ico::kMaxSizes);
  uint8_t fileHeader[ico::kFileHeaderSize] = {0, 0, ico::kIcon, 0, uint8_t(count), 0};
  const int64_t start = stream.Position();
  if (!out.Put(fileHeader, sizeof fileHeader)) return;
  const int64_t directoryAt = stream.Position();
  // Zeros reserve the directory's place, as the image sizes and offsets are known only once the
  // images are written.
  std::vector<uint8_t> directory(size_t(count) * ico::kEntrySize, 0);
  if (!out.Put(directory.data(), int64_t(directory.size()))) return;

  params.FreeColorMap();
  if (image.PixelKind() != ie24Bgr) {
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
  }
  // Scaling and SourceCoord divide the picture into valid coordinates only if both sides are at
  // least 1.
  if (image.Width() <= 0 || image.Height() <= 0) return progress.Abort("nothing to write: the picture is empty");
  if (image.PixelKind() != ie24Bgr && image.PixelKind() != ie1Bit)
    return progress.Abort("icons are written from 24-bit or 1-bit pictures only");
  const std::vector<uint8_t> alpha = AlphaValues(image);
  progress.SetTotal(count);
  std::vector<ico::Entry> entries;
  for (int i = 0; i < count; ++i) {
    progress.Report(i);
    if (progress.IsAborting()) return;
    const int w = std::clamp(sizes[i].Width, 1, 256), h = std::clamp(sizes[i].Height, 1, 256);
    // Each size is scaled from the source picture, not from the previous size, so losses do not
    // add up.
    WorkCopy copy;
    Scale(image, alpha, w, h, copy);
    const int64_t dataAt = stream.Position();
    const int depth = ChooseDepth(bitCounts[i], params);

    const int64_t colorRow = ico::ColorRowBytes(w, depth);
    ico::InfoHeader info;
    info.size = ico::kInfoHeaderSize;
    info.width = w;
    // The icon format counts the colour rows and the mask rows together, hence twice the height.
    info.height = 2 * h;
    info.planes = 1;
    info.bitCount = uint16_t(depth);
    info.imageSize = depth >= 24 ? 0 : uint32_t(h * colorRow + (int64_t(w) * h) / 8);
    info.xPelsPerMeter = PixelsPerMetreFromDpi(params.DpiX());
    info.yPelsPerMeter = PixelsPerMetreFromDpi(params.DpiY());
    uint8_t raw[ico::kInfoHeaderSize];
    ico::FormatInfoHeader(info, raw);
    out.Put(raw, sizeof raw);
    // ColorData may change the pixel kind of the copy but not its size or alpha values, so
    // MaskData can still use it afterwards.
    const std::vector<uint8_t> colors = ColorData(copy, depth, params);
    out.Put(colors.data(), int64_t(colors.size()));
    const std::vector<uint8_t> mask = MaskData(copy, depth);
    if (!out.Put(mask.data(), int64_t(mask.size()))) return;

    ico::Entry e;
    e.width = uint8_t(sizes[i].Width);
    e.height = uint8_t(sizes[i].Height);
    e.colorCount = depth >= 24 ? 0 : uint8_t(std::min(1 << depth, 255));
    e.planes = depth >= 24 ? 1 : 0;
    e.bitCount = depth >= 24 ? uint16_t(depth) : 0;
    // Measured from before the info header, so it covers header, colour table, colour rows and
    // mask.
    e.dataSize = uint32_t(stream.Position() - dataAt);
    // Relative to where the icon began, which need not be the start of the stream.
    e.dataOffset = uint32_t(dataAt - start);
    entries.push_back(e);
  }
  // The end is remembered and restored so that whatever is written next follows the last image
  // instead of overwriting the first.
  const int64_t endAt = stream.Position();
  for (size_t i = 0; i < entries.size(); ++i) ico::FormatEntry(entries[i], &directory[i * ico::kEntrySize]);
  stream.SetPosition(directoryAt);
  out.Put(directory.data(), int64_t(directory.size()));
  stream.SetPosition(endAt);
}

}  // namespace

// WriteIcoTo just returns when a write fails; the failure is turned into an abort message here,
// after it has finished.
void WriteIco(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, const int* bitCounts,
              const TIOParamsVals::IcoSize* sizes, int count, TIEProgressRecord& progress) {
  TIECheckedOutput out(stream, progress);
  WriteIcoTo(out, stream, image, params, bitCounts, sizes, count, progress);
  if (out.Failed()) progress.Abort("write failed: the stream took fewer bytes than given");
}

void IcoFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  // The first size with a width below 1 ends the list, even if later ones are filled.
  int count = 0;
  while (count < ico::kMaxSizes && params.IcoSizes[size_t(count)].Width >= 1) ++count;
  // The writer modifies params while it runs, so it gets pointers to copies of both arrays.
  const std::array<int, 16> bitCounts = params.IcoBitCounts;
  const std::array<TIOParamsVals::IcoSize, 16> sizes = params.IcoSizes;
  WriteIco(stream, image, params, bitCounts.data(), sizes.data(), count, progress);
}

}  // namespace velmora
