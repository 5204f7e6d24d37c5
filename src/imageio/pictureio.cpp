/*
 * Loads, saves and identifies pictures by looking up a format row and calling the row's reader,
 * writer or content tests. The generic entry points pick the row from a name, a type number or the
 * content, then take either the per-format path (built-in codecs) or the by-row path (registered
 * formats). Both paths work on the same image_ and params_ and report through Aborting and
 * AbortReason, which BeginOperation clears and Fail sets. FinishWork ends an operation whether it
 * succeeded or not, so handlers must look at Aborting. Public operations first offer themselves to
 * RunOnWorker and return at once when it takes the job.
 */
#include "imageio/pictureio.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <exception>
#include <iterator>

#include "imageio/ie_limits.h"
#include "raster/ie_resample.h"
#include "platform/platform_bitmap.h"

namespace velmora {

namespace {

std::string LowerCase(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // can be.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The built-in codec row of a type that has a reader (writer), else null: the per-format
// path. Registered rows and built-in rows without one take the generic path.
const TIEFormatRow* BuiltinReader(const TIEFormatRow* row) {
  return row && !row->Registered && row->Kind == ieCodec && row->Read ? row : nullptr;
}
const TIEFormatRow* BuiltinWriter(const TIEFormatRow* row) {
  // Kind is not checked here, unlike in BuiltinReader, so a built-in row of another kind that has
  // a writer also takes the per-format path.
  return row && !row->Registered && row->Write ? row : nullptr;
}

// Accepts null, so the error messages can be built before it is known whether a row was found.
std::string FormatNameOf(const TIEFormatRow* row) { return row ? row->Description : "this format"; }

// The resolution adjustment grows a side by at most this factor.
constexpr int64_t kMaxAdjustGrowth = 16;

// --- stream block headers ---

constexpr int64_t kBlockHeaderSize = 12;

// The first twelve bytes of a stream block: text from byte 0 and the data length in bytes 8 to 11.
// Text has no terminator when all five bytes are non-zero, so compare it only with a bounded
// function.
struct TBlockHeader {
  char Text[5] = {0, 0, 0, 0, 0};  // up to the first zero byte
  uint32_t Length = 0;
  bool Complete = false;
};

// Bytes that a short read does not fill stay zero, and Complete tells the caller not to rely on
// them. The length is little-endian whatever the machine: 10 27 00 00 (hex) gives 0x2710, which is
// 10000.
TBlockHeader ReadBlockHeader(TIEStream& stream) {
  uint8_t raw[kBlockHeaderSize] = {};
  TBlockHeader header;
  header.Complete = stream.Read(raw, kBlockHeaderSize) == kBlockHeaderSize;
  for (int i = 0; i < 5 && raw[i] != 0; ++i) header.Text[i] = char(raw[i]);
  header.Length = uint32_t(raw[8]) | (uint32_t(raw[9]) << 8) | (uint32_t(raw[10]) << 16) |
                  (uint32_t(raw[11]) << 24);
  return header;
}

// Comparing five characters takes in the terminator of a four-character text, so a header whose
// text runs on to a fifth character does not match.
bool HeaderTextIs(const TBlockHeader& header, const char* text) {
  return std::strncmp(header.Text, text, 5) == 0;
}

// Fills in the header reserved at `start` once the data is written and its length is known, then
// returns to the end so that later writes follow the data. With start 100 and end 612 the length
// is 612 - 100 - 12 = 500. The stream must be able to seek, and `text` must have four readable
// bytes, a terminator included.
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

// Runs a content test with the stream put back where it stood.
bool RunTest(TIEFormatTest test, TIEStream& stream, int64_t start) {
  // The position is restored on both ways out, because the next test in the detection order must
  // see the same first bytes.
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

struct TDetectEntry {
  int Step;
  TIEFormatTest Test;
  int FileType;
};

// Every row's content tests in the detection order; rows keep table order within a step.
std::vector<TDetectEntry> DetectionOrder() {
  std::vector<TDetectEntry> order;
  for (const TIEFormatRow* row : FormatRows())
    for (const TIEDetectStep& step : row->Detect) order.push_back({step.Step, step.Test, row->FileType});
  // The sort has to be stable: when two formats test in the same step, the row listed first in the
  // table is asked first, and the first match wins.
  std::stable_sort(order.begin(), order.end(),
                   [](const TDetectEntry& a, const TDetectEntry& b) { return a.Step < b.Step; });
  return order;
}

}  // namespace

// --- construction and attachment ----------------------------------------------------

TPictureIO::TPictureIO() : ownImage_(std::make_unique<TIEBitmap>()), params_(nullptr) {
  // image_ never owns what it points to. It is either this private bitmap, which lives as long as
  // the object, or the bitmap of an attached view.
  image_ = ownImage_.get();
  // The owner is set only now: SetDefaults asks it about the view and bitmap members.
  params_.Owner = this;
  params_.SetDefaults();
}

// Workers come first: their jobs hold a pointer to this object, and may still be using what the
// next two calls close.
TPictureIO::~TPictureIO() {
  WaitForWorkers();
  CloseVideo();
  CloseMultiPageDocuments();
}

// Passing null detaches the view and goes back to the private bitmap. No pixels are copied either
// way, so the current picture changes with the attachment. The view is held by plain pointer and
// must be detached before it is destroyed.
void TPictureIO::AttachView(TIEViewLink* view) {
  view_ = view;
  image_ = view ? &view->ViewImage() : ownImage_.get();
}

// Only the pointer is kept here; the image takes the bitmap up in AdoptPlatformBitmap when the
// next load or save starts.
void TPictureIO::AttachPlatformBitmap(TIEPlatformBitmap* bitmap) { platformBitmap_ = bitmap; }

// Leaves width and height untouched when it returns false.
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
  // The record points at this object's own members, so a codec that sets the abort flag or reason
  // through it is seen by the checks after the call. It must not outlive this object.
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

// A resolution of 0 or 1 counts as not given. The axes are treated separately, so 1 x 300 keeps
// its 300 and takes only the horizontal default.
void TPictureIO::ApplyDefaultDpi() {
  if (params_.DpiX() < 2) params_.SetDpiX(DefaultDpiX());
  if (params_.DpiY() < 2) params_.SetDpiY(DefaultDpiY());
}

// Assigning a colour is more than a store: an attached view gets the new colour at once. Write
// through this operator, not to value_, or the two drift apart.
TPictureIO::TBackground& TPictureIO::TBackground::operator=(TColor color) {
  value_ = color;
  if (owner_.view_) owner_.view_->SetViewBackground(color);
  return *this;
}

void TPictureIO::SetBackground(TColor color) { Background = color; }

// Called only after a successful read. The view gets the resolution before the change notice, so
// it already has the new values when it reacts, and it is told whether the notice comes from a
// worker thread.
void TPictureIO::UpdateAfterRead() {
  if (view_) {
    view_->SetViewDpi(params_.DpiX(), params_.DpiY());
    view_->ImageChangedFromIO(InWorkerThread());
  }
  if (platformBitmap_) platformBitmap_->SetModified(true);
}

// Makes both resolutions equal by resampling the picture (and its alpha plane).
void TPictureIO::AdjustDpi() {
  const int dx = params_.DpiX(), dy = params_.DpiY();
  // A missing or negative resolution would divide by zero or give a negative size. RunReader
  // applies the default resolutions first, so this mostly ends the case of equal values.
  if (dx == dy || dx <= 0 || dy <= 0) return;
  const int width = image_->Width(), height = image_->Height();
  if (width <= 0 || height <= 0) return;
  // Only the shorter side changes, and it may grow or shrink. A 1000 x 500 picture at 200 x 100
  // dpi gets the height 500 / 100 * 200 = 1000 and becomes 200 x 200 dpi. A 500 x 1000 picture at
  // the same resolution gets the width 500 / 200 * 100 = 250 and becomes 100 x 100 dpi.
  int64_t newWidth = width, newHeight = height;
  if (height < width)
    newHeight = std::llround(double(height) / dy * dx);
  else
    newWidth = std::llround(double(width) / dx * dy);
  // Rounding can reach zero: a width of 1 at 400 x 100 dpi gives 0.25.
  newWidth = std::max<int64_t>(1, newWidth);
  newHeight = std::max<int64_t>(1, newHeight);
  // A file's resolution fields are not trusted to blow a picture up without bound.
  const bool tooLarge = newWidth > int64_t(width) * kMaxAdjustGrowth ||
                        newHeight > int64_t(height) * kMaxAdjustGrowth ||
                        !CheckedImageSize(newWidth, newHeight, 32, nullptr, nullptr);
  // Nothing has been changed yet at this point, so a refused adjustment leaves pixels and
  // resolution fields in agreement.
  if (tooLarge) return;
  if (height < width)
    params_.SetDpiY(dx);
  else
    params_.SetDpiX(dy);
  StretchBitmap(*image_, *image_, int(newWidth), int(newHeight), FilteredAdjustDPI);
}

// Rethrows the exception to find its type. The pointer must not be null, which holds when it comes
// from std::current_exception() inside a catch block.
std::string TPictureIO::ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected failure";
  }
}

// Wipes the outcome of the operation before. Operations nest, for instance when LoadFromFile calls
// LoadFileByType, so a caller that needs an earlier failure reason must save it before starting
// the next one.
void TPictureIO::BeginOperation() {
  Aborting = false;
  AbortReason.clear();
}

// The first reason wins. When a codec has already given its cause and an exception follows, the
// more general text does not replace it.
void TPictureIO::Fail(const std::string& reason) {
  Aborting = true;
  if (AbortReason.empty()) AbortReason = reason;
}

// Ends an operation that cannot start. Nothing is thrown: the caller learns of it from the flag,
// and the finish event still comes.
void TPictureIO::Unavailable(const std::string& reason) {
  Fail(reason);
  FinishWork();
}

// Converts the picture in place, so after such a save the image in memory stays 24-bit. Bilevel
// pictures and images without pixels pass unchanged.
void TPictureIO::ConvertForWriter(const TIEFormatRow& row) {
  if (row.WriterInput != ieTrueColourOrBilevel) return;
  const TIEPixelKind kind = image_->PixelKind();
  if (kind != ie24Bgr && kind != ie1Bit && kind != ieNoPixels) image_->ConvertTo(ie24Bgr);
}

// Runs a reader over the stream and applies what every load does afterwards. Returns
// false when the reader failed (Aborting set). Reader exceptions propagate.
bool TPictureIO::RunReader(const TIEFormatRow& row, TIEStream& stream, int64_t dataSize) {
  // The alpha plane of the previous picture must go first, or it would remain beside a new picture
  // that brings none.
  image_->RemoveAlphaChannel();
  image_->BWConversion = BlackWhiteRule;
  if (row.Background && row.Background->BeforeRead)
    row.Background->BeforeRead(params_, TColorToBgr(Background));
  TIEReadContext context;
  context.DataSize = dataSize;
  context.NativePixelFormat = NativePixelFormat;
  TIEProgressRecord progress = MakeProgress();
  row.Read(stream, *image_, params_, progress, context);
  // Comes before the abort check, so a reader that gives up still leaves usable resolutions, and
  // before AdjustDpi, which does nothing when one is missing.
  ApplyDefaultDpi();
  if (Aborting) return false;
  // The mask must become alpha before AdjustDpi runs, so that the alpha plane is resampled
  // together with the pixels.
  if (context.Mask) image_->AlphaChannel().MaskToAlpha(context.Mask.get());
  if (AutoAdjustDPI) AdjustDpi();
  if (row.Background) SetBackground(BgrToTColor(row.Background->AfterRead(params_)));
  return true;
}

// Steps over the block header a stream may hold before the format's data. False when the
// header is required and wrong. `dataSize` becomes the block length and `endAfter` where
// the stream must stand afterwards (-1: wherever the reader left it).
bool TPictureIO::EnterStreamBlock(TIEStream& stream, const TIEFormatRow& row, int64_t* dataSize,
                                  int64_t* endAfter) {
  *endAfter = -1;
  const TIEBlockHeaderRule* rule = row.BlockHeader;
  // Optional headers are looked for even with StreamHeaders off, since a stream without one is put
  // back and read as plain data. The other kinds count only when StreamHeaders is on.
  if (!rule || (rule->Read != ieBlockOptional && !StreamHeaders)) return true;
  const int64_t start = stream.Position();
  const TBlockHeader header = ReadBlockHeader(stream);
  // The length in the header is limited to what the stream holds. With 500 bytes left and a header
  // that claims 1000, the rest is 500 - 12 = 488, and both dataSize and endAfter use 488.
  const int64_t rest = std::max<int64_t>(0, *dataSize - kBlockHeaderSize);
  const int64_t length = std::min<int64_t>(header.Length, rest);  // never past the end
  auto enterBlock = [&] {
    *dataSize = length;
    *endAfter = start + kBlockHeaderSize + length;
  };
  switch (rule->Read) {
    case ieBlockOptional:
      if (header.Complete && HeaderTextIs(header, rule->Text))
        enterBlock();
      else
        stream.SetPosition(start);  // the data without a header
      return true;
    case ieBlockPcx:
      // Three outcomes: text that does not begin with PCX fails, a complete header with the full
      // rule text is entered as a block, and any other text beginning with PCX is taken as the
      // short header.
      if (std::strncmp(header.Text, "PCX", 3) != 0) {
        Fail("the stream holds no \"PCX\" block header");
        return false;
      }
      if (header.Complete && HeaderTextIs(header, rule->Text)) {
        enterBlock();
      } else {  // older four-byte header; the rest of the stream is the picture
        // Such a header carries no usable length, so endAfter stays -1 and the stream is left
        // wherever the reader stops.
        stream.SetPosition(start + 4);
        *dataSize = std::max<int64_t>(0, *dataSize - 4);
      }
      return true;
    case ieBlockRequired:
      if (!header.Complete || !HeaderTextIs(header, rule->Text)) {
        Fail(std::string("the stream holds no \"") + rule->Text + "\" block header");
        return false;
      }
      enterBlock();
      return true;
  }
  return true;
}

// Reads the type from the stream standing at its data; the stream block header rules
// apply when `streamRules` is set (stream loads, not file loads).
void TPictureIO::ReadTyped(TIEStream& stream, int fileType, bool streamRules) {
  const TIEFormatRow* row = FindFormatRow(fileType);
  if (!row || !row->Read) return Fail("no reader for " + FormatNameOf(row));
  int64_t dataSize = std::max<int64_t>(0, stream.Size() - stream.Position());
  int64_t endAfter = -1;
  if (streamRules && !EnterStreamBlock(stream, *row, &dataSize, &endAfter)) return;
  // The result is not needed because callers look at Aborting. A reader that fails through the
  // flag still has the stream moved to the end of its block, so a following block can be read; an
  // exception skips that step.
  RunReader(*row, stream, dataSize);
  if (endAfter >= 0) stream.SetPosition(endAfter);
}

void TPictureIO::WriteTyped(TIEStream& stream, int fileType, bool streamRules) {
  const TIEFormatRow* row = FindFormatRow(fileType);
  if (!row || !row->Write) return Fail("no writer for " + FormatNameOf(row));
  ConvertForWriter(*row);
  // Only stream saves with StreamHeaders on get a block header, and only for rows that define one.
  const TIEBlockHeaderRule* block = streamRules && StreamHeaders ? row->BlockHeader : nullptr;
  const int64_t start = stream.Position();
  if (block) {
    // The length is unknown until the writer is done, so twelve zero bytes hold the place that
    // WriteBlockHeader fills in later. The writer therefore starts at start + 12.
    const uint8_t placeholder[kBlockHeaderSize] = {};
    stream.WriteBuffer(placeholder, kBlockHeaderSize);
  }
  TIEProgressRecord progress = MakeProgress();
  row->Write(stream, *image_, params_, progress);
  // After a failed write the header is filled in only if the row asks for it with
  // MarkFailedWrites; otherwise the zero bytes stay, and they match no block text.
  if (block && !(Aborting && !block->MarkFailedWrites)) WriteBlockHeader(stream, start, block->Text);
}

// --- per-format paths -----------------------------------------------------------------

void TPictureIO::LoadFileByType(const std::string& fileName, int fileType) {
  // When the job is handed over, the lambda calls this same method again on the worker. The name
  // is captured by value because the caller's string may be gone by then.
  if (RunOnWorker([this, fileName, fileType] { LoadFileByType(fileName, fileType); })) return;
  BeginOperation();
  AbortFileName = fileName;
  // Set until the file is open, so that an exception from the two steps before the try block also
  // leaves the load marked as failed.
  Aborting = true;
  AdoptPlatformBitmap();
  params_.ResetForRead();
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
    Aborting = false;
    ReadTyped(stream, fileType, false);
  } catch (...) {
    // The caller gets the failure twice, as the flag with its reason and as the exception. The
    // finish event comes before the exception leaves this method.
    Fail(ExceptionText(std::current_exception()));
    ApplyDefaultDpi();
    FinishWork();
    throw;
  }
  if (!Aborting) {
    // Name and type are recorded only on success, in contrast to LoadFileByRow, which sets them
    // before reading.
    params_.FileName = fileName;
    params_.FileType = fileType;
    UpdateAfterRead();
  }
  FinishWork();
}

