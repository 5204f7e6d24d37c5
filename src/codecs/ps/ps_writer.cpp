/*
 * Writes pictures as a PostScript document, one page per picture, with the image data as ASCII85
 * text inside the page. BeginPs comes first, then AddPsPage for each page, then EndPs; WritePs
 * runs the three for a single picture. TPsDocument carries the page count and two stream positions
 * between the calls: the page count line, which is rewritten with each page, and the end of what
 * is written so far. The stream therefore has to allow seeking back and overwriting.
 */
#include "codecs/ps/ps_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "codecs/ccitt/tifccitt.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/ps/ps_encoders.h"

namespace velmora {

namespace {

void Put(TIEStream& stream, const std::string& text) { stream.WriteBuffer(text.data(), int64_t(text.size())); }
void Line(TIEStream& stream, const std::string& text) { Put(stream, text + "\r\n"); }

std::string PagesLine(int count) {
  std::string n = std::to_string(count);
  // Padding to six characters keeps the line the same length for counts up to 999999, so AddPsPage
  // can overwrite it without touching the line that follows.
  if (n.size() < 6) n.append(6 - n.size(), ' ');
  return "%%Pages: " + n;
}

std::string CreationDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the local tm, so no static buffer is shared with other threads.
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
  return text;
}

std::string DataLine(int64_t characters) {
  return "%%BeginData:      " + std::to_string(characters) + " ASCII Bytes";
}

// Red, green and blue planes of each row, each RunLength-coded then ASCII85-coded: three
// complete blocks per row, read back by the three procedures of the page.
int64_t EncodeColourRows(TIEBitmap& image, std::string& out, TIEProgressRecord& progress) {
  const int w = image.Width(), h = image.Height();
  std::vector<uint8_t> plane(static_cast<size_t>(w));
  std::vector<uint8_t> coded;
  int64_t chars = 0;
  progress.SetTotal(h);
  for (int y = 0; y < h && !progress.IsAborting(); ++y) {
    progress.Report(y);
    const uint8_t* row = image.ScanLine(y);
    for (int channel = 2; channel >= 0; --channel) {  // red, green, blue of a BGR row
      for (int x = 0; x < w; ++x) plane[size_t(x)] = row[x * 3 + channel];
      // EncodeRunLength appends, so without this the previous plane would be coded again in front
      // of this one.
      coded.clear();
      EncodeRunLength(plane.data(), plane.size(), coded);
      chars += EncodeAscii85(coded.data(), coded.size(), out);
    }
  }
  return chars;
}

}  // namespace

std::vector<uint8_t> PackBilevelRows(TIEBitmap& image) {
  // Bytes of a scan line beyond the pixels are left out: a width of 10 takes 2 bytes per row, and
  // the rows follow each other without gaps.
  const size_t rowLen = size_t(image.Width() + 7) / 8;
  std::vector<uint8_t> rows;
  rows.reserve(rowLen * size_t(image.Height()));
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.ScanLine(y);
    rows.insert(rows.end(), row, row + rowLen);
  }
  return rows;
}

// The result points at either image or converted, so both have to outlive its use; null means an
// empty picture. The sample fields of params are overwritten to match the chosen source, and
// AddPsPage prints BitsPerSample from there.
TIEBitmap* PreparePageSource(TIEBitmap& image, TIEBitmap& converted, TIOParamsVals& params) {
  if (image.Width() <= 0 || image.Height() <= 0 || image.PixelKind() == ieNoPixels) return nullptr;
  TIEBitmap* src = &image;
  if (image.PixelKind() != ie1Bit && image.PixelKind() != ie24Bgr) {
    converted.Assign(image);
    converted.ConvertTo(ie24Bgr);
    src = &converted;
  }
  const bool bilevel = src->PixelKind() == ie1Bit;
  params.BitsPerSample = bilevel ? 1 : 8;
  params.SamplesPerPixel = bilevel ? 1 : 3;
  return src;
}

void FitToPaper(int width, int height, int paperWidth, int paperHeight, int* scaledWidth,
                int* scaledHeight) {
  // The smaller ratio lets both sides fit and keeps the proportions: 200 x 100 on 600 x 800 paper
  // gives min(8, 3) = 3, so 600 x 300. Width and height must not be zero. A very thin picture,
  // such as 10000 x 1 on that paper, would truncate to height 0 and is held at 1.
  const double f = std::min(double(paperHeight) / height, double(paperWidth) / width);
  *scaledWidth = std::max(1, int(std::trunc(width * f)));
  *scaledHeight = std::max(1, int(std::trunc(height * f)));
}

