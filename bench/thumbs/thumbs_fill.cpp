// velmora_thumbs_bench [--size N] [--filter 0|1|2] FOLDER
// Fills a thumbnail view with FOLDER's pictures (the cache at $XDG_CACHE_HOME/thumbnails)
// and returns when every thumbnail has been made. Prints counts and the time to stderr;
// exit status 1 when a thumbnail is missing.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "view/TThumbnailView.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int size = 128, filter = 0;
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) size = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--filter") && i + 1 < argc) filter = std::atoi(argv[++i]);
    else folder = argv[i];
  }
  if (!folder) {
    std::fprintf(stderr, "usage: %s [--size N] [--filter 0|1|2] FOLDER\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QElapsedTimer clock;
  clock.start();
  velmora::TThumbnailView view;
  view.resize(800, 600);
  view.SetThumbSize(size, size);
  view.SetFilter(velmora::TResampleFilter(filter));
  const int count = view.FillFromFolder(QString::fromLocal8Bit(folder));
  const bool done = view.WaitForThumbnails(600000);
  int ready = 0;
  for (int i = 0; i < count; ++i) ready += view.IsThumbnailReady(i) ? 1 : 0;
  std::fprintf(stderr, "%d files, %d thumbnails, %d decoded, %d from cache, %lld ms\n", count, ready,
               view.DecodeCount(), view.CacheHitCount(), static_cast<long long>(clock.elapsed()));
  return done && ready == count ? 0 : 1;
}
