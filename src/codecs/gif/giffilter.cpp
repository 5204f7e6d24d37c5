#include "codecs/gif/giffilter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/gif/gif_format.h"
#include "codecs/lzw/giflzw.h"
#include "imageio/codec_api.h"
#include "imageio/ie_limits.h"
#include "raster/ie_bits.h"
#include "raster/iequantizer.h"
#include "imageio/lzw_hooks.h"

namespace velmora {

namespace {

using namespace gif;

constexpr int kFileTypeGif = 2;
// A logical screen larger than this must be justified by the frames' own data.
constexpr int64_t kPlainScreenPixels = int64_t(1) << 24;

void ReportPercent(TIEProgressRecord& progress, int percent) {
  progress.SetTotal(100);
  progress.Report(percent);
}

// ---------------------------------------------------------------------------------------
// Reading

struct TGifTable {
  std::array<TIEBgr, 256> colors{};  // entries past the table read as black
  int bits = 0;                      // table size bits + 1
  bool present = false;
};

bool ReadColorTable(TIEStream& stream, uint8_t flags, TGifTable& table) {
  const int entries = TableEntries(flags);
  uint8_t rgb[3 * 256];
  const int64_t bytes = int64_t(entries) * 3;
  if (stream.ReadFully(rgb, bytes) != bytes) return false;
  table.colors.fill(TIEBgr{});
  for (int i = 0; i < entries; ++i) table.colors[size_t(i)] = MakeBgr(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  table.bits = (flags & kTableSizeMask) + 1;
  table.present = true;
  return true;
}

// Files with no colour table at all show their indices as grey levels.
TGifTable GrayTable() {
  TGifTable table;
  for (int i = 0; i < 256; ++i) table.colors[size_t(i)] = MakeBgr(uint8_t(i), uint8_t(i), uint8_t(i));
  table.bits = 8;
  return table;
}

struct TGifFrame {
  TGifImageDescriptor desc;
  TGifGraphicControl control;
  TGifTable local;
  int64_t dataPos = 0;  // the minimum-code-size byte

  int Disposal() const { return (control.flags >> kDisposalShift) & kDisposalMask; }
  bool Transparent() const { return (control.flags & kTransparentFlag) != 0; }
  bool Interlaced() const { return (desc.flags & kInterlacedFlag) != 0; }
  int64_t Pixels() const { return int64_t(desc.width) * desc.height; }
};

// Walks the blocks of a GIF stream frame by frame. Every step consumes at least one
// byte, so any chain of extensions or stray bytes ends with the stream.
class TGifWalker {
 public:
  TGifWalker(TIEStream& stream, std::vector<std::string>* comments)
      : stream_(stream), comments_(comments) {}

  // False when the stream does not start with "GIF" or ends inside the header;
  // HeaderFailure() then says which.
  bool ReadHeader() {
    uint8_t header[kHeaderSize];
    if (stream_.ReadFully(header, kHeaderSize) != kHeaderSize) return Fail("header ends early");
    if (std::memcmp(header, "GIF", 3) != 0) return Fail("no GIF signature");
    screen_ = ParseScreen(header);
    if (screen_.flags & kGlobalTableFlag) {
      if (!ReadColorTable(stream_, screen_.flags, global_)) return Fail("global colour table ends early");
    }
    return true;
  }
  const char* HeaderFailure() const { return failure_; }

  bool AtEnd() { return stream_.Position() >= stream_.Size(); }

  // Advances to the next image block and reads its descriptor, local table and the
  // graphic control extension that preceded it. False at the trailer or the end.
  bool NextFrame(TGifFrame& frame) {
    TGifGraphicControl control;
    for (;;) {
      uint8_t introducer = 0;
      if (stream_.Read(&introducer, 1) != 1) return false;
      if (introducer == kTrailer) return false;
      if (introducer == kExtensionIntroducer) {
        uint8_t label = 0;
        if (stream_.Read(&label, 1) != 1) return false;
        if (label == kGraphicControlLabel) ReadGraphicControl(control);
        else if (label == kCommentLabel) ReadComment();
        else SkipSubBlocks();
        continue;
      }
      if (introducer != kImageSeparator) continue;  // stray byte
      uint8_t d[kImageDescriptorSize];
      if (stream_.ReadFully(d, kImageDescriptorSize) != kImageDescriptorSize) return false;
      frame = TGifFrame{};
      frame.desc = ParseImageDescriptor(d);
      frame.control = control;
      if (frame.desc.flags & kLocalTableFlag) {
        if (!ReadColorTable(stream_, frame.desc.flags, frame.local)) return false;
      }
      frame.dataPos = stream_.Position();
      return true;
    }
  }

  // Skips the minimum-code-size byte and the data sub-blocks; returns the data bytes.
  int64_t SkipImageData() {
    uint8_t minCodeSize = 0;
    if (stream_.Read(&minCodeSize, 1) != 1) return 0;
    return SkipSubBlocks();
  }

  // Bytes of LZW data the frame at the current position carries; the position is kept.
  int64_t MeasureImageData() {
    const int64_t at = stream_.Position();
    const int64_t bytes = SkipImageData();
    stream_.SetPosition(at);
    return bytes;
  }

  const TGifScreen& Screen() const { return screen_; }
  const TGifTable& Global() const { return global_; }
  const TGifTable& ActiveTable(const TGifFrame& frame) const {
    if (frame.local.present) return frame.local;
    if (global_.present) return global_;
    static const TGifTable gray = GrayTable();
    return gray;
  }

 private:
  // Sub-blocks up to a zero length or the end of the stream; returns the data bytes
  // that the stream really holds.
  int64_t SkipSubBlocks() {
    int64_t total = 0;
    const int64_t size = stream_.Size();
    for (;;) {
      uint8_t length = 0;
      if (stream_.Read(&length, 1) != 1 || length == 0) return total;
      const int64_t at = stream_.Position();
      if (at + length > size) {
        stream_.SetPosition(size);
        return total + (size - at);
      }
      stream_.Seek(length, TSeekOrigin::Current);
      total += length;
    }
  }

  // Flags, delay and transparent index from the first sub-block; a short block gives
  // what it has, and anything after it is skipped.
  void ReadGraphicControl(TGifGraphicControl& control) {
    uint8_t length = 0;
    if (stream_.Read(&length, 1) != 1 || length == 0) return;
    uint8_t data[255] = {};
    const int64_t got = stream_.ReadFully(data, length);
    control = TGifGraphicControl{};
    if (got >= 1) control.flags = data[0];
    if (got >= 2) control.delay = U16At(data + 1);  // bytes not read are zero
    if (got >= 4) control.transparentIndex = data[3];
    if (got == length) SkipSubBlocks();
  }

  void ReadComment() {
    for (;;) {
      uint8_t length = 0;
      if (stream_.Read(&length, 1) != 1 || length == 0) return;
      char text[255];
      const int64_t got = stream_.ReadFully(text, length);
      if (got > 0 && comments_) comments_->emplace_back(text, size_t(got));
      if (got < length) return;
    }
  }

  bool Fail(const char* why) {
    failure_ = why;
    return false;
  }

  TIEStream& stream_;
  std::vector<std::string>* comments_;
  TGifScreen screen_;
  TGifTable global_;
  const char* failure_ = "";
};

void SetHeaderParams(TIOParamsVals& params, const TGifWalker& walker) {
  const TGifScreen& s = walker.Screen();
  params.GifVersion.assign(s.version, 6);
  params.GifScreenWidth = s.width;
  params.GifScreenHeight = s.height;
  params.GifAspect = s.aspect;
  params.SamplesPerPixel = 1;
  params.SetDpiX(DefaultDpiX());
  params.SetDpiY(DefaultDpiY());
  if (walker.Global().present) params.GifBackground = walker.Global().colors[s.backgroundIndex];
}

bool IsBlackAndWhite(const TGifTable& table) {
  return table.bits == 1 && table.colors[0] == MakeBgr(0, 0, 0) &&
         table.colors[1] == MakeBgr(255, 255, 255);
}

void SetFrameParams(TIOParamsVals& params, const TGifWalker& walker, const TGifFrame& frame, bool native) {
  const TGifTable& table = walker.ActiveTable(frame);
  params.GifTransparentColor = table.colors[frame.control.transparentIndex];
  params.GifLeft = frame.desc.left;
  params.GifTop = frame.desc.top;
  params.Width = frame.desc.width;
  params.Height = frame.desc.height;
  params.GifDelay = frame.control.delay;
  params.GifTransparent = frame.Transparent();
  params.GifInterlaced = frame.Interlaced();
  params.GifDisposal = uint8_t(frame.Disposal());
  params.BitsPerSample = table.bits;
  params.SamplesPerPixel = 1;
  // Writers take one bit per sample for black and white: two other colours are described
  // as the picture they are read as (8-bit indexed, or true colour), so that saving keeps them.
  if (table.bits == 1 && !IsBlackAndWhite(table)) {
    params.BitsPerSample = 8;
    params.SamplesPerPixel = native ? 1 : 3;
  }
  params.ColorMap.assign(table.colors.begin(), table.colors.begin() + (size_t(1) << table.bits));
}

TGifLzwDecodeHook DecodeHook(const TIOParamsVals& params) {
  return params.GifLzwDecodeHook ? params.GifLzwDecodeHook : DefaultLzwHooks().GifDecode;
}

// The frame's palette indices; false, with the reason aborted, when its size cannot
// come from its data or the decoder failed. The stream ends behind the frame's data on
// success.
bool DecodeIndices(TIEStream& stream, TGifWalker& walker, const TGifFrame& frame, int frameIndex,
                   const TIOParamsVals& params, std::vector<uint8_t>& indices,
                   TIEProgressRecord& progress) {
  const TGifLzwDecodeHook decode = DecodeHook(params);
  if (!decode) {
    progress.Abort("no LZW decoder");
    return false;
  }
  const int width = frame.desc.width, height = frame.desc.height;
  int64_t rowBytes = 0, total = 0;
  if (!CheckedImageSize(width, height, 8, &rowBytes, &total)) {
    progress.Abort("frame %d: %d x %d is not a picture size", frameIndex, width, height);
    return false;
  }
  const int64_t dataBytes = walker.MeasureImageData();
  if (!DataCanHold(frame.Pixels(), dataBytes, kLzwMaxExpansion)) {
    progress.Abort("frame %d: declared %d x %d exceeds its LZW data (%lld bytes)", frameIndex,
                   width, height, (long long)dataBytes);
    return false;
  }
  // Pixels the data does not reach show what lies behind the frame, when it can.
  const uint8_t unreached = frame.Transparent() ? frame.control.transparentIndex : 0;
  indices.assign(size_t(frame.Pixels()), unreached);
  stream.SetPosition(frame.dataPos);
  // Our own decoder says why it failed; a replaced one only puts the stream back.
  if (decode == &GifLzwDecode) {
    std::string failure;
    if (GifLzwDecodeFrame(stream, width, height, indices.data(), frame.Interlaced(), &failure)) return true;
    progress.Abort("frame %d: %s", frameIndex, failure.c_str());
    return false;
  }
  decode(stream, width, height, indices.data(), frame.Interlaced());
  if (stream.Position() != frame.dataPos) return true;
  progress.Abort("frame %d: the LZW decoder refused the data", frameIndex);
  return false;
}

void BuildFrameImage(const std::vector<uint8_t>& indices, int width, int height,
                     const TGifTable& table, bool nativePixelFormat, TIEBitmap& image) {
  if (IsBlackAndWhite(table)) {
    image.Allocate(width, height, ie1Bit);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = image.ScanLine(y);
      std::memset(row, 0, size_t((width + 7) / 8));
      const uint8_t* src = indices.data() + int64_t(y) * width;
      for (int x = 0; x < width; ++x)
        if (src[x] == 1) SetRowBit(row, x);
    }
    return;
  }
  if (nativePixelFormat) {
    image.Allocate(width, height, ie8Indexed);
    const int count = 1 << table.bits;
    for (int i = 0; i < count; ++i) image.SetPaletteEntry(i, table.colors[size_t(i)]);
    for (int y = 0; y < height; ++y)
      std::memcpy(image.ScanLine(y), indices.data() + int64_t(y) * width, size_t(width));
    return;
  }
  image.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<TIEBgr*>(image.ScanLine(y));
    const uint8_t* src = indices.data() + int64_t(y) * width;
    for (int x = 0; x < width; ++x) row[x] = table.colors[src[x]];
  }
}

void BuildMask(const std::vector<uint8_t>& indices, const TGifFrame& frame, TIEMask& mask) {
  mask.AllocateMask(frame.desc.width, frame.desc.height, 8);
  mask.FillMask(255);
  if (!frame.Transparent()) return;
  const uint8_t transparent = frame.control.transparentIndex;
  for (int y = 0; y < frame.desc.height; ++y) {
    const uint8_t* src = indices.data() + int64_t(y) * frame.desc.width;
    for (int x = 0; x < frame.desc.width; ++x)
      if (src[x] == transparent) mask.SetMaskPixel(x, y, 0);
  }
}

struct TFrameScan {
  int count = 0;
  int64_t plausiblePixels = 0;  // frame pixels that the frames' data could produce
  int maxWidth = 0, maxHeight = 0;  // of those frames
};

TFrameScan ScanFrames(TIEStream& stream) {
  TFrameScan scan;
  TGifWalker walker(stream, nullptr);
  if (!walker.ReadHeader()) return scan;
  TGifFrame frame;
  while (walker.NextFrame(frame)) {
    const int64_t data = walker.SkipImageData();
    if (DataCanHold(frame.Pixels(), data, kLzwMaxExpansion)) {
      scan.plausiblePixels += frame.Pixels();
      scan.maxWidth = std::max(scan.maxWidth, frame.desc.width);
      scan.maxHeight = std::max(scan.maxHeight, frame.desc.height);
    }
    ++scan.count;
  }
  return scan;
}

// The animation canvas: the logical screen, grown when a frame is larger.
class TGifCanvas {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0; }

