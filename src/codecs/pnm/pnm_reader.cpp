// PNM reading and the header test.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "codecs/pnm/pnm_codec.h"
#include "codecs/pnm/pnm_swap.h"
#include "codecs/pnm/pnm_format.h"
#include "codecs/pnm/pnm_tokens.h"
#include "imageio/codec_api.h"
#include "imageio/ie_limits.h"
#include "raster/ie_bits.h"

namespace velmora {
namespace {

using pnm::ByteSource;
using pnm::Encoding;
using pnm::MagicInfo;
using pnm::Token;

// Reads the six PNM variants and tests whether a stream starts with such a header. ReadPnm wraps
// ReadPnmChecked, which takes the header through ReadHeader, checks sizes and the amount of data,
// allocates the picture and lets PixelReader fill it row by row. Header and plain samples come as
// tokens from a ByteSource, while raw rows are read straight from the stream. Problems with the
// data end in progress.Abort instead of an exception.
const MagicInfo* FindMagic(const std::string& word) {
  if (word.size() != 2 || word[0] != 'P') return nullptr;
  for (const MagicInfo& info : pnm::kMagics)
    if (info.digit == word[1]) return &info;
  return nullptr;
}

struct Header {
  const MagicInfo* magic = nullptr;
  int64_t width = -1, height = -1, maxValue = -1;
};

// Magic, width, height and (except for bilevel files) the maximum; comments anywhere in
// between go to `comments`. False, with the reason aborted, when the header ends early
// or the magic is unknown.
bool ReadHeader(ByteSource& source, Header& header, std::vector<std::string>& comments,
                TIEProgressRecord& progress) {
  // The order is that of the file and of kNames, so got selects both the target and its name for
  // the message.
  int64_t* const numbers[] = {&header.width, &header.height, &header.maxValue};
  int wanted = -1;  // numbers still to read; -1 until the magic is known
  int got = 0;
  while (wanted != 0) {
    Token token = pnm::ReadPnmToken(source);
    if (token.kind == Token::End) {
      progress.Abort(wanted < 0 ? "no PNM magic: the data is empty" : "header ends early");
      return false;
    }
    if (token.kind == Token::Comment) {
      comments.push_back(token.text);
      continue;
    }
    if (wanted < 0) {
      header.magic = FindMagic(token.text);
      if (!header.magic) {
        progress.Abort("no PNM magic (\"%.8s\")", token.text.c_str());
        return false;
      }
      // Bilevel files have no maximum in the header, so only width and height are awaited and the
      // maximum is set here.
      wanted = header.magic->bilevel ? 2 : 3;
      if (header.magic->bilevel) header.maxValue = 1;
    } else {
      static const char* const kNames[] = {"width", "height", "maximum value"};
      const int64_t number = pnm::ParsePnmNumber(token.text);
      if (number < 0) {
        progress.Abort("%s \"%.20s\" is not a number", kNames[got], token.text.c_str());
        return false;
      }
      *numbers[got++] = number;
      --wanted;
    }
    // A comment can come attached to the token before it. It is added after that token is handled,
    // which keeps the comments in file order.
    if (token.hasTrailingComment) comments.push_back(token.trailingComment);
  }
  return true;
}

// round(v / maximum * 255) for every v up to the maximum, half up.
std::vector<uint8_t> ScaleTable(int64_t maxValue) {
  // Needs a maximum of at least 1, which ReadPnmChecked ensures. With maximum 100, the value 50
  // gives (12750 + 50) / 100 = 128.
  std::vector<uint8_t> table(size_t(maxValue) + 1);
  for (int64_t v = 0; v <= maxValue; ++v) table[size_t(v)] = uint8_t((v * 255 + maxValue / 2) / maxValue);
  return table;
}

// Bytes of file data one picture needs at the least (raw: exactly).
int64_t NeededBytes(const Header& h) {
  // Used to refuse a header that promises more than the data holds. A raw bilevel picture of 10 x
  // 3 needs 2 * 3 = 6 bytes; a plain colour one of 2 x 2 needs at least 23, for 12 digits and 11
  // separators.
  const int64_t pixels = h.width * h.height;  // both sides are bounded by the size check
  if (h.magic->encoding == Encoding::Raw) {
    if (h.magic->bilevel) return (h.width + 7) / 8 * h.height;
    const int sampleBytes = h.maxValue > 255 ? 2 : 1;
    return pixels * h.magic->samples * sampleBytes;
  }
  if (h.magic->bilevel) return pixels;              // "0101": one character per pixel
  return 2 * pixels * h.magic->samples - 1;         // a separator between numbers
}

// Decodes the pixel data that follows the header into an allocated image. It keeps references
// only, so stream, source, image and header have to outlive it.
class PixelReader {
 public:
  PixelReader(TIEStream& stream, ByteSource& source, TIEBitmap& image, const Header& header,
              TIEProgressRecord& progress)
      : stream_(stream), source_(source), image_(image), h_(header), progress_(progress),
        width_(int(header.width)), height_(int(header.height)) {
    if (!h_.magic->bilevel) scale_ = ScaleTable(h_.maxValue);
  }

