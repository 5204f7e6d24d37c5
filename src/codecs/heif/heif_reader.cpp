// ReadHeif: the file through libheif's context, one image handle decoded to interleaved
// 8-bit RGB(A); Exif and the colour profile from the handle's metadata.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/heif/heif_codec.h"
#include "codecs/heif/heif_library.h"
#include "codecs/libinput/library_input.h"
#include "codecs/tiff/tiff_ifd.h"

namespace velmora {

namespace {

using namespace heifglue;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// FileBrand lets Avif win over Heif, so a file does not pass both IsAvif and IsHeic.
enum class Brand { None, Avif, Heif };

// The brands of the "ftyp" box at the stream position.
Brand FileBrand(TIEStream& stream) {
  // 64 bytes cover the major brand and up to 12 compatible brands; those further on are not seen.
  uint8_t head[64];
  const int64_t start = stream.Position();
  const int64_t got = stream.Read(head, sizeof(head));
  stream.SetPosition(start);
  if (got < 16 || std::memcmp(head + 4, "ftyp", 4) != 0) return Brand::None;
  // The box size limits the walk, so bytes of the next box are not taken for brands. A box of 24
  // bytes is tested at 8, 16 and 20; mif1 at 8 with avif at 16 gives Avif.
  const int64_t boxSize = std::min<int64_t>(Be32(head), got);
  bool heif = false;
  for (int64_t at = 8; at + 4 <= boxSize; at += 4) {
    if (at == 12) continue;  // the minor version
    const char* b = reinterpret_cast<const char*>(head + at);
    for (const char* avif : {"avif", "avis"})
      if (std::memcmp(b, avif, 4) == 0) return Brand::Avif;
    for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"})
      if (std::memcmp(b, brand, 4) == 0) heif = true;
  }
  return heif ? Brand::Heif : Brand::None;
}

// The deleters free through the loaded table, so an owner may hold something only once HeifApi()
// has reported Loaded. unique_ptr does not call them for null.
struct ContextDeleter {
  void operator()(heif_context* c) const { HeifApi().ContextFree(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { HeifApi().HandleRelease(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { HeifApi().ImageRelease(i); }
};
struct DecodingOptionsDeleter {
  void operator()(heif_decoding_options* o) const { HeifApi().DecodingOptionsFree(o); }
};
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The TIFF structure of the handle's first Exif block: libheif hands it with the 4-byte
// offset to the TIFF header in front.
std::vector<uint8_t> ExifOf(const heif_image_handle* handle) {
  const THeifApi& api = HeifApi();
  heif_item_id id = 0;
  if (api.MetadataIds(handle, "Exif", &id, 1) < 1) return {};
  const size_t size = api.MetadataSize(handle, id);
  // At least the 4 offset bytes are needed, and 64 MiB caps what a file can make this allocate. A
  // block outside that range counts as no Exif.
  if (size < 4 || size > (size_t(64) << 20)) return {};
  std::vector<uint8_t> block(size);
  if (api.Metadata(handle, id, block.data()).code != heif_error_Ok) return {};
  const uint64_t offset = Be32(block.data());
  // The offset counts from the byte after the field. In a block of 100 bytes an offset of 6 drops
  // 10 bytes and leaves 90; 96 leaves an empty result, and more is refused.
  if (offset > size - 4) return {};
  return std::vector<uint8_t>(block.begin() + long(4 + offset), block.end());
}

// The smallest embedded thumbnail whose sides both reach `side`, or null.
HandlePtr ThumbnailFor(const heif_image_handle* handle, int side) {
  const THeifApi& api = HeifApi();
  const int count = api.ThumbnailCount(handle);
  // Without thumbnails, or with more than 64, the full picture is decoded instead.
  if (count <= 0 || count > 64) return nullptr;
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  const int listed = api.ThumbnailIds(handle, ids.data(), count);
  HandlePtr best;
  for (int i = 0; i < listed; ++i) {
    heif_image_handle* thumb = nullptr;
    if (api.Thumbnail(handle, ids[size_t(i)], &thumb).code != heif_error_Ok || !thumb) continue;
    // Owned before the size is tested, so a thumbnail that is passed over is released at the end
    // of the turn.
    HandlePtr candidate(thumb);
    const int w = api.HandleWidth(thumb), h = api.HandleHeight(thumb);
    if (std::min(w, h) < side) continue;
    // Areas are compared in 64 bits. For side 200 and thumbnails of 160 x 120, 320 x 240 and 640 x
    // 480 the first is too small and the second is kept.
    if (!best || int64_t(w) * h < int64_t(api.HandleWidth(best.get())) * api.HandleHeight(best.get()))
      best = std::move(candidate);
  }
  return best;
}

}  // namespace

bool IsAvif(TIEStream& stream) { return FileBrand(stream) == Brand::Avif; }
bool IsHeic(TIEStream& stream) { return FileBrand(stream) == Brand::Heif; }

void ReadHeif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, bool paramsOnly, int64_t dataSize,
              std::unique_ptr<TIEMask>& mask, TIEProgressRecord& progress) {
  // Must outlive the context, which reads from these bytes without a copy of its own. Declared
  // first, it is destroyed last, after the handles and the context.
  std::vector<uint8_t> data;
  if (!ReadCodedFile(stream, dataSize, "HEIF", data, progress)) return;
  // The same box test as in FileBrand but without the brands, so a file with an unlisted brand is
  // still offered to the library.
  if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) {
    progress.Abort("not an AVIF or HEIC file: no ftyp box at the start");
    return;
  }
  const THeifApi& api = HeifApi();
  if (!api.Loaded) {
    progress.Abort("AVIF and HEIC are not available: %s", api.Missing.c_str());
    return;
  }
  std::unique_ptr<heif_context, ContextDeleter> context(api.ContextAlloc());
  if (!context) {
    progress.Abort("the HEIF library cannot make its context");
    return;
  }
  // Sides up to 16384: the library refuses larger pictures before it allocates them.
  api.SetMaxImageSize(context.get(), 16384);
  heif_error error = api.ReadFromMemory(context.get(), data.data(), data.size(), nullptr);
  if (error.code != heif_error_Ok) {
    progress.Abort("the HEIF file cannot be read: %s", error.message);
    return;
  }
  const int count = api.TopLevelCount(context.get());
  if (count < 1 || count > 100000) {
    progress.Abort("the HEIF file holds no picture");
    return;
  }
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  const int listed = api.TopLevelIds(context.get(), ids.data(), count);
  heif_item_id primary = 0;
  if (api.PrimaryId(context.get(), &primary).code == heif_error_Ok) {
    auto at = std::find(ids.begin(), ids.begin() + listed, primary);
    // Brings the primary image to index 0 and keeps the others in order: {10, 20, 30} with primary
    // 30 becomes {30, 10, 20}. If no primary is found, the library's order stands.
    if (at != ids.begin() + listed) std::rotate(ids.begin(), at, at + 1);
  }
  const int index = params.HeifImageIndex;
  if (index < 0 || index >= listed) {
    progress.Abort("the HEIF file has %d image(s); image %d does not exist", listed, index);
    return;
  }
  heif_image_handle* rawHandle = nullptr;
  error = api.ImageHandle(context.get(), ids[size_t(index)], &rawHandle);
  if (error.code != heif_error_Ok || !rawHandle) {
    progress.Abort("image %d of the HEIF file cannot be opened: %s", index, error.message);
    return;
  }
  HandlePtr handle(rawHandle);
  const int width = api.HandleWidth(handle.get()), height = api.HandleHeight(handle.get());
  if (!AcceptPictureSize(width, height, "HEIF", progress)) return;
  const bool alpha = api.HandleHasAlpha(handle.get()) != 0;
  params.Width = width;
  params.Height = height;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = alpha ? 4 : 3;
  params.HeifImageCount = listed;
  params.HeifBitDepth = std::max(0, api.HandleLumaBits(handle.get()));
  const std::vector<uint8_t> exif = ExifOf(handle.get());
  // Comes before the orientation is set to 1, since the block may hold an orientation of its own.
  if (!exif.empty()) ParseExif(exif.data(), exif.size(), params);
  // libheif applies the file's rotation and mirroring; the Exif one would turn it twice.
  params.SetExifOrientation(1);
  // A profile of 16 MiB or more, or one that cannot be read, is passed over without failing the
  // picture.
  if (const size_t profile = api.RawProfileSize(handle.get()); profile > 0 && profile < (size_t(16) << 20)) {
    std::vector<uint8_t> bytes(profile);
    if (api.RawProfile(handle.get(), bytes.data()).code == heif_error_Ok) params.IccProfile = std::move(bytes);
  }
  // No pixels have been decoded up to here, so a parameters-only read stays cheap.
  if (paramsOnly) return;

  // Null when no thumbnail reaches the wanted side; the full picture is decoded then.
  HandlePtr thumbnail = params.WantedSide > 0 ? ThumbnailFor(handle.get(), params.WantedSide) : nullptr;
  const heif_image_handle* source = thumbnail ? thumbnail.get() : handle.get();
  std::unique_ptr<heif_decoding_options, DecodingOptionsDeleter> options(api.DecodingOptionsAlloc());
  if (options) options->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  error = api.DecodeImage(source, &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  if (error.code != heif_error_Ok || !rawImage) {
    progress.Abort("the HEIF picture cannot be decoded: %s", error.message);
    return;
  }
  std::unique_ptr<heif_image, ImageDeleter> decoded(rawImage);
  const int outWidth = api.ImageWidth(decoded.get(), heif_channel_interleaved);
  const int outHeight = api.ImageHeight(decoded.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* pixels = api.PlaneReadonly(decoded.get(), heif_channel_interleaved, &stride);
  const int channels = alpha ? 4 : 3;
  // The copy below reads outWidth * channels bytes from each row, so a shorter stride is refused.
  // The size is tested again because a thumbnail differs from the size accepted for the handle.
  if (!pixels || outWidth <= 0 || outHeight <= 0 || stride < outWidth * channels ||
      !AcceptPictureSize(outWidth, outHeight, "HEIF", progress)) {
    if (!progress.IsAborting()) progress.Abort("the HEIF decoder gave no usable 8-bit picture");
    return;
  }
  try {
    image.Allocate(outWidth, outHeight, ie24Bgr);
    if (alpha) {
      if (!mask) mask = std::make_unique<TIEMask>();
      mask->AllocateMask(outWidth, outHeight, 8);
    }
  } catch (const std::bad_alloc&) {
    progress.Abort("cannot allocate %d x %d pixels", outWidth, outHeight);
    return;
  }
  // The parameters then describe the picture delivered, not the larger one in the file.
  if (thumbnail) {
    params.Width = outWidth;
    params.Height = outHeight;
  }
  bool opaque = true;
  progress.SetTotal(outHeight);
  for (int y = 0; y < outHeight && !progress.IsAborting(); ++y) {
    const uint8_t* src = pixels + size_t(y) * size_t(stride);
    uint8_t* dst = image.ScanLine(y);
    uint8_t* a = alpha ? mask->MaskScanLine(y) : nullptr;
    for (int x = 0; x < outWidth; ++x, src += channels, dst += 3) {
      // The library gives red first, ie24Bgr stores blue first.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (a) {
        a[x] = src[3];
        opaque &= src[3] == 255;
      }
    }
    progress.Report(y + 1);
  }
  // opaque is still true only when no alpha below 255 was met.
  if (alpha) mask->SetMaskFull(opaque);
}

}  // namespace velmora
