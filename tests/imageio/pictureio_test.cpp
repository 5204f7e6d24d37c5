/*
 * Exercises TPictureIO and the format table from outside: loading, saving, parameter reads,
 * detection, events, and attached views and bitmaps. A small invented format is registered in the
 * process-wide table, so that the generic path can be driven with byte-exact input from FakeFile,
 * while built-in formats are mostly reached by saving and reading back. Failures show in Aborting,
 * AbortReason and the finish count of EventLog, and for files that cannot be opened or created
 * also as exceptions. The table outlives a single test, so tests that need the invented format
 * register it first, and the one that switches coders off puts them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "imageio/codec_api.h"
#include "imageio/pictureio.h"
#include "platform/platform_bitmap.h"
#include "metafile_fixtures.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// A tiny format registered at run time: "VFAKE", width, height, dpi x, dpi y (16 bits
// each), a flag byte (1: the picture carries a mask of its red channel), BGR pixels.
constexpr int kFakeType = 4711;
// FakeWrite leaves the pixel kind it was handed here, so a test can see what the component passed
// to the writer.
TIEPixelKind g_lastWrittenKind = ieNoPixels;

// The reader behind the invented format. It shows both ways a reader may fail: calling
// progress.Abort with a reason, or letting the stream raise on short data. The component has to
// turn either into Aborting.
void FakeRead(TIEStream& s, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress,
              TIEReadContext& context) {
  char magic[5];
  s.ReadBuffer(magic, 5);
  if (std::memcmp(magic, "VFAKE", 5) != 0) return progress.Abort("no VFAKE signature");
  // One flag serves all five header reads and is checked once after the last of them, before any
  // size is used.
  bool ok = true;
  params.Width = s.ReadU16LE(&ok);
  params.Height = s.ReadU16LE(&ok);
  params.SetDpiX(int(s.ReadU16LE(&ok)));
  params.SetDpiY(int(s.ReadU16LE(&ok)));
  const uint8_t flags = s.ReadU8(&ok);
  if (!ok) return progress.Abort("header ends early");
  // A parameters-only read stops after the header and before Allocate, so the picture the
  // component holds is not touched.
  if (context.ParamsOnly) return;
  image.Allocate(params.Width, params.Height, ie24Bgr);
  // The mask is handed over through the context; the component, not the reader, makes the alpha
  // channel from it.
  if (flags & 1) context.Mask = std::make_unique<TIEMask>();
  if (context.Mask) context.Mask->AllocateMask(params.Width, params.Height, 8);
  // With the height as total, a picture of two rows reports 1 of 2 and 2 of 2, which arrive as 50
  // and 100 percent.
  progress.SetTotal(params.Height);
  for (int y = 0; y < params.Height; ++y) {
    uint8_t* row = image.ScanLine(y);
    // Rows in the data have no padding, so exactly width * 3 bytes are taken even if the bitmap's
    // own rows are longer.
    s.ReadBuffer(row, int64_t(params.Width) * 3);  // short data raises
    if (context.Mask)
      for (int x = 0; x < params.Width; ++x) context.Mask->SetMaskPixel(x, y, row[x * 3 + 2]);
    progress.Report(y + 1);
  }
}

// Writes the layout FakeRead expects and takes three bytes a pixel for granted, so it needs a
// 24-bit picture; the component converts others before the call. The flag byte is always 0: a mask
// is not written back.
void FakeWrite(TIEStream& s, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord&) {
  g_lastWrittenKind = image.PixelKind();
  s.WriteBuffer("VFAKE", 5);
  const uint16_t head[4] = {uint16_t(image.Width()), uint16_t(image.Height()),
                            uint16_t(params.DpiX()), uint16_t(params.DpiY())};
  s.WriteBuffer(head, sizeof head);
  const uint8_t flags = 0;
  s.WriteBuffer(&flags, 1);
  for (int y = 0; y < image.Height(); ++y) s.WriteBuffer(image.ScanLine(y), int64_t(image.Width()) * 3);
}

// A stream with fewer than five bytes gives a short count and so a plain false, with no exception.
bool FakeTest(TIEStream& s) {
  char magic[5] = {};
  return s.Read(magic, 5) == 5 && std::memcmp(magic, "VFAKE", 5) == 0;
}

// The static local makes the registration happen once in the process, however many tests call
// this. Each test that needs the format calls it, so tests can be run alone or in any order.
void RegisterFakeOnce() {
  static bool done = [] {
    TIEFileFormatInfo info;
    info.FileType = kFakeType;
    info.FullName = "Velmora test format";
    info.Extensions = "vfk;vfk2";
    info.ReadFunction = FakeRead;
    info.WriteFunction = FakeWrite;
    info.TryFunction = FakeTest;
    RegisterFileFormat(info);
    return true;
  }();
  (void)done;
}

// Builds the bytes FakeWrite would produce, apart from the mask flag. A 3 x 2 picture takes 5 + 8
// + 1 + 18 = 32 bytes. Colours come from the pixel's index i and wrap at 256: red is 240 at pixel
// 6 and 280 - 256 = 24 at pixel 7.
std::vector<uint8_t> FakeFile(int w, int h, int dpiX, int dpiY, bool mask) {
  std::vector<uint8_t> f = {'V', 'F', 'A', 'K', 'E'};
  for (int v : {w, h, dpiX, dpiY}) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  }
  f.push_back(mask ? 1 : 0);
  for (int i = 0; i < w * h; ++i) {
    f.push_back(uint8_t(i));        // blue
    f.push_back(uint8_t(i * 2));    // green
    f.push_back(uint8_t(i * 40));   // red (also the mask)
  }
  return f;
}

// Gives total bytes that start with head and go on with the filler. head must not be longer than
// total, since the copy does no range check. Taking the length apart from the head lets tests
// probe minimum lengths.
std::vector<uint8_t> Bytes(std::initializer_list<int> head, size_t total, uint8_t fill = 0xEE) {
  std::vector<uint8_t> v(total, fill);
  size_t i = 0;
  for (int b : head) v[i++] = uint8_t(b);
  return v;
}

std::vector<uint8_t> SmallPpm() {
  const std::string head = "P6\n2 1\n255\n";
  std::vector<uint8_t> f(head.begin(), head.end());
  // Two pixels in the PPM order red, green, blue: the first is red, the second blue.
  for (uint8_t v : {255, 0, 0, 0, 0, 255}) f.push_back(v);
  return f;
}

// Counts the events of one component.
struct EventLog {
  // percentsAtFinish stores how many progress events had arrived when the finish event came. If it
  // equals the final count, no progress was reported after the finish.
  std::vector<int> percents;
  int finishes = 0;
  int percentsAtFinish = -1;
  // The handlers keep a pointer to this log, so it must stay alive and in place while the
  // component is working.
  void Attach(TPictureIO& io) {
    io.OnProgress = [this](void*, int percent) { percents.push_back(percent); };
    io.OnFinishWork = [this](void*) {
      ++finishes;
      percentsAtFinish = int(percents.size());
    };
  }
};

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Cuts a list at its semicolons. An empty list gives no parts, and a semicolon at the end adds no
// empty last part: "A;B;" gives A and B.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = list.find(';', start)) != std::string::npos; start = end + 1)
    parts.push_back(list.substr(start, end - start));
  if (start < list.size()) parts.push_back(list.substr(start));
  return parts;
}

// What every row of the table promises, observed through the entry points: each name a
// row lists is written by that format's writer and read back by its reader; a row that
// only reads refuses to write; a row that only writes produces its kind of document.
TEST(PictureIo, EveryNameOfEveryRowReachesItsFormat) {
  test::TempDir dir;
  for (const TIEFileFormatInfo& info : FileFormats()) {
    // Run-time registrations stay in the table for the rest of the process, so such rows can turn
    // up here, depending on which tests ran before.
    if (info.FileType > ioPDF) continue;  // formats registered by other tests
    for (const std::string& ext : Split(info.Extensions)) {
      SCOPED_TRACE(info.FullName + " ." + ext);
      const std::string file = dir.File("p." + Lower(ext));
      TPictureIO io;
      io.Bitmap().Allocate(8, 6, ie24Bgr);
      io.Bitmap().Fill(0.5);
      // A name counts as known when it can be read; being writable is not enough.
      EXPECT_EQ(io.IsKnownExtension(file), info.CanRead);
      io.SaveToFile(file);
      if (!info.CanWrite) {
        EXPECT_TRUE(io.Aborting);
        // The refusal must come before the file is created, or an empty file would be left behind.
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(io.AbortReason.empty());
        continue;
      }
      ASSERT_FALSE(io.Aborting) << io.AbortReason;
      const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
      if (!info.CanRead) {
        // The minimum keeps the range inside the data if the document is shorter than four bytes.
        const std::string start(bytes.begin(), bytes.begin() + std::min<size_t>(4, bytes.size()));
        EXPECT_EQ(start, info.FileType == ioPS ? "%!PS" : "%PDF");
        continue;
      }
      // A second component reads the file, so nothing left over from writing can make the check
      // pass.
      TPictureIO back;
      back.LoadFromFile(file);
      ASSERT_FALSE(back.Aborting) << back.AbortReason;
      EXPECT_EQ(back.Params().FileType, info.FileType);
      // Icons are written in the sizes their write options ask for.
      const bool icon = info.FileType == ioICO;
      // The expected size comes from the saving component's own options, so the check holds when
      // the default icon sizes change.
      EXPECT_EQ(back.Bitmap().Width(), icon ? io.Params().IcoSizes[0].Width : 8);
      EXPECT_EQ(back.Bitmap().Height(), icon ? io.Params().IcoSizes[0].Height : 6);
    }
  }
  EXPECT_EQ(FindFormatByType(ioAVI), nullptr);  // video files are not in the table
}

// The file list's and the open dialog's filters as the windows show them, made from the
// rows: every readable name in the list, the open dialog without GIF and WBMP.
TEST(PictureIo, FileFiltersComeFromTheRows) {
  // The whole text is compared, so adding a name or moving a row changes the expected string.
  // Names are in upper case and each ends with a semicolon, the last one too.
  EXPECT_EQ(ShellListFilter(),
            "*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.J2K;*.JPC;*.J2C;*.JP2;*.GIF;*.TGA;*.TARGA;*.VDA;*.ICB;"
            "*.VST;*.PIX;*.PCX;*.WMF;*.EMF;*.ICO;*.CUR;*.PNG;*.TIF;*.TIFF;*.FAX;*.G3N;*.G3F;*.PXM;*.PPM;"
            "*.PGM;*.PBM;*.WBMP;"
            // the formats read through libraries, after the specified ones
            "*.WEBP;*.AVIF;*.HEIC;*.HEIF;*.JXL;*.SVG;*.SVGZ;*.CR2;*.CR3;*.NEF;*.ARW;*.DNG;*.ORF;*.RW2;*.RAF;*.PEF;");
  // The first entry joins all masks, in lower case and without a semicolon at the end; after it
  // comes one pair of description and mask for each format. The order differs from that of the
  // file list above.
  EXPECT_EQ(OpenDialogFilter(),
            "Все известные форматы |*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.jpg;*.jpeg;*.jpe;*.pcx;*.bmp;*.dib;"
            "*.rle;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.targa;*.vda;*.icb;*.vst;*.pix;*.pxm;*.ppm;*.pgm;"
            "*.pbm;*.jp2;*.j2k;*.jpc;*.j2c;*.webp;*.avif;*.heic;*.heif;*.jxl;*.svg;*.svgz;*.cr2;*.cr3;*.nef;"
            "*.arw;*.dng;*.orf;*.rw2;*.raf;*.pef|TIFF Bitmap (TIF;TIFF;FAX)|*.tif;*.tiff;*.fax;*.g3n;*.g3f"
            "|JPEG Bitmap (JPG;JPEG;JPE)|*.jpg;*.jpeg;*.jpe|PaintBrush (PCX)|*.pcx"
            "|Windows Bitmap (BMP;DIB;RLE)|*.bmp;*.dib;*.rle|Windows Иконки (ICO)|*.ico"
            "|Windows Курсор (CUR)|*.cur|Portable Network Graphics (PNG)|*.png|Windows Metafile (WMF)|*.wmf"
            "|Enhanced Windows Metafile (EMF)|*.emf|Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)"
            "|*.tga;*.targa;*.vda;*.icb;*.vst;*.pix|Portable Pixmap, GreyMap, BitMap (PXM;PPM;PGM;PBM)"
            "|*.pxm;*.ppm;*.pgm;*.pbm|JPEG2000 (JP2)|*.jp2|JPEG2000 Code Stream (J2K;JPC;J2C)|*.j2k;*.jpc;*.j2c"
            "|WebP (WEBP)|*.webp|AV1 Image File (AVIF)|*.avif|High Efficiency Image File (HEIC;HEIF)|*.heic;*.heif"
            "|JPEG XL (JXL)|*.jxl|Scalable Vector Graphics (SVG;SVGZ)|*.svg;*.svgz"
            "|Camera RAW (CR2;CR3;NEF;ARW;DNG;ORF;RW2;RAF;PEF)|*.cr2;*.cr3;*.nef;*.arw;*.dng;*.orf;*.rw2;*.raf;*.pef");
}

// Reading and detection agree on what a name means: the Targa files old tools named .win
// are read, described and detected as Targa alike.
TEST(PictureIo, NamesMeanTheSameToEveryEntryPoint) {
  // Saves under the .win name, then asks each entry point about the same file. If the lookups used
  // separate name lists, one of them could refuse what another accepts.
  test::TempDir dir;
  TPictureIO io;
  io.Bitmap().Allocate(4, 3, ie24Bgr);
  io.Bitmap().Fill(0.25);
  io.SaveToFile(dir.File("old.win"));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  TPictureIO back;
  EXPECT_TRUE(back.IsKnownExtension(dir.File("old.win")));
  // With true the name must agree with the content, so this also shows that .win is accepted as a
  // Targa name.
  EXPECT_EQ(back.DetectFileFormat(dir.File("old.win"), true), ioTGA);
  back.ParamsFromFile(dir.File("old.win"));
  EXPECT_FALSE(back.Aborting) << back.AbortReason;
  EXPECT_EQ(back.Params().FileType, ioTGA);
  back.LoadFromFile(dir.File("old.win"));
  EXPECT_FALSE(back.Aborting) << back.AbortReason;
  EXPECT_EQ(back.Params().FileType, ioTGA);
}

// Failures of the component itself say what was wrong.
TEST(PictureIo, ComponentFailuresGiveTheirReason) {
  // The failing calls share one component, so each case also runs on the state the previous
  // failure left behind.
  test::TempDir dir;
  TPictureIO io;
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* reason;
  };
  // The content is a valid picture, so the failure can come from nothing but the name: an unknown
  // extension is not rescued by looking at the bytes.
  test::WriteFileBytes(dir.File("x.unknownext"), SmallPpm());
  // Starts with a TIFF signature but has no block header, which is just what the StreamHeaders
  // case needs to be refused.
  TIEMemoryStream noHeader(Bytes({'I', 'I', 42, 0}, 40));
  const Case cases[] = {
      {"empty name", [&] { io.LoadFromFile(""); }, "no file name"},
      {"unknown extension", [&] { io.LoadFromFile(dir.File("x.unknownext")); }, "unknown file type"},
      {"no reader", [&] { io.LoadFromFile(dir.File("x.pdf")); }, "no reader for Adobe PDF"},
      {"no writer", [&] { io.SaveToFile(dir.File("x.cur")); }, "no writer for Windows Cursor"},
      {"stream without its block header",
       [&] {
         io.StreamHeaders = true;
         io.LoadFromStreamFormat(noHeader, ioTIFF);
         // Switched off again because the component is shared with the cases that follow.
         io.StreamHeaders = false;
       },
       "no \"TIFF\" block header"},
      {"metafile from a stream", [&] { io.LoadFromStreamFormat(noHeader, ioWMF); }, "not from a stream"},
  };
  for (const Case& c : cases) {
    // Cleared first, so that a true value afterwards must come from this very call.
    io.Aborting = false;
    c.run();
    EXPECT_TRUE(io.Aborting) << c.what;
    // Looks for a part of the text, which leaves the rest of the message free to change.
    EXPECT_NE(io.AbortReason.find(c.reason), std::string::npos) << c.what << ": " << io.AbortReason;
  }
  // A success forgets the last failure's reason.
  test::WriteFileBytes(dir.File("good.ppm"), SmallPpm());
  io.LoadFromFile(dir.File("good.ppm"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "");
  // A missing file: the open error's text is the reason, with the file's name kept.
  EXPECT_THROW(io.LoadFromFile(dir.File("missing.ppm")), EFOpenError);
  // Raising does not replace the other signals: Aborting, the reason and the file name are set as
  // well.
  EXPECT_TRUE(io.Aborting);
  EXPECT_FALSE(io.AbortReason.empty());
  EXPECT_EQ(io.AbortFileName, dir.File("missing.ppm"));
}

// Lookups ignore case and take the extension without its dot; an unknown or empty one gives a null
// pointer.
TEST(PictureIo, ExtensionLookups) {
  EXPECT_EQ(FindFormatByExtension("jpe")->FileType, ioJPEG);
  EXPECT_EQ(FindFormatByExtension("Tiff")->FileType, ioTIFF);
  EXPECT_EQ(FindFormatByExtension("pix")->FileType, ioTGA);
  EXPECT_EQ(FindFormatByExtension("xyz"), nullptr);
  EXPECT_EQ(FindFormatByExtension(""), nullptr);
  // The six Targa names have the indexes 0 to 5. An index outside that range gives an empty
  // string, and an unknown type counts as having no names.
  EXPECT_EQ(FormatExtensionCount(ioTGA), 6);
  EXPECT_EQ(FormatExtension(ioTGA, 0), "TGA");
  EXPECT_EQ(FormatExtension(ioTGA, 5), "PIX");
  EXPECT_EQ(FormatExtension(ioTGA, 6), "");
  EXPECT_EQ(FormatExtension(ioTGA, -1), "");
  EXPECT_EQ(FormatExtensionCount(999), 0);

  TPictureIO io;
  EXPECT_TRUE(io.IsKnownExtension("/a/b.JPEG"));
  EXPECT_TRUE(io.IsKnownExtension("x.wmf"));
  EXPECT_FALSE(io.IsKnownExtension("x.pdf"));  // written, never read
  EXPECT_FALSE(io.IsKnownExtension("x.txt"));
  // The dot belongs to the folder, so the name itself has no extension.
  EXPECT_FALSE(io.IsKnownExtension("dir.jpg/noext"));
}

// One row of the detection table; an expected value of 0 means that no format is recognised.
struct DetectCase {
  const char* what;
  std::vector<uint8_t> bytes;
  int expected;
};


// Puts the bytes FF D8 FF, a JPEG start, at the given offset among filler. The 40 extra bytes make
// sure that the offset, not the length, decides the outcome.
std::vector<uint8_t> WithJpegMarkerAt(size_t offset) {
  std::vector<uint8_t> v(offset + 40, 0xEE);
  v[offset] = 0xFF;
  v[offset + 1] = 0xD8;
  v[offset + 2] = 0xFF;
  return v;
}

TEST(PictureIo, ContentDetectionTable) {
  // Many rows come in pairs on either side of a limit. A JFIF block needs 13 bytes, its 12-byte
  // header and at least one more; BM needs 15, a PCX file 129, a TIFF mark 9. A JPEG start is
  // still found at offset 99 but not at 150.
  const DetectCase cases[] = {
      {"block header JFIF", Bytes({'J', 'F', 'I', 'F', 0}, 13), ioJPEG},
      {"block header JFIF too short", Bytes({'J', 'F', 'I', 'F', 0}, 12), 0},
      {"JFIFX is not a header", Bytes({'J', 'F', 'I', 'F', 'X'}, 40), 0},
      {"GIF", Bytes({'G', 'I', 'F', '8', '9', 'a'}, 14), ioGIF},
      {"GIF too short", Bytes({'G', 'I', 'F', '8', '9', 'a'}, 13), 0},
      {"PCX2 header", Bytes({'P', 'C', 'X', '2', 0}, 13), ioPCX},
      {"old PCX header", Bytes({'P', 'C', 'X', 0}, 5), ioPCX},
      {"BM with 14 bytes", Bytes({'B', 'M'}, 14), 0},
      {"BM with 15 bytes", Bytes({'B', 'M'}, 15), ioBMP},
      {"PCX byte 10 with 128 bytes", Bytes({10, 5}, 128), 0},
      {"PCX byte 10 with 129 bytes", Bytes({10, 5}, 129), ioPCX},
      {"PCX version 6 is not PCX", Bytes({10, 6}, 200), 0},
      {"TIFF block header", Bytes({'T', 'I', 'F', 'F', 0}, 13), ioTIFF},
      {"II", Bytes({'I', 'I', 42, 0}, 9), ioTIFF},
      {"MM", Bytes({'M', 'M', 0, 42}, 9), ioTIFF},
      {"II too short", Bytes({'I', 'I', 42, 0}, 8), 0},
      {"PNG", Bytes({137, 80, 78, 71, 13, 10, 26, 10}, 20), ioPNG},
      {"JPEG marker at 0", WithJpegMarkerAt(0), ioJPEG},
      {"JPEG marker at 50", WithJpegMarkerAt(50), ioJPEG},
      {"JPEG marker at 99", WithJpegMarkerAt(99), ioJPEG},
      {"JPEG marker at 150", WithJpegMarkerAt(150), 0},
      {"JP2 box", Bytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 135, 10}, 40), ioJP2},
      {"JP2 box damaged", Bytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 135, 11}, 40), 0},
      {"J2K markers", Bytes({255, 79, 255, 81}, 40), ioJ2K},
      {"RIFF AVI", Bytes({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'V', 'I', ' '}, 40), ioAVI},
      {"RIFF WAVE", Bytes({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, 40), 0},
      {"empty", {}, 0},
      {"noise", Bytes({}, 300), 0},
  };
  TPictureIO io;
  for (const DetectCase& c : cases) {
    TIEMemoryStream s(c.bytes);
    EXPECT_EQ(io.DetectStreamFormat(s), c.expected) << c.what;
    // Detection must not consume anything, because a load from the same stream usually follows.
    EXPECT_EQ(s.Position(), 0) << c.what;
  }
}

TEST(PictureIo, DetectionStartsAtTheStreamPositionAndKeepsIt) {
  std::vector<uint8_t> data = Bytes({'x', 'x', 'x'}, 3);
  // The first four bytes of the PNG signature are enough to be recognised; the rest here is
  // filler.
  const std::vector<uint8_t> png = Bytes({137, 80, 78, 71}, 20);
  data.insert(data.end(), png.begin(), png.end());
  TIEMemoryStream s(data);
  // The three x bytes stand for data that precedes the picture in a longer stream. Both the search
  // and the restored position have to be relative to where the caller stood, not to the start.
  s.SetPosition(3);
  TPictureIO io;
  EXPECT_EQ(io.DetectStreamFormat(s), ioPNG);
  EXPECT_EQ(s.Position(), 3);
}

TEST(PictureIo, DetectFileFormatChecksTheExtension) {
  test::TempDir dir;
  const std::vector<uint8_t> png = Bytes({137, 80, 78, 71, 13, 10, 26, 10}, 40);
  // The same PNG bytes under three names, so that any difference in the answers comes from the
  // name.
  test::WriteFileBytes(dir.File("p.bmp"), png);
  test::WriteFileBytes(dir.File("p.png"), png);
  test::WriteFileBytes(dir.File("p.none"), png);
  TPictureIO io;
  // With true, a name of another format, or of none, gives 0; with false the content alone
  // decides.
  EXPECT_EQ(io.DetectFileFormat(dir.File("p.bmp"), true), 0);
  EXPECT_EQ(io.DetectFileFormat(dir.File("p.bmp"), false), ioPNG);
  EXPECT_EQ(io.DetectFileFormat(dir.File("p.png"), true), ioPNG);
  EXPECT_EQ(io.DetectFileFormat(dir.File("p.none"), true), 0);
  // A missing file also gives 0 here, where loading one raises an open error.
  EXPECT_EQ(io.DetectFileFormat(dir.File("missing.png"), false), 0);
}

TEST(PictureIo, RegisteredFormatIsReachedThroughTheGenericPaths) {
  RegisterFakeOnce();
  test::TempDir dir;
  // The upper-case extension checks that the registered names are matched without regard to case.
  test::WriteFileBytes(dir.File("in.VFK"), FakeFile(3, 2, 150, 75, false));

  TPictureIO io;
  EventLog log;
  log.Attach(io);
  EXPECT_TRUE(io.IsKnownExtension("a.vfk2"));
  io.LoadFromFile(dir.File("in.VFK"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, kFakeType);
  EXPECT_EQ(io.Params().FileName, dir.File("in.VFK"));
  EXPECT_EQ(io.Bitmap().Width(), 3);
  EXPECT_EQ(io.Bitmap().Height(), 2);
  // Row 1, column 2 is pixel 1 * 3 + 2 = 5, and its green byte is 5 * 2 = 10.
  EXPECT_EQ(io.Bitmap().ScanLine(1)[3 * 2 + 1], 10);  // green of pixel 5
  EXPECT_EQ(io.Params().DescriptionText(), "Velmora test format (VFK)");
  // The reader reports rows 1 and 2 of 2, then the finish step reports 100.
  EXPECT_EQ(log.percents, (std::vector<int>{50, 100, 100}));
  EXPECT_EQ(log.finishes, 1);
  EXPECT_EQ(log.percentsAtFinish, 3);

  io.SaveToFile(dir.File("out.vfk"));
  ASSERT_FALSE(io.Aborting);
  // Comparing whole files covers the header, the resolution and each pixel in one step.
  EXPECT_EQ(test::ReadFileBytes(dir.File("out.vfk")), FakeFile(3, 2, 150, 75, false));

  // Found by content through the registered test.
  TIEMemoryStream stream(FakeFile(1, 1, 300, 300, false));
  // The load on the next line depends on detection having put the position back to 0.
  EXPECT_EQ(io.DetectStreamFormat(stream), kFakeType);
  io.LoadFromStream(stream);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.Bitmap().Width(), 1);
  // A read from a stream clears the name kept from the earlier file.
  EXPECT_EQ(io.Params().FileName, "");

  TIEMemoryStream written;
  io.SaveToStream(written, kFakeType);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(written.Data(), FakeFile(1, 1, 300, 300, false));
}

TEST(PictureIo, TablePathFailuresSetAborting) {
  RegisterFakeOnce();
  test::TempDir dir;
  std::vector<uint8_t> truncated = FakeFile(4, 4, 72, 72, false);
  // The full file has 5 + 8 + 1 + 48 = 62 bytes. Cutting 5 leaves 7 of the 12 bytes of the last
  // row, so the header is good and the pixel data runs out.
  truncated.resize(truncated.size() - 5);
  test::WriteFileBytes(dir.File("short.vfk"), truncated);
  TPictureIO io;
  EventLog log;
  log.Attach(io);
  io.LoadFromFile(dir.File("short.vfk"));  // the reader raises; the table path reports it
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(log.finishes, 1);

  test::WriteFileBytes(dir.File("x.unknownext"), FakeFile(1, 1, 72, 72, false));
  io.LoadFromFile(dir.File("x.unknownext"));
  EXPECT_TRUE(io.Aborting);
  io.LoadFromFile("");
  EXPECT_TRUE(io.Aborting);
  // The scheme is in upper case to check that it is still seen as a download. Names under the
  // reserved invalid domain never resolve, so no server is needed.
  io.LoadFromFile("HTTP://example.invalid/a.png");
  EXPECT_TRUE(io.Aborting);
  // Downloads, video frames and metafiles are not available: a clean failure.
  for (const char* name : {"clip.avi", "drawing.wmf", "drawing.EMF"}) {
    // All three names get the same RIFF bytes, so the two metafile names hold no metafile.
    test::WriteFileBytes(dir.File(name), Bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 64));
    // Without this the flag from the failure before would make the check pass.
    io.Aborting = false;
    io.LoadFromFile(dir.File(name));
    EXPECT_TRUE(io.Aborting) << name;
  }
  TIEMemoryStream avi(Bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 64));
  io.LoadFromStream(avi);
  EXPECT_TRUE(io.Aborting);
  // One truncated file, three bad names, three files in the loop and one stream make 1 + 3 + 3 + 1
  // = 8.
  EXPECT_EQ(log.finishes, 8);  // every failed call still ran the finish step
}

TEST(PictureIo, ReadsReplaceMissingResolutionAndTurnMasksIntoAlpha) {
  RegisterFakeOnce();
  TPictureIO io;
  // Resolutions of 1 and 0 both count as missing and are replaced by the defaults.
  TIEMemoryStream s(FakeFile(3, 1, 1, 0, true));
  io.LoadFromStreamFormat(s, kFakeType);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().DpiX(), DefaultDpiX());
  EXPECT_EQ(io.Params().DpiY(), DefaultDpiY());
  ASSERT_TRUE(io.Bitmap().HasAlphaChannel());
  TIEBitmap& alpha = io.Bitmap().AlphaChannel();
  // The mask is the red channel of pixels 0, 1 and 2, so it holds 0, 40 and 80.
  EXPECT_EQ(alpha.ScanLine(0)[0], 0);
  EXPECT_EQ(alpha.ScanLine(0)[1], 40);
  EXPECT_EQ(alpha.ScanLine(0)[2], 80);

  // The next read starts without the previous alpha plane.
  TIEMemoryStream plain(FakeFile(2, 2, 96, 96, false));
  // Uses the same component on purpose: a new one would have no old alpha plane to lose.
  io.LoadFromStreamFormat(plain, kFakeType);
  EXPECT_FALSE(io.Bitmap().HasAlphaChannel());
  EXPECT_EQ(io.Params().DpiX(), 96);
}

TEST(PictureIo, TablePathWritersGetTrueColour) {
  RegisterFakeOnce();
  test::TempDir dir;
  TPictureIO io;
  // Starts from a grey picture, because the invented writer can handle nothing but three bytes a
  // pixel.
  io.Bitmap().Allocate(2, 2, ie8Gray);
  io.Bitmap().Fill(0.5);
  io.SaveToFile(dir.File("g.vfk"));
  EXPECT_FALSE(io.Aborting);
  // The value comes from FakeWrite itself, so it shows the kind at the moment of writing.
  EXPECT_EQ(g_lastWrittenKind, ie24Bgr);
  EXPECT_EQ(io.Bitmap().PixelKind(), ie24Bgr);  // the picture stays converted
}

TEST(PictureIo, ParametersOnlyReadsLeaveThePictureAlone) {
  RegisterFakeOnce();
  test::TempDir dir;
  test::WriteFileBytes(dir.File("p.vfk"), FakeFile(5, 4, 120, 60, false));
  // The invented format's bytes under a PNG name, for the mismatch check below.
  test::WriteFileBytes(dir.File("p.png"), FakeFile(5, 4, 120, 60, false));
  TPictureIO io;
  // A 1 x 1 picture serves as a marker; its width must still be 1 after the parameters of a 5 x 4
  // file are read.
  io.Bitmap().Allocate(1, 1, ie24Bgr);
  io.ParamsFromFile(dir.File("p.vfk"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, kFakeType);
  EXPECT_EQ(io.Params().Width, 5);
  EXPECT_EQ(io.Params().DpiY(), 60);
  EXPECT_EQ(io.Bitmap().Width(), 1);

  io.ParamsFromFile(dir.File("p.png"));  // content and name disagree
  // Unlike LoadFromFile, which falls back on the content, a parameters read refuses a file whose
  // name and content disagree, and it sets the type back to 0.
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, 0);
  io.ParamsFromFile(dir.File("missing.vfk"));  // never raises
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, 0);

  TIEMemoryStream s(FakeFile(7, 3, 10, 10, false));
  s.SetPosition(0);
  io.ParamsFromStream(s);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().Width, 7);
  // The position is put back, so the same stream can go straight on to a real load.
  EXPECT_EQ(s.Position(), 0);
}

// Checks upper-case names on reading and on writing. The JPEG part compares just the type, since
// the compression may change the colours.
TEST(PictureIo, DispatchByExtensionIgnoresCase) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("up.PPM"), SmallPpm());
  TPictureIO io;
  io.LoadFromFile(dir.File("up.PPM"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioPXM);
  EXPECT_EQ(io.Bitmap().Width(), 2);
  EXPECT_EQ(io.Bitmap().ScanLine(0)[2], 255);  // red of the first pixel

  io.SaveToFile(dir.File("x.JPG"));
  ASSERT_FALSE(io.Aborting);
  io.LoadFromFile(dir.File("x.JPG"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioJPEG);
}

TEST(PictureIo, SavesWithoutAWriterSetAbortingAndCreateNothing) {
  test::TempDir dir;
  TPictureIO io;
  io.Bitmap().Allocate(4, 4, ie24Bgr);
  io.Bitmap().Fill(0);
  EventLog log;
  log.Attach(io);
  // Covers a format that can only be read, metafiles, video and an unknown name.
  for (const char* name : {"a.cur", "a.wmf", "a.emf", "a.avi", "a.unknown"}) {
    io.Aborting = false;
    io.SaveToFile(dir.File(name));
    EXPECT_TRUE(io.Aborting) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  }
  // One finish for each of the five file saves; the count is taken before the stream saves below.
  EXPECT_EQ(log.finishes, 5);
  TIEMemoryStream s;
  io.SaveToStream(s, ioCUR);
  EXPECT_TRUE(io.Aborting);
  io.SaveToStream(s, 999);
  EXPECT_TRUE(io.Aborting);
  // A refused stream save must not leave a partial header behind.
  EXPECT_EQ(s.Size(), 0);
}

TEST(PictureIo, AWriteTheDiskRefusesSetsAborting) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  test::TempDir dir;
  const std::string name = dir.File("full.ppm");
  // Each write to /dev/full fails with a full-disk error. The link gives the device a .ppm name,
  // so that the save picks a writer.
  std::filesystem::create_symlink("/dev/full", name);
  TPictureIO io;
  io.Bitmap().Allocate(2, 2, ie24Bgr);  // small enough to sit in the stream buffer
  io.Bitmap().Fill(0.5);
  EventLog log;
  log.Attach(io);
  // Whether the failure also raises is left open; what has to hold is that Aborting is set and the
  // finish step ran once. With so little data, the error may not show before the buffer is
  // flushed.
  try {
    io.SaveToFile(name);
  } catch (const EIEException&) {
  }
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(log.finishes, 1);
}

TEST(PictureIo, MissingFileRaisesTheOpenErrorAfterTheFinishStep) {
  test::TempDir dir;
  const std::string missing = dir.File("gone.ppm");
  TPictureIO io;
  EventLog log;
  log.Attach(io);
  try {
    io.LoadFromFile(missing);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(log.finishes, 1);
  // No reader ran, so the single 100 comes from the finish step, which reports it after a failure
  // as well.
  EXPECT_EQ(log.percents, std::vector<int>{100});

  // The parent folder does not exist, so creating the file fails, and that has an error type of
  // its own.
  EXPECT_THROW(io.SaveToFile(dir.File("no/folder/x.ppm")), EFCreateError);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(log.finishes, 2);
}

TEST(PictureIo, CorruptFileIsAFormatFailureNotAnOpenError) {
  test::TempDir dir;
  // The P6 signature is followed by spaces alone, so the file opens and the reader finds no size.
  test::WriteFileBytes(dir.File("bad.ppm"), Bytes({'P', '6'}, 6, ' '));
  TPictureIO io;
  bool raisedOpen = false;
  try {
    io.LoadFromFile(dir.File("bad.ppm"));
  } catch (const EFOpenError&) {
    raisedOpen = true;
  } catch (const EIEException&) {
  }
  EXPECT_FALSE(raisedOpen);
  EXPECT_TRUE(io.Aborting);
}

// A view without a window: it owns the picture the component works on and records what it is told.
class FakeView : public TIEViewLink {
 public:
  TIEBitmap image;
  int dpiX = 72, dpiY = 72, changes = 0;
  TColor background = 0;
  TIEBitmap& ViewImage() override { return image; }
  int ViewDpiX() const override { return dpiX; }
  int ViewDpiY() const override { return dpiY; }
  void SetViewDpi(int x, int y) override { dpiX = x; dpiY = y; }
  void SetViewBackground(TColor c) override { background = c; }
  // A call from a worker counts 100 and a direct one 1, so a total of 1 proves a single notice
  // from the calling thread.
  void ImageChangedFromIO(bool fromWorker) override { changes += fromWorker ? 100 : 1; }
};

TEST(PictureIo, AttachedViewGetsThePictureAndItsResolution) {
  RegisterFakeOnce();
  FakeView view;
  TPictureIO io;
  io.AttachView(&view);
  // An attached view's picture takes the place of the component's own; compared by address, since
  // a copy would not do.
  EXPECT_EQ(&io.Bitmap(), &view.image);
  io.BlackWhiteRule = ieBwOrderedDither;
  TIEMemoryStream s(FakeFile(6, 2, 200, 100, false));
  io.LoadFromStream(s);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(view.image.Width(), 6);
  // The component's black-and-white rule must reach the view's bitmap as well.
  EXPECT_EQ(view.image.BWConversion, ieBwOrderedDither);
  EXPECT_EQ(view.dpiX, 200);
  EXPECT_EQ(view.dpiY, 100);
  EXPECT_EQ(view.changes, 1);
  io.Params().SetDefaults();  // the view supplies the resolution now
  // With a view attached, resetting the record takes 200 from the view instead of the general
  // default.
  EXPECT_EQ(io.Params().DpiX(), 200);
  io.AttachView(nullptr);
  // After detaching, the component works on a bitmap of its own again.
  EXPECT_NE(&io.Bitmap(), &view.image);
}

// A background the program gives reaches the attached view; without one it is kept here.
TEST(PictureIo, BackgroundSetByTheProgramReachesTheAttachedView) {
  FakeView view;
  TPictureIO io;
  io.Background = 0x112233;  // no view yet: only the component's copy
  EXPECT_EQ(TColor(io.Background), TColor(0x112233));
  EXPECT_EQ(view.background, TColor(0));
  io.AttachView(&view);
  io.Background = 0x445566;
  EXPECT_EQ(view.background, TColor(0x445566));
  EXPECT_EQ(TColor(io.Background), TColor(0x445566));
  TPictureIO other;
  other.Background = 0x778899;
  // Both sides are the same property type. The assignment has to pass on the colour and tell the
  // view, just as giving a plain colour does.
  io.Background = other.Background;  // one component's colour given to another
  EXPECT_EQ(view.background, TColor(0x778899));
  // Keep stores the colour without telling the view, so the two values differ afterwards.
  io.Background.Keep(0x0000FF);  // a view that already shows it is not told again
  EXPECT_EQ(view.background, TColor(0x778899));
  EXPECT_EQ(TColor(io.Background), TColor(0x0000FF));
}

// A read marks the attached platform bitmap modified; a failed one does not.
TEST(PictureIo, ReadsMarkTheAttachedPlatformBitmapModified) {
  RegisterFakeOnce();
  test::TempDir dir;
  const std::string ppm = dir.File("small.ppm");
  test::WriteFileBytes(ppm, SmallPpm());
  // The readers reach the bitmap along different paths, registered, built-in and metafile, and
  // each of them has to set the modified mark.
  struct Case {
    const char* what;
    std::function<void(TPictureIO&)> read;
    bool modified;
  } cases[] = {
      {"registered format from a stream",
       [](TPictureIO& io) {
         TIEMemoryStream s(FakeFile(4, 3, 96, 96, false));
         io.LoadFromStream(s);
       },
       true},
      {"built-in format from a file", [&](TPictureIO& io) { io.LoadFromFile(ppm); }, true},
      {"built-in format from a stream",
       [](TPictureIO& io) {
         TIEMemoryStream s(SmallPpm());
         io.LoadFromStreamPXM(s);
       },
       true},
      {"metafile import",
       [&](TPictureIO& io) {
         const std::string wmf = dir.File("square.wmf");
         test::WriteFileBytes(wmf, test::MakeWmf(8, 6, 96, {{0, 0, 4, 4, 0x0000FF}}));
         io.ImportMetafile(wmf, -1, -1, true);
       },
       true},
      {"a read that fails",
       [](TPictureIO& io) {
         // The P6 signature is followed by two filler bytes, so the reader fails before it has a
         // size.
         TIEMemoryStream s(Bytes({'P', '6'}, 4));
         io.LoadFromStreamPXM(s);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so the modified mark cannot come from an earlier read.
    TIEPlatformBitmap bitmap(2, 2, TPlatformPixelFormat::pf24bit);
    TPictureIO io;
    io.AttachPlatformBitmap(&bitmap);
    c.read(io);
    // The flag must be the opposite of the expected mark, which also catches a case that fails
    // where it should have worked.
    EXPECT_EQ(io.Aborting, !c.modified) << io.AbortReason;
    EXPECT_EQ(bitmap.Modified(), c.modified);
    if (c.modified) EXPECT_EQ(bitmap.Width(), io.Params().Width);  // the read went into it
  }
}

TEST(PictureIo, StreamHeaderChecksOnRead) {
  TPictureIO io;
  io.StreamHeaders = true;
  // A PCX block must start with "PCX".
  TIEMemoryStream wrongPcx(Bytes({'T', 'I', 'F', 'F', 0, 0, 0, 0, 4, 0, 0, 0}, 16));
  io.LoadFromStreamPCX(wrongPcx);
  EXPECT_TRUE(io.Aborting);
  // A TIFF block must be "TIFF".
  TIEMemoryStream wrongTiff(Bytes({'P', 'C', 'X', '2', 0, 0, 0, 0, 4, 0, 0, 0}, 16));
  io.LoadFromStreamTIFF(wrongTiff);
  EXPECT_TRUE(io.Aborting);
}

// Saves two pictures into one stream and walks the block headers by hand. A header takes 12 bytes:
// four letters, four zeros and the length of the data. That length lets a reader stop at the end
// of its own picture.
TEST(PictureIo, StreamHeadersKeepTwoPicturesApart) {
  struct Case {
    int type;
    const char* text;
  };
  for (const Case& c : {Case{ioJPEG, "JFIF"}, Case{ioPCX, "PCX2"}, Case{ioTIFF, "TIFF"}}) {
    SCOPED_TRACE(c.text);
    const TIEFormatRow* codec = FindCodec(c.type);
    ASSERT_TRUE(codec && codec->Read && codec->Write);
    TPictureIO io;
    io.StreamHeaders = true;
    TIEMemoryStream stream;
    // The widths 5 and 9 tell the two pictures apart when they are read back.
    for (int w : {5, 9}) {
      io.Bitmap().Allocate(w, 3, ie24Bgr);
      io.Bitmap().Fill(0.1 * w);
      io.SaveToStream(stream, c.type);
      ASSERT_FALSE(io.Aborting);
    }
    const std::vector<uint8_t>& d = stream.Data();
    ASSERT_GT(d.size(), 24u);
    EXPECT_EQ(std::memcmp(d.data(), c.text, 4), 0);
    EXPECT_EQ(d[4] | d[5] | d[6] | d[7], 0);
    // The length is in bytes 8 to 11, lowest first. The cast keeps the shift by 24 from
    // overflowing a signed int.
    const uint32_t first = d[8] | (d[9] << 8) | (d[10] << 16) | (uint32_t(d[11]) << 24);
    // A wrong length must stop the test here, because the comparison on the next line would read
    // outside the data.
    ASSERT_LT(12 + first + 12, d.size());
    EXPECT_EQ(std::memcmp(d.data() + 12 + first, c.text, 4), 0);
    const uint8_t* second = d.data() + 12 + first;
    const uint32_t secondLength =
        second[8] | (second[9] << 8) | (second[10] << 16) | (uint32_t(second[11]) << 24);
    // Two headers and two lengths have to add up to the whole stream, with nothing between the
    // blocks or after them.
    EXPECT_EQ(12 + first + 12 + secondLength, d.size());

    // Parameters of the first block, position kept.
    stream.SetPosition(0);
    io.ParamsFromStream(stream);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params().Width, 5);
    EXPECT_EQ(stream.Position(), 0);

    io.LoadFromStream(stream);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Bitmap().Width(), 5);
    // The position must land exactly on the second header, even if the decoder stopped earlier or
    // read ahead; otherwise the next load fails.
    EXPECT_EQ(stream.Position(), 12 + int64_t(first));
    io.LoadFromStream(stream);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Bitmap().Width(), 9);
    EXPECT_EQ(stream.Position(), stream.Size());

    // JPEG recognises its block header even when headers are not asked for; PCX and
    // TIFF read without the flag see the header as data and fail.
    TPictureIO plain;
    stream.SetPosition(0);
    plain.LoadFromStreamFormat(stream, c.type);
    EXPECT_EQ(plain.Aborting, c.type != ioJPEG);
  }
}

TEST(PictureIo, IconsAndCursorsTakeTheirNameFromTheExtension) {
  ASSERT_NE(FindCodec(ioICO), nullptr);
  const std::vector<uint8_t> icon =
      test::ReadFileBytes(test::TestDataDir() / "ico/pillow/valid/pillow.ico");
  test::TempDir dir;
  // The same icon bytes go under three names. The content cannot settle between icon and cursor
  // here, so the extension does; a name of neither kind gives 0.
  test::WriteFileBytes(dir.File("i.ico"), icon);
  test::WriteFileBytes(dir.File("i.cur"), icon);
  test::WriteFileBytes(dir.File("i.bmp"), icon);
  TPictureIO io;
  EXPECT_EQ(io.DetectFileFormat(dir.File("i.ico"), true), ioICO);
  EXPECT_EQ(io.DetectFileFormat(dir.File("i.cur"), true), ioCUR);
  EXPECT_EQ(io.DetectFileFormat(dir.File("i.bmp"), true), 0);  // not a bitmap
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(PictureIo, AutoAdjustDpiResamplesToSquarePixels) {
  RegisterFakeOnce();
  struct Case {
    int w, h, dpiX, dpiY;
    int wantW, wantH, wantDpiX, wantDpiY;
  };
  // The side with the lower resolution is stretched until both resolutions match. For 4 x 2 at 100
  // by 50 the height becomes 2 * 100 / 50 = 4. The last case would ask for 2 * 60000 / 2 = 60000
  // rows, so it is left as it is.
  const Case cases[] = {
      {4, 2, 100, 50, 4, 4, 100, 100},  // wide: the height follows
      {2, 4, 50, 100, 4, 4, 100, 100},  // tall: the width follows
      {3, 3, 50, 100, 6, 3, 100, 100},  // square counts as tall
      {4, 2, 72, 72, 4, 2, 72, 72},     // already square
      {4, 2, 60000, 2, 4, 2, 60000, 2},  // absurd ratio: left alone
  };
  for (const Case& c : cases) {
    TPictureIO io;
    io.AutoAdjustDPI = true;
    // The mask flag is set so that an alpha channel exists, which has to be resampled together
    // with the picture.
    TIEMemoryStream s(FakeFile(c.w, c.h, c.dpiX, c.dpiY, true));
    io.LoadFromStreamFormat(s, kFakeType);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Bitmap().Width(), c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(io.Bitmap().Height(), c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(io.Params().DpiX(), c.wantDpiX);
    EXPECT_EQ(io.Params().DpiY(), c.wantDpiY);
    ASSERT_TRUE(io.Bitmap().HasAlphaChannel());
    EXPECT_EQ(io.Bitmap().AlphaChannel().Width(), c.wantW);
    EXPECT_EQ(io.Bitmap().AlphaChannel().Height(), c.wantH);
  }
  // Without the flag nothing is resampled.
  TPictureIO io;
  TIEMemoryStream s(FakeFile(4, 2, 100, 50, false));
  io.LoadFromStreamFormat(s, kFakeType);
  EXPECT_EQ(io.Bitmap().Height(), 2);
  EXPECT_EQ(io.Params().DpiY(), 50);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(PictureIo, RefreshFollowsTheGifCoders) {
  // This is a reference to hooks shared by the whole process, so the copy below is needed to put
  // the coders back.
  TIELzwHooks& hooks = DefaultLzwHooks();
  const TIELzwHooks saved = hooks;
  hooks.GifDecode = nullptr;
  hooks.GifEncode = nullptr;
  // The rows learn about the coders in the refresh, so it has to follow each change of the hooks.
  RefreshFormatTable();
  EXPECT_FALSE(FindFormatByType(ioGIF)->CanRead);
  EXPECT_FALSE(FindFormatByType(ioGIF)->CanWrite);
  TPictureIO io;
  EXPECT_FALSE(io.IsKnownExtension("a.gif"));
  // Nothing above ends the test early with a fatal assertion, so the coders are restored even when
  // a check fails.
  hooks = saved;
  RefreshFormatTable();
  EXPECT_EQ(FindFormatByType(ioGIF)->CanRead, saved.GifDecode != nullptr);
  EXPECT_EQ(FindFormatByType(ioGIF)->CanWrite, saved.GifEncode != nullptr);
}

TEST(PictureIo, RegisteredRowsAreNormalised) {
  TIEFileFormatInfo info;
  // A type number of its own, above the built-in ones, so that the test walking all rows skips it.
  info.FileType = 4712;
  info.FullName = std::string(100, 'n');
  // The list has 4 + 100 = 104 characters. It is cut to 80 and put in upper case, and the short
  // name at the front survives.
  info.Extensions = "abc;" + std::string(100, 'x');
  info.CanWrite = true;  // but no write operation: the row cannot write
  RegisterFileFormat(info);
  const TIEFileFormatInfo* row = FindFormatByType(4712);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->FullName.size(), 80u);
  EXPECT_EQ(row->Extensions.substr(0, 4), "ABC;");
  EXPECT_EQ(row->Extensions.size(), 80u);
  // The ability flags follow from the operations a row really has, not from what the caller
  // claimed.
  EXPECT_FALSE(row->CanWrite);
  EXPECT_FALSE(row->CanRead);
  EXPECT_EQ(FindFormatByExtension("abc"), row);

  TPictureIO io;
  io.Bitmap().Allocate(1, 1, ie24Bgr);
  TIEMemoryStream s;
  io.SaveToStream(s, 4712);
  EXPECT_TRUE(io.Aborting);
}

TEST(PictureIo, TrueColourOnlyWritersGetAConvertedPicture) {
  struct Case {
    int type;
    TIEPixelKind before, after;
  };
  // TGA, PXM and PCX need the grey and indexed pictures here converted to 24 bits. A 1-bit picture
  // stays as it is for TGA, and BMP and PNG keep the kinds they are given.
  const Case cases[] = {
      {ioTGA, ie8Gray, ie24Bgr},  {ioPXM, ie8Indexed, ie24Bgr}, {ioPCX, ie16Gray, ie24Bgr},
      {ioTGA, ie1Bit, ie1Bit},    {ioBMP, ie8Gray, ie8Gray},    {ioPNG, ie8Indexed, ie8Indexed},
  };
  for (const Case& c : cases) {
    const TIEFormatRow* codec = FindCodec(c.type);
    ASSERT_TRUE(codec && codec->Write) << c.type;
    TPictureIO io;
    io.Bitmap().Allocate(3, 2, c.before);
    io.Bitmap().Fill(0);
    TIEMemoryStream s;
    io.SaveToStream(s, c.type);
    EXPECT_FALSE(io.Aborting) << c.type;
    // The conversion happens in the component's own bitmap, so its kind after the save shows
    // whether one took place.
    EXPECT_EQ(io.Bitmap().PixelKind(), c.after) << "type " << c.type << " kind " << c.before;
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A picture whose name promises another format is read by what its bytes are; a file
// that no reader takes still fails as the format of its name.
TEST(PictureIo, AFileWhoseExtensionLiesIsReadByItsContent) {
  test::TempDir dir;
  struct Case {
    const char* written;  // the format it is written in
    const char* named;    // the name it is given
    int type;
  } cases[] = {{"a.png", "png-inside.jpg", ioPNG},
               {"b.jpg", "jpeg-inside.bmp", ioJPEG},
               {"c.gif", "gif-inside.tga", ioGIF},
               {"d.bmp", "bmp-inside.png", ioBMP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    TPictureIO io;
    io.Bitmap().Allocate(9, 5, ie24Bgr);
    io.Bitmap().Fill(0.25);
    io.SaveToFile(dir.File(c.written));
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    // Renaming leaves the bytes alone, so name and content now disagree.
    std::filesystem::rename(dir.File(c.written), dir.File(c.named));
    TPictureIO back;
    back.LoadFromFile(dir.File(c.named));
    ASSERT_FALSE(back.Aborting) << back.AbortReason;
    // The record has to name the format that was found, not the one the extension promised.
    EXPECT_EQ(back.Params().FileType, c.type);
    EXPECT_EQ(back.Bitmap().Width(), 9);
    EXPECT_EQ(back.Bitmap().Height(), 5);
    EXPECT_EQ(back.Params().FileName, dir.File(c.named));
  }
  // a truncated PNG named .jpg: both readers fail, the reason is the JPEG reader's
  TPictureIO io;
  io.Bitmap().Allocate(9, 5, ie24Bgr);
  io.SaveToFile(dir.File("e.png"));
  std::vector<uint8_t> bytes = test::ReadFileBytes(dir.File("e.png"));
  // A PNG starts with 8 signature bytes and a 25-byte header chunk, 33 in all. At 40 bytes the
  // content is still recognised as PNG, but there is no complete picture data.
  bytes.resize(40);
  test::WriteFileBytes(dir.File("broken.jpg"), bytes);
  TPictureIO jpegOnly;
  // Calling the JPEG reader directly gives the reason to compare with, so the test does not depend
  // on its wording.
  jpegOnly.LoadFromFileJpeg(dir.File("broken.jpg"));
  ASSERT_TRUE(jpegOnly.Aborting);
  TPictureIO back;
  back.LoadFromFile(dir.File("broken.jpg"));
  EXPECT_TRUE(back.Aborting);
  // If the reason came from the second attempt, the user would read about a PNG problem in a file
  // named .jpg.
  EXPECT_EQ(back.AbortReason, jpegOnly.AbortReason);
  // and a file that is gone still raises the open error
  EXPECT_THROW(back.LoadFromFile(dir.File("gone.jpg")), EFOpenError);
}

}  // namespace
}  // namespace velmora
