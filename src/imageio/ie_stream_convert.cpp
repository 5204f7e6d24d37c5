#include "imageio/ie_stream_convert.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imageio/codec_api.h"
#include "imageio/iestream.h"
#include "raster/iebitmap.h"

namespace velmora {

namespace {

// File types of the rows in formats.def that deliver or take rows top-down.
constexpr int kTiff = 1, kGif = 2, kJpeg = 3, kPcx = 4, kBmp = 5, kPng = 8, kTga = 11, kPnm = 12;

constexpr int64_t kRingBytes = 8 << 20;
// The ring of a picture that streams for speed, not for memory: small enough that the rows
// the writer takes are still in the processor's cache where the reader left them (with
// 8 MB a 4000 x 3000 conversion was a fifth slower).
constexpr int64_t kCachedRingBytes = 1 << 20;

// The ring and what both sides have done. Row r lives in slot r % slots.
struct TRing {
  std::mutex lock;
  std::condition_variable changed;
  int width = 0, height = 0, rowBytes = 0, slots = 0;
  TIEPixelKind kind = ieNoPixels;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> scratch;  // handed out once the attempt is given up
  int produced = 0;     // rows the reader has finished
  int writerRow = -1;   // the row the writer holds; rows below it are free
  bool started = false;   // the reader asked for its first row: size, kind and record known
  bool readerDone = false;
  bool broken = false;  // the attempt is given up
  bool writerDone = false;
  int64_t minBytes = 0;
  bool* stopReader = nullptr;  // the reader's Aborting flag, set by the reader's own thread
  // A side that waits says for what, and the other wakes it only once that much is done:
  // rows change hands in batches of a quarter of the ring, not one wake-up per row.
  int batch = 1;
  bool readerWaiting = false, writerWaiting = false;
  int readerNeed = 0;  // the writer row the waiting reader needs reached
  int writerNeed = 0;  // the rows the waiting writer needs produced

  uint8_t* Slot(int row) { return rows.data() + size_t(row % slots) * size_t(rowBytes); }
  uint8_t* Scratch() { return scratch.data(); }
};

// The picture as one side sees it: full size and kind, rows from the ring. The inherited
// storage is one row with a pattern in it, so that anything written there instead of
// through ScanLine (a fill, a conversion) shows up and the attempt is given up.
class TRingRaster : public TIEBitmap {
 public:
  TRingRaster(TRing& ring, bool readerSide, std::function<void()> onStart)
      : ring_(ring), reader_(readerSide), onStart_(std::move(onStart)) {}

  int Height() const override { return height_; }
  int Width() const override { return width_; }
  TIEPixelKind PixelKind() const override { return kind_; }

  void Allocate(int width, int height, TIEPixelKind kind) override {
    if (!reader_) return;  // the writer side takes its shape from the ring
    std::lock_guard<std::mutex> guard(ring_.lock);
    if (ring_.started) return StopReader();
    width_ = width, height_ = height, kind_ = kind;
    TIEBitmap::Allocate(std::max(width, 1), 1, kind);
    Stamp();
    // A picture that fits easily is faster on the whole-picture path, whose codecs work
    // on several strips at once.
    if (int64_t(std::max(height, 0)) * TIEBitmap::RowBytes() < ring_.minBytes) StopReader();
  }

  void TakeShape() {
    width_ = ring_.width, height_ = ring_.height, kind_ = ring_.kind;
    TIEBitmap::Allocate(std::max(width_, 1), 1, kind_);
    Stamp();
  }

  uint8_t* ScanLine(int row) override { return reader_ ? ReaderRow(row) : WriterRow(row); }
  bool RowsInOrder() const override { return true; }

  // The inherited row still holds the pattern and the shape is as allocated.
  bool Untouched() {
    if (TIEBitmap::Width() != std::max(width_, 1) || TIEBitmap::Height() != 1 ||
        TIEBitmap::PixelKind() != kind_ || HasAlphaChannel())
      return false;
    const uint8_t* own = TIEBitmap::ScanLine(0);
    for (int i = 0; i < TIEBitmap::RowBytes(); ++i)
      if (own[i] != Pattern(i)) return false;
    return true;
  }

