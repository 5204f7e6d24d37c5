// ReadJpeg2000: the decoded components of a JP2 file or code stream into the raster.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/jpeg2000/jpeg2000_format.h"
#include "codecs/jpeg2000/jpeg2000_stream.h"
#include "imageio/ie_limits.h"
#include "raster/ie_bits.h"

namespace velmora {

namespace {

using namespace j2kglue;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool PeekBytes(TIEStream& stream, uint8_t* out, int count) {
  const int64_t start = stream.Position();
  const int64_t got = stream.Read(out, count);
  stream.SetPosition(start);
  return got == count;
}

struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// The colour model of the decoded picture: the file's when it says one, otherwise what
// the number of components suggests (a bare code stream carries none).
int ColourModel(const opj_image_t& image) {
  // CIE L*a*b* (JP2 colour 14) comes as an unknown space with its range parameters in
  // place of a profile: a model we do not read.
  if (image.color_space == OPJ_CLRSPC_UNKNOWN && image.icc_profile_buf && image.icc_profile_len == 0) return 0;
  switch (image.color_space) {
    case OPJ_CLRSPC_GRAY: return kJ2kModelGray;
    case OPJ_CLRSPC_SRGB: return kJ2kModelRgb;
    case OPJ_CLRSPC_SYCC: return kJ2kModelYCbCr;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED: return image.numcomps >= 3 ? kJ2kModelRgb : image.numcomps >= 1 ? kJ2kModelGray : 0;
    default: return 0;  // e-YCC, CMYK
  }
}

// The colour space of a picture ColourModel refuses, for the reason.
std::string UnreadSpaceName(const opj_image_t& image) {
  if (image.color_space == OPJ_CLRSPC_UNKNOWN && image.icc_profile_buf && image.icc_profile_len == 0)
    return "CIE L*a*b*";
  switch (image.color_space) {
    case OPJ_CLRSPC_EYCC: return "e-YCC";
    case OPJ_CLRSPC_CMYK: return "CMYK";
    default: return std::to_string(int(image.color_space));
  }
}

// Component types: colour channels 0, 1, 2 in order, alpha and extra channels none.
int ComponentOfType(const opj_image_t& image, int type, int fallback) {
  int colourIndex = 0;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    if (image.comps[i].alpha) continue;
    if (colourIndex == type) return int(i);
    ++colourIndex;
  }
  return fallback < int(image.numcomps) ? fallback : 0;
}

// Reduces a sample of the given precision to its top 8 bits.
inline uint8_t To8Bits(int32_t v, int precision) {
  if (precision >= 8) return uint8_t((uint32_t(v) << (32 - precision)) >> 24);
  return uint8_t(uint32_t(v) << (8 - precision));
}

// Which component sample each picture column and row uses: subsampled components are
// spread over the picture by repetition; outside the component the first sample is used.
struct CoordinateTables {
  std::vector<int> columns, rows;
};

CoordinateTables BuildTables(const opj_image_t& image, const opj_image_comp_t& comp, int width, int height) {
  CoordinateTables t;
  t.columns.resize(size_t(width));
  t.rows.resize(size_t(height));
  const int64_t dx = std::max<OPJ_UINT32>(comp.dx, 1), dy = std::max<OPJ_UINT32>(comp.dy, 1);
  for (int x = 0; x < width; ++x) {
    const int64_t c = (int64_t(image.x0) + x) / dx - int64_t(comp.x0);
    t.columns[size_t(x)] = c < 0 || c >= int64_t(comp.w) ? 0 : int(c);
  }
  for (int y = 0; y < height; ++y) {
    const int64_t r = (int64_t(image.y0) + y) / dy - int64_t(comp.y0);
    t.rows[size_t(y)] = r < 0 || r >= int64_t(comp.h) ? 0 : int(r);
  }
  return t;
}

bool ComponentUsable(const opj_image_comp_t& c) {
  return c.data && c.w > 0 && c.h > 0 && c.prec >= 1 && c.prec <= 31;
}

// The alpha component: the first the file marks as opacity; without such marks (a bare
// code stream), the component after the colours when there is one. -1 when none.
int AlphaComponent(const opj_image_t& image, int colours) {
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    if (image.comps[i].alpha) return int(i);
  return int(image.numcomps) > colours ? colours : -1;
}

}  // namespace

bool IsJp2(TIEStream& stream) {
  uint8_t head[12];
  if (!PeekBytes(stream, head, 12)) return false;
  return Be32(head) == kJp2SignatureLength && Be32(head + 4) == kJp2SignatureType &&
         Be32(head + 8) == kJp2SignatureContent;
}

