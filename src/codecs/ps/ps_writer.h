// Level 2 PostScript documents, one page per picture, the picture scaled to fit the paper.
// A document is built by BeginPs, AddPsPage (any number of times) and EndPs.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

// PsCompression values.
enum : uint8_t { kPsRunLength = 0, kPsG4 = 1, kPsG3 = 2, kPsJpeg = 3 };

struct TPsDocument {
  int64_t PagesLinePos = 0;  // where "%%Pages: " starts
  int64_t EndPos = 0;        // where the next page, or the trailer, goes
  int PageCount = 0;
};

TPsDocument BeginPs(TIEStream& stream, const TIOParamsVals& params);
// The picture should be ie1Bit or ie24Bgr; other kinds are written from an ie24Bgr copy.
void AddPsPage(TPsDocument& doc, TIEStream& stream, TIEBitmap& image, TIEProgressRecord& progress,
               TIOParamsVals& params);
void EndPs(TPsDocument& doc, TIEStream& stream);
void WritePs(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress);

// Picture scaled to touch the paper's limiting edge: w x f and h x f, rounded toward zero,
// at least 1, with f = min(paperH / h, paperW / w).
void FitToPaper(int width, int height, int paperWidth, int paperHeight, int* scaledWidth,
                int* scaledHeight);

// The picture a document page is made from: the picture itself when it is ie1Bit or
// ie24Bgr, else `converted` holding an ie24Bgr copy; null for an empty picture. The
// picture's own kind decides the layout, and the parameters are set to it (1-bit single
// sample, or three 8-bit samples).
TIEBitmap* PreparePageSource(TIEBitmap& image, TIEBitmap& converted, TIOParamsVals& params);

// The rows of a bilevel picture without their padding, (width + 7) / 8 bytes each.
std::vector<uint8_t> PackBilevelRows(TIEBitmap& image);

// Bilevel rows through the Group 4 (or Group 3 two-dimensional) encoder, padded with zero
// bytes to a multiple of 4. Raster rows go in as they are: their clear (black) bits form
// the code's white runs, so a decoder told BlackIs1 shows them black.
std::vector<uint8_t> EncodeFaxPage(TIEBitmap& image, bool group4, TIEProgressRecord& progress);

}  // namespace velmora
