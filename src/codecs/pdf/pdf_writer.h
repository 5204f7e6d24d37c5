// PDF 1.4 documents, one page per picture: an image XObject scaled to fit the paper and
// placed at its top-left corner. The document lives in memory until EndPdf writes it.
#pragma once

#include <memory>
#include <vector>

#include "codecs/pdf/pdf_objects.h"
#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

// PdfCompression values.
enum : uint8_t { kPdfNone = 0, kPdfRunLength = 1, kPdfG4 = 2, kPdfG3 = 3, kPdfJpeg = 4 };

struct TPdfDocument {
  std::vector<TIEPDFObjectPtr> Objects;  // registration order = object number - 1
  std::vector<int> Pages, Images, Contents;
  TIEPDFDictionaryObject* Catalog = nullptr;
  TIEPDFDictionaryObject* Resources = nullptr;
  int Register(TIEPDFObjectPtr object);  // returns the object number
};

std::unique_ptr<TPdfDocument> BeginPdf();
// The picture should be ie1Bit or ie24Bgr; other kinds are written from an ie24Bgr copy.
void AddPdfPage(TPdfDocument& doc, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress);
void EndPdf(TPdfDocument& doc, TIEStream& stream, const TIOParamsVals& params);
void WritePdf(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress);

}  // namespace velmora
