#include "imageio/pictureio.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <iterator>

#include "imageio/ie_limits.h"
#include "raster/ie_resample.h"
#include "platform/platform_bitmap.h"

namespace velmora {

namespace {

// Extension dispatch of LoadFromFile and SaveToFile; 0 means "take the table path".
struct TExtensionRoute {
  const char* Extension;  // lower case, with the dot
  int LoadType;
  int SaveType;
};

// .pix and .win are both Targa names: the Targa row lists PIX, and older tools wrote .win.
constexpr TExtensionRoute kExtensionRoutes[] = {
    {".jpg", ioJPEG, ioJPEG},   {".jpeg", ioJPEG, ioJPEG}, {".jpe", ioJPEG, ioJPEG},
    {".jp2", ioJP2, ioJP2},     {".j2k", ioJ2K, ioJ2K},    {".jpc", ioJ2K, ioJ2K},
    {".j2c", ioJ2K, ioJ2K},     {".png", ioPNG, ioPNG},    {".tif", ioTIFF, ioTIFF},
    {".tiff", ioTIFF, ioTIFF},  {".fax", ioTIFF, ioTIFF},  {".g3n", ioTIFF, ioTIFF},
    {".g3f", ioTIFF, ioTIFF},   {".pcx", ioPCX, ioPCX},    {".gif", ioGIF, ioGIF},
    {".wmf", ioWMF, 0},         {".emf", ioEMF, 0},        {".bmp", ioBMP, ioBMP},
    {".dib", ioBMP, ioBMP},     {".rle", ioBMP, ioBMP},    {".cur", ioCUR, 0},
    {".ico", ioICO, ioICO},     {".tga", ioTGA, ioTGA},    {".targa", ioTGA, ioTGA},
    {".vda", ioTGA, ioTGA},     {".icb", ioTGA, ioTGA},    {".vst", ioTGA, ioTGA},
    {".win", ioTGA, ioTGA},     {".pix", ioTGA, ioTGA},    {".pxm", ioPXM, ioPXM},
    {".ppm", ioPXM, ioPXM},     {".pgm", ioPXM, ioPXM},    {".pbm", ioPXM, ioPXM},
    {".wbmp", ioWBMP, ioWBMP},  {".avi", ioAVI, 0},        {".ps", 0, ioPS},
    {".eps", 0, ioPS},          {".pdf", 0, ioPDF},
};

// Types with their own load / save operations.
constexpr int kLoadTypes[] = {ioTIFF, ioGIF, ioJPEG, ioPCX, ioBMP, ioICO, ioCUR,
                              ioPNG,  ioTGA, ioPXM,  ioJP2, ioJ2K, ioWBMP};
constexpr int kSaveTypes[] = {ioTIFF, ioGIF, ioJPEG, ioPCX, ioBMP, ioICO, ioPNG,
                              ioTGA,  ioPXM, ioJP2,  ioJ2K, ioWBMP, ioPS, ioPDF};
// Writers that take only ie24Bgr or ie1Bit pictures; the others convert copies themselves.
constexpr int kTrueColorWriters[] = {ioJPEG, ioPCX, ioTGA, ioPXM, ioJP2, ioJ2K,
                                     ioICO,  ioWBMP, ioPS, ioPDF};

template <size_t N>
bool Contains(const int (&list)[N], int value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The name's extension with its dot, lower case; empty when there is none.
std::string ExtensionOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return LowerCase(fileName.substr(dot));
}

const TExtensionRoute* RouteOf(const std::string& fileName) {
  const std::string ext = ExtensionOf(fileName);
  for (const TExtensionRoute& route : kExtensionRoutes)
    if (ext == route.Extension) return &route;
  return nullptr;
}

const TIEFileFormatInfo* RowOfName(const std::string& fileName) {
  const std::string ext = ExtensionOf(fileName);
  return ext.size() > 1 ? FindFormatByExtension(ext.substr(1)) : nullptr;
}

// The resolution adjustment grows a side by at most this factor.
constexpr int64_t kMaxAdjustGrowth = 16;

// --- stream block headers ---

constexpr int64_t kBlockHeaderSize = 12;

struct TBlockHeader {
  char Text[5] = {0, 0, 0, 0, 0};  // up to the first zero byte
  uint32_t Length = 0;
  bool Complete = false;
};

TBlockHeader ReadBlockHeader(TIEStream& stream) {
  uint8_t raw[kBlockHeaderSize] = {};
  TBlockHeader header;
  header.Complete = stream.Read(raw, kBlockHeaderSize) == kBlockHeaderSize;
  for (int i = 0; i < 5 && raw[i] != 0; ++i) header.Text[i] = char(raw[i]);
  header.Length = uint32_t(raw[8]) | (uint32_t(raw[9]) << 8) | (uint32_t(raw[10]) << 16) |
                  (uint32_t(raw[11]) << 24);
  return header;
}

bool HeaderTextIs(const TBlockHeader& header, const char* text) {
  return std::strncmp(header.Text, text, 5) == 0;
}

const char* BlockHeaderTextFor(int fileType) {
  switch (fileType) {
    case ioJPEG: return "JFIF";
    case ioPCX: return "PCX2";
    case ioTIFF: return "TIFF";
    default: return nullptr;
  }
}

void WriteBlockHeader(TIEStream& stream, int64_t start, const char* text) {
  const int64_t end = stream.Position();
  const int64_t length = std::max<int64_t>(0, end - start - kBlockHeaderSize);
  uint8_t raw[kBlockHeaderSize] = {};
  std::memcpy(raw, text, 4);
  for (int i = 0; i < 4; ++i) raw[8 + i] = uint8_t(uint64_t(length) >> (8 * i));
  stream.SetPosition(start);
  stream.WriteBuffer(raw, kBlockHeaderSize);
  stream.SetPosition(end);
}

// --- content detection helpers ---

constexpr int64_t kDetectPrefix = 128;

struct TPrefix {
  uint8_t Bytes[kDetectPrefix] = {};
  int64_t Count = 0;  // bytes really read
  int64_t Size = 0;   // bytes from the start position to the end of the stream

