// TIFF writer: one little-endian page, strips of about 512 KB of raw rows.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <zlib.h>

#include "codecs/ccitt/tifccitt.h"
#include "codecs/iptc/iptc.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/lzw/tiflzw.h"
#include "codecs/tiff/tiff_icc.h"
#include "codecs/tiff/tiff_format.h"
#include "codecs/tiff/tiff_ifd.h"
#include "codecs/tiff/tiff_rows.h"
#include "codecs/tiff/tiffilt.h"
#include "raster/ie_bits.h"
#include "raster/iequantizer.h"

namespace velmora {
namespace {

// Encodes a bitmap as one TIFF page, either as a new file or linked into the directory chain of an
// existing one. MakePlan settles layout, coding and sample count once, BuildRow turns an image row
// into file bytes by that plan, and StripWriter codes those bytes strip by strip, on one thread or
// several. WritePage puts the strip data down before the directory, which holds the strips'
// offsets and byte counts. Both entry points patch the offset that leads to the directory last.
// Output goes through a CheckedStream, whose lasting failure flag is tested after groups of writes
// rather than after each one.
constexpr int64_t kStripRawBytes = 0x80000;

// Forwards writes and remembers whether any of them fell short.
class CheckedStream : public TIEStream {
 public:
  explicit CheckedStream(TIEStream& inner) : inner_(inner) {}
  int64_t Read(void* buffer, int64_t count) override { return inner_.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    // After one short write the later ones are refused, so failedAt_ keeps the place of the first
    // failure and nothing is written behind a gap. Seeks and reads still pass through.
    if (failed_) return 0;
    int64_t n = inner_.Write(buffer, count);
    if (n != count) {
      failed_ = true;
      failedAt_ = inner_.Position();
    }
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
  int64_t Size() override { return inner_.Size(); }
  bool Failed() const { return failed_; }
  // Where the stream stopped taking bytes.
  int64_t FailedAt() const { return failedAt_; }

 private:
  TIEStream& inner_;
  bool failed_ = false;
  int64_t failedAt_ = 0;
};

// Records the reason in the progress record only; the caller still has to return its own failure
// value.
void AbortShortWrite(TIEProgressRecord& progress, const CheckedStream& stream, const char* what) {
  progress.Abort("%s: the stream took no more bytes at offset %lld", what, static_cast<long long>(stream.FailedAt()));
}

enum class OutLayout { Bilevel, Gray, Palette, Rgb, Cmyk, Lab };

// Filled in by MakePlan and only read afterwards, so strip threads can share one. The quantizer
// stays set only for the Palette layout. The alpha pointer is borrowed from the source image,
// which must outlive the plan.
struct Plan {
  OutLayout layout = OutLayout::Rgb;
  // The count of samples includes the alpha sample: RGB with alpha has 4.
  int bits = 8, samples = 3;
  int photometric = kPhotoRgb;
  int compression = kCompNone;
  bool twoD = false;  // Group 3 two-dimensional
  // 1 stores samples as they are; 2 stores differences to the pixel on the left, which BuildRow
  // applies.
  int predictor = 1;
  // 1 forces gray and 3 CMYK; with 2 an RGB layout is stored as YCbCr, with other values as RGB.
  int jpegSpace = 2;
  std::vector<TIEBgr> palette;
  std::unique_ptr<TIEQuantizer> quantizer;
  TIEBitmap* alpha = nullptr;  // written as an unassociated alpha sample after the colours
};

// An alpha plane with a pixel that is not opaque, of the picture's size; null otherwise.
TIEBitmap* TransparencyOf(TIEBitmap& image) {
  if (!image.HasAlphaChannel()) return nullptr;
  TIEBitmap& a = image.AlphaChannel();
  // BuildRow reads this plane as one byte per pixel with the picture's own coordinates, so a plane
  // of another size or kind must not get through.
  if (a.Width() != image.Width() || a.Height() != image.Height() || a.PixelKind() != ie8Gray) return nullptr;
  // The scan ends at the first pixel that is not opaque. A fully opaque plane is read to the end
  // and then dropped, which saves a sample per pixel in the file.
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t* row = a.ScanLine(y);
    for (int x = 0; x < a.Width(); ++x)
      if (row[x] != 255) return &a;
  }
  return nullptr;
}

// Transparency needs a sample of its own: a picture with alpha is written as RGB, or as
// 8- or 16-bit gray when it is gray, each with an alpha sample. Fax, JPEG, CMYK and
// L*a*b* pages, which cannot hold one, go without it. False when the alpha is dropped.
bool AskForAlphaLayout(const TIEBitmap& image, TIOParamsVals& p) {
  // These are the parameter's own codes, not the values stored in the file; MakePlan maps 1 to 4
  // to the fax codings and 7 to JPEG.
  const int c = p.TiffCompression;
  if ((c >= 1 && c <= 4) || c == 6 || c == 7 || p.TiffPhotometric == kPhotoSeparated || p.TiffPhotometric == 7)
    return false;
  const TIEPixelKind kind = image.PixelKind();
  if (p.SamplesPerPixel == 1 && (kind == ie8Gray || kind == ie16Gray)) {
    // 16 bits need both a 16-bit picture and a 16-bit request. An 8-bit gray picture asked for at
    // 16 bits gets 8, as does a 16-bit one asked for at 8.
    p.BitsPerSample = kind == ie16Gray && p.BitsPerSample == 16 ? 16 : 8;
    p.TiffPhotometric = kPhotoBlackIsZero;
  } else {
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    p.TiffPhotometric = kPhotoRgb;
  }
  return true;
}

// Brings a pixel to 8-bit blue, green, red, whatever the picture's kind. 16-bit gray lies low byte
// first, so the byte at 2x + 1 is the high one: 0xABCD gives 0xAB. Kinds without a case give a
// default colour.
TIEBgr ColourAt(TIEBitmap& image, const uint8_t* row, int x) {
  switch (image.PixelKind()) {
    case ie24Bgr: return reinterpret_cast<const TIEBgr*>(row)[x];
    case ie8Gray: return TIEBgr{row[x], row[x], row[x]};
    case ie16Gray: return TIEBgr{row[2 * x + 1], row[2 * x + 1], row[2 * x + 1]};
    case ie8Indexed: return image.Palette(row[x]);
    case ie1Bit: {
      const uint8_t v = RowBit(row, x) ? 255 : 0;
      return TIEBgr{v, v, v};
    }
    case ie32f: {
      float f;
      // Copied byte by byte because the row pointer is typed as bytes. Values outside 0 to 1
      // saturate, and adding 0.5 rounds: 0.5 becomes 127.5 + 0.5 = 128.
      std::memcpy(&f, row + 4 * x, 4);
      const uint8_t v = uint8_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
      return TIEBgr{v, v, v};
    }
    default: return TIEBgr{};
  }
}

// 16-bit gray of a pixel, for 16-bit gray output.
uint16_t Gray16At(TIEBitmap& image, const uint8_t* row, int x) {
  if (image.PixelKind() == ie16Gray) return uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
  const TIEBgr c = ColourAt(image, row, x);
  // Multiplying by 257 repeats the byte in both halves, so the ends of the range meet: 255 becomes
  // 65535 and 128 becomes 0x8080.
  return uint16_t(Luminance100(c.r, c.g, c.b) * 257);
}

// An image of at most two colours as bilevel, the lighter colour white; otherwise the
// image's own conversion.
void ToBilevel(TIEBitmap& source, TIEBitmap& out) {
  // The first pass looks for distinct colours and gives up at the third; the second pass runs only
  // when there are at most two and sets a bit for each pixel of the white one.
  const int w = source.Width(), h = source.Height();
  TIEBgr first{}, second{};
  int found = 0;
  for (int y = 0; y < h && found <= 2; ++y) {
    const uint8_t* row = source.ScanLine(y);
    for (int x = 0; x < w && found <= 2; ++x) {
      const TIEBgr c = ColourAt(source, row, x);
      if (found == 0) { first = c; found = 1; }
      else if (!(c == first) && (found == 1 || !(c == second))) {
        // The second colour is kept for the comparison above. A third one only raises the count to
        // 3, which ends both loops.
        if (found == 1) second = c;
        ++found;
      }
    }
  }
  if (found > 2) {
    out.Assign(source);
    out.ConvertTo(ie1Bit);
    return;
  }
  // The lighter colour is white; a single colour is white when it is light.
  const int l1 = Luminance100(first.r, first.g, first.b);
  // With two colours only their order counts, so two dark ones still become black and white. When
  // both are equally light the first one found becomes white, so the two stay distinct.
  const bool secondIsWhite = found == 2 && Luminance100(second.r, second.g, second.b) > l1;
  const bool firstIsWhite = !secondIsWhite && (found == 2 || l1 >= 128);
  out.Allocate(w, h, ie1Bit);
  for (int y = 0; y < h; ++y) {
    // Only white pixels are written, so the bits must start at zero; this also leaves the padding
    // after the last pixel at zero.
    std::vector<uint8_t> bits(size_t(out.RowBytes()), 0);
    const uint8_t* row = source.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TIEBgr c = ColourAt(source, row, x);
      if ((firstIsWhite && c == first) || (secondIsWhite && c == second)) SetRowBit(bits.data(), x);
    }
    std::memcpy(out.ScanLine(y), bits.data(), bits.size());
  }
}

// The normalisation of the requested layout, compression and photometric.
Plan MakePlan(TIEBitmap*& work, TIEBitmap& copy, TIOParamsVals& p, bool haveLzw, TIEBitmap* alpha) {
  // The order matters: the picture is converted first, then the photometric is settled, the layout
  // follows from it, the compression may change the layout, and bits and samples come last. When a
  // conversion is needed `work` is pointed at `copy`, so the caller must keep `copy` alive and use
  // `work` from then on.
  Plan plan;
  // Runs before anything reads `p`, because it rewrites the requested bits, samples and
  // photometric.
  if (alpha && !AskForAlphaLayout(*work, p)) alpha = nullptr;
  const bool bilevelAsked = p.BitsPerSample == 1 && p.SamplesPerPixel == 1;
  // After this step a 1-bit picture means that bilevel output was asked for; the choice of layout
  // below relies on it.
  if (!bilevelAsked && work->PixelKind() == ie1Bit) {
    copy.Assign(*work);
    copy.ConvertTo(ie24Bgr);
    work = &copy;
  } else if (bilevelAsked && work->PixelKind() != ie1Bit) {
    ToBilevel(*work, copy);
    work = &copy;
  }
  // The parameter uses 7 for L*a*b*, which is not the value stored in the file. The end of this
  // function maps it back.
  int photometric = p.TiffPhotometric == 7 ? int(kPhotoCieLab) : int(p.TiffPhotometric);
  int compression = p.TiffCompression;
  // For one sample of 2 to 8 or 16 bits the quantizer, not the requested photometric, decides
  // between gray and palette.
  if (p.SamplesPerPixel == 1 && ((p.BitsPerSample >= 2 && p.BitsPerSample <= 8) || p.BitsPerSample == 16)) {
    if (work->PixelKind() != ie24Bgr && work->PixelKind() != ie8Gray && work->PixelKind() != ie16Gray) {
      copy.Assign(*work);
      copy.ConvertTo(ie24Bgr);
      work = &copy;
    }
    // 4 bits give 16 colours; 16 bits would give 65536 and are held to 256.
    const int colours = std::min(1 << p.BitsPerSample, 256);
    plan.palette.assign(size_t(colours), TIEBgr{});
    plan.quantizer = std::make_unique<TIEQuantizer>(*work, colours, -1, plan.palette.data());
    // Other codings are dropped for these pages, so a JPEG request with one 8-bit sample is
    // written uncompressed.
    if (compression != 5 && compression != 8 && compression != kTiffCompressionDeflate) compression = 0;
    if (plan.quantizer->UsedMethod() == TIEQuantizer::Method::Gray) {
      photometric = kPhotoBlackIsZero;
      // Gray rows are computed straight from the pixels, so the quantizer is not needed. Dropping
      // it also keeps a set quantizer a sign of the palette layout.
      plan.quantizer.reset();
    } else {
      photometric = kPhotoPalette;
      // Palette indices take at most 8 bits here, as the palette has no more than 256 entries.
      if (p.BitsPerSample == 16) p.BitsPerSample = 8;
    }
  }
  // This and the next four rules settle requests that contradict each other. They run in sequence,
  // each seeing what the one before it left.
  if (photometric == kPhotoPalette && p.SamplesPerPixel > 1) photometric = kPhotoRgb;
  // More than one sample deeper than 8 bits becomes plain 8-bit RGB, even when CMYK or L*a*b* was
  // asked for.
  if (p.BitsPerSample > 8 && p.SamplesPerPixel > 1) {
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    photometric = kPhotoRgb;
  }
  if ((photometric == 0 || photometric == 1) && p.BitsPerSample == 8 && p.SamplesPerPixel == 3) photometric = kPhotoRgb;
  if (photometric == kPhotoRgb && p.BitsPerSample == 1 && p.SamplesPerPixel == 1) photometric = kPhotoBlackIsZero;
  // YCbCr is only produced inside a JPEG strip; other codings get RGB rows.
  if (photometric == kPhotoYCbCr && compression != 7) photometric = kPhotoRgb;

  // The picture's kind is tested ahead of the photometric, so a 1-bit picture is bilevel whatever
  // photometric was asked for.
  if (work->PixelKind() == ie1Bit) plan.layout = OutLayout::Bilevel;
  else if (photometric == 0 || photometric == 1) plan.layout = OutLayout::Gray;
  else if (photometric == kPhotoPalette) plan.layout = OutLayout::Palette;
  else if (photometric == kPhotoSeparated) plan.layout = OutLayout::Cmyk;
  else if (photometric == kPhotoCieLab) plan.layout = OutLayout::Lab;
  else plan.layout = OutLayout::Rgb;

  // Turns the parameter's codes into the file's compression values. Codes 2 and 3 share one value
  // and differ only in twoD, which goes into the T4 options field. LZW without a coder and unknown
  // codes are written uncompressed.
  switch (compression) {
    case 1: plan.compression = kCompHuffman; break;
    case 2: plan.compression = kCompG3; break;
    case 3: plan.compression = kCompG3; plan.twoD = true; break;
    case 4: plan.compression = kCompG4; break;
    case 5: plan.compression = haveLzw ? kCompLzw : kCompNone; break;
    case 7: plan.compression = kCompJpeg; plan.jpegSpace = p.TiffJpegColorSpace & 0x7F; break;
    case 8: plan.compression = kCompPackBits; break;
    case kTiffCompressionDeflate: plan.compression = kCompAdobeDeflate; break;
    default: plan.compression = kCompNone; break;
  }
  // Taken before the next line may clear the compression, which is why the bilevel case below
  // tests the compression as well.
  const bool fax = plan.compression == kCompHuffman || plan.compression == kCompG3 || plan.compression == kCompG4;
  if (fax && plan.layout != OutLayout::Bilevel) plan.compression = kCompNone;
  // JPEG takes 8-bit colour or gray pictures only.
  if (plan.compression == kCompJpeg &&
      (plan.layout == OutLayout::Bilevel || plan.layout == OutLayout::Palette || plan.layout == OutLayout::Lab))
    plan.compression = kCompNone;
  // For JPEG the requested colour space overrides the layout chosen so far: 1 turns even an RGB
  // request into gray. Without such a demand, gray and CMYK stay and anything else becomes RGB.
  if (plan.compression == kCompJpeg) {
    switch (plan.jpegSpace) {
      case 1: plan.layout = OutLayout::Gray; break;
      case 3: plan.layout = OutLayout::Cmyk; break;
      default: if (plan.layout != OutLayout::Gray && plan.layout != OutLayout::Cmyk) plan.layout = OutLayout::Rgb; break;
    }
  }

  switch (plan.layout) {
    case OutLayout::Bilevel:
      plan.bits = 1; plan.samples = 1;
      // Fax rows are stored with 0 as white; StripWriter::Row inverts the bits to match.
      plan.photometric = fax && plan.compression != kCompNone ? kPhotoWhiteIsZero : kPhotoBlackIsZero;
      break;
    case OutLayout::Gray:
      plan.bits = plan.compression == kCompJpeg ? 8 : std::clamp(p.BitsPerSample, 1, 16);
      // Depths between 9 and 15 are lowered to 8, so 12 becomes 8; BuildRow knows only up to 8
      // bits and 16 for gray.
      if (plan.bits > 8 && plan.bits != 16) plan.bits = 8;
      plan.samples = 1; plan.photometric = kPhotoBlackIsZero;
      break;
    case OutLayout::Palette:
      plan.bits = std::clamp(p.BitsPerSample, 1, 8); plan.samples = 1; plan.photometric = kPhotoPalette;
      break;
    case OutLayout::Cmyk: plan.bits = 8; plan.samples = 4; plan.photometric = kPhotoSeparated; break;
    case OutLayout::Lab: plan.bits = 8; plan.samples = 3; plan.photometric = kPhotoCieLab; break;
    case OutLayout::Rgb:
      plan.bits = 8; plan.samples = 3;
      // Only the stored form is YCbCr. BuildRow still delivers RGB, and WriteJpegStrip tells the
      // JPEG coder about both.
      plan.photometric = plan.compression == kCompJpeg && plan.jpegSpace == 2 ? kPhotoYCbCr : kPhotoRgb;
      break;
  }
  // The samples of a pixel share one depth, and the alpha plane is written as whole bytes, so gray
  // of fewer than 8 bits goes without it.
  if (alpha && (plan.layout == OutLayout::Rgb || (plan.layout == OutLayout::Gray && plan.bits >= 8))) {
    plan.alpha = alpha;
    ++plan.samples;
  }
  // This holds with an alpha sample too, since BuildRow differences by the count of samples. The
  // RGB layout has 8-bit samples, as the differencing needs.
  if (plan.compression == kCompLzw && plan.layout == OutLayout::Rgb) plan.predictor = 2;
  // Deflate differences 8-bit colour and gray rows.
  if (plan.compression == kCompAdobeDeflate && plan.bits == 8 &&
      (plan.layout == OutLayout::Rgb || plan.layout == OutLayout::Gray))
    plan.predictor = 2;
  // Reached by palette requests at a depth the quantizer step above passes over. A request for 12
  // bits, for instance, was clamped to 8 and gets its 256 colours here.
  if (plan.layout == OutLayout::Palette && !plan.quantizer) {
    plan.palette.assign(size_t(1) << plan.bits, TIEBgr{});
    plan.quantizer = std::make_unique<TIEQuantizer>(*work, 1 << plan.bits, -1, plan.palette.data());
  }
  if (plan.layout == OutLayout::Palette) plan.palette.resize(size_t(1) << plan.bits);
  // The caller gets back what is really written, with the alpha sample included in the count.
  p.BitsPerSample = plan.bits;
  p.SamplesPerPixel = plan.samples;
  p.TiffPhotometric = uint8_t(plan.photometric == kPhotoCieLab ? 7 : plan.photometric);
  return plan;
}

// Packs the samples without gaps, highest bit first: at 4 bits the values 10 and 3 share the byte
// 0xA3. The output is cleared first because only one bits are set.
void PackSamples(const std::vector<uint16_t>& values, int bits, uint8_t* out, size_t outBytes) {
  std::memset(out, 0, outBytes);
  int64_t bit = 0;
  for (uint16_t v : values) {
    for (int b = bits - 1; b >= 0; --b, ++bit)
      if ((v >> b) & 1) SetRowBit(out, bit);
  }
}

// The file row of image row y.
void BuildRow(TIEBitmap& image, int y, const Plan& plan, std::vector<uint8_t>& out) {
  const int w = image.Width();
  const uint8_t* row = image.ScanLine(y);
  // Rows end on a whole byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, 10 pixels of 4 bits
  // take 5.
  const size_t bytes = (size_t(w) * size_t(plan.bits) * size_t(plan.samples) + 7) / 8;
  out.resize(bytes);  // every layout below writes each byte
  switch (plan.layout) {
    case OutLayout::Bilevel: {
      std::memcpy(out.data(), row, bytes);
      // Clears the bits after the last pixel, which the bitmap may have left in any state. With 10
      // pixels the mask is 0xFF << 6, cut to 0xC0, and keeps two bits of the second byte.
      if (w % 8) out[bytes - 1] &= uint8_t(0xFF << (8 - w % 8));
      break;
    }
    case OutLayout::Gray: {
      if (plan.alpha) {
        const uint8_t* a = plan.alpha->ScanLine(y);
        for (int x = 0; x < w; ++x) {
          const TIEBgr c = ColourAt(image, row, x);
          // A pixel with equal components keeps its exact value; only real colours go through the
          // luminance formula.
          const int g = c.r == c.g && c.g == c.b ? c.r : Luminance100(c.r, c.g, c.b);
          if (plan.bits == 16) {
            // A 16-bit source keeps its full precision, while 8-bit values are widened by 257. The
            // same factor takes alpha 255 to 65535, so opaque stays fully opaque.
            const uint16_t g16 = image.PixelKind() == ie16Gray ? Gray16At(image, row, x) : uint16_t(g * 257);
            const uint16_t a16 = uint16_t(a[x] * 257);
            // Low byte first, as the file header declares. This does not depend on the byte order
            // of the machine.
            const uint8_t b[4] = {uint8_t(g16), uint8_t(g16 >> 8), uint8_t(a16), uint8_t(a16 >> 8)};
            std::memcpy(&out[4 * size_t(x)], b, 4);
          } else {
            out[2 * size_t(x)] = uint8_t(g);
            out[2 * size_t(x) + 1] = a[x];
          }
        }
      } else if (plan.bits == 16) {
        for (int x = 0; x < w; ++x) {
          const uint16_t g = Gray16At(image, row, x);
          out[2 * size_t(x)] = uint8_t(g);
          out[2 * size_t(x) + 1] = uint8_t(g >> 8);
        }
      } else if (plan.bits == 8 && image.PixelKind() == ie8Gray) {
        std::memcpy(out.data(), row, bytes);
      } else {
        const int maxV = (1 << plan.bits) - 1;
        std::vector<uint16_t> v(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) {
          const TIEBgr c = ColourAt(image, row, x);
          const int g = c.r == c.g && c.g == c.b ? c.r : Luminance100(c.r, c.g, c.b);
          // Scales 0 to 255 down to 0 to maxV, with 127 added to round to the nearest step. At 4
          // bits, 128 gives (1920 + 127) / 255 = 8; at 8 bits the value is unchanged.
          v[size_t(x)] = uint16_t((g * maxV + 127) / 255);
        }
        if (plan.bits == 8) for (int x = 0; x < w; ++x) out[size_t(x)] = uint8_t(v[size_t(x)]);
        else PackSamples(v, plan.bits, out.data(), bytes);
      }
      break;
    }
    case OutLayout::Palette: {
      std::vector<uint16_t> v(static_cast<size_t>(w));
      // The quantizer is shared by the whole page, which is why StripEncoders keeps palette pages
      // on one thread.
      for (int x = 0; x < w; ++x) v[size_t(x)] = uint16_t(plan.quantizer->ColorIndex(ColourAt(image, row, x)));
      if (plan.bits == 8) for (int x = 0; x < w; ++x) out[size_t(x)] = uint8_t(v[size_t(x)]);
      else PackSamples(v, plan.bits, out.data(), bytes);
      break;
    }
    case OutLayout::Rgb: {
      if (plan.alpha) {
        const uint8_t* a = plan.alpha->ScanLine(y);
        for (int x = 0; x < w; ++x) {
          const TIEBgr c = ColourAt(image, row, x);
          // The colours are not multiplied by alpha; WritePage marks the extra sample as
          // unassociated to match.
          const uint8_t rgba[4] = {c.r, c.g, c.b, a[x]};
          std::memcpy(&out[4 * size_t(x)], rgba, 4);
        }
      } else if (image.PixelKind() == ie24Bgr) {
        SwapRedBlue(row, out.data(), w);
      } else {
        for (int x = 0; x < w; ++x) {
          const TIEBgr c = ColourAt(image, row, x);
          out[3 * size_t(x)] = c.r;
          out[3 * size_t(x) + 1] = c.g;
          out[3 * size_t(x) + 2] = c.b;
        }
      }
      break;
    }
    case OutLayout::Cmyk:
    case OutLayout::Lab: {
      // Both conversions take a whole row of blue, green, red bytes, so the pixels are gathered in
      // that form first, whatever the picture's kind.
      std::vector<uint8_t> bgr(size_t(w) * 3);
      for (int x = 0; x < w; ++x) {
        const TIEBgr c = ColourAt(image, row, x);
        std::memcpy(&bgr[3 * size_t(x)], &c, 3);
      }
      if (plan.layout == OutLayout::Cmyk) {
        BgrToCmyk(bgr.data(), out.data(), w);
        for (uint8_t& b : out) b = uint8_t(255 - b);  // TIFF CMYK counts ink
      } else {
        BgrToLab(bgr.data(), out.data(), w);
      }
      break;
    }
  }
  // Horizontal differencing of 8-bit samples: each minus the same sample of the pixel to its left.
  if (plan.predictor == 2) {
    const size_t step = size_t(plan.samples);
    // Goes from right to left, so the left neighbour still holds its original value when it is
    // subtracted. With one sample, 10 12 15 becomes 10 2 3; the first pixel stays, and negative
    // differences wrap, 5 - 10 giving 251.
    for (size_t i = bytes; i-- > step;) out[i] = uint8_t(out[i] - out[i - step]);
  }
}

// A run of 4 or more equal bytes (at most 128) becomes 1 - run and the value; other
// bytes go out as literal blocks of at most 128.
void PackBitsRow(const uint8_t* row, size_t n, std::vector<uint8_t>& out) {
  // Called for one row at a time, so no run crosses a row boundary. Clearing keeps the buffer's
  // memory for the next row.
  out.clear();
  size_t i = 0, literalStart = 0;
  auto flushLiterals = [&](size_t end) {
    while (literalStart < end) {
      size_t count = std::min<size_t>(128, end - literalStart);
      // The header byte is the count less one: 300 literals go out as blocks of 128, 128 and 44
      // with headers 127, 127 and 43.
      out.push_back(uint8_t(count - 1));
      out.insert(out.end(), row + literalStart, row + literalStart + count);
      literalStart += count;
    }
  };
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 4) {
      flushLiterals(i);
      // A run of 5 gives -4, stored as 252. The longest run, 128, gives -127, stored as 129, so
      // the header 128, which PackBits keeps as a no-operation, does not occur.
      out.push_back(uint8_t(1 - int(run)));
      out.push_back(row[i]);
      i += run;
      literalStart = i;
    } else {
      // literalStart stays where it was, so runs of 1 to 3 bytes join the pending literals.
      // Breaking a literal block for them would gain nothing.
      i += run;
    }
  }
  flushLiterals(n);
}

