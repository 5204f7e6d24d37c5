// JPEG data held in memory: the strips and tiles of TIFF files.
#include <cstring>
#include <memory>
#include <string>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_glue.h"
#include "imageio/ie_limits.h"

namespace velmora {

namespace {

using namespace jpegglue;

// Auto turns into JCS_UNKNOWN, which callers have to catch before passing it on to the library.
J_COLOR_SPACE LibrarySpace(TJpegSpace space) {
  switch (space) {
    case TJpegSpace::Gray: return JCS_GRAYSCALE;
    case TJpegSpace::RGB: return JCS_RGB;
    case TJpegSpace::YCbCr: return JCS_YCbCr;
    case TJpegSpace::CMYK: return JCS_CMYK;
    case TJpegSpace::YCCK: return JCS_YCCK;
    default: return JCS_UNKNOWN;
  }
}

TJpegSpace OwnSpace(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return TJpegSpace::Gray;
    case JCS_RGB: return TJpegSpace::RGB;
    case JCS_YCbCr: return TJpegSpace::YCbCr;
    case JCS_CMYK: return TJpegSpace::CMYK;
    case JCS_YCCK: return TJpegSpace::YCCK;
    default: return TJpegSpace::Auto;
  }
}

// State shared by the two decoding steps. It holds only plain data and pointers, so it can be
// cleared with memset and a longjmp has no destructor to skip; it sits on the heap, so values set
// before a jump can still be read after it.
struct DecodeSession {
  jpeg_decompress_struct cinfo;
  ErrorState err;
  StreamSource src;
  TIEStream* tables;
  TIEStream* data;
  const TJpegDecodeOptions* options;
  TJpegSamples* out;
  int64_t maxPixels;
  bool created;
  bool refused;
  uint8_t* pixels;  // out->Data, sized before the rows are read
  size_t rowBytes;
};

void DecodeHeaderStep(void* context) {
  auto& s = *static_cast<DecodeSession*>(context);
  jpeg_create_decompress(&s.cinfo);
  // Set only once creation has succeeded, so that the caller does not destroy an object that was
  // never made.
  s.created = true;
  s.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  if (s.tables) {
    // Read through the same cinfo as the picture, because the quantization and Huffman tables stay
    // in it for the abbreviated data that follows.
    AttachSource(&s.cinfo, s.src, *s.tables, nullptr);
    // Tables only; a stream that also holds a picture leaves its tables behind.
    if (jpeg_read_header(&s.cinfo, FALSE) != JPEG_HEADER_TABLES_ONLY) jpeg_abort_decompress(&s.cinfo);
  }
  AttachSource(&s.cinfo, s.src, *s.data, nullptr);
  // TRUE demands a picture: a stream with nothing but tables is a fatal error here.
  jpeg_read_header(&s.cinfo, TRUE);
  const TJpegDecodeOptions& o = *s.options;
  // Has to follow jpeg_read_header, which sets its own guess from the markers, and precede
  // jpeg_start_decompress, which picks the colour converter.
  if (o.DataSpace != TJpegSpace::Auto) s.cinfo.jpeg_color_space = LibrarySpace(o.DataSpace);
  const J_COLOR_SPACE coded = s.cinfo.jpeg_color_space;
  if (o.Raw)
    s.cinfo.out_color_space = coded;
  else if (coded == JCS_GRAYSCALE)
    s.cinfo.out_color_space = JCS_GRAYSCALE;
  else if (coded == JCS_CMYK || coded == JCS_YCCK)
    s.cinfo.out_color_space = JCS_CMYK;
  else
    s.cinfo.out_color_space = JCS_RGB;
  s.cinfo.dct_method = o.DctMethod == 1 ? JDCT_IFAST : o.DctMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
  // Widened first, since 65535 x 65535 does not fit in 32 signed bits.
  const int64_t pixels = int64_t(s.cinfo.image_width) * s.cinfo.image_height;
  if (!CheckedImageSize(s.cinfo.image_width, s.cinfo.image_height, 32, nullptr, nullptr) ||
      (s.maxPixels > 0 && pixels > s.maxPixels)) {
    // Stops before jpeg_start_decompress, where the library allocates for the declared size. This
    // is no library error, so Try still returns true and the caller has to test the flag.
    s.refused = true;
    return;
  }
  jpeg_start_decompress(&s.cinfo);
  s.out->Width = int(s.cinfo.output_width);
  s.out->Height = int(s.cinfo.output_height);
  s.out->Components = s.cinfo.output_components;
  s.out->Space = OwnSpace(s.cinfo.out_color_space);
}

void DecodeRowsStep(void* context) {
  auto& s = *static_cast<DecodeSession*>(context);
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    JSAMPROW row = s.pixels + s.rowBytes * s.cinfo.output_scanline;
    if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) break;
    // output_scanline has already moved past the row just read, so it equals the number of
    // finished rows and stays right if the next read jumps out.
    s.out->RowsDecoded = int(s.cinfo.output_scanline);
  }
  jpeg_finish_decompress(&s.cinfo);
}

