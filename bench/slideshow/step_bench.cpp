// velmora_step_bench [--pictures N] [--width W] [--height H] [--keep FOLDER]
// Writes N JPEGs of W x H (default 20 of 4000 x 3000) into a temporary folder, starts the
// viewer on it with auto-fit on and steps through the folder with the Next key. Each step
// is timed from the key to the picture painted at its fitted zoom:
//   preloaded   - the neighbours are decoded ahead; the key comes once the viewer is idle
//                 (the way a person looks at each picture for a moment);
//   back-to-back - decoded ahead, but the key comes as soon as the picture is painted;
//   no preload  - every step decodes the file when it is asked for.
// A step whose picture is first shown from a reduced-scale decode (a big JPEG) is also
// timed to that first painted frame ("first look"); the step's time is always the one to
// the full picture painted.
// Prints the figures and, when djpeg is installed, djpeg's time for one of the files.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "app/picture_loader.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

// A photograph-like picture: smooth colour fields with fine texture, so the JPEG holds
// what a camera picture holds and decodes as slowly.
void WritePicture(const std::string& path, int width, int height, int seed) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(width, height, ie24Bgr);
  uint32_t noise = 0x9E3779B9u * uint32_t(seed + 1);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int grain = int(noise >> 28) - 8;
      const double fx = double(x) / width, fy = double(y) / height;
      row[x * 3 + 0] = uint8_t(std::clamp(int(128 + 100 * std::sin(6 * fx + seed) * fy) + grain, 0, 255));
      row[x * 3 + 1] = uint8_t(std::clamp(int(255 * fx * (1 - fy)) + grain, 0, 255));
      row[x * 3 + 2] = uint8_t(std::clamp(int(200 * fy + 40 * std::cos(9 * fy + fx * seed)) + grain, 0, 255));
    }
  }
  io.Params().JpegQuality = 90;
  io.SaveToFile(path);
  if (io.Aborting) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), io.AbortReason.c_str());
    std::exit(1);
  }
}

struct TFigures {
  double mean = 0, median = 0, worst = 0;
};

struct TSteps {
  std::vector<double> full;       // key to the full picture painted
  std::vector<double> firstLook;  // key to the reduced first look painted, for the steps that had one
};

TFigures Summarise(std::vector<double> ms) {
  TFigures f;
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  f.mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
  f.median = ms[ms.size() / 2];
  f.worst = ms.back();
  return f;
}

// Runs the event loop while `busy` holds; the repaint that follows a step is the
// benchmark's own, so no further events (the view's deferred update) run here.
void WaitWhile(const std::function<bool()>& busy) {
  while (busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

enum class TMode { Preloaded, BackToBack, NoPreload };

TSteps StepThrough(TApplication& app, TMode mode, int pictures) {
  TActions& actions = *app.Actions;
  TPictureLoader& loader = actions.PictureLoader();
  TPictureView& view = *app.Form2->Image1();
  loader.SetPreloadBudget(mode == TMode::NoPreload ? 0 : 512ll << 20);
  auto busy = [&] { return loader.Pending() || loader.Preloading() || loader.Running() > 0; };
  auto settle = [&] {
    WaitWhile(busy);
    QCoreApplication::processEvents();
  };
  // From the first picture, its neighbour decoded ahead when preloading.
  app.fmMainForm->SetListSelectedIndex(0);
  actions.ShowPicture(actions.CurrentListFilePath());
  settle();
  view.viewport()->repaint();
  TSteps steps;
  for (int i = 1; i < pictures; ++i) {
    if (mode != TMode::BackToBack) settle();
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    WaitWhile([&] { return actions.PictureLoading() && !view.ShowsStandIn(); });
    if (view.ShowsStandIn()) {
      view.viewport()->repaint();
      steps.firstLook.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    WaitWhile([&] { return actions.PictureLoading(); });
    view.viewport()->repaint();
    steps.full.push_back(double(clock.nsecsElapsed()) / 1e6);
    if (app.fmMainForm->ListSelectedIndex() != i) {
      std::fprintf(stderr, "step %d: the list is on row %d\n", i, app.fmMainForm->ListSelectedIndex());
      std::exit(1);
    }
  }
  settle();
  return steps;
}

double DjpegMilliseconds(const QString& file) {
  double best = -1;
  for (int run = 0; run < 5; ++run) {
    QProcess djpeg;
    QElapsedTimer clock;
    clock.start();
    djpeg.start("djpeg", {"-outfile", "/dev/null", file});
    if (!djpeg.waitForFinished(60000) || djpeg.exitCode() != 0) return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    best = best < 0 ? ms : std::min(best, ms);
  }
  return best;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int pictures = 20, width = 4000, height = 3000;
  const char* keep = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pictures") && i + 1 < argc)
      pictures = std::max(2, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--width") && i + 1 < argc)
      width = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--height") && i + 1 < argc)
      height = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc)
      keep = argv[++i];
  }
  // A settings folder and a picture folder of its own, removed at the end unless kept.
  const QString root =
      keep ? QString::fromLocal8Bit(keep) : QDir::temp().filePath("velmora-step-bench-" + QString::number(::getpid()));
  QDir().mkpath(root + "/pictures");
  QDir().mkpath(root + "/config");
  setenv("VELMORA_CONFIG_HOME", (root + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit().constData(), 1);
  QApplication qt(argc, argv);
  QElapsedTimer writing;
  writing.start();
  for (int i = 0; i < pictures; ++i) {
    const QString file = QString("%1/pictures/p%2.jpg").arg(root).arg(i, 2, 10, QChar('0'));
    if (!QFileInfo::exists(file)) WritePicture(file.toStdString(), width, height, i);
  }
  std::fprintf(stderr, "%d JPEGs of %d x %d ready in %lld ms\n", pictures, width, height,
               static_cast<long long>(writing.elapsed()));
  QDir::setCurrent(root + "/pictures");

  ScriptedDialogs dialogs;
  TApplication app({}, dialogs);
  app.quit = [] {};
  app.Start();
  app.Actions->WaitForPicture();
  app.Form2->setGeometry(0, 0, 1280, 960);
  app.Settings.AutoFit = true;
  app.Actions->ApplyViewSettings();
  QCoreApplication::processEvents();
  std::printf("view %d x %d\n", app.Form2->Image1()->viewport()->width(), app.Form2->Image1()->viewport()->height());

  struct Run {
    const char* name;
    TMode mode;
  } runs[] = {{"preloaded", TMode::Preloaded}, {"back-to-back", TMode::BackToBack}, {"no preload", TMode::NoPreload}};
  for (const Run& run : runs) {
    const TSteps steps = StepThrough(app, run.mode, pictures);
    const TFigures f = Summarise(steps.full);
    std::printf("%-13s %d steps: mean %7.2f ms, median %7.2f ms, worst %7.2f ms per step (zoom %.1f %%)\n", run.name,
                pictures - 1, f.mean, f.median, f.worst, app.Form2->Image1()->Zoom());
    if (!steps.firstLook.empty()) {
      const TFigures look = Summarise(steps.firstLook);
      std::printf("  first look  %d steps: mean %7.2f ms, median %7.2f ms, worst %7.2f ms to the reduced picture painted\n",
                  int(steps.firstLook.size()), look.mean, look.median, look.worst);
    }
  }
  const double djpeg = DjpegMilliseconds(root + "/pictures/p00.jpg");
  if (djpeg >= 0) std::printf("djpeg         one picture: %7.2f ms (best of 5)\n", djpeg);
  app.fmMainForm->close();
  if (!keep) QDir(root).removeRecursively();
  return 0;
}
