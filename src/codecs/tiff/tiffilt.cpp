// TIFF reader: one page of strips or tiles into the raster, row by row.
#include "codecs/tiff/tiffilt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <zlib.h>

#include "codecs/ccitt/tifccitt.h"
#include "codecs/iptc/iptc.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/lzw/tiflzw.h"
#include "codecs/tiff/tiff_format.h"
#include "codecs/tiff/tiff_rows.h"
#include "codecs/tiff/tiff_ifd.h"
#include "codecs/tiff/tiff_icc.h"
#include "imageio/codec_api.h"
#include "imageio/ie_colour.h"
#include "imageio/ie_limits.h"
#include "raster/ie_bits.h"

namespace velmora {
namespace {

// ---- the working record from the directory ------------------------------------------------

struct IntTag {
  uint16_t tag;
  int TTIFFVars::*field;
};
constexpr IntTag kIntTags[] = {
    {kTagSamplesPerPixel, &TTIFFVars::SamplesPerPixel}, {kTagPhotometric, &TTIFFVars::Photometric},
    {kTagPlanarConfig, &TTIFFVars::PlanarConfig},       {kTagOrientation, &TTIFFVars::Orientation},
    {kTagCompression, &TTIFFVars::Compression},         {kTagPredictor, &TTIFFVars::Predictor},
    {kTagResolutionUnit, &TTIFFVars::ResolutionUnit},   {kTagFillOrder, &TTIFFVars::FillOrder},
    {kTagJpegProc, &TTIFFVars::JpegProc},               {kTagExtraSamples, &TTIFFVars::ExtraSamples},
    {kTagSampleFormat, &TTIFFVars::SampleFormat},
};

struct WideTag {
  uint16_t tag;
  int64_t TTIFFVars::*field;
};
constexpr WideTag kWideTags[] = {
    {kTagImageWidth, &TTIFFVars::ImageWidth},
    {kTagImageLength, &TTIFFVars::ImageLength},
    {kTagRowsPerStrip, &TTIFFVars::RowsPerStrip},
    {kTagTileWidth, &TTIFFVars::TileWidth},
    {kTagTileLength, &TTIFFVars::TileLength},
    {kTagJpegInterchangeFormat, &TTIFFVars::JpegInterchangeFormat},
    {kTagJpegInterchangeLength, &TTIFFVars::JpegInterchangeLength},
};

struct RealTag {
  uint16_t tag;
  double TTIFFVars::*field;
};
constexpr RealTag kRealTags[] = {
    {kTagXResolution, &TTIFFVars::XResolution}, {kTagYResolution, &TTIFFVars::YResolution},
    {kTagXPosition, &TTIFFVars::XPosition},     {kTagYPosition, &TTIFFVars::YPosition},
    {kTagSMinSampleValue, &TTIFFVars::SMinSampleValue}, {kTagSMaxSampleValue, &TTIFFVars::SMaxSampleValue},
};

struct TextTag {
  uint16_t tag;
  std::string TTIFFVars::*field;
};
constexpr TextTag kTextTags[] = {
    {kTagDocumentName, &TTIFFVars::DocumentName},
    {kTagImageDescription, &TTIFFVars::ImageDescription},
    {kTagPageName, &TTIFFVars::PageName},
    {kTagSoftware, &TTIFFVars::Software},
};

// Longest array read for one tag: more offsets than rows or tiles are never used.
constexpr uint32_t kMaxArray = 1u << 24;

// Fills the record; false when the bits per sample are not all equal (*otherBits is then
// the first that differs from BitsPerSample).
bool ReadVars(TTiffDirReader& r, const std::vector<TTiffEntry>& ifd, TTIFFVars& v, int64_t* otherBits) {
  for (const IntTag& t : kIntTags)
    if (const TTiffEntry* e = FindTiffEntry(ifd, t.tag)) v.*t.field = int(std::clamp<int64_t>(r.Int(*e), -1, 1 << 30));
  for (const WideTag& t : kWideTags)
    if (const TTiffEntry* e = FindTiffEntry(ifd, t.tag)) v.*t.field = r.Int(*e);
  for (const RealTag& t : kRealTags)
    if (const TTiffEntry* e = FindTiffEntry(ifd, t.tag)) v.*t.field = r.Real(*e);
  for (const TextTag& t : kTextTags)
    if (const TTiffEntry* e = FindTiffEntry(ifd, t.tag)) v.*t.field = r.Text(*e);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagT4Options)) v.T4Options = uint32_t(r.Int(*e));
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagT6Options)) v.T6Options = uint32_t(r.Int(*e));
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagPageNumber)) {
    v.PageNumber = int(r.Int(*e, 0));
    v.PageTotal = int(r.Int(*e, 1));
  }
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagStripOffsets)) v.StripOffsets = r.Ints(*e, kMaxArray);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagStripByteCounts)) v.StripByteCounts = r.Ints(*e, kMaxArray);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagTileOffsets)) v.TileOffsets = r.Ints(*e, kMaxArray);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagTileByteCounts)) v.TileByteCounts = r.Ints(*e, kMaxArray);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagJpegTables)) v.JpegTables = r.Bytes(*e);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagColorMap)) v.ColorMap = r.Ints(*e, 3 * 65536);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagIptc)) v.Iptc = r.Bytes(*e);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagAnnotations)) v.Annotations = r.Bytes(*e);
  if (v.RowsPerStrip <= 0 || v.RowsPerStrip > v.ImageLength) v.RowsPerStrip = v.ImageLength;
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagBitsPerSample)) {
    std::vector<int64_t> bits = r.Ints(*e, 64);
    if (!bits.empty()) {
      v.BitsPerSample = int(std::clamp<int64_t>(bits[0], 0, 1024));
      for (int64_t b : bits)
        if (b != bits[0]) {
          *otherBits = b;
          return false;
        }
    }
  }
  // One sample of one bit with the default photometric is a bilevel page.
  if (v.SamplesPerPixel == 1 && v.BitsPerSample == 1 && v.Compression >= 1 && v.Compression <= 4 &&
      v.Photometric == kPhotoRgb)
    v.Photometric = kPhotoWhiteIsZero;
  return true;
}

int CompressionField(const TTIFFVars& v) {
  switch (v.Compression) {
    case kCompNone: return 0;
    case kCompHuffman: return 1;
    case kCompG3: return (v.T4Options & kT4TwoDimensional) ? 3 : 2;
    case kCompG4: return 4;
    case kCompLzw: return 5;
    case kCompOldJpeg: return 6;
    case kCompJpeg: return 7;
    case kCompPackBits: return 8;
    case kCompDeflate: case kCompAdobeDeflate: return kTiffCompressionDeflate;
    default: return 9;
  }
}

bool IsFax(int compression) {
  return compression == kCompHuffman || compression == kCompG3 || compression == kCompG4;
}

void FillParams(const TTIFFVars& v, TTiffDirReader& r, const std::vector<TTiffEntry>& ifd, TIOParamsVals& p) {
  p.Width = int(std::clamp<int64_t>(v.ImageWidth, 0, INT32_MAX));
  p.Height = int(std::clamp<int64_t>(v.ImageLength, 0, INT32_MAX));
  p.BitsPerSample = v.BitsPerSample;
  p.SamplesPerPixel = v.SamplesPerPixel;
  const double unit = v.ResolutionUnit == 3 ? 2.54 : 1.0;
  auto dpi = [&](double res, int def) {
    double d = res * unit;
    int i = (std::isfinite(d) && d >= 1 && d < 1e9) ? int(d) : 0;
    return i == 0 ? def : i;
  };
  p.SetDpiX(dpi(v.XResolution, DefaultDpiX()));
  p.SetDpiY(dpi(v.YResolution, DefaultDpiY()));
  p.TiffCompression = uint8_t(CompressionField(v));
  if (v.Photometric >= 0 && v.Photometric <= 6) p.TiffPhotometric = uint8_t(v.Photometric);
  else if (v.Photometric == kPhotoCieLab) p.TiffPhotometric = 7;
  p.TiffPlanarConfig = v.PlanarConfig;
  p.TiffDocumentName = v.DocumentName;
  p.TiffImageDescription = v.ImageDescription;
  p.TiffPageName = v.PageName;
  p.TiffPageNumber = v.PageNumber;
  p.TiffPageTotal = v.PageTotal;
  auto pos = [&](double x) { double d = x * unit; return std::isfinite(d) ? int(std::clamp(d, -1e9, 1e9)) : 0; };
  p.TiffXPos = pos(v.XPosition);
  p.TiffYPos = pos(v.YPosition);
  p.SetTiffOrientation(v.Orientation);
  p.ColorMap.clear();
  if (!v.ColorMap.empty() && v.BitsPerSample >= 1 && v.BitsPerSample <= 16) {
    const size_t n = size_t(1) << v.BitsPerSample;
    if (v.ColorMap.size() >= 3 * n) {
      p.ColorMap.resize(std::min<size_t>(n, 256));
      for (size_t i = 0; i < p.ColorMap.size(); ++i)
        p.ColorMap[i] = MakeBgr(uint8_t(v.ColorMap[i] >> 8), uint8_t(v.ColorMap[n + i] >> 8),
                                uint8_t(v.ColorMap[2 * n + i] >> 8));
    }
  }
  if (!v.Iptc.empty()) {
    p.IptcInfo.Clear();
    ParseIptc(v.Iptc.data(), v.Iptc.size(), p.IptcInfo);
    p.IptcInfo.SetUserChanged(false);
  }
  p.TiffAnnotations.Bytes = v.Annotations;
  ReadTiffExifFields(r, ifd, p);
  ReadTiffIccProfile(r, ifd, p);
}

// ---- rows out of one strip or tile plane ------------------------------------------------------