  void Run() {
    progress_.SetTotal(height_);
    // Raw rows are read from stream_ and not through source_, so the two have to be brought in
    // line before the first row.
    if (h_.magic->encoding == Encoding::Raw) source_.SyncStream();
    int row = 0;
    bool ok = true;
    for (; row < height_ && ok && !progress_.IsAborting(); ++row) {
      ok = ReadRow(image_.ScanLine(row));
      if (ok) progress_.Report(row + 1);
    }
    // The loop has already stepped past the failed row, hence row - 1 in the message and the step
    // back. If row 5 fails, row is 6 here and clearing starts again at 5, which removes a partly
    // decoded row.
    if (!ok) {
      progress_.Abort("row %d: pixel data ends early", row - 1);
      --row;  // the failed row was cleared where it started; clear it and the rest
    }
    for (; row < height_; ++row) std::memset(image_.ScanLine(row), 0, size_t(image_.RowBytes()));
  }

 private:
  bool ReadRow(uint8_t* row) {
    // ReadPlainBitsRow only sets bits, so it relies on a cleared row.
    std::memset(row, 0, size_t(image_.RowBytes()));
    switch (h_.magic->digit) {
      case '1': return ReadPlainBitsRow(row);
      case '2':
      case '3': return ReadPlainSamplesRow(row);
      case '4': return ReadRawBitsRow(row);
      default: return ReadRawSamplesRow(row);
    }
  }

  // "0" is white (a set bit), "1" black; anything else separates or is ignored.
  bool ReadPlainBitsRow(uint8_t* row) {
    // The column moves on only for a digit, so "0101" and "0 1 0 1" give the same four pixels, and
    // a row may span several lines of text.
    for (int x = 0; x < width_;) {
      const int c = source_.Next();
      if (c < 0) return false;
      if (c == '0') SetRowBit(row, x);
      if (c == '0' || c == '1') ++x;
    }
    return true;
  }

  // Comments between samples are skipped and not collected. A token that is no number counts as 0
  // and one above the maximum as 255, so the table is never read outside its range; only the end
  // of the data fails.
  bool NextSample(uint8_t* out) {
    for (;;) {
      Token token = pnm::ReadPnmToken(source_);
      if (token.kind == Token::End) return false;
      if (token.kind == Token::Comment) continue;
      const int64_t v = pnm::ParsePnmNumber(token.text);
      *out = v < 0 ? 0 : v > h_.maxValue ? 255 : scale_[size_t(v)];
      return true;
    }
  }

  bool ReadPlainSamplesRow(uint8_t* row) {
    const bool color = h_.magic->samples == 3;
    for (int x = 0; x < width_; ++x, row += 3) {
      uint8_t r, g, b;
      if (!NextSample(&r)) return false;
      if (color) {
        if (!NextSample(&g) || !NextSample(&b)) return false;
      } else {
        g = b = r;
      }
      // The file has red first, the raster blue first.
      row[0] = b, row[1] = g, row[2] = r;
    }
    return true;
  }

  bool ReadExactly(void* buffer, int64_t count) { return stream_.ReadFully(buffer, count) == count; }

  // A set bit is black in the file and white in the raster; padding bits stay clear.
  bool ReadRawBitsRow(uint8_t* row) {
    const int bytes = (width_ + 7) / 8;
    if (!ReadExactly(row, bytes)) return false;
    for (int i = 0; i < bytes; ++i) row[i] = uint8_t(~row[i]);
    // Inverting also sets the padding bits, so they are cleared again. For width 10, 0xFF00 >> 2
    // has the low byte 0xC0, which keeps the upper two bits. At a multiple of 8 the mask would be
    // 0 and wipe eight real pixels, hence the test.
    if (width_ & 7) row[bytes - 1] &= uint8_t(0xFF00 >> (width_ & 7));
    return true;
  }

  bool ReadRawSamplesRow(uint8_t* row) {
    const int samples = h_.magic->samples;
    const size_t count = size_t(width_) * samples;
    if (h_.maxValue > 255) return ReadWideSamplesRow(row, count);
    if (samples == 3) {
      // Straight into the row, then red and blue trade places.
      if (!ReadExactly(row, int64_t(count))) return false;
      if (h_.maxValue == 255) {
        pnmswap::SwapRedBlue(row, row, size_t(width_));
      } else {
        for (size_t i = 0; i < count; i += 3) {
          // Red is kept aside because its place is overwritten by blue two lines below. With
          // maximum 100, the bytes 100, 50, 0 become 0, 128, 255.
          const uint8_t r = Scale(row[i]);
          row[i + 1] = Scale(row[i + 1]);
          row[i] = Scale(row[i + 2]);
          row[i + 2] = r;
        }
      }
      return true;
    }
    // One gray byte in the file becomes three in the raster, so the row is read into a separate
    // buffer first.
    line_.resize(count);
    if (!ReadExactly(line_.data(), int64_t(count))) return false;
    for (size_t x = 0; x < count; ++x, row += 3) row[0] = row[1] = row[2] = Scale(line_[x]);
    return true;
  }

