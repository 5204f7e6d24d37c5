/*
 * Recognises picture formats by comparing the bytes at the stream's current position with fixed
 * patterns. Most tests build a TPrefix, a zero-filled snapshot of up to 128 bytes that also
 * records how much of the stream lies ahead, and combine a length margin with a comparison. The
 * SVG test reads a larger block of its own, because its root element can follow a long prolog. No
 * test restores the position it read from.
 */
#include "imageio/signatures.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora {

namespace {

constexpr int64_t kPrefixSize = 128;

// The first bytes of the stream and how many bytes it holds from its position.
struct TPrefix {
  uint8_t Bytes[kPrefixSize] = {};
  int64_t Count = 0;  // bytes really read
  int64_t Size = 0;   // bytes from the start position to the end of the stream

  explicit TPrefix(TIEStream& stream) {
    // Taken before the read below, which moves the position.
    Size = std::max<int64_t>(0, stream.Size() - stream.Position());
    Count = stream.Read(Bytes, kPrefixSize);
  }
  bool Starts(const char* text) const {
    const size_t n = std::strlen(text);
    return int64_t(n) <= Count && std::memcmp(Bytes, text, n) == 0;
  }
  // The first `width` bytes up to the first zero byte spell `text`.
  bool SpellsUpToZero(int width, const char* text) const {
    // With width 5, "JFIF" and a zero byte match, while "JFIFX" spells five characters and does
    // not.
    std::string spelled;
    for (int i = 0; i < width && i < Count && Bytes[i] != 0; ++i) spelled += char(Bytes[i]);
    return spelled == text;
  }
  bool StartsWithBytes(std::initializer_list<uint8_t> bytes) const {
    if (int64_t(bytes.size()) > Count) return false;
    return std::equal(bytes.begin(), bytes.end(), Bytes);
  }
};

}  // namespace

bool IsJfifBlockHeader(TIEStream& s) {
  const TPrefix p(s);
  return p.Size > 12 && p.SpellsUpToZero(5, "JFIF");
}

bool HasGifSignature(TIEStream& s) {
  const TPrefix p(s);
  return p.Size > 13 && p.Starts("GIF");
}

bool IsPcx2BlockHeader(TIEStream& s) {
  const TPrefix p(s);
  return p.Size > 12 && p.SpellsUpToZero(5, "PCX2");
}

bool IsOldPcxBlockHeader(TIEStream& s) {
  const TPrefix p(s);
  return p.Size > 4 && p.SpellsUpToZero(4, "PCX");
}

bool HasBmpSignature(TIEStream& s) {
  const TPrefix p(s);
  return p.Size > 14 && p.Starts("BM");
}

bool HasPcxManufacturerByte(TIEStream& s) {
  const TPrefix p(s);
  // Count > 1 ensures that byte 1 was read; a zero left by the initialiser would pass as a
  // version.
  return p.Size > 128 && p.Count > 1 && p.Bytes[0] == 10 && p.Bytes[1] <= 5;
}

bool IsTiffBlockHeader(TIEStream& s) {
  const TPrefix p(s);
  return p.Size > 12 && p.SpellsUpToZero(5, "TIFF");
}

bool HasTiffByteOrder(TIEStream& s) {
  const TPrefix p(s);
  return p.Size > 8 && (p.Starts("II") || p.Starts("MM"));
}

bool HasPngSignature(TIEStream& s) {
  const TPrefix p(s);
  return p.Size > 8 && p.StartsWithBytes({137, 80, 78, 71});
}

bool HasJpegMarkerNearStart(TIEStream& s) {
  const TPrefix p(s);
  constexpr int kPositions = 100;
  // The last start tried is 99, which looks at bytes 99 to 101, still inside the prefix.
  for (int i = 0; i < kPositions && i + 2 < p.Count; ++i)
    if (p.Bytes[i] == 0xFF && p.Bytes[i + 1] == 0xD8 && p.Bytes[i + 2] == 0xFF) return true;
  return false;
}

bool HasJp2SignatureBox(TIEStream& s) {
  return TPrefix(s).StartsWithBytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 135, 10});
}

bool HasJ2kMarkers(TIEStream& s) { return TPrefix(s).StartsWithBytes({255, 79, 255, 81}); }

bool IsAviRiff(TIEStream& s) {
  const TPrefix p(s);
  // Bytes 4 to 7 hold the RIFF length, which varies, so they are not compared.
  return p.Starts("RIFF") && p.Count >= 12 && std::memcmp(p.Bytes + 8, "AVI ", 4) == 0;
}

bool HasSvgRoot(TIEStream& s) {
  char text[4096];
  const int64_t got = s.Read(text, sizeof(text));
  if (got <= 0) return false;
  const std::string_view head(text, size_t(got));
  size_t at = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // strchr also finds the terminating zero of its list, so zero bytes are excluded separately.
  auto skipSpace = [&] {
    while (at < head.size() && std::strchr(" \t\r\n", head[at]) && head[at] != 0) ++at;
  };
  // The prolog: declarations, comments, a document type (without an internal subset that
  // holds ">"), in any order.
  for (;;) {
    skipSpace();
    size_t end = std::string_view::npos;
    // "<!--" has to be tried before "<!", since a comment may contain ">" before its real end.
    if (head.substr(at, 2) == "<?") end = head.find("?>", at);
    else if (head.substr(at, 4) == "<!--") end = head.find("-->", at);
    else if (head.substr(at, 2) == "<!") end = head.find('>', at);
    else break;
    if (end == std::string_view::npos) return false;
    // `end` is where "?>", "-->" or ">" begins, so the next ">" from there closes the construct.
    at = head.find('>', end) + 1;
  }
  // A character must follow the name, so that "<svgx" is not taken for the root.
  if (head.substr(at, 4) != "<svg" || at + 4 >= head.size()) return false;
  const char next = head[at + 4];
  return next == ' ' || next == '>' || next == '\t' || next == '\r' || next == '\n' || next == '/';
}

}  // namespace velmora