struct EncodeSession {
  jpeg_compress_struct cinfo;
  ErrorState err;
  StreamDestination dest;
  TIEStream* stream;
  const TJpegSamples* in;
  const TJpegEncodeOptions* options;
  bool created;
};

// The order of the calls matters: jpeg_set_defaults needs the input colour space and overwrites
// the other settings, so the options are applied after it and before jpeg_start_compress.
void EncodeStep(void* context) {
  auto& s = *static_cast<EncodeSession*>(context);
  jpeg_create_compress(&s.cinfo);
  s.created = true;
  AttachDestination(&s.cinfo, s.dest, *s.stream, nullptr);
  const TJpegSamples& in = *s.in;
  const TJpegEncodeOptions& o = *s.options;
  s.cinfo.image_width = JDIMENSION(in.Width);
  s.cinfo.image_height = JDIMENSION(in.Height);
  s.cinfo.input_components = in.Components;
  J_COLOR_SPACE inSpace = LibrarySpace(in.Space);
  if (inSpace == JCS_UNKNOWN)
    inSpace = in.Components == 1 ? JCS_GRAYSCALE : in.Components == 4 ? JCS_CMYK : JCS_RGB;
  s.cinfo.in_color_space = inSpace;
  jpeg_set_defaults(&s.cinfo);
  // Also resets the JFIF flag to suit the colour space, so write_JFIF_header is set after it.
  jpeg_set_colorspace(&s.cinfo, LibrarySpace(o.DataSpace) == JCS_UNKNOWN ? JCS_YCbCr : LibrarySpace(o.DataSpace));
  // A JFIF marker would make readers take the data for YCbCr.
  const bool jfifSpace = s.cinfo.jpeg_color_space == JCS_YCbCr || s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  s.cinfo.write_JFIF_header = o.WriteJfif && jfifSpace ? TRUE : FALSE;
  s.cinfo.dct_method = o.DctMethod == 1 ? JDCT_IFAST : o.DctMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
  s.cinfo.optimize_coding = o.OptimalHuffman ? TRUE : FALSE;
  jpeg_set_quality(&s.cinfo, o.Quality < 1 ? 1 : o.Quality > 100 ? 100 : o.Quality, TRUE);
  // Builds its scan script from the components and colour space chosen above.
  if (o.Progressive) jpeg_simple_progression(&s.cinfo);
  // Marks the tables as already sent. The FALSE passed to jpeg_start_compress is needed too, as
  // TRUE would clear those marks and write them again.
  if (!o.WriteTables) jpeg_suppress_tables(&s.cinfo, TRUE);
  jpeg_start_compress(&s.cinfo, o.WriteTables ? TRUE : FALSE);
  const size_t rowBytes = size_t(in.Width) * size_t(in.Components);
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    // The library's interface takes non-const rows but only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(in.Data.data() + rowBytes * s.cinfo.next_scanline);
    jpeg_write_scanlines(&s.cinfo, &row, 1);
  }
  jpeg_finish_compress(&s.cinfo);
}

}  // namespace

