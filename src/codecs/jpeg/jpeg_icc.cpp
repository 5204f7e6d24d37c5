// The ICC profile of a JPEG file: APP2 segments that begin "ICC_PROFILE\0", a 1-based
// sequence number and the chunk count, then that chunk of the profile.
#include <algorithm>
#include <cstring>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_format.h"
#include "imageio/ie_colour.h"

namespace velmora {

namespace {

constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr size_t kIccChunkHead = sizeof(kIccSignature) + 2;
// Profile bytes in one segment; 255 segments at most.
constexpr size_t kIccChunkData = size_t(kMaxMarkerData) - kIccChunkHead;
constexpr size_t kMaxIccChunks = 255;

bool IsIccMarker(const TIEMarker& m) {
  return m.Code == kMarkerApp2 && m.Data.size() >= kIccChunkHead &&
         std::memcmp(m.Data.data(), kIccSignature, sizeof(kIccSignature)) == 0;
}

}  // namespace

std::vector<uint8_t> JpegIccProfile(const TIEMarkerList& markers) {
  const TIEMarker* chunks[kMaxIccChunks + 1] = {};
  int count = 0;
  for (const TIEMarker& m : markers.Items()) {
    if (!IsIccMarker(m)) continue;
    const int seq = m.Data[sizeof(kIccSignature)], total = m.Data[sizeof(kIccSignature) + 1];
    // Every chunk names the same count, and each number from 1 to it comes once.
    if (total == 0 || (count != 0 && total != count) || seq == 0 || seq > total || chunks[seq]) return {};
    count = total;
    chunks[seq] = &m;
  }
  std::vector<uint8_t> profile;
  for (int i = 1; i <= count; ++i) {
    if (!chunks[i]) return {};
    profile.insert(profile.end(), chunks[i]->Data.begin() + kIccChunkHead, chunks[i]->Data.end());
  }
  return profile;
}

bool JpegCanHoldProfile(const std::vector<uint8_t>& profile, uint8_t jpegColorSpace) {
  const TIccHeader h = InspectIccProfile(profile);
  if (!h.Valid || profile.size() > kMaxIccChunks * kIccChunkData) return false;
  switch (jpegColorSpace) {
    case kJpegSpaceGray: return h.Space == TIccSpace::Gray;
    case kJpegSpaceCmyk:
    case kJpegSpaceYcck: return h.Space == TIccSpace::Cmyk;
    default: return h.Space == TIccSpace::Rgb;
  }
}

void PrepareJpegIccMarkers(TIOParamsVals& params) {
  TIEMarkerList& markers = params.JpegMarkers;
  const std::vector<uint8_t>& profile = params.IccProfile;
  // Segments that hold the record's profile stay as the file had them, and so do chunks
  // that make up no profile while the record has none: only a changed profile rewrites them.
  if (JpegIccProfile(markers) == profile) return;
  const bool fits = JpegCanHoldProfile(profile, params.JpegColorSpace);
  int at = -1;
  for (int i = markers.Count() - 1; i >= 0; --i) {
    if (!IsIccMarker(markers[i])) continue;
    markers.Delete(i);
    at = i;
  }
  if (!fits) return;
  // In place of the old segments, else after the Exif and XMP ones.
  if (at < 0) {
    at = 0;
    for (int i = 0; i < markers.Count(); ++i)
      if (markers[i].Code <= kMarkerApp1) at = i + 1;
  }
  std::vector<TIEMarker> items(markers.Items().begin(), markers.Items().end());
  const size_t total = (profile.size() + kIccChunkData - 1) / kIccChunkData;
  std::vector<TIEMarker> chunks;
  for (size_t i = 0; i < total; ++i) {
    TIEMarker m;
    m.Code = kMarkerApp2;
    m.Data.assign(kIccSignature, kIccSignature + sizeof(kIccSignature));
    m.Data.push_back(uint8_t(i + 1));
    m.Data.push_back(uint8_t(total));
    const size_t from = i * kIccChunkData, to = std::min(profile.size(), from + kIccChunkData);
    m.Data.insert(m.Data.end(), profile.begin() + std::ptrdiff_t(from), profile.begin() + std::ptrdiff_t(to));
    chunks.push_back(std::move(m));
  }
  items.insert(items.begin() + at, chunks.begin(), chunks.end());
  markers.Clear();
  for (TIEMarker& m : items) markers.Add(m.Code, std::move(m.Data));
}

}  // namespace velmora