  // Two bytes per sample, most significant first.
  bool ReadWideSamplesRow(uint8_t* row, size_t count) {
    line_.resize(count * 2);
    if (!ReadExactly(line_.data(), int64_t(line_.size()))) return false;
    const uint8_t* in = line_.data();
    if (h_.magic->samples == 3) {
      for (int x = 0; x < width_; ++x, in += 6, row += 3) {
        // The first byte of a pair is the upper one: 1 and 0 make 256, which Scale then maps to 8
        // bits.
        row[2] = Scale(in[0] << 8 | in[1]);
        row[1] = Scale(in[2] << 8 | in[3]);
        row[0] = Scale(in[4] << 8 | in[5]);
      }
    } else {
      for (int x = 0; x < width_; ++x, in += 2, row += 3) row[0] = row[1] = row[2] = Scale(in[0] << 8 | in[1]);
    }
    return true;
  }

  // Raw data can hold values above the declared maximum; they become 255 instead of reaching past
  // the table.
  uint8_t Scale(int v) const { return v > h_.maxValue ? 255 : scale_[size_t(v)]; }

  TIEStream& stream_;
  ByteSource& source_;
  TIEBitmap& image_;
  const Header& h_;
  TIEProgressRecord& progress_;
  int width_, height_;
  // Stays empty for bilevel files, which are not scaled.
  std::vector<uint8_t> scale_;
  std::vector<uint8_t> line_;
};

void ReadPnmChecked(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
                    TIEProgressRecord& progress) {
  // Cleared before anything can fail, so an aborted read does not leave comments from an earlier
  // picture.
  params.PnmComments.clear();
  ByteSource source(stream);
  Header header;
  if (!ReadHeader(source, header, params.PnmComments, progress)) return;
  const long long width = header.width, height = header.height;
  if (header.width <= 0 || header.height <= 0)
    return progress.Abort("%lld x %lld is not a picture size", width, height);
  if (header.maxValue < 1 || header.maxValue > pnm::kMaxSampleValue)
    return progress.Abort("maximum value %lld outside 1 to %d", (long long)header.maxValue,
                          int(pnm::kMaxSampleValue));
  int64_t rowBytes = 0;
  // This has to come before the conversions to int and the products in NeededBytes, which rely on
  // bounded sides.
  if (!CheckedImageSize(header.width, header.height, BitsPerPixelOf(header.magic->kind), &rowBytes, nullptr))
    return progress.Abort("%lld x %lld is too large", width, height);

  params.FreeColorMap();
  params.Width = int(header.width);
  params.Height = int(header.height);
  params.SetDpiX(DefaultDpiX());
  params.SetDpiY(DefaultDpiY());
  params.BitsPerSample = header.magic->bitsPerSample;
  params.SamplesPerPixel = header.magic->samples;
  // With paramsOnly the amount of pixel data is not checked, so a header can be accepted although
  // its picture is cut short.
  if (paramsOnly) return;

  // Checked before Allocate, so a short file that declares a huge picture costs no memory.
  const int64_t available = stream.Size() - source.Offset();
  if (!DataCanHold(NeededBytes(header), available, 1))
    return progress.Abort("declared %lld x %lld exceeds the data (%lld bytes)", width, height,
                          (long long)std::max<int64_t>(0, available));
  image.Allocate(params.Width, params.Height, header.magic->kind);
  PixelReader(stream, source, image, header, progress).Run();
}

}  // namespace

void ReadPnm(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
             TIEProgressRecord& progress) {
  // std::bad_alloc derives from std::exception and therefore has to be caught first to get its own
  // message.
  try {
    ReadPnmChecked(stream, image, params, paramsOnly, progress);
  } catch (const std::bad_alloc&) {
    progress.Abort("not enough memory for the picture");
  } catch (const std::exception& e) {
    progress.Abort("%s", e.what());
  }
}

bool IsPnm(TIEStream& stream) {
  const int64_t start = stream.Position();
  bool found = false;
  try {
    ByteSource source(stream, pnm::kDetectByteLimit);
    std::vector<std::string> words;
    // Three words are assumed until the magic is known; then it is three for bilevel files and
    // four for the others, which also have a maximum.
    size_t wanted = 3;
    for (int i = 0; i < pnm::kDetectTokenLimit && words.size() < wanted; ++i) {
      Token token = pnm::ReadPnmToken(source);
      if (token.kind == Token::End) break;
      if (token.kind == Token::Comment) continue;
      if (words.empty()) {
        const MagicInfo* magic = FindMagic(token.text);
        if (!magic) break;
        wanted = magic->bilevel ? 3 : 4;
      }
      words.push_back(token.text);
    }
    // The maximum only has to be present; its value is not examined here. An unknown magic leaves
    // words empty, so the count does not match.
    found = words.size() == wanted && pnm::ParsePnmNumber(words[1]) > 0 &&
            pnm::ParsePnmNumber(words[2]) > 0;
  } catch (const std::exception&) {
    found = false;
  }
  // Reached after an exception as well, so other header tests find the stream where it was.
  stream.SetPosition(start);
  return found;
}

void PnmFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  ReadPnm(stream, image, params, context.ParamsOnly, progress);
}

}  // namespace velmora