  bool EnsureSize(int width, int height, TIEBgr background) {
    if (width <= width_ && height <= height_) return true;
    const int newW = std::max(width, width_), newH = std::max(height, height_);
    if (!CheckedImageSize(newW, newH, 24, nullptr, nullptr)) return false;
    std::vector<TIEBgr> grown(size_t(newW) * size_t(newH), background);
    for (int y = 0; y < height_; ++y)
      std::copy_n(&pixels_[size_t(y) * size_t(width_)], width_, &grown[size_t(y) * size_t(newW)]);
    pixels_ = std::move(grown);
    width_ = newW;
    height_ = newH;
    return true;
  }

  struct Rect { int left = 0, top = 0, right = 0, bottom = 0; };  // clipped, right/bottom exclusive
  Rect Clip(int left, int top, int width, int height) const {
    Rect r;
    r.left = std::min(left, width_);
    r.top = std::min(top, height_);
    r.right = int(std::min<int64_t>(int64_t(left) + width, width_));
    r.bottom = int(std::min<int64_t>(int64_t(top) + height, height_));
    return r;
  }

  void FillRect(const Rect& r, TIEBgr color) {
    for (int y = r.top; y < r.bottom; ++y)
      std::fill_n(&pixels_[size_t(y) * size_t(width_) + size_t(r.left)], r.right - r.left, color);
  }