  bool Starts(const char* text) const {
    const size_t n = std::strlen(text);
    return int64_t(n) <= Count && std::memcmp(Bytes, text, n) == 0;
  }
  // The first `width` bytes up to the first zero byte spell `text`.
  bool SpellsUpToZero(int width, const char* text) const {
    std::string spelled;
    for (int i = 0; i < width && i < Count && Bytes[i] != 0; ++i) spelled += char(Bytes[i]);
    return spelled == text;
  }
  bool StartsWithBytes(std::initializer_list<uint8_t> bytes) const {
    if (int64_t(bytes.size()) > Count) return false;
    return std::equal(bytes.begin(), bytes.end(), Bytes);
  }
  bool JpegMarkerNearStart() const {
    constexpr int kPositions = 100;
    for (int i = 0; i < kPositions && i + 2 < Count; ++i)
      if (Bytes[i] == 0xFF && Bytes[i + 1] == 0xD8 && Bytes[i + 2] == 0xFF) return true;
    return false;
  }
};

// Runs a content test with the stream put back where it stood.
bool RunTest(TIEFormatTest test, TIEStream& stream, int64_t start) {
  bool found = false;
  try {
    found = test(stream);
  } catch (...) {
    stream.SetPosition(start);
    throw;
  }
  stream.SetPosition(start);
  return found;
}

int DetectFromPrefix(const TPrefix& p) {
  const int64_t s = p.Size;
  if (s > 12 && p.SpellsUpToZero(5, "JFIF")) return ioJPEG;
  if (s > 13 && p.Starts("GIF")) return ioGIF;
  if (s > 12 && p.SpellsUpToZero(5, "PCX2")) return ioPCX;
  if (s > 4 && p.SpellsUpToZero(4, "PCX")) return ioPCX;
  if (s > 14 && p.Starts("BM")) return ioBMP;
  if (s > 128 && p.Count > 1 && p.Bytes[0] == 10 && p.Bytes[1] <= 5) return ioPCX;
  if (s > 12 && p.SpellsUpToZero(5, "TIFF")) return ioTIFF;
  if (s > 8 && (p.Starts("II") || p.Starts("MM"))) return ioTIFF;
  if (s > 8 && p.StartsWithBytes({137, 80, 78, 71})) return ioPNG;
  return 0;
}

int DetectLateSignatures(const TPrefix& p) {
  if (p.JpegMarkerNearStart()) return ioJPEG;
  if (p.StartsWithBytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 135, 10})) return ioJP2;
  if (p.StartsWithBytes({255, 79, 255, 81})) return ioJ2K;
  if (p.Starts("RIFF") && p.Count >= 12 && std::memcmp(p.Bytes + 8, "AVI ", 4) == 0)
    return ioAVI;
  return 0;
}

