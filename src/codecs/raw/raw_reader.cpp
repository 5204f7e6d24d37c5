// ReadCameraRaw: LibRaw opens the file from memory; the embedded preview (JPEG through our
// JPEG codec, or LibRaw's bitmap) or LibRaw's development to 8-bit RGB fills the raster.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/libinput/library_input.h"
#include "codecs/raw/raw_codec.h"
#include "codecs/raw/raw_library.h"

namespace velmora {

namespace {

using namespace rawglue;

struct RawDeleter {
  void operator()(libraw_data_t* r) const { RawApi().Close(r); }
};
struct ProcessedDeleter {
  void operator()(libraw_processed_image_t* p) const { RawApi().ClearMem(p); }
};
using ProcessedPtr = std::unique_ptr<libraw_processed_image_t, ProcessedDeleter>;

// LibRaw's flip (bits: 1 mirror left-right, 2 upside down, 4 transpose) as an Exif orientation.
int OrientationOfFlip(int flip) {
  switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
  }
}

void FillCameraFields(const libraw_data_t& raw, TIOParamsVals& params) {
  params.ExifPresent = true;
  params.ExifMake = raw.idata.make;
  params.ExifModel = raw.idata.model;
  params.ExifExposureTime = raw.other.shutter;
  params.ExifFNumber = raw.other.aperture;
  params.ExifFocalLength = raw.other.focal_len;
  params.ExifIsoSpeedRatings[0] = int(raw.other.iso_speed);
  if (raw.other.timestamp > 0) {
    const time_t when = raw.other.timestamp;
    std::tm parts{};
    if (gmtime_r(&when, &parts)) {
      char text[32];
      std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &parts);
      params.ExifDateTimeOriginal = text;
    }
  }
}

// 8-bit RGB (or gray) rows, top first, into the ie24Bgr raster.
bool StoreRgb(const uint8_t* data, int width, int height, int colors, TIEBitmap& image,
              TIEProgressRecord& progress) {
  if (!AcceptPictureSize(width, height, "camera RAW", progress)) return false;
  try {
    image.Allocate(width, height, ie24Bgr);
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot allocate %d x %d pixels", width, height);
    return false;
  }
  progress.SetTotal(height);
  for (int y = 0; y < height && !progress.IsAborting(); ++y) {
    const uint8_t* src = data + size_t(y) * size_t(width) * size_t(colors);
    uint8_t* dst = image.ScanLine(y);
    for (int x = 0; x < width; ++x, src += colors, dst += 3) {
      dst[0] = src[colors >= 3 ? 2 : 0];
      dst[1] = src[colors >= 3 ? 1 : 0];
      dst[2] = src[0];
    }
    progress.Report(y + 1);
  }
  return !progress.IsAborting();
}

bool ShowPreview(libraw_data_t& raw, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress) {
  const TRawApi& api = RawApi();
  int error = 0;
  ProcessedPtr thumb(api.MakeThumb(&raw, &error));
  if (!thumb || error != LIBRAW_SUCCESS) return false;
  if (thumb->type == LIBRAW_IMAGE_JPEG) {
    TJpegSamples samples;
    std::string message;
    if (!DecodeJpegSamples(thumb->data, thumb->data_size, TJpegDecodeOptions{}, samples, &message,
                           kMaxLibraryPixels) ||
        (samples.Components != 1 && samples.Components != 3))
      return false;
    if (!StoreRgb(samples.Data.data(), samples.Width, samples.Height, samples.Components, image, progress))
      return false;
  } else if (thumb->type == LIBRAW_IMAGE_BITMAP && thumb->bits == 8 && (thumb->colors == 3 || thumb->colors == 1) &&
             size_t(thumb->width) * thumb->height * thumb->colors <= thumb->data_size) {
    if (!StoreRgb(thumb->data, thumb->width, thumb->height, thumb->colors, image, progress)) return false;
  } else {
    return false;
  }
  params.Width = image.Width();
  params.Height = image.Height();
  params.SetExifOrientation(OrientationOfFlip(raw.sizes.flip));
  params.RawPreviewShown = true;
  return true;
}

}  // namespace