  int LastRow() const { return current_; }

 private:
  static uint8_t Pattern(int i) { return uint8_t(i * 131 + 7); }
  void Stamp() {
    uint8_t* own = TIEBitmap::ScanLine(0);
    for (int i = 0; i < TIEBitmap::RowBytes(); ++i) own[i] = Pattern(i);
  }
  void Break() {
    ring_.broken = true;
    ring_.changed.notify_all();
  }
  // Given up on the reader's side: the reader is told to stop instead of decoding the
  // rest of the picture into the scratch row.
  void StopReader() {
    Break();
    if (ring_.stopReader) *ring_.stopReader = true;
  }

  uint8_t* ReaderRow(int row) {
    std::unique_lock<std::mutex> guard(ring_.lock);
    if (ring_.broken) return Scratch();
    if (!ring_.started) {
      // The first row: the shape and the record are final from here on.
      if (row != 0 || width_ <= 0 || height_ <= 0 || (kind_ != ie24Bgr && kind_ != ie1Bit)) {
        StopReader();
      } else {
        ring_.width = width_, ring_.height = height_, ring_.kind = kind_;
        ring_.rowBytes = TIEBitmap::RowBytes();
        const int64_t ringBytes = int64_t(height_) * ring_.rowBytes < kStreamMinBytes ? kCachedRingBytes : kRingBytes;
        ring_.slots = int(std::clamp<int64_t>(ringBytes / std::max(ring_.rowBytes, 1), 4, kStreamRingRows));
        ring_.batch = std::max(1, ring_.slots / 4);
        ring_.rows.resize(size_t(ring_.slots) * size_t(ring_.rowBytes));
        ring_.scratch.resize(size_t(ring_.rowBytes));
        ring_.started = true;
        current_ = 0;
        guard.unlock();
        onStart_();
        return ring_.Slot(0);
      }
    }
    if (ring_.broken) return Scratch();
    if (row == current_) return ring_.Slot(row);
    if (row != current_ + 1 || row >= height_) {
      StopReader();
      return Scratch();
    }
    ring_.produced = row;  // rows before this one are complete
    if (ring_.writerWaiting && ring_.produced >= ring_.writerNeed) ring_.changed.notify_all();
    // The slot is free once the writer has gone past the row that used it last; a full
    // ring waits for a batch of free slots.
    if (row - ring_.slots >= ring_.writerRow) {
      ring_.readerNeed = row - ring_.slots + ring_.batch;
      ring_.readerWaiting = true;
      ring_.changed.wait(guard, [&] { return ring_.broken || ring_.writerRow >= ring_.readerNeed; });
      ring_.readerWaiting = false;
    }
    if (ring_.broken) return Scratch();
    current_ = row;
    return ring_.Slot(row);
  }

  uint8_t* WriterRow(int row) {
    std::unique_lock<std::mutex> guard(ring_.lock);
    if (ring_.broken) return Scratch();
    if (row == current_) return ring_.Slot(row);
    if (row != current_ + 1) {
      Break();
      return Scratch();
    }
    ring_.writerRow = row;
    if (ring_.readerWaiting && ring_.writerRow >= ring_.readerNeed) ring_.changed.notify_all();
    if (!ring_.broken && ring_.produced <= row && !ring_.readerDone) {
      ring_.writerNeed = std::min(ring_.height, row + 1 + ring_.batch);
      ring_.writerWaiting = true;
      ring_.changed.wait(guard, [&] { return ring_.broken || ring_.produced >= ring_.writerNeed || ring_.readerDone; });
      ring_.writerWaiting = false;
    }
    if (ring_.broken || ring_.produced <= row) {
      Break();
      return Scratch();
    }
    current_ = row;
    return ring_.Slot(row);
  }

