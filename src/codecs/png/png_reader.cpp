// ReadPng: a PNG file into the raster, a transparency mask and the parameters record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "codecs/png/png_codec.h"
#include "codecs/png/png_format.h"
#include "codecs/png/png_glue.h"
#include "codecs/png/png_icc.h"
#include "imageio/ie_limits.h"
#include "raster/ie_units.h"

namespace velmora {

namespace {

using namespace pngglue;

struct ReadSession {
  ErrorState err;
  StreamIo io;
  png_structp png;
  png_infop info;
  TIEBitmap* image;
  TIOParamsVals* params;
  TIEMask* mask;  // null when compositing
  TIEProgressRecord* progress;
  bool composite;
  bool native;
  bool paramsOnly;
  bool refused;
  bool bilevel;     // read as 1-bit: gray, or a palette of black and white
  bool invertBits;  // ... whose index 0 is white: a set bit is black in the file
  int64_t available;
  int passes;
  int pass, row;        // where the rows step is
  png_bytep rowBuffer;  // BGRA rows split into picture and mask; null for direct rows
};

int DpiOrDefault(png_uint_32 pixelsPerMetre, int fallback) {
  const int dpi = DpiFromPixelsPerMetre(pixelsPerMetre);
  return dpi == 0 ? fallback : dpi;
}

// The bKGD colour as 8-bit blue, green, red.
TIEBgr FileBackground(png_structp png, png_infop info, const png_color_16& c) {
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && c.index < count)
      return MakeBgr(palette[c.index].red, palette[c.index].green, palette[c.index].blue);
    return TIEBgr{};
  }
  auto scale = [depth](int v) -> uint8_t {
    if (depth == 16) return uint8_t(v / 256);
    const int max = (1 << depth) - 1;
    return uint8_t(std::min(v, max) * 255 / max);
  };
  if (!(type & PNG_COLOR_MASK_COLOR)) {
    const uint8_t g = scale(c.gray);
    return TIEBgr{g, g, g};
  }
  return MakeBgr(scale(c.red), scale(c.green), scale(c.blue));
}

// A palette of black and white only (either way round), no transparency: true, with
// `whiteFirst` when index 0 is white.
bool BlackAndWhitePalette(png_structp png, png_infop info, bool* whiteFirst) {
  png_colorp palette = nullptr;
  int count = 0;
  if (!png_get_PLTE(png, info, &palette, &count) || count < 1 || count > 2) return false;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) return false;
  auto level = [&](int i) -> int {  // 0 black, 255 white, -1 anything else
    const png_color& c = palette[i];
    if (c.red != c.green || c.green != c.blue || (c.red != 0 && c.red != 255)) return -1;
    return c.red;
  };
  const int first = level(0);
  const int second = count == 2 ? level(1) : 255 - first;
  if (first < 0 || second != 255 - first) return false;
  *whiteFirst = first == 255;
  return true;
}

