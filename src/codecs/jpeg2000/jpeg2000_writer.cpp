// WriteJpeg2000: an ie24Bgr or ie1Bit picture as a JP2 file or a bare code stream.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/jpeg2000/jpeg2000_stream.h"
#include "raster/ie_bits.h"

namespace velmora {

namespace {

using namespace j2kglue;

constexpr int kMaxPrecision = 16;

struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};

// The shortest text of a number with up to 15 significant digits ("1", "0.25").
std::string GeneralNumberText(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.15G", value);
  return text;
}

// Applies the options text to the encoder parameters: "rate=" is the size of the code
// stream as a fraction of the raw picture (1 or more: no rate limit), "prg=" the order.
void ApplyOptions(const std::string& options, opj_cparameters_t& p) {
  size_t pos = 0;
  while (pos < options.size()) {
    size_t end = options.find(' ', pos);
    if (end == std::string::npos) end = options.size();
    const std::string item = options.substr(pos, end - pos);
    pos = end + 1;
    if (item.rfind("rate=", 0) == 0) {
      const double rate = std::strtod(item.c_str() + 5, nullptr);
      if (rate > 0 && rate < 1) {
        p.tcp_numlayers = 1;
        p.tcp_rates[0] = float(1.0 / rate);  // OpenJPEG takes a compression ratio
        p.cp_disto_alloc = 1;
      }
    } else if (item == "prg=lrcp") {
      p.prog_order = OPJ_LRCP;
    } else if (item == "prg=rlcp") {
      p.prog_order = OPJ_RLCP;
    }
  }
}

// Resolution levels the picture is large enough for (the library refuses more).
int ResolutionsFor(int width, int height) {
  int levels = 1;
  while (levels < 6 && (std::min(width, height) >> levels) > 0) ++levels;
  return levels;
}

}  // namespace

std::string J2kOptionsText(const TIOParamsVals& params) {
  std::string text = "rate=" + GeneralNumberText(params.J2kRate);
  if (params.J2kScalableBy == 0) text += " prg=lrcp";
  if (params.J2kScalableBy == 1) text += " prg=rlcp";
  return text;
}

void WriteJpeg2000(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, int outputForm,
                   TIEProgressRecord& progress) {
  const int width = image.Width(), height = image.Height();
  if (width <= 0 || height <= 0) {
    progress.Abort("a picture of %d x %d pixels cannot be written", width, height);
    return;
  }
  const bool bilevel = image.PixelKind() == ie1Bit;
  if (bilevel) {
    params.BitsPerSample = 1;
    params.J2kColorSpace = 0;
  }
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  if (!bilevel && image.PixelKind() != ie24Bgr) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(image);
    copy->ConvertTo(ie24Bgr);
    source = copy.get();
  }
  const int precision = std::clamp(params.BitsPerSample, 1, kMaxPrecision);
  const double max = double((1u << precision) - 1);
  // Any colour space but gray is written as RGB (YCbCr included).
  const bool gray = params.J2kColorSpace == 0;
  const int components = gray ? 1 : 3;

  opj_image_cmptparm_t comps[3];
  std::memset(comps, 0, sizeof(comps));
  for (int i = 0; i < components; ++i) {
    comps[i].dx = comps[i].dy = 1;
    comps[i].w = OPJ_UINT32(width);
    comps[i].h = OPJ_UINT32(height);
    comps[i].prec = OPJ_UINT32(precision);
    comps[i].sgnd = 0;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> picture(
      opj_image_create(OPJ_UINT32(components), comps, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!picture) {
    progress.Abort("OpenJPEG cannot create a picture of %d x %d pixels", width, height);
    return;
  }
  picture->x0 = picture->y0 = 0;
  picture->x1 = OPJ_UINT32(width);
  picture->y1 = OPJ_UINT32(height);

  progress.SetTotal(height);
  auto scale = [max](int channel) { return int32_t(std::lround(channel / 255.0 * max)); };
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source->ScanLine(y);
    const size_t base = size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      if (bilevel) {
        picture->comps[0].data[base + x] = RowBit(row, x) ? 1 : 0;
        continue;
      }
      const int b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
      if (gray) {
        picture->comps[0].data[base + x] = scale(Luminance100(r, g, b));
      } else {
        picture->comps[0].data[base + x] = scale(r);
        picture->comps[1].data[base + x] = scale(g);
        picture->comps[2].data[base + x] = scale(b);
      }
    }
    progress.Report(y + 1);
    if (progress.IsAborting()) break;  // what was copied is still encoded
  }

  opj_cparameters_t encodeParams;
  opj_set_default_encoder_parameters(&encodeParams);
  encodeParams.tcp_numlayers = 1;
  encodeParams.tcp_rates[0] = 0;  // lossless unless a rate asks for less
  encodeParams.cp_disto_alloc = 1;
  encodeParams.numresolution = ResolutionsFor(width, height);
  ApplyOptions(J2kOptionsText(params), encodeParams);

  StreamContext context{&stream, 0, &progress, false};
  std::unique_ptr<opj_stream_t, StreamDeleter> libStream(CreateStream(context, false));
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(
      opj_create_compress(outputForm == j2kCodeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!libStream || !codec) {
    progress.Abort("OpenJPEG cannot create its encoder");
    return;
  }
  Messages messages{};
  QuietCodec(codec.get(), messages);
  const bool ok = opj_setup_encoder(codec.get(), &encodeParams, picture.get()) &&
                  opj_start_compress(codec.get(), picture.get(), libStream.get()) &&
                  opj_encode(codec.get(), libStream.get()) && opj_end_compress(codec.get(), libStream.get());
  // A failed encoding is not a finished file.
  if (!ok) progress.Abort("%s", messages.Or("encoding failed"));
}

}  // namespace velmora
