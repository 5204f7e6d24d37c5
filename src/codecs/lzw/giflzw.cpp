#include "codecs/lzw/giflzw.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/lzw/lzw_hash.h"
#include "imageio/iestream.h"

namespace velmora {

namespace {

constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxCodeBits = 12;

constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

// All data bytes of the frame's sub-blocks, read once; the stream ends behind the
// zero-length terminator (or at its end).
std::vector<uint8_t> GatherSubBlocks(TIEStream& stream) {
  std::vector<uint8_t> data;
  const int64_t remaining = stream.Size() - stream.Position();
  if (remaining > 0) data.reserve(size_t(remaining));
  uint8_t block[256];
  for (;;) {
    uint8_t length = 0;
    if (stream.Read(&length, 1) != 1 || length == 0) break;
    int64_t got = 0;
    while (got < length) {
      const int64_t n = stream.Read(block + got, length - got);
      if (n <= 0) break;
      got += n;
    }
    data.insert(data.end(), block, block + got);
    if (got < length) break;
  }
  return data;
}

// Least-significant-bit-first code reader over the gathered bytes; bytes past the end
// read as zero.
class TLsbCodeReader {
 public:
  TLsbCodeReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  bool AllBytesTaken() const { return pos_ >= length_; }
  // True while at least one whole code of `bits` bits is left.
  bool HasCode(int bits) const { return available_ + 8 * int64_t(length_ - pos_) >= bits; }

  int Read(int bits) {
    while (available_ < bits) {
      const uint32_t byte = pos_ < length_ ? data_[pos_++] : 0;
      acc_ |= byte << available_;
      available_ += 8;
    }
    const int code = int(acc_ & ((1u << bits) - 1));
    acc_ >>= bits;
    available_ -= bits;
    return code;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 0;
  uint32_t acc_ = 0;
  int available_ = 0;
};

// Where decoded indices go: rows in storage order, interlaced or not. Bytes past the
// last row are dropped.
class TPixelSink {
 public:
  TPixelSink(uint8_t* destination, int width, int height, bool interlaced)
      : dest_(destination), width_(width), height_(height), interlaced_(interlaced),
        total_(int64_t(width) * height), walk_(height) {}

  bool Full() const { return interlaced_ ? walk_.Row() >= height_ : linear_ >= total_; }

  // Stores `count` bytes held last-first in `reversed`.
  void PutReversed(const uint8_t* reversed, int count) {
    if (!interlaced_) {
      const int64_t room = total_ - linear_;
      const int n = count < room ? count : int(room);
      uint8_t* out = dest_ + linear_;
      for (int i = 0; i < n; ++i) out[i] = reversed[count - 1 - i];
      linear_ += n;
      return;
    }
    for (int i = count - 1; i >= 0 && walk_.Row() < height_; --i) {
      dest_[int64_t(walk_.Row()) * width_ + column_] = reversed[i];
      if (++column_ >= width_) {
        column_ = 0;
        walk_.Next();
      }
    }
  }

