/*
 * Builds ICC profiles in memory with Little CMS and returns them as bytes. Each maker creates a
 * profile handle, writes its tags and passes the handle to one shared function that serialises and
 * closes it. The CMYK profile is the only one with a lookup table, filled by a callback that
 * computes a Lab colour for each grid point.
 */
#include "support/colour_support.h"

#include <lcms2.h>

#include <cmath>
#include <string>

namespace velmora::test {

namespace {

// Takes over the handle and closes it on every path. The first save call only reports the size and
// the second fills the buffer; a null profile or a failed save gives an empty vector.
std::vector<uint8_t> Save(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile) cmsCloseProfile(profile);
  return bytes;
}

// CMYK (0..1, 0 = no ink) to CIE L*a*b*: paper white, inks that darken subtractively, cyan
// with a green cast.
cmsInt32Number SampleCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  // Full cyan alone gives r = 0, g = 0.8, b = 1, where the plain formula would keep g at 1.
  const double r = (1 - c) * (1 - k), g = (1 - m * 0.9 - c * 0.2) * (1 - k), b = (1 - y) * (1 - k);
  cmsCIEXYZ xyz;
  // With full cyan and magenta g is 1 - 0.9 - 0.2 = -0.1, and pow of a negative base with exponent
  // 2.2 is NaN, hence the clamp.
  auto lin = [](double v) { return std::pow(std::max(v, 0.0), 2.2); };
  // sRGB-like primaries adapted to D50.
  xyz.X = 0.4361 * lin(r) + 0.3851 * lin(g) + 0.1431 * lin(b);
  xyz.Y = 0.2225 * lin(r) + 0.7169 * lin(g) + 0.0606 * lin(b);
  xyz.Z = 0.0139 * lin(r) + 0.0971 * lin(g) + 0.7141 * lin(b);
  cmsCIELab lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

}  // namespace

std::vector<uint8_t> MakeWideGamutProfile(bool large) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The three channels share one curve, so it is freed once. The profile keeps its own copy.
  cmsFreeToneCurve(curve);
  if (large && profile) {
    // A long description makes the profile larger than one JPEG marker holds.
    const std::string text(90000, 'w');
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", text.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
  }
  return Save(profile);
}

std::vector<uint8_t> MakeLinearGrayProfile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return Save(profile);
}

std::vector<uint8_t> MakeCmykProfile() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  if (!profile) return {};
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* toLab = cmsPipelineAlloc(nullptr, 4, 3);
  // Nine points for each of four inks make 9^4 = 6561 nodes, which the sampler fills next.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, SampleCmyk, nullptr, 0);
  // The profile's A-to-B table takes curves on both sides of the grid: identities here.
  cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(toLab, cmsAT_END, clut);
  cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, toLab);
  // Also frees the inserted stages, which belong to the pipeline. The tag written above is a copy.
  cmsPipelineFree(toLab);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", "test CMYK");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  return Save(profile);
}

}  // namespace velmora::test
