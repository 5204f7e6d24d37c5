// On-disk constants of TIFF files and the working record of one page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Tags of the page directory.
enum TTiffTag : uint16_t {
  kTagNewSubfileType = 254,
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagFillOrder = 266,
  kTagDocumentName = 269,
  kTagImageDescription = 270,
  kTagStripOffsets = 273,
  kTagOrientation = 274,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfig = 284,
  kTagPageName = 285,
  kTagXPosition = 286,
  kTagYPosition = 287,
  kTagT4Options = 292,
  kTagT6Options = 293,
  kTagResolutionUnit = 296,
  kTagPageNumber = 297,
  kTagSoftware = 305,
  kTagPredictor = 317,
  kTagColorMap = 320,
  kTagTileWidth = 322,
  kTagTileLength = 323,
  kTagTileOffsets = 324,
  kTagTileByteCounts = 325,
  kTagCleanFaxData = 327,
  kTagExtraSamples = 338,
  kTagSampleFormat = 339,
  kTagSMinSampleValue = 340,
  kTagSMaxSampleValue = 341,
  kTagJpegTables = 347,
  kTagJpegProc = 512,
  kTagJpegInterchangeFormat = 513,
  kTagJpegInterchangeLength = 514,
  kTagAnnotations = 32932,
  kTagIptc = 33723,
};

// Compression codes as stored.
enum : int {
  kCompNone = 1, kCompHuffman = 2, kCompG3 = 3, kCompG4 = 4, kCompLzw = 5, kCompOldJpeg = 6,
  kCompJpeg = 7, kCompPackBits = 32773,
  kCompDeflate = 32946, kCompAdobeDeflate = 8,  // zlib streams, one per strip or tile
};

// Predictor values: 2 horizontal differencing of samples, 3 of the bytes of
// floating-point samples regrouped by significance.
inline constexpr int kPredictorHorizontal = 2;
inline constexpr int kPredictorFloatingPoint = 3;

// SampleFormat values read: unsigned integers and IEEE floating point.
inline constexpr int kSampleUnsigned = 1;
inline constexpr int kSampleFloat = 3;

// Photometric interpretations as stored.
enum : int {
  kPhotoWhiteIsZero = 0, kPhotoBlackIsZero = 1, kPhotoRgb = 2, kPhotoPalette = 3,
  kPhotoMask = 4, kPhotoSeparated = 5, kPhotoYCbCr = 6, kPhotoCieLab = 8,
};

// T4Options bits.
inline constexpr uint32_t kT4TwoDimensional = 1;
inline constexpr uint32_t kT4FillBits = 4;

// ExtraSamples values of associated (premultiplied) and unassociated alpha.
inline constexpr int kExtraAssociatedAlpha = 1;
inline constexpr int kExtraUnassociatedAlpha = 2;

// Largest expansion of coded strip data into raw rows, per coding: a PackBits pair gives
// 128 bytes, an LZW code of at least 9 bits gives at most 4096 bytes. JPEG data is held
// to the bound the JPEG reader applies to whole files, measured against the 24-bit
// raster it decodes into: far beyond any real strip, far below what a tiny file declares.
inline constexpr int64_t kPackBitsMaxRatio = 64;
inline constexpr int64_t kLzwMaxRatio = 3641;
inline constexpr int64_t kJpegMaxRatio = int64_t(1) << 14;
// Deflate's longest match codes 258 bytes in at most 2 bits: about 1032 to 1.
inline constexpr int64_t kDeflateMaxRatio = 1032;
// Every fax row takes at least one bit of coded data.
inline constexpr int64_t kFaxRowsPerByte = 8;

// The working record of one page, filled from its directory.
struct TTIFFVars {
  int64_t ImageWidth = 0, ImageLength = 0;
  int BitsPerSample = 1;
  int SamplesPerPixel = 1;
  int64_t RowsPerStrip = 0;  // 0: the image length
  int64_t TileWidth = -1, TileLength = -1;
  int Photometric = kPhotoRgb;
  int PlanarConfig = 1;
  int Orientation = 1;
  int Compression = kCompNone;
  int Predictor = 1;
  int ResolutionUnit = 2;
  double XResolution = 0, YResolution = 0;
  uint32_t T4Options = 0, T6Options = 0;
  int FillOrder = 1;
  double XPosition = 0, YPosition = 0;
  std::string DocumentName, ImageDescription, PageName, Software;
  int PageNumber = 0, PageTotal = 0;
  int JpegProc = 0;
  int64_t JpegInterchangeFormat = 0, JpegInterchangeLength = 0;
  int ExtraSamples = 0;
  int SampleFormat = 1;
  // Range of floating-point samples shown from black to white (SMin/SMaxSampleValue).
  double SMinSampleValue = 0, SMaxSampleValue = 1;
  std::vector<int64_t> StripOffsets, StripByteCounts;
  std::vector<int64_t> TileOffsets, TileByteCounts;
  std::vector<uint8_t> JpegTables;
  std::vector<int64_t> ColorMap;  // 3 x 2^bits values
  std::vector<uint8_t> Iptc, Annotations;
  int64_t ExifIfd = 0;
};

}  // namespace velmora