void TPictureIO::LoadStreamByType(TIEStream& stream, int fileType) {
  // The stream is captured by reference, so the caller must keep it alive, and leave it alone,
  // until the worker has finished. This holds for every stream operation here.
  if (RunOnWorker([this, &stream, fileType] { LoadStreamByType(stream, fileType); })) return;
  BeginOperation();
  AbortFileName.clear();
  AdoptPlatformBitmap();
  params_.ResetForRead();
  params_.FileName.clear();
  try {
    ReadTyped(stream, fileType, true);
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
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

// A save that failed or was given up leaves no file, and an existing one as it was.
void TPictureIO::CommitUnlessAborting(TIENewFile& file) {
  std::string reason;
  // A commit that fails becomes an ordinary failure with its reason, not an exception. When
  // Aborting is set Commit is never called.
  if (!Aborting && !file.Commit(&reason)) Fail(reason);
}

void TPictureIO::SaveFileByType(const std::string& fileName, int fileType) {
  if (RunOnWorker([this, fileName, fileType] { SaveFileByType(fileName, fileType); })) return;
  BeginOperation();
  AbortFileName = fileName;
  const TIEFormatRow* row = FindFormatRow(fileType);
  // Checked before any file is created, so a type without a writer does not touch the disk.
  if (!row || !row->Write) return Unavailable("no writer for " + FormatNameOf(row));
  Aborting = true;
  AdoptPlatformBitmap();
  try {
    // The file object lives only inside the try block, so it is gone before FinishWork runs, and a
    // handler may open the saved file.
    TIENewFile file(fileName);
    Aborting = false;
    WriteTyped(file.Stream(), fileType, false);
    CommitUnlessAborting(file);
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::SaveStreamByType(TIEStream& stream, int fileType) {
  if (RunOnWorker([this, &stream, fileType] { SaveStreamByType(stream, fileType); })) return;
  BeginOperation();
  AbortFileName.clear();
  AdoptPlatformBitmap();
  try {
    WriteTyped(stream, fileType, true);
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
    FinishWork();
    throw;
  }
  FinishWork();
}

// --- the generic path -----------------------------------------------------------------

void TPictureIO::LoadFileByRow(const std::string& fileName, const TIEFormatRow* row) {
  BeginOperation();
  AbortFileName = fileName;
  AdoptPlatformBitmap();
  params_.FileName.clear();
  params_.FileType = 0;
  params_.ResetForRead();
  if (!row) return Unavailable("unknown file type");
  // Built-in rows are refused even if they have a reader: the entry points have already sent
  // usable ones to LoadFileByType.
  if (!row->Registered || !row->Read) return Unavailable("no reader for " + FormatNameOf(row));
  std::unique_ptr<TIEFileStream> stream;
  try {
    stream = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Read);
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
    FinishWork();
    // Failure to open the file is thrown on to the caller, while a failure of the reader below is
    // only flagged.
    throw;
  }
  params_.FileName = fileName;
  params_.FileType = row->FileType;
  try {
    RunReader(*row, *stream, stream->Size());
  } catch (...) {
    // Registered operations report failure through the flag.
    Fail(ExceptionText(std::current_exception()));
  }
  // Needed again because a reader that throws leaves RunReader before it applies the defaults.
  ApplyDefaultDpi();
  if (!Aborting) UpdateAfterRead();
  FinishWork();
}

void TPictureIO::LoadStreamByRow(TIEStream& stream, const TIEFormatRow* row) {
  BeginOperation();
  AbortFileName.clear();
  AdoptPlatformBitmap();
  params_.FileName.clear();
  params_.FileType = 0;
  params_.ResetForRead();
  if (!row || !row->Registered || !row->Read)
    return Unavailable(row ? "no reader for " + FormatNameOf(row) : "unknown file type");
  params_.FileType = row->FileType;
  try {
    // Data starts at the current position, not at the start of the stream, and no block header is
    // looked for on this path.
    RunReader(*row, stream, std::max<int64_t>(0, stream.Size() - stream.Position()));
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
  }
  ApplyDefaultDpi();
  if (!Aborting) UpdateAfterRead();
  FinishWork();
}

void TPictureIO::SaveFileByRow(const std::string& fileName, const TIEFormatRow* row) {
  BeginOperation();
  AbortFileName = fileName;
  if (!row) return Unavailable("unknown file type");
  if (!row->Registered || !row->Write) return Unavailable("no writer for " + FormatNameOf(row));
  AdoptPlatformBitmap();
  ConvertForWriter(*row);
  try {
    TIENewFile file(fileName);
    // Set once the new file could be created and before the writer runs, so both fields stay set
    // when the writing itself fails.
    params_.FileName = fileName;
    params_.FileType = row->FileType;
    TIEProgressRecord progress = MakeProgress();
    row->Write(file.Stream(), *image_, params_, progress);
    CommitUnlessAborting(file);
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
    FinishWork();
    throw;
  }
  FinishWork();
}

void TPictureIO::SaveStreamByRow(TIEStream& stream, const TIEFormatRow* row) {
  BeginOperation();
  AbortFileName.clear();
  if (!row || !row->Registered || !row->Write)
    return Unavailable(row ? "no writer for " + FormatNameOf(row) : "unknown file type");
  AdoptPlatformBitmap();
  ConvertForWriter(*row);
  try {
    TIEProgressRecord progress = MakeProgress();
    row->Write(stream, *image_, params_, progress);
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
    FinishWork();
    throw;
  }
  FinishWork();
}

// --- generic entry points -------------------------------------------------------------

void TPictureIO::LoadFromFile(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { LoadFromFile(fileName); })) return;
  if (fileName.empty()) {
    BeginOperation();
    return Unavailable("no file name");
  }
  if (LowerCase(fileName.substr(0, 7)) == "http://") return LoadFromUrl(fileName);
  const TIEFormatRow* row = FormatRowOfName(fileName);
  // A camera raw file named as a TIFF shows the camera's picture, not the small one its
  // first directory holds; when LibRaw cannot read it the TIFF reader shows what it can,
  // and when that fails too, the camera RAW failure is the one that names the cause.
  if (const TIEFormatRow* reading = ReadingRowOfFile(fileName); reading != row && !reading->Registered) {
    // Failures in this branch never leave as exceptions. Both attempts are caught and the outcome
    // is in Aborting and AbortReason alone.
    try {
      LoadFileByType(fileName, reading->FileType);
    } catch (...) {
      Aborting = true;
    }
    if (!Aborting) return;
    // Copied now because the second load clears AbortReason when it begins.
    const std::string reason = AbortReason;
    try {
      LoadFileByType(fileName, row->FileType);
    } catch (...) {
      Aborting = true;
    }
    if (Aborting) AbortReason = reason;
    return;
  }
  if (row && !row->Registered) {
    if (row->Kind == ieMetafile) return ImportMetafile(fileName, -1, -1, true);
    if (row->Kind == ieVideo) {
      // Loading a video takes just its first frame, and the video is closed again whether or not
      // the frame could be read.
      BeginOperation();
      AbortFileName = fileName;
      OpenVideo(fileName);
      ReadVideoFrame(0);
      CloseVideo();
      if (!Aborting) {
        params_.FileName = fileName;
        params_.FileType = row->FileType;
      }
      return FinishWork();
    }
    if (BuiltinReader(row)) return ReadTrustingContent(fileName, row->FileType, [&] { LoadFileByType(fileName, row->FileType); });
  }
  if (!row) return LoadFileByRow(fileName, row);  // a name of no format is not guessed at
  ReadTrustingContent(fileName, row->FileType, [&] { LoadFileByRow(fileName, row); });
}

// A file whose extension lies (a PNG named .jpg) fails the reader the name chose; the
// reader its content names reads it then. When that one fails too, the read by the name
// is done again, so the failure reported is the one for the format the name promised.
void TPictureIO::ReadTrustingContent(const std::string& fileName, int nameType, const std::function<void()>& read) {
  // Kept so that the first failure can be thrown unchanged when the content offers no better
  // reader. Registered readers fail through the flag, and then this stays null.
  std::exception_ptr raised;
  try {
    read();
  } catch (...) {
    raised = std::current_exception();
  }
  if (!Aborting) return;
  int found = 0;
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
    found = DetectStreamFormat(stream);
  } catch (...) {
    found = 0;  // gone or unreadable: the first failure stands
  }
  const TIEFormatRow* contentRow = FindFormatRow(found);
  // An icon named as a cursor, or the reverse, is no false extension: the content tests cannot
  // tell the two apart, so a second read would gain nothing.
  const bool iconFamily = (found == ioICO || found == ioCUR) && (nameType == ioICO || nameType == ioCUR);
  if (!contentRow || !contentRow->Read || found == nameType || iconFamily) {
    if (raised) std::rethrow_exception(raised);
    return;
  }
  try {
    // For a PNG named .jpg the JPEG read fails, detection gives ioPNG, and this load succeeds with
    // FileType set to ioPNG. Each attempt is a full operation, so one call can raise OnFinishWork
    // up to three times.
    if (BuiltinReader(contentRow)) LoadFileByType(fileName, found);
    else LoadFileByRow(fileName, contentRow);
  } catch (...) {
    Aborting = true;
  }
  if (!Aborting) return;
  read();  // throws again if it threw the first time
}