bool DecodeJpegSamples(const uint8_t* data, size_t size, const TJpegDecodeOptions& options,
                       TJpegSamples& out, std::string* error, int64_t maxPixels) {
  out = TJpegSamples{};
  TIEBorrowedStream dataStream(data, size);
  TIEBorrowedStream tableStream(options.Tables, options.Tables ? options.TablesSize : 0);
  auto session = std::make_unique<DecodeSession>();
  DecodeSession& s = *session;
  // Clearing also gives src.buffer the null that AttachSource tests and sets created and refused
  // to false.
  std::memset(&s, 0, sizeof(s));
  // Must be in place before the object is created, as creation itself can fail and report through
  // it.
  s.cinfo.err = InitErrors(s.err);
  s.tables = options.Tables && options.TablesSize > 0 ? &tableStream : nullptr;
  s.data = &dataStream;
  s.options = &options;
  s.out = &out;
  s.maxPixels = maxPixels;

  bool ok = Try(s.err, DecodeHeaderStep, &s);
  if (ok && s.refused) {
    if (error)
      *error = "declared " + std::to_string(s.cinfo.image_width) + " x " + std::to_string(s.cinfo.image_height) +
               (maxPixels > 0 && int64_t(s.cinfo.image_width) * s.cinfo.image_height > maxPixels
                    ? " exceeds the block (" + std::to_string(maxPixels) + " pixels)"
                    : std::string(" exceeds the size limit"));
    ok = false;
  } else if (ok) {
    s.rowBytes = size_t(out.Width) * size_t(out.Components);
    // Sized between the two steps, outside the reach of a longjmp, once the header has given the
    // dimensions: 100 x 50 RGB takes rows of 300 bytes, 15000 in all. Rows not reached after an
    // error stay zero.
    out.Data.assign(s.rowBytes * size_t(out.Height), 0);
    s.pixels = out.Data.data();
    ok = Try(s.err, DecodeRowsStep, &s);
    if (!ok && error) *error = s.err.reason;
  } else if (error) {
    *error = s.err.reason;
  }
  // Runs after success, refusal and failure alike, and only after the messages above have read the
  // dimensions from cinfo.
  if (s.created) jpeg_destroy_decompress(&s.cinfo);
  return ok;
}

bool EncodeJpegSamples(const TJpegSamples& in, const TJpegEncodeOptions& options,
                       std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  // Guards the row pointers in EncodeStep, which are computed without further checks. A 16 x 16
  // gray picture needs 256 bytes; a larger buffer is accepted and its tail ignored.
  if (in.Width <= 0 || in.Height <= 0 || (in.Components != 1 && in.Components != 3 && in.Components != 4) ||
      in.Data.size() < size_t(in.Width) * size_t(in.Height) * size_t(in.Components)) {
    if (error) *error = "sample buffer does not hold " + std::to_string(in.Width) + " x " + std::to_string(in.Height) +
                        " pixels of " + std::to_string(in.Components) + " components";
    return false;
  }
  TIEMemoryStream stream;
  auto session = std::make_unique<EncodeSession>();
  EncodeSession& s = *session;
  std::memset(&s, 0, sizeof(s));
  s.cinfo.err = InitErrors(s.err);
  s.stream = &stream;
  s.in = &in;
  s.options = &options;
  const bool ok = Try(s.err, EncodeStep, &s);
  if (s.created) jpeg_destroy_compress(&s.cinfo);
  if (!ok) {
    if (error) *error = s.err.reason;
    // out is still empty here, because the bytes written so far are in the local stream.
    return false;
  }
  out = std::move(stream.Data());
  return true;
}

}  // namespace velmora
