// TIFF reader and writer (.tif, .tiff, .fax, .g3f, .g3n): one page per call, strips and
// tiles, compressions none, Modified Huffman, Group 3 (1-D and 2-D), Group 4, LZW
// (through the TIFF LZW hooks), PackBits, old-style and new JPEG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext;

struct TTiffReadOptions {
  bool AcceptEmpty = false;        // a page of size 0 is no failure
  bool NoMask = false;             // never create a transparency mask
  bool ParamsOnly = false;         // fill the parameters, leave the image alone
  bool NativePixelFormat = false;  // keep 8-bit palette, 8- and 16-bit gray pages as they are
  bool AbsoluteOffsets = false;    // offsets count from 0, not from the stream position
};

// Reads page params.TiffImageIndex of the TIFF at the stream position into image and
// params (TiffImageCount becomes the number of pages). Failures set progress's Aborting
// with the reason and stop; the image keeps what was decoded, rows past the failure are
// cleared. An index past the last page changes
// nothing and is no failure. A mask is created in *mask (when given and not NoMask) for
// pages with an alpha sample. Returns the number of pages.
int ReadTiff(TIEBitmap& image, TIEStream& stream, TIOParamsVals& params, TIEProgressRecord& progress,
             const TTiffReadOptions& options, std::unique_ptr<TIEMask>* mask);

// Number of directories in the chain of the TIFF at the stream position (0 when it is
// no TIFF). The stream position is restored.
int CountTiffPages(TIEStream& stream);
int CountTiffPages(const std::string& fileName);

// Writes image as a single-page little-endian TIFF at the stream position, with the
// layout and compression chosen by params (which the normalisation may change). The
// image itself is never changed. With image null only the metadata directory is
// written. Returns the number of pages written (1), 0 after a failure (Aborting set).
int WriteTiff(TIEStream& stream, TIEBitmap* image, TIEProgressRecord& progress, TIOParamsVals& params);

// How WriteTiffPage places the page at params.TiffImageIndex.
enum class TTiffPageEdit {
  ReplaceOrAdd,  // an index below the page count replaces that page, any other adds a page after the last
  Replace,       // the index must name a page of the file
  Insert,        // the page becomes page `index`; an index at or past the page count adds after the last
};

// Writes image as page params.TiffImageIndex of the little-endian TIFF held by the whole
// stream (read and written), placed as `edit` says. An empty stream gets a single-page
// file (with Replace it is refused). The new page goes to the end of the file and the
// directory chain is relinked to it. Returns the pages the file then holds, 0 after a
// failure (Aborting set; a big-endian file is refused).
int WriteTiffPage(TIEStream& stream, TIEBitmap& image, TIEProgressRecord& progress, TIOParamsVals& params,
                  TTiffPageEdit edit = TTiffPageEdit::ReplaceOrAdd);

// Adapters for the codec table.
void TiffFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context);
void TiffFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress);
bool IsTiff(TIEStream& stream);

}  // namespace velmora