void TPictureIO::LoadFromFileFormat(const std::string& fileName, int fileType) {
  if (RunOnWorker([this, fileName, fileType] { LoadFromFileFormat(fileName, fileType); })) return;
  const TIEFormatRow* row = FindFormatRow(fileType);
  if (BuiltinReader(row)) return LoadFileByType(fileName, fileType);
  if (row && !row->Registered && row->Kind == ieMetafile) return ImportMetafile(fileName, -1, -1, true);
  // A row outside the format table is passed on as null and so reported as an unknown file type.
  LoadFileByRow(fileName, row && row->InFormatTable() ? row : nullptr);
}

void TPictureIO::LoadFromStream(TIEStream& stream) {
  if (RunOnWorker([this, &stream] { LoadFromStream(stream); })) return;
  // Detection puts the stream back, so the load starts at the same byte. Type 0, for nothing
  // found, ends as an unknown file type.
  const int type = DetectStreamFormat(stream);
  // A wireless bitmap has no signature, so a stream is never read as one here.
  LoadFromStreamFormat(stream, type == ioWBMP ? 0 : type);
}

void TPictureIO::LoadFromStreamFormat(TIEStream& stream, int fileType) {
  if (RunOnWorker([this, &stream, fileType] { LoadFromStreamFormat(stream, fileType); })) return;
  const TIEFormatRow* row = FindFormatRow(fileType);
  if (BuiltinReader(row)) return LoadStreamByType(stream, fileType);
  if (row && !row->Registered && row->Kind == ieMetafile) {
    BeginOperation();
    return Unavailable("a metafile is read from a file, not from a stream");
  }
  LoadStreamByRow(stream, row && row->InFormatTable() ? row : nullptr);
}

