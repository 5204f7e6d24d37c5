// Embedded ICC colour profiles: the header facts the codecs need to keep or write one, and
// colour transforms through Little CMS 2, which is loaded on first use (a machine without
// it shows and converts pictures as they are stored).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

class TIEBitmap;

// Data colour space of a profile (header bytes 16..19).
enum class TIccSpace { Unknown, Rgb, Gray, Cmyk };

// The first 128 bytes and the tag count of a profile. Only sizes and signatures are
// checked here; whether the tags make sense is for the colour library to say.
struct TIccHeader {
  bool Valid = false;     // >= 132 bytes, declared size within the data, "acsp", tags fit
  uint32_t Size = 0;      // declared profile size
  TIccSpace Space = TIccSpace::Unknown;
  uint32_t DeviceClass = 0;  // 'mntr', 'prtr', 'scnr', ...
  uint32_t Pcs = 0;          // profile connection space: 'XYZ ' or 'Lab '
  int Version = 0;           // major version
  uint32_t Intent = 0;       // rendering intent
};
// A four-character signature as the profile stores it.
constexpr uint32_t IccSignature(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}
TIccHeader InspectIccProfile(const uint8_t* data, size_t length);
inline TIccHeader InspectIccProfile(const std::vector<uint8_t>& profile) {
  return InspectIccProfile(profile.data(), profile.size());
}

// Pixel layouts a transform reads and writes.
enum class TColourLayout {
  Bgr8,          // the raster's ie24Bgr
  Bgra8Premul,   // 0xAARRGGBB words in memory order (B, G, R, A), premultiplied, alpha kept
  Gray8,
  Cmyk8,         // 0 = no ink
  Cmyk8Inverted, // 255 = no ink (Adobe's CMYK JPEG files)
};

// True when Little CMS 2 could be loaded.
bool ColourManagementAvailable();

class TColourTransform {
 public:
  ~TColourTransform();
  TColourTransform(const TColourTransform&) = delete;
  TColourTransform& operator=(const TColourTransform&) = delete;

  // From pixels described by `source` to pixels described by `destination` (empty: sRGB),
  // perceptual intent. Null when the library is missing, a profile cannot be parsed or its
  // colour space is not the layout's.
  static std::unique_ptr<TColourTransform> Create(const std::vector<uint8_t>& source, TColourLayout in,
                                                  const std::vector<uint8_t>& destination,
                                                  TColourLayout out);
  // `pixels` pixels from `in` to `out` (may be the same buffer when the layouts have the
  // same size). Safe to call from several threads at once.
  void Apply(const void* in, void* out, int pixels) const;

 private:
  explicit TColourTransform(void* handle) : handle_(handle) {}
  void* handle_;
};

// Converts an ie24Bgr raster described by `profile` (RGB or gray) to sRGB in place; false
// (raster unchanged) when the profile cannot be used.
bool ConvertBitmapToSrgb(TIEBitmap& bitmap, const std::vector<uint8_t>& profile);

}  // namespace velmora
