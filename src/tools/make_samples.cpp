// Writes the sample folder that `make run` opens: one picture in each format the viewer
// reads, all made by this program's own writers from one drawing (a cursor is an icon
// with a hot spot; the animated GIF is three frames of our GIF writer put together; the
// metafile is drawn record by record). Usage: velmora-make-samples FOLDER
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "imageio/pictureio.h"

namespace velmora {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct TScene {
  double sunX = 0.72, sunY = 0.28;  // the sun's centre, as parts of the width and height
};

void Put(uint8_t* px, int r, int g, int b) {
  px[0] = uint8_t(b);
  px[1] = uint8_t(g);
  px[2] = uint8_t(r);
}

// Height of the mountain ridge at x, as a part of the picture's height from the top.
double Ridge(double x) { return 0.62 - 0.18 * std::sin(x * 7.1) * std::exp(-std::pow(x - 0.35, 2) * 4) - 0.08 * std::sin(x * 17.0); }

// A sky, a sun, mountains and a lake: colours, gradients and edges for every codec to show.
void Draw(TIEBitmap& picture, int width, int height, const TScene& scene) {
  picture.Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.ScanLine(y);
    const double v = double(y) / height;
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width;
      uint8_t* px = row + 3 * x;
      const double dx = (u - scene.sunX) * width, dy = (v - scene.sunY) * height;
      const double sun = std::sqrt(dx * dx + dy * dy) / (height * 0.11);
      if (v > 0.8) {
        Put(px, 40, int(90 + 60 * (v - 0.8) * 5), int(150 + 80 * std::sin(u * 40 + v * 90) * 0.2));
      } else if (v > Ridge(u)) {
        const int shade = int(60 + 80 * (v - Ridge(u)) * 3);
        Put(px, 40 + shade / 3, 90 + shade, 50);
      } else if (sun < 1) {
        Put(px, 255, 220, 60);
      } else {
        const double glow = std::max(0.0, 1.4 - sun * 0.35);
        Put(px, std::min(255, int(90 + 120 * v + 90 * glow)), std::min(255, int(150 + 70 * v + 60 * glow)),
            std::min(255, int(230 - 40 * v)));
      }
    }
  }
}

void Check(TPictureIO& io, const std::string& what) {
  if (io.Aborting) throw std::runtime_error(what + ": " + io.AbortReason);
}

std::vector<uint8_t> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

void SaveScene(const std::string& name, const std::function<void(TPictureIO&)>& setUp = {}, int scale = 1) {
  TPictureIO io;
  Draw(io.Bitmap(), kWidth / scale, kHeight / scale, TScene{});
  io.Params().SetDpiX(96);
  io.Params().SetDpiY(96);
  if (setUp) setUp(io);
  io.SaveToFile(name);
  Check(io, name);
}

// An icon written by our writer becomes a cursor: type 2, and the hot spot where an icon
// keeps its planes and bit count (the pictures inside carry their own depth).
void MakeCursor(const std::string& icon, const std::string& cursor) {
  std::vector<uint8_t> bytes = ReadAll(icon);
  if (bytes.size() < 6 || bytes[2] != 1) throw std::runtime_error("unexpected icon " + icon);
  bytes[2] = 2;
  const int count = bytes[4] | (bytes[5] << 8);
  for (int i = 0; i < count; ++i) {
    uint8_t* entry = &bytes[6 + 16 * size_t(i)];
    entry[4] = 2, entry[5] = 0;  // hot spot x
    entry[6] = 2, entry[7] = 0;  // hot spot y
  }
  WriteAll(cursor, bytes);
}

// Frames written one by one by our GIF writer, joined into one animation: the first file
// up to its trailer with a looping extension after its colour table, then each further
// frame's control extension and image, its global colour table turned into a local one.
std::vector<uint8_t> JoinGifFrames(const std::vector<std::vector<uint8_t>>& frames) {
  auto tableBytes = [](const std::vector<uint8_t>& gif) { return (gif[10] & 0x80) ? 3 * (2 << (gif[10] & 7)) : 0; };
  std::vector<uint8_t> out;
  for (size_t f = 0; f < frames.size(); ++f) {
    const std::vector<uint8_t>& gif = frames[f];
    const size_t table = size_t(tableBytes(gif));
    const size_t body = 13 + table;
    if (gif.size() < body + 19 || gif.back() != 0x3B) throw std::runtime_error("unexpected GIF frame");
    if (f == 0) {
      out.assign(gif.begin(), gif.begin() + long(body));
      const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
      out.insert(out.end(), loop, loop + sizeof loop);
      out.insert(out.end(), gif.begin() + long(body), gif.end() - 1);
      continue;
    }
    // control extension (8 bytes), then the image descriptor (10 bytes)
    if (gif[body] != 0x21 || gif[body + 8] != 0x2C) throw std::runtime_error("unexpected GIF frame layout");
    out.insert(out.end(), gif.begin() + long(body), gif.begin() + long(body + 18));
    out.back() = uint8_t(out.back() | 0x80 | (gif[10] & 7));  // a local colour table follows
    out.insert(out.end(), gif.begin() + 13, gif.begin() + long(body));
    out.insert(out.end(), gif.begin() + long(body + 18), gif.end() - 1);
  }
  out.push_back(0x3B);
  return out;
}

