// Flips and quarter turns of the whole picture and of its alpha plane.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "proc/proc_ops.h"
#include "proc/proc_rows.h"

namespace velmora::proc {

namespace {

// Bytes per pixel of the kinds that take whole bytes; 0 for 1-bit.
int PixelBytes(TIEPixelKind kind) { return kind == ie1Bit ? 0 : BitsPerPixelOf(kind) / 8; }

template <int N>
void ReverseRow(uint8_t* row, int width) {
  uint8_t* a = row;
  uint8_t* b = row + int64_t(width - 1) * N;
  uint8_t t[N];
  while (a < b) {
    std::memcpy(t, a, N);
    std::memcpy(a, b, N);
    std::memcpy(b, t, N);
    a += N;
    b -= N;
  }
}

void ReverseBits(uint8_t* row, int width) {
  for (int a = 0, b = width - 1; a < b; ++a, --b) {
    const int va = GetBit(row, a), vb = GetBit(row, b);
    SetBit(row, a, vb);
    SetBit(row, b, va);
  }
}

void ReverseRowOf(TIEPixelKind kind, uint8_t* row, int width) {
  switch (PixelBytes(kind)) {
    case 0: ReverseBits(row, width); break;
    case 1: std::reverse(row, row + width); break;
    case 2: ReverseRow<2>(row, width); break;
    case 3: ReverseRow<3>(row, width); break;
    case 4: ReverseRow<4>(row, width); break;
  }
}

void FlipPlane(TIEBitmap& plane, TIEFlipDir direction) {
  if (Empty(plane)) return;
  TRows rows(plane);
  const int h = rows.Height(), w = rows.Width();
  const TIEPixelKind kind = plane.PixelKind();
  if (direction == fdHorizontal) {
    ForBands(h, rows.RowBytes(), rows.Shared(), [&](int first, int last) {
      for (int y = first; y < last; ++y) {
        uint8_t* row = rows.Lock(y);
        ReverseRowOf(kind, row, w);
        rows.Release(row);
      }
    });
    return;
  }
  const size_t bytes = size_t(rows.RowBytes());
  ForBands(h / 2, 2 * int64_t(bytes), rows.Shared(), [&](int first, int last) {
    std::vector<uint8_t> swap(bytes);
    for (int y = first; y < last; ++y) {
      uint8_t* top = rows.Lock(y);
      uint8_t* bottom = rows.Lock(h - 1 - y);
      std::memcpy(swap.data(), top, bytes);
      std::memcpy(top, bottom, bytes);
      std::memcpy(bottom, swap.data(), bytes);
      rows.Release(bottom);
      rows.Release(top);
    }
  });
}

// A quarter turn maps source pixel (x, y) of a w x h picture to destination column c of
// destination row r: anticlockwise r = w - 1 - x, c = y; clockwise r = x, c = h - 1 - y.
// Scatters the pixels x in [x0, x1) of source row y into destination rows
// dest[r - r0].
template <int N>
void ScatterRow(const uint8_t* src, int y, int x0, int x1, int w, int h, bool anticlockwise,
                uint8_t* const* dest, int r0) {
  if (anticlockwise) {
    const int64_t c = int64_t(y) * N;
    for (int x = x0; x < x1; ++x) std::memcpy(dest[w - 1 - x - r0] + c, src + int64_t(x) * N, N);
  } else {
    const int64_t c = int64_t(h - 1 - y) * N;
    for (int x = x0; x < x1; ++x) std::memcpy(dest[x - r0] + c, src + int64_t(x) * N, N);
  }
}

void ScatterBits(const uint8_t* src, int y, int x0, int x1, int w, int h, bool anticlockwise,
                 uint8_t* const* dest, int r0) {
  for (int x = x0; x < x1; ++x) {
    const int v = GetBit(src, x);
    if (anticlockwise) SetBit(dest[w - 1 - x - r0], y, v);
    else SetBit(dest[x - r0], h - 1 - y, v);
  }
}

void Scatter(TIEPixelKind kind, const uint8_t* src, int y, int x0, int x1, int w, int h,
             bool anticlockwise, uint8_t* const* dest, int r0) {
  switch (PixelBytes(kind)) {
    case 0: ScatterBits(src, y, x0, x1, w, h, anticlockwise, dest, r0); break;
    case 1: ScatterRow<1>(src, y, x0, x1, w, h, anticlockwise, dest, r0); break;
    case 2: ScatterRow<2>(src, y, x0, x1, w, h, anticlockwise, dest, r0); break;
    case 3: ScatterRow<3>(src, y, x0, x1, w, h, anticlockwise, dest, r0); break;
    case 4: ScatterRow<4>(src, y, x0, x1, w, h, anticlockwise, dest, r0); break;
  }
}

// Destination rows [r0, r1) of an in-memory turn, in tiles of kTile x kTile pixels so
// the source rows a tile reads and the destination rows it writes stay in the first-level
// cache. Destination pixel c of row r is source pixel (x, y) as in ScatterRow.
constexpr int kTile = 16;
template <int N>
void TurnTiles(uint8_t* const* src, uint8_t* const* dest, int r0, int r1, int w, int h, bool anticlockwise) {
  for (int c0 = 0; c0 < h; c0 += kTile) {
    const int c1 = std::min(h, c0 + kTile);
    for (int r = r0; r < r1; ++r) {
      uint8_t* d = dest[r] + int64_t(c0) * N;
      if (anticlockwise) {
        const int64_t x = int64_t(w - 1 - r) * N;
        for (int c = c0; c < c1; ++c, d += N) std::memcpy(d, src[c] + x, N);
      } else {
        const int64_t x = int64_t(r) * N;
        for (int c = c0; c < c1; ++c, d += N) std::memcpy(d, src[h - 1 - c] + x, N);
      }
    }
  }
}

void Turn(TIEPixelKind kind, uint8_t* const* src, uint8_t* const* dest, int r0, int r1, int w, int h,
          bool anticlockwise) {
  switch (PixelBytes(kind)) {
    case 1: TurnTiles<1>(src, dest, r0, r1, w, h, anticlockwise); break;
    case 2: TurnTiles<2>(src, dest, r0, r1, w, h, anticlockwise); break;
    case 3: TurnTiles<3>(src, dest, r0, r1, w, h, anticlockwise); break;
    case 4: TurnTiles<4>(src, dest, r0, r1, w, h, anticlockwise); break;
  }
}

// The source columns that land in destination rows [r0, r1).
void SourceColumns(int r0, int r1, int w, bool anticlockwise, int* x0, int* x1) {
  *x0 = anticlockwise ? w - r1 : r0;
  *x1 = anticlockwise ? w - r0 : r1;
}

// Turns `source` into `dest`, already allocated h x w with the same kind.
void RotatePlane(TIEBitmap& source, TIEBitmap& dest, bool anticlockwise) {
  const int w = source.Width(), h = source.Height();
  const TIEPixelKind kind = source.PixelKind();
  TRows src(source), dst(dest);
  if (src.Shared() && dst.Shared() && kind != ie1Bit) {
    std::vector<uint8_t*> srcRows(static_cast<size_t>(h)), destRows(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) srcRows[size_t(y)] = src.Lock(y);
    for (int r = 0; r < w; ++r) destRows[size_t(r)] = dst.Lock(r);
    const int tiles = (w + kTile - 1) / kTile;
    ForBands(tiles, int64_t(kTile) * dst.RowBytes(), true, [&](int first, int last) {
      Turn(kind, srcRows.data(), destRows.data(), first * kTile, std::min(w, last * kTile), w, h, anticlockwise);
    });
    return;
  }
  if (src.Shared() && dst.Shared()) {
    // Bands of 32 destination rows: each source row gives every band row one pixel, so
    // the band's rows stay in the cache while the source rows stream past.
    constexpr int kBand = 32;
    std::vector<uint8_t*> destRows(static_cast<size_t>(w));
    for (int r = 0; r < w; ++r) destRows[size_t(r)] = dst.Lock(r);
    const int bands = (w + kBand - 1) / kBand;
    ForBands(bands, int64_t(kBand) * dst.RowBytes(), true, [&](int first, int last) {
      for (int band = first; band < last; ++band) {
        const int r0 = band * kBand, r1 = std::min(w, r0 + kBand);
        int x0, x1;
        SourceColumns(r0, r1, w, anticlockwise, &x0, &x1);
        for (int y = 0; y < h; ++y) Scatter(kind, src.Lock(y), y, x0, x1, w, h, anticlockwise, &destRows[size_t(r0)], r0);
      }
    });
    return;
  }
  // A temporary-file picture: destination rows are gathered in a bounded band buffer,
  // the source is read once per band.
  const int64_t rowBytes = dst.RowBytes();
  constexpr int64_t kBandBytes = 64 << 20;
  const int band = int(std::clamp<int64_t>(kBandBytes / std::max<int64_t>(rowBytes, 1), 1, w));
  std::vector<uint8_t> buffer(size_t(rowBytes) * size_t(band));
  std::vector<uint8_t*> bandRows(static_cast<size_t>(band));
  for (int r0 = 0; r0 < w; r0 += band) {
    const int r1 = std::min(w, r0 + band);
    for (int r = r0; r < r1; ++r) bandRows[size_t(r - r0)] = buffer.data() + size_t(r - r0) * size_t(rowBytes);
    std::fill(buffer.begin(), buffer.end(), 0);
    int x0, x1;
    SourceColumns(r0, r1, w, anticlockwise, &x0, &x1);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = src.Lock(y);
      Scatter(kind, row, y, x0, x1, w, h, anticlockwise, bandRows.data(), r0);
      src.Release(row);
    }
    for (int r = r0; r < r1; ++r) {
      uint8_t* row = dst.Lock(r);
      std::memcpy(row, bandRows[size_t(r - r0)], size_t(rowBytes));
      dst.Release(row);
    }
  }
}

}  // namespace