  std::vector<TIEBgr> Save(const Rect& r) const {
    std::vector<TIEBgr> saved;
    for (int y = r.top; y < r.bottom; ++y) {
      const TIEBgr* row = &pixels_[size_t(y) * size_t(width_)];
      saved.insert(saved.end(), row + r.left, row + r.right);
    }
    return saved;
  }

  void Restore(const Rect& r, const std::vector<TIEBgr>& saved) {
    size_t i = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      TIEBgr* row = &pixels_[size_t(y) * size_t(width_)];
      for (int x = r.left; x < r.right; ++x) row[x] = saved[i++];
    }
  }

  // Draws the frame's opaque pixels at its position.
  void Draw(const TGifFrame& frame, const std::vector<uint8_t>& indices, const TGifTable& table) {
    const Rect r = Clip(frame.desc.left, frame.desc.top, frame.desc.width, frame.desc.height);
    const bool transparent = frame.Transparent();
    const uint8_t key = frame.control.transparentIndex;
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t* src = indices.data() + size_t(y - frame.desc.top) * size_t(frame.desc.width);
      TIEBgr* row = &pixels_[size_t(y) * size_t(width_)];
      for (int x = r.left; x < r.right; ++x) {
        const uint8_t index = src[x - frame.desc.left];
        if (!transparent || index != key) row[x] = table.colors[index];
      }
    }
  }

  void CopyTo(TIEBitmap& image) const {
    image.Allocate(width_, height_, ie24Bgr);
    for (int y = 0; y < height_; ++y)
      std::memcpy(image.ScanLine(y), &pixels_[size_t(y) * size_t(width_)], size_t(width_) * 3);
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<TIEBgr> pixels_;
};

