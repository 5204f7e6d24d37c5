// IPTC records of APP13 and the marker work around reading and writing JPEG files.
#include <cstring>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_format.h"

namespace velmora {

namespace {

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void PutBe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  PutBe16(out, v >> 16);
  PutBe16(out, v & 0xFFFF);
}

// Inside a Photoshop 3.0 block the records live in the 8BIM resource 0x0404; a stray byte
// 28 in an earlier resource must not be taken for a record. Other blocks are searched whole.
void LocateIptcRecords(const uint8_t*& data, size_t& length) {
  const size_t sigLen = sizeof(kPhotoshopSignature);  // with its zero byte
  if (length < sigLen || std::memcmp(data, kPhotoshopSignature, sigLen) != 0) return;
  size_t pos = sigLen;
  while (pos + 12 <= length && std::memcmp(data + pos, "8BIM", 4) == 0) {
    const uint32_t id = Be16(data + pos + 4);
    size_t name = size_t(data[pos + 6]) + 1;  // Pascal string padded to even length
    if (name & 1) ++name;
    const size_t sizeAt = pos + 6 + name;
    if (sizeAt + 4 > length) return;
    const size_t size = Be32(data + sizeAt);
    const size_t start = sizeAt + 4;
    if (size > length - start) return;
    if (id == kPhotoshopIptcResource) {
      data += start;
      length = size;
      return;
    }
    pos = start + size + (size & 1);
  }
}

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

void ParseIptc(const uint8_t* data, size_t length, TIEIptcList& list) {
  list.Clear();
  if (data) {
    LocateIptcRecords(data, length);
    size_t pos = 0;
    while (pos < length && data[pos] != kIptcTag) ++pos;
    while (pos + 5 <= length && data[pos] == kIptcTag) {
      const int record = data[pos + 1];
      const int dataSet = data[pos + 2];
      size_t size = Be16(data + pos + 3);
      size_t start = pos + 5;
      if (size & kIptcExtendedLengthFlag) {
        if (pos + 9 > length) break;
        size = Be32(data + pos + 5);
        start = pos + 9;
      }
      if (size > length - start) break;
      list.Add(record, dataSet, std::vector<uint8_t>(data + start, data + start + size));
      pos = start + size;
    }
  }
  list.SetUserChanged(false);
}

std::vector<uint8_t> BuildIptc(const TIEIptcList& list, bool photoshopWrapper) {
  std::vector<uint8_t> out;
  if (list.Count() == 0) return out;
  if (photoshopWrapper) {
    out.assign(kPhotoshopSignature, kPhotoshopSignature + sizeof(kPhotoshopSignature));
    out.insert(out.end(), {'8', 'B', 'I', 'M'});
    PutBe16(out, kPhotoshopIptcResource);
    PutBe16(out, 0);  // empty name
    PutBe32(out, 0);  // size, filled below
  } else {
    out.insert(out.end(), {kIptcTag, 2, 0, 0, 2, 0, 2});  // record version 2
  }
  const size_t recordsStart = out.size();
  for (const TIEIptcRecord& r : list.Items()) {
    if ((r.Record == 2 && r.DataSet == 0) || r.Data.empty()) continue;
    out.push_back(kIptcTag);
    out.push_back(uint8_t(r.Record));
    out.push_back(uint8_t(r.DataSet));
    const size_t size = r.Data.size();
    if (size < 32768) {
      PutBe16(out, uint32_t(size));
    } else {
      out.push_back(128);
      out.push_back(4);
      PutBe32(out, uint32_t(size));
    }
    out.insert(out.end(), r.Data.begin(), r.Data.end());
  }
  const size_t recordsSize = out.size() - recordsStart;
  if (out.size() & 1) out.push_back(0);
  if (photoshopWrapper) {
    out[kPhotoshopSizeOffset] = uint8_t(recordsSize >> 24);
    out[kPhotoshopSizeOffset + 1] = uint8_t(recordsSize >> 16);
    out[kPhotoshopSizeOffset + 2] = uint8_t(recordsSize >> 8);
    out[kPhotoshopSizeOffset + 3] = uint8_t(recordsSize);
  }
  return out;
}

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