 private:
  uint8_t* dest_;
  int width_, height_;
  bool interlaced_;
  int64_t total_;
  int64_t linear_ = 0;
  int column_ = 0;
  TGifInterlaceWalk walk_;
};

struct TGifDecodeTables {
  std::array<uint16_t, kMaxCodes> prefix;
  std::array<uint8_t, kMaxCodes> suffix;
  std::array<uint8_t, kMaxCodes + 1> stack;
};

enum class TDecodeResult { Done, Failed };

TDecodeResult DecodeCodes(const std::vector<uint8_t>& data, int minCodeSize, TPixelSink& sink) {
  auto tables = std::make_unique<TGifDecodeTables>();
  auto& prefix = tables->prefix;
  auto& suffix = tables->suffix;
  uint8_t* stack = tables->stack.data();

  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  const int largestLiteral = clearCode - 1;
  int codeSize = minCodeSize + 1;
  int nextCode = endCode + 1;
  int codeLimit = 1 << codeSize;

  TLsbCodeReader reader(data.data(), data.size());
  if (!reader.HasCode(codeSize)) return TDecodeResult::Done;
  int code = reader.Read(codeSize);
  int oldCode = -1;  // a stream that does not open with a clear starts as after one

  // Widens the code after an entry was added. A full table stays as it is until the
  // encoder sends a clear: GIF lets it go on with the codes it has.
  auto widen = [&] {
    if (nextCode >= codeLimit && codeSize < kMaxCodeBits) {
      ++codeSize;
      codeLimit <<= 1;
    }
  };
  auto addEntry = [&](int prefixCode, uint8_t first) {
    if (prefixCode < 0 || nextCode >= kMaxCodes) return;
    prefix[size_t(nextCode)] = uint16_t(prefixCode);
    suffix[size_t(nextCode)] = first;
    ++nextCode;
    widen();
  };
  // Pushes the string of `c` last byte first; returns its first byte.
  int depth = 0;
  auto pushString = [&](int c) -> uint8_t {
    while (c > largestLiteral) {
      stack[depth++] = suffix[size_t(c)];
      c = prefix[size_t(c)];
    }
    stack[depth++] = uint8_t(c);
    return uint8_t(c);
  };

  while (code != endCode) {
    depth = 0;
    if (code == clearCode) {
      codeSize = minCodeSize + 1;
      nextCode = endCode + 1;
      codeLimit = 1 << codeSize;
      do {
        if (!reader.HasCode(codeSize)) return TDecodeResult::Done;
        code = reader.Read(codeSize);
      } while (code == clearCode);
      if (code == endCode) return !reader.AllBytesTaken() ? TDecodeResult::Failed : TDecodeResult::Done;
      if (code >= nextCode) code = 0;
      stack[depth++] = uint8_t(code);
      oldCode = code;
    } else if (code < nextCode) {
      const uint8_t first = pushString(code);
      addEntry(oldCode, first);
      oldCode = code;
    } else if (code == nextCode && nextCode < kMaxCodes && oldCode >= 0) {
      int root = oldCode;
      while (root > largestLiteral) root = prefix[size_t(root)];
      addEntry(oldCode, uint8_t(root));
      pushString(code);
      oldCode = code;
    } else {
      return TDecodeResult::Failed;
    }

    sink.PutReversed(stack, depth);
    // Data past the last pixel would only be decoded to be dropped.
    if (sink.Full() || !reader.HasCode(codeSize)) return TDecodeResult::Done;
    code = reader.Read(codeSize);
  }
  return TDecodeResult::Done;
}

}  // namespace

TGifInterlaceWalk::TGifInterlaceWalk(int height) : height_(height) {
  if (height_ <= 0) row_ = height_;
}

void TGifInterlaceWalk::Next() {
  if (row_ >= height_) return;
  row_ += kPassStep[pass_];
  while (row_ >= height_) {
    if (++pass_ > 3) {
      row_ = height_;
      return;
    }
    row_ = kPassStart[pass_];
  }
}

void GifLzwDecode(TIEStream& stream, int width, int height, uint8_t* destination, bool interlaced) {
  const int64_t start = stream.Position();
  uint8_t minCodeSize = 0;
  if (stream.Read(&minCodeSize, 1) != 1 || minCodeSize < 2 || minCodeSize > 9) {
    stream.SetPosition(start);
    return;
  }
  const std::vector<uint8_t> data = GatherSubBlocks(stream);
  if (data.empty() || width <= 0 || height <= 0 || destination == nullptr) return;
  TPixelSink sink(destination, width, height, interlaced);
  if (DecodeCodes(data, minCodeSize, sink) == TDecodeResult::Failed) stream.SetPosition(start);
}

// ---------------------------------------------------------------------------------------
// Encoder: hashed LZW with a 5003-slot open-addressing table.

namespace {

// Collects output bytes into 254-byte sub-blocks.
class TSubBlockWriter {
 public:
  explicit TSubBlockWriter(TIEStream& stream) : stream_(stream) {}
  void Put(uint8_t byte) {
    buffer_[count_++] = byte;
    if (count_ == 254) Flush();
  }
  void Flush() {
    if (count_ == 0) return;
    const uint8_t length = uint8_t(count_);
    stream_.Write(&length, 1);
    stream_.Write(buffer_, count_);
    count_ = 0;
  }