enum class TMaskPolicy { None, Always, IfTransparent };

// What a frame read produces.
struct TFrameRead {
  TMaskPolicy mask = TMaskPolicy::None;
  bool paramsOnly = false;         // the fields only, no pixels
  bool nativePixelFormat = false;  // keep the frame ie8Indexed
};

void ReadFrame(TIEStream& stream, TIEBitmap& image, int& frameCount, const TFrameRead& how,
               std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress, TIOParamsVals& params);

void AttachAlpha(TIEBitmap& image, const TIEMask& mask) {
  TIEBitmap& plane = image.AlphaChannel();
  plane.MaskToAlpha(&mask);
  plane.SetAlphaFull(false);
}

int LoadSingleFrame(TIEStream& stream, int64_t start, TIEBitmap& image, TIOParamsVals& params,
                    TIEProgressRecord& progress, bool nativePixelFormat) {
  const int requested = params.GifImageIndex;
  params.GifImageIndex = 0;
  stream.SetPosition(start);
  std::unique_ptr<TIEMask> mask;
  int frameCount = 0;
  // An opaque frame gets no alpha plane: it would turn into transparency on saving.
  ReadFrame(stream, image, frameCount,
            {.mask = TMaskPolicy::IfTransparent, .paramsOnly = false, .nativePixelFormat = nativePixelFormat},
            mask, progress, params);
  params.GifImageIndex = requested;
  if (progress.IsAborting()) return frameCount;
  if (mask) AttachAlpha(image, *mask);
  return frameCount;
}

