// PNM writing: P4 for bilevel pictures, P5 for gray, P6 for colour, one write per row.
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codecs/pnm/pnm_codec.h"
#include "codecs/pnm/pnm_swap.h"

namespace velmora {
namespace {

enum class Form { Bits, Gray, Color };

// Each comment line becomes "\n# text\n"; an entry spanning several lines gives one
// comment line per line, so its text can never leak into the header.
std::string CommentBlock(const std::vector<std::string>& comments) {
  std::string block;
  for (const std::string& entry : comments) {
    size_t start = 0;
    // The body runs once even for an empty entry, which gives a bare comment line. CR and LF each
    // end a line, so "a", CR, LF, "b" gives three comment lines with an empty one in the middle; a
    // single break at the very end adds none.
    do {
      size_t end = entry.find_first_of("\r\n", start);
      if (end == std::string::npos) end = entry.size();
      block += "\n# " + entry.substr(start, end - start) + "\n";
      start = end + 1;
    } while (start < entry.size());
  }
  return block;
}

bool WriteAll(TIEStream& stream, const void* data, int64_t count, TIEProgressRecord& progress) {
  if (stream.Write(data, count) == count) return true;
  progress.Abort("write failed: the stream took fewer bytes than given");
  return false;
}

// The picture in the kind the form needs: the image itself, or a converted copy.
TIEBitmap& SourceFor(TIEBitmap& image, TIEPixelKind kind, std::unique_ptr<TIEBitmap>& copy) {
  if (image.PixelKind() == kind) return image;
  // The caller owns the copy and has to keep it as long as the returned reference is used. It
  // stays null when the image already has the right kind.
  copy = std::make_unique<TIEBitmap>();
  copy->Assign(image);
  copy->ConvertTo(kind);
  return *copy;
}

void WriteRows(TIEStream& stream, TIEBitmap& source, Form form, TIEProgressRecord& progress) {
  const int width = source.Width(), height = source.Height();
  const size_t lineBytes = form == Form::Bits ? size_t(width + 7) / 8
                           : form == Form::Gray ? size_t(width)
                                                : size_t(width) * 3;
  std::vector<uint8_t> line(lineBytes);
  progress.SetTotal(height);
  for (int y = 0; y < height && !progress.IsAborting(); ++y) {
    const uint8_t* in = source.ScanLine(y);
    uint8_t* out = line.data();
    switch (form) {
      case Form::Bits:
        // The raster's set bit is white, the file's is black; padding bits are written clear.
        for (size_t i = 0; i < lineBytes; ++i) out[i] = uint8_t(~in[i]);
        // Inverting can set padding bits. For width 10, width & 7 is 2 and 0xFF00 >> 2 is 0x3FC0,
        // whose low byte 0xC0 keeps just the two pixels of the last byte.
        if (width & 7) out[lineBytes - 1] &= uint8_t(0xFF00 >> (width & 7));
        break;
      case Form::Gray:
        for (int x = 0; x < width; ++x, in += 3) out[x] = uint8_t(Luminance100(in[2], in[1], in[0]));
        break;
      case Form::Color:
        pnmswap::SwapRedBlue(in, out, size_t(width));
        break;
    }
    if (!WriteAll(stream, line.data(), int64_t(lineBytes), progress)) return;
    progress.Report(y + 1);
  }
}

void WritePnmChecked(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress) {
  if (image.Width() <= 0 || image.Height() <= 0 || image.PixelKind() == ieNoPixels)
    return progress.Abort("nothing to write: the picture is empty");
  Form form = Form::Color;
  // A 1-bit picture goes out as P4 whatever the parameters ask for. Combinations other than one
  // sample of 1 or 8 bits fall through to P6.
  if (image.PixelKind() == ie1Bit || (params.BitsPerSample == 1 && params.SamplesPerPixel == 1))
    form = Form::Bits;
  else if (params.BitsPerSample == 8 && params.SamplesPerPixel == 1)
    form = Form::Gray;

  std::unique_ptr<TIEBitmap> copy;
  // Gray starts from 24-bit rows as well, since WriteRows works out the luminance from the three
  // channels itself.
  TIEBitmap& source = SourceFor(image, form == Form::Bits ? ie1Bit : ie24Bgr, copy);

  std::string header = form == Form::Bits ? "P4 " : form == Form::Gray ? "P5 " : "P6 ";
  // A 640 x 480 colour picture without comments gets "P6 640 480 255" and a line feed; P4 carries
  // no maximum value. The raster starts right after that last line feed, so nothing may be added
  // behind it.
  header += CommentBlock(params.PnmComments);
  header += std::to_string(source.Width()) + " " + std::to_string(source.Height());
  header += form == Form::Bits ? "\n" : " 255\n";
  if (!WriteAll(stream, header.data(), int64_t(header.size()), progress)) return;
  WriteRows(stream, source, form, progress);
}

}  // namespace

void WritePnm(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
              TIEProgressRecord& progress) {
  // bad_alloc derives from std::exception, so its handler has to stand first to give its own
  // message.
  try {
    WritePnmChecked(stream, image, params, progress);
  } catch (const std::bad_alloc&) {
    progress.Abort("not enough memory to prepare the picture");
  } catch (const std::exception& e) {
    // Passing the text through "%s" keeps a percent sign in it from being read as a format.
    progress.Abort("%s", e.what());
  }
}

void PnmFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress) {
  WritePnm(stream, image, params, progress);
}

}  // namespace velmora
