#include "codecs/png/png_icc.h"

#include "codecs/tiff/tiff_ifd.h"
#include "imageio/ie_colour.h"

namespace velmora {

void ReadPngColourChunks(png_structp png, png_infop info, TIOParamsVals& params) {
  params.IccProfile.clear();
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0)
    params.IccProfile.assign(profile, profile + length);

  // eXIf holds the TIFF structure of an Exif block; only the orientation is taken, so the
  // other Exif fields of a PNG stay as before.
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif && exifLength > 0) {
    TIOParamsVals scratch;
    if (ParseExif(exif, exifLength, scratch) && scratch.ExifOrientation() >= 1 && scratch.ExifOrientation() <= 8)
      params.SetExifOrientation(scratch.ExifOrientation());
  }
}

bool PngAcceptsProfile(const std::vector<uint8_t>& profile, int colourType) {
  const TIccHeader h = InspectIccProfile(profile);
  if (!h.Valid || h.Size != profile.size()) return false;
  const bool colour = (colourType & PNG_COLOR_MASK_COLOR) != 0;
  if (h.Space != (colour ? TIccSpace::Rgb : TIccSpace::Gray)) return false;
  if (h.Pcs != IccSignature("XYZ ") && h.Pcs != IccSignature("Lab ")) return false;
  if (h.Intent >= 0xFFFF) return false;
  if (h.Version > 3 && (h.Size & 3) != 0) return false;
  return h.DeviceClass != IccSignature("abst") && h.DeviceClass != IccSignature("link");
}

void WritePngIccProfile(png_structp png, png_infop info, const TIOParamsVals& params, int colourType) {
  const std::vector<uint8_t>& profile = params.IccProfile;
  if (profile.empty() || !PngAcceptsProfile(profile, colourType)) return;
  // libpng also compares the profile with the sRGB profiles it knows and refuses broken
  // ones; a refusal leaves the chunk out (a warning) instead of failing the file. Only the
  // chunk calls after this one run under that rule.
  png_set_benign_errors(png, 1);
  png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile.data(), png_uint_32(profile.size()));
}

}  // namespace velmora
