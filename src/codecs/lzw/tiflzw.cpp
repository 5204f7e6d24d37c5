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
// its own: strings are written back to front straight into the output buffer.
struct TTiffDecodeState {
  std::vector<uint8_t> buffer;
  int64_t pending = 0;
  const uint8_t* input = nullptr;
  int64_t inputLength = 0;
  uint64_t bitPos = 0;
  int codeWidth = 9;
  int oldCode = -1;
  int nextCode = kFirstFree;
  bool error = false;
  bool ended = false;  // end-of-information met, or the input ran out
  std::array<uint16_t, kTableSize> prefix{};
  std::array<uint16_t, kTableSize> length{};
  std::array<uint8_t, kTableSize> last{};
  std::array<uint8_t, kTableSize> first{};

  TTiffDecodeState() {
    for (int i = 0; i < 256; ++i) {
      length[size_t(i)] = 1;
      last[size_t(i)] = first[size_t(i)] = uint8_t(i);
    }
  }

  void EnsureCapacity(int rowLength) {
    // Room for one row plus the longest string that can overshoot it.
    const int64_t needed = int64_t(rowLength) + kTableSize;
    int64_t wanted = std::max<int64_t>(needed, int64_t(rowLength) * 50);
    if (wanted > (int64_t(64) << 20)) wanted = needed;
    if (int64_t(buffer.size()) < wanted) buffer.resize(size_t(wanted), 0);
  }

  void ResetTable() {
    nextCode = kFirstFree;
    codeWidth = 9;
  }

  // Most significant bit first; a code not wholly inside the input ends the data.
  int ReadCode() {
    if (bitPos + uint64_t(codeWidth) > uint64_t(inputLength) * 8) {
      ended = true;
      return kEndCode;
    }
    const uint64_t byteIndex = bitPos >> 3;
    uint32_t window = 0;
    for (int i = 0; i < 4; ++i) {
      window <<= 8;
      if (byteIndex + uint64_t(i) < uint64_t(inputLength)) window |= input[byteIndex + uint64_t(i)];
    }
    window <<= (bitPos & 7);
    bitPos += uint64_t(codeWidth);
    return int(window >> (32 - codeWidth));
  }

  uint8_t FirstByte(int code) const { return first[size_t(code)]; }

  void Append(int code) {
    if (code >= nextCode) {
      error = true;
      return;
    }
    const int n = length[size_t(code)];
    uint8_t* out = buffer.data() + pending;
    for (int i = n - 1; i > 0; --i) {
      out[i] = last[size_t(code)];
      code = prefix[size_t(code)];
    }
    out[0] = uint8_t(code);
    pending += n;
  }

  // New entry: the string of oldCode followed by the first byte of `code`'s string.
  void AddEntry(int code) {
    if (oldCode >= nextCode || code >= nextCode) {
      error = true;
      return;
    }
    const size_t e = size_t(nextCode);
    prefix[e] = uint16_t(oldCode);
    last[e] = FirstByte(code);
    first[e] = FirstByte(oldCode);
    length[e] = uint16_t(length[size_t(oldCode)] + 1);
    ++nextCode;
    // Early change: the width grows one code before the power of two.
    if (nextCode == 511) codeWidth = 10;
    else if (nextCode == 1023) codeWidth = 11;
    else if (nextCode == 2047) codeWidth = 12;
    else if (nextCode > kTableSize - 1) error = true;
  }

  void DecodeRow(int rowLength) {
    if (pending > rowLength) {
      std::memmove(buffer.data(), buffer.data() + rowLength, size_t(pending - rowLength));
      pending -= rowLength;
    } else {
      pending = 0;
    }
    while (pending < rowLength && !ended && !error) {
      int code = ReadCode();
      if (code == kEndCode) {
        ended = true;
      } else if (code == kClearCode) {
        ResetTable();
        code = ReadCode();
        if (code == kEndCode) {
          ended = true;
          break;
        }
        Append(code);
        oldCode = code;
      } else if (oldCode < 0) {
        // A code stream that does not open with a clear code starts as after one.
        Append(code);
        oldCode = code;
      } else if (code < nextCode) {
        Append(code);
        AddEntry(code);
        oldCode = code;
      } else if (code == nextCode) {
        AddEntry(oldCode);
        Append(nextCode - 1);
        oldCode = code;
      } else {
        error = true;
      }
    }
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
