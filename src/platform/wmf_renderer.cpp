/*
 * Draws WMF files into 24-bit pixels with libwmf's gd device, whose functions are looked up at run
 * time. Opening a file checks the library and the header, then runs a short session to measure the
 * natural size at 96 dpi; the resulting picture keeps the file's bytes. Each render starts a new
 * session on those bytes, plays them onto a gd image of the requested size and blends that over
 * the caller's pixels. Sessions do not check that the library loaded, so they must come after a
 * successful open.
 */
#include "platform/wmf_renderer.h"

#include <dlfcn.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "imageio/ie_limits.h"

namespace velmora {

namespace {

struct TWmfApi {
  wmf_error_t (*ApiCreate)(wmfAPI**, unsigned long, wmfAPI_Options*) = nullptr;
  wmf_error_t (*ApiDestroy)(wmfAPI*) = nullptr;
  wmf_error_t (*MemOpen)(wmfAPI*, unsigned char*, long) = nullptr;
  wmf_error_t (*MemClose)(wmfAPI*) = nullptr;
  wmf_error_t (*Scan)(wmfAPI*, unsigned long, wmfD_Rect*) = nullptr;
  wmf_error_t (*Play)(wmfAPI*, unsigned long, wmfD_Rect*) = nullptr;
  wmf_error_t (*DisplaySize)(wmfAPI*, unsigned int*, unsigned int*, double, double) = nullptr;
  void (*GdFunction)(wmfAPI*) = nullptr;
  int* (*GdImagePixels)(void*) = nullptr;
  // Set only when every pointer above was resolved. The lookup stops at the first missing name and
  // leaves the later pointers null, so none may be called while this is false.
  bool Loaded = false;
};

template <typename T>
bool Resolve(void* library, const char* name, T& target) {
  target = library ? reinterpret_cast<T>(dlsym(library, name)) : nullptr;
  return target != nullptr;
}

const TWmfApi& Wmf() {
  static TWmfApi api;
  static std::once_flag once;
  // Concurrent first callers wait here until the table is filled. The library is never closed,
  // which keeps the pointers valid for the life of the process; a failed load is not retried.
  std::call_once(once, [] {
    void* library = dlopen("libwmf-0.2.so.7", RTLD_NOW | RTLD_LOCAL);
    api.Loaded = Resolve(library, "wmf_api_create", api.ApiCreate) &&
                 Resolve(library, "wmf_api_destroy", api.ApiDestroy) &&
                 Resolve(library, "wmf_mem_open", api.MemOpen) &&
                 Resolve(library, "wmf_mem_close", api.MemClose) &&
                 Resolve(library, "wmf_scan", api.Scan) &&
                 Resolve(library, "wmf_play", api.Play) &&
                 Resolve(library, "wmf_display_size", api.DisplaySize) &&
                 Resolve(library, "wmf_gd_function", api.GdFunction) &&
                 Resolve(library, "wmf_gd_image_pixels", api.GdImagePixels);
  });
  return api;
}

// Screen resolution the natural size is measured in.
constexpr double kScreenDpi = 96.0;
// gd keeps 7 bits of alpha, 127 meaning nothing was drawn.
constexpr int kGdTransparent = 127;

// One libwmf session over the file's bytes; the library keeps state per session.
class TWmfSession {
 public:
  // The library reads from the vector's own buffer, so data must outlive the session and not be
  // resized meanwhile.
  explicit TWmfSession(std::vector<uint8_t>& data) {
    const TWmfApi& api = Wmf();
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = api.GdFunction;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (api.ApiCreate(&api_, flags, &options) != wmf_E_None) {
      // Keeps the destructor from closing and destroying a session that was not created.
      api_ = nullptr;
      return;
    }
    if (data.size() > size_t(INT32_MAX) ||
        api.MemOpen(api_, data.data(), long(data.size())) != wmf_E_None)
      return;
    opened_ = api.Scan(api_, 0, &box_) == wmf_E_None;
  }
  ~TWmfSession() {
    const TWmfApi& api = Wmf();
    if (api_) {
      api.MemClose(api_);
      api.ApiDestroy(api_);
    }
  }
  bool Ok() const { return api_ && opened_; }

