// Image file directories (IFDs): the one reader and writer of TIFF directory structures,
// shared by the TIFF codec and the Exif block of JPEG files.
//
// Public entry points for other codecs:
//   ParseExif  - the TIFF structure that follows "Exif\0\0" in a JPEG APP1 marker
//   BuildExif  - the same structure built from the Exif group of the parameters
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

// Reads the TIFF structure (byte order mark, 42, first IFD offset; offsets count from
// tiffData) of an Exif block into the Exif group of params: the picture information of
// IFD 0 (make, model, date, resolution, orientation, ...), the Exif IFD (tag 34665) and,
// when IFD 1 holds a JPEG thumbnail that decodes, ExifThumbnail. Sets ExifPresent.
// Returns false (params untouched) when the data is no TIFF structure. Every offset and
// count is checked against `size`; directory loops end the walk.
bool ParseExif(const uint8_t* tiffData, size_t size, TIOParamsVals& params);

// A little-endian TIFF structure ("II", 42, IFD 0 at 8) holding the Exif group of params:
// IFD 0 with the picture information and an Exif IFD. No "Exif\0\0" prefix. Empty when
// params carries no Exif information (ExifPresent false).
std::vector<uint8_t> BuildExif(const TIOParamsVals& params);

// ---- shared with the TIFF codec ---------------------------------------------------------

enum TTiffType : uint16_t {
  kTiffByte = 1, kTiffAscii = 2, kTiffShort = 3, kTiffLong = 4, kTiffRational = 5,
  kTiffSByte = 6, kTiffUndefined = 7, kTiffSShort = 8, kTiffSLong = 9, kTiffSRational = 10,
  kTiffFloat = 11, kTiffDouble = 12,
  // BigTIFF's 8-byte integers and directory offsets.
  kTiffIfd = 13, kTiffLong8 = 16, kTiffSLong8 = 17, kTiffIfd8 = 18,
};

// Reads count bytes, however few each Read call of the stream returns; false when the
// stream ends first.
bool ReadFully(TIEStream& stream, void* buffer, int64_t count);

// Bytes of one value of a type; 0 for unknown types.
int TiffTypeSize(uint16_t type);

struct TTiffEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;     // a BigTIFF count beyond 32 bits is held at 0xFFFFFFFF
  uint64_t Field = 0;     // the value field (4 bytes, BigTIFF 8) as a number in the file's byte order
  uint8_t Raw[8] = {};    // the value field as stored
};

// Reads directories and their values from a stream. Offsets count from `base`. Nothing is
// read outside [base, stream size); values that do not fit give defaults. A BigTIFF
// reader reads directories of 8-byte counts, 20-byte entries and 8-byte offsets.
class TTiffDirReader {
 public:
  TTiffDirReader(TIEStream& stream, int64_t base, bool bigEndian, bool bigTiff = false);

  // Reads the 8-byte header at base; false unless it begins "II" or "MM" (sets the order).
  // *firstIfd receives the first IFD offset.
  static bool ReadHeader(TIEStream& stream, int64_t base, bool* bigEndian, uint32_t* firstIfd);
  // The same, also for the 16-byte BigTIFF header (version 43, offset size 8, 0, then an
  // 8-byte first IFD offset): *bigTiff tells which. False as well for a BigTIFF header
  // whose offset size is not 8; *failure then says why.
  static bool ReadHeader(TIEStream& stream, int64_t base, bool* bigEndian, uint64_t* firstIfd, bool* bigTiff,
                         std::string* failure = nullptr);

  // Offsets of the directories of the chain from firstIfd, in order. Stops at an offset of
  // 0, one pointing outside the stream or back to a directory already seen, or after
  // maxDirectories. *stop, when given, says why the chain ended when it was not at an
  // offset of 0 (empty then).
  std::vector<uint64_t> WalkChain(uint64_t firstIfd, size_t maxDirectories = 65536, std::string* stop = nullptr);

  // The entries of the directory at offset; false when the count cannot be read. Entries
  // beyond the end of the stream are dropped.
  bool ReadDirectory(uint64_t offset, std::vector<TTiffEntry>& entries);

