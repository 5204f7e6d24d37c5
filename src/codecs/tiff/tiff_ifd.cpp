/*
 * Reads classic and BigTIFF directories, writes classic little-endian ones, and maps the Exif
 * fields of TIOParamsVals onto both. The reader locates directories with WalkChain, loads one
 * through ReadDirectory and fetches values on demand, from the entry itself when small enough,
 * otherwise from the stream. File offsets count from a base position and are checked against the
 * stream size. The writer collects entries in memory, sorted by tag, and writes large values ahead
 * of the directory that points at them. ParseExif and BuildExif apply this to a self-contained
 * Exif block.
 */
#include "codecs/tiff/tiff_ifd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "codecs/jpeg/jpeg_codec.h"
#include "raster/iebitmap.h"

namespace velmora {
namespace {

// Upper limit on what is read for one text or user comment, whatever count the entry declares.
constexpr uint32_t kMaxAsciiBytes = 0xFFFFF;
constexpr uint16_t kTagExifIfd = 34665;
constexpr uint16_t kTagUserComment = 37510;
constexpr uint16_t kTagIsoSpeed = 34855;
constexpr uint16_t kTagThumbOffset = 513;
constexpr uint16_t kTagThumbLength = 514;

// ---- the Exif fields, one table per value kind, shared by reader and writer -----------

struct RealField {
  uint16_t tag;
  double TIOParamsVals::*field;
  // Decides in AddTiffExifFields whether a negative value is kept or raised to 0.
  bool isSigned;  // written as SRATIONAL
};
constexpr RealField kExifReals[] = {
    {33434, &TIOParamsVals::ExifExposureTime, false},
    {33437, &TIOParamsVals::ExifFNumber, false},
    {37122, &TIOParamsVals::ExifCompressedBitsPerPixel, false},
    {37377, &TIOParamsVals::ExifShutterSpeedValue, true},
    {37378, &TIOParamsVals::ExifApertureValue, false},
    {37379, &TIOParamsVals::ExifBrightnessValue, true},
    {37380, &TIOParamsVals::ExifExposureBiasValue, true},
    {37381, &TIOParamsVals::ExifMaxApertureValue, false},
    {37382, &TIOParamsVals::ExifSubjectDistance, false},
    {37386, &TIOParamsVals::ExifFocalLength, false},
    {41486, &TIOParamsVals::ExifFocalPlaneXResolution, false},
    {41487, &TIOParamsVals::ExifFocalPlaneYResolution, false},
    {41493, &TIOParamsVals::ExifExposureIndex, false},
};

struct IntField {
  uint16_t tag;
  int TIOParamsVals::*field;
  // Only the writer uses this; the reader decodes by the type found in the file.
  uint16_t type;  // as written
};
constexpr IntField kExifInts[] = {
    {34850, &TIOParamsVals::ExifExposureProgram, kTiffShort},
    {37383, &TIOParamsVals::ExifMeteringMode, kTiffShort},
    {37384, &TIOParamsVals::ExifLightSource, kTiffShort},
    {37385, &TIOParamsVals::ExifFlash, kTiffShort},
    {40961, &TIOParamsVals::ExifColorSpace, kTiffShort},
    {40962, &TIOParamsVals::ExifImageWidth, kTiffLong},
    {40963, &TIOParamsVals::ExifImageHeight, kTiffLong},
    {41488, &TIOParamsVals::ExifFocalPlaneResolutionUnit, kTiffShort},
    {41495, &TIOParamsVals::ExifSensingMethod, kTiffShort},
    {41728, &TIOParamsVals::ExifFileSource, kTiffUndefined},
    {41729, &TIOParamsVals::ExifSceneType, kTiffUndefined},
};

struct TextField {
  uint16_t tag;
  std::string TIOParamsVals::*field;
  bool version;  // 4 characters kept in the value field itself (UNDEFINED)
};
constexpr TextField kExifTexts[] = {
    {36864, &TIOParamsVals::ExifVersion, true},
    {36867, &TIOParamsVals::ExifDateTimeOriginal, false},
    {36868, &TIOParamsVals::ExifDateTimeDigitized, false},
    {37520, &TIOParamsVals::ExifSubsecTime, false},
    {37521, &TIOParamsVals::ExifSubsecTimeOriginal, false},
    {37522, &TIOParamsVals::ExifSubsecTimeDigitized, false},
    {40960, &TIOParamsVals::ExifFlashPixVersion, true},
    {40964, &TIOParamsVals::ExifRelatedSoundFile, false},
};

// Picture information of the page itself (IFD 0).
constexpr TextField kPageTexts[] = {
    {271, &TIOParamsVals::ExifMake, false},
    {272, &TIOParamsVals::ExifModel, false},
    {305, &TIOParamsVals::ExifSoftware, false},
    {306, &TIOParamsVals::ExifDateTime, false},
    {33432, &TIOParamsVals::ExifRightsNotice, false},
};

template <size_t N>
struct ArrayField {
  uint16_t tag;
  std::array<double, N> TIOParamsVals::*field;
};
constexpr ArrayField<2> kWhitePoint{318, &TIOParamsVals::ExifWhitePoint};
constexpr ArrayField<6> kChromaticities{319, &TIOParamsVals::ExifPrimaryChromaticities};
constexpr ArrayField<3> kYCbCrCoefficients{529, &TIOParamsVals::ExifYCbCrCoefficients};
constexpr ArrayField<6> kReferenceBlackWhite{532, &TIOParamsVals::ExifReferenceBlackWhite};
constexpr uint16_t kTagYCbCrPositioning = 531;
constexpr uint16_t kTagResolutionUnit = 296;

// A missing tag leaves the array as it was. An entry with fewer than N values fills the rest with
// the default of Real.
template <size_t N>
void ReadArray(TTiffDirReader& r, const std::vector<TTiffEntry>& ifd, const ArrayField<N>& a,
               TIOParamsVals& p) {
  if (const TTiffEntry* e = FindTiffEntry(ifd, a.tag))
    for (size_t i = 0; i < N; ++i) (p.*a.field)[i] = r.Real(*e, uint32_t(i));
}

template <size_t N>
void WriteArray(TTiffDirWriter& w, const ArrayField<N>& a, const TIOParamsVals& p) {
  const auto& v = p.*a.field;
  // All zeros stands for "not set", so no tag is written.
  if (std::all_of(v.begin(), v.end(), [](double d) { return d == 0; })) return;
  w.AddRationals(a.tag, std::vector<double>(v.begin(), v.end()));
}

// The 4 characters of a version field, as stored in the value field.
std::string InlineText(const TTiffEntry& e) {
  // Takes the four raw bytes, then cuts at the declared count or the first zero, whichever comes
  // first. The bytes "0220" with count 4 give "0220"; with count 2 they give "02".
  std::string s(reinterpret_cast<const char*>(e.Raw), 4);
  s.resize(std::min<size_t>(std::min<uint32_t>(e.Count, 4), strnlen(s.data(), 4)));
  return s;
}

// Copies the fields of the Exif sub-directory into p. Fields whose tag is absent keep their value,
// and ExifPresent is set once the directory could be read, even when it holds none of the known
// tags.
void ReadExifIfd(TTiffDirReader& r, uint64_t offset, TIOParamsVals& p) {
  std::vector<TTiffEntry> ifd;
  if (!r.ReadDirectory(offset, ifd)) return;
  for (const RealField& f : kExifReals)
    if (const TTiffEntry* e = FindTiffEntry(ifd, f.tag)) p.*f.field = r.Real(*e);
  for (const IntField& f : kExifInts)
    if (const TTiffEntry* e = FindTiffEntry(ifd, f.tag)) p.*f.field = int(r.Int(*e));
  for (const TextField& f : kExifTexts)
    if (const TTiffEntry* e = FindTiffEntry(ifd, f.tag)) p.*f.field = f.version ? InlineText(*e) : r.Text(*e);
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagIsoSpeed))
    for (uint32_t i = 0; i < 2; ++i) p.ExifIsoSpeedRatings[i] = int(r.Int(*e, i));
  if (const TTiffEntry* e = FindTiffEntry(ifd, kTagUserComment)) {
    std::vector<uint8_t> b = r.Bytes(*e, kMaxAsciiBytes);
    // The value starts with an 8-byte character code, followed by the text. The code loses its
    // trailing zeros, so "ASCII" padded with three zeros becomes the plain five characters; the
    // writer pads it back to 8.
    size_t codeLen = std::min<size_t>(8, b.size());
    p.ExifUserCommentCode.assign(b.begin(), b.begin() + long(codeLen));
    while (!p.ExifUserCommentCode.empty() && p.ExifUserCommentCode.back() == '\0')
      p.ExifUserCommentCode.pop_back();
    std::string text(b.begin() + long(codeLen), b.end());
    text.resize(strnlen(text.data(), text.size()));
    p.ExifUserComment = text;
  }
  p.ExifPresent = true;
}

