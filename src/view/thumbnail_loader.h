// Making one thumbnail, on whichever thread calls it: from the freedesktop cache when it
// holds a valid entry, else by reading the file with the engine (JPEG decoded at reduced
// size), writing the cache entry and fitting the result into the cell.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "raster/iebitmap.h"
#include "view/view_resample.h"

namespace velmora::thumbloader {

struct Request {
  QString fileName;
  QSize cell{96, 96};
  TResampleFilter filter = rfNone;
  // Turned upright by the file's Exif orientation. The shared cache holds upright
  // thumbnails, so a picture stored turned is made without it when this is off.
  bool upright = true;
  QString cacheRoot;  // empty: no cache
};

struct Result {
  QImage image;  // fitted into the cell; null when failed
  bool failed = false;
  bool decoded = false;    // the engine read the file
  bool fromCache = false;  // a valid cache entry was used
};

Result MakeThumbnail(const Request& request);

// The raster as a QImage (ARGB32), with its alpha plane where it has one. Null for an
// empty raster.
QImage BitmapToImage(TIEBitmap& bitmap);

}  // namespace velmora::thumbloader