std::vector<uint8_t> EncodeFaxPage(TIEBitmap& image, bool group4, TIEProgressRecord& progress) {
  TIEMemoryStream out;
  bool abort = false;
  // These three carry the coder's state from row to row, so the rows have to be encoded in order
  // and with the same variables.
  std::vector<uint8_t> reference;
  int pendingBits = 0;
  uint8_t pendingByte = 0;
  const int w = image.Width(), h = image.Height();
  auto encode = [&](const uint8_t* row) {
    if (group4) EncodeG4Row(row, w, out, abort, reference, pendingBits, pendingByte);
    else EncodeG3Row2D(row, w, out, abort, reference, pendingBits, pendingByte);
  };
  progress.SetTotal(h);
  int y = 0;
  for (; y < h && !abort && !progress.IsAborting(); ++y) {
    progress.Report(y);
    encode(image.ScanLine(y));
  }
  // The closing call has to follow the last row and come before the bytes are taken out of the
  // stream. It is made after an abort as well.
  encode(nullptr);
  // y already stands one past the last row encoded, hence y - 1.
  if (abort) progress.Abort("row %d: the fax coder could not store its output", std::max(0, y - 1));
  std::vector<uint8_t> data = std::move(out.Data());
  // Zero bytes fill the data up to a multiple of four, 5 bytes becoming 8, so EncodeAscii85 gets
  // whole groups only.
  data.resize((data.size() + 3) / 4 * 4, 0);
  return data;
}

TPsDocument BeginPs(TIEStream& stream, const TIOParamsVals& params) {
  TPsDocument doc;
  Line(stream, "%!PS-Adobe-3.0");
  Line(stream, "%%Creator: Velmora Picture Viewer");
  Line(stream, "%%Title: " + params.PsTitle);
  Line(stream, "%%CreationDate: " + CreationDate());
  Line(stream, "%%DocumentData: Clean7Bit");
  Line(stream, "%%LanguageLevel: 2");
  // The position is noted before the line goes out, with a count of 0 as placeholder until
  // AddPsPage rewrites it.
  doc.PagesLinePos = stream.Position();
  Line(stream, PagesLine(0));
  Line(stream, "%%BoundingBox: 0 0 " + std::to_string(params.PsPaperWidth - 1) + " " +
                   std::to_string(params.PsPaperHeight - 1));
  Line(stream, "%%EndComments");
  Line(stream, "%%BeginProlog");
  // This dictionary stays open across all pages and is closed by the "end" that EndPs writes.
  Line(stream, "10 dict begin");
  Line(stream, "%%EndProlog");
  doc.EndPos = stream.Position();
  return doc;
}