class RowDecoder {
 public:
  RowDecoder(const TTIFFVars& v, const uint8_t* data, int64_t size, int pixels, int rowLength,
             TTiffLzwDecodeHook hook)
      : v_(v), data_(data), size_(size), pixels_(pixels), rowLength_(rowLength), hook_(hook) {
    if (IsFax(v.Compression)) reference_.assign(size_t(rowLength), 0xFF);
  }
  ~RowDecoder() {
    if (lzwState_) hook_(nullptr, 0, rowLength_, &lzwState_);
    if (zStarted_) inflateEnd(&z_);
  }
  RowDecoder(const RowDecoder&) = delete;
  RowDecoder& operator=(const RowDecoder&) = delete;

  // The next row into out (rowLength bytes); null, or what kept the data from delivering it.
  const char* Next(uint8_t* out) {
    const int fill = kFillMsbFirst;  // fill order 2 was undone when the block was read
    switch (v_.Compression) {
      case kCompNone: {
        if (bytePos_ + rowLength_ > size_) return "uncompressed data ends early";
        std::memcpy(out, data_ + bytePos_, size_t(rowLength_));
        bytePos_ += rowLength_;
        return nullptr;
      }
      case kCompHuffman:
        bytePos_ += DecodeHuffmanRow(out, data_ + bytePos_, size_ - bytePos_, pixels_, fill);
        return nullptr;
      case kCompG3:
        if (v_.T4Options & kT4TwoDimensional)
          bitPos_ = DecodeRow2D(out, data_, size_, (v_.T4Options & kT4FillBits) != 0, fill, bitPos_,
                                reference_.data(), pixels_, &faxState_);
        else
          bitPos_ = DecodeG3Row1D(out, data_, size_, pixels_, fill, bitPos_);
        return nullptr;
      case kCompG4:
        bitPos_ = DecodeRow2D(out, data_, size_, false, fill, bitPos_, reference_.data(), pixels_, &faxState_);
        return nullptr;
      case kCompLzw: {
        if (!hook_) return "no LZW decoder";
        uint8_t* row = hook_(data_, size_, rowLength_, &lzwState_);
        if (!row) {
          // Our own decoder says why; a replaced one only that the data ended or held a
          // code it could not use.
          if (hook_ == &TiffLzwDecoder) lzwFailure_ = TiffLzwDecoderFailure(lzwState_);
          return lzwFailure_.empty() ? "LZW data ends early or is corrupt" : lzwFailure_.c_str();
        }
        std::memcpy(out, row, size_t(rowLength_));
        return nullptr;
      }
      case kCompPackBits: return PackBitsRow(out) ? nullptr : "PackBits data ends early";
      case kCompDeflate:
      case kCompAdobeDeflate: return InflateRow(out);
      default: return "compression not supported";
    }
  }

 private:
  // The block is one zlib stream; each call inflates exactly one row of it.
  const char* InflateRow(uint8_t* out) {
    if (!zStarted_) {
      z_ = z_stream{};
      if (inflateInit(&z_) != Z_OK) return "Deflate decoder cannot start";
      zStarted_ = true;
      z_.next_in = const_cast<Bytef*>(data_);
      z_.avail_in = uInt(std::min<int64_t>(size_, UINT32_MAX));
    }
    z_.next_out = out;
    z_.avail_out = uInt(rowLength_);
    while (z_.avail_out > 0) {
      if (zEnded_) return "Deflate data ends early";
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) zEnded_ = true;
      else if (r == Z_BUF_ERROR) return "Deflate data ends early";
      else if (r != Z_OK) {
        zFailure_ = std::string("Deflate data is corrupt") + (z_.msg ? std::string(" (") + z_.msg + ")" : "");
        return zFailure_.c_str();
      }
    }
    return nullptr;
  }

  // Control byte n: 0..127 copy n + 1 bytes, -1..-127 repeat the next byte 1 - n times,
  // -128 nothing. Bytes past the row's end are dropped.
  bool PackBitsRow(uint8_t* out) {
    int64_t filled = 0;
    while (filled < rowLength_) {
      if (bytePos_ >= size_) return false;
      int n = int8_t(data_[bytePos_++]);
      if (n >= 0) {
        int64_t count = n + 1;
        if (bytePos_ + count > size_) return false;
        const int64_t take = std::min<int64_t>(count, rowLength_ - filled);
        // Literal runs are at most 128 bytes: fixed-size moves beat a general copy.
        const uint8_t* from = data_ + bytePos_;
        uint8_t* to = out + filled;
        int64_t i = 0;
        for (; i + 16 <= take; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + i, from + i, size_t(take - i));
        bytePos_ += count;
        filled += take;
      } else if (n != -128) {
        if (bytePos_ >= size_) return false;
        int64_t take = std::min<int64_t>(1 - n, rowLength_ - filled);
        std::memset(out + filled, data_[bytePos_++], size_t(take));
        filled += take;
      }
    }
    return true;
  }

  const TTIFFVars& v_;
  const uint8_t* data_;
  int64_t size_;
  int pixels_;
  int rowLength_;
  TTiffLzwDecodeHook hook_;
  int64_t bytePos_ = 0, bitPos_ = 0;
  std::vector<uint8_t> reference_;
  TCcittDecodeState faxState_;
  void* lzwState_ = nullptr;
  std::string lzwFailure_;  // the LZW decoder's own words, when it gave some
  z_stream z_{};
  bool zStarted_ = false, zEnded_ = false;
  std::string zFailure_;
};

// ---- from decoded samples to raster rows -----------------------------------------------------

enum class Layout {
  Unsupported, Bilevel, Gray8Native, Gray16Native, GrayTo24, GrayAlpha, Rgb8, Rgb16, Rgb555,
  Cmyk, Lab, PaletteIndex, PaletteTo24, PaletteAlpha,
  Samples,  // gray or RGB of floating-point samples, or 16-bit gray with alpha: sample by sample
};

bool FloatSamples(const TTIFFVars& v) {
  return v.SampleFormat == kSampleFloat && (v.BitsPerSample == 16 || v.BitsPerSample == 32 || v.BitsPerSample == 64);
}

Layout ChooseLayout(const TTIFFVars& v, bool native) {
  const int bits = v.BitsPerSample, spp = v.SamplesPerPixel, ph = v.Photometric;
  const bool gray = ph == kPhotoWhiteIsZero || ph == kPhotoBlackIsZero;
  if (FloatSamples(v)) {
    if (gray && spp <= 2) return Layout::Samples;
    if (ph == kPhotoRgb && spp >= 3) return Layout::Samples;
    return Layout::Unsupported;
  }
  if (v.SampleFormat != 1 && v.SampleFormat != 0 && bits != 1) return Layout::Unsupported;
  if (gray && spp == 2 && bits == 16) return Layout::Samples;
  if (spp == 1 && bits == 1 && ph != kPhotoPalette) return Layout::Bilevel;
  const bool byteOrLess = bits >= 1 && bits <= 8;
  switch (ph) {
    case kPhotoPalette:
      if (spp == 1 && byteOrLess) return native && bits == 8 ? Layout::PaletteIndex : Layout::PaletteTo24;
      if (spp == 2 && bits == 8) return Layout::PaletteAlpha;
      return Layout::Unsupported;
    case kPhotoWhiteIsZero:
    case kPhotoBlackIsZero:
      if (spp == 1 && bits == 16) return native && ph == kPhotoBlackIsZero ? Layout::Gray16Native : Layout::GrayTo24;
      if (spp == 1 && byteOrLess) return native && ph == kPhotoBlackIsZero && bits == 8 ? Layout::Gray8Native : Layout::GrayTo24;
      if (spp == 2 && bits == 8) return Layout::GrayAlpha;
      return Layout::Unsupported;
    case kPhotoRgb:
      if (spp >= 3 && bits == 8) return Layout::Rgb8;
      if (spp >= 3 && bits == 16) return Layout::Rgb16;
      if (spp == 1 && bits == 16) return Layout::Rgb555;
      return Layout::Unsupported;
    case kPhotoSeparated:
      return spp >= 4 && bits == 8 ? Layout::Cmyk : Layout::Unsupported;
    case kPhotoCieLab:
      return spp >= 3 && bits == 8 ? Layout::Lab : Layout::Unsupported;
    default:
      return Layout::Unsupported;
  }
}

TIEPixelKind KindOf(Layout l) {
  switch (l) {
    case Layout::Bilevel: return ie1Bit;
    case Layout::PaletteIndex: return ie8Indexed;
    case Layout::Gray8Native: return ie8Gray;
    case Layout::Gray16Native: return ie16Gray;
    default: return ie24Bgr;
  }
}

// Copies `count` bits from src (from bit 0) to dst starting at bit x0, inverting on request.
void PutBits(uint8_t* dst, int64_t x0, const uint8_t* src, int64_t count, bool invert) {
  const uint8_t flip = invert ? 0xFF : 0x00;
  if ((x0 & 7) == 0) {
    const int64_t whole = count >> 3;
    uint8_t* d = dst + (x0 >> 3);
    for (int64_t i = 0; i < whole; ++i) d[i] = uint8_t(src[i] ^ flip);
    for (int64_t x = whole << 3; x < count; ++x) {
      const int bit = ((src[x >> 3] >> (7 - (x & 7))) & 1) ^ (invert ? 1 : 0);
      const uint8_t m = uint8_t(0x80 >> (x & 7));
      d[x >> 3] = bit ? uint8_t(d[x >> 3] | m) : uint8_t(d[x >> 3] & ~m);
    }
    return;
  }
  for (int64_t x = 0; x < count; ++x) {
    const int bit = ((src[x >> 3] >> (7 - (x & 7))) & 1) ^ (invert ? 1 : 0);
    const int64_t t = x0 + x;
    const uint8_t m = uint8_t(0x80 >> (t & 7));
    dst[t >> 3] = bit ? uint8_t(dst[t >> 3] | m) : uint8_t(dst[t >> 3] & ~m);
  }
}