// Header tests of the codecs whose formats have no signature, in detection order.
constexpr int kCodecTestTypes[] = {ioICO, ioCUR, ioTGA, ioPXM};

}  // namespace

// --- construction and attachment ----------------------------------------------------

TPictureIO::TPictureIO() : ownImage_(std::make_unique<TIEBitmap>()), params_(nullptr) {
  image_ = ownImage_.get();
  // The owner is set only now: SetDefaults asks it about the view and bitmap members.
  params_.Owner = this;
  params_.SetDefaults();
}

TPictureIO::~TPictureIO() {
  WaitForWorkers();
  CloseVideoFile();
  CloseMultiPageDocuments();
}

void TPictureIO::AttachView(TIEViewLink* view) {
  view_ = view;
  image_ = view ? &view->ViewImage() : ownImage_.get();
}

void TPictureIO::AttachPlatformBitmap(TIEPlatformBitmap* bitmap) { platformBitmap_ = bitmap; }

bool TPictureIO::AttachedBitmapSize(int& width, int& height) const {
  if (!platformBitmap_) return false;
  width = platformBitmap_->Width();
  height = platformBitmap_->Height();
  return true;
}

bool TPictureIO::AttachedViewDpi(int& dpiX, int& dpiY) const {
  if (!view_) return false;
  dpiX = view_->ViewDpiX();
  dpiY = view_->ViewDpiY();
  return true;
}

// --- shared steps ---------------------------------------------------------------------

TIEProgressRecord TPictureIO::MakeProgress() {
  TIEProgressRecord progress;
  progress.OnProgress = &OnProgress;
  progress.Sender = this;
  progress.Aborting = &Aborting;
  progress.AbortReason = &AbortReason;
  return progress;
}

