#include "codecs/lzw/tiflzw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/lzw/lzw_hash.h"
#include "imageio/iestream.h"

namespace velmora {

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;

// ---------------------------------------------------------------------------------------
// Decoder

// Every string the table holds was written to the output once already: the string of a
// new entry is the previous string followed by the first byte of the current one, and
// the two lie side by side in the output. So an entry is where its string was written
// and how long it is, and a long string is one copy from earlier output, as in LZ77.
// Most strings of photographs are one to three bytes long; for them the entry's packed
// word (first three bytes, then the length) is all a code needs, and those words fit
// the first-level cache. The output is kept as a history buffer of everything decoded
// since it was last compacted; rows are handed out as spans of it.
constexpr uint32_t kShortString = 3;

inline uint32_t PackEntry(uint32_t head, uint32_t length) { return head | std::min<uint32_t>(length, 255) << 24; }

// The first three bytes of a string one byte longer than `head`'s string of `length`.
inline uint32_t ExtendHead(uint32_t head, uint32_t length, uint8_t byte) {
  return length < kShortString ? head | (uint32_t(byte) << (8 * length)) : head;
}

// Room after the write position: the longest string plus the overshoot of the wide copies.
constexpr int64_t kSlack = kTableSize + 32;
// History beyond this is compacted at the start of a row, so that the buffer stays
// small enough to be reused rather than mapped afresh for every strip.
constexpr int64_t kCompactFrom = int64_t(64) << 10;

inline void Store4(uint8_t* d, uint32_t v) { std::memcpy(d, &v, 4); }

inline void Copy8(uint8_t* d, const uint8_t* s) {
  uint64_t a;
  std::memcpy(&a, s, 8);
  std::memcpy(d, &a, 8);
}

// Both halves are loaded before either is stored, so a source that ends fewer than 16
// bytes before the destination still copies its own bytes.
inline void Copy16(uint8_t* d, const uint8_t* s) {
  uint64_t a, b;
  std::memcpy(&a, s, 8);
  std::memcpy(&b, s + 8, 8);
  std::memcpy(d, &a, 8);
  std::memcpy(d + 8, &b, 8);
}

// Copies `length` bytes from earlier output; may write up to 15 bytes past the end.
// The source ends at or before the destination, or (length <= 16) is loaded whole first.
inline void CopyString(uint8_t* d, const uint8_t* s, uint32_t length) {
  if (length <= 8) {
    Copy8(d, s);
  } else {
    Copy16(d, s);
    for (uint32_t i = 16; i < length; i += 16) Copy16(d + i, s + i);
  }
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// The `width`-bit code at bit `bits` of the input; the 8 bytes from its first byte on
// must lie inside the input.
inline int CodeAt(const uint8_t* input, int64_t bits, int width) {
  return int((LoadBigEndian64(input + (bits >> 3)) << (bits & 7)) >> (64 - width));
}

// What stopped a code stream, and at which code.
enum class TLzwFault { None, TableFull, NotAByte, UnknownCode };

struct TTiffDecodeState {
  std::vector<uint8_t> buffer;
  int64_t rowStart = 0;  // first byte not yet handed out
  int64_t at = 0;        // write position; the previous string ends here
  int64_t clearAt = 0;   // where the output since the last clear code starts
  const uint8_t* input = nullptr;
  int64_t inputLength = 0;
  int64_t bitPos = 0;  // next code's first bit, most significant bit of byte 0 first
  int codeWidth = 9;
  int nextCode = kFirstFree;
  int widthLimit = 511;  // the next code at which the width grows (early change)
  bool haveOld = false;  // a code decoded since the last clear
  uint32_t oldLength = 0;
  uint32_t oldHead = 0;
  bool error = false;
  TLzwFault fault = TLzwFault::None;
  int faultCode = 0;
  int faultNext = 0;  // the next free code when it failed
  bool ended = false;  // end-of-information met, or the input ran out
  // Per code: the packed word (first three bytes, then the length; the clear and end
  // codes look long so that the short path never meets them), and the position and
  // length of its string (position in the low half).
  std::array<uint32_t, kTableSize> packed{};
  std::array<uint64_t, kTableSize> spans{};

  TTiffDecodeState() {
    for (int i = 0; i < 256; ++i) {
      packed[size_t(i)] = PackEntry(uint32_t(i), 1);
      spans[size_t(i)] = uint64_t(1) << 32;
    }
    packed[kClearCode] = packed[kEndCode] = PackEntry(0, 255);
    buffer.assign(size_t(kSlack), 0);
  }

  static uint64_t Span(int64_t pos, uint32_t length) { return uint64_t(length) << 32 | uint32_t(pos); }

  // Room for the row being decoded plus the longest string past it.
  void Reserve(int64_t rowEnd) {
    const int64_t needed = rowEnd + kSlack;
    if (int64_t(buffer.size()) < needed) buffer.resize(size_t(std::max<int64_t>(needed, int64_t(buffer.size()) * 2)), 0);
  }

  // Drops output no later string can refer to and no row still needs, moving the rest
  // down; the live table entries move with it.
  void Compact() {
    const int64_t floor = std::min(rowStart, clearAt);
    if (floor < kCompactFrom / 2) return;
    std::memmove(buffer.data(), buffer.data() + floor, size_t(at - floor));
    for (int c = kFirstFree; c < nextCode; ++c) spans[size_t(c)] -= uint32_t(floor);
    rowStart -= floor;
    at -= floor;
    clearAt -= floor;
  }

  // The next code, or the end code when no whole code is left in the input.
  int ReadCodeSlow(int64_t& bits, int width) const {
    if (bits + width > inputLength * 8) return kEndCode;
    if (bits <= (inputLength - 8) * 8) {
      const int code = CodeAt(input, bits, width);
      bits += width;
      return code;
    }
    int code = 0;
    for (int i = 0; i < width; ++i, ++bits)
      code = (code << 1) | ((input[bits >> 3] >> (7 - (bits & 7))) & 1);
    return code;
  }

  // Decodes until the history holds the row at rowStart. The state lives in locals for
  // the loop: the output bytes could alias any member, which would keep every member in
  // memory.
  void DecodeRow(int64_t rowLength) {
    const int64_t rowEnd = rowStart + rowLength;
    Reserve(rowEnd);
    uint8_t* const out = buffer.data();
    uint32_t* const words = packed.data();
    uint64_t* const where = spans.data();
    const uint8_t* const in = input;
    const int64_t fastBits = (inputLength - 8) * 8;  // codes before this bit load 8 bytes at once
    int64_t w = at, bits = bitPos;
    uint32_t prevLength = oldLength, prevHead = oldHead;
    int width = codeWidth, next = nextCode, limit = widthLimit;
    bool old = haveOld, failed = error, done = ended;
    auto fail = [&](TLzwFault why, int code) {
      failed = true;
      fault = why;
      faultCode = code;
      faultNext = next;
    };

    // Adds the previous string plus `first`, the first byte of the string just written
    // at w; grows the code width one code early. False when the table is full and no
    // clear code came.
    auto addEntry = [&](uint8_t first) -> bool {
      words[next] = PackEntry(ExtendHead(prevHead, prevLength, first), prevLength + 1);
      where[next] = Span(w - prevLength, prevLength + 1);
      if (++next < limit) return true;
      if (limit == kTableSize) return false;
      ++width;
      limit = width == 12 ? kTableSize : limit * 2 + 1;
      return true;
    };
    // Writes the string of a code in the table, the clear and end codes excepted.
    auto putKnown = [&](int code) {
      const uint32_t word = words[code];
      uint32_t length = word >> 24;
      if (length <= kShortString) {
        Store4(out + w, word);  // the fourth byte is overwritten by what follows
      } else {
        const uint64_t span = where[code];
        length = uint32_t(span >> 32);
        CopyString(out + w, out + uint32_t(span), length);
      }
      const bool ok = addEntry(uint8_t(word));
      prevLength = length;
      prevHead = word & 0xFFFFFF;
      w += length;
      return ok;
    };

    while (w < rowEnd && !done && !failed) {
      // The common case in a tight loop: a known short string after another string.
      // Every code takes at most 12 bits and writes at least one byte, so stopping at
      // wStop keeps the 8-byte loads inside the input.
      if (old && bits <= fastBits) {
        const int64_t wStop = std::min(rowEnd, w + (fastBits - bits) / 12 + 1);
        while (w < wStop) {
          const int code = CodeAt(in, bits, width);
          if (code >= next) break;
          const uint32_t word = words[code];
          if ((word >> 24) > kShortString) break;
          bits += width;
          Store4(out + w, word);
          w += 1;  // the new entry's string starts one byte into this one
          words[next] = PackEntry(ExtendHead(prevHead, prevLength, uint8_t(word)), prevLength + 1);
          where[next] = Span(w - 1 - prevLength, prevLength + 1);
          prevLength = word >> 24;
          prevHead = word & 0xFFFFFF;
          w += prevLength - 1;
          if (++next >= limit) {
            if (limit == kTableSize) {
              fail(TLzwFault::TableFull, code);  // and no clear code came
              break;
            }
            ++width;
            limit = width == 12 ? kTableSize : limit * 2 + 1;
          }
        }
        if (w >= rowEnd || failed) break;
      }
      const int code = ReadCodeSlow(bits, width);
      if (code == kEndCode) {
        done = true;
      } else if (code == kClearCode) {
        next = kFirstFree;
        width = 9;
        limit = 511;
        old = false;
        clearAt = w;
      } else if (!old) {
        // The first code after a clear, or of a stream that does not open with one: only
        // single bytes can follow.
        if (code >= kClearCode) {
          fail(TLzwFault::NotAByte, code);
        } else {
          out[w] = uint8_t(code);
          prevLength = 1;
          prevHead = uint32_t(code);
          ++w;
          old = true;
        }
      } else if (code < next) {
        if (!putKnown(code)) fail(TLzwFault::TableFull, code);
      } else if (code == next) {
        // The string being defined: the previous string and its own first byte.
        const uint8_t first = uint8_t(prevHead);
        const uint32_t head = ExtendHead(prevHead, prevLength, first);
        if (prevLength < kShortString) {
          Store4(out + w, head);
        } else {
          CopyString(out + w, out + (w - prevLength), prevLength);
          out[w + prevLength] = first;
        }
        if (!addEntry(first)) fail(TLzwFault::TableFull, code);
        prevLength += 1;
        prevHead = head;
        w += prevLength;
      } else {
        fail(TLzwFault::UnknownCode, code);
      }
    }
    // Bytes the data could not deliver are zero.
    if (w < rowEnd && !failed) {
      std::memset(out + w, 0, size_t(rowEnd - w));
      w = rowEnd;
    }
    at = w;
    bitPos = bits;
    oldLength = prevLength;
    oldHead = prevHead;
    codeWidth = width;
    nextCode = next;
    widthLimit = limit;
    haveOld = old;
    error = failed;
    ended = done;
  }

  // The next row, or null on a corrupt code stream.
  uint8_t* NextRow(int rowLength) {
    if (at > kCompactFrom) Compact();
    DecodeRow(rowLength);
    if (error) return nullptr;
    uint8_t* row = buffer.data() + rowStart;
    rowStart += rowLength;
    return row;
  }
};

// ---------------------------------------------------------------------------------------
// Encoder

struct TTiffEncodeState {
  TIEStream* stream = nullptr;
  TLzwStringHash table;
  int width = 9;
  int largestCode = 511;
  int nextCode = kFirstFree;
  bool clearPending = false;
  int pending = -1;  // no string yet
  uint32_t acc = 0;
  int bits = 0;
  uint8_t out[256];
  int outCount = 0;

  void Put(uint8_t byte) {
    out[outCount++] = byte;
    if (outCount == 254) Flush();
  }
  void Flush() {
    if (outCount > 0 && stream) stream->Write(out, outCount);
    outCount = 0;
  }

  void Emit(int code) {
    acc = (bits > 0 ? acc & ~(0xFFFFFFFFu >> bits) : 0) | (uint32_t(code) << (32 - width - bits));
    bits += width;
    while (bits >= 8) {
      Put(uint8_t(acc >> 24));
      acc <<= 8;
      bits -= 8;
    }
    if (nextCode >= largestCode || clearPending) {
      if (clearPending) {
        width = 9;
        largestCode = 511;
        clearPending = false;
      } else {
        ++width;
        largestCode = width == 12 ? 4095 : (1 << width) - 1;
      }
    }
    if (code == kEndCode) {
      if (bits > 0) Put(uint8_t(acc >> 24));
      bits = 0;
      acc = 0;
      Flush();
    }
  }

  void Add(int c) {
    if (pending < 0) {
      pending = c;
      return;
    }
    int slot = 0;
    const int code = table.Find(pending, c, &slot);
    if (code >= 0) {
      pending = code;
      return;
    }
    Emit(pending);
    if (nextCode < 4094) {
      table.Store(slot, pending, c, nextCode++);
    } else {
      // The decoder's table must never pass 4093, so start over.
      table.Clear();
      nextCode = kFirstFree;
      clearPending = true;
      Emit(kClearCode);
    }
    pending = c;
  }

  void Finish() {
    if (pending >= 0) Emit(pending);
    Emit(kEndCode);
  }
};

}  // namespace

uint8_t* TiffLzwDecoder(const uint8_t* input, int64_t inputLength, int rowLength, void** state) {
  if (state == nullptr) return nullptr;
  auto* s = static_cast<TTiffDecodeState*>(*state);
  if (input == nullptr) {
    delete s;
    *state = nullptr;
    return nullptr;
  }
  if (rowLength <= 0) return nullptr;
  if (s == nullptr) {
    s = new TTiffDecodeState();
    s->input = input;
    s->inputLength = inputLength > 0 ? inputLength : 0;
    *state = s;
  }
  if (s->error) return nullptr;
  return s->NextRow(rowLength);
}

std::string TiffLzwDecoderFailure(const void* state) {
  const auto* s = static_cast<const TTiffDecodeState*>(state);
  if (s == nullptr) return std::string();
  const std::string code = std::to_string(s->faultCode);
  switch (s->fault) {
    case TLzwFault::None:
      return std::string();
    case TLzwFault::TableFull:
      return "LZW table full at code " + code + " and no clear code came";
    case TLzwFault::NotAByte:
      return "LZW code " + code + " after a clear code is not a byte";
    case TLzwFault::UnknownCode:
      return "LZW code " + code + " before the table holds it (next code " +
             std::to_string(s->faultNext) + ")";
  }
  return std::string();
}

void TiffLzwEncoder(const uint8_t* input, int64_t inputLength, TIEStream* stream, void** state) {
  if (state == nullptr) return;
  auto* s = static_cast<TTiffEncodeState*>(*state);
  if (input == nullptr) {
    if (s) {
      if (stream) s->stream = stream;
      s->Finish();
      delete s;
      *state = nullptr;
    }
    return;
  }
  if (s == nullptr) {
    s = new TTiffEncodeState();
    *state = s;
    s->stream = stream;
    s->Emit(kClearCode);
  }
  if (stream) s->stream = stream;
  for (int64_t i = 0; i < inputLength; ++i) s->Add(input[i]);
}

}  // namespace velmora