class PageDecoder {
 public:
  PageDecoder(const TTIFFVars& v, Layout layout, TIEBitmap& image, TIEMask* mask, TIEProgressRecord& progress,
              TTiffLzwDecodeHook hook, const std::vector<TIEBgr>& palette, int64_t* rowsWritten)
      : v_(v), layout_(layout), image_(image), mask_(mask), progress_(progress), hook_(hook), palette_(palette),
        rowsWritten_(rowsWritten) {
    big_ = false;
    grayMax_ = (1 << std::min(v.BitsPerSample, 8)) - 1;
    fax_ = IsFax(v.Compression);
    // Fax rows hold 1 for white; other data holds 1 for black in WhiteIsZero pages.
    invertBits_ = fax_ ? v.Photometric == kPhotoBlackIsZero : v.Photometric != kPhotoBlackIsZero;
    shift16_ = v.Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
    associated_ = v.ExtraSamples == kExtraAssociatedAlpha;
    // Differencing is undone for the codings that carry it.
    const bool coded = v.Compression == kCompLzw || v.Compression == kCompDeflate || v.Compression == kCompAdobeDeflate;
    predictor_ = coded ? v.Predictor : 1;
    floatLow_ = v.SMinSampleValue;
    floatRange_ = v.SMaxSampleValue - v.SMinSampleValue;
    if (!std::isfinite(floatLow_) || !std::isfinite(floatRange_) || !(floatRange_ > 0)) {
      floatLow_ = 0;
      floatRange_ = 1;
    }
  }
  void SetBigEndian(bool big) { big_ = big; }
  // A decoder on a worker thread watches this flag instead of the progress record and
  // reports no progress (the record belongs to the calling thread).
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  // CMYK samples through the page's profile instead of the formula; null: the formula.
  void SetCmykProfile(const TColourTransform* profile) { cmykProfile_ = profile; }

  // Why the last block failed: the page row it reached and the fault, none when the
  // decoding was stopped.
  struct Fault {
    int64_t row = 0;
    std::string what;
  };
  const Fault& LastFault() const { return fault_; }

  // Decodes one strip or tile at (x0, y0), blockWidth pixels wide and `rows` rows high;
  // planes holds one coded buffer per plane (several for planar configuration 2).
  bool DecodeBlock(const std::vector<std::vector<uint8_t>>& planes, int64_t x0, int64_t y0, int64_t blockWidth,
                   int64_t rows) {
    const int spp = v_.SamplesPerPixel, bits = v_.BitsPerSample;
    const bool planar = planes.size() > 1;
    const int64_t planeLen = (blockWidth * (planar ? 1 : spp) * bits + 7) / 8;
    const int64_t chunkyLen = (blockWidth * spp * bits + 7) / 8;
    std::vector<std::unique_ptr<RowDecoder>> decoders;
    for (const auto& p : planes)
      decoders.push_back(std::make_unique<RowDecoder>(v_, p.data(), int64_t(p.size()), int(blockWidth),
                                                      int(planeLen), hook_));
    std::vector<uint8_t> planeRow(size_t(planeLen) + 8), row(size_t(chunkyLen) + 8);
    const int64_t visibleRows = std::min<int64_t>(rows, v_.ImageLength - y0);
    const int64_t visibleWidth = std::min<int64_t>(blockWidth, v_.ImageWidth - x0);
    for (int64_t r = 0; r < visibleRows; ++r) {
      if (stop_ ? stop_->load(std::memory_order_relaxed) : progress_.IsAborting()) return Fail(y0 + r, nullptr);
      if (!planar) {
        if (const char* what = decoders[0]->Next(row.data())) return Fail(y0 + r, what);
        UndoDifferencing(row.data(), blockWidth, spp);
      } else {
        const int bytesPerSample = bits / 8;
        for (size_t s = 0; s < decoders.size(); ++s) {
          if (const char* what = decoders[s]->Next(planeRow.data())) return Fail(y0 + r, what);
          UndoDifferencing(planeRow.data(), blockWidth, 1);
          for (int64_t x = 0; x < blockWidth; ++x)
            std::memcpy(&row[size_t((x * spp + int64_t(s)) * bytesPerSample)], &planeRow[size_t(x * bytesPerSample)],
                        size_t(bytesPerSample));
        }
      }
      ConvertRow(row.data(), y0 + r, x0, visibleWidth);
      if (x0 == 0) {
        *rowsWritten_ = std::max(*rowsWritten_, y0 + r + 1);
        if (!stop_) progress_.Report(int(y0 + r + 1));
      }
    }
    return true;
  }