  uint8_t* Scratch() { return ring_.scratch.empty() ? ScratchOwn() : ring_.Scratch(); }
  uint8_t* ScratchOwn() {
    own_.resize(size_t(std::max(TIEBitmap::RowBytes(), 4)));
    return own_.data();
  }

  TRing& ring_;
  bool reader_;
  std::function<void()> onStart_;
  int width_ = 0, height_ = 0;
  TIEPixelKind kind_ = ieNoPixels;
  int current_ = -1;
  std::vector<uint8_t> own_;
};

// Every field and list of the record that a writer can look at.
bool SameRecord(const TIOParamsVals& a, const TIOParamsVals& b) {
#define VELMORA_SAME_FIELD(type, name, defaultValue, groups) \
  if (!(a.name == b.name)) return false;
  VELMORA_IOPARAMS_FIELDS(VELMORA_SAME_FIELD)
#undef VELMORA_SAME_FIELD
  if (a.DpiX() != b.DpiX() || a.DpiY() != b.DpiY() || a.TiffOrientation() != b.TiffOrientation())
    return false;
  if (a.ColorMap != b.ColorMap || a.GifComments != b.GifComments || a.PnmComments != b.PnmComments ||
      a.TiffAnnotations.Bytes != b.TiffAnnotations.Bytes)
    return false;
  if (a.JpegMarkers.Count() != b.JpegMarkers.Count() || a.IptcInfo.Count() != b.IptcInfo.Count()) return false;
  for (int i = 0; i < a.JpegMarkers.Count(); ++i)
    if (a.JpegMarkers[i].Code != b.JpegMarkers[i].Code || a.JpegMarkers[i].Data != b.JpegMarkers[i].Data)
      return false;
  for (int i = 0; i < a.IptcInfo.Count(); ++i)
    if (a.IptcInfo[i].Record != b.IptcInfo[i].Record || a.IptcInfo[i].DataSet != b.IptcInfo[i].DataSet ||
        a.IptcInfo[i].Data != b.IptcInfo[i].Data)
      return false;
  return (a.ExifThumbnail == nullptr) == (b.ExifThumbnail == nullptr);
}

// What every file read does to the record once the reader returns.
void FinishRecord(TIOParamsVals& p, const TStreamConvertJob& job) {
  if (p.DpiX() < 2) p.SetDpiX(DefaultDpiX());
  if (p.DpiY() < 2) p.SetDpiY(DefaultDpiY());
  p.FileName = job.In;
  p.FileType = job.InType;
}

// The raster bytes the file's header declares, from a parameters-only read; the stream
// is put back where it was. 0 when the header cannot be read.
int64_t ExpectedBytes(const TIEFormatRow& row, TIEStream& stream) {
  const int64_t start = stream.Position();
  TIOParamsVals header;
  TIEBitmap none;
  bool aborting = false;
  std::string reason;
  TIEProgressRecord progress;
  progress.Aborting = &aborting;
  progress.AbortReason = &reason;
  TIEReadContext context;
  context.ParamsOnly = true;
  context.DataSize = std::max<int64_t>(0, stream.Size() - start);
  try {
    row.Read(stream, none, header, progress, context);
  } catch (...) {
    aborting = true;
  }
  stream.SetPosition(start);
  if (aborting || header.Width <= 0 || header.Height <= 0) return 0;
  const int64_t rowBytes = header.BitsPerSample == 1 && header.SamplesPerPixel == 1
                               ? (int64_t(header.Width) + 7) / 8
                               : int64_t(header.Width) * 3;
  return rowBytes * header.Height;
}

}  // namespace

bool StreamablePair(int inType, int outType) {
  // The PNG reader hands every picture over with a transparency mask of its full size,
  // which the load turns into an alpha plane: it keeps the whole-picture path.
  const bool reader = inType == kBmp || inType == kPnm || inType == kPcx || inType == kTga ||
                      inType == kTiff || inType == kJpeg || inType == kGif;
  // The Windows bitmap writer stores the bottom row first, so it takes the whole picture.
  const bool writer = outType == kPnm || outType == kPcx || outType == kTga || outType == kTiff ||
                      outType == kPng || outType == kJpeg;
  return reader && writer;
}

int64_t StreamMinBytes(int inType, int outType) {
  return inType == kTiff || outType == kTiff ? kStreamMinBytes : kStreamRowCodersMinBytes;
}

bool StreamConvert(const TStreamConvertJob& job, TIOParamsVals& params) {
  if (!StreamablePair(job.InType, job.OutType)) return false;
  const int64_t minBytes = job.MinBytes == kStreamMinBytesOfPair ? StreamMinBytes(job.InType, job.OutType) : job.MinBytes;
  const TIEFormatRow* inRow = FindFormatRow(job.InType);
  const TIEFormatRow* outRow = FindFormatRow(job.OutType);
  if (!inRow || !inRow->Read || !outRow || !outRow->Write || inRow->Registered || outRow->Registered)
    return false;

  std::unique_ptr<TIEFileStream> input;
  try {
    input = std::make_unique<TIEFileStream>(job.In, TIEFileStream::Mode::Read);
  } catch (const std::exception&) {
    return false;
  }
  if (minBytes > 0 && ExpectedBytes(*inRow, *input) < minBytes) return false;
  std::unique_ptr<TIENewFile> output;
  try {
    output = std::make_unique<TIENewFile>(job.Out);
  } catch (const std::exception&) {
    return false;
  }

  TRing ring;
  TIOParamsVals header;  // the record when the first row came, as the reader left it
  TIOParamsVals forWriter;
  bool writerAborting = false, readerAborting = false;
  std::string writerReason, readerReason;
  std::thread writer;

  TRingRaster writerSide(ring, false, {});
  auto startWriter = [&] {
    header.Assign(params);
    FinishRecord(header, job);
    forWriter.Assign(header);
    if (job.WriteOptions) job.WriteOptions(forWriter);
    writerSide.TakeShape();
    writer = std::thread([&] {
      TIEProgressRecord progress;
      progress.Aborting = &writerAborting;
      progress.AbortReason = &writerReason;
      try {
        outRow->Write(output->Stream(), writerSide, forWriter, progress);
      } catch (...) {
        writerAborting = true;
      }
      std::lock_guard<std::mutex> guard(ring.lock);
      ring.writerDone = true;
      if (writerAborting || writerSide.LastRow() != ring.height - 1) ring.broken = true;
      ring.writerRow = ring.height;  // frees every slot for a reader still going
      ring.changed.notify_all();
    });
  };
  TRingRaster readerSide(ring, true, startWriter);
  readerSide.BWConversion = ieBwThreshold;

  params.ResetForRead();
  if (inRow->Background && inRow->Background->BeforeRead) inRow->Background->BeforeRead(params, job.Background);
  TIEReadContext context;
  context.DataSize = std::max<int64_t>(0, input->Size() - input->Position());
  ring.stopReader = &readerAborting;
  ring.minBytes = minBytes;
  TIEProgressRecord progress;
  progress.OnProgress = job.OnProgress;
  progress.Sender = job.Sender;
  progress.Aborting = &readerAborting;
  progress.AbortReason = &readerReason;
  try {
    inRow->Read(*input, readerSide, params, progress, context);
  } catch (...) {
    readerAborting = true;
  }
  {
    std::lock_guard<std::mutex> guard(ring.lock);
    if (ring.started && !ring.broken) ring.produced = readerSide.LastRow() + 1;
    ring.readerDone = true;
    if (readerAborting || context.Mask || !ring.started || ring.produced != ring.height ||
        !readerSide.Untouched())
      ring.broken = true;
    ring.changed.notify_all();
  }
  if (writer.joinable()) writer.join();
  if (ring.broken || writerAborting || !writerSide.Untouched()) return false;
  FinishRecord(params, job);
  if (!SameRecord(params, header)) return false;
  std::string reason;
  return output->Commit(&reason);
}

}  // namespace velmora