void TPictureIO::FinishWork() {
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

void TPictureIO::AdoptPlatformBitmap() {
  if (platformBitmap_) image_->AttachPlatformBitmap(platformBitmap_);
}

void TPictureIO::ApplyDefaultDpi() {
  if (params_.DpiX() < 2) params_.SetDpiX(DefaultDpiX());
  if (params_.DpiY() < 2) params_.SetDpiY(DefaultDpiY());
}

void TPictureIO::SetBackground(TColor color) {
  Background = color;
  if (view_) view_->SetViewBackground(color);
}

void TPictureIO::UpdateAfterRead() {
  if (view_) {
    view_->SetViewDpi(params_.DpiX(), params_.DpiY());
    view_->ImageChangedFromIO(InWorkerThread());
  }
}

// Makes both resolutions equal by resampling the picture (and its alpha plane).
void TPictureIO::AdjustDpi() {
  const int dx = params_.DpiX(), dy = params_.DpiY();
  if (dx == dy || dx <= 0 || dy <= 0) return;
  const int width = image_->Width(), height = image_->Height();
  if (width <= 0 || height <= 0) return;
  int64_t newWidth = width, newHeight = height;
  if (height < width)
    newHeight = std::llround(double(height) / dy * dx);
  else
    newWidth = std::llround(double(width) / dx * dy);
  newWidth = std::max<int64_t>(1, newWidth);
  newHeight = std::max<int64_t>(1, newHeight);
  // A file's resolution fields are not trusted to blow a picture up without bound.
  const bool tooLarge = newWidth > int64_t(width) * kMaxAdjustGrowth ||
                        newHeight > int64_t(height) * kMaxAdjustGrowth ||
                        !CheckedImageSize(newWidth, newHeight, 32, nullptr, nullptr);
  if (tooLarge) return;
  if (height < width)
    params_.SetDpiY(dx);
  else
    params_.SetDpiX(dy);
  StretchBitmap(*image_, *image_, int(newWidth), int(newHeight), FilteredAdjustDPI);
}

void TPictureIO::ConvertForWriter(int fileType) {
  if (!Contains(kTrueColorWriters, fileType)) return;
  const TIEPixelKind kind = image_->PixelKind();
  if (kind != ie24Bgr && kind != ie1Bit && kind != ieNoPixels) image_->ConvertTo(ie24Bgr);
}

// The reader of a type: the codec's, else a registered row's operation.
TIEFormatReader TPictureIO::ReaderOf(int fileType) {
  if (const TIECodecEntry* codec = FindCodec(fileType); codec && codec->Read) return codec->Read;
  if (const TIEFileFormatInfo* row = FindFormatByType(fileType)) return row->ReadFunction;
  return nullptr;
}

TIEFormatWriter TPictureIO::WriterOf(int fileType) {
  if (const TIECodecEntry* codec = FindCodec(fileType); codec && codec->Write)
    return codec->Write;
  if (const TIEFileFormatInfo* row = FindFormatByType(fileType)) return row->WriteFunction;
  return nullptr;
}

// Runs a reader over the stream and applies what every load does afterwards. Returns
// false when the reader failed (Aborting set). Reader exceptions propagate.
bool TPictureIO::RunReader(TIEFormatReader reader, TIEStream& stream, int fileType,
                           int64_t dataSize) {
  image_->RemoveAlphaChannel();
  image_->BWConversion = BlackWhiteRule;
  if (fileType == ioPNG) params_.PngBackground = TColorToBgr(Background);
  TIEReadContext context;
  context.DataSize = dataSize;
  context.NativePixelFormat = NativePixelFormat;
  TIEProgressRecord progress = MakeProgress();
  reader(stream, *image_, params_, progress, context);
  ApplyDefaultDpi();
  if (Aborting) return false;
  if (context.Mask) image_->AlphaChannel().MaskToAlpha(context.Mask.get());
  if (AutoAdjustDPI) AdjustDpi();
  if (fileType == ioPNG) SetBackground(BgrToTColor(params_.PngBackground));
  if (fileType == ioGIF)
    SetBackground(BgrToTColor(params_.GifTransparent ? params_.GifTransparentColor
                                                     : params_.GifBackground));
  return true;
}

// Steps over the block header a stream may hold before JPEG, PCX or TIFF data. False
// when the header is required and wrong. `dataSize` becomes the block length and
// `endAfter` where the stream must stand afterwards (-1: wherever the reader left it).
bool TPictureIO::EnterStreamBlock(TIEStream& stream, int fileType, int64_t* dataSize,
                                  int64_t* endAfter) {
  *endAfter = -1;
  const bool checked = fileType == ioJPEG || ((fileType == ioPCX || fileType == ioTIFF) && StreamHeaders);
  if (!checked) return true;
  const int64_t start = stream.Position();
  const TBlockHeader header = ReadBlockHeader(stream);
  const int64_t rest = std::max<int64_t>(0, *dataSize - kBlockHeaderSize);
  const int64_t length = std::min<int64_t>(header.Length, rest);  // never past the end
  auto enterBlock = [&] {
    *dataSize = length;
    *endAfter = start + kBlockHeaderSize + length;
  };
  if (fileType == ioJPEG) {
    if (header.Complete && HeaderTextIs(header, "JFIF"))
      enterBlock();
    else
      stream.SetPosition(start);  // plain JPEG data
    return true;
  }
  if (fileType == ioPCX) {
    if (std::strncmp(header.Text, "PCX", 3) != 0) return false;
    if (header.Complete && HeaderTextIs(header, "PCX2")) {
      enterBlock();
    } else {  // older four-byte header; the rest of the stream is the picture
      stream.SetPosition(start + 4);
      *dataSize = std::max<int64_t>(0, *dataSize - 4);
    }
    return true;
  }
  if (!header.Complete || !HeaderTextIs(header, "TIFF")) return false;
  enterBlock();
  return true;
}

// Reads the type from the stream standing at its data; the stream block header rules
// apply when `streamRules` is set (stream loads, not file loads).
void TPictureIO::ReadTyped(TIEStream& stream, int fileType, bool streamRules) {
  TIEFormatReader reader = ReaderOf(fileType);
  if (!reader) {
    Aborting = true;
    return;
  }
  int64_t dataSize = std::max<int64_t>(0, stream.Size() - stream.Position());
  int64_t endAfter = -1;
  if (streamRules && !EnterStreamBlock(stream, fileType, &dataSize, &endAfter)) {
    Aborting = true;
    return;
  }
  RunReader(reader, stream, fileType, dataSize);
  if (endAfter >= 0) stream.SetPosition(endAfter);
}

void TPictureIO::WriteTyped(TIEStream& stream, int fileType, bool streamRules) {
  TIEFormatWriter writer = WriterOf(fileType);
  if (!writer) {
    Aborting = true;
    return;
  }
  ConvertForWriter(fileType);
  const char* headerText = streamRules && StreamHeaders ? BlockHeaderTextFor(fileType) : nullptr;
  const int64_t start = stream.Position();
  if (headerText) {
    const uint8_t placeholder[kBlockHeaderSize] = {};
    stream.WriteBuffer(placeholder, kBlockHeaderSize);
  }
  TIEProgressRecord progress = MakeProgress();
  writer(stream, *image_, params_, progress);
  // PCX keeps a failed block unmarked; JPEG and TIFF always close theirs.
  if (headerText && !(fileType == ioPCX && Aborting)) WriteBlockHeader(stream, start, headerText);
}

// --- per-format paths -----------------------------------------------------------------

void TPictureIO::LoadFileByType(const std::string& fileName, int fileType) {
  if (RunOnWorker([this, fileName, fileType] { LoadFileByType(fileName, fileType); })) return;
  Aborting = true;
  AdoptPlatformBitmap();
  params_.ResetForRead();
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
    Aborting = false;
    ReadTyped(stream, fileType, false);
  } catch (...) {
    Aborting = true;
    ApplyDefaultDpi();
    FinishWork();
    throw;
  }
  if (!Aborting) {
    params_.FileName = fileName;
    params_.FileType = fileType;
    UpdateAfterRead();
  }
  FinishWork();
}

