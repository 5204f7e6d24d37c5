// The toolkit metafile renderer, built as a small module that the imaging library loads
// on first use: WMF through libwmf's SVG device, EMF through libemf2svg, and the SVG
// drawn by QtSvg onto a canvas filled with the caller's background. Keeping it a module
// keeps Qt out of velmora-cli's start-up and out of the imaging library.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/metafile_renderer.h"
#include "platform/qt/svg_renderer_qt.h"

namespace velmora {

namespace {

constexpr double kScreenDpi = 96.0;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"

uint32_t U32At(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
         (uint32_t(d[at + 3]) << 24);
}
int32_t I32At(const std::vector<uint8_t>& d, size_t at) { return int32_t(U32At(d, at)); }

bool IsEmf(const std::vector<uint8_t>& d) {
  return d.size() >= 88 && U32At(d, 0) == 1 && U32At(d, 40) == kEmfSignature;
}

bool IsWmf(const std::vector<uint8_t>& d) {
  if (d.size() >= 22 && U32At(d, 0) == 0x9AC6CDD7) return true;  // placeable header
  return d.size() >= 18 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0;
}

uint16_t U16At(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | (d[at + 1] << 8)); }

// libwmf reserves the header's largest-record size before reading anything, so a header
// claiming gigabytes would be believed. The field is set to the largest record really
// present (walking the records up to the end of the data or the end record).
bool FixWmfLargestRecord(std::vector<uint8_t>& d) {
  const size_t header = U32At(d, 0) == 0x9AC6CDD7 ? 22 : 0;
  constexpr size_t kMetaHeaderBytes = 18;
  if (d.size() < header + kMetaHeaderBytes || U16At(d, header + 2) != 9) return false;
  uint64_t largest = 3;
  for (size_t pos = header + kMetaHeaderBytes; pos + 6 <= d.size();) {
    const uint64_t words = U32At(d, pos);
    if (words < 3 || words * 2 > d.size() - pos) break;
    largest = std::max(largest, words);
    if (U16At(d, pos + 4) == 0) break;  // end record
    pos += size_t(words * 2);
  }
  for (int i = 0; i < 4; ++i) d[header + 12 + i] = uint8_t(largest >> (8 * i));
  return true;
}

// QtSvg measures text with the font database, which needs an application object; the
// viewer has one, velmora-cli and the tests get a headless one here.
void EnsureApplication() {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "velmora";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QGuiApplication(argc, argv);  // lives until the process ends
}

// The SVG text of a WMF and its size in pixels at screen resolution.
bool WmfToSvg(std::vector<uint8_t>& data, std::string& svg, int& width, int& height) {
  wmfAPI* api = nullptr;
  wmfAPI_Options options;
  std::memset(&options, 0, sizeof options);
  options.function = wmf_svg_function;
  const unsigned long flags =
      WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (wmf_api_create(&api, flags, &options) != wmf_E_None) return false;
  char* buffer = nullptr;
  size_t length = 0;
  FILE* memory = open_memstream(&buffer, &length);
  bool ok = memory && data.size() < size_t(INT32_MAX) &&
            wmf_mem_open(api, data.data(), long(data.size())) == wmf_E_None;
  wmfD_Rect box{};
  unsigned int w = 0, h = 0;
  ok = ok && wmf_scan(api, 0, &box) == wmf_E_None &&
       wmf_display_size(api, &w, &h, kScreenDpi, kScreenDpi) == wmf_E_None && w > 0 && h > 0 &&
       w <= INT32_MAX && h <= INT32_MAX;
  if (ok) {
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->bbox = box;
    device->width = w;
    device->height = h;
    device->flags |= WMF_SVG_INLINE_IMAGES;
    device->out = wmf_stream_create(api, memory);
    ok = device->out && wmf_play(api, 0, &box) == wmf_E_None;
  }
  wmf_mem_close(api);
  wmf_api_destroy(api);
  if (memory) std::fclose(memory);
  if (ok && buffer) svg.assign(buffer, length);
  std::free(buffer);
  width = int(w);
  height = int(h);
  return ok && !svg.empty();
}

// The SVG text of an EMF and its size in pixels from the header's inclusive bounds.
bool EmfToSvg(std::vector<uint8_t>& data, std::string& svg, int& width, int& height) {
  const int64_t w = int64_t(I32At(data, 16)) - I32At(data, 8) + 1;
  const int64_t h = int64_t(I32At(data, 20)) - I32At(data, 12) + 1;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
  generatorOptions options;
  std::memset(&options, 0, sizeof options);
  static char noNameSpace[] = "";
  options.nameSpace = noNameSpace;
  options.svgDelimiter = true;
  options.emfplus = true;
  options.imgWidth = double(w);
  options.imgHeight = double(h);
  char* out = nullptr;
  size_t length = 0;
  const int ok = emf2svg(reinterpret_cast<char*>(data.data()), data.size(), &out, &length, &options);
  if (ok && out) svg.assign(out, length);
  std::free(out);
  width = int(w);
  height = int(h);
  return ok && !svg.empty();
}

class TSvgPicture : public TMetafilePicture {
 public:
  TSvgPicture(const std::string& svg, int width, int height, bool enhanced)
      : svg_(QByteArray(svg.data(), qsizetype(svg.size()))), width_(width), height_(height),
        enhanced_(enhanced) {}
  bool Valid() { return QSvgRenderer(svg_).isValid(); }
  int NaturalWidth() const override { return width_; }
  int NaturalHeight() const override { return height_; }
  bool Enhanced() const override { return enhanced_; }

  bool Render(int width, int height, TIEBgr background, uint8_t* pixels, int64_t rowBytes) override {
    EnsureApplication();
    QSvgRenderer renderer(svg_);
    if (!renderer.isValid()) return false;
    QImage canvas(width, height, QImage::Format_RGB32);
    if (canvas.isNull()) return false;
    canvas.fill(QColor(background.r, background.g, background.b));
    {
      QPainter painter(&canvas);
      painter.setRenderHint(QPainter::Antialiasing, false);  // the platform renderer's look
      renderer.render(&painter, QRectF(0, 0, width, height));
    }
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = canvas.constScanLine(y);  // B, G, R, unused
      uint8_t* out = pixels + rowBytes * y;
      for (int x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
    return true;
  }

 private:
  QByteArray svg_;
  int width_, height_;
  bool enhanced_;
};

class TQtMetafileRenderer : public TMetafileRenderer {
 public:
  std::unique_ptr<TMetafilePicture> Open(const std::string& fileName) override {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return nullptr;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!IsEmf(data) && !IsWmf(data)) return OpenSvgDrawing(data, EnsureApplication);
    std::string svg;
    int width = 0, height = 0;
    const bool enhanced = IsEmf(data);
    if (enhanced ? !EmfToSvg(data, svg, width, height)
                 : !(IsWmf(data) && FixWmfLargestRecord(data) && WmfToSvg(data, svg, width, height)))
      return nullptr;
    EnsureApplication();
    auto picture = std::make_unique<TSvgPicture>(svg, width, height, enhanced);
    if (!picture->Valid()) return nullptr;
    return picture;
  }
};

}  // namespace

}  // namespace velmora

extern "C" __attribute__((visibility("default"))) velmora::TMetafileRenderer*
VelmoraCreateMetafileRenderer() {
  return new velmora::TQtMetafileRenderer();
}