// Decodes the JPEG thumbnail that the second directory points at. Each failure returns without
// touching p.ExifThumbnail, so a damaged thumbnail does not spoil the rest of the Exif data.
void ReadThumbnail(TTiffDirReader& r, uint64_t offset, TIOParamsVals& p) {
  std::vector<TTiffEntry> ifd;
  if (!r.ReadDirectory(offset, ifd)) return;
  const TTiffEntry* at = FindTiffEntry(ifd, kTagThumbOffset);
  const TTiffEntry* len = FindTiffEntry(ifd, kTagThumbLength);
  if (!at || !len) return;
  int64_t start = r.Base() + r.Int(*at);
  int64_t size = r.Int(*len);
  // The size is compared with the room left after start rather than adding the two, which could
  // overflow for large values.
  if (start < r.Base() || size <= 0 || size > r.StreamSize() - start) return;
  // A made-up entry lets Bytes do the reading. Its Field is relative to the base, because Bytes
  // adds the base again.
  TTiffEntry blob;
  blob.Type = kTiffUndefined;
  blob.Count = uint32_t(size);
  blob.Field = uint32_t(start - r.Base());
  std::vector<uint8_t> data = r.Bytes(blob);
  TJpegSamples s;
  std::string error;
  if (!DecodeJpegSamples(data.data(), data.size(), TJpegDecodeOptions{}, s, &error, 1 << 24) ||
      s.Width <= 0 || s.Height <= 0 || (s.Components != 1 && s.Components != 3))
    return;
  auto thumb = std::make_unique<TIEBitmap>();
  thumb->Allocate(s.Width, s.Height, ie24Bgr);
  for (int y = 0; y < s.Height; ++y) {
    uint8_t* dst = thumb->ScanLine(y);
    const uint8_t* src = s.Data.data() + size_t(y) * size_t(s.Width) * size_t(s.Components);
    for (int x = 0; x < s.Width; ++x) {
      // One component is gray and is copied to all three channels; with three, the decoder's red,
      // green, blue order is reversed to the bitmap's blue, green, red.
      if (s.Components == 1) {
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
      } else {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
    }
  }
  p.ExifThumbnail = std::move(thumb);
}

// Low byte first on any machine; the directories written here are little-endian throughout.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Numerator and denominator of a real: denominator 1000000, divided by 10 until the
// numerator fits.
void ToRational(double value, int64_t* num, int64_t* den) {
  // 0.005 becomes 5000 / 1000000. 5000 would need a numerator of 5000000000, so one division gives
  // 500000000 / 100000.
  int64_t d = 1000000;
  double a = std::fabs(value);
  while (d > 1 && a * double(d) > 2147483640.0) d /= 10;
  double n = std::round(value * double(d));
  // Once the denominator is down to 1 the numerator may still be too large, so it saturates at the
  // limits of 32 bits.
  n = std::clamp(n, -2147483640.0, 4294967295.0);
  *num = int64_t(n);
  *den = d;
}

}  // namespace