  // JPEG data of one strip or tile.
  // A stream declaring more pixels than its strip or tile holds is refused by the adapter.
  bool DecodeJpegBlock(const std::vector<uint8_t>& data, int64_t x0, int64_t y0, int64_t maxPixels) {
    TJpegDecodeOptions options;
    if (!v_.JpegTables.empty()) {
      options.Tables = v_.JpegTables.data();
      options.TablesSize = v_.JpegTables.size();
    }
    switch (v_.Photometric) {
      case kPhotoRgb: options.DataSpace = TJpegSpace::RGB; break;
      case kPhotoYCbCr: options.DataSpace = TJpegSpace::YCbCr; break;
      case kPhotoSeparated: options.DataSpace = TJpegSpace::CMYK; options.Raw = true; break;
      case kPhotoWhiteIsZero: case kPhotoBlackIsZero: options.DataSpace = TJpegSpace::Gray; break;
      default: break;
    }
    TJpegSamples s;
    std::string error;
    bool ok = DecodeJpegSamples(data.data(), data.size(), options, s, &error, std::max<int64_t>(maxPixels, 1));
    if (!ok) Fail(y0 + std::max(s.RowsDecoded, 0), ("JPEG data: " + error).c_str());
    const int64_t rows = std::min<int64_t>(s.RowsDecoded, v_.ImageLength - y0);
    const int64_t width = std::min<int64_t>(s.Width, v_.ImageWidth - x0);
    std::vector<uint8_t> bgr(size_t(std::max<int64_t>(width, 0)) * 3);
    for (int64_t r = 0; r < rows && width > 0; ++r) {
      const uint8_t* src = s.Data.data() + size_t(r) * size_t(s.Width) * size_t(s.Components);
      uint8_t* dst = image_.ScanLine(int(y0 + r)) + x0 * 3;
      if (s.Components == 1) {
        for (int64_t x = 0; x < width; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
      } else if (s.Components == 3) {
        for (int64_t x = 0; x < width; ++x) {
          dst[3 * x] = src[3 * x + 2];
          dst[3 * x + 1] = src[3 * x + 1];
          dst[3 * x + 2] = src[3 * x];
        }
      } else if (s.Components == 4 && cmykProfile_) {
        cmykProfile_->Apply(src, dst, int(width));
      } else if (s.Components == 4) {
        std::vector<uint8_t> cmyk(src, src + width * 4);
        for (uint8_t& c : cmyk) c = uint8_t(255 - c);
        CmykToBgr(cmyk.data(), dst, int(width));
      }
      if (x0 == 0) {
        *rowsWritten_ = std::max(*rowsWritten_, y0 + r + 1);
        progress_.Report(int(y0 + r + 1));
      }
    }
    return ok;
  }

 private:
  // Out of the row loop's way: it runs once, when the block ends.
  __attribute__((noinline, cold)) bool Fail(int64_t row, const char* what) {
    fault_.row = row;
    fault_.what = what ? what : "";
    return false;
  }

  uint16_t U16(const uint8_t* p) const { return big_ ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8)); }
  uint32_t U32(const uint8_t* p) const {
    return big_ ? (uint32_t(U16(p)) << 16) | U16(p + 2) : (uint32_t(U16(p + 2)) << 16) | U16(p);
  }
  uint64_t U64(const uint8_t* p) const {
    return big_ ? (uint64_t(U32(p)) << 32) | U32(p + 4) : (uint64_t(U32(p + 4)) << 32) | U32(p);
  }
  uint8_t High(const uint8_t* p) const { return big_ ? p[0] : p[1]; }

  // Running sums kept in registers, one per sample of the pixel.
  template <int kSpp>
  static void UndoPredictor8(uint8_t* row, int64_t width) {
    uint8_t sum[kSpp];
    for (int c = 0; c < kSpp; ++c) sum[c] = row[c];
    for (int64_t x = 1; x < width; ++x) {
      uint8_t* p = row + x * kSpp;
      for (int c = 0; c < kSpp; ++c) p[c] = sum[c] = uint8_t(sum[c] + p[c]);
    }
  }

  // A row of `width` pixels of `spp` samples each (1 for a plane of planar data).
  void UndoDifferencing(uint8_t* row, int64_t width, int spp) {
    if (predictor_ == kPredictorHorizontal) UndoPredictor(row, width, spp);
    else if (predictor_ == kPredictorFloatingPoint) UndoFloatPredictor(row, width, spp);
  }

  // Horizontal differencing: each sample was stored minus the same sample to its left.
  void UndoPredictor(uint8_t* row, int64_t width, int spp) {
    if (v_.BitsPerSample == 8) {
      switch (spp) {
        case 1: UndoPredictor8<1>(row, width); break;
        case 3: UndoPredictor8<3>(row, width); break;
        case 4: UndoPredictor8<4>(row, width); break;
        default:
          for (int64_t i = spp; i < width * spp; ++i) row[i] = uint8_t(row[i] + row[i - spp]);
      }
    } else if (v_.BitsPerSample == 16) {
      for (int64_t i = spp; i < width * spp; ++i) {
        uint8_t* p = row + 2 * i;
        uint16_t v = uint16_t(U16(p) + U16(p - 2 * spp));
        if (big_) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
        else { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
      }
    } else if (v_.BitsPerSample == 32 || v_.BitsPerSample == 64) {
      // Wider samples are summed as integers of their width, whatever they hold.
      const int size = v_.BitsPerSample / 8;
      for (int64_t i = spp; i < width * spp; ++i) {
        uint8_t* p = row + size * i;
        const uint64_t v = size == 4 ? uint64_t(uint32_t(U32(p) + U32(p - 4 * spp))) : U64(p) + U64(p - 8 * spp);
        for (int b = 0; b < size; ++b) p[big_ ? size - 1 - b : b] = uint8_t(v >> (8 * b));
      }
    }
  }

  // Floating-point differencing: the bytes of a row's samples were regrouped by
  // significance (every sample's most significant byte, then every next byte, ...) and
  // each byte stored minus the byte spp places before it. The samples come back in the
  // file's byte order.
  void UndoFloatPredictor(uint8_t* row, int64_t width, int spp) {
    const int bytes = v_.BitsPerSample / 8;
    const int64_t samples = width * spp, n = samples * bytes;
    for (int64_t i = spp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - spp]);
    std::vector<uint8_t>& grouped = regroup_;
    grouped.assign(row, row + n);
    for (int64_t s = 0; s < samples; ++s)
      for (int b = 0; b < bytes; ++b) row[s * bytes + (big_ ? b : bytes - 1 - b)] = grouped[size_t(b * samples + s)];
  }

  // A floating-point sample as stored (half, single or double precision).
  double FloatAt(const uint8_t* p) const {
    switch (v_.BitsPerSample) {
      case 16: {
        const uint16_t h = U16(p);
        const int e = (h >> 10) & 31, m = h & 1023;
        const double d = e == 0 ? std::ldexp(m, -24) : e == 31 ? (m ? NAN : INFINITY) : std::ldexp(m + 1024, e - 25);
        return (h & 0x8000) ? -d : d;
      }
      case 32: {
        const uint32_t b = U32(p);
        float f;
        std::memcpy(&f, &b, 4);
        return f;
      }
      default: {
        const uint64_t b = U64(p);
        double d;
        std::memcpy(&d, &b, 8);
        return d;
      }
    }
  }
  // A floating-point sample on the 0..1 scale of its range.
  double Unit(const uint8_t* p) const {
    const double d = (FloatAt(p) - floatLow_) / floatRange_;
    return std::isnan(d) ? 0 : std::clamp(d, 0.0, 1.0);
  }
  static uint8_t To8(double unit) { return uint8_t(unit * 255 + 0.5); }

  // Floating-point gray or RGB, or 16-bit gray, each with or without alpha.
  void ConvertSamples(const uint8_t* src, uint8_t* d, uint8_t* maskRow, int64_t count) {
    const int spp = v_.SamplesPerPixel, size = v_.BitsPerSample / 8;
    const bool gray = v_.Photometric == kPhotoWhiteIsZero || v_.Photometric == kPhotoBlackIsZero;
    const int colours = gray ? 1 : 3;
    const bool alpha = spp > colours;
    const bool invert = v_.Photometric == kPhotoWhiteIsZero;
    const bool isFloat = FloatSamples(v_);
    for (int64_t x = 0; x < count; ++x) {
      const uint8_t* s = src + x * spp * size;
      uint8_t c[3];
      uint8_t a = 255;
      if (isFloat) {
        const double au = alpha ? Unit(s + colours * size) : 1.0;
        a = To8(au);
        for (int k = 0; k < colours; ++k) {
          double u = Unit(s + k * size);
          if (alpha && associated_) u = au > 0 ? std::min(1.0, u / au) : 0;
          c[k] = To8(invert ? 1 - u : u);
        }
      } else {  // 16-bit integers: the most significant byte, as for the other 16-bit pages
        const uint32_t a16 = alpha ? U16(s + colours * size) : 65535;
        a = uint8_t(a16 >> 8);
        for (int k = 0; k < colours; ++k) {
          uint32_t g = U16(s + k * size);
          if (alpha && associated_) g = a16 == 0 ? 0 : std::min<uint32_t>(65535, (g * 65535u + a16 / 2) / a16);
          c[k] = uint8_t((invert ? 65535 - g : g) >> 8);
        }
      }
      uint8_t* p = d + 3 * x;
      if (gray) p[0] = p[1] = p[2] = c[0];
      else {
        p[0] = c[2];
        p[1] = c[1];
        p[2] = c[0];
      }
      if (maskRow) maskRow[x] = a;
    }
  }

  // Sample i of a row of samples of fewer than 8 bits, most significant first.
  uint8_t SmallSample(const uint8_t* row, int64_t i) const {
    const int bits = v_.BitsPerSample;
    const int64_t bit = i * bits;
    const unsigned w = (unsigned(row[bit >> 3]) << 8) | row[(bit >> 3) + 1];
    return uint8_t((w >> (16 - bits - (bit & 7))) & ((1u << bits) - 1));
  }

  uint8_t Gray(const uint8_t* row, int64_t x) const {
    const int bits = v_.BitsPerSample;
    int g;
    if (bits == 8) g = row[x];
    else if (bits == 16) g = std::min(255, U16(row + 2 * x) >> shift16_);
    else g = SmallSample(row, x) * 255 / grayMax_;
    return uint8_t(v_.Photometric == kPhotoWhiteIsZero ? 255 - g : g);
  }

  uint8_t Index(const uint8_t* row, int64_t x) const {
    return v_.BitsPerSample == 8 ? row[x] : SmallSample(row, x);
  }

  // Colours stored multiplied by their alpha (associated alpha) back to plain colours.
  static void Unpremultiply(uint8_t* bgr, const uint8_t* alpha, int64_t count, int step) {
    for (int64_t x = 0; x < count; ++x) {
      const int a = alpha[x];
      for (int c = 0; c < 3; ++c) {
        uint8_t& v = bgr[x * step + c];
        v = a == 0 ? 0 : uint8_t(std::min(255, (v * 255 + a / 2) / a));
      }
    }
  }

  TIEBgr PaletteColor(int index) const {
    return index < int(palette_.size()) ? palette_[size_t(index)] : TIEBgr{};
  }

  void ConvertRow(const uint8_t* src, int64_t y, int64_t x0, int64_t count) {
    if (count <= 0) return;
    uint8_t* dst = image_.ScanLine(int(y));
    uint8_t* maskRow = mask_ ? mask_->MaskScanLine(int(y)) + x0 : nullptr;
    const int spp = v_.SamplesPerPixel;
    switch (layout_) {
      case Layout::Bilevel:
        PutBits(dst, x0, src, count, invertBits_);
        break;
      case Layout::Gray8Native:
        std::memcpy(dst + x0, src, size_t(count));
        break;
      case Layout::Gray16Native: {
        uint8_t* d = dst + 2 * x0;
        for (int64_t x = 0; x < count; ++x) {
          uint16_t g = U16(src + 2 * x);
          if (v_.Photometric == kPhotoWhiteIsZero) g = uint16_t(65535 - g);
          d[2 * x] = uint8_t(g);
          d[2 * x + 1] = uint8_t(g >> 8);
        }
        break;
      }
      case Layout::GrayTo24: {
        uint8_t* d = dst + 3 * x0;
        for (int64_t x = 0; x < count; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = Gray(src, x);
        break;
      }
      case Layout::GrayAlpha: {
        uint8_t* d = dst + 3 * x0;
        for (int64_t x = 0; x < count; ++x) {
          uint8_t g = src[2 * x];
          if (v_.Photometric == kPhotoWhiteIsZero) g = uint8_t(255 - g);
          d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = g;
          if (maskRow) maskRow[x] = src[2 * x + 1];
        }
        if (maskRow && associated_) Unpremultiply(d, maskRow, count, 3);
        break;
      }
      case Layout::Rgb8: {
        uint8_t* d = dst + 3 * x0;
        if (spp == 3) {
          SwapRedBlue(src, d, count);
          break;
        }
        for (int64_t x = 0; x < count; ++x) {
          const uint8_t* s = src + x * spp;
          d[3 * x] = s[2];
          d[3 * x + 1] = s[1];
          d[3 * x + 2] = s[0];
        }
        if (maskRow && spp >= 4) {
          for (int64_t x = 0; x < count; ++x) maskRow[x] = src[x * spp + 3];
          if (associated_) Unpremultiply(d, maskRow, count, 3);
        }
        break;
      }
      case Layout::Rgb16: {
        uint8_t* d = dst + 3 * x0;
        for (int64_t x = 0; x < count; ++x) {
          const uint8_t* s = src + x * spp * 2;
          d[3 * x] = High(s + 4);
          d[3 * x + 1] = High(s + 2);
          d[3 * x + 2] = High(s);
        }
        if (maskRow && spp >= 4) {
          for (int64_t x = 0; x < count; ++x) {
            const uint8_t* s = src + x * spp * 2;
            maskRow[x] = High(s + 6);
            if (!associated_) continue;
            // Undo the premultiplication at full precision.
            const uint32_t a = U16(s + 6);
            for (int c = 0; c < 3; ++c)
              d[3 * x + 2 - c] = a == 0 ? 0 : uint8_t(std::min<uint32_t>(65535, (U16(s + 2 * c) * 65535u + a / 2) / a) >> 8);
          }
        }
        break;
      }
      case Layout::Rgb555: {
        uint8_t* d = dst + 3 * x0;
        for (int64_t x = 0; x < count; ++x) {
          const uint16_t v = U16(src + 2 * x);
          d[3 * x + 2] = uint8_t(((v >> 10) & 31) * 8);
          d[3 * x + 1] = uint8_t(((v >> 5) & 31) * 8);
          d[3 * x] = uint8_t((v & 31) * 8);
        }
        break;
      }
      case Layout::Cmyk: {
        std::vector<uint8_t>& cmyk = scratch_;
        cmyk.resize(size_t(count) * 4);
        if (cmykProfile_) {
          for (int64_t x = 0; x < count; ++x)
            for (int c = 0; c < 4; ++c) cmyk[size_t(x * 4 + c)] = src[x * spp + c];
          cmykProfile_->Apply(cmyk.data(), dst + 3 * x0, int(count));
          break;
        }
        for (int64_t x = 0; x < count; ++x)
          for (int c = 0; c < 4; ++c) cmyk[size_t(x * 4 + c)] = uint8_t(255 - src[x * spp + c]);
        CmykToBgr(cmyk.data(), dst + 3 * x0, int(count));
        break;
      }
      case Layout::Lab: {
        std::vector<uint8_t>& lab = scratch_;
        lab.resize(size_t(count) * 3);
        for (int64_t x = 0; x < count; ++x)
          for (int c = 0; c < 3; ++c) lab[size_t(x * 3 + c)] = src[x * spp + c];
        LabToBgr(lab.data(), dst + 3 * x0, int(count));
        break;
      }
      case Layout::PaletteIndex:
        std::memcpy(dst + x0, src, size_t(count));
        break;
      case Layout::PaletteTo24: {
        TIEBgr* d = reinterpret_cast<TIEBgr*>(dst) + x0;
        for (int64_t x = 0; x < count; ++x) d[x] = PaletteColor(Index(src, x));
        break;
      }
      case Layout::PaletteAlpha: {
        TIEBgr* d = reinterpret_cast<TIEBgr*>(dst) + x0;
        for (int64_t x = 0; x < count; ++x) {
          d[x] = PaletteColor(src[2 * x]);
          if (maskRow) maskRow[x] = src[2 * x + 1];
        }
        break;
      }
      case Layout::Samples:
        ConvertSamples(src, dst + 3 * x0, maskRow, count);
        break;
      case Layout::Unsupported:
        break;
    }
  }

  const TTIFFVars& v_;
  Layout layout_;
  TIEBitmap& image_;
  TIEMask* mask_;
  TIEProgressRecord& progress_;
  TTiffLzwDecodeHook hook_;
  const std::vector<TIEBgr>& palette_;
  int64_t* rowsWritten_;
  const std::atomic<bool>* stop_ = nullptr;
  Fault fault_;
  bool big_ = false, fax_ = false, invertBits_ = false, associated_ = false;
  int grayMax_ = 255, shift16_ = 8;
  int predictor_ = 1;
  double floatLow_ = 0, floatRange_ = 1;
  std::vector<uint8_t> scratch_, regroup_;
  const TColourTransform* cmykProfile_ = nullptr;
};

