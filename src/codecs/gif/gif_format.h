// On-disk structures of GIF files (all integers little-endian).
#pragma once

#include <cstdint>

namespace velmora::gif {

inline constexpr uint8_t kExtensionIntroducer = 0x21;
inline constexpr uint8_t kImageSeparator = 0x2C;
inline constexpr uint8_t kTrailer = 0x3B;

inline constexpr uint8_t kGraphicControlLabel = 0xF9;
inline constexpr uint8_t kCommentLabel = 0xFE;

inline constexpr int kHeaderSize = 13;          // signature, version, screen descriptor
inline constexpr int kImageDescriptorSize = 9;  // after the separator byte

// Screen descriptor flags.
inline constexpr uint8_t kGlobalTableFlag = 0x80;
inline constexpr uint8_t kTableSizeMask = 0x07;  // 2^(s+1) entries
// Image descriptor flags.
inline constexpr uint8_t kLocalTableFlag = 0x80;
inline constexpr uint8_t kInterlacedFlag = 0x40;
// Graphic control flags.
inline constexpr uint8_t kTransparentFlag = 0x01;
inline constexpr int kDisposalShift = 2;
inline constexpr uint8_t kDisposalMask = 0x07;
inline constexpr uint8_t kDisposeToBackground = 2;

// A code yields at most 4096 pixels and takes at least 9 bits once strings that long
// exist (12 bits, in practice): 4096 / 1.5 bytes bounds what a byte of data can become.
inline constexpr int64_t kLzwMaxExpansion = 2731;

struct TGifScreen {
  char version[6] = {};
  int width = 0, height = 0;
  uint8_t flags = 0;
  uint8_t backgroundIndex = 0;
  uint8_t aspect = 0;
};

struct TGifImageDescriptor {
  int left = 0, top = 0, width = 0, height = 0;
  uint8_t flags = 0;
};

struct TGifGraphicControl {
  uint8_t flags = 0;
  int delay = 0;
  uint8_t transparentIndex = 0;
};

inline int U16At(const uint8_t* p) { return p[0] | (p[1] << 8); }

inline TGifScreen ParseScreen(const uint8_t* h) {
  TGifScreen s;
  for (int i = 0; i < 6; ++i) s.version[i] = char(h[i]);
  s.width = U16At(h + 6);
  s.height = U16At(h + 8);
  s.flags = h[10];
  s.backgroundIndex = h[11];
  s.aspect = h[12];
  return s;
}

inline TGifImageDescriptor ParseImageDescriptor(const uint8_t* d) {
  return TGifImageDescriptor{U16At(d), U16At(d + 2), U16At(d + 4), U16At(d + 6), d[8]};
}

inline int TableEntries(uint8_t flags) { return 2 << (flags & kTableSizeMask); }

}  // namespace velmora::gif