void ReadFrame(TIEStream& stream, TIEBitmap& image, int& frameCount, const TFrameRead& how,
               std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress, TIOParamsVals& params) {
  frameCount = 0;
  ReportPercent(progress, 0);
  if (progress.IsAborting()) return;
  TGifWalker walker(stream, &params.GifComments);
  if (!walker.ReadHeader()) return progress.Abort("%s", walker.HeaderFailure());
  SetHeaderParams(params, walker);
  if (walker.AtEnd()) return progress.Abort("nothing follows the header");

  TGifFrame frame;
  while (walker.NextFrame(frame)) {
    if (frameCount != params.GifImageIndex) {
      walker.SkipImageData();
      ++frameCount;
      continue;
    }
    ReportPercent(progress, 30);
    if (progress.IsAborting()) break;
    SetFrameParams(params, walker, frame, how.nativePixelFormat);
    std::vector<uint8_t> indices;
    if (how.paramsOnly) {
      walker.SkipImageData();
    } else {
      if (!DecodeIndices(stream, walker, frame, frameCount, params, indices, progress)) break;
      ReportPercent(progress, 70);
      if (progress.IsAborting()) break;
      BuildFrameImage(indices, frame.desc.width, frame.desc.height, walker.ActiveTable(frame),
                      how.nativePixelFormat, image);
      if (how.mask == TMaskPolicy::Always || (how.mask == TMaskPolicy::IfTransparent && frame.Transparent())) {
        if (!mask) mask = std::make_unique<TIEMask>();
        BuildMask(indices, frame, *mask);
      }
    }
    ++frameCount;
  }
  params.GifImageCount = frameCount;
  if (!progress.IsAborting()) ReportPercent(progress, 100);
}

}  // namespace

void ReadGifFrame(TIEStream& stream, TIEBitmap& image, int& frameCount, bool keepNoMask,
                  std::unique_ptr<TIEMask>& mask, bool paramsOnly, TIEProgressRecord& progress,
                  TIOParamsVals& params, bool nativePixelFormat) {
  ReadFrame(stream, image, frameCount,
            {.mask = keepNoMask ? TMaskPolicy::None : TMaskPolicy::Always, .paramsOnly = paramsOnly,
             .nativePixelFormat = nativePixelFormat},
            mask, progress, params);
}