void TPictureIO::SaveToFile(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { SaveToFile(fileName); })) return;
  if (fileName.empty()) return;
  const TIEFormatRow* row = FormatRowOfName(fileName);
  if (BuiltinWriter(row)) return SaveFileByType(fileName, row->FileType);
  SaveFileByRow(fileName, row);
}

void TPictureIO::SaveToStream(TIEStream& stream, int fileType) {
  if (RunOnWorker([this, &stream, fileType] { SaveToStream(stream, fileType); })) return;
  const TIEFormatRow* row = FindFormatRow(fileType);
  if (BuiltinWriter(row)) return SaveStreamByType(stream, fileType);
  SaveStreamByRow(stream, row && row->InFormatTable() ? row : nullptr);
}

// --- parameters-only reads ------------------------------------------------------------

bool TPictureIO::ReadParamsOnly(TIEStream& stream, int fileType, bool streamRules) {
  const TIEFormatRow* row = FindFormatRow(fileType);
  if (!row || !row->Read) {
    Fail(fileType == 0 ? "unknown file type" : "no reader for " + FormatNameOf(row));
    return false;
  }
  TIEReadContext context;
  context.ParamsOnly = true;
  context.DataSize = std::max<int64_t>(0, stream.Size() - stream.Position());
  context.NativePixelFormat = NativePixelFormat;
  int64_t endAfter = -1;
  if (streamRules && !EnterStreamBlock(stream, *row, &context.DataSize, &endAfter)) return false;
  TIEProgressRecord progress = MakeProgress();
  try {
    row->Read(stream, *image_, params_, progress, context);
  } catch (...) {
    Fail(ExceptionText(std::current_exception()));
    return false;
  }
  ApplyDefaultDpi();
  return !Aborting;
}

