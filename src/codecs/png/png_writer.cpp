// WritePng: colour type, depth, palette, transparency and options chosen from the record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "codecs/png/png_codec.h"
#include "codecs/png/png_format.h"
#include "codecs/png/png_glue.h"
#include "codecs/png/png_icc.h"
#include "raster/ie_bits.h"
#include "raster/ie_units.h"
#include "raster/iequantizer.h"

namespace velmora {

namespace {

using namespace pngglue;

// Writes a picture as PNG through libpng: it first settles how the pixels are stored, then feeds
// the rows. WritePng may swap the picture for a converted copy, picks a Layout from the pixel
// kind, the mask and the sample settings, and fills a WriteSession. HeaderStep, RowsStep and
// EndStep then run in that order under Try with the session as their argument, and BuildRow turns
// source rows into the chosen layout. The palette, maps, buffers and quantizer the session points
// to are locals of WritePng and have to live until the last step is done.
constexpr char kCreateError[] = "Error on creating PNG";

// BuildRow switches on this value, and the session's depth and colourType have to agree with it.
// PaletteMasked reserves entry 0 for masked-out pixels, while PaletteAlpha has one entry for each
// colour and alpha pair.
enum class Layout { Gray1, Gray8, Gray16, PaletteMasked, Palette, Rgb, Rgba, PaletteAlpha };

// Reduces a pixel to 8 bits per channel, so that colour searches and quantizer lookups work the
// same for the listed pixel kinds. Gray kinds repeat one level in all three channels.
TIEBgr PixelAt(TIEBitmap& image, const uint8_t* row, int x) {
  switch (image.PixelKind()) {
    case ie24Bgr: return TIEBgr{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
    case ie8Gray: return TIEBgr{row[x], row[x], row[x]};
    case ie8Indexed: return image.Palette(row[x]);
    case ie16Gray: {
      const uint8_t v = row[x * 2 + 1];  // high byte of the little-endian word
      return TIEBgr{v, v, v};
    }
    case ie1Bit: {
      const uint8_t v = RowBit(row, x) ? 255 : 0;
      return TIEBgr{v, v, v};
    }
    case ie32f: {
      float f = 0;
      std::memcpy(&f, row + x * 4, 4);
      // The clamp comes first because a value outside 0 to 1 would not fit a byte after scaling:
      // 0.5 gives 127.5 and rounds to 128, while 1.7 ends as 255.
      const uint8_t v = uint8_t(std::lround(std::clamp(double(f), 0.0, 1.0) * 255));
      return TIEBgr{v, v, v};
    }
    default: return TIEBgr{};
  }
}

// Exactly two distinct colours: a 1-bit copy with the darker colour as clear bits
// (equal luminance: the colour met first is the dark one). Null otherwise.
std::unique_ptr<TIEBitmap> TwoColourCopy(TIEBitmap& image) {
  const int w = image.Width(), h = image.Height();
  TIEBgr colours[2]{};
  int found = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TIEBgr c = PixelAt(image, row, x);
      // The tests on found keep unset slots out of the comparison; without them an empty slot
      // could pass for a colour already met.
      if ((found > 0 && c == colours[0]) || (found > 1 && c == colours[1])) continue;
      if (found == 2) return nullptr;
      colours[found++] = c;
    }
  }
  // A picture of one single colour is refused too, which leaves it to the caller's plain
  // conversion to ie1Bit.
  if (found != 2) return nullptr;
  auto lum = [](TIEBgr c) { return Luminance100(c.r, c.g, c.b); };
  const TIEBgr dark = lum(colours[1]) < lum(colours[0]) ? colours[1] : colours[0];
  auto copy = std::make_unique<TIEBitmap>(w, h, ie1Bit);
  std::vector<uint8_t> bits(size_t((w + 7) / 8));
  for (int y = 0; y < h; ++y) {
    // Read the source row first: a temporary-file source may reuse its buffer.
    std::fill(bits.begin(), bits.end(), uint8_t(0));
    const uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < w; ++x)
      if (!(PixelAt(image, row, x) == dark)) SetRowBit(bits.data(), x);
    std::memcpy(copy->ScanLine(y), bits.data(), bits.size());
  }
  return copy;
}