void HeaderStep(void* context) {
  auto& s = *static_cast<ReadSession*>(context);
  png_structp png = s.png;
  png_infop info = s.info;
  png_set_read_fn(png, &s.io, ReadFn);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  // No chunk is larger than the file, or than a compressed profile of the file inflates
  // to (deflate's ratio, up to a size no real profile reaches).
  constexpr int64_t kMaxProfileBytes = int64_t(32) << 20;
  const int64_t inflated = s.available > kMaxProfileBytes ? kMaxProfileBytes : s.available * kPngMaxExpansion;
  const int64_t chunkLimit = std::max(s.available, std::min(inflated, kMaxProfileBytes));
  png_set_chunk_malloc_max(png, png_alloc_size_t(std::clamp<int64_t>(chunkLimit, 4096, int64_t(1) << 28)));
  // Chunks the adapter does not use are skipped unread: the library would allocate a
  // declared 1 GB text chunk before finding the file ends. iCCP and eXIf are read, within
  // the chunk limit above.
  static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0hIST\0tIME\0sBIT\0cHRM";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, 10);
  png_read_info(png, info);
  ReadPngColourChunks(png, info, *s.params);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  TIOParamsVals& p = *s.params;
  // A 1-bit file stays 1-bit when its colours are black and white; any other palette is
  // expanded to colour, so that a red picture is not shown black.
  s.bilevel = depth == 1 && (type == PNG_COLOR_TYPE_GRAY ||
                             (type == PNG_COLOR_TYPE_PALETTE && BlackAndWhitePalette(png, info, &s.invertBits)));

  if (s.composite) {
    png_color_16p fileBack = nullptr;
    if (png_get_bKGD(png, info, &fileBack) && fileBack) {
      png_set_background(png, fileBack, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
      p.PngBackground = FileBackground(png, info, *fileBack);
    } else {
      png_color_16 back{};
      back.red = p.PngBackground.r;
      back.green = p.PngBackground.g;
      back.blue = p.PngBackground.b;
      back.gray = uint16_t(Luminance100(back.red, back.green, back.blue));
      png_set_background(png, &back, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
  }

  s.native = s.native && depth == 8 && (type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_GRAY);
  if (!s.native && !s.bilevel) {
    // Palette and low-depth gray become 8-bit samples; transparency becomes alpha.
    if (type == PNG_COLOR_TYPE_PALETTE || (type == PNG_COLOR_TYPE_GRAY && depth < 8)) png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_bgr(png);
  }
  s.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  p.Width = int(width);
  p.Height = int(height);
  p.BitsPerSample = depth;
  switch (type) {
    case PNG_COLOR_TYPE_RGB: p.SamplesPerPixel = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: p.SamplesPerPixel = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: p.SamplesPerPixel = 4; break;
    default: p.SamplesPerPixel = 1; break;
  }
  // An expanded 1-bit palette is a colour picture now: described as 8-bit colour, it keeps
  // its colours when it is saved again (a 1-bit record would make any writer bilevel).
  if (depth == 1 && !s.bilevel) p.BitsPerSample = 8, p.SamplesPerPixel = 3;
  png_uint_32 ppmX = 0, ppmY = 0;
  int unit = 0;
  png_get_pHYs(png, info, &ppmX, &ppmY, &unit);
  p.SetDpiX(DpiOrDefault(ppmX, DefaultDpiX()));
  p.SetDpiY(DpiOrDefault(ppmY, DefaultDpiY()));
  p.FreeColorMap();
  png_colorp palette = nullptr;
  int count = 0;
  if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &count)) {
    for (int i = 0; i < count; ++i) p.ColorMap.push_back(MakeBgr(palette[i].red, palette[i].green, palette[i].blue));
  }
  p.PngInterlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (s.paramsOnly) return;

  // A few bytes of deflate data cannot hold a giant picture.
  int64_t rawBytes = 0;
  if (!CheckedImageSize(width, height, depth * png_get_channels(png, info), nullptr, &rawBytes) ||
      !DataCanHold(rawBytes, s.available, kPngMaxExpansion)) {
    s.refused = true;
    return;
  }
}

TIEPixelKind KindFor(const ReadSession& s) {
  if (s.bilevel) return ie1Bit;
  if (s.native) return png_get_color_type(s.png, s.info) == PNG_COLOR_TYPE_PALETTE ? ie8Indexed : ie8Gray;
  return ie24Bgr;
}

// A set bit is white in the raster; bits past the width stay clear.
void InvertBits(TIEBitmap& image) {
  const int width = image.Width();
  const int bytes = (width + 7) / 8;
  const uint8_t last = width % 8 ? uint8_t(0xFF << (8 - width % 8)) : 0xFF;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int i = 0; i < bytes; ++i) row[i] = uint8_t(~row[i]);
    row[bytes - 1] &= last;
  }
}

void RowsStep(void* context) {
  auto& s = *static_cast<ReadSession*>(context);
  const int width = s.params->Width, height = s.params->Height;
  for (int pass = 0; pass < s.passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      s.pass = pass;
      s.row = y;
      uint8_t* row = s.image->ScanLine(y);
      if (s.rowBuffer) {
        uint8_t* maskRow = s.mask->MaskScanLine(y);
        if (pass > 0) {  // interlaced passes add to what earlier passes left
          for (int x = 0; x < width; ++x) {
            std::memcpy(s.rowBuffer + x * 4, row + x * 3, 3);
            s.rowBuffer[x * 4 + 3] = maskRow[x];
          }
        }
        png_read_row(s.png, s.rowBuffer, nullptr);
        for (int x = 0; x < width; ++x) {
          std::memcpy(row + x * 3, s.rowBuffer + x * 4, 3);
          maskRow[x] = s.rowBuffer[x * 4 + 3];
        }
        s.mask->SetMaskFull(false);
      } else {
        png_read_row(s.png, row, nullptr);
      }
      s.progress->Report(pass * height + y + 1);
      if (s.progress->IsAborting()) return;
    }
  }
  if (s.invertBits) InvertBits(*s.image);
}