void TPictureIO::ParamsFromFileFormat(const std::string& fileName, int fileType) {
  if (RunOnWorker([this, fileName, fileType] { ParamsFromFileFormat(fileName, fileType); })) return;
  BeginOperation();
  AbortFileName = fileName;
  params_.FileType = fileType;
  params_.ResetForRead();
  Aborting = true;
  std::unique_ptr<TIEFileStream> stream;
  try {
    stream = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Read);
  } catch (const EIEException& e) {
    Fail(e.what());
    params_.FileType = 0;
    params_.FileName = fileName;
    FinishWork();
    return;
  }
  Aborting = false;
  if (!ReadParamsOnly(*stream, fileType, false)) {
    Aborting = true;
    // Type 0 tells the caller that the parameters are not valid, while the file name is recorded
    // in either case.
    params_.FileType = 0;
  }
  params_.FileName = fileName;
  FinishWork();
}

void TPictureIO::ParamsFromFile(const std::string& fileName) {
  if (RunOnWorker([this, fileName] { ParamsFromFile(fileName); })) return;
  // With the extension check on, content and name must agree. A PNG named .jpg gives type 0 here,
  // although LoadFromFile would read it.
  ParamsFromFileFormat(fileName, DetectFileFormat(fileName, true));
}

void TPictureIO::ParamsFromStreamFormat(TIEStream& stream, int fileType) {
  if (RunOnWorker([this, &stream, fileType] { ParamsFromStreamFormat(stream, fileType); })) return;
  BeginOperation();
  AbortFileName.clear();
  params_.FileType = fileType;
  params_.ResetForRead();
  // Unlike a load, this leaves the stream where it stood, before any block header, so that the
  // picture can be loaded from it next.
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
  if (RunOnWorker([this, &stream] { ParamsFromStream(stream); })) return;
  ParamsFromStreamFormat(stream, DetectStreamFormat(stream));
}