  bool DisplaySize(unsigned int& width, unsigned int& height) {
    return Wmf().DisplaySize(api_, &width, &height, kScreenDpi, kScreenDpi) == wmf_E_None;
  }

  // Plays the picture onto a width x height gd image and blends it over `pixels`.
  bool Draw(int width, int height, uint8_t* pixels, int64_t rowBytes) {
    const TWmfApi& api = Wmf();
    wmf_gd_t* device = WMF_GD_GetData(api_);
    device->type = wmf_gd_image;
    device->bbox = box_;
    device->width = unsigned(width);
    device->height = unsigned(height);
    if (api.Play(api_, 0, &box_) != wmf_E_None || !device->gd_image) return false;
    const int* source = api.GdImagePixels(device->gd_image);
    if (!source) return false;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = pixels + rowBytes * y;
      const int* in = source + int64_t(width) * y;
      for (int x = 0; x < width; ++x, row += 3) {
        const uint32_t p = uint32_t(in[x]);
        const int transparency = int((p >> 24) & 0x7F);
        // The two weights add up to 127, and half of that is added to round. A sample of 200 at
        // transparency 64 over an old byte of 100 gives (200 * 63 + 100 * 64 + 63) / 127 = 150; at
        // transparency 127 the old byte stays.
        const int opacity = kGdTransparent - transparency;
        const int rgb[3] = {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};  // b, g, r
        for (int c = 0; c < 3; ++c)
          row[c] = uint8_t((rgb[c] * opacity + row[c] * transparency + kGdTransparent / 2) /
                           kGdTransparent);
      }
    }
    return true;
  }

 private:
  wmfAPI* api_ = nullptr;
  wmfD_Rect box_{};
  bool opened_ = false;
};

class TWmfPicture : public TMetafilePicture {
 public:
  TWmfPicture(std::vector<uint8_t> data, int width, int height)
      : data_(std::move(data)), width_(width), height_(height) {}
  int NaturalWidth() const override { return width_; }
  int NaturalHeight() const override { return height_; }
  bool Enhanced() const override { return false; }
  // The background colour is ignored: undrawn areas keep what pixels already holds, so the caller
  // has to fill it first.
  bool Render(int width, int height, TIEBgr, uint8_t* pixels, int64_t rowBytes) override {
    if (!CheckedImageSize(width, height, 32, nullptr, nullptr)) return false;
    TWmfSession session(data_);
    return session.Ok() && session.Draw(width, height, pixels, rowBytes);
  }

 private:
  std::vector<uint8_t> data_;
  int width_, height_;
};

class TWmfRenderer : public TMetafileRenderer {
 public:
  std::unique_ptr<TMetafilePicture> Open(const std::string& fileName) override {
    if (!Wmf().Loaded) return nullptr;
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return nullptr;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!IsWmf(data)) return nullptr;
    unsigned int width = 0, height = 0;
    {
      // This session has to end before data is moved into the picture, since it works on that
      // buffer.
      TWmfSession session(data);
      if (!session.Ok() || !session.DisplaySize(width, height)) return nullptr;
    }
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
    return std::make_unique<TWmfPicture>(std::move(data), int(width), int(height));
  }

  // A placeable header, or a plain header of a memory or disk metafile.
  static bool IsWmf(const std::vector<uint8_t>& d) {
    if (d.size() >= 22 && d[0] == 0xD7 && d[1] == 0xCD && d[2] == 0xC6 && d[3] == 0x9A) return true;
    // Bytes 2 and 3 hold the header's own length in 16-bit words, low byte first: 9 words are the
    // 18 bytes required here.
    return d.size() >= 18 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0;
  }
};

}  // namespace

bool WmfAvailable() { return Wmf().Loaded; }

std::shared_ptr<TMetafileRenderer> WmfRenderer() {
  // One instance without fields serves all callers. It is returned even when libwmf did not load;
  // its Open then gives nullptr.
  static std::shared_ptr<TMetafileRenderer> renderer = std::make_shared<TWmfRenderer>();
  return renderer;
}

}  // namespace velmora
