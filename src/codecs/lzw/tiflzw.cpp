#include "codecs/lzw/tiflzw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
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

// Every string is its prefix code plus one byte, so a table entry needs no storage of
// its own: strings are written back to front straight into the output buffer. One entry
// is one 8-byte record so a code costs a single cache line.
struct TLzwEntry {
  uint16_t prefix;
  uint16_t length;
  uint8_t last;
  uint8_t first;
  uint16_t unused;
};

struct TTiffDecodeState {
  std::vector<uint8_t> buffer;
  int64_t pending = 0;
  const uint8_t* input = nullptr;
  int64_t inputLength = 0;
  int64_t inputPos = 0;  // next byte to load into the bit window
  uint64_t window = 0;   // unread bits, most significant first
  int windowBits = 0;
  int codeWidth = 9;
  int oldCode = -1;
  int nextCode = kFirstFree;
  bool error = false;
  bool ended = false;  // end-of-information met, or the input ran out
  std::array<TLzwEntry, kTableSize> table{};

  TTiffDecodeState() {
    for (int i = 0; i < 256; ++i) table[size_t(i)] = {0, 1, uint8_t(i), uint8_t(i), 0};
  }

  void EnsureCapacity(int rowLength) {
    // Room for one row plus the longest string that can overshoot it.
    const int64_t needed = int64_t(rowLength) + kTableSize;
    if (int64_t(buffer.size()) < needed) buffer.resize(size_t(needed), 0);
  }

  // Decodes until the buffer holds a row. The state lives in locals for the loop: the
  // output bytes could alias any member, which would keep every member in memory.
  void DecodeRow(int rowLength) {
    int64_t at = 0;
    if (pending > rowLength) {
      std::memmove(buffer.data(), buffer.data() + rowLength, size_t(pending - rowLength));
      at = pending - rowLength;
    }
    uint8_t* const out = buffer.data();
    TLzwEntry* const t = table.data();
    const uint8_t* const in = input;
    const int64_t inLength = inputLength;
    int64_t inPos = inputPos;
    uint64_t bitWindow = window;
    int bits = windowBits;
    int width = codeWidth;
    int next = nextCode;
    int old = oldCode;
    bool failed = error, done = ended;

    // Most significant bit first; a code not wholly inside the input ends the data.
    auto readCode = [&]() -> int {
      if (bits < width) {
        if (inPos + 4 <= inLength) {
          const uint8_t* q = in + inPos;
          const uint32_t word = uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
          bitWindow |= uint64_t(word) << (32 - bits);
          bits += 32;
          inPos += 4;
        } else {
          while (bits <= 56 && inPos < inLength) {
            bitWindow |= uint64_t(in[inPos++]) << (56 - bits);
            bits += 8;
          }
          if (bits < width) {
            done = true;
            return kEndCode;
          }
        }
      }
      const int code = int(bitWindow >> (64 - width));
      bitWindow <<= width;
      bits -= width;
      return code;
    };
    // Writes a string back to front at `at`.
    auto append = [&](int code) {
      const int n = t[code].length;
      uint8_t* o = out + at;
      for (int i = n - 1; i > 0; --i) {
        o[i] = t[code].last;
        code = t[code].prefix;
      }
      o[0] = uint8_t(code);
      at += n;
    };
    // New entry: the string of `old` followed by `byte`. False when the table is full.
    auto addEntry = [&](uint8_t byte) -> bool {
      TLzwEntry& e = t[next];
      const TLzwEntry& o = t[old];
      e.prefix = uint16_t(old);
      e.last = byte;
      e.first = o.first;
      e.length = uint16_t(o.length + 1);
      ++next;
      // Early change: the width grows one code before the power of two.
      if (next >= 511) {
        if (next == 511) width = 10;
        else if (next == 1023) width = 11;
        else if (next == 2047) width = 12;
        else if (next > kTableSize - 1) return false;
      }
      return true;
    };

    while (at < rowLength && !done && !failed) {
      int code = readCode();
      if (code < 256 && old >= 0) {
        // A single byte: the most common code in photographs.
        out[at++] = uint8_t(code);
        failed = !addEntry(uint8_t(code));
        old = code;
      } else if (code >= kFirstFree && code < next) {
        append(code);
        failed = !addEntry(t[code].first);
        old = code;
      } else if (code == kEndCode) {
        done = true;
      } else if (code == kClearCode) {
        next = kFirstFree;
        width = 9;
        code = readCode();
        if (code == kEndCode) {
          done = true;
        } else if (code >= kClearCode) {  // only single bytes follow a clear code
          failed = true;
        } else {
          out[at++] = uint8_t(code);
          old = code;
        }
      } else if (old < 0) {
        // A code stream that does not open with a clear code starts as after one.
        if (code >= kFirstFree) {
          failed = true;
        } else {
          out[at++] = uint8_t(code);
          old = code;
        }
      } else if (code == next) {
        if (addEntry(t[old].first)) {
          append(next - 1);
          old = code;
        } else {
          failed = true;
        }
      } else {
        failed = true;
      }
    }
    pending = at;
    inputPos = inPos;
    window = bitWindow;
    windowBits = bits;
    codeWidth = width;
    nextCode = next;
    oldCode = old;
    error = failed;
    ended = done;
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
  s->EnsureCapacity(rowLength);
  s->DecodeRow(rowLength);
  return s->error ? nullptr : s->buffer.data();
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