  // Value i of an entry as an integer (BYTE, SHORT, LONG and signed kinds; RATIONAL gives
  // numerator / denominator truncated); def when missing.
  int64_t Int(const TTiffEntry& e, uint32_t index = 0, int64_t def = 0);
  // Value i as a real (RATIONAL: numerator / denominator, a zero denominator counting as 1).
  double Real(const TTiffEntry& e, uint32_t index = 0, double def = 0);
  // Up to maxCount integer values.
  std::vector<int64_t> Ints(const TTiffEntry& e, uint32_t maxCount);
  // ASCII text up to its first zero byte (at most 0xFFFFF bytes are read).
  std::string Text(const TTiffEntry& e);
  // The raw value bytes (at most maxBytes), e.g. IPTC, annotations, JPEGTables.
  std::vector<uint8_t> Bytes(const TTiffEntry& e, uint32_t maxBytes = 0xFFFFFFFF);
  // Absolute stream position of the value bytes, or -1 when they lie outside the stream.
  int64_t ValuePosition(const TTiffEntry& e);

  bool BigEndian() const { return big_; }
  bool BigTiff() const { return bigTiff_; }
  int64_t Base() const { return base_; }
  int64_t StreamSize() const { return size_; }
  uint16_t U16(const uint8_t* p) const;
  uint32_t U32(const uint8_t* p) const;
  uint64_t U64(const uint8_t* p) const;

 private:
  int InlineBytes() const { return bigTiff_ ? 8 : 4; }
  bool ReadAt(int64_t pos, void* buffer, int64_t count);
  // The bytes of value `index` of an entry into buf (8 bytes); false when there is none.
  bool ValueAt(const TTiffEntry& e, uint32_t index, uint8_t* buf);
  int64_t ValueBytes(const TTiffEntry& e) const;

  TIEStream& stream_;
  int64_t base_;
  int64_t size_;
  bool big_;
  bool bigTiff_;
};

// Finds an entry by tag in a directory read by ReadDirectory; null when absent.
const TTiffEntry* FindTiffEntry(const std::vector<TTiffEntry>& entries, uint16_t tag);

// Fills the picture information of IFD 0 (make, model, date, software, rights notice,
// white point, chromaticities, YCbCr fields) and, through tag 34665, the Exif IFD into the
// Exif group of params; sets ExifPresent when an Exif IFD was read.
void ReadTiffExifFields(TTiffDirReader& reader, const std::vector<TTiffEntry>& ifd0,
                        TIOParamsVals& params);

// Collects the entries of one little-endian directory and writes it. Entries are kept
// sorted by tag; values that do not fit in the 4-byte field are written out of line.
class TTiffDirWriter {
 public:
  void AddShort(uint16_t tag, uint16_t value) { AddShorts(tag, {value}); }
  void AddShorts(uint16_t tag, const std::vector<uint16_t>& values);
  void AddLong(uint16_t tag, uint32_t value) { AddLongs(tag, {value}); }
  void AddLongs(uint16_t tag, const std::vector<uint32_t>& values);
  // RATIONAL from a real: denominator 1000000, divided by 10 until the numerator fits.
  void AddRational(uint16_t tag, double value) { AddRationals(tag, {value}); }
  void AddRationals(uint16_t tag, const std::vector<double>& values);
  void AddRationalExact(uint16_t tag, uint32_t numerator, uint32_t denominator);
  // ASCII with its zero byte; empty texts are not added.
  void AddAscii(uint16_t tag, const std::string& text);
  void AddBytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& bytes);
  // Placeholder LONG entry whose value is known only when written (sub-IFD offsets).
  void AddOffsetSlot(uint16_t tag) { AddLong(tag, 0); }
  bool Has(uint16_t tag) const;
  bool Empty() const { return entries_.empty(); }

  // Writes the out-of-line values at the stream position, pads to an even position and
  // writes the directory (next-IFD offset nextIfd). Offsets are relative to base. Returns
  // the directory's offset, or 0 when the stream took fewer bytes than given. Slots set
  // with SetSlot are patched in before writing.
  uint32_t Write(TIEStream& stream, int64_t base, uint32_t nextIfd = 0);
  void SetSlot(uint16_t tag, uint32_t value);
  // Bytes the directory will take when written at an even position.
  size_t DirectoryBytes() const { return 2 + entries_.size() * 12 + 4; }

 private:
  struct Item {
    uint16_t Tag, Type;
    uint32_t Count;
    std::vector<uint8_t> Data;  // little-endian value bytes
  };
  void Put(Item item);
  std::vector<Item> entries_;
};

// Adds the Exif group of params to a directory being written: the picture information
// entries and an Exif IFD, written to the stream first (its offset goes into tag 34665).
// False on a write shortfall.
bool AddTiffExifFields(TTiffDirWriter& ifd0, const TIOParamsVals& params, TIEStream& stream,
                       int64_t base);

}  // namespace velmora