// ---- orientation -------------------------------------------------------------------------------

// Rebuilds the image for an orientation tag: 2 mirror, 3 rotate 180, 4 flip, 5 transpose,
// 6 rotate 90 clockwise, 7 transverse, 8 rotate 90 counter-clockwise.
void ApplyOrientation(TIEBitmap& image, int orientation) {
  const int w = image.Width(), h = image.Height();
  const int bpp = image.BitsPerPixel();
  if (w <= 0 || h <= 0 || orientation < 2 || orientation > 8 || (bpp != 1 && bpp % 8)) return;
  const bool swap = orientation >= 5;
  const int64_t srcRowBytes = image.RowBytes();
  if (srcRowBytes * h > (int64_t(1) << 31)) return;
  // One copy of the source, so that every destination row is built once.
  std::vector<uint8_t> src(size_t(srcRowBytes) * size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(&src[size_t(y) * size_t(srcRowBytes)], image.ScanLine(y), size_t(srcRowBytes));
  TIEBitmap out;
  out.Allocate(swap ? h : w, swap ? w : h, image.PixelKind());
  if (image.PixelKind() == ie8Indexed)
    for (int i = 0; i < image.PaletteCount(); ++i) out.SetPaletteEntry(i, image.Palette(i));
  const int bytes = bpp / 8;
  const int ow = out.Width(), oh = out.Height();
  std::vector<uint8_t> dstRow(size_t(out.RowBytes()));
  for (int dy = 0; dy < oh; ++dy) {
    std::fill(dstRow.begin(), dstRow.end(), 0);
    for (int dx = 0; dx < ow; ++dx) {
      int x, y;  // the source pixel that lands on (dx, dy)
      switch (orientation) {
        case 2: x = w - 1 - dx; y = dy; break;
        case 3: x = w - 1 - dx; y = h - 1 - dy; break;
        case 4: x = dx; y = h - 1 - dy; break;
        case 5: x = dy; y = dx; break;
        case 6: x = dy; y = h - 1 - dx; break;
        case 7: x = w - 1 - dy; y = h - 1 - dx; break;
        default: x = w - 1 - dy; y = dx; break;
      }
      const uint8_t* s = &src[size_t(y) * size_t(srcRowBytes)];
      if (bpp == 1) {
        if (RowBit(s, x)) SetRowBit(dstRow.data(), dx);
      } else {
        std::memcpy(&dstRow[size_t(dx) * size_t(bytes)], s + size_t(x) * size_t(bytes), size_t(bytes));
      }
    }
    std::memcpy(out.ScanLine(dy), dstRow.data(), dstRow.size());
  }
  image.Assign(out);
}

// ---- one page -------------------------------------------------------------------------------------

struct Block {
  int64_t offset, count;
};

// Offset and byte count of block i (counts of 0 or missing run to the next block's start or
// the end of the stream), clamped to the stream.
Block BlockAt(const std::vector<int64_t>& offsets, const std::vector<int64_t>& counts, size_t i, int64_t base,
              int64_t streamSize) {
  Block b{-1, 0};
  if (i >= offsets.size()) return b;
  int64_t at = base + offsets[i];
  if (offsets[i] < 0 || at >= streamSize) return b;
  int64_t count = i < counts.size() ? counts[i] : 0;
  if (count <= 0) {
    count = streamSize - at;
    if (i + 1 < offsets.size() && base + offsets[i + 1] > at) count = std::min(count, base + offsets[i + 1] - at);
  }
  b.offset = at;
  b.count = std::min(count, streamSize - at);
  return b;
}

void ReverseBits(std::vector<uint8_t>& data) {
  static const auto kReverse = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) t[size_t(b)] |= uint8_t(0x80 >> i);
    return t;
  }();
  for (uint8_t& b : data) b = kReverse[b];
}

bool ReadBlock(TIEStream& stream, const Block& b, std::vector<uint8_t>& out) {
  if (b.offset < 0 || b.count <= 0) {
    out.clear();
    return false;
  }
  out.resize(size_t(b.count));  // strips of one size reuse the buffer as it is
  stream.SetPosition(b.offset);
  return ReadFully(stream, out.data(), b.count);
}

int64_t AvailableBytes(const std::vector<int64_t>& offsets, const std::vector<int64_t>& counts, int64_t base,
                       int64_t streamSize, size_t blocks) {
  int64_t total = 0;
  for (size_t i = 0; i < std::min(blocks, offsets.size()); ++i) {
    Block b = BlockAt(offsets, counts, i, base, streamSize);
    total += std::max<int64_t>(b.count, 0);
  }
  return total;
}

int64_t MaxRatio(int compression) {
  switch (compression) {
    case kCompNone: return 1;
    case kCompPackBits: return kPackBitsMaxRatio;
    case kCompLzw: return kLzwMaxRatio;
    case kCompJpeg: return kJpegMaxRatio;
    case kCompDeflate: case kCompAdobeDeflate: return kDeflateMaxRatio;
    default: return 0;
  }
}

struct PageContext {
  TIEBitmap& image;
  TIEStream& stream;
  TIOParamsVals& params;
  TIEProgressRecord& progress;
  const TTiffReadOptions& options;
  std::unique_ptr<TIEMask>* mask;
  int64_t base;
  bool big;
  const TColourTransform* cmykProfile = nullptr;  // the page's CMYK profile, when usable
};

inline long long Ll(int64_t v) { return v; }

void ReadOldJpeg(PageContext& c, const TTIFFVars& v) {
  const int64_t size = c.stream.Size();
  const int64_t offset = std::max<int64_t>(v.JpegInterchangeFormat, 0);
  int64_t start = c.base + offset;
  if (start >= size) {
    c.progress.Abort("old-style JPEG data at offset %lld beyond the end of the file (%lld bytes)", Ll(offset),
                     Ll(size - c.base));
    return;
  }
  int64_t length = v.JpegInterchangeLength > 0 ? std::min(v.JpegInterchangeLength, size - start) : size - start;
  std::vector<uint8_t> data(static_cast<size_t>(length));
  c.stream.SetPosition(start);
  if (!ReadFully(c.stream, data.data(), length)) {
    c.progress.Abort("old-style JPEG data at offset %lld cannot be read (%lld bytes)", Ll(offset), Ll(length));
    return;
  }
  const int dpiX = c.params.DpiX(), dpiY = c.params.DpiY();
  const int width = c.params.Width, height = c.params.Height;
  TIEMemoryStream jpeg(std::move(data));
  try {
    ReadJpeg(jpeg, c.image, TJpegReadOptions{}, c.progress, c.params);
  } catch (const EIEException& e) {
    c.progress.Abort("old-style JPEG data: %s", e.what());
  }
  c.params.SetDpiX(dpiX);
  c.params.SetDpiY(dpiY);
  if (c.params.Width == 0) {
    c.params.Width = width;
    c.params.Height = height;
  }
}