bool IsJ2k(TIEStream& stream) {
  uint8_t head[4];
  if (!PeekBytes(stream, head, 4)) return false;
  return ((head[0] << 8) | head[1]) == kJ2kSoc && ((head[2] << 8) | head[3]) == kJ2kSiz;
}

const TJ2kYCbCrTables& J2kYCbCrTables() {
  static const TJ2kYCbCrTables tables = [] {
    TJ2kYCbCrTables t{};
    const float kr = 0.299f, kg = 0.587f, kb = 0.114f;
    const float a = 2 - 2 * kr, c = 2 - 2 * kb;
    const float b = kr * a / kg, d = kb * c / kg;
    for (int i = 0; i < 256; ++i) {
      const float r = float(i - 128);
      // nearbyint rounds halves to even in the default rounding mode.
      t.CrToR[i] = int(std::nearbyint(a * r));
      t.CbToB[i] = int(std::nearbyint(c * r));
      t.CrToG[i] = -int(std::nearbyint(b * r));
      t.CbToG[i] = -int(std::nearbyint(d * r));
    }
    return t;
  }();
  return tables;
}

namespace {

void ReadJpeg2000Unguarded(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
                           TIEProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  const bool jp2 = IsJp2(stream);
  if (!jp2 && !IsJ2k(stream)) {
    progress.Abort("neither a JP2 signature box nor a code stream start");
    return;
  }
  StreamContext context{&stream, 0, &progress, false};
  std::unique_ptr<opj_stream_t, StreamDeleter> libStream(CreateStream(context, true));
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!libStream || !codec) {
    progress.Abort("OpenJPEG cannot create its decoder");
    return;
  }
  Messages messages{};
  QuietCodec(codec.get(), messages);
  opj_dparameters_t decodeParams;
  opj_set_default_decoder_parameters(&decodeParams);
  opj_image_t* raw = nullptr;
  // Strict: a truncated or damaged code stream is a failure, not a partly grey picture.
  if (!opj_setup_decoder(codec.get(), &decodeParams) || !opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE) ||
      !opj_read_header(libStream.get(), codec.get(), &raw)) {
    if (raw) opj_image_destroy(raw);
    progress.Abort("header: %s", messages.Or("cannot be read"));
    return;
  }
  ImagePtr decoded(raw);
  // A header declaring far more pixels than the coded bytes could carry is refused here.
  const int64_t declaredW = int64_t(decoded->x1) - decoded->x0, declaredH = int64_t(decoded->y1) - decoded->y0;
  int64_t rasterBytes = 0;
  const int64_t coded = stream.Size() - context.origin;
  if (!CheckedImageSize(declaredW, declaredH, 24, nullptr, &rasterBytes) ||
      !DataCanHold(rasterBytes, coded, kJ2kMaxExpansion)) {
    progress.Abort("declared %lld x %lld exceeds the data (%lld bytes)", static_cast<long long>(declaredW),
                   static_cast<long long>(declaredH), static_cast<long long>(coded));
    return;
  }
  if (!opj_decode(codec.get(), libStream.get(), decoded.get()) || !opj_end_decompress(codec.get(), libStream.get()) ||
      messages.hadError) {
    progress.Abort("%s", messages.Or("code stream cannot be decoded"));
    return;
  }
  codec.reset();
  libStream.reset();
  const opj_image_t& img = *decoded;
  if (img.numcomps == 0 || !img.comps) {
    progress.Abort("the decoded picture has no components");
    return;
  }

  // Components by colour model.
  const int model = ColourModel(img);
  int chosen[3] = {0, 0, 0};
  int count = 0;
  switch (model) {
    case kJ2kModelGray:
      chosen[0] = ComponentOfType(img, 0, 0);
      count = 1;
      break;
    case kJ2kModelRgb:
    case kJ2kModelYCbCr:
      // Without types 1 and 2 the second and third components serve, as for RGB.
      chosen[0] = ComponentOfType(img, 0, 0);
      chosen[1] = ComponentOfType(img, 1, 1);
      chosen[2] = ComponentOfType(img, 2, 2);
      count = 3;
      break;
    default:
      progress.Abort("colour space %s with %u components not supported", UnreadSpaceName(img).c_str(), img.numcomps);
      return;
  }
  params.BitsPerSample = int(img.comps[chosen[0]].prec);
  params.SamplesPerPixel = count;
  params.SetDpiX(DefaultDpiX());
  params.SetDpiY(DefaultDpiY());
  params.FreeColorMap();
  params.Width = int(declaredW);
  params.Height = int(declaredH);
  if (paramsOnly) return;

  for (int i = 0; i < count; ++i) {
    const opj_image_comp_t& c = img.comps[chosen[i]];
    if (!ComponentUsable(c)) {
      progress.Abort("component %d (%u x %u, %u bits) not usable", chosen[i], c.w, c.h, c.prec);
      return;
    }
  }
  const int width = params.Width, height = params.Height;
  int alpha = mask ? AlphaComponent(img, count) : -1;
  if (alpha >= 0 && !ComponentUsable(img.comps[alpha])) alpha = -1;
  const bool premultiplied = alpha >= 0 && img.comps[alpha].alpha == 2;
  const bool bilevel = params.BitsPerSample == 1 && count == 1 && alpha < 0;
  image.Allocate(width, height, bilevel ? ie1Bit : ie24Bgr);
  TIEMask* alphaMask = nullptr;
  CoordinateTables alphaTable;
  if (alpha >= 0) {
    if (!*mask) *mask = std::make_unique<TIEMask>();
    alphaMask = mask->get();
    alphaMask->AllocateMask(width, height, 8);
    alphaTable = BuildTables(img, img.comps[alpha], width, height);
  }
  progress.SetTotal(height);
  CoordinateTables tables[3];
  for (int i = 0; i < count; ++i) tables[i] = BuildTables(img, img.comps[chosen[i]], width, height);
  const TJ2kYCbCrTables& ycc = J2kYCbCrTables();

  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ScanLine(y);
    const int32_t* src[3] = {nullptr, nullptr, nullptr};
    int prec[3] = {8, 8, 8};
    for (int i = 0; i < count; ++i) {
      const opj_image_comp_t& c = img.comps[chosen[i]];
      src[i] = c.data + size_t(tables[i].rows[size_t(y)]) * c.w;
      prec[i] = int(c.prec);
    }
    if (bilevel) std::fill(row, row + (width + 7) / 8, uint8_t(0));
    for (int x = 0; x < width; ++x) {
      if (count == 1) {
        const uint8_t s = To8Bits(src[0][tables[0].columns[size_t(x)]], prec[0]);
        if (bilevel) {
          if (s) SetRowBit(row, x);
        } else {
          row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = s;
        }
        continue;
      }
      const uint8_t s0 = To8Bits(src[0][tables[0].columns[size_t(x)]], prec[0]);
      const uint8_t s1 = To8Bits(src[1][tables[1].columns[size_t(x)]], prec[1]);
      const uint8_t s2 = To8Bits(src[2][tables[2].columns[size_t(x)]], prec[2]);
      if (model == kJ2kModelRgb) {
        row[x * 3] = s2;
        row[x * 3 + 1] = s1;
        row[x * 3 + 2] = s0;
      } else {  // Y, Cb, Cr
        row[x * 3 + 2] = uint8_t(std::clamp(s0 + ycc.CrToR[s2], 0, 255));
        row[x * 3 + 1] = uint8_t(std::clamp(s0 + ycc.CbToG[s1] + ycc.CrToG[s2], 0, 255));
        row[x * 3] = uint8_t(std::clamp(s0 + ycc.CbToB[s1], 0, 255));
      }
    }
    if (alphaMask) {
      const opj_image_comp_t& c = img.comps[alpha];
      const int32_t* a = c.data + size_t(alphaTable.rows[size_t(y)]) * c.w;
      uint8_t* m = alphaMask->MaskScanLine(y);
      // Below 8 bits the full range is spread over 0..255, so that a 1-bit 1 is opaque.
      const int prec = int(c.prec), top = (1 << std::min(prec, 8)) - 1;
      for (int x = 0; x < width; ++x) {
        const int32_t v = a[alphaTable.columns[size_t(x)]];
        m[x] = prec >= 8 ? To8Bits(v, prec) : uint8_t(std::clamp(v, 0, top) * 255 / top);
      }
      if (premultiplied)
        for (int x = 0; x < width; ++x)
          for (int k = 0; k < 3; ++k) {
            uint8_t& v = row[x * 3 + k];
            v = m[x] == 0 ? 0 : uint8_t(std::min(255, (v * 255 + m[x] / 2) / m[x]));
          }
    }
    progress.Report(y + 1);
    if (progress.IsAborting()) break;
  }
}

}  // namespace

void ReadJpeg2000(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
                  TIEProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  try {  // nothing is raised: a failing allocation or progress handler aborts
    ReadJpeg2000Unguarded(stream, image, params, paramsOnly, progress, mask);
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot allocate %d x %d pixels", params.Width, params.Height);
  } catch (...) {
    progress.Abort("stopped by an exception");
  }
}

}  // namespace velmora
