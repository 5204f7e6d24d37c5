// The marker work around reading and writing JPEG files: IPTC in APP13, Exif in APP1.
#include <cstring>

#include "codecs/iptc/iptc.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_format.h"

namespace velmora {

namespace {

// XMP shares APP1 with Exif: the first APP1 that carries the Exif signature.
int FindExifMarker(const TIEMarkerList& markers) {
  for (int i = 0; i < markers.Count(); ++i) {
    const TIEMarker& m = markers[i];
    if (m.Code == kMarkerApp1 && m.Data.size() >= sizeof(kExifSignature) &&
        std::memcmp(m.Data.data(), kExifSignature, sizeof(kExifSignature)) == 0)
      return i;
  }
  return -1;
}

}  // namespace

void ApplyJpegMarkersAfterRead(TIOParamsVals& params) {
  const TIEMarkerList& markers = params.JpegMarkers;
  const int iptc = markers.IndexOf(kMarkerApp13);
  if (iptc >= 0) {
    const TIEMarker& m = markers[iptc];
    ParseIptc(m.Data.data(), m.Data.size(), params.IptcInfo);
  }
  const int exif = FindExifMarker(markers);
  if (exif < 0) return;
  // The JFIF density 1 x 1 only gives the aspect ratio; Exif then knows better.
  const bool aspectOnly = params.DpiX() == 1 && params.DpiY() == 1;
  const TIEMarker& m = markers[exif];
  const int dpiX = params.DpiX(), dpiY = params.DpiY();
  if (!ParseExifBlock(m.Data.data(), m.Data.size(), params)) return;
  if (aspectOnly) {
    const double f = params.ExifResolutionUnit == 3 ? 2.54 : 1.0;
    const double exifX = params.ExifXResolution, exifY = params.ExifYResolution;
    params.SetDpiX(exifX * f);
    params.SetDpiY(exifY * f);
  } else {
    // Parsing filled the coupled Exif resolution; the file's JFIF density stays in force.
    const double exifX = params.ExifXResolution, exifY = params.ExifYResolution;
    params.SetDpiX(dpiX);
    params.SetDpiY(dpiY);
    params.ExifXResolution = exifX;
    params.ExifYResolution = exifY;
  }
}

void PrepareJpegMarkersForWrite(TIOParamsVals& params) {
  TIEMarkerList& markers = params.JpegMarkers;
  if (params.IptcInfo.UserChanged()) {
    std::vector<uint8_t> block = BuildIptc(params.IptcInfo, true);
    const int at = markers.IndexOf(kMarkerApp13);
    if (block.empty()) {
      if (at >= 0) markers.Delete(at);
    } else if (at >= 0) {
      markers.Replace(at, kMarkerApp13, std::move(block));
    } else {
      markers.Add(kMarkerApp13, std::move(block));
    }
  }
  if (params.ExifPresent) {
    std::vector<uint8_t> block = BuildExifBlock(params);
    if (!block.empty() && int(block.size()) <= kMaxMarkerData) {
      const int at = FindExifMarker(markers);
      if (at >= 0)
        markers.Replace(at, kMarkerApp1, std::move(block));
      else
        markers.Add(kMarkerApp1, std::move(block));
    }
  }
}

}  // namespace velmora