// Repeats short reads until count bytes have arrived. On false the buffer may be partly filled; a
// count of 0 succeeds without reading.
bool ReadFully(TIEStream& stream, void* buffer, int64_t count) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = stream.Read(p, count);
    if (n <= 0) return false;
    p += n;
    count -= n;
  }
  return true;
}

// Bytes per value, indexed by the TIFF type code. Unknown types give 0, which the callers treat as
// "no value", so an entry of such a type reads as empty.
int TiffTypeSize(uint16_t type) {
  static constexpr int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type < 19 ? kSizes[type] : 0;
}

// Returns the first match, or null. The pointer refers into entries and is valid only while that
// vector is left unchanged.
const TTiffEntry* FindTiffEntry(const std::vector<TTiffEntry>& entries, uint16_t tag) {
  for (const TTiffEntry& e : entries)
    if (e.Tag == tag) return &e;
  return nullptr;
}

// ---- reader -------------------------------------------------------------------------------

TTiffDirReader::TTiffDirReader(TIEStream& stream, int64_t base, bool bigEndian, bool bigTiff)
    : stream_(stream), base_(base), size_(stream.Size()), big_(bigEndian), bigTiff_(bigTiff) {}

uint16_t TTiffDirReader::U16(const uint8_t* p) const {
  return big_ ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
}
uint32_t TTiffDirReader::U32(const uint8_t* p) const {
  return big_ ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
              : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t TTiffDirReader::U64(const uint8_t* p) const {
  return big_ ? (uint64_t(U32(p)) << 32) | U32(p + 4) : (uint64_t(U32(p + 4)) << 32) | U32(p);
}

// Reads the 8 bytes of a classic header: the byte-order mark, then the first directory offset at
// byte 4, decoded in the order just found.
bool TTiffDirReader::ReadHeader(TIEStream& stream, int64_t base, bool* bigEndian, uint32_t* firstIfd) {
  uint8_t h[8];
  stream.SetPosition(base);
  if (!ReadFully(stream, h, 8)) return false;
  if (h[0] == 'I' && h[1] == 'I') *bigEndian = false;
  else if (h[0] == 'M' && h[1] == 'M') *bigEndian = true;
  else return false;
  TTiffDirReader r(stream, base, *bigEndian);
  *firstIfd = r.U32(h + 4);
  return true;
}

// Handles both layouts by reading the classic header first and then looking at the version word.
// failure may be null, and it is set only for BigTIFF problems.
bool TTiffDirReader::ReadHeader(TIEStream& stream, int64_t base, bool* bigEndian, uint64_t* firstIfd,
                                bool* bigTiff, std::string* failure) {
  uint32_t classic = 0;
  if (!ReadHeader(stream, base, bigEndian, &classic)) return false;
  uint8_t h[16];
  stream.SetPosition(base);
  // A short read is not an error yet: a classic file may be smaller than 16 bytes, and the 8 bytes
  // needed for the version have just been read successfully. Only the BigTIFF branch requires all
  // 16.
  const bool whole = ReadFully(stream, h, 16);
  TTiffDirReader r(stream, base, *bigEndian);
  *bigTiff = r.U16(h + 2) == 43;
  if (!*bigTiff) {
    *firstIfd = classic;
    return true;
  }
  // BigTIFF: version 43, the size of offsets (8), a zero, the first offset in 8 bytes.
  if (!whole) {
    if (failure) *failure = "file too short for a BigTIFF header";
    return false;
  }
  if (r.U16(h + 4) != 8 || r.U16(h + 6) != 0) {
    if (failure) *failure = "BigTIFF offset size " + std::to_string(r.U16(h + 4)) + " not supported";
    return false;
  }
  *firstIfd = r.U64(h + 8);
  return true;
}

// The bounds test subtracts instead of adding pos and count, so a huge count cannot overflow past
// it.
bool TTiffDirReader::ReadAt(int64_t pos, void* buffer, int64_t count) {
  if (pos < 0 || count < 0 || pos > size_ || count > size_ - pos) return false;
  stream_.SetPosition(pos);
  return ReadFully(stream_, buffer, count);
}

namespace {
// base + offset as a stream position; -1 when it lies at or beyond `size` (an 8-byte
// offset may be anything).
int64_t PositionOf(int64_t base, uint64_t offset, int64_t size) {
  // The first comparison is made unsigned, so offsets too large for int64_t are rejected before
  // the cast. With base 12 and size 100, offset 87 gives position 99 and offset 88 gives -1.
  if (offset >= uint64_t(size) || int64_t(offset) >= size - base) return -1;
  return base + int64_t(offset);
}
}  // namespace

// Follows the links from directory to directory and returns the offsets found, at most
// maxDirectories of them. Trouble ends the walk but keeps what was collected; stop, which may be
// null, then usually receives the reason. A normal end or reaching the limit leaves it untouched.
std::vector<uint64_t> TTiffDirReader::WalkChain(uint64_t firstIfd, size_t maxDirectories, std::string* stop) {
  std::vector<uint64_t> offsets;
  std::set<uint64_t> seen;
  uint64_t offset = firstIfd;
  auto say = [&](const std::string& why) {
    if (stop) *stop = why;
  };
  const int countBytes = bigTiff_ ? 8 : 2, entryBytes = bigTiff_ ? 20 : 12, linkBytes = bigTiff_ ? 8 : 4;
  while (offset != 0 && offsets.size() < maxDirectories) {
    const int64_t pos = PositionOf(base_, offset, size_);
    if (pos < 0) {
      say("directory offset " + std::to_string(offset) + " beyond the end of the file (" +
          std::to_string(size_ - base_) + " bytes)");
      break;
    }
    // A chain that links back to itself would otherwise go on until maxDirectories, returning the
    // same pages again.
    if (!seen.insert(offset).second) {
      say("directory chain loops back to offset " + std::to_string(offset));
      break;
    }
    uint8_t c[8];
    if (!ReadAt(pos, c, countBytes)) {
      say("directory at offset " + std::to_string(offset) + " ends early");
      break;
    }
    // Added before the count is checked, so a last directory that is cut short is still returned;
    // ReadDirectory then loads the entries that fit.
    offsets.push_back(offset);
    const uint64_t count = bigTiff_ ? U64(c) : U16(c);
    // Dividing the remaining bytes also keeps the multiplication for nextPos from overflowing when
    // a BigTIFF count is absurdly large.
    if (count > uint64_t(size_ - pos) / uint64_t(entryBytes)) {
      say("directory at offset " + std::to_string(offset) + " declares " + std::to_string(count) +
          " entries, more than the file holds");
      break;
    }
    const int64_t nextPos = pos + countBytes + int64_t(count) * entryBytes;
    uint8_t n[8];
    if (!ReadAt(nextPos, n, linkBytes)) break;
    offset = bigTiff_ ? U64(n) : U32(n);
  }
  return offsets;
}

// Loads all entries of one directory with a single read. False means that the count or the entries
// could not be read; entries is emptied in either case.
bool TTiffDirReader::ReadDirectory(uint64_t offset, std::vector<TTiffEntry>& entries) {
  entries.clear();
  const int64_t pos = PositionOf(base_, offset, size_);
  const int countBytes = bigTiff_ ? 8 : 2, entryBytes = bigTiff_ ? 20 : 12;
  uint8_t c[8];
  if (pos < 0 || !ReadAt(pos, c, countBytes)) return false;
  const uint64_t declared = bigTiff_ ? U64(c) : U16(c);
  // The declared count is cut to the whole entries that fit before the end of the stream, which
  // also bounds the buffer allocated next.
  const int64_t count = int64_t(std::min<uint64_t>(
      declared, uint64_t(std::max<int64_t>(0, (size_ - pos - countBytes) / entryBytes))));
  std::vector<uint8_t> raw(size_t(count) * size_t(entryBytes));
  if (count && !ReadAt(pos + countBytes, raw.data(), count * entryBytes)) return false;
  entries.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + i * entryBytes;
    TTiffEntry e;
    e.Tag = U16(p);
    e.Type = U16(p + 2);
    if (bigTiff_) {
      // Count is held in 32 bits, so larger BigTIFF counts saturate instead of wrapping to a small
      // number.
      e.Count = uint32_t(std::min<uint64_t>(U64(p + 4), 0xFFFFFFFF));
      e.Field = U64(p + 12);
      std::memcpy(e.Raw, p + 12, 8);
    } else {
      e.Count = U32(p + 4);
      // The last bytes of an entry are an offset or the value itself, depending on type and count.
      // Field keeps them decoded as an offset, Raw keeps them in file order so that small values
      // can be decoded by their own type.
      e.Field = U32(p + 8);
      std::memcpy(e.Raw, p + 8, 4);
    }
    entries.push_back(e);
  }
  return true;
}