void TPictureIO::LoadStreamByType(TIEStream& stream, int fileType) {
  if (RunOnWorker([this, &stream, fileType] { LoadStreamByType(stream, fileType); })) return;
  Aborting = false;
  AdoptPlatformBitmap();
  params_.ResetForRead();
  params_.FileName.clear();
  try {
    ReadTyped(stream, fileType, true);
  } catch (...) {
    Aborting = true;
    ApplyDefaultDpi();
    FinishWork();
    throw;
  }
  if (!Aborting) {
    params_.FileType = fileType;
    UpdateAfterRead();
  }
  FinishWork();
}

void TPictureIO::SaveFileByType(const std::string& fileName, int fileType) {
  if (RunOnWorker([this, fileName, fileType] { SaveFileByType(fileName, fileType); })) return;
  if (!WriterOf(fileType)) {
    Aborting = true;
    FinishWork();
    return;
  }
  Aborting = true;
  AdoptPlatformBitmap();
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Create);
    Aborting = false;
    WriteTyped(stream, fileType, false);
    if (!stream.Flush()) Aborting = true;  // buffered bytes the disk refused
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::SaveStreamByType(TIEStream& stream, int fileType) {
  if (RunOnWorker([this, &stream, fileType] { SaveStreamByType(stream, fileType); })) return;
  Aborting = false;
  AdoptPlatformBitmap();
  try {
    WriteTyped(stream, fileType, true);
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  FinishWork();
}

// The table path of LoadFromFile for extensions without their own operation.
void TPictureIO::LoadFileByRow(const std::string& fileName, const TIEFileFormatInfo* row) {
  Aborting = false;
  AdoptPlatformBitmap();
  params_.FileName.clear();
  params_.FileType = 0;
  params_.ResetForRead();
  if (!row || !row->ReadFunction) {
    Aborting = true;
    FinishWork();
    return;
  }
  std::unique_ptr<TIEFileStream> stream;
  try {
    stream = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Read);
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  params_.FileName = fileName;
  params_.FileType = row->FileType;
  try {
    RunReader(row->ReadFunction, *stream, row->FileType, stream->Size());
  } catch (...) {
    Aborting = true;  // registered operations report failure through the flag
  }
  ApplyDefaultDpi();
  if (!Aborting) UpdateAfterRead();
  FinishWork();
}

void TPictureIO::SaveFileByRow(const std::string& fileName, const TIEFileFormatInfo* row) {
  if (!row || !row->WriteFunction) {
    Aborting = true;
    FinishWork();
    return;
  }
  Aborting = false;
  AdoptPlatformBitmap();
  const TIEPixelKind kind = image_->PixelKind();
  if (kind != ie24Bgr && kind != ie1Bit && kind != ieNoPixels) image_->ConvertTo(ie24Bgr);
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Create);
    params_.FileName = fileName;
    params_.FileType = row->FileType;
    TIEProgressRecord progress = MakeProgress();
    row->WriteFunction(stream, *image_, params_, progress);
    if (!stream.Flush()) Aborting = true;
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::Unavailable() {
  Aborting = true;
  FinishWork();
}

// --- generic entry points -------------------------------------------------------------

void TPictureIO::LoadFromFile(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { LoadFromFile(fileName); })) return;
  if (fileName.empty()) return Unavailable();
  if (LowerCase(fileName.substr(0, 7)) == "http://") return LoadFromUrl(fileName);
  if (const TExtensionRoute* route = RouteOf(fileName); route && route->LoadType) {
    const int type = route->LoadType;
    if (type == ioWMF || type == ioEMF) return ImportMetafile(fileName, -1, -1, true);
    if (type == ioAVI) {
      OpenVideo(fileName);
      ReadVideoFrame(0);
      CloseVideoFile();
      if (!Aborting) {
        params_.FileName = fileName;
        params_.FileType = ioAVI;
      }
      return FinishWork();
    }
    return LoadFileByType(fileName, type);
  }
  LoadFileByRow(fileName, RowOfName(fileName));
}

