// What the adapters over decoding libraries (WebP, HEIF, JPEG XL, RAW) share: the coded
// file as one buffer, since those libraries decode from memory, and the size guard that
// every one of them calls before the library allocates a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "imageio/iestream.h"
#include "imageio/ieprogress.h"

namespace velmora {

// Largest coded file read into memory.
inline constexpr int64_t kMaxCodedFileBytes = int64_t(1) << 31;
// Largest picture these readers decode: the library would allocate it whole, several bytes
// a pixel, before a single row arrives (16384 x 16384, four times a 64-megapixel camera).
inline constexpr int64_t kMaxLibraryPixels = int64_t(1) << 28;

// Reads from the stream position to the end (or `dataSize` bytes when positive) into
// `out`. False, with Aborting and a reason naming `format`, when the data is empty, too
// large or cannot be read.
bool ReadCodedFile(TIEStream& stream, int64_t dataSize, const char* format, std::vector<uint8_t>& out,
                   TIEProgressRecord& progress);

// True when a width x height picture is one these readers decode; else Aborting with the
// declared size as the reason.
bool AcceptPictureSize(int64_t width, int64_t height, const char* format, TIEProgressRecord& progress);

class TIEBitmap;

// A test aid: VELMORA_DISABLE_LIBS=webp,heif,jxl,raw (any of these names, comma separated)
// makes the loaders of those libraries act as if they were not installed, so that what a
// machine without them does can be tried on one that has them. Read when the library is
// first loaded; a process keeps what it found then.
bool LibraryDisabled(const char* name);

// True when the picture has an alpha plane with a pixel that is not fully opaque: an
// opaque plane is written without an alpha channel.
bool HasTransparency(TIEBitmap& image);

}  // namespace velmora