// A mask with values between 0 and 255 (graded transparency).
bool Graded(const TIEMask& mask, int width, int height) {
  // Only the picture's own area is examined, since the mask may be larger than the picture.
  for (int y = 0; y < height; ++y) {
    const uint8_t* m = mask.MaskScanLine(y);
    for (int x = 0; x < width; ++x)
      if (m[x] != 0 && m[x] != 255) return true;
  }
  return false;
}

// Packs alpha, red, green and blue from the top byte down, so opacity can be tested with one
// shift. Pure red with alpha 128 gives 0x80FF0000.
inline uint32_t PairKey(TIEBgr c, uint8_t alpha) {
  return (uint32_t(alpha) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
}

// The palette of a picture with graded transparency: its distinct colour and alpha
// pairs, those with alpha below 255 first so that tRNS lists only them. False when
// there are more than 256.
bool PairPalette(TIEBitmap& image, const TIEMask& mask, std::vector<uint32_t>& entries,
                 std::unordered_map<uint32_t, uint8_t>& index) {
  std::vector<uint32_t> keys;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.ScanLine(y);
    const uint8_t* m = mask.MaskScanLine(y);
    for (int x = 0; x < image.Width(); ++x) {
      const uint32_t key = PairKey(PixelAt(image, row, x), m[x]);
      // During the scan the map only serves as the set of pairs already seen; the zero is a
      // placeholder until the sorted positions are known.
      if (index.emplace(key, 0).second) {
        // The 257th pair ends the scan and leaves index partly filled, so it must not be used
        // after a false result.
        if (index.size() > 256) return false;
        keys.push_back(key);
      }
    }
  }
  // Within both groups the key decides, so the order does not depend on where colours lie in the
  // picture. 0xFF000000, 0x80FF0000 and 0x00FFFFFF sort to 0x00FFFFFF, 0x80FF0000, 0xFF000000, and
  // tRNS then needs two values.
  std::sort(keys.begin(), keys.end(), [](uint32_t a, uint32_t b) {
    const bool ta = (a >> 24) != 255, tb = (b >> 24) != 255;
    return ta != tb ? ta : a < b;
  });
  entries = keys;
  for (size_t i = 0; i < keys.size(); ++i) index[keys[i]] = uint8_t(i);
  return true;
}

// Carries all that the libpng steps need, as Try passes them a single pointer. WritePng clears it
// with memset, so its members have to stay plain data, and null or zero means that a layout does
// not use the member.
struct WriteSession {
  ErrorState err;
  StreamIo io;
  png_structp png;
  png_infop info;
  TIEBitmap* source;
  const TIEMask* mask;
  TIOParamsVals* params;
  TIEProgressRecord* progress;
  TIEQuantizer* quantizer;
  Layout layout;
  int depth;
  int colourType;
  png_color* palette;  // PLTE entries
  int paletteCount;
  int background;      // bKGD palette index
  uint8_t* rowBuffer;  // built rows
  const std::unordered_map<uint32_t, uint8_t>* pairIndex;  // PaletteAlpha: entry of each colour and alpha
  png_byte* trns;      // PaletteAlpha: alpha of the first entries
  int trnsCount;
};