// Rows [from, to) of the image, clipped to it, set to `background`.
void ClearRows(TIEBitmap& image, int64_t from, int64_t to, uint8_t background) {
  for (int64_t y = std::max<int64_t>(from, 0); y < std::min<int64_t>(to, image.Height()); ++y)
    std::memset(image.ScanLine(int(y)), background, size_t(image.RowBytes()));
}

// The reason a strip or tile ends the page: its fault, or where the decoding was stopped.
std::string BlockFaultText(bool tiled, int64_t index, const PageDecoder::Fault& f) {
  char text[256];
  if (f.what.empty())
    std::snprintf(text, sizeof text, "stopped at row %lld", Ll(f.row));
  else
    std::snprintf(text, sizeof text, "row %lld of %s %lld: %s", Ll(f.row), tiled ? "tile" : "strip", Ll(index),
                  f.what.c_str());
  return text;
}

// ---- the page's layout, checked against the data ------------------------------------------

struct PagePlan {
  Layout layout = Layout::Unsupported;
  TIEPixelKind kind = ie24Bgr;
  int64_t rasterBytes = 0;
  bool tiled = false;
  int planes = 1;
  int64_t blockW = 0, blockH = 0, across = 1, down = 0;  // block size; blocks across and down
  const std::vector<int64_t>* offsets = nullptr;
  const std::vector<int64_t>* counts = nullptr;
  int64_t streamSize = 0;

  int64_t BlocksPerPlane() const { return across * down; }
};

bool KnownCompression(int compression) {
  return compression == kCompNone || IsFax(compression) || compression == kCompLzw ||
         compression == kCompPackBits || compression == kCompJpeg || compression == kCompDeflate ||
         compression == kCompAdobeDeflate;
}

// The pixel layout, raster kind and block geometry; false (reason recorded) for pages
// this reader does not decode.
bool PlanPage(PageContext& c, const TTIFFVars& v, PagePlan& plan) {
  if (!KnownCompression(v.Compression)) {
    c.progress.Abort("compression %d not supported", v.Compression);
    return false;
  }
  if (v.Predictor == kPredictorFloatingPoint && v.BitsPerSample % 8 != 0 &&
      (v.Compression == kCompLzw || v.Compression == kCompDeflate || v.Compression == kCompAdobeDeflate)) {
    c.progress.Abort("floating-point predictor with %d-bit samples not supported", v.BitsPerSample);
    return false;
  }
  if (v.Compression == kCompJpeg) {
    if (v.PlanarConfig != 1) {
      c.progress.Abort("JPEG data in planar configuration %d not supported", v.PlanarConfig);
      return false;
    }
    plan.layout = Layout::Rgb8;
  } else {
    plan.layout = ChooseLayout(v, c.options.NativePixelFormat);
  }
  if (plan.layout == Layout::Unsupported) {
    if (v.SampleFormat != 0 && v.SampleFormat != 1 && v.BitsPerSample != 1)
      c.progress.Abort("sample format %d not supported", v.SampleFormat);
    else
      c.progress.Abort("photometric %d with %d samples of %d bits not supported", v.Photometric,
                       v.SamplesPerPixel, v.BitsPerSample);
    return false;
  }
  const bool planar = v.PlanarConfig == 2 && v.SamplesPerPixel > 1;
  if (planar && (v.BitsPerSample % 8 != 0 || v.SamplesPerPixel > 8)) {
    c.progress.Abort("planar configuration 2 with %d samples of %d bits not supported", v.SamplesPerPixel,
                     v.BitsPerSample);
    return false;
  }
  plan.kind = KindOf(plan.layout);
  if (!CheckedImageSize(v.ImageWidth, v.ImageLength, BitsPerPixelOf(plan.kind), nullptr, &plan.rasterBytes)) {
    c.progress.Abort("%lld x %lld pixels exceed the size limit", Ll(v.ImageWidth), Ll(v.ImageLength));
    return false;
  }
  plan.tiled = v.TileWidth > 0 || v.TileLength > 0;
  plan.streamSize = c.stream.Size();
  const bool tileArrays = plan.tiled && !v.TileOffsets.empty();
  plan.offsets = tileArrays ? &v.TileOffsets : &v.StripOffsets;
  plan.counts = tileArrays ? &v.TileByteCounts : &v.StripByteCounts;
  plan.planes = planar ? v.SamplesPerPixel : 1;
  plan.blockW = v.ImageWidth;
  plan.blockH = v.RowsPerStrip;
  if (plan.tiled) {
    if (v.TileWidth <= 0 || v.TileLength <= 0 || v.TileWidth > kMaxImageSide || v.TileLength > kMaxImageSide) {
      c.progress.Abort("tile size %lld x %lld not usable", Ll(v.TileWidth), Ll(v.TileLength));
      return false;
    }
    plan.blockW = v.TileWidth;
    plan.blockH = v.TileLength;
    plan.across = (v.ImageWidth + plan.blockW - 1) / plan.blockW;
  }
  plan.down = (v.ImageLength + plan.blockH - 1) / plan.blockH;
  return true;
}

// Refuses what the data cannot hold, before anything is allocated.
bool DataCanFillPage(PageContext& c, const TTIFFVars& v, const PagePlan& plan) {
  const int64_t available = AvailableBytes(*plan.offsets, *plan.counts, c.base, plan.streamSize,
                                           size_t(plan.BlocksPerPlane() * plan.planes));
  const int64_t visibleRowBytes =
      (plan.blockW * std::max(v.SamplesPerPixel, 1) * std::max(v.BitsPerSample, 1) + 7) / 8;
  const int64_t rawNeeded = visibleRowBytes * plan.across * v.ImageLength;
  // JPEG strips always decode to 8-bit samples whatever the directory claims, so they
  // are measured by the raster they fill.
  const int64_t needed = v.Compression == kCompJpeg ? std::max(rawNeeded, plan.rasterBytes) : rawNeeded;
  const bool fits = IsFax(v.Compression) ? v.ImageLength * plan.across <= available * kFaxRowsPerByte
                                         : DataCanHold(needed, available, MaxRatio(v.Compression));
  if (!fits) {
    c.progress.Abort("declared %lld x %lld exceeds the data (%lld bytes)", Ll(v.ImageWidth), Ll(v.ImageLength),
                     Ll(available));
    return false;
  }
  if (v.Compression == kCompJpeg && plan.blockW * plan.blockH > (int64_t(1) << 30)) {
    c.progress.Abort("JPEG blocks of %lld x %lld pixels too large", Ll(plan.blockW), Ll(plan.blockH));
    return false;
  }
  if (visibleRowBytes > INT32_MAX / 2) {
    c.progress.Abort("rows of %lld bytes too long", Ll(visibleRowBytes));
    return false;
  }
  return true;
}

// Transparency from an alpha sample: the mask to fill, or null.
TIEMask* PrepareAlphaMask(PageContext& c, const TTIFFVars& v, TIEPixelKind kind) {
  if (!c.mask || c.options.NoMask) return nullptr;
  const bool extraAlpha = v.ExtraSamples == kExtraUnassociatedAlpha || v.ExtraSamples == kExtraAssociatedAlpha;
  const bool gray = v.Photometric == kPhotoWhiteIsZero || v.Photometric == kPhotoBlackIsZero;
  const bool alpha = (v.SamplesPerPixel == 4 && extraAlpha) ||
                     (v.SamplesPerPixel == 2 && v.BitsPerSample == 8) ||
                     (v.SamplesPerPixel == 4 && v.Photometric == kPhotoRgb) ||
                     (v.SamplesPerPixel == 2 && gray && (extraAlpha || v.BitsPerSample == 16 || FloatSamples(v)));
  if (!alpha || kind != ie24Bgr || v.Compression == kCompJpeg) return nullptr;
  if (!*c.mask) *c.mask = std::make_unique<TIEMask>();
  (*c.mask)->AllocateMask(int(v.ImageWidth), int(v.ImageLength), 8);
  (*c.mask)->FillMask(255);
  return c.mask->get();
}

// Rows no block reaches are white (bilevel) or black. Strips cover rows in order, so
// only what they leave behind is cleared, however the page ends; tiles are cleared up
// front.
class PageRows {
 public:
  PageRows(TIEBitmap& image, int64_t height, uint8_t background, bool tiled)
      : clearedTo(tiled ? height : 0), image_(image), height_(height), background_(background) {
    if (tiled) Clear(0, height);
  }
  ~PageRows() { Clear(std::max(clearedTo, decoderRows), height_); }
  PageRows(const PageRows&) = delete;
  PageRows& operator=(const PageRows&) = delete;

  void Clear(int64_t from, int64_t to) { ClearRows(image_, from, to, background_); }
  uint8_t Background() const { return background_; }

  int64_t decoderRows = 0;  // rows the strip decoder has written
  int64_t clearedTo;        // rows below this are decoded or cleared

 private:
  TIEBitmap& image_;
  int64_t height_;
  uint8_t background_;
};

// ---- strips side by side -------------------------------------------------------------------

// How many threads decode the strips of a page: several only for a picture in memory
// (its rows are plain addresses no other strip touches) in strips of one plane; one for a
// raster that takes its rows in order.
unsigned StripWorkers(const TTIFFVars& v, TIEBitmap& image, bool tiled, int planes, int64_t strips,
                      int64_t rasterBytes, TTiffLzwDecodeHook hook) {
  if (tiled || planes != 1 || image.Location() != ieInMemory || image.RowsInOrder()) return 1;
  return StripThreads(v.Compression, hook == &TiffLzwDecoder, strips, rasterBytes);
}

