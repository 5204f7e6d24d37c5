/*
 * Converts between IPTC byte blocks and a record list, in both directions. Parsing first narrows a
 * Photoshop block to its IPTC resource, then walks the records by their length fields and stops at
 * one that does not fit. Building writes the same layout back, leaving the wrapper's size field at
 * zero until the records' total length is known. Multi-byte numbers are big-endian throughout.
 */
#include "codecs/iptc/iptc.h"

#include <cstring>

#include "codecs/iptc/iptc_format.h"

namespace velmora {

namespace {

// Neither reader checks bounds; callers make sure that 2 or 4 bytes remain.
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
  // 12 bytes is the smallest resource header: signature 4, id 2, empty padded name 2, size 4.
  while (pos + 12 <= length && std::memcmp(data + pos, "8BIM", 4) == 0) {
    const uint32_t id = Be16(data + pos + 4);
    // The length byte counts towards the padding: an empty name takes 2 bytes, and a 3-letter name
    // takes exactly 4.
    size_t name = size_t(data[pos + 6]) + 1;  // Pascal string padded to even length
    if (name & 1) ++name;
    const size_t sizeAt = pos + 6 + name;
    if (sizeAt + 4 > length) return;
    const size_t size = Be32(data + sizeAt);
    const size_t start = sizeAt + 4;
    // start cannot exceed length here, so the subtraction does not wrap, whereas start + size
    // might overflow on a huge size.
    if (size > length - start) return;
    if (id == kPhotoshopIptcResource) {
      data += start;
      length = size;
      return;
    }
    // Data of odd size is followed by a pad byte that the size does not count.
    pos = start + size + (size & 1);
  }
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
      // With the flag set, the real length is in the next four bytes and the data begins at offset
      // 9 instead of 5.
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
  // Comes after Clear and the Add calls, so the flag ends cleared whatever they did to it.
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
    // Tag, record 2, data set 0, length 2, value 2. A version record in the list is skipped below,
    // so it is not written twice.
    out.insert(out.end(), {kIptcTag, 2, 0, 0, 2, 0, 2});  // record version 2
  }
  const size_t recordsStart = out.size();
  for (const TIEIptcRecord& r : list.Items()) {
    if ((r.Record == 2 && r.DataSet == 0) || r.Data.empty()) continue;
    out.push_back(kIptcTag);
    out.push_back(uint8_t(r.Record));
    out.push_back(uint8_t(r.DataSet));
    const size_t size = r.Data.size();
    // Lengths from 32768 up would set the top bit, which marks the extended form. A length of
    // 40000 is written as 128, 4, 0, 0, 156, 64.
    if (size < 32768) {
      PutBe16(out, uint32_t(size));
    } else {
      out.push_back(128);
      out.push_back(4);
      PutBe32(out, uint32_t(size));
    }
    out.insert(out.end(), r.Data.begin(), r.Data.end());
  }
  // Taken before the pad byte is added, so the stored size covers the records alone.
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

}  // namespace velmora