void TPictureIO::LoadFromFileFormat(const std::string& fileName, int fileType) {
  if (RunOnWorker([this, fileName, fileType] { LoadFromFileFormat(fileName, fileType); })) return;
  if (Contains(kLoadTypes, fileType)) return LoadFileByType(fileName, fileType);
  if (fileType == ioWMF || fileType == ioEMF) return ImportMetafile(fileName, -1, -1, true);
  LoadFileByRow(fileName, FindFormatByType(fileType));
}

void TPictureIO::LoadFromStream(TIEStream& stream) {
  if (RunOnWorker([this, &stream] { LoadFromStream(stream); })) return;
  const int type = DetectStreamFormat(stream);
  // A wireless bitmap has no signature, so a stream is never read as one here.
  LoadFromStreamFormat(stream, type == ioWBMP ? 0 : type);
}

void TPictureIO::LoadFromStreamFormat(TIEStream& stream, int fileType) {
  if (RunOnWorker([this, &stream, fileType] { LoadFromStreamFormat(stream, fileType); })) return;
  if (Contains(kLoadTypes, fileType)) return LoadStreamByType(stream, fileType);
  if (fileType == ioWMF || fileType == ioEMF) return Unavailable();  // not from a stream
  // The table path.
  Aborting = false;
  AdoptPlatformBitmap();
  params_.FileName.clear();
  params_.FileType = 0;
  params_.ResetForRead();
  const TIEFileFormatInfo* row = FindFormatByType(fileType);
  if (!row || !row->ReadFunction) return Unavailable();
  params_.FileType = fileType;
  try {
    RunReader(row->ReadFunction, stream, fileType,
              std::max<int64_t>(0, stream.Size() - stream.Position()));
  } catch (...) {
    Aborting = true;
  }
  ApplyDefaultDpi();
  if (!Aborting) UpdateAfterRead();
  FinishWork();
}

