// Targa reader: header, optional identifier and colour map, pixel rows raw or run-length
// encoded, and the version-2 footer with its extension area.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "codecs/tga/tga_codec.h"
#include "codecs/tga/tga_format.h"
#include "imageio/codec_api.h"
#include "imageio/ie_limits.h"
#include "raster/ie_bits.h"

namespace velmora {

namespace {

using tga::Header;

constexpr int kReadBufferSize = 8192;

class ETgaTruncated : public EIEException {
 public:
  using EIEException::EIEException;
};

// Reads the stream through an 8 KB buffer, never past `end`.
class TgaInput {
 public:
  TgaInput(TIEStream& stream, int64_t position, int64_t end)
      : stream_(stream), pos_(position), end_(end), buf_(kReadBufferSize) {
    stream_.SetPosition(position);
  }

  // pos_ is where the stream stands, past the buffered bytes, so the unread ones are added: end_
  // 10000, pos_ 8192, len_ 8192 and at_ 18 give 1808 + 8174 = 9982.
  int64_t Remaining() const { return end_ - pos_ + (len_ - at_); }

  // Copies `count` bytes; false when the data ends first.
  bool Read(uint8_t* dst, int64_t count) {
    // A count of zero succeeds without touching the stream, as an empty image identifier needs. On
    // false, part of dst may already be written.
    while (count > 0) {
      if (at_ == len_ && !Fill()) return false;
      const int64_t n = std::min<int64_t>(count, len_ - at_);
      std::memcpy(dst, buf_.data() + at_, size_t(n));
      at_ += n;
      dst += n;
      count -= n;
    }
    return true;
  }

  bool Skip(int64_t count) {
    const int64_t inBuf = std::min<int64_t>(count, len_ - at_);
    at_ += inBuf;
    count -= inBuf;
    if (count == 0) return true;
    if (count > end_ - pos_) return false;
    pos_ += count;
    stream_.SetPosition(pos_);
    return true;
  }

  bool ReadByte(uint8_t& b) {
    if (at_ == len_ && !Fill()) return false;
    b = buf_[size_t(at_++)];
    return true;
  }

 private:
  bool Fill() {
    const int64_t want = std::min<int64_t>(kReadBufferSize, end_ - pos_);
    if (want <= 0) return false;
    const int64_t got = stream_.Read(buf_.data(), want);
    if (got <= 0) {
      // Moving end_ back to pos_ makes Remaining give 0 and later fills fail at once without
      // another read.
      end_ = pos_;
      return false;
    }
    pos_ += got;
    at_ = 0;
    len_ = got;
    return true;
  }

  TIEStream& stream_;
  int64_t pos_;
  int64_t end_;
  std::vector<uint8_t> buf_;
  int64_t at_ = 0, len_ = 0;
};

// Hands out pixel values one row at a time. Run-length packets may cross the end of a
// row; what is left of a packet carries into the next row, as Truevision's readers do.
class PixelSource {
 public:
  // bytesPerPixel is at most 4, the size of value_. For 1- and 4-bit pictures a "pixel" here is
  // one packed byte.
  PixelSource(TgaInput& input, int bytesPerPixel, bool rle)
      : in_(input), bpp_(bytesPerPixel), rle_(rle) {}

  bool Row(uint8_t* out, int count) {
    if (!rle_) return in_.Read(out, int64_t(count) * bpp_);
    // Packet state lives in the members: with rows of 100, a packet of 128 pixels gives 100 to the
    // first row and leaves 28 for the next.
    while (count > 0) {
      if (left_ == 0 && !NextPacket()) return false;
      const int n = std::min(count, left_);
      if (run_) {
        FillRun(out, n);
        out += n * bpp_;
      } else {
        if (!in_.Read(out, int64_t(n) * bpp_)) return false;
        out += n * bpp_;
      }
      left_ -= n;
      count -= n;
    }
    return true;
  }

 private:
  void FillRun(uint8_t* out, int n) const {
    switch (bpp_) {
      case 1:
        std::memset(out, value_[0], size_t(n));
        break;
      case 3:
        for (int i = 0; i < n; ++i, out += 3) {
          out[0] = value_[0];
          out[1] = value_[1];
          out[2] = value_[2];
        }
        break;
      default:
        for (int i = 0; i < n; ++i, out += bpp_) std::memcpy(out, value_, size_t(bpp_));
        break;
    }
  }