// Coder state for a single strip: call Row for its rows from top to bottom, then Finish once. Each
// strip gets a fresh one, so strips can be decoded, and coded, independently. The stream and the
// plan are held by reference and must outlive it.
struct StripWriter {
  StripWriter(CheckedStream& s, const Plan& p, int w, TTiffLzwEncodeHook hook) : stream(s), plan(p), width(w), lzw(hook) {}
  CheckedStream& stream;
  const Plan& plan;
  int width;
  TTiffLzwEncodeHook lzw;
  // Set when a coder fails; short writes are tracked separately by the stream, so callers test
  // both.
  bool abort = false;
  // These two and `reference` are handed to the Group 3 and Group 4 coders with every row and so
  // carry their state from row to row. They must not be reset inside a strip.
  int pendingBits = 0;
  uint8_t pendingByte = 0;
  std::vector<uint8_t> reference;
  void* lzwState = nullptr;
  std::vector<uint8_t> scratch;
  z_stream z{};
  bool zStarted = false;

  ~StripWriter() {
    if (zStarted) deflateEnd(&z);
  }

  // The strip is one zlib stream; `flush` Z_FINISH ends it.
  void Deflate(const uint8_t* data, size_t size, int flush) {
    // Started at the first row, so strips in other codings set up no zlib state. zStarted is set
    // only after success, and the destructor relies on that.
    if (!zStarted) {
      z = z_stream{};
      if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
        abort = true;
        return;
      }
      zStarted = true;
    }
    uint8_t chunk[16384];
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    int r;
    // A full chunk may mean that more output is waiting, so the loop goes on until one is left
    // partly empty, and under Z_FINISH until the stream has ended. Z_BUF_ERROR, which zlib returns
    // when there was nothing left to do, is not treated as a failure.
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR) {
        abort = true;
        return;
      }
      stream.Write(chunk, int64_t(sizeof chunk - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
  }

  void Row(std::vector<uint8_t>& data) {
    switch (plan.compression) {
      case kCompHuffman:
      case kCompG3:
      case kCompG4: {
        for (uint8_t& b : data) b = uint8_t(~b);  // the fax encoders take 1 = black
        // The inversion turned the zero padding bits into ones, that is black; they are cleared
        // again. Changing the row in place is fine because BuildRow fills it anew each time.
        if (width % 8) data.back() &= uint8_t(0xFF << (8 - width % 8));
        if (plan.compression == kCompHuffman) EncodeHuffmanRow(data.data(), width, stream, abort);
        else if (plan.compression == kCompG4) EncodeG4Row(data.data(), width, stream, abort, reference, pendingBits, pendingByte);
        else if (plan.twoD) EncodeG3Row2D(data.data(), width, stream, abort, reference, pendingBits, pendingByte);
        else EncodeG3Row1D(data.data(), width, stream, abort, pendingBits, pendingByte);
        break;
      }
      case kCompLzw: lzw(data.data(), int64_t(data.size()), &stream, &lzwState); break;
      case kCompPackBits:
        PackBitsRow(data.data(), data.size(), scratch);
        stream.Write(scratch.data(), int64_t(scratch.size()));
        break;
      case kCompAdobeDeflate: Deflate(data.data(), data.size(), Z_NO_FLUSH); break;
      default: stream.Write(data.data(), int64_t(data.size())); break;
    }
  }

  // A null row tells the fax and LZW coders that the strip is over. Huffman, PackBits and raw rows
  // carry nothing from one row to the next and need no ending.
  void Finish() {
    switch (plan.compression) {
      case kCompG3:
        if (plan.twoD) EncodeG3Row2D(nullptr, width, stream, abort, reference, pendingBits, pendingByte);
        else EncodeG3Row1D(nullptr, width, stream, abort, pendingBits, pendingByte);
        break;
      case kCompG4: EncodeG4Row(nullptr, width, stream, abort, reference, pendingBits, pendingByte); break;
      case kCompLzw:
        // The state pointer is still null when no row reached the coder, and then there is nothing
        // to end.
        if (lzwState) lzw(nullptr, 0, &stream, &lzwState);
        break;
      case kCompAdobeDeflate: Deflate(nullptr, 0, Z_FINISH); break;
      default: break;
    }
  }
};

