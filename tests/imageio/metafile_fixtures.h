// Builds small Windows metafiles (WMF with a placeable header, EMF) from a few drawing
// records, so tests know exactly what is drawn where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::test {

struct TMetaRect {
  int Left, Top, Right, Bottom;
  uint32_t Colour;  // 0x00BBGGRR
};

class TBytes {
 public:
  void U16(uint32_t v) { bytes_.push_back(uint8_t(v)); bytes_.push_back(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
  void Put32At(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(v >> (8 * i));
  }
  size_t Size() const { return bytes_.size(); }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A WMF of width x height logical units at `unitsPerInch`, drawing filled rectangles
// (null pen) and one black line from (lineX0, lineY0) to (lineX1, lineY1).
inline std::vector<uint8_t> MakeWmf(int width, int height, int unitsPerInch,
                                    const std::vector<TMetaRect>& rects, int lineX0 = -1,
                                    int lineY0 = 0, int lineX1 = 0, int lineY1 = 0) {
  TBytes b;
  // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
  const uint16_t header[10] = {0xCDD7, 0x9AC6, 0, 0, 0, uint16_t(width), uint16_t(height),
                               uint16_t(unitsPerInch), 0, 0};
  uint16_t checksum = 0;
  for (uint16_t w : header) {
    b.U16(w);
    checksum ^= w;
  }
  b.U16(checksum);
  const size_t metaStart = b.Size();
  b.U16(1);       // memory metafile
  b.U16(9);       // header words
  b.U16(0x0300);  // version
  const size_t sizeAt = b.Size();
  b.U32(0);       // total words, patched below
  b.U16(uint16_t(rects.size() + 1));  // objects
  b.U32(8);       // largest record in words
  b.U16(0);
  auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
    b.U32(uint32_t(3 + params.size()));
    b.U16(function);
    for (uint16_t p : params) b.U16(p);
  };
  record(0x020B, {0, 0});                                   // SetWindowOrg
  record(0x020C, {uint16_t(height), uint16_t(width)});      // SetWindowExt (y, x)
  record(0x02FA, {5, 0, 0, 0, 0});                          // CreatePenIndirect: null pen
  record(0x012D, {0});                                      // SelectObject
  uint16_t object = 1;
  for (const TMetaRect& r : rects) {
    record(0x02FC, {0, uint16_t(r.Colour & 0xFFFF), uint16_t(r.Colour >> 16), 0});  // solid brush
    record(0x012D, {object});
    // Rectangle: bottom, right, top, left; the null pen leaves right and bottom open.
    record(0x041B, {uint16_t(r.Bottom), uint16_t(r.Right), uint16_t(r.Top), uint16_t(r.Left)});
    record(0x01F0, {object});  // DeleteObject
  }
  if (lineX0 >= 0) {
    record(0x02FA, {0, 1, 0, 0, 0});  // solid black pen, 1 unit wide
    record(0x012D, {object});
    record(0x0214, {uint16_t(lineY0), uint16_t(lineX0)});  // MoveTo (y, x)
    record(0x0213, {uint16_t(lineY1), uint16_t(lineX1)});  // LineTo (y, x)
  }
  record(0x0000, {});  // end of file
  b.Put32At(sizeAt, uint32_t((b.Size() - metaStart) / 2));
  return b.Bytes();
}

// An EMF of width x height device pixels (one logical unit each), drawing filled
// rectangles and one black line.
inline std::vector<uint8_t> MakeEmf(int width, int height, const std::vector<TMetaRect>& rects,
                                    int lineX0 = -1, int lineY0 = 0, int lineX1 = 0,
                                    int lineY1 = 0) {
  TBytes b;
  // Reference device: 1000 x 1000 pixels on 250 x 250 mm, so 4 pixels a millimetre.
  const int deviceMm = 250, devicePixels = 1000;
  b.U32(1);    // EMR_HEADER
  b.U32(108);  // record size
  b.U32(0); b.U32(0); b.U32(uint32_t(width - 1)); b.U32(uint32_t(height - 1));  // bounds
  // Frame in 0.01 mm, inclusive.
  b.U32(0); b.U32(0);
  b.U32(uint32_t((width - 1) * 100 * deviceMm / devicePixels));
  b.U32(uint32_t((height - 1) * 100 * deviceMm / devicePixels));
  b.U32(0x464D4520);  // " EMF"
  b.U32(0x10000);
  const size_t bytesAt = b.Size();
  b.U32(0);  // total bytes, patched
  const size_t recordsAt = b.Size();
  b.U32(0);  // record count, patched
  b.U16(uint16_t(rects.size() + 2));  // handles
  b.U16(0);
  b.U32(0); b.U32(0); b.U32(0);      // description, palette
  b.U32(devicePixels); b.U32(devicePixels);
  b.U32(deviceMm); b.U32(deviceMm);
  b.U32(0); b.U32(0); b.U32(0);      // pixel format, OpenGL
  b.U32(deviceMm * 1000); b.U32(deviceMm * 1000);  // micrometres
  uint32_t records = 1;
  auto record = [&](uint32_t type, std::initializer_list<uint32_t> params) {
    b.U32(type);
    b.U32(uint32_t(8 + 4 * params.size()));
    for (uint32_t p : params) b.U32(p);
    ++records;
  };
  record(9, {uint32_t(width), uint32_t(height)});   // SetWindowExtEx
  record(10, {0, 0});                               // SetWindowOrgEx
  record(11, {uint32_t(width), uint32_t(height)});  // SetViewportExtEx
  record(12, {0, 0});                               // SetViewportOrgEx
  record(37, {0x80000008});                         // SelectObject: NULL_PEN stock object
  uint32_t handle = 1;
  for (const TMetaRect& r : rects) {
    record(39, {handle, 0, r.Colour, 0});  // CreateBrushIndirect: solid
    record(37, {handle});
    record(43, {uint32_t(r.Left), uint32_t(r.Top), uint32_t(r.Right), uint32_t(r.Bottom)});
    record(37, {0x80000005});  // back to the NULL_BRUSH stock object
    record(40, {handle});      // DeleteObject
  }
  if (lineX0 >= 0) {
    record(38, {handle, 0, 1, 0, 0});  // CreatePen: solid, 1 wide, black
    record(37, {handle});
    record(27, {uint32_t(lineX0), uint32_t(lineY0)});  // MoveToEx
    record(54, {uint32_t(lineX1), uint32_t(lineY1)});  // LineTo
  }
  record(14, {0, 16, 20});  // EOF
  b.Put32At(bytesAt, uint32_t(b.Size()));
  b.Put32At(recordsAt, records);
  return b.Bytes();
}

}  // namespace velmora::test