// Whatever goes into info has to be set before png_write_info, which writes it ahead of the image
// data.
void HeaderStep(void* context) {
  auto& s = *static_cast<WriteSession*>(context);
  TIOParamsVals& p = *s.params;
  png_structp png = s.png;
  png_infop info = s.info;
  png_set_write_fn(png, &s.io, WriteFn, FlushFn);
  const int width = s.source->Width(), height = s.source->Height();
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), s.depth, s.colourType,
               p.PngInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (s.paletteCount > 0) png_set_PLTE(png, info, s.palette, s.paletteCount);
  if (s.layout == Layout::PaletteMasked) {
    // libpng copies the array, so a local is enough. Palette entries beyond the tRNS list count as
    // opaque.
    png_byte alpha = 0;  // entry 0 is fully transparent
    png_set_tRNS(png, info, &alpha, 1, nullptr);
  }
  if (s.layout == Layout::PaletteAlpha && s.trnsCount > 0) png_set_tRNS(png, info, s.trns, s.trnsCount, nullptr);
  // Negative resolutions are raised to zero first, because the unsigned conversion would turn them
  // into huge values.
  png_set_pHYs(png, info, png_uint_32(PixelsPerMetreFromDpi(std::max(0, p.DpiX()))),
               png_uint_32(PixelsPerMetreFromDpi(std::max(0, p.DpiY()))), PNG_RESOLUTION_METER);
  const int filter = p.PngFilter == kPngFilterSub ? PNG_FILTER_SUB
                     : p.PngFilter == kPngFilterPaeth ? PNG_FILTER_PAETH
                                                      : PNG_FILTER_NONE;
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);

  png_color_16 back{};
  const TIEBgr bg = p.PngBackground;
  if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
    back.index = png_byte(s.background);
  } else if (s.colourType == PNG_COLOR_TYPE_GRAY) {
    const int level = Luminance100(bg.r, bg.g, bg.b);
    // In 16 bits the level goes into the high byte, just as BuildRow places its samples: 200
    // becomes 51200. In 1 bit the same 200 becomes 1.
    back.gray = s.depth == 16 ? uint16_t(level * 256) : s.depth == 1 ? uint16_t(level >= 128) : uint16_t(level);
  } else {
    back.red = bg.r;
    back.green = bg.g;
    back.blue = bg.b;
  }
  png_set_bKGD(png, info, &back);
  png_set_compression_level(png, std::clamp(p.PngCompression, 0, 9));
  WritePngIccProfile(png, info, p, s.colourType);
  png_write_info(png, info);
  // Rows lie in memory as blue, green, red, while PNG stores red first. libpng swaps only RGB and
  // RGBA rows, so palette indices pass unchanged although their colour type has this bit too; the
  // palette entries themselves were built red first.
  if (s.colourType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
}

// One output row of the chosen layout.
png_bytep BuildRow(WriteSession& s, int y) {
  // The result is either the source's row or the shared rowBuffer, so it has to be used up before
  // the next call.
  TIEBitmap& img = *s.source;
  const int width = img.Width();
  uint8_t* row = img.ScanLine(y);
  uint8_t* out = s.rowBuffer;
  switch (s.layout) {
    case Layout::Gray1:
    case Layout::Rgb:
      return row;
    case Layout::Rgba: {
      const uint8_t* m = s.mask->MaskScanLine(y);
      for (int x = 0; x < width; ++x) {
        std::memcpy(out + x * 4, row + x * 3, 3);
        out[x * 4 + 3] = m[x];
      }
      return out;
    }
    case Layout::PaletteMasked: {
      const uint8_t* m = s.mask->MaskScanLine(y);
      // Quantizer colours move up by one to make room for the transparent entry: colour 4 is
      // written as 5. WritePng asks for at most 255 colours, so the sum fits a byte. An answer of
      // -1 counts as colour 0.
      for (int x = 0; x < width; ++x)
        out[x] = m[x] != 255 ? 0 : uint8_t(std::max(0, s.quantizer->ColorIndex(PixelAt(img, row, x))) + 1);
      return out;
    }
    case Layout::PaletteAlpha: {
      const uint8_t* m = s.mask->MaskScanLine(y);
      // The lookup finds every pair because PairPalette has collected them from this same source
      // and mask.
      for (int x = 0; x < width; ++x) out[x] = s.pairIndex->at(PairKey(PixelAt(img, row, x), m[x]));
      return out;
    }
    case Layout::Palette:
      // Indexed rows can go out untouched because WritePng fills PLTE from the source's own
      // palette in this case.
      if (img.PixelKind() == ie8Indexed) return row;
      for (int x = 0; x < width; ++x) out[x] = uint8_t(std::max(0, s.quantizer->ColorIndex(PixelAt(img, row, x))));
      return out;
    case Layout::Gray8:
      if (img.PixelKind() == ie8Gray) return row;
      for (int x = 0; x < width; ++x) out[x] = uint8_t(std::max(0, s.quantizer->ColorIndex(PixelAt(img, row, x))));
      return out;
    case Layout::Gray16:
      for (int x = 0; x < width; ++x) {
        // PNG wants the high byte first, and in the little-endian source word that is the second
        // byte. The low byte is written as zero, so 0xAB12 goes out as 0xAB00.
        out[x * 2] = img.PixelKind() == ie16Gray
                         ? row[x * 2 + 1]
                         : uint8_t(std::max(0, s.quantizer->ColorIndex(PixelAt(img, row, x))));
        out[x * 2 + 1] = 0;
      }
      return out;
  }
  return row;
}