int64_t TTiffDirReader::ValueBytes(const TTiffEntry& e) const {
  return int64_t(e.Count) * TiffTypeSize(e.Type);
}

// Position of a value stored outside its entry. -1 covers both a value held inside the entry and
// one that does not lie wholly within the stream.
int64_t TTiffDirReader::ValuePosition(const TTiffEntry& e) {
  int64_t bytes = ValueBytes(e);
  if (bytes <= InlineBytes()) return -1;
  const int64_t pos = PositionOf(base_, e.Field, size_);
  if (pos < 0 || bytes > size_ - pos) return -1;
  return pos;
}

// Returns up to maxBytes of the raw value, in file byte order. A value running past the end of the
// stream is shortened to what is there, unlike in ValuePosition, which refuses it.
std::vector<uint8_t> TTiffDirReader::Bytes(const TTiffEntry& e, uint32_t maxBytes) {
  int64_t bytes = std::min<int64_t>(ValueBytes(e), maxBytes);
  if (bytes <= 0) return {};
  // Tests the full size, not the capped one: a 100-byte value read with maxBytes 4 still lives at
  // its offset, and Raw holds only that offset.
  if (ValueBytes(e) <= InlineBytes()) return std::vector<uint8_t>(e.Raw, e.Raw + bytes);
  const int64_t pos = PositionOf(base_, e.Field, size_);
  if (pos < 0) return {};
  bytes = std::min(bytes, size_ - pos);
  std::vector<uint8_t> out(static_cast<size_t>(bytes));
  if (!ReadAt(pos, out.data(), bytes)) return {};
  return out;
}