  bool NextPacket() {
    uint8_t h;
    if (!in_.ReadByte(h)) return false;
    // 0x83 means the pixel that follows is repeated 4 times; 0x03 means 4 literal pixels follow,
    // which Row reads itself. The count is at least 1, so Row's loop advances.
    left_ = (h & 0x7F) + 1;
    run_ = (h & tga::kRunFlag) != 0;
    return !run_ || in_.Read(value_, bpp_);
  }

  TgaInput& in_;
  int bpp_;
  bool rle_;
  int left_ = 0;
  bool run_ = false;
  uint8_t value_[4] = {};
};

bool TypeKnown(uint8_t type) {
  switch (type) {
    case tga::kColorMapped: case tga::kTrueColor: case tga::kGray:
    case tga::kRleColorMapped: case tga::kRleTrueColor: case tga::kRleGray:
      return true;
    default:
      return false;
  }
}

bool DepthKnown(uint8_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The same three tests as CheckHeader; keep them in step, or IsTga would accept files that ReadTga
// then refuses.
bool HeaderPasses(const Header& h) {
  return TypeKnown(h.imageType) && DepthKnown(h.bitsPerPixel) && h.colorMapType <= 1;
}

// Aborts with the header field that fails the test; false then.
bool CheckHeader(const Header& h, TIEProgressRecord& progress) {
  if (!TypeKnown(h.imageType)) progress.Abort("image type %d not supported", h.imageType);
  else if (!DepthKnown(h.bitsPerPixel)) progress.Abort("bits per pixel %d not supported", h.bitsPerPixel);
  else if (h.colorMapType > 1) progress.Abort("colour map type %d not supported", h.colorMapType);
  else return true;
  return false;
}

// Masking with 7 drops the run-length bit, so 3 and 11 both count as gray.
bool IsGrayType(uint8_t type) { return (type & 7) == tga::kGray; }

// 5-5-5 word: blue bits 0-4, green 5-9, red 10-14, each scaled by 8.
TIEBgr From555(uint16_t w) {
  // Five bits shifted by 3 reach 248 at most, so 0x7FFF gives 248, 248, 248. Bit 15 is ignored.
  return TIEBgr{uint8_t((w & 0x1F) << 3), uint8_t(((w >> 5) & 0x1F) << 3),
                uint8_t(((w >> 10) & 0x1F) << 3)};
}

// The starting table, which still supplies the entries a file's map does not set. The index splits
// 3-3-2 into red, green and blue: 0xE3 gives 252, 28, 252.
std::vector<TIEBgr> DefaultColorTable() {
  std::vector<TIEBgr> table(256);
  for (int i = 0; i < 256; ++i) {
    const int r = i >> 5, g = (i >> 2) & 7, b = i & 3;
    table[size_t(i)] = MakeBgr(uint8_t(32 * r + 28), uint8_t(32 * g + 28), uint8_t(64 * b + 60));
  }
  return table;
}

std::vector<TIEBgr> GrayTable() {
  std::vector<TIEBgr> table(256);
  for (int i = 0; i < 256; ++i) table[size_t(i)] = TIEBgr{uint8_t(i), uint8_t(i), uint8_t(i)};
  return table;
}

// Text up to the first zero byte, or the whole field when it has none, so an unterminated field is
// not read past its end.
std::string FieldText(const uint8_t* p, int size) {
  if (size <= 0) return std::string();
  const void* zero = std::memchr(p, 0, size_t(size));
  return std::string(reinterpret_cast<const char*>(p),
                     zero ? size_t(static_cast<const uint8_t*>(zero) - p) : size_t(size));
}

double Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return TgaEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Overrides the defaults ReadTga has set. A date out of range, or a ratio with a zero part, leaves
// its default in place.
void ReadExtensionArea(const uint8_t* e, TIOParamsVals& params) {
  using namespace tga::ext;
  params.TgaAuthor = FieldText(e + kAuthor, kTextField);
  params.TgaImageName = FieldText(e + kJobName, kTextField);
  const int month = tga::Le16(e + kDate), day = tga::Le16(e + kDate + 2);
  const int year = tga::Le16(e + kDate + 4), hour = tga::Le16(e + kDate + 6);
  const int minute = tga::Le16(e + kDate + 8), second = tga::Le16(e + kDate + 10);
  // The month is tested before DaysInMonth indexes its table with it. 29 February 1900 fails here
  // and 29 February 2000 passes.
  if (month >= 1 && month <= 12 && year >= 1 && year <= 2499 && day >= 1 &&
      day <= DaysInMonth(year, month) && hour < 24 && minute < 60 && second < 60)
    params.TgaDate = TgaEncodeDate(year, month, day, hour, minute, second);
  params.TgaBackground = MakeBgr(e[kKeyColor + 1], e[kKeyColor + 2], e[kKeyColor + 3]);
  const int aspectNum = tga::Le16(e + kAspect), aspectDen = tga::Le16(e + kAspect + 2);
  if (aspectNum != 0 && aspectDen != 0) params.TgaAspectRatio = double(aspectNum) / aspectDen;
  const int gammaNum = tga::Le16(e + kGamma), gammaDen = tga::Le16(e + kGamma + 2);
  if (gammaNum != 0 && gammaDen != 0) params.TgaGamma = double(gammaNum) / gammaDen;
}

// Footer and extension area, when the file carries a valid version-2 footer.
void ReadFooter(TIEStream& stream, int64_t start, int64_t end, TIOParamsVals& params) {
  if (end - start < tga::kHeaderSize + tga::kFooterSize) return;
  uint8_t f[tga::kFooterSize];
  stream.SetPosition(end - tga::kFooterSize);
  if (!stream.ReadExact(f, sizeof f)) return;
  // Taking 18 bytes makes the zero after the 17 characters count: another character there
  // lengthens the text and the match fails.
  if (FieldText(f + tga::footer::kSignature, 18) != tga::kSignature) return;
  const int64_t extOffset = tga::Le32(f + tga::footer::kExtensionOffset);
  // The offset counts from the start of the Targa data, not of the stream. The 64-bit sum cannot
  // wrap, and an offset of 0 fails the first test.
  if (extOffset < tga::kHeaderSize || extOffset + tga::kExtensionSize > end - start) return;
  uint8_t e[tga::kExtensionSize];
  stream.SetPosition(start + extOffset);
  if (!stream.ReadExact(e, sizeof e)) return;
  ReadExtensionArea(e, params);
}

[[noreturn]] void Truncated(const char* what) {
  throw ETgaTruncated(std::string("Targa data ends early (") + what + ")");
}

// Reads `length` colour-map entries into table positions first .. first + length - 1.
// False, with the reason aborted, for an entry size it cannot read.
bool ReadColorMap(TgaInput& in, const Header& h, std::vector<TIEBgr>& table, TIEProgressRecord& progress) {
  const int bits = h.colorMapEntryBits;
  if (h.colorMapLength == 0) return true;
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) {
    progress.Abort("colour map entries of %d bits not supported", bits);
    return false;
  }
  // 15 and 16 bits take 2 bytes, 24 take 3, and 32 take 4, of which the fourth is not used.
  const int entryBytes = (bits + 7) / 8;
  std::vector<uint8_t> raw(size_t(h.colorMapLength) * entryBytes);
  if (!in.Read(raw.data(), int64_t(raw.size()))) Truncated("colour map");
  // The table never shrinks below its 256 entries, so a byte from the file can index it unchecked.
  // A map with first 250 and length 10 makes it 260.
  table.resize(std::max<size_t>(table.size(), size_t(h.colorMapFirst) + h.colorMapLength));
  for (int i = 0; i < h.colorMapLength; ++i) {
    const uint8_t* p = raw.data() + size_t(i) * entryBytes;
    table[size_t(h.colorMapFirst) + i] =
        entryBytes == 2 ? From555(tga::Le16(p)) : TIEBgr{p[0], p[1], p[2]};
  }
  return true;
}

void SetSampleLayout(int bits, bool gray, TIOParamsVals& params) {
  switch (bits) {
    case 1: params.BitsPerSample = 1; params.SamplesPerPixel = 1; break;
    case 4: params.BitsPerSample = 4; params.SamplesPerPixel = 1; break;
    case 8: params.BitsPerSample = 8; params.SamplesPerPixel = 1; break;
    case 16:
      params.BitsPerSample = gray ? 8 : 5;
      params.SamplesPerPixel = gray ? 2 : 3;
      break;
    case 24: params.BitsPerSample = 8; params.SamplesPerPixel = 3; break;
    default: params.BitsPerSample = 8; params.SamplesPerPixel = 4; break;
  }
}

void MirrorBits(uint8_t* row, int width) {
  // The row is rewritten in place, so the old bits must come from a copy. With width 10, bit 0
  // takes old bit 9 and bit 9 takes old bit 0.
  const std::vector<uint8_t> copy(row, row + (width + 7) / 8);
  for (int x = 0; x < width; ++x) PutRowBit(row, x, RowBit(copy.data(), width - 1 - x));
}

// Converts rows that ReadPixels does not read straight into the raster. h and table are references
// and must outlive it; gray16 marks 16-bit values as gray then alpha, not 5-5-5.
struct RowDecoder {
  const Header& h;
  const std::vector<TIEBgr>& table;
  bool gray16;