// Rows [y0, y1) as one strip, reporting each row to `progress` when given; false when
// the coder or the stream failed.
bool EncodeStrip(TIEBitmap& image, const Plan& plan, TTiffLzwEncodeHook lzw, int64_t y0, int64_t y1,
                 CheckedStream& out, std::vector<uint8_t>& row, TIEProgressRecord* progress = nullptr) {
  // The `row` buffer is scratch that the caller passes in only so that its memory is reused
  // between strips.
  StripWriter sw(out, plan, image.Width(), lzw);
  for (int64_t y = y0; y < y1; ++y) {
    BuildRow(image, int(y), plan, row);
    sw.Row(row);
    if (sw.abort || out.Failed()) break;
    if (progress) progress->Report(int(y + 1));
  }
  // Runs after a failure too. The destructor ends only the zlib stream, so this is the one place
  // where the LZW coder learns that the strip is over.
  sw.Finish();
  return !sw.abort && !out.Failed();
}

// How many threads encode the strips: several only for a picture in memory, with layouts
// whose rows are built from the pixels alone (no shared quantizer); one for a raster that
// hands its rows out in order.
unsigned StripEncoders(TIEBitmap& image, const Plan& plan, TTiffLzwEncodeHook lzw, int64_t strips) {
  if (image.Location() != ieInMemory || (plan.alpha && plan.alpha->Location() != ieInMemory)) return 1;
  if (image.RowsInOrder()) return 1;
  if (plan.layout != OutLayout::Rgb && plan.layout != OutLayout::Gray && plan.layout != OutLayout::Bilevel) return 1;
  // Any LZW hook other than TiffLzwEncoder counts as foreign, which keeps LZW pages on one thread.
  return StripThreads(plan.compression, lzw == &TiffLzwEncoder, strips, int64_t(image.Height()) * image.RowBytes());
}