namespace {
// Decodes one value at p as an integer, for whichever type the file used. The caller must supply
// as many bytes as TiffTypeSize gives for the type.
int64_t DecodeInt(const TTiffDirReader& r, uint16_t type, const uint8_t* p) {
  switch (type) {
    case kTiffByte: case kTiffUndefined: case kTiffAscii: return p[0];
    case kTiffSByte: return int8_t(p[0]);
    case kTiffShort: return r.U16(p);
    case kTiffSShort: return int16_t(r.U16(p));
    case kTiffLong: case kTiffIfd: return r.U32(p);
    case kTiffSLong: return int32_t(r.U32(p));
    case kTiffLong8: case kTiffIfd8: return int64_t(std::min<uint64_t>(r.U64(p), uint64_t(INT64_MAX)));
    case kTiffSLong8: return int64_t(r.U64(p));
    case kTiffRational: {
      // A zero denominator counts as 1, which avoids a division by zero; 5 / 0 reads as 5.
      uint32_t d = r.U32(p + 4);
      return r.U32(p) / (d ? d : 1);
    }
    case kTiffSRational: {
      int32_t d = int32_t(r.U32(p + 4));
      // Widened to 64 bits because the smallest 32-bit number divided by -1 does not fit in 32
      // bits.
      return int64_t(int32_t(r.U32(p))) / (d ? d : 1);
    }
    case kTiffFloat: {
      uint32_t b = r.U32(p);
      float f;
      std::memcpy(&f, &b, 4);
      // Converting a float outside the integer's range is undefined, so infinities and NaN become
      // 0 and the rest is clamped first.
      return std::isfinite(f) ? int64_t(std::clamp<double>(f, -2e9, 4.3e9)) : 0;
    }
    default: return 0;
  }
}

// Keeps the fraction that DecodeInt drops: 1 / 200 is 0.005 here and 0 there. Integer types are
// passed on to DecodeInt.
double DecodeReal(const TTiffDirReader& r, uint16_t type, const uint8_t* p) {
  switch (type) {
    case kTiffRational: {
      uint32_t d = r.U32(p + 4);
      return double(r.U32(p)) / double(d ? d : 1);
    }
    case kTiffSRational: {
      int32_t d = int32_t(r.U32(p + 4));
      return double(int32_t(r.U32(p))) / double(d ? d : 1);
    }
    case kTiffFloat: {
      uint32_t b = r.U32(p);
      float f;
      std::memcpy(&f, &b, 4);
      return std::isfinite(f) ? f : 0;
    }
    case kTiffDouble: {
      uint64_t b = r.BigEndian() ? (uint64_t(r.U32(p)) << 32) | r.U32(p + 4)
                                 : (uint64_t(r.U32(p + 4)) << 32) | r.U32(p);
      double d;
      std::memcpy(&d, &b, 8);
      return std::isfinite(d) ? d : 0;
    }
    default: return double(DecodeInt(r, type, p));
  }
}
}  // namespace

// Copies the single element at index into buf, which must hold 8 bytes, the largest type size.
// False means an index beyond the count, an unknown type, or a position outside the stream.
bool TTiffDirReader::ValueAt(const TTiffEntry& e, uint32_t index, uint8_t* buf) {
  const int size = TiffTypeSize(e.Type);
  if (index >= e.Count || size == 0) return false;
  if (ValueBytes(e) <= InlineBytes()) {
    std::memcpy(buf, e.Raw + index * uint32_t(size), size_t(size));
    return true;
  }
  const int64_t pos = PositionOf(base_, e.Field, size_);
  return pos >= 0 && ReadAt(pos + int64_t(index) * size, buf, size);
}

