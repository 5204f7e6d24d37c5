// JPEG adapter: the glue between the raster model and libjpeg (6.2 interface).
//
// Whole files: ReadJpeg / WriteJpeg over a TIEStream (also used for JPEG inside
// PostScript and PDF). JPEG data inside TIFF strips and tiles: DecodeJpegSamples /
// EncodeJpegSamples on memory, with optional abbreviated table streams (JPEGTables)
// and raw (unconverted) component output. Markers (IPTC through codecs/iptc, Exif through
// the TIFF directory code) and the CMYK / L*a*b* colour conversions shared with the TIFF
// codec live here as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imageio/codec_api.h"
#include "raster/iebitmap.h"
#include "imageio/ieprogress.h"
#include "imageio/iestream.h"
#include "imageio/ioparams.h"

namespace velmora {

// A fatal libjpeg error; what() is the library's message for the code with "?" where the
// library would print numbers, or "Corrupted" for codes outside its table.
class EIEJpegException : public EIEException {
 public:
  using EIEException::EIEException;
};

// --- whole files -------------------------------------------------------------------------

struct TJpegReadOptions {
  // A YCbCr file's Y, Cb, Cr bytes unconverted in each pixel's three bytes (old-style
  // TIFF JPEG).
  bool RawYCbCr = false;
  bool ParamsOnly = false;  // fill params, leave the image alone
};

// Reads the JPEG starting within the first 100 bytes from the stream position. Failures
// set Aborting with the reason (the image keeps what was decoded); nothing is raised.
void ReadJpeg(TIEStream& stream, TIEBitmap& image, const TJpegReadOptions& options,
              TIEProgressRecord& progress, TIOParamsVals& params);
// The same with the two options as flags.
void ReadJpeg(TIEStream& stream, TIEBitmap& image, bool rawYCbCr, bool paramsOnly,
              TIEProgressRecord& progress, TIOParamsVals& params);

// Writes an ie24Bgr (or ie1Bit, through an ie24Bgr copy) picture with the JPEG write
// options of params. Library errors set Aborting and raise EIEJpegException.
void WriteJpeg(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
               TIEProgressRecord& progress);

// Offset (from the stream position) of the first 255, 216, 255 within 100 bytes, or -1.
// The stream position is restored.
int64_t FindJpegStart(TIEStream& stream);

// What the load entry points do after ReadJpeg: IPTC from the first APP13 marker, the
// Exif group from the first APP1 marker (resolution taken from Exif when JFIF said 1 x 1).
void ApplyJpegMarkersAfterRead(TIOParamsVals& params);
// What the save entry points do before WriteJpeg: IPTC (when changed by the user) into
// APP13, the Exif group (when present) into APP1.
void PrepareJpegMarkersForWrite(TIOParamsVals& params);

// Codec table adapters: ReadJpeg / WriteJpeg with the marker work above.
void JpegFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, TIEReadContext& context);
void JpegFormatWrite(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                     TIEProgressRecord& progress);

// --- ICC profile (APP2) ------------------------------------------------------------------

// The profile reassembled from the APP2 chunks in sequence order; empty when there are none
// or they do not make up one whole profile (a chunk missing, twice, or counts that differ).
std::vector<uint8_t> JpegIccProfile(const TIEMarkerList& markers);
// True when the profile is whole and describes the colour space a JpegColorSpace writes.
bool JpegCanHoldProfile(const std::vector<uint8_t>& profile, uint8_t jpegColorSpace);
// Makes the APP2 chunks of the markers carry IccProfile: kept as they are when they already
// do (or make up no profile and IccProfile is empty), else replaced by chunks of IccProfile
// (none when it is empty or does not fit the colour space written).
void PrepareJpegIccMarkers(TIOParamsVals& params);

// --- Exif (APP1) ---------------------------------------------------------------------------

// True when the block begins "Exif" and two zero bytes; the TIFF structure after it fills
// the Exif group of params (when the shared IFD code is available) and sets ExifPresent.
bool ParseExifBlock(const uint8_t* data, size_t length, TIOParamsVals& params);
// "Exif", two zero bytes and the TIFF structure of the Exif group; empty when the group
// cannot be written.
std::vector<uint8_t> BuildExifBlock(const TIOParamsVals& params);

// --- JPEG data in memory (TIFF strips and tiles) ------------------------------------------

enum class TJpegSpace { Auto = 0, Gray, RGB, YCbCr, CMYK, YCCK };

struct TJpegDecodeOptions {
  // Abbreviated table-specification stream read before the data (TIFF JPEGTables); may be null.
  const uint8_t* Tables = nullptr;
  size_t TablesSize = 0;
  // Colour space of the coded data; Auto lets the library decide from its markers.
  TJpegSpace DataSpace = TJpegSpace::Auto;
  // Deliver the coded components as they are (YCbCr stays YCbCr, CMYK stays CMYK).
  bool Raw = false;
  int DctMethod = 0;  // 0 integer slow, 1 integer fast, 2 float
};

// Interleaved 8-bit samples, rows top to bottom without padding.
struct TJpegSamples {
  int Width = 0, Height = 0;
  int Components = 0;  // 1 gray, 3 RGB / YCbCr (R, G, B order when converted), 4 CMYK / YCCK
  TJpegSpace Space = TJpegSpace::Auto;  // what Data holds
  std::vector<uint8_t> Data;
  int RowsDecoded = 0;  // rows really decoded (less than Height after an error)
};

// Decodes one JPEG data stream. False on any library error (*error gets its message);
// out then holds the rows decoded before it. maxPixels bounds width x height (0: the
// engine's own limit).
bool DecodeJpegSamples(const uint8_t* data, size_t size, const TJpegDecodeOptions& options,
                       TJpegSamples& out, std::string* error, int64_t maxPixels = 0);

struct TJpegEncodeOptions {
  int Quality = 80;
  TJpegSpace DataSpace = TJpegSpace::YCbCr;  // colour space written in the data
  int DctMethod = 0;
  bool OptimalHuffman = false;
  bool Progressive = false;
  bool WriteJfif = true;   // JFIF APP0 marker
  bool WriteTables = true; // false: abbreviated data stream without tables
};

// Encodes interleaved samples (1 gray, 3 R,G,B, 4 C,M,Y,K components as in `in`). False on
// a library error (*error gets its message).
bool EncodeJpegSamples(const TJpegSamples& in, const TJpegEncodeOptions& options,
                       std::vector<uint8_t>& out, std::string* error);

// --- colour conversions shared with the TIFF codec ----------------------------------------

// Adobe-style inverted CMYK (255 = no ink) to blue, green, red: channel x K div 255.
void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int pixels);
// The inverse: C, M, Y = R, G, B x 255 div m, K = m, with m = max(R, G, B) (1 when 0).
void BgrToCmyk(const uint8_t* bgr, uint8_t* cmyk, int pixels);
// CIE L*a*b* of 8-bit TIFF samples (L 0..255 for 0..100, a and b signed bytes), D65 white,
// to sRGB blue, green, red.
void LabToBgr(const uint8_t* lab, uint8_t* bgr, int pixels);
void BgrToLab(const uint8_t* bgr, uint8_t* lab, int pixels);

}  // namespace velmora
