/*
 * Turns SVG or gzip-compressed SVG bytes into a picture that can be drawn at a requested size.
 * OpenSvgDrawing does the checking once: it limits the size, inflates when needed, looks at the
 * root element, rewrites the XML through Sanitise and works out a natural size. The rewritten text
 * is then kept in a TSvgDrawing, which parses it anew for each drawing, so no renderer is held
 * between calls. The caller's ensureApplication function travels with the picture, because it has
 * to run before QtSvg is used.
 */
#include "platform/qt/svg_renderer_qt.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// An SVGZ inflates to at most this much text; more is refused as a compression bomb.
constexpr size_t kMaxSvgBytes = size_t(64) << 20;

// A gzip file has at least a 10-byte header and an 8-byte trailer, so 18 bytes or fewer cannot
// hold a drawing and are treated as plain text.
bool IsGzip(const std::vector<uint8_t>& data) { return data.size() > 18 && data[0] == 0x1F && data[1] == 0x8B; }

// Unpacks in pieces of 64 KiB, so the size is checked as the text grows and not taken from the
// file's own claim. True is returned only when the end of the gzip stream was reached within the
// limit; truncated or damaged data gives false.
bool Inflate(const std::vector<uint8_t>& data, QByteArray& out) {
  z_stream z;
  std::memset(&z, 0, sizeof(z));
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer in place of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data.data());
  // The narrowing to uInt loses nothing, as OpenSvgDrawing has already refused data above
  // kMaxSvgBytes.
  z.avail_in = uInt(data.size());
  out.clear();
  char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof(buffer);
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, qsizetype(sizeof(buffer) - z.avail_out));
    // Replacing the status ends the loop and also overrides a Z_STREAM_END from the same pass, so
    // a text whose last piece crosses the limit is refused too.
    if (size_t(out.size()) > kMaxSvgBytes) status = Z_MEM_ERROR;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

// A reference QtSvg may follow that stays inside the file: a fragment or inline data.
bool InsideReference(QStringView value) {
  // Trimmed first, so " #a" counts as a fragment. "other.svg#a" does not: it names a file before
  // the fragment.
  const QString v = value.trimmed().toString();
  return v.startsWith('#') || v.startsWith("data:", Qt::CaseInsensitive);
}

// Compares the local name, so a plain href and a prefixed one such as xlink:href are both caught.
bool IsHref(const QXmlStreamAttribute& a) { return a.name() == u"href"; }

// The document again, without its document type (no entities) and without references to
// anything outside it: such <image> elements are left out, such href attributes dropped,
// style sheet imports removed. False when the text is not well-formed XML.
bool Sanitise(const QByteArray& in, QByteArray& out) {
  QXmlStreamReader reader(in);
  QXmlStreamWriter writer(&out);
  while (!reader.atEnd()) {
    reader.readNext();
    switch (reader.tokenType()) {
      case QXmlStreamReader::NoToken:
      case QXmlStreamReader::Invalid:
      case QXmlStreamReader::DTD:
      case QXmlStreamReader::EntityReference:
      case QXmlStreamReader::ProcessingInstruction:
        break;
      case QXmlStreamReader::StartElement: {
        const QXmlStreamAttributes attributes = reader.attributes();
        bool outsideImage = false;
        QXmlStreamAttributes kept;
        for (const QXmlStreamAttribute& a : attributes) {
          if (IsHref(a) && !InsideReference(a.value())) {
            outsideImage |= reader.name() == u"image" || reader.name() == u"feImage";
            continue;
          }
          kept.append(a);
        }
        if (outsideImage) {
          // Reads on to the matching end tag, so that tag does not come up in the loop and the
          // writer's open elements stay balanced. Children of the element go with it.
          reader.skipCurrentElement();
          break;
        }
        // Namespaces and attributes can be added only while the start tag is still open, so they
        // follow at once, before another token is written.
        writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
        for (const QXmlStreamNamespaceDeclaration& ns : reader.namespaceDeclarations())
          writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
        writer.writeAttributes(kept);
        break;
      }
      case QXmlStreamReader::Characters: {
        QString text = reader.text().toString();
        // @import would name another style sheet; none is read.
        if (text.contains(QLatin1String("@import"), Qt::CaseInsensitive))
          text.replace(QLatin1String("@import"), QLatin1String("@ignored"), Qt::CaseInsensitive);
        if (reader.isCDATA()) writer.writeCDATA(text);
        else writer.writeCharacters(text);
        break;
      }
      // End tags, comments and the start and end of the document are copied as they are.
      default:
        writer.writeCurrentToken(reader);
    }
  }
  return !reader.hasError();
}

