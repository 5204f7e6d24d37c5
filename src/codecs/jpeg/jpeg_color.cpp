// CMYK and CIE L*a*b* conversions shared by the JPEG adapter and the TIFF codec.
#include <algorithm>
#include <cmath>

#include "codecs/jpeg/jpeg_codec.h"

namespace velmora {

namespace {

// D65 reference white, the white of sRGB.
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;
// Where the cubic and the straight part of the Lab curve meet. LabF tests against the cube of this
// value and LabFInverse against the value itself, because cbrt(kDelta^3) = kDelta; changing one
// test alone would break the round trip.
constexpr double kDelta = 6.0 / 29.0;

double LabFInverse(double t) {
  return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29.0);
}
double LabF(double t) {
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}
double LinearToSrgb(double c) {
  // Lab can name colours outside sRGB, which come out of the matrix below 0 or above 1; each
  // channel is cut to the range separately.
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
double SrgbToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
uint8_t ToByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int pixels) {
  for (int i = 0; i < pixels; ++i, cmyk += 4, bgr += 3) {
    const int k = cmyk[3];
    // With 255 meaning no ink, the product is the light left over: C 200 with K 128 gives 25600 /
    // 255, cut to 100.
    bgr[2] = uint8_t(cmyk[0] * k / 255);
    bgr[1] = uint8_t(cmyk[1] * k / 255);
    bgr[0] = uint8_t(cmyk[2] * k / 255);
  }
}

void BgrToCmyk(const uint8_t* bgr, uint8_t* cmyk, int pixels) {
  for (int i = 0; i < pixels; ++i, cmyk += 4, bgr += 3) {
    const int r = bgr[2], g = bgr[1], b = bgr[0];
    int m = std::max({r, g, b});
    // Avoids dividing by zero for black, which becomes 0, 0, 0, 1 and still converts back to 0, 0,
    // 0.
    if (m == 0) m = 1;
    // Integer division can lose a step on the way back: R, G, B 200, 100, 50 become 255, 127, 63
    // with K 200, and CmykToBgr returns 200, 99, 49.
    cmyk[0] = uint8_t(r * 255 / m);
    cmyk[1] = uint8_t(g * 255 / m);
    cmyk[2] = uint8_t(b * 255 / m);
    cmyk[3] = uint8_t(m);
  }
}

void LabToBgr(const uint8_t* lab, uint8_t* bgr, int pixels) {
  for (int i = 0; i < pixels; ++i, lab += 3, bgr += 3) {
    const double l = lab[0] * 100.0 / 255.0;
    // The cast restores the sign: a stored 200 is read as -56.
    const double a = int8_t(lab[1]), b = int8_t(lab[2]);
    const double fy = (l + 16) / 116;
    const double x = kWhiteX * LabFInverse(fy + a / 500);
    const double y = kWhiteY * LabFInverse(fy);
    const double z = kWhiteZ * LabFInverse(fy - b / 200);
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    bgr[2] = ToByte(LinearToSrgb(r) * 255);
    bgr[1] = ToByte(LinearToSrgb(g) * 255);
    bgr[0] = ToByte(LinearToSrgb(bl) * 255);
  }
}

void BgrToLab(const uint8_t* bgr, uint8_t* lab, int pixels) {
  for (int i = 0; i < pixels; ++i, lab += 3, bgr += 3) {
    const double r = SrgbToLinear(bgr[2] / 255.0);
    const double g = SrgbToLinear(bgr[1] / 255.0);
    const double b = SrgbToLinear(bgr[0] / 255.0);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
    const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
    const double l = 116 * fy - 16;
    // Limited before the narrowing below, where 130 would otherwise wrap to -126.
    const double aa = std::clamp(500 * (fx - fy), -128.0, 127.0);
    const double bb = std::clamp(200 * (fy - fz), -128.0, 127.0);
    // L 50 is stored as 127.5 rounded to 128.
    lab[0] = ToByte(l * 255.0 / 100.0);
    lab[1] = uint8_t(int8_t(std::lround(aa)));
    lab[2] = uint8_t(int8_t(std::lround(bb)));
  }
}

}  // namespace velmora
