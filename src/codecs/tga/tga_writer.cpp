// Targa writer: 1, 4, 8 (colour-mapped or gray), 24 and 32-bit pictures, 8 and 24 bits
// optionally run-length encoded, always followed by the extension area and footer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/tga/tga_codec.h"
#include "codecs/tga/tga_format.h"
#include "imageio/ie_output.h"
#include "raster/ie_bits.h"
#include "raster/iequantizer.h"

namespace velmora {

namespace {

constexpr char kWriteFailed[] = "write failed: the stream took fewer bytes than given";

// A 1-bit copy: a picture of exactly two colours keeps them as darker (0) and lighter (1);
// any other picture is converted by its BWConversion rule.
void MakeOneBitCopy(TIEBitmap& source, TIEBitmap& copy) {
  const int w = source.Width(), h = source.Height();
  TIEBgr colors[2];
  int found = 0;
  for (int y = 0; y < h && found <= 2; ++y) {
    const TIEBgr* row = reinterpret_cast<const TIEBgr*>(source.ScanLine(y));
    for (int x = 0; x < w && found <= 2; ++x) {
      // A colour already known is skipped. A third one raises found to 3 without being stored,
      // since colors has room for two, and that ends both loops. A picture of a single colour
      // leaves found at 1 and so takes the ConvertTo path too.
      if ((found >= 1 && row[x] == colors[0]) || (found == 2 && row[x] == colors[1])) continue;
      if (found < 2) colors[found] = row[x];
      ++found;
    }
  }
  if (found != 2) {
    copy.Assign(source);
    copy.ConvertTo(ie1Bit);
    return;
  }
  // The weights add up to 100, so the result stays within 0 to 255: pure red gives 54 and pure
  // blue 20, so in a red and blue picture red becomes 1.
  const auto lum = [](TIEBgr c) { return std::lround((c.r * 21 + c.g * 71 + c.b * 8) / 100.0); };
  const TIEBgr lighter = lum(colors[1]) > lum(colors[0]) ? colors[1] : colors[0];
  // Two different colours can round to the same luminance. Neither is lighter then, and the one
  // met second in scan order takes bit 1, so the two still come out distinct.
  const bool sameLuminance = lum(colors[1]) == lum(colors[0]);
  copy.Allocate(w, h, ie1Bit);
  for (int y = 0; y < h; ++y) {
    const TIEBgr* src = reinterpret_cast<const TIEBgr*>(source.ScanLine(y));
    std::vector<uint8_t> bits(size_t(copy.RowBytes()), 0);
    for (int x = 0; x < w; ++x)
      if (sameLuminance ? src[x] == colors[1] : src[x] == lighter)
        SetRowBit(bits.data(), x);
    std::memcpy(copy.ScanLine(y), bits.data(), bits.size());
  }
}

void OneBitRowToBgr(const uint8_t* bits, int width, TIEBgr* out) {
  for (int x = 0; x < width; ++x) {
    const uint8_t v = RowBit(bits, x) ? 255 : 0;
    out[x] = TIEBgr{v, v, v};
  }
}

// Run-length packets of one row; packets never cross the row end.
void EncodeRow(const uint8_t* px, int count, int bpp, std::vector<uint8_t>& out) {
  const auto same = [&](int a, int b) { return std::memcmp(px + a * bpp, px + b * bpp, size_t(bpp)) == 0; };
  int i = 0;
  // Each pass emits one packet. The pixels A A A B C C become a run of 3 A, a literal packet
  // holding B, and a run of 2 C.
  while (i < count) {
    int run = 1;
    while (i + run < count && run < tga::kMaxPacketPixels && same(i, i + run)) ++run;
    if (run >= 2) {
      // The count is stored less one, so a run of 3 is kRunFlag | 2, followed by a single copy of
      // the pixel.
      out.push_back(uint8_t(tga::kRunFlag | (run - 1)));
      out.insert(out.end(), px + i * bpp, px + (i + 1) * bpp);
      i += run;
      continue;
    }
    // A literal packet grows until the pixel after it would open a run, leaving that run to the
    // next pass. The test for the last pixel comes before the comparison with its successor, which
    // would otherwise read past the row.
    int n = 1;
    while (i + n < count && n < tga::kMaxPacketPixels &&
           (i + n == count - 1 || !same(i + n, i + n + 1)))
      ++n;
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), px + i * bpp, px + (i + n) * bpp);
    i += n;
  }
}