void TPictureIO::SaveToFile(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { SaveToFile(fileName); })) return;
  if (fileName.empty()) return;
  if (const TExtensionRoute* route = RouteOf(fileName); route && route->SaveType)
    return SaveFileByType(fileName, route->SaveType);
  SaveFileByRow(fileName, RowOfName(fileName));
}

void TPictureIO::SaveToStream(TIEStream& stream, int fileType) {
  if (RunOnWorker([this, &stream, fileType] { SaveToStream(stream, fileType); })) return;
  if (Contains(kSaveTypes, fileType)) return SaveStreamByType(stream, fileType);
  const TIEFileFormatInfo* row = FindFormatByType(fileType);
  if (!row || !row->WriteFunction) return Unavailable();
  Aborting = false;
  AdoptPlatformBitmap();
  const TIEPixelKind kind = image_->PixelKind();
  if (kind != ie24Bgr && kind != ie1Bit && kind != ieNoPixels) image_->ConvertTo(ie24Bgr);
  try {
    TIEProgressRecord progress = MakeProgress();
    row->WriteFunction(stream, *image_, params_, progress);
  } catch (...) {
    Aborting = true;
    FinishWork();
    throw;
  }
  FinishWork();
}

// --- parameters-only reads ------------------------------------------------------------

bool TPictureIO::ReadParamsOnly(TIEStream& stream, int fileType, bool streamRules) {
  TIEFormatReader reader = ReaderOf(fileType);
  if (!reader) return false;
  TIEReadContext context;
  context.ParamsOnly = true;
  context.DataSize = std::max<int64_t>(0, stream.Size() - stream.Position());
  context.NativePixelFormat = NativePixelFormat;
  int64_t endAfter = -1;
  if (streamRules && !EnterStreamBlock(stream, fileType, &context.DataSize, &endAfter))
    return false;
  TIEProgressRecord progress = MakeProgress();
  try {
    reader(stream, *image_, params_, progress, context);
  } catch (...) {
    return false;
  }
  ApplyDefaultDpi();
  return !Aborting;
}

void TPictureIO::ParamsFromFileFormat(const std::string& fileName, int fileType) {
  if (RunOnWorker([this, fileName, fileType] { ParamsFromFileFormat(fileName, fileType); })) return;
  params_.FileType = fileType;
  params_.ResetForRead();
  Aborting = true;
  std::unique_ptr<TIEFileStream> stream;
  try {
    stream = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Read);
  } catch (const EIEException&) {
    params_.FileType = 0;
    params_.FileName = fileName;
    FinishWork();
    return;
  }
  Aborting = false;
  if (!ReadParamsOnly(*stream, fileType, false)) {
    Aborting = true;
    params_.FileType = 0;
  }
  params_.FileName = fileName;
  FinishWork();
}

void TPictureIO::ParamsFromFile(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { ParamsFromFile(fileName); })) return;
  ParamsFromFileFormat(fileName, DetectFileFormat(fileName, true));
}

void TPictureIO::ParamsFromStreamFormat(TIEStream& stream, int fileType) {
  params_.FileType = fileType;
  params_.ResetForRead();
  Aborting = false;
  const int64_t start = stream.Position();
  if (!ReadParamsOnly(stream, fileType, true)) {
    Aborting = true;
    params_.FileType = 0;
  }
  stream.SetPosition(start);
  params_.FileName.clear();
  FinishWork();
}

void TPictureIO::ParamsFromStream(TIEStream& stream) {
  ParamsFromStreamFormat(stream, DetectStreamFormat(stream));
}

// --- detection ------------------------------------------------------------------------