// Encodes strips on worker threads into memory while the calling thread writes them out
// in order, reports progress and watches for Aborting. At most a few strips per worker
// wait to be written. Records each strip's offset and byte count. False when no thread
// could be started (nothing was written then).
bool EncodeStripsInParallel(TIEBitmap& image, const Plan& plan, TTiffLzwEncodeHook lzw, int64_t rowsPerStrip,
                            unsigned workers, CheckedStream& stream, int64_t base, TIEProgressRecord& progress,
                            std::vector<uint32_t>& offsets, std::vector<uint32_t>& counts) {
  const int64_t h = image.Height();
  // Rounded up, so a shorter last strip counts: 1000 rows in strips of 300 make 4.
  const int64_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
  // With 4 workers at most 6 strips are claimed beyond those the writer has taken, which bounds
  // the memory held when the stream is slow.
  const int64_t window = int64_t(workers) + 2;  // strips encoded ahead of the writer
  std::vector<std::vector<uint8_t>> done(static_cast<size_t>(strips));
  std::vector<char> ready(size_t(strips), 0);
  std::vector<std::vector<uint8_t>> spare;  // written strips' buffers, kept for reuse: fresh memory costs page faults
  std::mutex lock;
  std::condition_variable changed;
  // `next` is the strip to be claimed next and `written` the count the writer has taken over.
  // These, the flags and the buffer lists are touched only under the lock while workers run.
  int64_t next = 0, written = 0, failedStrip = -1;
  bool stop = false, failed = false;

  auto work = [&] {
    std::vector<uint8_t> row;
    for (;;) {
      int64_t i;
      std::vector<uint8_t> buffer;
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return stop || next >= strips || next < written + window; });
        if (stop || next >= strips) return;
        i = next++;
        if (!spare.empty()) {
          buffer = std::move(spare.back());
          spare.pop_back();
        }
      }
      // Only a fresh buffer needs this. It has room for the raw strip and a little more, so most
      // growth during coding is avoided.
      if (buffer.capacity() == 0) buffer.reserve(size_t(rowsPerStrip) * size_t(image.RowBytes()) + 4096);
      TIEMemoryStream memory(std::move(buffer));  // empty, its capacity kept
      CheckedStream out(memory);
      bool ok = false;
      try {
        ok = EncodeStrip(image, plan, lzw, i * rowsPerStrip, std::min(h, (i + 1) * rowsPerStrip), out, row);
      } catch (...) {
        ok = false;  // nothing may leave a worker thread
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        if (ok) {
          done[size_t(i)] = std::move(memory.Data());
          ready[size_t(i)] = 1;
        } else {
          // Also stops the other workers, which finish the strip they hold and then leave.
          // failedStrip names the first failure recorded, not necessarily the lowest strip.
          failed = stop = true;
          if (failedStrip < 0) failedStrip = i;
        }
      }
      // The workers and the writer wait on the same condition for different things, so waking a
      // single thread could wake the wrong one.
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  for (unsigned k = 0; k < workers; ++k) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Threads already started carry on with the work alone. If none started, the caller falls
      // back to coding the strips itself.
      break;
    }
  }
  if (pool.empty()) return false;
  try {
    for (int64_t i = 0; i < strips; ++i) {
      std::vector<uint8_t> data;
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return stop || ready[size_t(i)]; });
        // Readiness is tested rather than `stop`, so a strip finished before another one failed is
        // still written out.
        if (!ready[size_t(i)]) break;
        data = std::move(done[size_t(i)]);
        // Counted as soon as the data is taken, before it reaches the stream, so that a waiting
        // worker can move on during the write.
        written = i + 1;
      }
      changed.notify_all();
      const int64_t start = stream.Position();
      // Offsets are 32-bit and count from the start of the TIFF data, which need not be the start
      // of the stream.
      offsets.push_back(uint32_t(start - base));
      stream.Write(data.data(), int64_t(data.size()));
      counts.push_back(uint32_t(stream.Position() - start));
      progress.Report(int(std::min(h, (i + 1) * rowsPerStrip)));
      data.clear();
      {
        std::lock_guard<std::mutex> guard(lock);
        spare.push_back(std::move(data));
      }
      if (stream.Failed() || progress.IsAborting()) {
        std::lock_guard<std::mutex> guard(lock);
        // An abort through the progress record stops the work without setting `failed`, so no
        // error message is added for it below.
        failed = failed || stream.Failed();
        stop = true;
        break;
      }
    }
  } catch (...) {
    std::lock_guard<std::mutex> guard(lock);
    failed = true;  // the threads are stopped and joined below all the same
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  changed.notify_all();
  // Joined on every path past this point of the function, including after an exception: the
  // workers use its local variables, and destroying a joinable std::thread ends the program.
  for (std::thread& t : pool) t.join();
  // A short write is reported ahead of a coder failure, as it names the exact place.
  if (stream.Failed()) AbortShortWrite(progress, stream, "strip data");
  else if (failed && failedStrip >= 0) progress.Abort("strip %lld could not be coded", static_cast<long long>(failedStrip));
  else if (failed) progress.Abort("strip writing stopped by an exception");
  // True means only that the threads took the job. Failures show in the progress record, and
  // returning false for them would make the caller code the strips a second time.
  return true;
}