// Stores a real as two 16-bit words, numerator then denominator, shrinking the denominator until
// the numerator fits. 2.2 becomes 22000 / 10000; 10 would need 100000, so it becomes 10000 / 1000.
// Negative values are stored as 0, and values above 65535 saturate.
void Ratio16(double value, uint8_t* dst) {
  int den = 10000;
  double num = std::round(std::max(0.0, value) * den);
  while (num > 65535 && den > 1) {
    den /= 10;
    num = std::round(value * den);
  }
  tga::PutLe16(dst, unsigned(std::min(num, 65535.0)));
  tga::PutLe16(dst + 2, unsigned(den));
}

// Copies at most one byte less than the field holds. The destination is zero-filled beforehand, so
// the text stays zero-terminated even when it is cut.
void CopyField(const std::string& text, uint8_t* dst) {
  std::memcpy(dst, text.data(), std::min<size_t>(text.size(), tga::ext::kTextField - 1));
}

std::vector<uint8_t> ExtensionArea(const TIOParamsVals& params) {
  using namespace tga::ext;
  std::vector<uint8_t> e(tga::kExtensionSize, 0);
  CopyField(params.TgaAuthor, e.data() + kAuthor);
  CopyField(params.TgaImageName, e.data() + kJobName);
  int year, month, day, hour, minute, second;
  TgaDecodeDate(params.TgaDate, year, month, day, hour, minute, second);
  // The date words are stored month first, then day, year and time, which differs from the order
  // TgaDecodeDate hands them back.
  const int fields[] = {month, day, year, hour, minute, second};
  for (int i = 0; i < 6; ++i) tga::PutLe16(e.data() + kDate + 2 * i, unsigned(std::clamp(fields[i], 0, 65535)));
  e[kKeyColor + 1] = params.TgaBackground.r;
  e[kKeyColor + 2] = params.TgaBackground.g;
  e[kKeyColor + 3] = params.TgaBackground.b;
  Ratio16(params.TgaAspectRatio, e.data() + kAspect);
  Ratio16(params.TgaGamma, e.data() + kGamma);
  return e;
}

// The offset counts from the first byte of the picture, not of the stream, so a picture embedded
// in a larger stream stays self-consistent.
std::vector<uint8_t> Footer(uint32_t extensionOffset) {
  std::vector<uint8_t> f(tga::kFooterSize, 0);
  tga::PutLe32(f.data() + tga::footer::kExtensionOffset, extensionOffset);
  std::memcpy(f.data() + tga::footer::kSignature, tga::kSignature, tga::kSignatureLength);
  return f;
}

}  // namespace