namespace {

// What IFD 0 of a TIFF-shaped file says about raw data.
struct TTiffRawHints {
  bool Tiff = false;        // "II*\0" or "MM\0*"
  bool Cr2 = false;         // Canon's "CR" and major version 2 after the header
  bool Dng = false;         // DNGVersion (50706) present
  bool RawMaker = false;    // Make (271) names a maker whose cameras write TIFF-shaped raws
  bool RawLayout = false;   // SubIFDs (330), a reduced first picture (254 = 1), or Sony's SR2 data (50740)
};

// Makers whose raw files are TIFFs to the first bytes (NEF, ARW, PEF, the older DCR, KDC,
// SRW, 3FR, MEF ...). Compared with the start of the Make text.
constexpr const char* kRawMakers[] = {"NIKON", "Canon", "SONY", "PENTAX", "RICOH", "SAMSUNG", "Samsung",
                                      "Kodak", "KODAK", "EASTMAN KODAK", "Hasselblad", "Mamiya", "Leaf",
                                      "Phase One", "Leica", "LEICA", "EPSON", "Minolta", "KONICA MINOLTA"};

// The IFD is scanned for these tags only; a directory longer than this is not a camera's.
constexpr uint32_t kMaxIfd0Entries = 1024;

uint32_t Get(const uint8_t* p, int bytes, bool bigEndian) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
  return v;
}

// Reads `count` bytes at `offset` of the stream (from `start`); false when they are not there.
bool ReadAt(TIEStream& stream, int64_t start, int64_t size, uint64_t offset, void* out, int64_t count) {
  if (offset > uint64_t(size) || uint64_t(size) - offset < uint64_t(count)) return false;
  stream.SetPosition(start + int64_t(offset));
  return stream.Read(out, count) == count;
}

TTiffRawHints ReadTiffRawHints(TIEStream& stream, int64_t start) {
  TTiffRawHints hints;
  const int64_t size = stream.Size() - start;
  uint8_t head[16];
  if (!ReadAt(stream, start, size, 0, head, sizeof(head))) return hints;
  const bool big = head[0] == 'M';
  hints.Tiff = (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0);
  if (!hints.Tiff) return hints;
  hints.Cr2 = head[8] == 'C' && head[9] == 'R' && head[10] == 2;
  const uint32_t ifd = Get(head + 4, 4, big);
  uint8_t countBytes[2];
  if (!ReadAt(stream, start, size, ifd, countBytes, 2)) return hints;
  const uint32_t count = Get(countBytes, 2, big);
  if (count == 0 || count > kMaxIfd0Entries) return hints;
  std::vector<uint8_t> entries(size_t(count) * 12);
  if (!ReadAt(stream, start, size, uint64_t(ifd) + 2, entries.data(), int64_t(entries.size()))) return hints;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + size_t(i) * 12;
    const uint32_t tag = Get(e, 2, big), type = Get(e + 2, 2, big), n = Get(e + 4, 4, big);
    switch (tag) {
      case 50706: hints.Dng = true; break;
      case 330:
      case 50740: hints.RawLayout = true; break;
      case 254:
        if (type == 4 && n == 1 && Get(e + 8, 4, big) == 1) hints.RawLayout = true;
        break;
      case 271: {
        if (type != 2 || n < 2) break;
        char make[32] = {};
        const uint32_t length = std::min<uint32_t>(n, sizeof(make) - 1);
        if (n <= 4) std::memcpy(make, e + 8, length);
        else if (!ReadAt(stream, start, size, Get(e + 8, 4, big), make, length)) break;
        for (const char* maker : kRawMakers)
          if (std::strncmp(make, maker, std::strlen(maker)) == 0) hints.RawMaker = true;
        break;
      }
      default: break;
    }
  }
  return hints;
}

// LibRaw's identification (no unpacking) of the whole stream from `start`.
bool LibRawIdentifies(TIEStream& stream, int64_t start) {
  const TRawApi& api = RawApi();
  if (!api.Loaded) return false;
  stream.SetPosition(start);
  std::vector<uint8_t> data;
  TIEOwnProgress quiet;
  if (!ReadCodedFile(stream, 0, "camera RAW", data, quiet.rec)) return false;
  std::unique_ptr<libraw_data_t, RawDeleter> raw(api.Init(0));
  return raw && api.OpenBuffer(raw.get(), data.data(), data.size()) == LIBRAW_SUCCESS;
}

}  // namespace