void MakeAnimatedGif(const std::string& folder) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 3; ++i) {
    TPictureIO io;
    TScene scene;
    scene.sunX = 0.25 + 0.25 * i;
    scene.sunY = 0.40 - 0.1 * i;
    Draw(io.Bitmap(), kWidth / 2, kHeight / 2, scene);
    io.Params().GifDelay = 60;  // hundredths of a second
    const std::string name = folder + "/.frame.gif";
    io.SaveToFile(name);
    Check(io, "GIF frame");
    frames.push_back(ReadAll(name));
    std::filesystem::remove(name);
  }
  WriteAll(folder + "/animation.gif", JoinGifFrames(frames));
}

// Page 1 in colour (LZW), page 2 a black-and-white fax page (CCITT Group 4).
void MakeMultiPageTiff(const std::string& name) {
  SaveScene(name, [](TPictureIO& io) { io.Params().TiffCompression = 5; });
  TPictureIO fax;
  TIEBitmap& page = fax.Bitmap();
  page.Allocate(kWidth * 2, kHeight * 2, ie24Bgr);
  for (int y = 0; y < page.Height(); ++y) {
    uint8_t* row = page.ScanLine(y);
    for (int x = 0; x < page.Width(); ++x) {
      // ruled lines and a few blocks of "text"
      const bool ink = (y % 24 == 0) || ((y / 8) % 3 == 1 && (x / 6) % 7 < 5 && x > 40 && x < page.Width() - 40 &&
                                         (x * 13 + y / 24 * 7) % 97 > 12);
      const int v = ink ? 0 : 255;
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(v);
    }
  }
  page.ConvertTo(ie1Bit);
  fax.Params().SetDpiX(200);
  fax.Params().SetDpiY(200);
  fax.Params().BitsPerSample = 1;
  fax.Params().SamplesPerPixel = 1;
  fax.Params().TiffCompression = 4;
  fax.Params().TiffImageIndex = 1;
  fax.InsertToFileTIFF(name);
  Check(fax, name);
}

// A placeable Windows metafile drawn record by record: sky, sun, mountains.
void MakeMetafile(const std::string& name) {
  std::vector<uint16_t> records;
  auto record = [&records](uint16_t function, std::vector<uint16_t> params) {
    const uint32_t size = uint32_t(3 + params.size());
    records.push_back(uint16_t(size));
    records.push_back(uint16_t(size >> 16));
    records.push_back(function);
    records.insert(records.end(), params.begin(), params.end());
  };
  auto rgb = [](int r, int g, int b) { return std::vector<uint16_t>{uint16_t(r | (g << 8)), uint16_t(b)}; };
  auto brush = [&](int r, int g, int b) {
    std::vector<uint16_t> p = {0};  // solid
    const std::vector<uint16_t> c = rgb(r, g, b);
    p.insert(p.end(), c.begin(), c.end());
    p.push_back(0);
    record(0x02FC, p);         // CreateBrushIndirect: takes object slot 0
    record(0x012D, {0});       // SelectObject
  };
  auto drop = [&] { record(0x01F0, {0}); };  // DeleteObject frees slot 0 again
  record(0x020B, {0, 0});                   // SetWindowOrg y, x
  record(0x020C, {uint16_t(kHeight), uint16_t(kWidth)});  // SetWindowExt height, width
  record(0x02FA, {5, 0, 0, 0, 0});          // CreatePenIndirect: no outline (slot 0)
  record(0x012D, {0});
  brush(110, 170, 235);
  record(0x041B, {uint16_t(kHeight * 4 / 5), uint16_t(kWidth), 0, 0});  // Rectangle b, r, t, l
  record(0x01F0, {1});
  brush(255, 220, 60);
  record(0x0418, {100, 262, 40, 202});  // Ellipse b, r, t, l
  record(0x01F0, {1});
  brush(70, 140, 60);
  std::vector<uint16_t> ridge = {0};
  for (int x = 0; x <= kWidth; x += 16) {
    ridge.push_back(uint16_t(x));
    ridge.push_back(uint16_t(Ridge(double(x) / kWidth) * kHeight));
  }
  ridge.push_back(uint16_t(kWidth));
  ridge.push_back(uint16_t(kHeight * 4 / 5));
  ridge.push_back(0);
  ridge.push_back(uint16_t(kHeight * 4 / 5));
  ridge[0] = uint16_t((ridge.size() - 1) / 2);
  record(0x0324, ridge);  // Polygon
  record(0x01F0, {1});
  brush(40, 110, 170);
  record(0x041B, {uint16_t(kHeight), uint16_t(kWidth), uint16_t(kHeight * 4 / 5), 0});
  drop();
  record(0x0000, {});  // end of file

  uint32_t maxRecord = 0;
  for (size_t i = 0; i < records.size();) {
    const uint32_t size = records[i] | (uint32_t(records[i + 1]) << 16);
    maxRecord = std::max(maxRecord, size);
    i += size;
  }
  std::vector<uint16_t> words = {0xCDD7, 0x9AC6, 0, 0, 0, uint16_t(kWidth), uint16_t(kHeight), 96, 0, 0};
  uint16_t sum = 0;
  for (uint16_t w : words) sum ^= w;
  words.push_back(sum);
  const uint32_t total = uint32_t(9 + records.size());
  const std::vector<uint16_t> header = {1, 9, 0x0300, uint16_t(total), uint16_t(total >> 16), 2,
                                        uint16_t(maxRecord), uint16_t(maxRecord >> 16), 0};
  words.insert(words.end(), header.begin(), header.end());
  words.insert(words.end(), records.begin(), records.end());
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(uint8_t(w));
    bytes.push_back(uint8_t(w >> 8));
  }
  WriteAll(name, bytes);
}