struct StripJob {
  PageContext& c;
  const TTIFFVars& v;
  Layout layout;
  TIEMask* mask;
  TTiffLzwDecodeHook hook;
  const std::vector<int64_t>& offsets;
  const std::vector<int64_t>& counts;
  int64_t streamSize;
  int64_t strips;        // strips to decode, from the first
  int64_t rowsPerStrip;
  bool reverseBits;
  uint8_t background;    // for strips whose data cannot be read
};

struct StripsResult {
  bool started = false;      // false: no thread could be started, nothing was done
  int64_t firstMissingRow = 0;  // rows from here on are not decoded
  bool failed = false;
  std::string reason;        // why, when failed
};

struct StripOutcome {
  int64_t rows = -1;  // -1: not decoded
  bool ok = false;
  std::string reason;
};

int64_t VisibleStripRows(const StripJob& j, int64_t i) {
  return std::min(j.rowsPerStrip, j.v.ImageLength - i * j.rowsPerStrip);
}

// What one thread keeps from strip to strip: its decoder (made on its first strip with
// data) and its data buffer.
struct StripWorker {
  std::unique_ptr<PageDecoder> decoder;
  int64_t rowsWritten = 0;
  std::vector<std::vector<uint8_t>> data = std::vector<std::vector<uint8_t>>(1);
};

// One strip handed out to a thread: read under the stream lock, then decoded.
StripOutcome DecodeHandedOutStrip(const StripJob& j, int64_t index, StripWorker& w, std::mutex& streamLock,
                                  const std::atomic<bool>& stop) {
  const int64_t y0 = index * j.rowsPerStrip;
  StripOutcome result;
  try {
    std::vector<uint8_t>& data = w.data[0];
    bool have;
    {
      std::lock_guard<std::mutex> guard(streamLock);
      have = ReadBlock(j.c.stream, BlockAt(j.offsets, j.counts, size_t(index), j.c.base, j.streamSize), data);
    }
    if (!have) {
      ClearRows(j.c.image, y0, y0 + VisibleStripRows(j, index), j.background);
      result.rows = VisibleStripRows(j, index);
      result.ok = true;
      return result;
    }
    if (j.reverseBits) ReverseBits(data);
    if (!w.decoder) {
      w.decoder = std::make_unique<PageDecoder>(j.v, j.layout, j.c.image, j.mask, j.c.progress, j.hook,
                                                j.c.params.ColorMap, &w.rowsWritten);
      w.decoder->SetBigEndian(j.c.big);
      w.decoder->SetStopFlag(&stop);
      w.decoder->SetCmykProfile(j.c.cmykProfile);
    }
    w.rowsWritten = y0;
    result.ok = w.decoder->DecodeBlock(w.data, 0, y0, j.v.ImageWidth, j.rowsPerStrip);
    result.rows = w.rowsWritten - y0;
    if (!result.ok) result.reason = BlockFaultText(false, index, w.decoder->LastFault());
  } catch (...) {  // nothing may leave a worker thread
    result.ok = false;
    result.rows = std::max<int64_t>(w.rowsWritten - y0, 0);
    result.reason = "strip " + std::to_string(index) + ": cannot be read or decoded (out of memory)";
  }
  return result;
}

// What decoding strip after strip gives: the first strip not wholly decoded ends the page
// with its reason.
void FirstMissingStrip(const StripJob& j, const std::vector<StripOutcome>& outcome, StripsResult& r) {
  r.firstMissingRow = j.v.ImageLength;
  for (int64_t i = 0; i < j.strips; ++i) {
    const StripOutcome& o = outcome[size_t(i)];
    if (o.ok && o.rows >= VisibleStripRows(j, i)) continue;
    r.firstMissingRow = i * j.rowsPerStrip + std::max<int64_t>(o.rows, 0);
    r.failed = true;
    r.reason = o.reason;
    break;
  }
  if (r.failed && r.reason.empty()) r.reason = "stopped at row " + std::to_string(r.firstMissingRow);
}

// Decodes strips on `workers` threads, the calling thread among them; each thread takes
// the next strip in order, reads it under the stream lock and decodes it. The calling
// thread alone reports progress and watches for Aborting: between its strips it reports
// the rows done and, unless the page is aborted, lets the threads take strips up to a few
// beyond the first one not yet done. The outcome is that of decoding strip after strip:
// the first strip that fails ends the page there with its reason, whatever later strips
// managed.
StripsResult DecodeStripsInParallel(const StripJob& j, unsigned workers) {
  TIEProgressRecord& progress = j.c.progress;
  std::vector<StripOutcome> outcome(size_t(j.strips));
  std::vector<char> finished(size_t(j.strips), 0);
  std::mutex lock, streamLock;
  std::condition_variable raised, done;  // the limit went up or the page stops; a strip was done
  const int64_t window = 2 * int64_t(workers) + 2;
  int64_t next = 0, limit = window, firstUnfinished = 0, firstFailed = j.strips, rowsDone = 0;
  std::atomic<bool> stop{false};  // no more strips; strips being decoded end at their next row

  // The strip a thread takes next: true with `index` set, false when none is left. A thread
  // that is not the calling one waits while the limit holds it back.
  auto take = [&](std::unique_lock<std::mutex>& guard, bool calling, int64_t& index) {
    for (;;) {
      if (stop || next >= j.strips || next > firstFailed) return false;
      if (next < limit) {
        index = next++;
        return true;
      }
      if (calling) return false;
      raised.wait(guard);
    }
  };
  // Decodes a strip without the lock and records the outcome; `guard` holds the lock before and after.
  auto decode = [&](std::unique_lock<std::mutex>& guard, int64_t index, StripWorker& w) {
    guard.unlock();
    StripOutcome result = DecodeHandedOutStrip(j, index, w, streamLock, stop);
    guard.lock();
    if (!result.ok) firstFailed = std::min(firstFailed, index);
    rowsDone += std::max<int64_t>(result.rows, 0);
    outcome[size_t(index)] = std::move(result);
    finished[size_t(index)] = 1;
    while (firstUnfinished < j.strips && finished[size_t(firstUnfinished)]) ++firstUnfinished;
    done.notify_one();  // only the calling thread waits for it
  };

  auto work = [&] {
    StripWorker w;
    std::unique_lock<std::mutex> guard(lock);
    for (int64_t index = 0; take(guard, false, index);) decode(guard, index, w);
  };

  StripsResult r;
  std::vector<std::thread> pool;
  for (unsigned k = 1; k < workers; ++k) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads then
    }
  }
  if (pool.empty()) return r;
  r.started = true;

  bool broken = false;  // the calling thread failed: the page ends as aborted
  try {
    StripWorker w;
    std::unique_lock<std::mutex> guard(lock);
    int64_t reported = 0;
    for (;;) {
      if (rowsDone != reported) {  // outside the lock: the handler may take its time
        reported = rowsDone;
        guard.unlock();
        progress.Report(int(reported));
        guard.lock();
      }
      if (progress.IsAborting()) {
        stop = true;
        break;
      }
      if (firstUnfinished + window > limit) {
        limit = firstUnfinished + window;
        raised.notify_all();
      }
      int64_t index = 0;
      if (take(guard, true, index)) decode(guard, index, w);
      else if (stop || next >= j.strips || next > firstFailed) break;
      else done.wait(guard);  // held back by the limit: the threads are ahead
    }
  } catch (...) {
    broken = true;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    if (broken) stop = true;
  }
  raised.notify_all();
  for (std::thread& t : pool) t.join();
  r.failed = broken || bool(stop);
  FirstMissingStrip(j, outcome, r);
  return r;
}

// ---- the page's blocks ---------------------------------------------------------------------

// Strips decoded on threads; false when none could be started (nothing was done).
bool DecodeStripsOnThreads(PageContext& c, const TTIFFVars& v, const PagePlan& plan, TIEMask* mask,
                           TTiffLzwDecodeHook hook, bool reverseBits, unsigned workers, int64_t budget,
                           PageRows& rows) {
  // The strips there are, up to the first one the budget refuses.
  int64_t strips = std::min<int64_t>(plan.down, int64_t(plan.offsets->size()));
  bool overBudget = false;
  for (int64_t i = 0; i < strips; ++i) {
    budget -= std::max<int64_t>(BlockAt(*plan.offsets, *plan.counts, size_t(i), c.base, plan.streamSize).count, 0);
    if (budget < 0) {
      strips = i;
      overBudget = true;
    }
  }
  const StripJob job{c, v, plan.layout, mask, hook, *plan.offsets, *plan.counts, plan.streamSize,
                     strips, plan.blockH, reverseBits, rows.Background()};
  const StripsResult r = DecodeStripsInParallel(job, workers);
  if (!r.started) return false;
  const int64_t decodedTo = r.failed ? r.firstMissingRow : std::min(v.ImageLength, strips * plan.blockH);
  rows.decoderRows = rows.clearedTo = decodedTo;
  if (r.failed) c.progress.Abort("%s", r.reason.c_str());
  else if (overBudget)
    c.progress.Abort("strip %lld: the strips add up to more than the read limit (%lld bytes)", Ll(strips),
                     Ll(16 * plan.streamSize + (int64_t(64) << 20)));
  return true;
}

