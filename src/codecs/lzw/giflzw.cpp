#include "codecs/lzw/giflzw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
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

  // True when no byte is left behind the one holding the last bit read.
  bool AllBytesTaken() const { return (ConsumedBits() + 7) / 8 >= uint64_t(length_); }
  // True while at least one whole code of `bits` bits is left.
  bool HasCode(int bits) const { return ConsumedBits() + uint64_t(bits) <= uint64_t(length_) * 8; }

  int Read(int bits) {
    if (available_ < bits) Refill();
    const int code = int(acc_ & ((uint64_t(1) << bits) - 1));
    acc_ >>= bits;
    available_ -= bits;
    return code;
  }

 private:
  uint64_t ConsumedBits() const { return uint64_t(pos_) * 8 - uint64_t(available_); }

  void Refill() {
    if (pos_ + 8 <= length_) {
      // Whole-word load; bits above the counted ones are the next bytes and are
      // ORed in again, identically, by the next refill.
      uint64_t word;
      std::memcpy(&word, data_ + pos_, 8);
      acc_ |= word << available_;
      const int take = (63 - available_) >> 3;
      pos_ += size_t(take);
      available_ += take * 8;
      return;
    }
    // Near the end byte by byte; pos_ runs on past the data over zero bytes.
    while (available_ <= 56) {
      const uint64_t byte = pos_ < length_ ? data_[pos_] : 0;
      ++pos_;
      acc_ |= byte << available_;
      available_ += 8;
    }
  }

  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int available_ = 0;
};


// Most strings are a few bytes long: a plain loop beats a library call for those.
inline void CopyEarlierOutput(uint8_t* to, const uint8_t* from, int64_t n) {
  if (n > 16) {
    std::memcpy(to, from, size_t(n));
    return;
  }
  for (int64_t i = 0; i < n; ++i) to[i] = from[i];
}

// Decodes into `out` (total bytes, rows in storage order). Every table string is the
// previous code's output plus one byte, so it is copied from where it was written.
// False, with the fault in *failure, on a code stream that cannot be decoded.
bool DecodeCodes(const std::vector<uint8_t>& data, int minCodeSize, uint8_t* out, int64_t total,
                 std::string* failure) {
  struct TEntry {
    int64_t offset;
    int length;
  };
  auto table = std::make_unique<std::array<TEntry, kMaxCodes>>();
  TEntry* entries = table->data();

  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  int codeSize = minCodeSize + 1;
  int nextCode = endCode + 1;
  int codeLimit = 1 << codeSize;

  TLsbCodeReader reader(data.data(), data.size());
  if (!reader.HasCode(codeSize)) return true;
  int code = reader.Read(codeSize);
  int oldCode = -1;  // a stream that does not open with a clear starts as after one
  int64_t oldPos = 0;
  int oldLength = 0;
  int64_t pos = 0;

  // A full table stays as it is until the encoder sends a clear: GIF lets it go on
  // with the codes it has.
  auto addEntry = [&] {
    if (oldCode < 0 || nextCode >= kMaxCodes) return;
    entries[nextCode] = TEntry{oldPos, oldLength + 1};
    ++nextCode;
    if (nextCode >= codeLimit && codeSize < kMaxCodeBits) {
      ++codeSize;
      codeLimit <<= 1;
    }
  };
  auto putLiteral = [&](int literal) {
    out[pos] = uint8_t(literal);
    oldPos = pos;
    oldLength = 1;
    ++pos;
  };

  while (code != endCode) {
    if (code == clearCode) {
      codeSize = minCodeSize + 1;
      nextCode = endCode + 1;
      codeLimit = 1 << codeSize;
      do {
        if (!reader.HasCode(codeSize)) return true;
        code = reader.Read(codeSize);
      } while (code == clearCode);
      if (code == endCode) {
        if (reader.AllBytesTaken()) return true;
        *failure = "LZW end code right after a clear code, before the data ends";
        return false;
      }
      if (code >= nextCode) code = 0;
      putLiteral(code);
      oldCode = code;
    } else if (code < clearCode) {
      addEntry();
      putLiteral(code);
      oldCode = code;
    } else if (code < nextCode) {
      const TEntry e = entries[code];
      addEntry();
      const int64_t n = std::min<int64_t>(e.length, total - pos);
      CopyEarlierOutput(out + pos, out + e.offset, n);
      oldPos = pos;
      oldLength = e.length;
      pos += n;
      oldCode = code;
    } else if (code == nextCode && oldCode >= 0 && nextCode < kMaxCodes) {
      // The string of the previous code followed by its own first byte.
      const int64_t from = oldPos;
      const int length = oldLength + 1;
      addEntry();
      const int64_t n = std::min<int64_t>(length, total - pos);
      if (n > 0) {
        CopyEarlierOutput(out + pos, out + from, std::min<int64_t>(n, length - 1));
        if (n == length) out[pos + length - 1] = out[from];
      }
      oldPos = pos;
      oldLength = length;
      pos += n;
      oldCode = code;
    } else {
      *failure = "LZW code " + std::to_string(code) + " before the table holds it (next code " +
                 std::to_string(nextCode) + ")";
      return false;
    }
    // Data past the last pixel would only be decoded to be dropped.
    if (pos >= total || !reader.HasCode(codeSize)) return true;
    code = reader.Read(codeSize);
  }
  return true;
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

bool GifLzwDecodeFrame(TIEStream& stream, int width, int height, uint8_t* destination,
                       bool interlaced, std::string* failure) {
  std::string unused;
  if (failure == nullptr) failure = &unused;
  const int64_t start = stream.Position();
  uint8_t minCodeSize = 0;
  if (stream.Read(&minCodeSize, 1) != 1) {
    *failure = "LZW minimum code size missing";
    stream.SetPosition(start);
    return false;
  }
  if (minCodeSize < 2 || minCodeSize > 9) {
    *failure = "LZW minimum code size " + std::to_string(minCodeSize) + " outside 2 to 9";
    stream.SetPosition(start);
    return false;
  }
  const std::vector<uint8_t> data = GatherSubBlocks(stream);
  if (data.empty() || width <= 0 || height <= 0 || destination == nullptr) return true;
  const int64_t total = int64_t(width) * height;
  if (!interlaced) {
    if (DecodeCodes(data, minCodeSize, destination, total, failure)) return true;
    stream.SetPosition(start);
    return false;
  }
  // Interlaced rows are decoded in storage order, then put in place.
  std::vector<uint8_t> stored(static_cast<size_t>(total));
  int i = 0;
  for (TGifInterlaceWalk walk(height); walk.Row() < height; walk.Next(), ++i)
    std::memcpy(&stored[size_t(i) * size_t(width)], destination + int64_t(walk.Row()) * width, size_t(width));
  const bool decoded = DecodeCodes(data, minCodeSize, stored.data(), total, failure);
  i = 0;
  for (TGifInterlaceWalk walk(height); walk.Row() < height; walk.Next(), ++i)
    std::memcpy(destination + int64_t(walk.Row()) * width, &stored[size_t(i) * size_t(width)], size_t(width));
  if (!decoded) stream.SetPosition(start);
  return decoded;
}

void GifLzwDecode(TIEStream& stream, int width, int height, uint8_t* destination, bool interlaced) {
  GifLzwDecodeFrame(stream, width, height, destination, interlaced, nullptr);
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