// The page as one JPEG strip; false with the reason recorded.
bool WriteJpegStrip(TIEBitmap& image, const Plan& plan, const TIOParamsVals& p, CheckedStream& stream,
                    TIEProgressRecord& progress) {
  TJpegSamples s;
  s.Width = image.Width();
  s.Height = image.Height();
  s.Components = plan.samples;
  // The coder takes the page as a whole, so it is held in memory uncompressed: 100 by 50 pixels of
  // RGB take 15000 bytes. JPEG plans have 8-bit samples, so a built row is exactly width times
  // components bytes.
  s.Data.resize(size_t(s.Width) * size_t(s.Height) * size_t(s.Components));
  std::vector<uint8_t> row;
  for (int y = 0; y < s.Height; ++y) {
    BuildRow(image, y, plan, row);
    std::memcpy(&s.Data[size_t(y) * size_t(s.Width) * size_t(s.Components)], row.data(),
                size_t(s.Width) * size_t(s.Components));
  }
  if (plan.layout == OutLayout::Cmyk) {
    s.Space = TJpegSpace::CMYK;
  } else {
    s.Space = plan.samples == 1 ? TJpegSpace::Gray : TJpegSpace::RGB;
  }
  TJpegEncodeOptions o;
  o.Quality = std::clamp(p.TiffJpegQuality, 1, 100);
  o.WriteJfif = false;
  // Space above says what the samples are, DataSpace what the strip is to hold. For YCbCr pages
  // the coder gets RGB and converts it.
  o.DataSpace = plan.layout == OutLayout::Cmyk ? TJpegSpace::CMYK
                : plan.samples == 1            ? TJpegSpace::Gray
                : plan.photometric == kPhotoYCbCr ? TJpegSpace::YCbCr
                                                  : TJpegSpace::RGB;
  std::vector<uint8_t> out;
  std::string error;
  if (!EncodeJpegSamples(s, o, out, &error)) {
    progress.Abort("JPEG strip: %s", error.c_str());
    return false;
  }
  stream.Write(out.data(), int64_t(out.size()));
  if (stream.Failed()) AbortShortWrite(progress, stream, "JPEG strip");
  return !stream.Failed();
}

}  // namespace