int TPictureIO::DetectStreamFormat(TIEStream& stream) {
  const int64_t start = stream.Position();
  int found = 0;
  try {
    for (const TIEFileFormatInfo& row : FileFormats()) {
      if (row.TryFunction && RunTest(row.TryFunction, stream, start)) {
        found = row.FileType;
        break;
      }
    }
    if (!found) {
      TPrefix prefix;
      prefix.Size = std::max<int64_t>(0, stream.Size() - start);
      prefix.Count = stream.Read(prefix.Bytes, kDetectPrefix);
      stream.SetPosition(start);
      found = DetectFromPrefix(prefix);
      for (int type : kCodecTestTypes) {
        if (found) break;
        const TIECodecEntry* codec = FindCodec(type);
        if (codec && codec->Test && RunTest(codec->Test, stream, start)) found = type;
      }
      if (!found) found = DetectLateSignatures(prefix);
    }
  } catch (...) {
    found = 0;  // a test that ran off a short stream: nothing found
  }
  stream.SetPosition(start);
  return found;
}

int TPictureIO::DetectFileFormat(const std::string& fileName, bool checkExtension) {
  int found = 0;
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
    found = DetectStreamFormat(stream);
  } catch (const EIEException&) {
    return 0;
  }
  if (!checkExtension || found == 0) return found;
  const TIEFileFormatInfo* row = RowOfName(fileName);
  if (!row) return 0;
  // Icons and cursors share one header layout: the name tells which of the two it is.
  const bool iconFamily = found == ioICO || found == ioCUR;
  if (iconFamily && (row->FileType == ioICO || row->FileType == ioCUR)) return row->FileType;
  return row->FileType == found ? found : 0;
}

bool TPictureIO::IsKnownExtension(const std::string& fileName) const {
  const TIEFileFormatInfo* row = RowOfName(fileName);
  return row && (row->CanRead || row->ReadFunction);
}

// --- per-format operations ------------------------------------------------------------

#define VELMORA_FORMAT_OPS(Name, Type)                                                   \
  void TPictureIO::LoadFromFile##Name(const std::string& f) { LoadFileByType(f, Type); } \
  void TPictureIO::LoadFromStream##Name(TIEStream& s) { LoadStreamByType(s, Type); }     \
  void TPictureIO::SaveToFile##Name(const std::string& f) { SaveFileByType(f, Type); }   \
  void TPictureIO::SaveToStream##Name(TIEStream& s) { SaveStreamByType(s, Type); }

VELMORA_FORMAT_OPS(TIFF, ioTIFF)
VELMORA_FORMAT_OPS(GIF, ioGIF)
VELMORA_FORMAT_OPS(Jpeg, ioJPEG)
VELMORA_FORMAT_OPS(PCX, ioPCX)
VELMORA_FORMAT_OPS(BMP, ioBMP)
VELMORA_FORMAT_OPS(ICO, ioICO)
VELMORA_FORMAT_OPS(PNG, ioPNG)
VELMORA_FORMAT_OPS(TGA, ioTGA)
VELMORA_FORMAT_OPS(PXM, ioPXM)
VELMORA_FORMAT_OPS(J2K, ioJ2K)
VELMORA_FORMAT_OPS(JP2, ioJP2)
VELMORA_FORMAT_OPS(WBMP, ioWBMP)
#undef VELMORA_FORMAT_OPS

void TPictureIO::LoadFromFileCUR(const std::string& f) { LoadFileByType(f, ioCUR); }
void TPictureIO::LoadFromStreamCUR(TIEStream& s) { LoadStreamByType(s, ioCUR); }
void TPictureIO::SaveToFilePS(const std::string& f) { SaveFileByType(f, ioPS); }
void TPictureIO::SaveToStreamPS(TIEStream& s) { SaveStreamByType(s, ioPS); }
void TPictureIO::SaveToFilePDF(const std::string& f) { SaveFileByType(f, ioPDF); }
void TPictureIO::SaveToStreamPDF(TIEStream& s) { SaveStreamByType(s, ioPDF); }

}  // namespace velmora