bool IsCameraRaw(TIEStream& stream) {
  uint8_t head[16];
  const int64_t start = stream.Position();
  const int64_t got = stream.Read(head, sizeof(head));
  stream.SetPosition(start);
  if (got < 12) return false;
  auto starts = [&](const char* text, size_t n) { return std::memcmp(head, text, n) == 0; };
  if (starts("IIRO", 4) || starts("IIRS", 4) || starts("MMOR", 4) || starts("IIU\0", 4) ||
      (got >= 15 && starts("FUJIFILMCCD-RAW", 15)) || std::memcmp(head + 4, "ftypcrx ", 8) == 0)
    return true;
  bool raw = false;
  try {
    const TTiffRawHints hints = ReadTiffRawHints(stream, start);
    // CR2 and DNG say so themselves; a raw maker's name with a raw file's layout is
    // only a "maybe" that LibRaw decides, so a plain TIFF never loads it.
    raw = hints.Cr2 || hints.Dng || (hints.RawMaker && hints.RawLayout && LibRawIdentifies(stream, start));
  } catch (...) {
    raw = false;  // a stream that fails under the test is not one
  }
  stream.SetPosition(start);
  return raw;
}

void ReadCameraRaw(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly, int64_t dataSize,
                   TIEProgressRecord& progress) {
  std::vector<uint8_t> data;
  if (!ReadCodedFile(stream, dataSize, "camera RAW", data, progress)) return;
  const TRawApi& api = RawApi();
  if (!api.Loaded) {
    progress.Abort("camera RAW files are not available: %s", api.Missing.c_str());
    return;
  }
  std::unique_ptr<libraw_data_t, RawDeleter> raw(api.Init(0));
  if (!raw) {
    progress.Abort("LibRaw cannot start");
    return;
  }
  int error = api.OpenBuffer(raw.get(), data.data(), data.size());
  if (error != LIBRAW_SUCCESS) {
    progress.Abort("not a camera RAW file LibRaw reads: %s", api.StrError(error));
    return;
  }
  const libraw_image_sizes_t& sizes = raw->sizes;
  const bool turned = (sizes.flip & 4) != 0;
  const int width = turned ? sizes.height : sizes.width, height = turned ? sizes.width : sizes.height;
  if (!AcceptPictureSize(width, height, "camera RAW", progress)) return;
  params.Width = width;
  params.Height = height;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  params.RawPreviewShown = false;
  FillCameraFields(*raw, params);
  params.RawPreviewWidth = raw->thumbnail.twidth;
  params.RawPreviewHeight = raw->thumbnail.theight;
  if (paramsOnly) return;

  // The preview serves when it is as large as what is needed.
  const int previewSide = std::min<int>(raw->thumbnail.twidth, raw->thumbnail.theight);
  const int previewLong = std::max<int>(raw->thumbnail.twidth, raw->thumbnail.theight);
  const bool previewEnough = params.WantedSide > 0 ? previewSide >= params.WantedSide
                                                   : previewLong * 2 >= std::max(width, height);
  if (!params.RawDevelop && previewEnough && raw->thumbnail.tlength > 0 &&
      api.UnpackThumb(raw.get()) == LIBRAW_SUCCESS && ShowPreview(*raw, image, params, progress))
    return;
  if (progress.IsAborting()) return;

  raw->params.use_camera_wb = 1;
  api.SetOutputBps(raw.get(), 8);
  error = api.Unpack(raw.get());
  if (error == LIBRAW_SUCCESS) error = api.Process(raw.get());
  if (error != LIBRAW_SUCCESS) {
    progress.Abort("the camera RAW picture cannot be developed: %s", api.StrError(error));
    return;
  }
  ProcessedPtr developed(api.MakeImage(raw.get(), &error));
  if (!developed || error != LIBRAW_SUCCESS) {
    progress.Abort("the camera RAW picture cannot be developed: %s", api.StrError(error));
    return;
  }
  if (developed->type != LIBRAW_IMAGE_BITMAP || developed->bits != 8 || developed->colors != 3 ||
      size_t(developed->width) * developed->height * 3 > developed->data_size) {
    progress.Abort("LibRaw gave no 8-bit RGB picture");
    return;
  }
  if (!StoreRgb(developed->data, developed->width, developed->height, 3, image, progress)) return;
  params.Width = developed->width;
  params.Height = developed->height;
  params.SetExifOrientation(1);  // development turned it already
}

void RawFormatRead(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, TIEProgressRecord& progress,
                   TIEReadContext& context) {
  ReadCameraRaw(stream, image, params, context.ParamsOnly, context.DataSize, progress);
}

}  // namespace velmora