namespace {

// The page's data and directory from the stream position; offsets count from base. The
// directory links to nextIfd. Returns the directory's offset, 0 after a failure.
uint32_t WritePage(CheckedStream& stream, TIEBitmap* image, TIEProgressRecord& progress, TIOParamsVals& params,
                   int64_t base, uint32_t nextIfd) {
  // Collects the fields while the data they point to is streamed out, and is itself written at the
  // end. An offset of 0 can stand for failure because the 8-byte header occupies the start of the
  // TIFF data.
  TTiffDirWriter ifd;

  // Metadata.
  ifd.AddAscii(kTagImageDescription, params.TiffImageDescription.empty() ? params.ExifImageDescription
                                                                         : params.TiffImageDescription);
  // A record without a resolution gets the default one, never 0.
  ifd.AddRationalExact(kTagXResolution, uint32_t(params.DpiX() >= 1 ? params.DpiX() : std::max(DefaultDpiX(), 1)), 1);
  ifd.AddRationalExact(kTagYResolution, uint32_t(params.DpiY() >= 1 ? params.DpiY() : std::max(DefaultDpiY(), 1)), 1);
  // 2 is the TIFF code for inches, in keeping with the dots per inch above.
  ifd.AddShort(kTagResolutionUnit, 2);
  if (params.ExifPresent) {
    ifd.AddShort(kTagOrientation, uint16_t(params.TiffOrientation()));
    if (!AddTiffExifFields(ifd, params, stream, base)) {
      AbortShortWrite(progress, stream, "Exif directory");
      return 0;
    }
  }

  // Without a usable picture the page is still written, as a directory with metadata only.
  const bool withImage = image && image->Width() > 0 && image->Height() > 0 && image->PixelKind() != ieNoPixels;
  if (withImage) {
    TTiffLzwEncodeHook lzw = params.TiffLzwEncodeHook ? params.TiffLzwEncodeHook : DefaultLzwHooks().TiffEncode;
    // `work` may end up pointing here, so it has to live until the strips are written.
    TIEBitmap copy;
    TIEBitmap* work = image;
    // The alpha plane is taken from the original image, because `work` may become a converted
    // copy. This call also rewrites `params` to what is really written.
    Plan plan = MakePlan(work, copy, params, lzw != nullptr, TransparencyOf(*image));
    const int w = work->Width(), h = work->Height();
    ifd.AddLong(kTagImageWidth, uint32_t(w));
    ifd.AddLong(kTagImageLength, uint32_t(h));
    ifd.AddShorts(kTagBitsPerSample, std::vector<uint16_t>(size_t(plan.samples), uint16_t(plan.bits)));
    ifd.AddShort(kTagCompression, uint16_t(plan.compression));
    ifd.AddShort(kTagPhotometric, uint16_t(plan.photometric));
    AddTiffIccProfile(ifd, params, plan.photometric);
    ifd.AddAscii(kTagDocumentName, params.TiffDocumentName);
    ifd.AddShort(kTagPlanarConfig, 1);
    const bool fax = plan.compression == kCompHuffman || plan.compression == kCompG3 || plan.compression == kCompG4;
    if (fax) {
      ifd.AddShort(kTagFillOrder, 1);
      ifd.AddShort(kTagCleanFaxData, 0);
    }

    std::vector<uint32_t> offsets, counts;
    int64_t rowsPerStrip = h;
    progress.SetTotal(h);
    if (plan.compression == kCompJpeg) {
      // A JPEG page is a single strip, so rowsPerStrip keeps the full height set above.
      offsets.push_back(uint32_t(stream.Position() - base));
      WriteJpegStrip(*work, plan, params, stream, progress);
      counts.push_back(uint32_t(stream.Position() - base - offsets.back()));
      progress.Report(h);
    } else {
      // 2000 rows of 3000 bytes make 6000000 / 524288 = 11 strips, hence 2000 / 11 = 181 rows
      // each; the 9 rows left over become a twelfth strip. Both maxima guard against zero: a small
      // page gets one strip, and very long rows get one row per strip.
      const int64_t stripCount = std::max<int64_t>(int64_t(h) * work->RowBytes() / kStripRawBytes, 1);
      rowsPerStrip = std::max<int64_t>(h / stripCount, 1);
      const unsigned encoders = StripEncoders(*work, plan, lzw, (h + rowsPerStrip - 1) / rowsPerStrip);
      const bool threaded = encoders > 1 && EncodeStripsInParallel(*work, plan, lzw, rowsPerStrip, encoders, stream,
                                                                  base, progress, offsets, counts);
      std::vector<uint8_t> row;
      // Also the fallback when no thread could be started; the offset and count lists are still
      // empty then.
      for (int64_t y0 = 0; !threaded && y0 < h && !progress.IsAborting(); y0 += rowsPerStrip) {
        const int64_t start = stream.Position();
        offsets.push_back(uint32_t(start - base));
        if (!EncodeStrip(*work, plan, lzw, y0, std::min<int64_t>(y0 + rowsPerStrip, h), stream, row, &progress)) {
          const std::string what = "strip " + std::to_string(y0 / rowsPerStrip);
          AbortShortWrite(progress, stream, what.c_str());
        }
        counts.push_back(uint32_t(stream.Position() - start));
      }
    }
    // Covers failures and a requested stop alike. Strip data already written stays in the stream,
    // but no directory refers to it.
    if (progress.IsAborting()) return 0;
    ifd.AddLong(kTagRowsPerStrip, uint32_t(rowsPerStrip));
    ifd.AddLongs(kTagStripOffsets, offsets);
    ifd.AddLongs(kTagStripByteCounts, counts);
    ifd.AddShort(kTagSamplesPerPixel, uint16_t(plan.samples));
    if (plan.predictor == 2) ifd.AddShort(kTagPredictor, 2);
    if (plan.alpha) ifd.AddShort(kTagExtraSamples, kExtraUnassociatedAlpha);
    if (plan.compression == kCompG3) ifd.AddLong(kTagT4Options, plan.twoD ? kT4TwoDimensional : 0);
    if (plan.compression == kCompG4) ifd.AddLong(kTagT6Options, 0);
    if (plan.layout == OutLayout::Palette) {
      // The colour map holds the reds of the whole palette, then the greens, then the blues, in 16
      // bits: 16 colours make 48 values. The factor 257 takes 255 to 65535.
      std::vector<uint16_t> map(plan.palette.size() * 3);
      const size_t n = plan.palette.size();
      for (size_t i = 0; i < n; ++i) {
        map[i] = uint16_t(plan.palette[i].r * 257);
        map[n + i] = uint16_t(plan.palette[i].g * 257);
        map[2 * n + i] = uint16_t(plan.palette[i].b * 257);
      }
      ifd.AddShorts(kTagColorMap, map);
    }
  }
  ifd.AddAscii(kTagPageName, params.TiffPageName);
  // The position is stored as a fraction, 3 as 30000 / 10000, and without its sign because the
  // field is unsigned. Zero leaves the field out.
  if (params.TiffXPos) ifd.AddRationalExact(kTagXPosition, uint32_t(std::abs(params.TiffXPos)) * 10000, 10000);
  if (params.TiffYPos) ifd.AddRationalExact(kTagYPosition, uint32_t(std::abs(params.TiffYPos)) * 10000, 10000);
  ifd.AddLong(kTagNewSubfileType, 0);
  ifd.AddShorts(kTagPageNumber, {uint16_t(params.TiffPageNumber), uint16_t(params.TiffPageTotal)});
  std::vector<uint8_t> iptc = BuildIptc(params.IptcInfo, false);
  if (!iptc.empty()) {
    // The field is written as 4-byte units, so the data is padded with zeros: 10 bytes become 12.
    iptc.resize((iptc.size() + 3) / 4 * 4, 0);
    ifd.AddBytes(kTagIptc, kTiffLong, iptc);
  }
  if (!params.TiffAnnotations.Empty()) ifd.AddBytes(kTagAnnotations, kTiffByte, params.TiffAnnotations.Bytes);

  const uint32_t at = ifd.Write(stream, base, nextIfd);
  if (at == 0 || stream.Failed()) {
    AbortShortWrite(progress, stream, "directory");
    return 0;
  }
  return at;
}

}  // namespace