  // Turns raw pixel values into blue, green, red; alpha (when wanted) into `alpha`.
  void ToBgr(const uint8_t* raw, int width, uint8_t* bgr, uint8_t* alpha) const {
    // The table has at least 256 entries, so lookups need no range check. Copying 3 bytes of a
    // TIEBgr relies on it starting with blue, green, red. At 4 bits, 0x3A gives index 3, then 10.
    switch (h.bitsPerPixel) {
      case 4:
        // Two indices a byte, the left pixel in the high half.
        for (int x = 0; x < width; ++x, bgr += 3)
          std::memcpy(bgr, &table[(raw[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F], 3);
        break;
      case 8:
        for (int x = 0; x < width; ++x, bgr += 3) std::memcpy(bgr, &table[raw[x]], 3);
        break;
      case 16:
        for (int x = 0; x < width; ++x, bgr += 3, raw += 2) {
          if (gray16) {
            bgr[0] = bgr[1] = bgr[2] = raw[0];
            if (alpha) alpha[x] = raw[1];
          } else {
            const TIEBgr c = From555(tga::Le16(raw));
            std::memcpy(bgr, &c, 3);
          }
        }
        break;
      case 24:
        std::memcpy(bgr, raw, size_t(width) * 3);
        break;
      case 32:
        for (int x = 0; x < width; ++x, bgr += 3, raw += 4) {
          bgr[0] = raw[0]; bgr[1] = raw[1]; bgr[2] = raw[2];
          if (alpha) alpha[x] = raw[3];
        }
        break;
      default:
        break;
    }
  }
};

void MirrorRow(uint8_t* bgr, uint8_t* alpha, int width) {
  for (int a = 0, b = width - 1; a < b; ++a, --b) {
    std::swap_ranges(bgr + a * 3, bgr + a * 3 + 3, bgr + b * 3);
    if (alpha) std::swap(alpha[a], alpha[b]);
  }
}

// Unpacks, converts and mirrors one file row at a time, then stores its alpha. The image, and the
// mask when given, must already have the header's size. Short data throws.
void ReadPixels(TgaInput& in, const Header& h, const std::vector<TIEBgr>& table, TIEBitmap& image,
                TIEMask* mask, TIEProgressRecord& progress) {
  const int width = h.width, height = h.height;
  const bool rle = h.imageType >= tga::kRleColorMapped;
  const bool oneBit = h.bitsPerPixel == 1;
  // 1- and 4-bit rows are handed out as bytes (8 or 2 pixels each).
  const int valueBytes = h.bitsPerPixel <= 8 ? 1 : h.bitsPerPixel / 8;
  // With width 10, a row takes 2 bytes at 1 bit, 5 bytes at 4 bits and 10 values at the other
  // depths.
  const int valuesPerRow = oneBit ? (width + 7) / 8 : h.bitsPerPixel == 4 ? (width + 1) / 2 : width;
  const bool topDown = h.descriptor & tga::kTopToBottom;
  const bool mirror = h.descriptor & tga::kRightToLeft;
  const RowDecoder decoder{h, table, h.bitsPerPixel == 16 && IsGrayType(h.imageType)};

  PixelSource source(in, valueBytes, rle);
  std::vector<uint8_t> raw(size_t(valuesPerRow) * valueBytes);
  std::vector<uint8_t> alpha(mask ? size_t(width) : 0);
  progress.SetTotal(height);
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    if (progress.IsAborting()) return;
    const int y = topDown ? fileRow : height - 1 - fileRow;
    uint8_t* line = image.ScanLine(y);
    if (oneBit) {
      if (!source.Row(line, valuesPerRow)) Truncated("pixel rows");
      if (mirror) MirrorBits(line, width);
    } else if (h.bitsPerPixel == 24) {
      // Stored values are already blue, green, red: decode straight into the row.
      if (!source.Row(line, valuesPerRow)) Truncated("pixel rows");
      if (mirror) MirrorRow(line, nullptr, width);
    } else {
      if (!source.Row(raw.data(), valuesPerRow)) Truncated("pixel rows");
      uint8_t* alphaRow = mask ? alpha.data() : nullptr;
      decoder.ToBgr(raw.data(), width, line, alphaRow);
      // Mirroring comes before the mask is written, so alpha and colour keep the same x.
      if (mirror) MirrorRow(line, alphaRow, width);
      if (mask)
        for (int x = 0; x < width; ++x) mask->SetMaskPixel(x, y, alpha[size_t(x)]);
    }
    progress.Report(fileRow + 1);
  }
}

// Bytes of pixel data the header asks for, and whether the rest of the file can hold it.
bool DataCouldHold(const Header& h, int64_t available) {
  const int64_t valueBytes = h.bitsPerPixel <= 8 ? 1 : h.bitsPerPixel / 8;
  int64_t values;
  if (h.bitsPerPixel == 1) values = (int64_t(h.width) + 7) / 8 * h.height;
  else if (h.bitsPerPixel == 4) values = (int64_t(h.width) + 1) / 2 * h.height;
  else values = int64_t(h.width) * h.height;
  // A raw 1000 x 1000 picture of 24 bits needs 3,000,000 bytes; run-length encoded it can shrink
  // to 1,000,000 x 4 / 128 = 31,250.
  if (h.imageType < tga::kRleColorMapped) return DataCanHold(values * valueBytes, available, 1);
  // A run packet of 1 + valueBytes bytes yields at most 128 values.
  return DataCanHold(values * (1 + valueBytes), available, tga::kMaxPacketPixels);
}

bool AllZero(const TIEMask& mask) {
  for (int y = 0; y < mask.Height(); ++y) {
    const uint8_t* row = mask.MaskScanLine(y);
    for (int x = 0; x < mask.Width(); ++x)
      if (row[x]) return false;
  }
  return true;
}

}  // namespace

// Days since 1899-12-30 from a civil date (proleptic Gregorian), time as the fraction.
double TgaEncodeDate(int year, int month, int day, int hour, int minute, int second) {
  // Years are counted from March, so the leap day is the last day of its year, and January and
  // February belong to the year before.
  const int y = month <= 2 ? year - 1 : year;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  // mp is 0 for March. (153 * mp + 2) / 5 gives the days before a month: 0 for March, 31 for
  // April, 61 for May, 306 for January.
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4 and doe 135080: 584388 + 135080 - 719468 = 0. That day is 25569 days
  // after 1899-12-30, hence the next step.
  const int64_t daysSince1970 = int64_t(era) * 146097 + doe - 719468;
  const int64_t days = daysSince1970 + 25569;
  return double(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

void TgaDecodeDate(double date, int& year, int& month, int& day, int& hour, int& minute,
                   int& second) {
  // floor keeps the time of day positive before 1899-12-30: -0.25 becomes day -1 with 64800
  // seconds, which is 18:00.
  int64_t days = int64_t(std::floor(date));
  int64_t secs = std::llround((date - double(days)) * 86400.0);
  // Rounding may give a full 86400 seconds, which would show as hour 24; it becomes midnight of
  // the next day.
  if (secs >= 86400) { secs -= 86400; ++days; }
  const int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. The last day of an era, 146096, gives (146096
  // - 100 + 4 - 1) / 365 = 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  // Undoes the count from March: 0 to 9 become March to December, 10 and 11 January and February
  // of the following year.
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
  hour = int(secs / 3600);
  minute = int(secs / 60 % 60);
  second = int(secs % 60);
}

bool IsTga(TIEStream& stream) {
  const int64_t pos = stream.Position();
  uint8_t b[tga::kHeaderSize];
  const bool whole = stream.ReadExact(b, sizeof b);
  // The position is restored after a short read too, so the caller can go on from the same place.
  stream.SetPosition(pos);
  return whole && HeaderPasses(tga::ParseHeader(b));
}

// Sets defaults, lets the footer override them, then reads header, identifier, colour map and
// pixels in file order through one TgaInput. Refused header values set Aborting; data that ends
// after the header throws through Truncated.
void ReadTga(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool noMask,
             std::unique_ptr<TIEMask>& mask, bool paramsOnly, TIEProgressRecord& progress) {
  const int64_t start = stream.Position();
  const int64_t end = stream.Size();

  params.TgaAuthor.clear();
  params.TgaImageName.clear();
  params.TgaDate = Now();
  params.TgaBackground = TIEBgr{};
  params.TgaAspectRatio = 1.0;
  params.TgaGamma = 2.2;
  // Must follow the defaults, which it overrides, and precede the TgaInput, whose constructor
  // moves the stream back to the start.
  ReadFooter(stream, start, end, params);

  TgaInput in(stream, start, end);
  uint8_t headerBytes[tga::kHeaderSize];
  if (!in.Read(headerBytes, sizeof headerBytes)) {
    progress.Abort("header ends early (%lld of %d bytes)", (long long)std::max<int64_t>(0, end - start),
                   tga::kHeaderSize);
    return;
  }
  const Header h = tga::ParseHeader(headerBytes);
  params.TgaXPos = h.xOrigin;
  params.TgaYPos = h.yOrigin;
  if (!CheckHeader(h, progress)) return;
  std::vector<uint8_t> id(h.idLength);
  if (!in.Read(id.data(), int64_t(id.size()))) Truncated("image identifier");
  params.TgaDescriptor = FieldText(id.data(), int(id.size()));

  std::vector<TIEBgr> table = DefaultColorTable();
  params.FreeColorMap();
  if (h.colorMapType == 1) {
    // The map is read even for true-colour pictures, since the pixels start after it.
    if (!ReadColorMap(in, h, table, progress)) return;
    params.ColorMap.assign(table.begin(), table.begin() + h.colorMapLength);
    params.TgaGrayLevel = false;
  } else if (h.bitsPerPixel == 8 || (h.bitsPerPixel == 16 && IsGrayType(h.imageType))) {
    table = GrayTable();
    params.TgaGrayLevel = true;
  }

  params.TgaCompressed = h.imageType >= tga::kRleColorMapped;
  params.Width = h.width;
  params.Height = h.height;
  params.SetDpiX(DefaultDpiX());
  params.SetDpiY(DefaultDpiY());
  SetSampleLayout(h.bitsPerPixel, IsGrayType(h.imageType), params);
  // The size and data checks below are not reached, so parameters can be had from a file whose
  // pixels would be refused.
  if (paramsOnly) return;

  const TIEPixelKind kind = h.bitsPerPixel == 1 ? ie1Bit : ie24Bgr;
  if (!CheckedImageSize(h.width, h.height, BitsPerPixelOf(kind), nullptr, nullptr)) {
    progress.Abort("%d x %d is not a picture size", h.width, h.height);
    return;
  }
  // Tested before Allocate, so a tiny file declaring 65535 x 65535 claims no memory. Remaining
  // also counts what follows the pixels, such as a footer, so the test is lenient.
  if (!DataCouldHold(h, in.Remaining())) {
    progress.Abort("declared %d x %d exceeds the data (%lld bytes)", h.width, h.height,
                   (long long)in.Remaining());
    return;
  }
  image.Allocate(h.width, h.height, kind);
  const bool eightAlphaBits = (h.descriptor & tga::kEightAlphaBits) != 0;
  const bool gray16 = h.bitsPerPixel == 16 && IsGrayType(h.imageType);
  // 32-bit pixels whose descriptor declares no alpha bits still carry a fourth byte,
  // which some writers (netpbm's pamtotga) fill with alpha: it is alpha unless it is 0
  // everywhere, which means opaque.
  const bool undeclaredAlpha = h.bitsPerPixel == 32 && (h.descriptor & tga::kAlphaBitsField) == 0;
  // At 32 bits, an alpha field of 8 means alpha, 0 means alpha until AllZero has been asked, and 1
  // to 7 leave the fourth byte unused. 16-bit gray needs the declaration.
  const bool withAlpha = ((h.bitsPerPixel == 32 || gray16) && eightAlphaBits) || undeclaredAlpha;
  if (withAlpha && !noMask) {
    if (!mask) mask = std::make_unique<TIEMask>();
    mask->AllocateMask(h.width, h.height, 8);
    // Starts opaque, so rows that are not reached, after an abort or truncated data, stay visible.
    mask->FillMask(255);
    mask->SetMaskFull(false);
  }
  TIEMask* alphaMask = withAlpha && !noMask ? mask.get() : nullptr;
  ReadPixels(in, h, table, image, alphaMask, progress);
  // An all-zero mask is dropped just for undeclared alpha; where the descriptor declares alpha it
  // stays, and the picture is fully transparent.
  if (alphaMask && undeclaredAlpha && AllZero(*alphaMask)) mask.reset();
}

void TgaFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  ReadTga(stream, image, params, false, context.Mask, context.ParamsOnly, progress);
}

bool TgaFormatTest(TIEStream& stream) { return IsTga(stream); }

}  // namespace velmora
