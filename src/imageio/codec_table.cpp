// The one place that names the codecs: the IO component reaches every reader and writer
// through this table. Each codec adds its include and one row.
#include <iterator>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/bmp/bmp_codec.h"
#include "codecs/gif/giffilter.h"
#include "codecs/lzw/giflzw.h"
#include "codecs/lzw/tiflzw.h"
#include "codecs/pcx/pcx_codec.h"
#include "codecs/pdf/pdf_writer.h"
#include "codecs/png/png_codec.h"
#include "codecs/pnm/pnm_codec.h"
#include "codecs/ps/ps_writer.h"
#include "codecs/wbmp/wbmp_codec.h"
#include "codecs/tga/tga_codec.h"
#include "codecs/tiff/tiffilt.h"
#include "codecs/ico/ico_codec.h"
#include "imageio/codec_api.h"
#include "imageio/lzw_hooks.h"
#include "imageio/pictureio.h"

namespace velmora {

namespace {

// FileType, reader, writer, content test.
const TIECodecEntry kCodecs[] = {
    {0, nullptr, nullptr, nullptr},  // placeholder; keeps the table non-empty
    {ioBMP, BmpFormatRead, BmpFormatWrite, nullptr},
    {ioPXM, PnmFormatRead, PnmFormatWrite, IsPnm},
    {ioWBMP, WbmpFormatRead, WbmpFormatWrite, nullptr},
    {ioPCX, PcxFormatRead, PcxFormatWrite, nullptr},
    {ioTGA, TgaFormatRead, TgaFormatWrite, TgaFormatTest},
    {ioJPEG, JpegFormatRead, JpegFormatWrite, nullptr},
    {ioICO, IcoFormatRead, IcoFormatWrite, IsIco},
    {ioCUR, CurFormatRead, nullptr, IsCur},
    {ioGIF, GifFormatRead, GifFormatWrite, nullptr},
    {ioPNG, PngFormatRead, PngFormatWrite, nullptr},
    {ioTIFF, TiffFormatRead, TiffFormatWrite, nullptr},
    {ioPS, nullptr, WritePs, nullptr},
    {ioPDF, nullptr, WritePdf, nullptr},
    {ioJP2, Jp2FormatRead, Jp2FormatWrite, Jp2FormatTest},
    {ioJ2K, Jp2FormatRead, J2kFormatWrite, nullptr},
};

}  // namespace

const TIECodecEntry* FindCodec(int fileType) {
  if (fileType <= 0) return nullptr;
  for (const TIECodecEntry& entry : kCodecs)
    if (entry.FileType == fileType) return &entry;
  return nullptr;
}

// The process-wide LZW coders the parameters record copies on reset.
TIELzwHooks BuiltinLzwHooks() {
  TIELzwHooks hooks;
  hooks.GifDecode = GifLzwDecode;
  hooks.GifEncode = GifLzwEncode;
  hooks.TiffDecode = TiffLzwDecoder;
  hooks.TiffEncode = TiffLzwEncoder;
  return hooks;
}

}  // namespace velmora