int WriteTiff(TIEStream& target, TIEBitmap* image, TIEProgressRecord& progress, TIOParamsVals& params) {
  CheckedStream stream(target);
  const int64_t base = stream.Position();
  // Holds the place of the header until the directory's offset is known. If the page fails these
  // zeros stay, so the unfinished output does not pass for a TIFF.
  const uint8_t placeholder[8] = {};
  stream.Write(placeholder, 8);
  const uint32_t at = WritePage(stream, image, progress, params, base, 0);
  if (at == 0) return 0;
  // "II" announces little-endian order, 42 is the TIFF mark, and the offset follows low byte
  // first: 0x12345 is stored as 45 23 01 00.
  const uint8_t header[8] = {'I', 'I', 42, 0, uint8_t(at), uint8_t(at >> 8), uint8_t(at >> 16), uint8_t(at >> 24)};
  const int64_t end = stream.Position();
  stream.SetPosition(base);
  stream.Write(header, 8);
  // Leaves the stream after the page rather than after the header, so whatever the caller writes
  // next does not overwrite it.
  stream.SetPosition(end);
  if (stream.Failed()) {
    AbortShortWrite(progress, stream, "header");
    return 0;
  }
  return 1;
}

namespace {

// Reads low byte first, which fits because only little-endian files get this far. It moves the
// stream position.
bool ReadU16At(TIEStream& stream, int64_t at, uint16_t* value) {
  uint8_t b[2];
  stream.SetPosition(at);
  if (stream.Read(b, 2) != 2) return false;
  *value = uint16_t(b[0] | (b[1] << 8));
  return true;
}

bool WriteU32At(CheckedStream& stream, int64_t at, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  stream.SetPosition(at);
  stream.Write(b, 4);
  return !stream.Failed();
}

// Where the next-directory offset of the directory at `ifd` lies; 0 when unreadable.
int64_t NextLinkOf(TIEStream& stream, uint64_t ifd) {
  uint16_t count = 0;
  if (!ReadU16At(stream, ifd, &count)) return 0;
  // A directory is a 2-byte count, 12 bytes per entry and then the link: one at offset 100 with 3
  // entries has its link at 100 + 2 + 36 = 138.
  const int64_t at = int64_t(ifd) + 2 + int64_t(count) * 12;
  // The four bytes of the link must lie inside the file; otherwise patching it would extend a
  // damaged file.
  return at + 4 <= stream.Size() ? at : 0;
}

}  // namespace