// def is returned when the element cannot be fetched, so callers need no separate check for short
// entries.
int64_t TTiffDirReader::Int(const TTiffEntry& e, uint32_t index, int64_t def) {
  uint8_t buf[8] = {};
  return ValueAt(e, index, buf) ? DecodeInt(*this, e.Type, buf) : def;
}

double TTiffDirReader::Real(const TTiffEntry& e, uint32_t index, double def) {
  uint8_t buf[8] = {};
  return ValueAt(e, index, buf) ? DecodeReal(*this, e.Type, buf) : def;
}

// Fetches the array with one block read, where calling Int for each index would read the stream
// each time. The result can be shorter than Count when the stream ends early.
std::vector<int64_t> TTiffDirReader::Ints(const TTiffEntry& e, uint32_t maxCount) {
  int size = TiffTypeSize(e.Type);
  uint32_t n = std::min(e.Count, maxCount);
  if (size == 0 || n == 0) return {};
  TTiffEntry part = e;
  // The byte count is limited before the cast to 32 bits. 536870912 values of 8 bytes are exactly
  // 2^32 bytes, which would wrap to 0.
  std::vector<uint8_t> bytes = Bytes(part, uint32_t(std::min<int64_t>(int64_t(n) * size, 0xFFFFFFFF)));
  n = uint32_t(bytes.size() / size_t(size));
  std::vector<int64_t> out(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = DecodeInt(*this, e.Type, bytes.data() + size_t(i) * size_t(size));
  return out;
}

std::string TTiffDirReader::Text(const TTiffEntry& e) {
  // Accepts any one-byte type, since text may be tagged as bytes or UNDEFINED rather than ASCII;
  // wider types give an empty string.
  if (TiffTypeSize(e.Type) != 1) return {};
  std::vector<uint8_t> b = Bytes(e, kMaxAsciiBytes);
  std::string s(b.begin(), b.end());
  s.resize(strnlen(s.data(), s.size()));
  return s;
}

// Reads the Exif-related tags of the main directory and then follows the pointer to the Exif
// sub-directory, if there is one. It is the counterpart of AddTiffExifFields.
void ReadTiffExifFields(TTiffDirReader& reader, const std::vector<TTiffEntry>& ifd0,
                        TIOParamsVals& params) {
  for (const TextField& f : kPageTexts)
    if (const TTiffEntry* e = FindTiffEntry(ifd0, f.tag)) params.*f.field = reader.Text(*e);
  if (const TTiffEntry* e = FindTiffEntry(ifd0, kTagResolutionUnit))
    params.ExifResolutionUnit = int(reader.Int(*e));
  if (const TTiffEntry* e = FindTiffEntry(ifd0, kTagYCbCrPositioning))
    params.ExifYCbCrPositioning = int(reader.Int(*e));
  ReadArray(reader, ifd0, kWhitePoint, params);
  ReadArray(reader, ifd0, kChromaticities, params);
  ReadArray(reader, ifd0, kYCbCrCoefficients, params);
  ReadArray(reader, ifd0, kReferenceBlackWhite, params);
  if (const TTiffEntry* e = FindTiffEntry(ifd0, kTagExifIfd)) {
    int64_t offset = reader.Int(*e);
    if (offset > 0) ReadExifIfd(reader, uint64_t(offset), params);
  }
}

// Parses a block that starts with its own TIFF header, so the base is 0 and offsets count from
// tiffData. False means no readable first directory; a missing sub-directory or thumbnail is not a
// failure.
bool ParseExif(const uint8_t* tiffData, size_t size, TIOParamsVals& params) {
  if (!tiffData || size < 8) return false;
  TIEBorrowedStream stream(tiffData, size);
  bool big = false;
  uint32_t first = 0;
  if (!TTiffDirReader::ReadHeader(stream, 0, &big, &first)) return false;
  TTiffDirReader reader(stream, 0, big);
  // Two directories are enough: the first describes the picture, the second the thumbnail.
  std::vector<uint64_t> chain = reader.WalkChain(first, 2);
  std::vector<TTiffEntry> ifd0;
  if (chain.empty() || !reader.ReadDirectory(chain[0], ifd0)) return false;
  if (const TTiffEntry* e = FindTiffEntry(ifd0, 270)) params.ExifImageDescription = reader.Text(*e);
  if (const TTiffEntry* e = FindTiffEntry(ifd0, 282)) params.ExifXResolution = reader.Real(*e);
  if (const TTiffEntry* e = FindTiffEntry(ifd0, 283)) params.ExifYResolution = reader.Real(*e);
  if (const TTiffEntry* e = FindTiffEntry(ifd0, 274)) {
    // Only the eight defined orientations are accepted; other numbers leave the setting alone.
    int64_t o = reader.Int(*e, 0, 1);
    if (o >= 1 && o <= 8) params.SetExifOrientation(int(o));
  }
  ReadTiffExifFields(reader, ifd0, params);
  if (chain.size() > 1) ReadThumbnail(reader, chain[1], params);
  params.ExifPresent = true;
  return true;
}

// ---- writer -------------------------------------------------------------------------------

void TTiffDirWriter::Put(Item item) {
  // The binary search keeps entries_ in ascending tag order, as TIFF requires, so the Add methods
  // can be called in any order. Adding a tag again replaces the earlier item.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), item.Tag,
                             [](const Item& a, uint16_t tag) { return a.Tag < tag; });
  if (it != entries_.end() && it->Tag == item.Tag) *it = std::move(item);
  else entries_.insert(it, std::move(item));
}

