// WBMP reading and writing.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <memory>
#include <vector>

#include "codecs/wbmp/wbmp_codec.h"
#include "codecs/wbmp/wbmp_format.h"
#include "imageio/codec_api.h"
#include "imageio/ie_limits.h"

namespace velmora {
namespace {

// -1 when the stream ends or the integer is longer than any side we accept.
int64_t ReadMultiByte(TIEStream& stream) {
  // Four 7-bit groups give at most 28 bits, so the shift cannot overflow. Bytes 0x82 0x2C read as
  // 2, then 2 * 128 + 44 = 300.
  int64_t value = 0;
  for (int i = 0; i < wbmp::kMaxIntegerBytes; ++i) {
    bool ok = true;
    const uint8_t byte = stream.ReadU8(&ok);
    if (!ok) return -1;
    value = (value << 7) | (byte & 0x7F);
    if (!(byte & wbmp::kContinuation)) return value;
  }
  // Reached when the last permitted byte still has its continuation bit set.
  return -1;
}

// Splits off the low 7 bits first, then emits the groups in reverse so the most significant leads;
// each but the last carries the continuation bit. 300 gives groups 44 and 2, written as 0x82 0x2C.
// The do-while makes zero still yield one byte, and five groups cover all 32 bits.
void AppendMultiByte(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = uint8_t(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n-- > 0) out.push_back(uint8_t(groups[n] | (n ? wbmp::kContinuation : 0)));
}

// round(a / b), halves to even.
int RoundHalfEven(int64_t a, int64_t b) {
  // Expects a >= 0 and b > 0. 5 / 2 has q = 2 and an exact tie, so it stays 2; 7 / 2 has q = 3,
  // which is odd, and becomes 4.
  int64_t q = a / b;
  const int64_t twice = 2 * (a % b);
  if (twice > b || (twice == b && (q & 1))) ++q;
  return int(q);
}

// Clears the bits right of the last pixel in the row's last byte.
uint8_t LastByteMask(int width) { return (width & 7) ? uint8_t(0xFF00 >> (width & 7)) : 0xFF; }

void ReadWbmpChecked(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
                     TIEProgressRecord& progress) {
  bool ok = true;
  const uint8_t type = stream.ReadU8(&ok);
  // Skipped when the first read failed, so the one check of ok below covers both bytes.
  const uint8_t fixed = ok ? stream.ReadU8(&ok) : 0;
  if (!ok) return progress.Abort("header ends early");
  if (type != wbmp::kType) return progress.Abort("type %d is not %d", type, wbmp::kType);
  if (fixed != wbmp::kFixedHeader) return progress.Abort("fixed header byte %d is not %d", fixed, wbmp::kFixedHeader);
  const int64_t width = ReadMultiByte(stream);
  if (width < 0) return progress.Abort("width ends early or is too long");
  const int64_t height = ReadMultiByte(stream);
  if (height < 0) return progress.Abort("height ends early or is too long");
  int64_t rowBytes = 0;
  if (!CheckedImageSize(width, height, 1, &rowBytes, nullptr))
    return progress.Abort("%lld x %lld is not a picture size", (long long)width, (long long)height);

  // Filled before the pixel data is measured, so a params-only read succeeds even when the rows
  // are cut short. The header carries no resolution, hence the default DPI.
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  params.Width = int(width);
  params.Height = int(height);
  params.SetDpiX(DefaultDpiX());
  params.SetDpiY(DefaultDpiY());
  params.FreeColorMap();
  if (paramsOnly) return;

  // Rows in the file are padded to whole bytes only (width 10 takes 2), while a bitmap row may be
  // longer, so the two lengths stay separate.
  const int64_t lineBytes = (width + 7) / 8;
  const int64_t available = stream.Size() - stream.Position();
  if (!DataCanHold(lineBytes * height, available, 1))
    return progress.Abort("declared %lld x %lld exceeds the data (%lld bytes)", (long long)width,
                          (long long)height, (long long)available);
  image.Allocate(int(width), int(height), ie1Bit);
  progress.SetTotal(double(height));
  for (int y = 0; y < int(height); ++y) {
    progress.Report(y);
    uint8_t* row = image.ScanLine(y);
    // Clears the whole bitmap row, because the read fills only its first lineBytes bytes.
    std::memset(row, 0, size_t(image.RowBytes()));
    if (stream.ReadFully(row, lineBytes) != lineBytes) {
      // The stream shrank after the size check: the rest stays black.
      for (int rest = y + 1; rest < int(height); ++rest)
        std::memset(image.ScanLine(rest), 0, size_t(image.RowBytes()));
      return progress.Abort("row %d: pixel data ends early", y);
    }
  }
}

bool WriteAll(TIEStream& stream, const void* data, int64_t count, TIEProgressRecord& progress) {
  if (stream.Write(data, count) == count) return true;
  progress.Abort("write failed: the stream took fewer bytes than given");
  return false;
}

void WriteWbmpChecked(TIEStream& stream, TIEBitmap& image, TIEProgressRecord& progress) {
  // A zero width would also make lineBytes 0 and the index lineBytes - 1 below invalid.
  if (image.Width() <= 0 || image.Height() <= 0 || image.PixelKind() == ieNoPixels)
    return progress.Abort("nothing to write: the picture is empty");
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = &image;
  // A 1-bit picture is read in place. For other kinds copy owns the converted pixels and source
  // merely points at them, so copy has to live until the last row is written.
  if (image.PixelKind() != ie1Bit) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(image);  // carries BWConversion
    copy->ConvertTo(ie1Bit);
    source = copy.get();
  }
  // From here on width and height are the size to write, which may be smaller than source's;
  // header, row length and padding mask must all use them.
  int width = 0, height = 0;
  WbmpWrittenSize(source->Width(), source->Height(), &width, &height);

