/*
 * Builds a PDF as a list of numbered objects and writes it in one go. BeginPdf registers the
 * catalog and a resource dictionary, AddPdfPage adds an image, a content stream and a page for
 * each picture, and EndPdf adds the page tree and info, then emits the objects, the
 * cross-reference table and the trailer. Objects refer to each other by the number Register
 * returns, so an object must be registered before anything can point to it. The calls must come in
 * that order, and EndPdf empties the document.
 */
#include "codecs/pdf/pdf_writer.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/ps/ps_encoders.h"
#include "codecs/ps/ps_writer.h"

namespace velmora {

namespace {

std::unique_ptr<TIEPDFDictionaryObject> NewDict() { return std::make_unique<TIEPDFDictionaryObject>(); }

// Packs the raster's blue, green, red pixels as red, green, blue with no padding between rows. If
// the user aborts, the remaining rows keep the vector's initial zeros, so the buffer still has its
// full size.
std::vector<uint8_t> RgbRows(TIEBitmap& image, TIEProgressRecord& progress) {
  const int w = image.Width(), h = image.Height();
  std::vector<uint8_t> rows(size_t(w) * 3 * size_t(h));
  progress.SetTotal(h);
  uint8_t* d = rows.data();
  for (int y = 0; y < h && !progress.IsAborting(); ++y) {
    progress.Report(y);
    const uint8_t* s = image.ScanLine(y);
    for (int x = 0; x < w; ++x, s += 3, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return rows;
}

std::unique_ptr<TIEPDFStreamObject> BilevelImageStream(TIEBitmap& image, uint8_t compression,
                                                       TIEProgressRecord& progress) {
  auto stream = std::make_unique<TIEPDFStreamObject>();
  TIEPDFDictionaryObject& dict = stream->Dictionary;
  if (compression == kPdfG4 || compression == kPdfG3) {
    const bool group4 = compression == kPdfG4;
    stream->Bytes = EncodeFaxPage(image, group4, progress);
    dict.Set("Filter", PdfName("CCITTFaxDecode"));
    auto parms = NewDict();
    // K tells the decoder the fax scheme: negative is pure two-dimensional Group 4, positive is
    // Group 3 with mixed one- and two-dimensional rows.
    parms->Set("K", PdfNum(group4 ? -1 : 1));
    parms->Set("BlackIs1", PdfBool(true));
    parms->Set("Columns", PdfNum(image.Width()));
    parms->Set("Rows", PdfNum(image.Height()));
    parms->Set("EndOfLine", PdfBool(false));
    parms->Set("Uncompressed", PdfBool(true));
    parms->Set("EncodedByteAlign", PdfBool(false));
    // With no end-of-block pattern promised, the decoder relies on Rows to know where the picture
    // stops.
    parms->Set("EndOfBlock", PdfBool(false));
    dict.Set("DecodeParms", std::move(parms));
  } else if (compression == kPdfRunLength) {
    std::vector<uint8_t> rows = PackBilevelRows(image);
    EncodeRunLength(rows.data(), rows.size(), stream->Bytes);
    auto filters = std::make_unique<TIEPDFArrayObject>();
    filters->Add(PdfName("RunLengthDecode"));
    dict.Set("Filter", std::move(filters));
  } else {
    // No compression; also for JPEG asked of a bilevel page, which JPEG cannot carry.
    stream->Bytes = PackBilevelRows(image);
  }
  dict.Set("ColorSpace", PdfName("DeviceGray"));
  dict.Set("BitsPerComponent", PdfNum(1));
  return stream;
}

std::unique_ptr<TIEPDFStreamObject> ColourImageStream(TIEBitmap& image, TIOParamsVals& params,
                                                      TIEProgressRecord& progress) {
  auto stream = std::make_unique<TIEPDFStreamObject>();
  // Every other compression value, the fax and run-length ones included, stores a colour picture
  // as raw RGB with no Filter entry.
  if (params.PdfCompression == kPdfJpeg) {
    TIEMemoryStream jpeg;
    WriteJpeg(jpeg, image, params, progress);
    stream->Bytes = std::move(jpeg.Data());
    stream->Dictionary.Set("Filter", PdfName("DCTDecode"));
  } else {
    stream->Bytes = RgbRows(image, progress);
  }
  stream->Dictionary.Set("ColorSpace", PdfName("DeviceRGB"));
  stream->Dictionary.Set("BitsPerComponent", PdfNum(8));
  return stream;
}

// The formatted text must fit in 63 characters plus the terminator; the date format used below
// needs 14.
std::string LocalTime(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

void Put(TIEStream& stream, const std::string& text) { stream.WriteBuffer(text.data(), int64_t(text.size())); }

}  // namespace

// Numbers start at 1 and equal the index plus one, so Objects must only ever grow at the end;
// EndPdf looks pages up as Objects[p - 1].
int TPdfDocument::Register(TIEPDFObjectPtr object) {
  object->Number = int(Objects.size()) + 1;
  Objects.push_back(std::move(object));
  return Objects.back()->Number;
}

std::unique_ptr<TPdfDocument> BeginPdf() {
  auto doc = std::make_unique<TPdfDocument>();
  auto catalog = NewDict();
  catalog->Set("Type", PdfName("Catalog"));
  // The raw pointer is taken before ownership moves into Objects. It stays valid as the vector
  // grows, because only the unique_ptr moves, not the dictionary.
  doc->Catalog = catalog.get();
  // This must be the first registration: the trailer names the root as object 1 literally.
  doc->Register(std::move(catalog));

  auto resources = NewDict();
  auto procSet = std::make_unique<TIEPDFArrayObject>();
  procSet->Add(PdfName("PDF")).Add(PdfName("ImageB"));
  resources->Set("ProcSet", std::move(procSet));
  resources->Set("XObject", NewDict());
  doc->Resources = resources.get();
  doc->Register(std::move(resources));
  return doc;
}

void AddPdfPage(TPdfDocument& doc, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  TIEBitmap converted;
  TIEBitmap* src = PreparePageSource(image, converted, params);
  // src may refer to converted, which therefore has to live until the picture has been encoded.
  if (!src) {
    progress.Abort("nothing to write: the picture is empty");
    return;
  }
  const bool bilevel = src->PixelKind() == ie1Bit;
  const int w = src->Width(), h = src->Height();
  const int paperW = params.PdfPaperWidth, paperH = params.PdfPaperHeight;

  auto picture = bilevel ? BilevelImageStream(*src, params.PdfCompression, progress)
                         : ColourImageStream(*src, params, progress);
  // Inserting at 0 and 1 puts these two ahead of the Length entry the stream was created with.
  picture->Dictionary.Insert(0, "Type", PdfName("XObject"));
  picture->Dictionary.Insert(1, "Subtype", PdfName("Image"));
  picture->Dictionary.Set("Width", PdfNum(w));
  picture->Dictionary.Set("Height", PdfNum(h));
  const int imageNumber = doc.Register(std::move(picture));
  doc.Images.push_back(imageNumber);

  int sw, sh;
  FitToPaper(w, h, paperW, paperH, &sw, &sh);
  // Counted after the push, so the first picture is "lm1". The content stream and the XObject key
  // must use the same name.
  const std::string n = std::to_string(doc.Images.size());
  // An image fills a unit square, so the matrix scales it to sw by sh. PDF's origin is at the
  // bottom left, hence the upward shift: on 595 x 842 paper a 595 x 400 picture gives "595 0 0 400
  // 0 442 cm", touching the top edge.
  const std::string text = "q\n" + std::to_string(sw) + " 0 0 " + std::to_string(sh) + " 0 " +
                           std::to_string(paperH - sh) + " cm\n/lm" + n + " Do\nQ";
  auto content = std::make_unique<TIEPDFStreamObject>();
  content->Bytes.assign(text.begin(), text.end());
  const int contentNumber = doc.Register(std::move(content));
  doc.Contents.push_back(contentNumber);

  auto* xobjects = static_cast<TIEPDFDictionaryObject*>(doc.Resources->Get("XObject"));
  xobjects->Set("lm" + n, PdfRef(imageNumber));

  auto page = NewDict();
  page->Set("Type", PdfName("Page"));
  // Pages share the one resource dictionary by reference, so it lists the pictures of the whole
  // document.
  page->Set("Resources", PdfRef(doc.Resources->Number));
  auto box = std::make_unique<TIEPDFArrayObject>();
  box->Add(PdfNum(0)).Add(PdfNum(0)).Add(PdfNum(paperW)).Add(PdfNum(paperH));
  page->Set("MediaBox", std::move(box));
  page->Set("Contents", PdfRef(contentNumber));
  doc.Pages.push_back(doc.Register(std::move(page)));
}

void EndPdf(TPdfDocument& doc, TIEStream& stream, const TIOParamsVals& params) {
  auto pages = NewDict();
  pages->Set("Type", PdfName("Pages"));
  auto kids = std::make_unique<TIEPDFArrayObject>();
  for (int p : doc.Pages) kids->Add(PdfRef(p));
  pages->Set("Kids", std::move(kids));
  pages->Set("Count", PdfNum(double(doc.Pages.size())));
  const int pagesNumber = doc.Register(std::move(pages));
  // Parent can only be filled in now, since the page tree gets its number after the last page. The
  // cast holds because Pages contains only numbers of page dictionaries.
  for (int p : doc.Pages) {
    static_cast<TIEPDFDictionaryObject*>(doc.Objects[size_t(p - 1)].get())->Set("Parent", PdfRef(pagesNumber));
  }
  doc.Catalog->Set("Pages", PdfRef(pagesNumber));

  auto info = NewDict();
  const std::pair<const char*, const std::string*> texts[] = {
      {"Title", &params.PdfTitle},       {"Author", &params.PdfAuthor},   {"Subject", &params.PdfSubject},
      {"Keywords", &params.PdfKeywords}, {"Creator", &params.PdfCreator}, {"Producer", &params.PdfProducer},
  };
  for (const auto& [key, value] : texts) {
    if (!value->empty()) info->Set(key, PdfStr(*value));
  }
  info->Set("CreationDate", PdfStr("D:" + LocalTime("%Y%m%d%H%M%S")));
  const int infoNumber = doc.Register(std::move(info));

  // Offsets in the file count from here, so the PDF may begin partway into a stream.
  const int64_t start = stream.Position();
  // The four bytes above 127 in the comment line mark the file as binary for transfer tools.
  Put(stream, "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
  std::string text;
  for (auto& object : doc.Objects) {
    // Must be taken before the object's header is written, as the table points at "n 0 obj". The
    // first object lands at 15, after a 9-byte and a 6-byte line.
    object->Position = stream.Position() - start;
    text = std::to_string(object->Number) + " 0 obj\n";
    if (auto* s = dynamic_cast<TIEPDFStreamObject*>(object.get())) {
      // Large picture data goes straight to the stream, not through a text copy.
      static_cast<TIEPDFNumericObject*>(s->Dictionary.Get("Length"))->Value = double(s->Bytes.size());
      s->Dictionary.Write(text);
      text += "\nstream\n";
      Put(stream, text);
      stream.WriteBuffer(s->Bytes.data(), int64_t(s->Bytes.size()));
      text = "\nendstream";
    } else {
      object->Write(text);
    }
    text += "\nendobj\n";
    Put(stream, text);
  }

  const int64_t xref = stream.Position() - start;
  // One more than the objects, for the free entry 0 that heads the table.
  const size_t count = doc.Objects.size() + 1;
  text = "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
  for (const auto& object : doc.Objects) {
    char entry[32];
    // Each entry must be exactly 20 bytes, which is why a space precedes the newline; offset 15
    // gives "0000000015 00000 n ".
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(object->Position));
    text += entry;
  }
  text += "trailer\n<< /Size " + std::to_string(count) + "\n/Root 1 0 R\n/Info " + std::to_string(infoNumber) +
          " 0 R\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Put(stream, text);
  // Frees everything the Catalog and Resources pointers refer to, so they are reset below. Further
  // pages need a new document from BeginPdf.
  doc.Objects.clear();
  doc.Pages.clear();
  doc.Images.clear();
  doc.Contents.clear();
  doc.Catalog = doc.Resources = nullptr;
}

void WritePdf(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  auto doc = BeginPdf();
  AddPdfPage(*doc, image, params, progress);
  EndPdf(*doc, stream, params);
}

}  // namespace velmora
