// Renders the program's SVG icon into PNG files of the usual theme sizes, drawn with QtSvg
// and written by our own PNG writer. Usage: velmora-render-icon ICON.svg OUTFOLDER SIZE...
// (writes OUTFOLDER/SIZExSIZE/apps/velmora.png).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "imageio/pictureio.h"

namespace {

// The ARGB picture as our raster: colour in 24-bit BGR, coverage in the alpha plane.
void ToRaster(const QImage& image, velmora::TIEBitmap& picture) {
  picture.Allocate(image.width(), image.height(), velmora::ie24Bgr);
  velmora::TIEBitmap& alpha = picture.AlphaChannel();
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uint8_t* out = picture.ScanLine(y);
    uint8_t* a = alpha.ScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      out[3 * x] = uint8_t(qBlue(in[x]));
      out[3 * x + 1] = uint8_t(qGreen(in[x]));
      out[3 * x + 2] = uint8_t(qRed(in[x]));
      a[x] = uint8_t(qAlpha(in[x]));
    }
  }
  picture.SetAlphaFull(false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: velmora-render-icon ICON.svg OUTFOLDER SIZE...\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "velmora-render-icon: %s is no SVG picture\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "velmora-render-icon: bad size %s\n", argv[i]);
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32);  // not premultiplied: alpha kept apart
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      svg.render(&painter, QRectF(0, 0, size, size));
    }
    const std::string folder = std::string(argv[2]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::filesystem::create_directories(folder);
    velmora::TPictureIO io;
    ToRaster(image, io.Bitmap());
    io.SaveToFilePNG(folder + "/velmora.png");
    if (io.Aborting) {
      std::fprintf(stderr, "velmora-render-icon: %s: %s\n", folder.c_str(), io.AbortReason.c_str());
      return 1;
    }
  }
  return 0;
}