bool TTiffDirWriter::Has(uint16_t tag) const {
  return std::any_of(entries_.begin(), entries_.end(), [tag](const Item& i) { return i.Tag == tag; });
}

void TTiffDirWriter::AddShorts(uint16_t tag, const std::vector<uint16_t>& values) {
  Item item{tag, kTiffShort, uint32_t(values.size()), {}};
  for (uint16_t v : values) PutU16(item.Data, v);
  Put(std::move(item));
}

void TTiffDirWriter::AddLongs(uint16_t tag, const std::vector<uint32_t>& values) {
  Item item{tag, kTiffLong, uint32_t(values.size()), {}};
  for (uint32_t v : values) PutU32(item.Data, v);
  Put(std::move(item));
}

void TTiffDirWriter::AddRationals(uint16_t tag, const std::vector<double>& values) {
  // The type belongs to the whole tag, so a single negative value makes all of them signed.
  bool negative = std::any_of(values.begin(), values.end(), [](double v) { return v < 0; });
  Item item{tag, uint16_t(negative ? kTiffSRational : kTiffRational), uint32_t(values.size()), {}};
  for (double v : values) {
    int64_t num, den;
    ToRational(negative ? v : std::max(v, 0.0), &num, &den);
    PutU32(item.Data, uint32_t(num));
    PutU32(item.Data, uint32_t(den));
  }
  Put(std::move(item));
}

void TTiffDirWriter::AddRationalExact(uint16_t tag, uint32_t numerator, uint32_t denominator) {
  Item item{tag, kTiffRational, 1, {}};
  PutU32(item.Data, numerator);
  PutU32(item.Data, denominator);
  Put(std::move(item));
}

void TTiffDirWriter::AddAscii(uint16_t tag, const std::string& text) {
  // The stored count includes the terminating zero: "abc" has count 4 and fits inside the entry.
  // Empty text adds no tag.
  std::string t(text.c_str());  // up to the first zero
  if (t.empty()) return;
  Item item{tag, kTiffAscii, uint32_t(t.size() + 1), std::vector<uint8_t>(t.begin(), t.end())};
  item.Data.push_back(0);
  Put(std::move(item));
}

void TTiffDirWriter::AddBytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& bytes) {
  // Count is in values, not bytes, so 8 bytes of a 4-byte type give 2. A type of unknown size is
  // counted as single bytes.
  int size = std::max(TiffTypeSize(type), 1);
  Item item{tag, type, uint32_t(bytes.size() / size_t(size)), bytes};
  Put(std::move(item));
}

// Replaces the value of an entry added earlier with one 32-bit number, keeping its type and count.
// Call it before Write; a tag that was not added is ignored.
void TTiffDirWriter::SetSlot(uint16_t tag, uint32_t value) {
  for (Item& i : entries_)
    if (i.Tag == tag) {
      i.Data.clear();
      PutU32(i.Data, value);
    }
}

// Writes the large values first, recording where each lands, and then the directory itself.
// Returns the directory's offset from base, or 0 on a failed write, so the caller must have
// written something, such as the header, before it.
uint32_t TTiffDirWriter::Write(TIEStream& stream, int64_t base, uint32_t nextIfd) {
  static const uint8_t kZero = 0;
  std::vector<uint32_t> valueOffsets(entries_.size(), 0);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Item& item = entries_[i];
    // Values of up to 4 bytes, texts included, live in the value field itself.
    if (item.Data.size() <= 4) continue;
    // Values and directories start on even offsets, as TIFF asks; a zero byte fills the gap after
    // an odd length.
    if ((stream.Position() - base) & 1)
      if (stream.Write(&kZero, 1) != 1) return 0;
    valueOffsets[i] = uint32_t(stream.Position() - base);
    if (stream.Write(item.Data.data(), int64_t(item.Data.size())) != int64_t(item.Data.size())) return 0;
  }
  if ((stream.Position() - base) & 1)
    if (stream.Write(&kZero, 1) != 1) return 0;
  const uint32_t dirOffset = uint32_t(stream.Position() - base);
  std::vector<uint8_t> dir;
  dir.reserve(DirectoryBytes());
  PutU16(dir, uint16_t(entries_.size()));
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Item& item = entries_[i];
    PutU16(dir, item.Tag);
    PutU16(dir, item.Type);
    PutU32(dir, item.Count);
    if (item.Data.size() <= 4) {
      uint8_t field[4] = {};
      // Shorter values sit at the start of the field and the rest stays zero: a single SHORT of 1
      // gives the bytes 1, 0, 0, 0.
      std::memcpy(field, item.Data.data(), item.Data.size());
      dir.insert(dir.end(), field, field + 4);
    } else {
      PutU32(dir, valueOffsets[i]);
    }
  }
  PutU32(dir, nextIfd);
  if (stream.Write(dir.data(), int64_t(dir.size())) != int64_t(dir.size())) return 0;
  return dirOffset;
}

