#include "codecs/ccitt/tifccitt.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imageio/iestream.h"

namespace velmora {
namespace {

// ---- code tables (ITU-T T.4) ------------------------------------------------------------

struct CodeText {
  const char* bits;
  int run;
};

// Terminating codes, runs 0..63.
constexpr CodeText kWhiteTerminating[64] = {
    {"00110101", 0},  {"000111", 1},    {"0111", 2},      {"1000", 3},      {"1011", 4},
    {"1100", 5},      {"1110", 6},      {"1111", 7},      {"10011", 8},     {"10100", 9},
    {"00111", 10},    {"01000", 11},    {"001000", 12},   {"000011", 13},   {"110100", 14},
    {"110101", 15},   {"101010", 16},   {"101011", 17},   {"0100111", 18},  {"0001100", 19},
    {"0001000", 20},  {"0010111", 21},  {"0000011", 22},  {"0000100", 23},  {"0101000", 24},
    {"0101011", 25},  {"0010011", 26},  {"0100100", 27},  {"0011000", 28},  {"00000010", 29},
    {"00000011", 30}, {"00011010", 31}, {"00011011", 32}, {"00010010", 33}, {"00010011", 34},
    {"00010100", 35}, {"00010101", 36}, {"00010110", 37}, {"00010111", 38}, {"00101000", 39},
    {"00101001", 40}, {"00101010", 41}, {"00101011", 42}, {"00101100", 43}, {"00101101", 44},
    {"00000100", 45}, {"00000101", 46}, {"00001010", 47}, {"00001011", 48}, {"01010010", 49},
    {"01010011", 50}, {"01010100", 51}, {"01010101", 52}, {"00100100", 53}, {"00100101", 54},
    {"01011000", 55}, {"01011001", 56}, {"01011010", 57}, {"01011011", 58}, {"01001010", 59},
    {"01001011", 60}, {"00110010", 61}, {"00110011", 62}, {"00110100", 63},
};

constexpr CodeText kBlackTerminating[64] = {
    {"0000110111", 0},   {"010", 1},          {"11", 2},           {"10", 3},
    {"011", 4},          {"0011", 5},         {"0010", 6},         {"00011", 7},
    {"000101", 8},       {"000100", 9},       {"0000100", 10},     {"0000101", 11},
    {"0000111", 12},     {"00000100", 13},    {"00000111", 14},    {"000011000", 15},
    {"0000010111", 16},  {"0000011000", 17},  {"0000001000", 18},  {"00001100111", 19},
    {"00001101000", 20}, {"00001101100", 21}, {"00000110111", 22}, {"00000101000", 23},
    {"00000010111", 24}, {"00000011000", 25}, {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
};

// Make-up codes, runs 64..1728 in steps of 64.
constexpr CodeText kWhiteMakeUp[27] = {
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr CodeText kBlackMakeUp[27] = {
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},
    {"000001011011", 256},  {"000000110011", 320},  {"000000110100", 384},
    {"000000110101", 448},  {"0000001101100", 512}, {"0000001101101", 576},
    {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960},
    {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344},
    {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Extended make-up codes shared by both colours, runs 1792..2560.
constexpr CodeText kExtendedMakeUp[13] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Two-dimensional mode codes. The zero-led codes (extensions, EOL) are told apart by
// counting zeros, so only the codes up to 7 bits go through the lookup.
enum class Mode : uint8_t { None, Pass, Horizontal, Vertical, Extension };
struct ModeText {
  const char* bits;
  Mode mode;
  int offset;  // vertical: a1 - b1
};
constexpr ModeText kModes[] = {
    {"0001", Mode::Pass, 0},        {"001", Mode::Horizontal, 0},  {"0000010", Mode::Vertical, -3},
    {"000010", Mode::Vertical, -2}, {"010", Mode::Vertical, -1},   {"1", Mode::Vertical, 0},
    {"011", Mode::Vertical, 1},     {"000011", Mode::Vertical, 2}, {"0000011", Mode::Vertical, 3},
    {"0000001", Mode::Extension, 0},
};

constexpr int kEolBits = 12;  // 000000000001
constexpr int kLookupBits = 13;  // longest run code
constexpr int kModeLookupBits = 7;

uint32_t ParseBits(const char* text, int* length) {
  uint32_t v = 0;
  int n = 0;
  for (; text[n]; ++n) v = (v << 1) | uint32_t(text[n] == '1');
  *length = n;
  return v;
}

struct RunEntry {
  int16_t run = 0;
  uint8_t length = 0;  // 0: no code starts with these bits
};

struct CodeWord {
  uint16_t code = 0;
  uint8_t length = 0;
};

struct ModeEntry {
  Mode mode = Mode::None;
  int8_t offset = 0;
  uint8_t length = 0;
};

// Lookup tables indexed by the next bits, built once from the code texts above.
struct Tables {
  std::array<std::array<RunEntry, 1 << kLookupBits>, 2> runs;  // [black]
  // Encoder side: [black][0..63 terminating, 64..90 make-up 64..1728, 91..103 extended].
  std::array<std::array<CodeWord, 104>, 2> words;
  std::array<ModeEntry, 1 << kModeLookupBits> modes;
  std::array<uint8_t, 256> reverse;

  Tables() {
    for (int black = 0; black < 2; ++black) {
      const CodeText* term = black ? kBlackTerminating : kWhiteTerminating;
      const CodeText* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
      for (int i = 0; i < 64; ++i) Add(black, term[i], i);
      for (int i = 0; i < 27; ++i) Add(black, makeUp[i], 64 + i);
      for (int i = 0; i < 13; ++i) Add(black, kExtendedMakeUp[i], 91 + i);
    }
    for (const ModeText& m : kModes) {
      int length = 0;
      uint32_t code = ParseBits(m.bits, &length);
      int shift = kModeLookupBits - length;
      for (uint32_t tail = 0; tail < (1u << shift); ++tail)
        modes[(code << shift) | tail] = ModeEntry{m.mode, int8_t(m.offset), uint8_t(length)};
    }
    for (int b = 0; b < 256; ++b) {
      int r = 0;
      for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r |= 0x80 >> i;
      reverse[size_t(b)] = uint8_t(r);
    }
  }

  void Add(int black, const CodeText& c, int slot) {
    int length = 0;
    uint32_t code = ParseBits(c.bits, &length);
    words[size_t(black)][size_t(slot)] = CodeWord{uint16_t(code), uint8_t(length)};
    int shift = kLookupBits - length;
    for (uint32_t tail = 0; tail < (1u << shift); ++tail)
      runs[size_t(black)][(code << shift) | tail] = RunEntry{int16_t(c.run), uint8_t(length)};
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

// ---- bit access -------------------------------------------------------------------------

// Reads the coded data; bits past the end read as zero and the next unread bit is always
// the most significant bit of the window.
class BitSource {
 public:
  BitSource(const uint8_t* data, int64_t length, int fillOrder)
      : data_(data), length_(length > 0 && data ? length : 0), lsbFirst_(fillOrder == kFillLsbFirst) {}

  int64_t TotalBits() const { return length_ * 8; }

  // The 64 bits from byte `byte` on, zero past the end.
  uint64_t Load64(int64_t byte) const {
    if (!lsbFirst_ && byte >= 0 && byte + 8 <= length_) {
      uint64_t w;
      std::memcpy(&w, data_ + byte, 8);
      return __builtin_bswap64(w);
    }
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | (byte + i >= 0 && byte + i < length_ ? Byte(byte + i) : 0);
    return v;
  }

  // The 32 bits from bit `pos` on, zero past the end.
  uint32_t Peek32(int64_t pos) const { return uint32_t((Load64(pos >> 3) << (pos & 7)) >> 32); }

  int Bit(int64_t pos) const { return pos < TotalBits() ? int(Peek32(pos) >> 31) : 0; }

  // Zero bits from pos up to the next one bit or the end of the data.
  int64_t CountZeros(int64_t pos) const {
    int64_t start = pos;
    const int64_t total = TotalBits();
    while (pos < total) {
      uint32_t w = Peek32(pos);
      if (w) return std::min(pos + __builtin_clz(w), total) - start;
      pos += 32;
    }
    return total - start;
  }

 private:
  uint8_t Byte(int64_t i) const { return lsbFirst_ ? T().reverse[data_[i]] : data_[i]; }

  const uint8_t* data_;
  int64_t length_;
  bool lsbFirst_;
};

// ---- row helpers ------------------------------------------------------------------------

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return __builtin_bswap64(w);
}

// First x >= from whose bit equals `bit`, or width when there is none. Whole 64-bit
// words are tested at once; the leading-zero count finds the pixel inside one.
int64_t FindBit(const uint8_t* line, int64_t from, int64_t width, int bit) {
  if (from >= width) return width;
  if (from < 0) from = 0;
  const uint64_t flip = bit ? 0 : ~uint64_t(0);
  const int64_t bytes = (width + 7) >> 3;
  int64_t i = from >> 3;
  uint64_t mask = ~uint64_t(0) >> (from & 7);  // the pixels before `from` do not count
  while (i + 8 <= bytes) {
    const uint64_t w = (LoadBigEndian64(line + i) ^ flip) & mask;
    if (w) return std::min<int64_t>((i << 3) + __builtin_clzll(w), width);
    i += 8;
    mask = ~uint64_t(0);
  }
  uint8_t byteMask = uint8_t(mask >> 56);
  for (; i < bytes; ++i, byteMask = 0xFF) {
    const uint8_t b = uint8_t((line[i] ^ uint8_t(flip)) & byteMask);
    if (b) return std::min<int64_t>((i << 3) + (__builtin_clz(uint32_t(b)) - 24), width);
  }
  return width;
}

// Clears bits [from, to) (paints black in the decoder's convention).
// Runs of text are short: the whole bytes between the ends are cleared a word at a time
// here rather than through a call.
inline void ClearBits(uint8_t* row, int64_t from, int64_t to) {
  if (from < 0) from = 0;
  if (to <= from) return;
  int64_t first = from >> 3, last = (to - 1) >> 3;
  uint8_t headMask = uint8_t(0xFF >> (from & 7));
  uint8_t tailMask = uint8_t(0xFF << (7 - ((to - 1) & 7)));
  if (first == last) {
    row[first] &= uint8_t(~(headMask & tailMask));
    return;
  }
  row[first] &= uint8_t(~headMask);
  row[last] &= uint8_t(~tailMask);
  int64_t i = first + 1;
  if (last - i > 64) {
    std::memset(row + i, 0, size_t(last - i));
    return;
  }
  const uint64_t zero = 0;
  for (; i + 8 <= last; i += 8) std::memcpy(row + i, &zero, 8);
  for (; i < last; ++i) row[i] = 0;
}

inline void StoreBigEndian64(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Paints a whole row from its changing elements: white from pixel 0, the colour flipping
// at every change; after an odd number of changes the last black run ends at blackEnd.
// Bits gather in a word written out eight bytes at a time, so a run costs a few shifts
// instead of a read-modify-write of its bytes. Pixels past the width are white.
void PaintChanges(uint8_t* row, int width, const int32_t* changes, size_t count, int64_t blackEnd) {
  const int64_t rowBits = int64_t((width + 7) / 8) * 8;
  uint8_t* out = row;
  uint64_t acc = 0;
  int bits = 0;  // bits gathered in acc, from its top
  auto put = [&](int64_t length, bool white) {
    while (length > 0) {
      const int room = 64 - bits;
      if (length < room) {
        if (white) acc |= ((uint64_t(1) << length) - 1) << (room - length);
        bits += int(length);
        return;
      }
      if (white) acc |= room == 64 ? ~uint64_t(0) : (uint64_t(1) << room) - 1;
      StoreBigEndian64(out, acc);
      out += 8;
      acc = 0;
      bits = 0;
      length -= room;
      if (length >= 64) {
        const int64_t words = length / 64;
        std::memset(out, white ? 0xFF : 0x00, size_t(words) * 8);
        out += words * 8;
        length -= words * 64;
      }
    }
  };
  int64_t x = 0;
  for (size_t i = 0; i < count; ++i) {
    const int64_t c = std::clamp<int64_t>(changes[i], x, width);
    put(c - x, (i & 1) == 0);
    x = c;
  }
  if (count & 1) {
    const int64_t end = std::clamp<int64_t>(blackEnd, x, width);
    put(end - x, false);
    x = end;
  }
  put(rowBits - x, true);
  for (int i = 0; i < bits; i += 8) *out++ = uint8_t(acc >> (56 - i));
}

// The changes a row's pixels really show, from the changes its codes recorded: changes at
// the width or beyond are no pixels, two at one place cancel (a run of no pixels), and an
// open black run ends at blackEnd.
void PixelChanges(std::vector<int32_t>& changes, int width, int64_t blackEnd) {
  size_t n = 0;
  int64_t x = 0;
  auto flip = [&](int64_t c) {
    if (c >= width) return;
    if (n > 0 && changes[n - 1] == c) {
      --n;
    } else if (n < changes.size()) {
      changes[n++] = int32_t(c);
    } else {
      changes.push_back(int32_t(c));  // the end of an open black run: one past the recorded ones
      ++n;
    }
  };
  const size_t recorded = changes.size();
  for (size_t i = 0; i < recorded; ++i) {
    x = std::clamp<int64_t>(changes[i], x, width);
    flip(x);
  }
  if (recorded & 1) flip(std::clamp<int64_t>(blackEnd, x, width));
  changes.resize(n);
}

// ---- decoding ---------------------------------------------------------------------------

constexpr int kWhite = 1;  // decoder convention

// A code of 8 or more leading zeros is no run code: an EOL (11+ zeros and a one) or fill.
inline bool ZeroLed(uint32_t window) { return (window >> 24) == 0; }

// Decodes runs into `row` from pixel 0 until the row is complete. Leading EOLs are
// skipped; an EOL after the first run ends the row and is consumed. The runs only record
// their changes; the whole row is painted from them at the end. `changes` ends as the
// changes of the row's pixels.
int64_t DecodeRuns1D(uint8_t* row, const BitSource& src, int width, int64_t pos, std::vector<int32_t>& changes) {
  const Tables& t = T();
  const int64_t total = src.TotalBits();
  int64_t a = 0, blackEnd = 0;
  int black = 0;
  bool makeUpPending = false, decodedAny = false;
  changes.clear();
  while ((a < width || makeUpPending) && pos < total) {
    uint32_t w = src.Peek32(pos);
    if (ZeroLed(w)) {
      int64_t zeros = src.CountZeros(pos);
      if (zeros >= 11 && pos + zeros < total) {
        pos += zeros + 1;
        if (!decodedAny) continue;
        if (black) blackEnd = width;
        break;
      }
      pos += zeros;  // fill
      continue;
    }
    const RunEntry& e = t.runs[size_t(black)][w >> (32 - kLookupBits)];
    if (!e.length) {
      ++pos;
      continue;
    }
    pos += e.length;
    decodedAny = true;
    a = std::min<int64_t>(a + e.run, int64_t(width) + 2560);
    if (black) blackEnd = a;
    if (e.run < 64) {
      changes.push_back(int32_t(std::min<int64_t>(a, width)));
      black ^= 1;
      makeUpPending = false;
    } else {
      makeUpPending = true;
    }
  }
  PaintChanges(row, width, changes.data(), changes.size(), blackEnd);
  PixelChanges(changes, width, blackEnd);
  return std::min(pos, total);
}

// The changes of rows decoded on their own (no reference line to keep them for).
std::vector<int32_t>& ScratchChanges() {
  thread_local std::vector<int32_t> changes;
  return changes;
}

// One run (make-up codes and a terminating code) for horizontal mode; -1 when the bits
// are no run of that colour (they are left unread).
int64_t DecodeOneRun(const BitSource& src, int black, int64_t& pos) {
  const Tables& t = T();
  const int64_t total = src.TotalBits();
  int64_t run = 0;
  while (pos < total) {
    uint32_t w = src.Peek32(pos);
    if (ZeroLed(w)) return -1;
    const RunEntry& e = t.runs[size_t(black)][w >> (32 - kLookupBits)];
    if (!e.length || pos + e.length > total) return -1;
    pos += e.length;
    run += e.run;
    if (e.run < 64) return run;
  }
  return -1;
}

// Uncompressed mode: the count of bits up to and including the next one bit says what
// follows: 1..5 that many pixels ending in one black pixel, 6 five white pixels, 7..11 the
// end of the mode after count - 7 white pixels and a tag bit with the next colour.
void DecodeUncompressed(uint8_t* row, const BitSource& src, int width, int64_t& pos, int64_t& a0,
                        int& black) {
  const int64_t total = src.TotalBits();
  while (pos < total && a0 < width) {
    int64_t zeros = src.CountZeros(pos);
    if (pos + zeros >= total || zeros >= 11) return;  // end of data, or an EOL
    int64_t count = zeros + 1;
    pos += count;
    int64_t start = std::max<int64_t>(a0, 0);
    if (count <= 5) {
      a0 = start + count;
      ClearBits(row, std::min<int64_t>(a0 - 1, width), std::min<int64_t>(a0, width));
    } else if (count == 6) {
      a0 = start + 5;
    } else {
      a0 = start + (count - 7);
      black = src.Bit(pos);
      pos = std::min(pos + 1, total);
      return;
    }
  }
}

}  // namespace

int64_t DecodeHuffmanRow(uint8_t* row, const uint8_t* data, int64_t dataLength, int width,
                         int fillOrder) {
  if (width <= 0) return 0;
  std::memset(row, 0xFF, size_t((width + 7) / 8));
  BitSource src(data, dataLength, fillOrder);
  int64_t pos = DecodeRuns1D(row, src, width, 0, ScratchChanges());
  return std::min((pos + 7) / 8, std::max<int64_t>(dataLength, 0));
}

int64_t DecodeG3Row1D(uint8_t* row, const uint8_t* data, int64_t dataLength, int width,
                      int fillOrder, int64_t bitPosition) {
  if (width <= 0) return bitPosition;
  std::memset(row, 0xFF, size_t((width + 7) / 8));
  BitSource src(data, dataLength, fillOrder);
  if (bitPosition < 0) bitPosition = 0;
  if (bitPosition >= src.TotalBits()) return src.TotalBits();
  return DecodeRuns1D(row, src, width, bitPosition, ScratchChanges());
}

namespace {

constexpr int kSentinels = 3;

// Changing elements of a decoded line (1 = white), ending in the sentinels.
void ChangesOf(const uint8_t* line, int width, std::vector<int32_t>& out) {
  out.clear();
  int64_t x = 0;
  int bit = 0;  // the first change is to black
  while (x < width) {
    x = FindBit(line, x, width, bit);
    if (x >= width) break;
    out.push_back(int32_t(x));
    bit ^= 1;
  }
  for (int i = 0; i < kSentinels; ++i) out.push_back(width);
}

// Where the decoding of a two-dimensional row stands. The steps below share it and are
// all inlined into DecodeRow2D, so its fields live in registers as plain locals would.
struct Row2D {
  uint8_t* row;
  const BitSource& src;
  const std::vector<int32_t>& ref;  // the reference line's changes, sentinels at the end
  std::vector<int32_t>& cur;        // the changes of this row
  int width;
  int64_t total;  // bits of data
  int64_t pos;    // next bit
  int64_t a0 = -1;
  int black = 0;
  bool anyCode = false;
  // Two-dimensional codes only record changes; the row is painted from them at the end.
  // Uncompressed pixels are painted as they come, after what was decoded before them.
  bool deferred = true;
  bool rebuild = false;   // uncompressed pixels: the changes come from the row
  int64_t blackEnd = 0;   // where the last black run reaches so far
  size_t refIndex = 0;    // first reference change right of a0
  // The next 32 bits come from a word kept in a register while the position stays
  // within its first half: the mode table's answer then moves the position by a shift,
  // not by another load.
  int64_t windowByte = -16;
  uint64_t window = 0;
};

#define VELMORA_STEP inline __attribute__((always_inline))

VELMORA_STEP uint32_t Peek(Row2D& d) {
  int64_t shift = d.pos - d.windowByte * 8;
  if (uint64_t(shift) > 32) {
    d.windowByte = d.pos >> 3;
    d.window = d.src.Load64(d.windowByte);
    shift = d.pos & 7;
  }
  return uint32_t((d.window << shift) >> 32);
}

// b1: the first reference change right of a0 that starts the opposite colour.
VELMORA_STEP size_t FindB1(Row2D& d) {
  while (d.ref[d.refIndex] <= d.a0 && d.ref[d.refIndex] < d.width) ++d.refIndex;
  size_t k = d.refIndex;
  if ((k & 1) != size_t(d.black)) ++k;
  return std::min(k, d.ref.size() - 2);
}

// Bits led by seven zeros: an EOL, the end of the data or bits that match no code. False
// when the row ends here.
VELMORA_STEP bool ZeroLedBits(Row2D& d) {
  const int64_t zeros = d.src.CountZeros(d.pos);
  if (zeros >= 11 && d.pos + zeros < d.total) {
    if (d.anyCode) {  // EOL inside a row: the row ends, the EOL stays for the next one
      if (d.black && !d.deferred) ClearBits(d.row, d.a0, d.width);
      d.blackEnd = d.width;
      return false;
    }
    d.pos += zeros + 1;
    const int tag = d.src.Bit(d.pos);
    d.pos = std::min(d.pos + 1, d.total);
    if (tag) {  // the EOL's tag bit announces a one-dimensional row
      d.pos = DecodeRuns1D(d.row, d.src, d.width, d.pos, d.cur);
      d.deferred = false;  // painted, and cur holds the row's changes
      return false;
    }
    return true;
  }
  if (d.pos + zeros >= d.total) {
    d.pos = d.total;
    return false;
  }
  ++d.pos;  // zero-led bits that are no EOL match no code
  return true;
}

VELMORA_STEP void PassMode(Row2D& d) {
  const size_t k = FindB1(d);
  const int64_t b2 = d.ref[k + 1];
  if (d.black && !d.deferred) ClearBits(d.row, d.a0, b2);
  d.a0 = std::max<int64_t>(b2, d.a0 < 0 ? 0 : d.a0);
}

VELMORA_STEP void HorizontalMode(Row2D& d) {
  int64_t p = d.pos;
  const int64_t run1 = DecodeOneRun(d.src, d.black, p);
  if (run1 < 0) return;
  const int64_t run2 = DecodeOneRun(d.src, d.black ^ 1, p);
  if (run2 < 0) return;
  d.pos = p;
  const int64_t start = std::max<int64_t>(d.a0, 0);
  const int64_t end1 = std::min<int64_t>(start + run1, d.width);
  const int64_t end2 = std::min<int64_t>(end1 + run2, d.width);
  if (!d.deferred) {
    if (d.black) ClearBits(d.row, start, end1);
    else ClearBits(d.row, end1, end2);
  }
  d.cur.push_back(int32_t(end1));
  d.cur.push_back(int32_t(end2));
  d.a0 = end2;
}

VELMORA_STEP void VerticalMode(Row2D& d, int offset) {
  const size_t k = FindB1(d);
  const int64_t a1 = std::clamp<int64_t>(d.ref[k] + offset, std::max<int64_t>(d.a0, 0), d.width);
  if (d.black && !d.deferred) ClearBits(d.row, d.a0, a1);
  d.cur.push_back(int32_t(a1));
  d.a0 = a1;
  d.black ^= 1;
}

// Extension 7 (111) switches to uncompressed pixels; other extensions are skipped.
VELMORA_STEP void ExtensionMode(Row2D& d) {
  if (d.pos + 3 > d.total || (d.src.Peek32(d.pos) >> 29) != 7) return;
  d.pos += 3;
  if (d.deferred) {
    PaintChanges(d.row, d.width, d.cur.data(), d.cur.size(), d.a0);
    d.deferred = false;
  }
  // Through locals: the record's fields must not have their addresses taken.
  int64_t pos = d.pos, a0 = d.a0;
  int black = d.black;
  DecodeUncompressed(d.row, d.src, d.width, pos, a0, black);
  d.pos = pos;
  d.a0 = a0;
  d.black = black;
  d.rebuild = true;
}

// Paints what was only recorded, copies the row into the reference line and keeps the
// row's changes for the next row.
VELMORA_STEP void FinishRow(Row2D& d, uint8_t* referenceLine, TCcittDecodeState& st) {
  if (d.deferred && !d.rebuild) PaintChanges(d.row, d.width, d.cur.data(), d.cur.size(), std::max(d.blackEnd, d.a0));
  std::memcpy(referenceLine, d.row, size_t((d.width + 7) / 8));
  if (d.rebuild) {
    ChangesOf(d.row, d.width, st.changes);
  } else {
    for (int i = 0; i < kSentinels; ++i) d.cur.push_back(d.width);
    st.changes.swap(d.cur);
  }
  st.valid = true;
}

#undef VELMORA_STEP

}  // namespace

int64_t DecodeRow2D(uint8_t* row, const uint8_t* data, int64_t dataLength, bool fillBits,
                    int fillOrder, int64_t bitPosition, uint8_t* referenceLine, int width,
                    TCcittDecodeState* state) {
  if (width <= 0) return bitPosition;
  std::memset(row, 0xFF, size_t((width + 7) / 8));
  const BitSource src(data, dataLength, fillOrder);
  const int64_t total = src.TotalBits();
  TCcittDecodeState local;
  TCcittDecodeState& st = state ? *state : local;
  if (!st.valid || st.changes.size() < size_t(kSentinels) || st.changes.back() != width)
    ChangesOf(referenceLine, width, st.changes);
  st.next.clear();
  Row2D d{row, src, st.changes, st.next, width, total, std::clamp<int64_t>(bitPosition, 0, total)};
  const Tables& t = T();
  while (d.a0 < width && d.pos < total) {
    const uint32_t w = Peek(d);
    if ((w >> (32 - kModeLookupBits)) == 0) {
      if (!ZeroLedBits(d)) break;
      continue;
    }
    const ModeEntry& m = t.modes[w >> (32 - kModeLookupBits)];
    if (m.mode == Mode::None) {
      ++d.pos;
      continue;
    }
    if (d.pos + m.length > total) {  // only the zero padding after the data would match
      d.pos = total;
      break;
    }
    d.pos += m.length;
    d.anyCode = true;
    switch (m.mode) {
      case Mode::Pass: PassMode(d); break;
      case Mode::Horizontal: HorizontalMode(d); break;
      case Mode::Vertical: VerticalMode(d, m.offset); break;
      case Mode::Extension: ExtensionMode(d); break;
      case Mode::None: break;
    }
  }
  FinishRow(d, referenceLine, st);
  return std::min(d.pos, total);
}

// ---- encoding ---------------------------------------------------------------------------

namespace {

// Collects codes most significant bit first, starting from the carried partial byte.
class BitSink {
 public:
  BitSink(int pendingBits, uint8_t pendingByte, size_t reserve) {
    buf_.reserve(reserve);
    acc_ = pendingBits > 0 ? uint64_t(pendingByte >> (8 - pendingBits)) : 0;
    bits_ = pendingBits > 0 ? pendingBits : 0;
  }

  void Put(uint32_t code, int length) {
    acc_ = (acc_ << length) | (code & ((1u << length) - 1));
    bits_ += length;
    while (bits_ >= 8) {
      bits_ -= 8;
      buf_.push_back(uint8_t(acc_ >> bits_));
    }
  }

  void PadToByte() {
    if (bits_ > 0) Put(0, 8 - bits_);
  }

  // Writes the whole bytes and returns the partial one in (pendingBits, pendingByte).
  void Flush(TIEStream& stream, bool& abort, int& pendingBits, uint8_t& pendingByte) {
    if (!buf_.empty() && stream.Write(buf_.data(), int64_t(buf_.size())) != int64_t(buf_.size()))
      abort = true;
    buf_.clear();
    pendingBits = bits_;
    pendingByte = bits_ > 0 ? uint8_t((acc_ << (8 - bits_)) & 0xFF) : 0;
  }

 private:
  std::vector<uint8_t> buf_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

constexpr int kEncBlack = 1;  // encoder convention
constexpr int kEncWhite = 0;

void PutRun(BitSink& out, int black, int64_t run) {
  const auto& words = T().words[size_t(black)];
  while (run >= 64) {
    int64_t m = std::min<int64_t>(run / 64 * 64, 2560);
    int slot = m <= 1728 ? int(63 + m / 64) : int(91 + (m - 1792) / 64);
    out.Put(words[size_t(slot)].code, words[size_t(slot)].length);
    run -= m;
  }
  out.Put(words[size_t(run)].code, words[size_t(run)].length);
}

void PutEol(BitSink& out) { out.Put(1, kEolBits); }

void EncodeRuns1D(BitSink& out, const uint8_t* row, int width) {
  int64_t a = 0;
  int black = 0;
  while (a < width) {
    int64_t next = FindBit(row, a, width, black ^ 1);
    PutRun(out, black, next - a);
    a = next;
    black ^= 1;
  }
  if (width == 0) PutRun(out, 0, 0);
}

void PutMode(BitSink& out, const char* bits) {
  int length = 0;
  uint32_t code = ParseBits(bits, &length);
  out.Put(code, length);
}

// The changing elements of an encoder line (1 = black, pixel -1 white): positions where
// the colour differs from the pixel to the left. Even entries start black runs. Four
// copies of width end the list, so look-ups past the last change need no checks.
void ChangingElements(const uint8_t* line, int width, std::vector<int32_t>& changes) {
  changes.clear();
  int64_t x = 0;
  int bit = kEncBlack;
  while (x < width) {
    x = FindBit(line, x, width, bit);
    if (x < width) changes.push_back(int32_t(x));
    bit ^= 1;
  }
  changes.insert(changes.end(), 4, width);
}

// Both lines are turned into changing-element lists once, and a0 only moves right, so
// a1, b1 and b2 come from two indexes that never step back.
void EncodeRow2D(BitSink& out, const uint8_t* row, const uint8_t* ref, int width) {
  static const char* const kVertical[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
  // The reference line is nearly always the row coded last: its list is kept.
  thread_local std::vector<int32_t> cur, prior;
  thread_local std::vector<uint8_t> priorLine;
  const size_t rowBytes = size_t(width + 7) / 8;
  if (priorLine.size() != rowBytes || prior.empty() || prior.back() != width ||
      std::memcmp(priorLine.data(), ref, rowBytes) != 0)
    ChangingElements(ref, width, prior);
  ChangingElements(row, width, cur);
  const int32_t* c = cur.data();
  const int32_t* r = prior.data();
  const size_t lastCur = cur.size() - 4, lastRef = prior.size() - 4;
  size_t j = 0, k = 0;  // first changes right of a0 on the coding and reference lines
  int64_t a0 = -1;
  int black = 0;
  while (a0 < width) {
    while (j < lastCur && c[j] <= a0) ++j;
    while (k < lastRef && r[k] <= a0) ++k;
    const int64_t a1 = c[j];
    // b1 turns to the colour opposite the current one: black starts at even entries.
    const size_t kb = (k & 1) == size_t(black) ? k : k + 1;
    const int64_t b1 = r[kb], b2 = r[kb + 1];
    if (b2 < a1) {
      PutMode(out, "0001");
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      PutMode(out, kVertical[a1 - b1 + 3]);
      a0 = a1;
      black ^= 1;
    } else {
      const int64_t a2 = c[j + 1];
      PutMode(out, "001");
      PutRun(out, black, a1 - std::max<int64_t>(a0, 0));
      PutRun(out, black ^ 1, a2 - a1);
      a0 = a2;
    }
  }
  priorLine.assign(row, row + rowBytes);
  prior.swap(cur);
}

size_t SinkReserve(int width) { return size_t(std::max(width, 8)) / 8 * 12 + 16; }

void ResetPending(int& pendingBits, uint8_t& pendingByte) {
  pendingBits = 0;
  pendingByte = 0;
}

}  // namespace

void EncodeHuffmanRow(const uint8_t* row, int width, TIEStream& stream, bool& abort) {
  if (!row) return;
  BitSink out(0, 0, SinkReserve(width));
  EncodeRuns1D(out, row, width);
  out.PadToByte();
  int bits;
  uint8_t byte;
  out.Flush(stream, abort, bits, byte);
}

// Every row starts with an EOL: Group 3 readers synchronise on it.
void EncodeG3Row1D(const uint8_t* row, int width, TIEStream& stream, bool& abort,
                   int& pendingBits, uint8_t& pendingByte) {
  BitSink out(pendingBits, pendingByte, SinkReserve(width));
  if (row) {
    PutEol(out);
    EncodeRuns1D(out, row, width);
    out.Flush(stream, abort, pendingBits, pendingByte);
    return;
  }
  out.PadToByte();
  out.Flush(stream, abort, pendingBits, pendingByte);
  ResetPending(pendingBits, pendingByte);
}

void EncodeG3Row2D(const uint8_t* row, int width, TIEStream& stream, bool& abort,
                   std::vector<uint8_t>& referenceLine, int& pendingBits, uint8_t& pendingByte) {
  BitSink out(pendingBits, pendingByte, SinkReserve(width));
  const size_t rowBytes = size_t(std::max(width, 0) + 7) / 8;
  if (row) {
    PutEol(out);
    if (referenceLine.size() != rowBytes) {
      out.Put(1, 1);
      EncodeRuns1D(out, row, width);
    } else {
      out.Put(0, 1);
      EncodeRow2D(out, row, referenceLine.data(), width);
    }
    referenceLine.assign(row, row + rowBytes);
    out.Flush(stream, abort, pendingBits, pendingByte);
    return;
  }
  PutEol(out);
  out.PadToByte();
  out.Flush(stream, abort, pendingBits, pendingByte);
  ResetPending(pendingBits, pendingByte);
  referenceLine.clear();
  referenceLine.shrink_to_fit();
}

void EncodeG4Row(const uint8_t* row, int width, TIEStream& stream, bool& abort,
                 std::vector<uint8_t>& referenceLine, int& pendingBits, uint8_t& pendingByte) {
  BitSink out(pendingBits, pendingByte, SinkReserve(width));
  const size_t rowBytes = size_t(std::max(width, 0) + 7) / 8;
  if (row) {
    if (referenceLine.size() != rowBytes) referenceLine.assign(rowBytes, 0);
    EncodeRow2D(out, row, referenceLine.data(), width);
    referenceLine.assign(row, row + rowBytes);
    out.Flush(stream, abort, pendingBits, pendingByte);
    return;
  }
  PutEol(out);  // EOFB
  PutEol(out);
  out.PadToByte();
  out.Flush(stream, abort, pendingBits, pendingByte);
  ResetPending(pendingBits, pendingByte);
  referenceLine.clear();
  referenceLine.shrink_to_fit();
}

}  // namespace velmora
