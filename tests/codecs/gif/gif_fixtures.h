// Small GIF files built byte by byte for the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/lzw/giflzw.h"
#include "imageio/iestream.h"

namespace velmora::test {

// Assembles GIF files in memory by appending one block per chained call. The caller sets the
// order: Header first, Control just before the Image it applies to, Trailer last. Nothing checks
// order or values, so broken files can be built too, with Raw adding arbitrary bytes. Image data
// comes from the real LZW encoder.
struct Rgb { uint8_t r, g, b; };

class GifBuilder {
 public:
  GifBuilder& Header(int w, int h, const std::vector<Rgb>& global, int background = 0,
                     const char* version = "GIF89a") {
    // Copies exactly six characters, so version must have at least that many.
    bytes_.insert(bytes_.end(), version, version + 6);
    U16(w);
    U16(h);
    // Four colours give 0x80 | 0x70 | 1 = 0xF1. An empty table clears the byte, and Table then
    // writes nothing.
    bytes_.push_back(global.empty() ? 0 : uint8_t(0x80 | 0x70 | SizeBits(global.size())));
    bytes_.push_back(uint8_t(background));
    bytes_.push_back(0);
    Table(global);
    return *this;
  }
  GifBuilder& Control(int disposal, bool transparent, int index, int delay = 0) {
    const uint8_t b[] = {0x21, 0xF9, 4, uint8_t((disposal << 2) | (transparent ? 1 : 0)),
                         uint8_t(delay), uint8_t(delay >> 8), uint8_t(index), 0};
    bytes_.insert(bytes_.end(), b, b + sizeof b);
    return *this;
  }
  GifBuilder& Comment(const std::vector<std::string>& blocks) {
    bytes_.push_back(0x21);
    bytes_.push_back(0xFE);
    for (const std::string& s : blocks) {
      // Each string needs 1 to 255 bytes: a length of 0, or 256 wrapped to 0, would end the
      // comment early.
      bytes_.push_back(uint8_t(s.size()));
      bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    bytes_.push_back(0);
    return *this;
  }
  // `bits` sets the minimum code size; a non-empty local table is written with the frame.
  GifBuilder& Image(int left, int top, int w, int h, const std::vector<uint8_t>& indices, int bits,
                    bool interlaced = false, const std::vector<Rgb>& local = {}) {
    bytes_.push_back(0x2C);
    U16(left);
    U16(top);
    U16(w);
    U16(h);
    uint8_t flags = interlaced ? 0x40 : 0;
    if (!local.empty()) flags |= uint8_t(0x80 | SizeBits(local.size()));
    bytes_.push_back(flags);
    Table(local);
    TIEMemoryStream data;
    // Only a pointer is passed, so indices must hold w * h entries, in plain row order even when
    // interlaced.
    GifLzwEncode(data, w, h, bits, indices.data(), interlaced);
    bytes_.insert(bytes_.end(), data.Data().begin(), data.Data().end());
    return *this;
  }
  GifBuilder& Raw(const std::vector<uint8_t>& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  GifBuilder& Trailer() {
    bytes_.push_back(0x3B);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  static int SizeBits(size_t entries) {
    // Finds the smallest s with 2 << s >= entries: 3 gives 1, 256 gives 7. More than 256 would
    // overflow the three-bit field.
    int s = 0;
    while ((size_t(2) << s) < entries) ++s;
    return s;
  }
  void U16(int v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  void Table(const std::vector<Rgb>& t) {
    if (t.empty()) return;
    const size_t entries = size_t(2) << SizeBits(t.size());
    for (size_t i = 0; i < entries; ++i) {
      // Pads with black to the declared size: 3 colours become 4 entries, 12 bytes.
      const Rgb c = i < t.size() ? t[i] : Rgb{0, 0, 0};
      bytes_.push_back(c.r);
      bytes_.push_back(c.g);
      bytes_.push_back(c.b);
    }
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace velmora::test