// Adds the Exif tags to ifd0 and writes the Exif sub-directory to the stream straight away. ifd0
// must be written afterwards, because it has to hold the offset at which the sub-directory landed.
// False means that this write failed.
bool AddTiffExifFields(TTiffDirWriter& ifd0, const TIOParamsVals& p, TIEStream& stream, int64_t base) {
  for (const TextField& f : kPageTexts) ifd0.AddAscii(f.tag, p.*f.field);
  WriteArray(ifd0, kWhitePoint, p);
  WriteArray(ifd0, kChromaticities, p);
  WriteArray(ifd0, kYCbCrCoefficients, p);
  WriteArray(ifd0, kReferenceBlackWhite, p);
  if (p.ExifYCbCrPositioning) ifd0.AddShort(kTagYCbCrPositioning, uint16_t(p.ExifYCbCrPositioning));

  TTiffDirWriter exif;
  for (const RealField& f : kExifReals)
    if (p.*f.field != 0) {
      double v = p.*f.field;
      exif.AddRationals(f.tag, {f.isSigned ? v : std::max(v, 0.0)});
    }
  for (const IntField& f : kExifInts) {
    int v = p.*f.field;
    if (v == 0) continue;
    if (f.type == kTiffLong) exif.AddLong(f.tag, uint32_t(v));
    else if (f.type == kTiffUndefined) exif.AddBytes(f.tag, kTiffUndefined, {uint8_t(v)});
    else exif.AddShort(f.tag, uint16_t(v));
  }
  for (const TextField& f : kExifTexts) {
    const std::string& s = p.*f.field;
    if (s.empty()) continue;
    if (f.version) {
      // A version is always stored as four bytes, zero-padded or cut, without a terminator, so it
      // fits the value field where InlineText looks for it.
      std::vector<uint8_t> b(4, 0);
      std::memcpy(b.data(), s.data(), std::min<size_t>(4, s.size()));
      exif.AddBytes(f.tag, kTiffUndefined, b);
    } else {
      exif.AddAscii(f.tag, s);
    }
  }
  if (p.ExifIsoSpeedRatings[0] || p.ExifIsoSpeedRatings[1]) {
    // The first speed is written even when it is 0 if the second is set, so that the second keeps
    // its place.
    std::vector<uint16_t> iso{uint16_t(p.ExifIsoSpeedRatings[0])};
    if (p.ExifIsoSpeedRatings[1]) iso.push_back(uint16_t(p.ExifIsoSpeedRatings[1]));
    exif.AddShorts(kTagIsoSpeed, iso);
  }
  if (!p.ExifUserComment.empty() || !p.ExifUserCommentCode.empty()) {
    // Rebuilds the layout that ReadExifIfd takes apart: the code zero-padded to 8 bytes, then the
    // text without a terminator.
    std::vector<uint8_t> b(8, 0);
    std::memcpy(b.data(), p.ExifUserCommentCode.data(), std::min<size_t>(8, p.ExifUserCommentCode.size()));
    b.insert(b.end(), p.ExifUserComment.begin(), p.ExifUserComment.end());
    exif.AddBytes(kTagUserComment, kTiffUndefined, b);
  }
  // Without any Exif field there is no sub-directory and no pointer to one; that counts as
  // success.
  if (exif.Empty()) return true;
  uint32_t at = exif.Write(stream, base);
  if (at == 0) return false;
  ifd0.AddLong(kTagExifIfd, at);
  return true;
}

// Builds a complete little-endian Exif block with its own TIFF header, or returns an empty vector
// when ExifPresent is off or a write fails. The tags added here directly are those
// AddTiffExifFields leaves out.
std::vector<uint8_t> BuildExif(const TIOParamsVals& params) {
  if (!params.ExifPresent) return {};
  TIEMemoryStream stream;
  // The last four bytes are the offset of the first directory, unknown until the values and the
  // sub-directory are written, so they start as 0.
  const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  stream.Write(header, 8);
  TTiffDirWriter ifd0;
  ifd0.AddAscii(270, params.ExifImageDescription);
  if (params.ExifXResolution > 0) ifd0.AddRational(282, params.ExifXResolution);
  if (params.ExifYResolution > 0) ifd0.AddRational(283, params.ExifYResolution);
  ifd0.AddShort(274, uint16_t(params.ExifOrientation()));
  ifd0.AddShort(kTagResolutionUnit, uint16_t(params.ExifResolutionUnit ? params.ExifResolutionUnit : 2));
  if (!AddTiffExifFields(ifd0, params, stream, 0)) return {};
  uint32_t at = ifd0.Write(stream, 0);
  if (at == 0) return {};
  std::vector<uint8_t> out = stream.Data();
  // Fills in the directory offset at bytes 4 to 7, low byte first to match the 'II' mark.
  for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = uint8_t(at >> (8 * i));
  return out;
}

}  // namespace velmora