void EndStep(void* context) {
  auto& s = *static_cast<ReadSession*>(context);
  png_read_end(s.png, nullptr);
}

}  // namespace

bool IsPng(TIEStream& stream) {
  const int64_t start = stream.Position();
  uint8_t head[4] = {};
  const int64_t got = stream.Read(head, 4);
  stream.SetPosition(start);
  return got == 4 && std::memcmp(head, kPngSignature, 4) == 0;
}

void ReadPng(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool composite,
             std::unique_ptr<TIEMask>& mask, bool paramsOnly, bool nativePixelFormat,
             TIEProgressRecord& progress) {
  TPngReadOptions options;
  options.Composite = composite;
  options.ParamsOnly = paramsOnly;
  options.NativePixelFormat = nativePixelFormat;
  ReadPng(stream, image, params, options, mask, progress);
}

void ReadPng(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, const TPngReadOptions& options,
             std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress) {
  const bool composite = options.Composite, paramsOnly = options.ParamsOnly;
  auto session = std::make_unique<ReadSession>();
  ReadSession& s = *session;
  std::memset(&s, 0, sizeof(s));
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.err, ErrorFn, WarningFn);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) {
    if (s.png) png_destroy_read_struct(&s.png, nullptr, nullptr);
    progress.Abort("libpng cannot create its read structures");
    return;
  }
  s.io.stream = &stream;
  s.io.progress = &progress;
  s.image = &image;
  s.params = &params;
  s.progress = &progress;
  s.composite = composite;
  s.native = options.NativePixelFormat;
  s.paramsOnly = paramsOnly;
  s.available = stream.Size() - stream.Position();

  try {  // nothing is raised: a failing allocation or progress handler aborts
    if (!Try(s.err, HeaderStep, &s)) {
      progress.Abort("%s", s.err.message);
    } else if (s.refused) {
      progress.Abort("declared %d x %d exceeds the data (%lld bytes)", params.Width, params.Height,
                     static_cast<long long>(s.available));
    } else if (!paramsOnly) {
      if (!composite) {
        if (!mask) {
          mask = std::make_unique<TIEMask>();
          mask->AllocateMask(params.Width, params.Height, 8);
          mask->FillMask(255);
        }
        // A mask given by the caller must cover the picture to be written into.
        if (mask->Width() < params.Width || mask->Height() < params.Height || mask->BitsPerPixel() != 8) {
          mask->AllocateMask(params.Width, params.Height, 8);
          mask->FillMask(255);
        }
        s.mask = mask.get();
      }
      std::vector<uint8_t> bgra;
      if (s.mask && png_get_channels(s.png, s.info) == 4) {
        bgra.resize(png_get_rowbytes(s.png, s.info));
        s.rowBuffer = bgra.data();
      }
      const TIEPixelKind kind = KindFor(s);
      image.Allocate(params.Width, params.Height, kind);
      if (kind == ie8Indexed) {
        for (int i = 0; i < params.ColorMapCount() && i < 256; ++i) image.SetPaletteEntry(i, params.ColorMap[size_t(i)]);
        image.QuantizeColors = 1 << params.BitsPerSample;
      }
      const size_t libraryRow = png_get_rowbytes(s.png, s.info);
      const bool fits = s.rowBuffer ? libraryRow == size_t(params.Width) * 4 : libraryRow <= size_t(image.RowBytes());
      if (!fits) {
        // the library would deliver more than a raster row holds
        progress.Abort("rows of %zu bytes do not fit raster rows of %d bytes", libraryRow, image.RowBytes());
      } else {
        progress.SetTotal(double(params.Height) * s.passes);
        if (!Try(s.err, RowsStep, &s)) {
          if (s.passes > 1) progress.Abort("pass %d, row %d: %s", s.pass + 1, s.row, s.err.message);
          else progress.Abort("row %d: %s", s.row, s.err.message);
        } else if (!progress.IsAborting() && !Try(s.err, EndStep, &s)) {
          progress.Abort("after the rows: %s", s.err.message);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot allocate %d x %d pixels", params.Width, params.Height);
  } catch (...) {
    progress.Abort("stopped at row %d", s.row);
  }
  png_destroy_read_struct(&s.png, &s.info, nullptr);
}

}  // namespace velmora