void FlipPicture(TIEBitmap& bitmap, TIEFlipDir direction) {
  if (Empty(bitmap)) return;
  FlipPlane(bitmap, direction);
  if (bitmap.HasAlphaChannel()) FlipPlane(bitmap.AlphaChannel(), direction);
}

void RotatePicture(TIEBitmap& bitmap, bool anticlockwise) {
  if (Empty(bitmap)) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  const TIEPixelKind kind = bitmap.PixelKind();
  // The turned picture is written into this image's own storage, so a copy of the
  // original (with its alpha plane) is the source.
  TIEBitmap original;
  original.Assign(bitmap);
  const bool alphaFull = bitmap.AlphaFull();
  try {
    bitmap.Allocate(h, w, kind);
    if (kind == ie8Indexed)
      for (int i = 0; i < original.PaletteCount(); ++i) bitmap.SetPaletteEntry(i, original.Palette(i));
    RotatePlane(original, bitmap, anticlockwise);
    if (original.HasAlphaChannel()) {
      TIEBitmap& sourcePlane = original.AlphaChannel();
      TIEBitmap& plane = bitmap.AlphaChannel();
      const bool planeFull = sourcePlane.AlphaFull();
      plane.Allocate(h, w, sourcePlane.PixelKind());
      RotatePlane(sourcePlane, plane, anticlockwise);
      plane.SetAlphaFull(planeFull);
    } else {
      bitmap.RemoveAlphaChannel();
    }
  } catch (...) {
    // Out of memory or temporary-file space half-way: the picture goes back as it was
    // rather than lost.
    bitmap.Assign(original);
    throw;
  }
  bitmap.SetAlphaFull(alphaFull);
}

}  // namespace velmora::proc