void AddPsPage(TPsDocument& doc, TIEStream& stream, TIEBitmap& image, TIEProgressRecord& progress,
               TIOParamsVals& params) {
  TIEBitmap converted;
  TIEBitmap* src = PreparePageSource(image, converted, params);
  if (!src) {
    progress.Abort("nothing to write: the picture is empty");
    return;
  }
  const bool bilevel = src->PixelKind() == ie1Bit;
  const int w = src->Width(), h = src->Height();
  const int paperW = params.PsPaperWidth, paperH = params.PsPaperHeight;
  int sw, sh;
  FitToPaper(w, h, paperW, paperH, &sw, &sh);

  // Counting starts only once there is a source, so an empty picture leaves the document and its
  // page count as they were. The count line is then overwritten in place, and the second seek
  // returns to the end before the page is added.
  ++doc.PageCount;
  stream.Seek(doc.PagesLinePos, TSeekOrigin::Begin);
  Line(stream, PagesLine(doc.PageCount));
  stream.Seek(doc.EndPos, TSeekOrigin::Begin);

  const std::string n = std::to_string(doc.PageCount);
  const std::string ws = std::to_string(w), hs = std::to_string(h);
  Line(stream, "%%Page: " + n + " " + n);
  // The origin moves to the top of the paper and the negative height turns the y axis over, so the
  // first row lands at the top. For a 600 x 300 result on paper 800 high this is "0 800 translate"
  // and "600 -300 scale".
  Line(stream, "0 " + std::to_string(paperH) + " translate");
  Line(stream, std::to_string(sw) + " -" + std::to_string(sh) + " scale");
  // Width, height, bits and matrix are operands left on the stack for the image or colorimage
  // operator further down; the data source has to follow them in that order.
  Line(stream, ws + " " + hs + " " + std::to_string(params.BitsPerSample));
  Line(stream, "[ " + ws + " 0 0 " + hs + " 0 0 ]");

  // The count in the BeginData line stands before the data, so the page is encoded into memory
  // first and written at the end.
  std::string data;
  int64_t chars = 0;
  if (!bilevel) {
    if (params.PsCompression == kPsJpeg) {
      TIEMemoryStream jpeg;
      WriteJpeg(jpeg, *src, params, progress);
      chars = EncodeAscii85(jpeg.Data().data(), jpeg.Data().size(), data);
      Line(stream, "currentfile /ASCII85Decode filter << >> /DCTDecode filter");
      Line(stream, "false 3");
    } else {
      chars = EncodeColourRows(*src, data, progress);
      // Each string holds one plane of one row, w bytes, so one readstring takes exactly one of
      // the blocks EncodeColourRows made. The procedures open new filters at each call, which
      // works because each block has its own end markers. Their order has to match the red, green,
      // blue order of the blocks.
      for (const char* plane : {"rstr", "gstr", "bstr"}) Line(stream, "/" + std::string(plane) + " " + ws + " string def");
      for (const char* plane : {"rstr", "gstr", "bstr"}) {
        Line(stream, "{currentfile /ASCII85Decode filter /RunLengthDecode filter " + std::string(plane) +
                         " readstring pop}");
      }
      // "true 3" announces three separate sources; the JPEG branch uses "false 3" because its one
      // stream holds all three components.
      Line(stream, "true 3");
    }
    Line(stream, DataLine(chars));
    Line(stream, "colorimage");
  } else {
    const bool fax = params.PsCompression == kPsG4 || params.PsCompression == kPsG3;
    if (fax) {
      const bool group4 = params.PsCompression == kPsG4;
      std::vector<uint8_t> coded = EncodeFaxPage(*src, group4, progress);
      chars = EncodeAscii85(coded.data(), coded.size(), data);
      // /K has to agree with the coder EncodeFaxPage used. With /EndOfBlock false the decoder goes
      // by /Rows to know where the picture ends, so /Columns and /Rows must be the size of the
      // encoded source.
      Line(stream, std::string("currentfile /ASCII85Decode filter << ") + (group4 ? "/K -1" : "/K 1") +
                       " /BlackIs1 true /Columns " + ws + " /Rows " + hs +
                       " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >>"
                       " /CCITTFaxDecode filter");
    } else {
      // RunLength, also for JPEG asked of a bilevel page: JPEG cannot carry 1-bit samples.
      std::vector<uint8_t> rows = PackBilevelRows(*src), coded;
      // The whole page is one block here, so runs may cross from one row into the next, unlike in
      // the colour planes.
      EncodeRunLength(rows.data(), rows.size(), coded);
      chars = EncodeAscii85(coded.data(), coded.size(), data);
      Line(stream, "currentfile /ASCII85Decode filter /RunLengthDecode filter");
    }
    Line(stream, DataLine(chars));
    Line(stream, "image");
  }
  // The operator reads from the current file, so the data has to come directly after its line.
  Put(stream, data);
  Line(stream, "%%EndData");
  Line(stream, "showpage");
  // The next page or the trailer starts here.
  doc.EndPos = stream.Position();
}

// Meant as the last call: a page added afterwards would land behind the end-of-file line.
void EndPs(TPsDocument& doc, TIEStream& stream) {
  stream.Seek(doc.EndPos, TSeekOrigin::Begin);
  Line(stream, "%%Trailer");
  Line(stream, "end");
  Line(stream, "%%EOF");
  doc.EndPos = stream.Position();
}

void WritePs(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  TPsDocument doc = BeginPs(stream, params);
  // With an empty picture this aborts without adding a page, and the trailer still follows,
  // leaving a document of 0 pages.
  AddPsPage(doc, stream, image, progress, params);
  EndPs(doc, stream);
}

}  // namespace velmora