 private:
  TIEStream& stream_;
  uint8_t buffer_[256];
  int count_ = 0;
};

class TGifEncoder {
 public:
  TGifEncoder(TIEStream& stream, int minCodeSize)
      : out_(stream), initialBits_(minCodeSize + 1), clearCode_(1 << minCodeSize),
        endCode_(clearCode_ + 1) {
    width_ = initialBits_;
    largestCode_ = (1 << width_) - 1;
    nextCode_ = clearCode_ + 2;
  }

  void Start(int firstPixel) {
    pending_ = firstPixel;
    Emit(clearCode_);
  }

  void Add(int c) {
    int slot = 0;
    const int code = table_.Find(pending_, c, &slot);
    if (code >= 0) {
      pending_ = code;
      return;
    }
    Emit(pending_);
    if (nextCode_ < kMaxCodes) {
      table_.Store(slot, pending_, c, nextCode_++);
    } else {
      table_.Clear();
      nextCode_ = clearCode_ + 2;
      clearPending_ = true;
      Emit(clearCode_);
    }
    pending_ = c;
  }

  void Finish() {
    Emit(pending_);
    Emit(endCode_);
  }

 private:
  void Emit(int code) {
    acc_ = bits_ > 0 ? (acc_ & ((1u << bits_) - 1)) | (uint32_t(code) << bits_) : uint32_t(code);
    bits_ += width_;
    while (bits_ >= 8) {
      out_.Put(uint8_t(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
    if (nextCode_ > largestCode_ || clearPending_) {
      if (clearPending_) {
        width_ = initialBits_;
        largestCode_ = (1 << width_) - 1;
        clearPending_ = false;
      } else {
        ++width_;
        largestCode_ = width_ == kMaxCodeBits ? kMaxCodes : (1 << width_) - 1;
      }
    }
    if (code == endCode_) {
      while (bits_ > 0) {
        out_.Put(uint8_t(acc_));
        acc_ >>= 8;
        bits_ -= 8;
      }
      bits_ = 0;
      out_.Flush();
    }
  }

  TSubBlockWriter out_;
  const int initialBits_, clearCode_, endCode_;
  int width_ = 0, largestCode_ = 0, nextCode_ = 0;
  bool clearPending_ = false;
  int pending_ = 0;
  uint32_t acc_ = 0;
  int bits_ = 0;
  TLzwStringHash table_;
};

// Calls `visit(row)` for every row in storage order.
template <typename Visit>
void ForEachStoredRow(int height, bool interlaced, Visit visit) {
  if (!interlaced) {
    for (int y = 0; y < height; ++y) visit(y);
    return;
  }
  for (TGifInterlaceWalk walk(height); walk.Row() < height; walk.Next()) visit(walk.Row());
}

}  // namespace

void GifLzwEncode(TIEStream& stream, int width, int height, int bitsPerPixel, const uint8_t* source,
                  bool interlaced) {
  const int minCodeSize = bitsPerPixel <= 1 ? 2 : (bitsPerPixel > 8 ? 8 : bitsPerPixel);
  const uint8_t sizeByte = uint8_t(minCodeSize);
  stream.Write(&sizeByte, 1);
  if (width > 0 && height > 0 && source != nullptr) {
    const uint8_t literalMask = uint8_t((1 << minCodeSize) - 1);
    auto encoder = std::make_unique<TGifEncoder>(stream, minCodeSize);
    bool started = false;
    ForEachStoredRow(height, interlaced, [&](int y) {
      const uint8_t* row = source + int64_t(y) * width;
      int x = 0;
      if (!started) {
        encoder->Start(row[0] & literalMask);
        started = true;
        x = 1;
      }
      for (; x < width; ++x) encoder->Add(row[x] & literalMask);
    });
    encoder->Finish();
  }
  const uint8_t terminator = 0;
  stream.Write(&terminator, 1);
}

}  // namespace velmora
