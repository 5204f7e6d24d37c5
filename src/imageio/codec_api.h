// The shape in which the input/output component reaches every codec, and the rows of
// formats.def that say everything the program knows about a format. Codecs implement
// their own entry points (ReadBmp, WriteBmp, ...) and expose one adapter of each shape;
// only formats.def names them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster/iebitmap.h"
#include "imageio/iestream.h"
#include "imageio/ieprogress.h"
#include "imageio/ioparams.h"

namespace velmora {

struct TIEReadContext {
  bool ParamsOnly = false;          // fill Params, leave the image alone
  int64_t DataSize = 0;             // bytes from the stream position to the end; 0 unknown
  bool NativePixelFormat = false;   // keep ie8Indexed/ie8Gray/ie16Gray pictures as they are
  std::unique_ptr<TIEMask> Mask;    // out: a transparency mask, when the format has one
};

using TIEFormatReader = void (*)(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                                 TIEProgressRecord& progress, TIEReadContext& context);
using TIEFormatWriter = void (*)(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                                 TIEProgressRecord& progress);
// Content test; the caller restores the stream position.
using TIEFormatTest = bool (*)(TIEStream& stream);

enum TIEFormatKind : uint8_t {
  ieCodec,     // read and written by a codec
  ieMetafile,  // rendered by the platform's metafile renderer, from files only
  ieVideo,     // frames of a video file; not a row of the format table
};

enum TIEWriterInput : uint8_t {
  ieAnyKind,              // the writer takes every pixel kind and converts copies itself
  ieTrueColourOrBilevel,  // the picture becomes ie24Bgr first unless it is ie1Bit
};

// How a stream load finds the format's data behind a 12-byte block header ("JFIF",
// 4 zero bytes, little-endian length) and how a stream save writes one.
enum TIEBlockRead : uint8_t {
  ieBlockOptional,  // always looked for; data without one is read as it stands
  ieBlockPcx,       // with StreamHeaders: "PCX2" block, or the older 4-byte "PCX" header
  ieBlockRequired,  // with StreamHeaders: the block must be there
};

struct TIEBlockHeaderRule {
  const char* Text;          // four characters
  TIEBlockRead Read;
  bool MarkFailedWrites;     // the header is completed even when the writer failed
};

// A format that sets the component's background colour: before a read from the
// component's colour, after it from what the file said.
struct TIEBackgroundRule {
  void (*BeforeRead)(TIOParamsVals& params, TIEBgr background);  // may be null
  TIEBgr (*AfterRead)(const TIOParamsVals& params);
};

struct TIEDetectStep {
  int Step;  // place in the detection order
  TIEFormatTest Test;
};

struct TIEFormatRow {
  int FileType = 0;
  std::string Id;                 // short name, e.g. "TIFF"
  std::string Description;
  std::string Extensions;         // the format table's list
  std::string MoreExtensions;
  uint16_t DialogPage = 0;
  TIEFormatKind Kind = ieCodec;
  TIEFormatReader Read = nullptr;
  TIEFormatWriter Write = nullptr;
  TIEWriterInput WriterInput = ieTrueColourOrBilevel;
  const TIEBlockHeaderRule* BlockHeader = nullptr;
  const TIEBackgroundRule* Background = nullptr;
  const char* OpenDialogCaption = nullptr;
  int ListPlace = 0;
  std::vector<TIEDetectStep> Detect;
  bool Registered = false;        // added at run time through RegisterFileFormat

  bool InFormatTable() const { return Kind != ieVideo; }
  // Does the extension (no dot, any case) name this format?
  bool HasExtension(const std::string& extension) const;
};

// The built-in rows in table order, then the registered ones.
const std::vector<const TIEFormatRow*>& FormatRows();
const TIEFormatRow* FindFormatRow(int fileType);
// The row of a file name's extension (listed or further names), or null.
const TIEFormatRow* FormatRowOfName(const std::string& fileName);
// The row a file is read by: its name's, except that a file named as a TIFF that holds a
// camera raw file (CR2, NEF, ARW, DNG, PEF begin like TIFFs) gets the camera RAW row.
const TIEFormatRow* ReadingRowOfFile(const std::string& fileName);
// The row of a type when it has a reader or writer, or null.
const TIEFormatRow* FindCodec(int fileType);

// "name.ext" -> "ext"; empty when the last path element has no dot.
std::string FileExtension(const std::string& fileName);

// The file list's filter ("*.BMP;*.DIB;...;") and the open dialog's ("caption|patterns|...")
// made from the rows.
std::string ShellListFilter();
std::string OpenDialogFilter();

}  // namespace velmora