// Interlacing gives seven passes, otherwise there is one, and libpng expects all rows again in
// each pass. Progress counts them all: with 100 rows the total is 700, and row 49 of pass 2
// reports 250.
void RowsStep(void* context) {
  auto& s = *static_cast<WriteSession*>(context);
  const int height = s.source->Height();
  const int passes = png_set_interlace_handling(s.png);
  s.progress->SetTotal(double(height) * passes);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      png_write_row(s.png, BuildRow(s, y));
      s.progress->Report(pass * height + y + 1);
      // This is an ordinary return and no libpng error, so WritePng asks IsAborting again before
      // it runs EndStep.
      if (s.progress->IsAborting()) return;
    }
  }
}

void EndStep(void* context) {
  auto& s = *static_cast<WriteSession*>(context);
  png_write_end(s.png, s.info);
}

}  // namespace

void WritePng(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, const TIEMask* mask,
              TIEProgressRecord& progress) {
  if (image.Width() <= 0 || image.Height() <= 0) {
    progress.Abort("a picture of %d x %d pixels cannot be written", image.Width(), image.Height());
    return;
  }
  // The picture actually written.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  // A mask counts only if it has 8 bits per pixel and covers the whole picture, because BuildRow
  // reads one mask byte for each pixel.
  const bool maskGiven = mask && !mask->MaskFull() && mask->Width() >= image.Width() &&
                         mask->Height() >= image.Height() && mask->BitsPerPixel() == 8;
  if (maskGiven && image.PixelKind() == ie1Bit) {
    // Gray 1-bit rows have no room for transparency: the picture goes as a palette.
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(image);
    copy->ConvertTo(ie24Bgr);
  } else if (params.BitsPerSample == 1) {
    if (image.PixelKind() != ie1Bit) {
      copy = TwoColourCopy(image);
      if (!copy) {
        copy = std::make_unique<TIEBitmap>();
        copy->Assign(image);
        copy->ConvertTo(ie1Bit);
      }
    }
  } else if (image.PixelKind() == ie1Bit) {
    // More than one bit per sample is wanted here. The layout choice below goes by the source's
    // pixel kind and would take an ie1Bit source as Gray1, so it is widened first.
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(image);
    copy->ConvertTo(ie24Bgr);
  }
  if (copy) source = copy.get();
  const int width = source->Width(), height = source->Height();
  const bool maskUsable = maskGiven;  // the copies keep the picture's size

  auto session = std::make_unique<WriteSession>();
  WriteSession& s = *session;
  std::memset(&s, 0, sizeof(s));
  s.source = source;
  s.mask = maskUsable ? mask : nullptr;
  s.params = &params;
  s.progress = &progress;
  s.io.stream = &stream;
  s.io.progress = &progress;

  std::unique_ptr<TIEQuantizer> quantizer;
  std::vector<png_color> palette;
  std::vector<uint32_t> pairs;
  std::unordered_map<uint32_t, uint8_t> pairIndex;
  std::vector<png_byte> trns;
  // Graded transparency asked to go as one sample: a palette of colour and alpha pairs
  // when they fit, else red, green, blue and alpha.
  const bool graded =
      s.mask && params.SamplesPerPixel == 1 && source->PixelKind() != ie1Bit && Graded(*s.mask, width, height);
  // If the pairs do not fit, graded stays true and keeps the picture out of the quantizing branch
  // below, so it ends as Rgba with its mask intact.
  if (graded && PairPalette(*source, *s.mask, pairs, pairIndex)) {
    s.layout = Layout::PaletteAlpha;
    s.depth = 8;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    for (uint32_t key : pairs) {
      palette.push_back({png_byte(key >> 16), png_byte(key >> 8), png_byte(key)});
      // The opaque pairs come last, so position i in trns belongs to palette entry i. Key
      // 0x80FF0000 gives colour 255, 0, 0 and alpha 128.
      if ((key >> 24) != 255) trns.push_back(png_byte(key >> 24));
    }
    const TIEBgr bg = params.PngBackground;
    // The background is looked up as an opaque colour; if the picture lacks it, entry 0 is named
    // instead.
    const auto found = pairIndex.find(PairKey(bg, 255));
    s.background = found != pairIndex.end() ? found->second : 0;
    s.pairIndex = &pairIndex;
    s.trns = trns.empty() ? nullptr : trns.data();
    s.trnsCount = int(trns.size());
  } else if (source->PixelKind() == ie1Bit) {
    s.layout = Layout::Gray1;
    s.depth = 1;
    s.colourType = PNG_COLOR_TYPE_GRAY;
  } else if (params.SamplesPerPixel == 1 && !graded) {
    // Depths 2 to 7 rise to 8 and 16 is kept; other values, such as 0 or 32, become 8 on the next
    // line.
    s.depth = params.BitsPerSample >= 2 && params.BitsPerSample <= 7 ? 8 : params.BitsPerSample;
    if (s.depth != 8 && s.depth != 16) s.depth = 8;
    std::vector<TIEBgr> colours(256);
    if (s.mask) {
      s.depth = 8;
      // One of the 256 palette places is taken by the background in entry 0, hence the limit of
      // 255. With 4 bits there are 16 colours and 17 entries.
      const int n = std::min(1 << std::min(params.BitsPerSample, 8), 255);
      quantizer = std::make_unique<TIEQuantizer>(*source, n, -1, colours.data());
      s.layout = Layout::PaletteMasked;
      s.colourType = PNG_COLOR_TYPE_PALETTE;
      palette.push_back({params.PngBackground.r, params.PngBackground.g, params.PngBackground.b});
      for (int i = 0; i < n; ++i) palette.push_back({colours[size_t(i)].r, colours[size_t(i)].g, colours[size_t(i)].b});
      s.background = 0;  // entry 0 holds PngBackground
    } else {
      quantizer = std::make_unique<TIEQuantizer>(*source, 256, -1, colours.data());
      // With the Gray method the quantizer's index serves directly as the gray level, so no
      // palette is written.
      if (quantizer->UsedMethod() == TIEQuantizer::Method::Gray) {
        s.layout = s.depth == 16 ? Layout::Gray16 : Layout::Gray8;
        s.colourType = PNG_COLOR_TYPE_GRAY;
      } else {
        s.depth = 8;  // palettes have at most 8 bits
        s.layout = Layout::Palette;
        s.colourType = PNG_COLOR_TYPE_PALETTE;
        if (source->PixelKind() == ie8Indexed)
          for (int i = 0; i < 256; ++i) colours[size_t(i)] = source->Palette(i);
        for (int i = 0; i < 256; ++i) palette.push_back({colours[size_t(i)].r, colours[size_t(i)].g, colours[size_t(i)].b});
        // An absent colour (exact palettes answer -1, indexed sources the entry count)
        // falls back to the first entry.
        const int index = quantizer->ColorIndex(params.PngBackground);
        s.background = index >= 0 && index < 256 ? index : 0;
      }
    }
  } else {
    s.depth = 8;
    s.layout = s.mask ? Layout::Rgba : Layout::Rgb;
    s.colourType = s.mask ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    // Rgb rows are handed over as they are and Rgba copies three bytes per pixel, so both need an
    // ie24Bgr source. The session already holds the old pointer and has to be updated along with
    // source.
    if (source->PixelKind() != ie24Bgr) {
      if (!copy) {
        copy = std::make_unique<TIEBitmap>();
        copy->Assign(image);
        source = s.source = copy.get();
      }
      copy->ConvertTo(ie24Bgr);
    }
  }
  s.quantizer = quantizer.get();
  // The address is taken only after the last push_back, as growth could move the entries.
  s.palette = palette.empty() ? nullptr : palette.data();
  s.paletteCount = std::min(int(palette.size()), 256);
  // Four bytes per pixel suit the widest layout, Rgba.
  std::vector<uint8_t> rowBuffer(size_t(width) * 4 + 8);
  s.rowBuffer = rowBuffer.data();

  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.err, ErrorFn, WarningFn);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) {
    if (s.png) png_destroy_write_struct(&s.png, nullptr);
    throw EInvalidGraphic(kCreateError);
  }
  // A failed step skips the rest and leads to the exception, after the libpng structures are
  // freed. An abort also skips the rest but throws nothing, so the caller has to look at progress.
  bool ok = Try(s.err, HeaderStep, &s);
  if (ok && !progress.IsAborting()) ok = Try(s.err, RowsStep, &s);
  if (ok && !progress.IsAborting()) ok = Try(s.err, EndStep, &s);
  png_destroy_write_struct(&s.png, &s.info);
  if (!ok) throw EInvalidGraphic(kCreateError);
}

}  // namespace velmora