// Holds the rewritten text and its natural size in pixels. Both render methods give false before
// touching the caller's pixels if the canvas or the drawing fails.
class TSvgDrawing : public TMetafilePicture {
 public:
  TSvgDrawing(QByteArray svg, int width, int height, void (*ensureApplication)())
      : svg_(std::move(svg)), width_(width), height_(height), ensureApplication_(ensureApplication) {}
  int NaturalWidth() const override { return width_; }
  int NaturalHeight() const override { return height_; }
  bool Enhanced() const override { return false; }
  TMetafileKind Kind() const override { return TMetafileKind::Svg; }

  bool Render(int width, int height, TIEBgr background, uint8_t* pixels, int64_t rowBytes) override {
    QImage canvas(width, height, QImage::Format_RGB32);
    if (canvas.isNull()) return false;
    canvas.fill(QColor(background.r, background.g, background.b));
    if (!Draw(canvas)) return false;
    for (int y = 0; y < height; ++y) {
      // Draw has returned by now and its painter is gone, so the canvas is complete. rowBytes is
      // the distance between the caller's rows and may include padding.
      const uint8_t* in = canvas.constScanLine(y);  // B, G, R, unused
      uint8_t* out = pixels + rowBytes * y;
      for (int x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
    }
    return true;
  }

  bool RenderBgra(int width, int height, uint8_t* pixels, int64_t rowBytes) override {
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return false;
    canvas.fill(Qt::transparent);
    if (!Draw(canvas)) return false;
    // Undone here rather than by QImage's conversion, which hands large pictures to a
    // thread pool that outlives the call.
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = canvas.constScanLine(y);  // B, G, R, A, premultiplied
      uint8_t* out = pixels + rowBytes * y;
      for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const unsigned a = in[3];
        // Divides the alpha back out, rounding to nearest: a stored 64 with alpha 128 gives (64 *
        // 255 + 64) / 128 = 128. Alpha 0 would divide by zero and has no colour to recover, so it
        // gives 0; the minimum keeps rounding from passing 255.
        for (int c = 0; c < 3; ++c) out[c] = a == 0 ? 0 : uint8_t(std::min(255u, (in[c] * 255u + a / 2) / a));
        out[3] = uint8_t(a);
      }
    }
    return true;
  }

 private:
  // Stretches the drawing over the whole canvas, so keeping its proportions is up to the caller's
  // width and height.
  bool Draw(QImage& canvas) {
    ensureApplication_();
    QSvgRenderer renderer(svg_);
    if (!renderer.isValid()) return false;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    renderer.render(&painter, QRectF(0, 0, canvas.width(), canvas.height()));
    return true;
  }

  QByteArray svg_;
  int width_, height_;
  void (*ensureApplication_)();
};

}  // namespace

std::unique_ptr<TMetafilePicture> OpenSvgDrawing(const std::vector<uint8_t>& data, void (*ensureApplication)()) {
  // The limit applies to the input as it arrives, compressed or not; Inflate applies it again to
  // the unpacked text.
  if (data.empty() || data.size() > kMaxSvgBytes) return nullptr;
  QByteArray text;
  if (IsGzip(data)) {
    if (!Inflate(data, text)) return nullptr;
  } else {
    text = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
  }
  // The root element must be svg; anything else is not ours to draw.
  {
    QXmlStreamReader probe(text);
    // Passes over the XML declaration, document type and comments before the root. A parse error
    // also ends the loop, and the test below then finds no start element.
    while (!probe.atEnd() && probe.readNext() != QXmlStreamReader::StartElement) {
    }
    if (probe.tokenType() != QXmlStreamReader::StartElement || probe.name() != u"svg") return nullptr;
  }
  QByteArray clean;
  if (!Sanitise(text, clean)) return nullptr;
  ensureApplication();
  QSvgRenderer renderer(clean);
  if (!renderer.isValid()) return nullptr;
  // A drawing that gives no usable size of its own falls back on its viewBox: "0 0 40 30" gives 40
  // by 30. With neither, there is nothing to scale from and it is refused.
  QSize size = renderer.defaultSize();
  if (size.isEmpty()) size = renderer.viewBoxF().size().toSize();
  if (size.isEmpty()) return nullptr;
  return std::make_unique<TSvgDrawing>(std::move(clean), size.width(), size.height(), ensureApplication);
}

}  // namespace velmora