int WriteTiffPage(TIEStream& target, TIEBitmap& image, TIEProgressRecord& progress, TIOParamsVals& params,
                  TTiffPageEdit edit) {
  if (target.Size() == 0 && edit == TTiffPageEdit::Replace) {
    progress.Abort("the file holds no page to replace");
    return 0;
  }
  // An empty target becomes a new file, whatever page index was asked for.
  if (target.Size() == 0) return WriteTiff(target, &image, progress, params);
  CheckedStream stream(target);
  bool big = false, bigTiff = false;
  uint64_t first = 0;
  // Pages are written little-endian, so only a little-endian file can take them.
  if (!TTiffDirReader::ReadHeader(stream, 0, &big, &first, &bigTiff)) {
    progress.Abort("the file to add a page to is no TIFF");
    return 0;
  }
  if (big) {
    progress.Abort("pages are added to little-endian files only");
    return 0;
  }
  // Our directories have 4-byte offsets; a BigTIFF chain cannot link to them.
  if (bigTiff) {
    progress.Abort("pages are not added to BigTIFF files");
    return 0;
  }
  if (params.TiffImageIndex < 0) {
    progress.Abort("page index %d", params.TiffImageIndex);
    return 0;
  }
  TTiffDirReader reader(stream, 0, false);
  // Offsets of the existing directories in page order. A header that leads nowhere counts as a
  // file of zero pages, and the new page becomes the first.
  const std::vector<uint64_t> chain = first ? reader.WalkChain(first) : std::vector<uint64_t>();
  const size_t pages = chain.size();
  if (edit == TTiffPageEdit::Replace && size_t(params.TiffImageIndex) >= pages) {
    progress.Abort("page %d cannot be replaced: the file holds %zu pages", params.TiffImageIndex + 1, pages);
    return 0;
  }
  // An index past the last page means append, so 9 in a file of 3 pages becomes 3. Replace was
  // refused above in that case.
  const size_t index = std::min(size_t(params.TiffImageIndex), pages);
  const bool inserted = edit == TTiffPageEdit::Insert || index == pages;
  // The link to patch: the header's for the first page, else the previous directory's.
  const int64_t link = index == 0 ? 4 : NextLinkOf(stream, chain[index - 1]);
  // An inserted page leads on to the page it displaces; a replacing one skips it.
  const size_t follower = inserted ? index : index + 1;
  const uint32_t next = follower < pages ? uint32_t(chain[follower]) : 0;
  int64_t end = stream.Size();
  if (link == 0) {
    progress.Abort("directory %zu cannot be linked to", index - 1);
    return 0;
  }
  // Offsets in the new page are 32-bit and count from the start of the file; stopping at half
  // their range leaves room for the page itself.
  if (end > int64_t(UINT32_MAX) / 2) {
    progress.Abort("the file is too large to take a page (%lld bytes)", static_cast<long long>(end));
    return 0;
  }
  stream.SetPosition(end);
  // TIFF wants directories at even offsets, so the page starts on one.
  if (end & 1) {
    const uint8_t zero = 0;
    stream.Write(&zero, 1);
  }
  const uint32_t at = WritePage(stream, &image, progress, params, 0, next);
  // Up to here the old chain is untouched, since the new page was only appended. A failure
  // therefore leaves the existing pages reachable; the single link written below is what brings
  // the new one in.
  if (at == 0) return 0;
  end = stream.Position();
  // The replaced page's data stays in the file, unreferenced.
  if (!WriteU32At(stream, link, at)) {
    AbortShortWrite(progress, stream, "directory link");
    return 0;
  }
  stream.SetPosition(end);
  // The number of pages the file now holds, which a replacement leaves as it was.
  return int(inserted ? pages + 1 : pages);
}

// The result is dropped here, so a failure shows only in the progress record.
void TiffFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  WriteTiff(stream, &image, progress, params);
}

}  // namespace velmora