// --- detection ------------------------------------------------------------------------

// Handed to a worker, detection gives -1 at once; the worker's finish step marks its end.
int TPictureIO::DetectStreamFormat(TIEStream& stream) {
  if (RunOnWorker([this, &stream] {
        // The type found on the worker is dropped; only the finish event reaches the caller.
        DetectStreamFormat(stream);
        FinishWork();
      }))
    return -1;
  const int64_t start = stream.Position();
  int found = 0;
  try {
    for (const TDetectEntry& entry : DetectionOrder()) {
      if (RunTest(entry.Test, stream, start)) {
        found = entry.FileType;
        break;
      }
    }
  } catch (...) {
    found = 0;  // a test that ran off a short stream: nothing found
  }
  stream.SetPosition(start);
  return found;
}

int TPictureIO::DetectFileFormat(const std::string& fileName, bool checkExtension) {
  if (RunOnWorker([this, fileName, checkExtension] {
        DetectFileFormat(fileName, checkExtension);
        FinishWork();
      }))
    return -1;
  int found = 0;
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
    found = DetectStreamFormat(stream);
  } catch (const EIEException&) {
    // A file that cannot be opened gives the same 0 as unknown content.
    return 0;
  }
  if (!checkExtension || found == 0) return found;
  const TIEFormatRow* row = FormatRowOfName(fileName);
  if (!row) return 0;
  // Icons and cursors share one header layout: the name tells which of the two it is.
  const bool iconFamily = found == ioICO || found == ioCUR;
  // The name decides within the pair: icon content in a file named .cur gives ioCUR.
  if (iconFamily && (row->FileType == ioICO || row->FileType == ioCUR)) return row->FileType;
  // Camera raw files begin like TIFFs; named as one, a raw file is read as the camera's.
  if (found == ioRAW && row->FileType == ioTIFF) return found;
  // Any other disagreement between name and content gives 0, not the type that was found.
  return row->FileType == found ? found : 0;
}

bool TPictureIO::IsKnownExtension(const std::string& fileName) const {
  const TIEFormatRow* row = FormatRowOfName(fileName);
  const TIEFileFormatInfo* info = row ? FindFormatByType(row->FileType) : nullptr;
  // Looks at the name alone and never opens the file. A format that can only be written gives
  // false.
  return info && info->CanRead;
}

// --- per-format operations ------------------------------------------------------------

#define VELMORA_FORMAT_OPS(Name, Type)                                                   \
  void TPictureIO::LoadFromFile##Name(const std::string& f) { LoadFileByType(f, Type); } \
  void TPictureIO::LoadFromStream##Name(TIEStream& s) { LoadStreamByType(s, Type); }     \
  void TPictureIO::SaveToFile##Name(const std::string& f) { SaveFileByType(f, Type); }   \
  void TPictureIO::SaveToStream##Name(TIEStream& s) { SaveStreamByType(s, Type); }

// Each line defines four methods, a load and a save for files and for streams, as thin calls into
// the per-format path. Formats that go only one way are written out below instead.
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
