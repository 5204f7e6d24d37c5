/*
 * Moves an ICC profile between a TIFF directory and params.IccProfile, and builds a CMYK to BGR
 * converter from it when the page calls for one. Reading and writing both pass the bytes through
 * InspectIccProfile, so a profile that fails inspection is neither kept nor written. The transform
 * uses the profile held in params, so the profile has to be read first.
 */
#include "codecs/tiff/tiff_icc.h"

#include "codecs/tiff/tiff_format.h"
#include "imageio/ie_colour.h"

namespace velmora {

void ReadTiffIccProfile(TTiffDirReader& reader, const std::vector<TTiffEntry>& ifd, TIOParamsVals& params) {
  // Cleared first so that a page without a usable tag does not inherit the profile of an earlier
  // one.
  params.IccProfile.clear();
  const TTiffEntry* e = FindTiffEntry(ifd, kTagIccProfile);
  if (!e) return;
  std::vector<uint8_t> bytes = reader.Bytes(*e);
  if (InspectIccProfile(bytes).Valid) params.IccProfile = std::move(bytes);
}

void AddTiffIccProfile(TTiffDirWriter& ifd, const TIOParamsVals& params, int photometric) {
  const std::vector<uint8_t>& profile = params.IccProfile;
  const TIccHeader h = InspectIccProfile(profile);
  if (!h.Valid) return;
  TIccSpace wanted = TIccSpace::Rgb;
  if (photometric == kPhotoWhiteIsZero || photometric == kPhotoBlackIsZero) wanted = TIccSpace::Gray;
  else if (photometric == kPhotoSeparated) wanted = TIccSpace::Cmyk;
  else if (photometric != kPhotoRgb && photometric != kPhotoYCbCr && photometric != kPhotoPalette) return;
  // A profile of another colour space is left out silently, such as an RGB profile on a gray page.
  if (h.Space == wanted) ifd.AddBytes(kTagIccProfile, kTiffUndefined, profile);
}

std::unique_ptr<TColourTransform> TiffCmykProfileTransform(const TTIFFVars& v, const TIOParamsVals& params) {
  if (v.Photometric != kPhotoSeparated || v.BitsPerSample != 8 || v.SamplesPerPixel < 4) return nullptr;
  if (InspectIccProfile(params.IccProfile).Space != TIccSpace::Cmyk) return nullptr;
  return TColourTransform::Create(params.IccProfile, TColourLayout::Cmyk8, {}, TColourLayout::Bgr8);
}

}  // namespace velmora