// Works in stages: choose the depth, prepare source pixels and palette, write header, id and
// colour map, write the rows, then append the trailer. It changes params on the way: TgaCompressed
// may be switched off and ColorMap is replaced when a quantizer is built. Pixel kinds other than
// 24-bit and 1-bit return without output or an error.
void WriteTga(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, const TIEMask* mask,
              TIEProgressRecord& progress) {
  const TIEPixelKind kind = image.PixelKind();
  if (kind != ie24Bgr && kind != ie1Bit) return;
  const int width = image.Width(), height = image.Height();
  if (width <= 0 || height <= 0) return progress.Abort("nothing to write: the picture is empty");
  if (width > 65535 || height > 65535)
    return progress.Abort("%d x %d exceeds the 65535 x 65535 a header can hold", width, height);

  // Transparency needs the alpha byte of 32-bit pixels, whatever depth was asked for.
  const bool transparent = mask && !mask->MaskFull();
  int depth;
  if (transparent) depth = 32;
  else if (params.SamplesPerPixel == 1 && params.BitsPerSample == 1) depth = 1;
  else if (params.SamplesPerPixel == 1 && params.BitsPerSample == 4) depth = 4;
  else if (params.SamplesPerPixel == 1 && params.BitsPerSample == 8) depth = 8;
  else depth = 24;
  // Only 8 and 24-bit rows go through EncodeRow, so the flag is cleared for the other depths
  // before the image type is chosen from it.
  if (depth != 8 && depth != 24) params.TgaCompressed = false;
  const bool gray = depth == 8 && params.TgaGrayLevel;
  const bool compressed = params.TgaCompressed;

  // Source pixels at the depth the rows need.
  TIEBitmap work;
  // src points at the caller's image unless a converted copy is needed; image itself is not
  // modified.
  TIEBitmap* src = &image;
  if (depth == 1 && kind != ie1Bit) {
    MakeOneBitCopy(image, work);
    src = &work;
  } else if ((depth == 4 || depth == 8) && kind == ie1Bit) {
    // The quantizer and the index lookup below work on 24-bit pixels, so a 1-bit source is widened
    // first.
    work.Assign(image);
    work.ConvertTo(ie24Bgr);
    src = &work;
  }
  std::unique_ptr<TIEQuantizer> quantizer;
  if (depth == 4 || depth == 8) {
    const int colors = 1 << depth;
    std::vector<TIEBgr> palette(static_cast<size_t>(colors));
    quantizer = std::make_unique<TIEQuantizer>(*src, colors, -1, palette.data());
    // The colour map written below and the gray table are both built from this palette, so the
    // indices from quantizer->ColorIndex match them.
    params.ColorMap = palette;
  }

  TIECheckedOutput out(stream, progress);
  const int64_t start = stream.Position();
  // Cut to 254 bytes because the terminating zero is counted as well, and the total of at most 255
  // has to fit the one-byte idLength.
  const std::string id = params.TgaDescriptor.substr(0, 254);
  tga::Header h;
  h.idLength = uint8_t(id.size() + 1);
  const bool mapped = (depth == 4 || depth == 8) && !gray;
  if (mapped) {
    h.colorMapType = 1;
    h.colorMapLength = uint16_t(1 << depth);
    h.colorMapEntryBits = 24;
    h.imageType = compressed ? tga::kRleColorMapped : tga::kColorMapped;
  } else if (depth <= 8) {
    h.imageType = compressed ? tga::kRleGray : tga::kGray;
  } else {
    h.imageType = compressed ? tga::kRleTrueColor : tga::kTrueColor;
  }
  h.xOrigin = uint16_t(params.TgaXPos);
  h.yOrigin = uint16_t(params.TgaYPos);
  h.width = uint16_t(width);
  h.height = uint16_t(height);
  h.bitsPerPixel = uint8_t(depth);
  h.descriptor = uint8_t(tga::kTopToBottom | (depth == 32 ? 8 : 0));
  uint8_t headerBytes[tga::kHeaderSize];
  tga::FormatHeader(h, headerBytes);
  out.Put(headerBytes, sizeof headerBytes);
  std::vector<uint8_t> idBytes(id.begin(), id.end());
  idBytes.push_back(0);
  out.Put(idBytes.data(), int64_t(idBytes.size()));
  if (mapped) {
    std::vector<uint8_t> map(size_t(h.colorMapLength) * 3, 0);
    for (size_t i = 0; i < params.ColorMap.size() && i < h.colorMapLength; ++i)
      std::memcpy(&map[i * 3], &params.ColorMap[i], 3);
    out.Put(map.data(), int64_t(map.size()));
  }

  const int pixelBytes = depth <= 8 ? 1 : depth / 8;
  // Bytes per row for packed depths, rounded up: 10 pixels take 2 bytes at depth 1, and 5 pixels
  // take 3 bytes at depth 4. Other depths count pixels, which pixelBytes then scales.
  const int rowValues = depth == 1 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width;
  std::vector<uint8_t> row(size_t(rowValues) * pixelBytes);
  std::vector<TIEBgr> expanded(kind == ie1Bit ? size_t(width) : 0);
  std::vector<uint8_t> packed;
  std::vector<uint8_t> grayOfIndex;
  // Gray output still quantizes to indices; this table turns each index into the luminance of its
  // palette colour, so the row loop needs one lookup per pixel.
  if (gray) {
    grayOfIndex.resize(256);
    for (int i = 0; i < 256; ++i) {
      const TIEBgr c = i < params.ColorMapCount() ? params.ColorMap[size_t(i)] : TIEBgr{};
      grayOfIndex[size_t(i)] = uint8_t(Luminance100(c.r, c.g, c.b));
    }
  }
  progress.SetTotal(height);
  for (int y = 0; y < height && !out.Failed(); ++y) {
    // An abort by the user leaves at once, so the rows written so far get no extension area or
    // footer.
    if (progress.IsAborting()) return;
    const uint8_t* line = src->ScanLine(y);
    const TIEBgr* bgr = reinterpret_cast<const TIEBgr*>(line);
    // Happens when a 1-bit picture is written with 24 or 32 bits: rows are expanded one at a time
    // instead of converting the whole picture.
    if (src->PixelKind() == ie1Bit && depth > 8) {
      OneBitRowToBgr(line, width, expanded.data());
      bgr = expanded.data();
    }
    switch (depth) {
      case 1:
        std::memcpy(row.data(), line, row.size());
        break;
      case 4:
        // Indices are OR-ed in below, so the previous row's bits must go first. The left pixel
        // takes the high half: indices 1, 2, 3 give 0x12, 0x30.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x)
          row[size_t(x >> 1)] |= uint8_t(quantizer->ColorIndex(bgr[x]) << ((x & 1) ? 0 : 4));
        break;
      case 8:
        for (int x = 0; x < width; ++x) {
          const int index = quantizer->ColorIndex(bgr[x]);
          row[size_t(x)] = gray ? grayOfIndex[size_t(index & 255)] : uint8_t(index);
        }
        break;
      case 24:
        std::memcpy(row.data(), bgr, row.size());
        break;
      default:
        // Depth 32 is chosen only when a mask exists, so mask is not null here.
        for (int x = 0; x < width; ++x) {
          std::memcpy(&row[size_t(x) * 4], &bgr[x], 3);
          row[size_t(x) * 4 + 3] = uint8_t(mask->GetMaskPixel(x, y));
        }
        break;
    }
    if (compressed) {
      packed.clear();
      EncodeRow(row.data(), rowValues, pixelBytes, packed);
      out.Put(packed.data(), int64_t(packed.size()));
    } else {
      out.Put(row.data(), int64_t(row.size()));
    }
    progress.Report(y + 1);
  }
  if (out.Failed()) return progress.Abort("%s", kWriteFailed);

  // Taken after the last row and before the extension area is written, because the footer must
  // point at the area's first byte.
  const int64_t extensionAt = stream.Position();
  const std::vector<uint8_t> ext = ExtensionArea(params);
  out.Put(ext.data(), int64_t(ext.size()));
  const std::vector<uint8_t> foot = Footer(uint32_t(extensionAt - start));
  out.Put(foot.data(), int64_t(foot.size()));
  if (out.Failed()) progress.Abort("%s", kWriteFailed);
}

// Entry point that turns an alpha channel into a mask for WriteTga. A fully opaque channel marks
// the mask full, and WriteTga then ignores it and uses the depth asked for.
void TgaFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  if (!image.HasAlphaChannel()) {
    WriteTga(stream, image, params, nullptr, progress);
    return;
  }
  // The alpha plane as an 8-bit mask; full when every pixel is opaque.
  TIEBitmap& alpha = image.AlphaChannel();
  TIEMask mask;
  mask.AllocateMask(image.Width(), image.Height(), 8);
  bool full = true;
  for (int y = 0; y < alpha.Height() && y < image.Height(); ++y) {
    const uint8_t* a = alpha.ScanLine(y);
    for (int x = 0; x < alpha.Width() && x < image.Width(); ++x) {
      // A 1-bit alpha plane has only two states, widened to 0 and 255 so that the comparison with
      // 255 works for both kinds.
      const int v = alpha.PixelKind() == ie1Bit ? (RowBit(a, x) ? 255 : 0) : a[x];
      mask.SetMaskPixel(x, y, v);
      full = full && v == 255;
    }
  }
  mask.SetMaskFull(full);
  WriteTga(stream, image, params, &mask, progress);
}

}  // namespace velmora