void MakeSamples(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string f = folder + "/";
  SaveScene(f + "bitmap.bmp");
  SaveScene(f + "run-length.rle", [](TPictureIO& io) {
    io.Bitmap().ConvertTo(ie8Indexed);  // run-length coding takes 8-bit palette pictures
    io.Params().BitsPerSample = 8;
    io.Params().SamplesPerPixel = 1;
    io.Params().BmpCompression = 1;
  });
  SaveScene(f + "paintbrush.pcx");
  SaveScene(f + "targa.tga");
  SaveScene(f + "pixmap.ppm");
  // A wireless bitmap holds at most 255 x 255 pixels.
  SaveScene(f + "wireless.wbmp", [](TPictureIO& io) { io.Bitmap().ConvertTo(ie1Bit); }, 2);
  SaveScene(f + "photo.jpg", [](TPictureIO& io) {
    TIOParamsVals& p = io.Params();
    p.ExifPresent = true;
    p.ExifMake = "Velmora";
    p.ExifModel = "Sample generator";
    p.ExifImageDescription = "Mountains at noon";
    p.ExifDateTime = "2026:12:26 12:00:00";
    p.JpegQuality = 90;
  });
  SaveScene(f + "transparent.png", [](TPictureIO& io) {
    // Opaque in the middle, fading out towards the corners.
    TIEBitmap& alpha = io.Bitmap().AlphaChannel();
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = alpha.ScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        const double dx = (x - kWidth / 2.0) / (kWidth / 2.0), dy = (y - kHeight / 2.0) / (kHeight / 2.0);
        row[x] = uint8_t(std::clamp(int(255 * (1.6 - std::sqrt(dx * dx + dy * dy))), 0, 255));
      }
    }
    io.Bitmap().SetAlphaFull(false);
  });
  SaveScene(f + "jpeg2000.jp2");
  SaveScene(f + ".icon.ico", [](TPictureIO& io) { io.Params().IcoSizes = TIOParamsVals::TIcoSizes{{{48, 48}}}; });
  std::filesystem::copy_file(f + ".icon.ico", f + "icon.ico", std::filesystem::copy_options::overwrite_existing);
  MakeCursor(f + ".icon.ico", f + "cursor.cur");
  std::filesystem::remove(f + ".icon.ico");
  MakeAnimatedGif(folder);
  MakeMultiPageTiff(f + "two-pages.tif");
  MakeMetafile(f + "drawing.wmf");
  // The formats written through libraries, and a drawing.
  SaveScene(f + "photo.webp", [](TPictureIO& io) { io.Params().WebpQuality = 85; });
  SaveScene(f + "photo.avif", [](TPictureIO& io) { io.Params().HeifQuality = 70; });
  SaveScene(f + "lossless.jxl", [](TPictureIO& io) { io.Params().JxlLossless = true; });
  const std::string drawing =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"240\" viewBox=\"0 0 320 240\">\n"
            "  <rect x=\"10\" y=\"10\" width=\"300\" height=\"220\" rx=\"24\" fill=\"#2a5db0\"/>\n"
            "  <circle cx=\"200\" cy=\"120\" r=\"80\" fill=\"#f2c230\" fill-opacity=\"0.8\"/>\n"
            "  <path d=\"M30 200 C 100 60, 180 260, 290 90\" stroke=\"#d03050\" stroke-width=\"8\" fill=\"none\"/>\n"
            "</svg>\n";
  WriteAll(f + "drawing.svg", std::vector<uint8_t>(drawing.begin(), drawing.end()));
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-make-samples FOLDER\n");
    return 2;
  }
  try {
    velmora::MakeSamples(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-make-samples: %s\n", e.what());
    return 1;
  }
  return 0;
}