int LoadGif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress,
            bool nativePixelFormat) {
  params.ResetForRead();
  const int requested = params.GifImageIndex;
  const int64_t start = stream.Position();
  ReportPercent(progress, 0);
  if (progress.IsAborting()) return 0;

  const TFrameScan scan = ScanFrames(stream);
  stream.SetPosition(start);
  image.RemoveAlphaChannel();
  params.FileType = kFileTypeGif;
  if (scan.count <= 1) {
    const int count = LoadSingleFrame(stream, start, image, params, progress, nativePixelFormat);
    // A file without any frame has no picture to show.
    if (count == 0) progress.Abort("no frame in the file");
    return count;
  }

  TGifWalker walker(stream, &params.GifComments);
  if (!walker.ReadHeader()) {
    progress.Abort("%s", walker.HeaderFailure());
    return 0;
  }
  SetHeaderParams(params, walker);
  const TIEBgr background = params.GifBackground;
  // The canvas never exceeds what the frames' data could fill (or a modest screen): a
  // screen beyond that is ignored, and frames that would grow the canvas past it fail.
  const int64_t canvasLimit = std::max(kPlainScreenPixels, scan.plausiblePixels);
  const int64_t withScreen = int64_t(std::max(walker.Screen().width, scan.maxWidth)) *
                             std::max(walker.Screen().height, scan.maxHeight);
  const bool screenPlausible = withScreen <= canvasLimit;
  const int screenW = screenPlausible ? walker.Screen().width : 0;
  const int screenH = screenPlausible ? walker.Screen().height : 0;

  const int last = std::clamp(requested, 0, scan.count - 1);
  TGifCanvas canvas;
  TGifCanvas::Rect previous;
  int previousDisposal = 0;
  std::vector<TIEBgr> savedUnderPrevious;
  TGifFrame frame;
  std::vector<uint8_t> indices;
  for (int i = 0; i <= last && walker.NextFrame(frame); ++i) {
    if (!DecodeIndices(stream, walker, frame, i, params, indices, progress)) break;
    SetFrameParams(params, walker, frame, false);
    if (previousDisposal == kDisposeToBackground) canvas.FillRect(previous, background);
    else if (previousDisposal == 3) canvas.Restore(previous, savedUnderPrevious);
    const int needW = std::max({screenW, frame.desc.width, canvas.Width()});
    const int needH = std::max({screenH, frame.desc.height, canvas.Height()});
    if (int64_t(needW) * needH > canvasLimit || !canvas.EnsureSize(needW, needH, background)) {
      progress.Abort("frame %d: canvas of %d x %d exceeds what the frames' data can fill", i, needW, needH);
      break;
    }
    previous = canvas.Clip(frame.desc.left, frame.desc.top, frame.desc.width, frame.desc.height);
    previousDisposal = frame.Disposal();
    if (previousDisposal == 3) savedUnderPrevious = canvas.Save(previous);
    canvas.Draw(frame, indices, walker.ActiveTable(frame));
    if (progress.IsAborting()) break;
    ReportPercent(progress, int(int64_t(i) * 100 / scan.count));
  }
  params.GifImageIndex = requested;
  params.GifImageCount = scan.count;
  // After a failure the picture shows the frames composed so far.
  if (!canvas.Empty()) {
    canvas.CopyTo(image);
    // The record describes the composed true-colour picture, not the last frame.
    params.Width = canvas.Width();
    params.Height = canvas.Height();
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 3;
  }
  return scan.count;
}

int LoadGifFile(const std::string& fileName, TIEBitmap& image, TIOParamsVals& params,
                TIEProgressRecord& progress, bool nativePixelFormat) {
  TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
  const int count = LoadGif(stream, image, params, progress, nativePixelFormat);
  params.FileName = fileName;
  return count;
}

int CountGifFrames(TIEStream& stream) {
  try {
    return ScanFrames(stream).count;
  } catch (const std::exception&) {
    return 0;
  }
}

int CountGifFrames(const std::string& fileName) {
  try {
    TIEFileStream stream(fileName, TIEFileStream::Mode::Read);
    return ScanFrames(stream).count;
  } catch (const std::exception&) {
    return 0;
  }
}

bool IsGif(TIEStream& stream) {
  char signature[3];
  return stream.ReadFully(signature, 3) == 3 && std::memcmp(signature, "GIF", 3) == 0;
}

void GifFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params,
                   TIEProgressRecord& progress, TIEReadContext& context) {
  if (context.ParamsOnly) {
    std::unique_ptr<TIEMask> noMask;
    int frameCount = 0;
    params.ResetForRead();
    ReadFrame(stream, image, frameCount,
              {.mask = TMaskPolicy::None, .paramsOnly = true, .nativePixelFormat = context.NativePixelFormat},
              noMask, progress, params);
    params.FileType = kFileTypeGif;
    return;
  }
  LoadGif(stream, image, params, progress, context.NativePixelFormat);
}

}  // namespace velmora