// Strips or tiles one after the other, every plane of a block together.
void DecodeBlocksInOrder(PageContext& c, const TTIFFVars& v, const PagePlan& plan, PageDecoder& decoder,
                         bool reverseBits, int64_t budget, PageRows& rows) {
  const std::vector<int64_t>& offsets = *plan.offsets;
  const int64_t blocksPerPlane = plan.BlocksPerPlane();
  std::vector<std::vector<uint8_t>> data(static_cast<size_t>(plan.planes));
  for (int64_t by = 0; by < plan.down; ++by) {
    for (int64_t bx = 0; bx < plan.across; ++bx) {
      const int64_t index = by * plan.across + bx;
      bool have = true;
      for (int p = 0; p < plan.planes; ++p) {
        Block b = BlockAt(offsets, *plan.counts, size_t(index + p * blocksPerPlane), c.base, plan.streamSize);
        budget -= std::max<int64_t>(b.count, 0);
        if (budget < 0) {
          c.progress.Abort("%s %lld: the blocks add up to more than the read limit (%lld bytes)",
                           plan.tiled ? "tile" : "strip", Ll(index), Ll(16 * plan.streamSize + (int64_t(64) << 20)));
          return;
        }
        have = ReadBlock(c.stream, b, data[size_t(p)]) && have;
        if (reverseBits) ReverseBits(data[size_t(p)]);
      }
      const int64_t x0 = bx * plan.blockW, y0 = by * plan.blockH;
      if (!have) {
        if (index >= int64_t(offsets.size()) / plan.planes) return;  // the file holds no more blocks
        if (!plan.tiled) rows.Clear(y0, y0 + plan.blockH);
        rows.clearedTo = std::max(rows.clearedTo, y0 + plan.blockH);
        continue;
      }
      const bool ok = v.Compression == kCompJpeg
                          ? decoder.DecodeJpegBlock(data[0], x0, y0, plan.blockW * plan.blockH)
                          : decoder.DecodeBlock(data, x0, y0, plan.blockW, plan.blockH);
      if (!ok) {
        c.progress.Abort("%s", BlockFaultText(plan.tiled, index, decoder.LastFault()).c_str());
        return;
      }
      if (!plan.tiled) rows.clearedTo = std::max(rows.clearedTo, y0 + plan.blockH);
    }
  }
}

void DecodePixels(PageContext& c, const TTIFFVars& v) {
  PagePlan plan;
  if (!PlanPage(c, v, plan)) return;
  if (plan.offsets->empty() || plan.BlocksPerPlane() <= 0) return;  // nothing to read
  if (!DataCanFillPage(c, v, plan)) return;
  try {
    c.image.Allocate(int(v.ImageWidth), int(v.ImageLength), plan.kind);
  } catch (const std::bad_alloc&) {
    c.progress.Abort("cannot allocate %lld x %lld pixels", Ll(v.ImageWidth), Ll(v.ImageLength));
    return;
  }
  PageRows rows(c.image, v.ImageLength, plan.kind == ie1Bit ? 0xFF : 0x00, plan.tiled);
  if (plan.kind == ie8Indexed)
    for (size_t i = 0; i < c.params.ColorMap.size(); ++i) c.image.SetPaletteEntry(int(i), c.params.ColorMap[i]);
  TIEMask* mask = PrepareAlphaMask(c, v, plan.kind);
  const std::unique_ptr<TColourTransform> cmykProfile = TiffCmykProfileTransform(v, c.params);
  c.cmykProfile = cmykProfile.get();
  const TTiffLzwDecodeHook hook =
      c.params.TiffLzwDecodeHook ? c.params.TiffLzwDecodeHook : DefaultLzwHooks().TiffDecode;
  c.progress.SetTotal(double(v.ImageLength));
  // Reading every block to the end of the stream must not turn quadratic.
  const int64_t budget = 16 * plan.streamSize + (int64_t(64) << 20);
  // Fill order 2 stores every byte least significant bit first; turned around once here,
  // every decoder reads most significant bit first.
  const bool reverseBits = v.FillOrder == 2;
  const unsigned workers =
      StripWorkers(v, c.image, plan.tiled, plan.planes, plan.down, plan.rasterBytes, hook);
  if (workers > 1 && DecodeStripsOnThreads(c, v, plan, mask, hook, reverseBits, workers, budget, rows)) return;
  PageDecoder decoder(v, plan.layout, c.image, mask, c.progress, hook, c.params.ColorMap, &rows.decoderRows);
  decoder.SetBigEndian(c.big);
  decoder.SetCmykProfile(c.cmykProfile);
  DecodeBlocksInOrder(c, v, plan, decoder, reverseBits, budget, rows);
}

}  // namespace

namespace {

// Strip or tile offsets the directory declares but whose values lie outside the file
// leave nothing to read: the page fails rather than reading as an empty picture.
bool OffsetsReadable(TTiffDirReader& r, const std::vector<TTiffEntry>& ifd, const TTIFFVars& v,
                     TIEProgressRecord& progress) {
  const bool tiled = v.TileWidth > 0 || v.TileLength > 0;
  const TTiffEntry* tiles = FindTiffEntry(ifd, kTagTileOffsets);
  const TTiffEntry* e = tiled && tiles ? tiles : FindTiffEntry(ifd, kTagStripOffsets);
  const std::vector<int64_t>& read = e && e->Tag == kTagTileOffsets ? v.TileOffsets : v.StripOffsets;
  if (!e || e->Count == 0 || !read.empty()) return true;
  progress.Abort("%s offsets (%u values at offset %llu) beyond the end of the file (%lld bytes)",
                 e->Tag == kTagTileOffsets ? "tile" : "strip", e->Count, (unsigned long long)e->Field,
                 Ll(r.StreamSize() - r.Base()));
  return false;
}

}  // namespace

int ReadTiff(TIEBitmap& image, TIEStream& stream, TIOParamsVals& params, TIEProgressRecord& progress,
             const TTiffReadOptions& options, std::unique_ptr<TIEMask>* mask) {
  const int64_t base = options.AbsoluteOffsets ? 0 : stream.Position();
  bool big = false, bigTiff = false;
  uint64_t first = 0;
  std::string headerFailure;
  if (!TTiffDirReader::ReadHeader(stream, base, &big, &first, &bigTiff, &headerFailure)) {
    const int64_t size = stream.Size() - base;
    if (!headerFailure.empty()) progress.Abort("%s", headerFailure.c_str());
    else if (size < 8) progress.Abort("file too short for a TIFF header (%lld bytes)", Ll(size));
    else progress.Abort("byte order mark is neither II nor MM");
    return 0;
  }
  TTiffDirReader reader(stream, base, big, bigTiff);
  std::string chainEnd;  // why the chain stopped before an offset of 0
  // A page the file does not hold is a failure of a picture read, not an empty success;
  // a parameters-only read still counts the pages.
  const int index = params.TiffImageIndex;
  auto missingPage = [&](int pages) {
    if (options.ParamsOnly) return;
    const std::string why = chainEnd.empty() ? "" : ": " + chainEnd;
    if (pages == 0)
      progress.Abort("no image directory (first offset %llu, file of %lld bytes)%s", (unsigned long long)first,
                     Ll(stream.Size() - base), why.c_str());
    else
      progress.Abort("page %d requested, the file holds %d%s", index, pages, why.c_str());
  };
  if (first == 0) {
    missingPage(0);
    return 0;
  }
  const std::vector<uint64_t> chain = reader.WalkChain(first, 65536, &chainEnd);
  const int pages = int(chain.size());
  if (index < 0 || index >= pages) {
    missingPage(pages);
    return pages;
  }
  std::vector<TTiffEntry> ifd;
  if (!reader.ReadDirectory(chain[size_t(index)], ifd)) {
    if (!options.ParamsOnly) progress.Abort("directory of page %d cannot be read", index);
    return pages;
  }
  params.TiffImageCount = pages;
  TTIFFVars v;
  int64_t otherBits = 0;
  const bool bitsEqual = ReadVars(reader, ifd, v, &otherBits);
  FillParams(v, reader, ifd, params);
  if (!bitsEqual) {
    progress.Abort("samples of different sizes (%d and %lld bits) not supported", v.BitsPerSample, Ll(otherBits));
    return pages;
  }
  if ((v.ImageWidth <= 0 || v.ImageLength <= 0) && !options.AcceptEmpty) {
    progress.Abort("page %d is %lld x %lld pixels", index, Ll(v.ImageWidth), Ll(v.ImageLength));
    return pages;
  }
  if (v.Compression == kCompLzw && !params.TiffLzwDecodeHook && !DefaultLzwHooks().TiffDecode) {
    progress.Abort("no LZW decoder for compression 5");
    return pages;
  }
  if (options.ParamsOnly || v.ImageWidth <= 0 || v.ImageLength <= 0) return pages;

  PageContext c{image, stream, params, progress, options, mask, base, big};
  if (v.Compression == kCompOldJpeg && v.JpegProc < 2) ReadOldJpeg(c, v);
  else if (OffsetsReadable(reader, ifd, v, progress)) DecodePixels(c, v);
  if (!progress.IsAborting() && params.TiffAdjustOrientation && v.Orientation != 1)
    ApplyOrientation(image, v.Orientation);
  return pages;
}

int CountTiffPages(TIEStream& stream) {
  const int64_t start = stream.Position();
  bool big = false, bigTiff = false;
  uint64_t first = 0;
  int pages = 0;
  if (TTiffDirReader::ReadHeader(stream, start, &big, &first, &bigTiff) && first != 0) {
    TTiffDirReader reader(stream, start, big, bigTiff);
    pages = int(reader.WalkChain(first).size());
  }
  stream.SetPosition(start);
  return pages;
}

int CountTiffPages(const std::string& fileName) {
  TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
  return CountTiffPages(stream);
}

bool IsTiff(TIEStream& stream) {
  const int64_t start = stream.Position();
  uint8_t h[4] = {};
  // Version 42, or 43 for BigTIFF.
  const bool ok = ReadFully(stream, h, 4) &&
                  ((h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0) ||
                   (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43)));
  stream.SetPosition(start);
  return ok;
}

void TiffFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress,
                    TIEReadContext& context) {
  TTiffReadOptions options;
  options.ParamsOnly = context.ParamsOnly;
  options.NativePixelFormat = context.NativePixelFormat;
  ReadTiff(image, stream, params, progress, options, &context.Mask);
}

}  // namespace velmora