  std::vector<uint8_t> header{wbmp::kType, wbmp::kFixedHeader};
  AppendMultiByte(header, uint32_t(width));
  AppendMultiByte(header, uint32_t(height));
  if (!WriteAll(stream, header.data(), int64_t(header.size()), progress)) return;

  // Rows of the top-left corner as they stand, padding bits cleared.
  const size_t lineBytes = size_t(width + 7) / 8;
  std::vector<uint8_t> line(lineBytes);
  progress.SetTotal(height);
  for (int y = 0; y < height; ++y) {
    progress.Report(y);
    // Masking happens in a separate buffer, since source may be the caller's own picture.
    std::memcpy(line.data(), source->ScanLine(y), lineBytes);
    // For width 10 the mask is 0xC0, keeping two pixels of the second byte.
    line[lineBytes - 1] &= LastByteMask(width);
    if (!WriteAll(stream, line.data(), int64_t(lineBytes), progress)) return;
  }
}

}  // namespace

// Sizes with both sides within the limit pass through unchanged. 510 x 300 becomes 255 x 150, and
// 1000 x 1 becomes 255 x 1 because the rounded 0 is raised to 1. A square takes the else branch
// and ends at 255 x 255.
void WbmpWrittenSize(int width, int height, int* writtenWidth, int* writtenHeight) {
  const int kSide = wbmp::kMaxWrittenSide;
  if (width > kSide || height > kSide) {
    // The longer side becomes 255, the other keeps the proportion (at least one pixel).
    if (height < width) {
      // The short side is computed first, as it needs the long side's original value.
      height = std::max(1, RoundHalfEven(int64_t(height) * kSide, width));
      width = kSide;
    } else {
      width = std::max(1, RoundHalfEven(int64_t(width) * kSide, height));
      height = kSide;
    }
  }
  *writtenWidth = width;
  *writtenHeight = height;
}

void ReadWbmp(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly,
              TIEProgressRecord& progress) {
  try {
    ReadWbmpChecked(stream, image, params, paramsOnly, progress);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, to give a plainer message. Params already
    // filled stay filled.
    progress.Abort("not enough memory for the picture");
  } catch (const std::exception& e) {
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    progress.Abort("%s", e.what());
  }
}

void WriteWbmp(TIEStream& stream, TIEBitmap& image, TIEProgressRecord& progress) {
  try {
    WriteWbmpChecked(stream, image, progress);
  } catch (const std::bad_alloc&) {
    // Bytes written before an exception stay in the stream; nothing is rolled back here.
    progress.Abort("not enough memory to prepare the picture");
  } catch (const std::exception& e) {
    progress.Abort("%s", e.what());
  }
}

void WbmpFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context) {
  ReadWbmp(stream, image, params, context.ParamsOnly, progress);
}

void WbmpFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress) {
  WriteWbmp(stream, image, progress);
}

}  // namespace velmora
