// The adjustment dialog through both effects menus: its pages, the preview on a worker
// thread, OK with one undo entry and Cancel without a trace.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <functional>

#include "proc/adjust.h"
#include "proc/edit_history.h"
#include "ui/UEffects.h"
#include "viewer_fixture.h"

namespace velmora::test {
namespace {

// 40 x 30 with every pixel different, so that each page's operation shows.
void WriteGradient(const std::string& path) {
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(40, 30, ie24Bgr);
  for (int y = 0; y < 30; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < 40; ++x) {
      row[3 * x] = uint8_t(x * 6), row[3 * x + 1] = uint8_t(y * 8), row[3 * x + 2] = uint8_t(250 - x * 3 - y * 2);
      if ((x / 5 + y / 5) % 2) row[3 * x + 1] = uint8_t(row[3 * x + 1] / 2);
    }
  }
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << path;
}

std::string Bytes(TIEBitmap& b) {
  std::string all = std::to_string(b.Width()) + "x" + std::to_string(b.Height()) + ":" + std::to_string(b.PixelKind());
  const int bytes = (b.Width() * b.BitsPerPixel() + 7) / 8;
  for (int y = 0; y < b.Height(); ++y) all.append(reinterpret_cast<const char*>(b.ScanLine(y)), size_t(bytes));
  return all;
}

// Waits until the dialog has shown the preview of its newest request.
bool WaitForPreview(TfmEffects& dialog) { return QTest::qWaitFor([&] { return !dialog.PreviewPending(); }, 60000); }

class AdjustDialogTest : public ViewerFixture {
 protected:
  void StartOnGradient() {
    WriteGradient(pics.File("a.bmp"));
    Start();
    ASSERT_EQ(Shown(), "a.bmp");
    original.Assign(View().IEBitmap());
  }
  // Triggers `item` and, once the dialog is up, runs `inside` on it; the dialog is closed
  // with Cancel afterwards unless `inside` closed it.
  void WithDialog(QAction* item, const std::function<void(TfmEffects&)>& inside) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = Viewer().findChild<TfmEffects*>("fmEffects");
      if (!dialog) {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
      }
      EXPECT_TRUE(dialog->isVisible());
      ran = true;
      inside(*dialog);  // its failed assertions return here, and the dialog still closes
      if (dialog->isVisible()) dialog->CancelButton()->click();
    });
    item->trigger();
    EXPECT_TRUE(ran);
  }
  TEditHistory& History() { return Actions().EditHistory(); }

  TIEBitmap original;
};

struct TItem {
  const char* name;  // the browser's item; the viewer's adds "1"
  TIEAdjustOp page;
};
constexpr TItem kItems[] = {
    {"Contrast", aoContrast}, {"HSV", aoHsv},          {"HSL", aoHsl},         {"RGB", aoRgb},
    {"peEqualize", aoEqualize}, {"FFT", aoFft},        {"Gamma", aoGamma},     {"Sharpen", aoSharpen},
    {"UserFilter", aoUserFilter}, {"BumpMap", aoBumpMap}, {"Lens", aoLens},    {"Wave", aoWave},
    {"Morph", aoMorph},       {"Rotate", aoRotate},
};

TEST_F(AdjustDialogTest, EachMenuItemOpensItsPageAndCancelLeavesNoTrace) {
  StartOnGradient();
  const std::string before = Bytes(View().IEBitmap());
  for (const TItem& item : kItems) {
    const std::string browserName = std::string("mnu_") + item.name, viewerName = browserName + "1";
    for (QAction* action : {Browser().Menu(browserName.c_str()), Viewer().Menu(viewerName.c_str())}) {
      ASSERT_NE(action, nullptr) << browserName;
      EXPECT_TRUE(action->isEnabled()) << browserName;
      WithDialog(action, [&](TfmEffects& dialog) {
        EXPECT_EQ(dialog.Page(), item.page) << browserName;
        // The page's own controls are the ones shown.
        const QWidget* page = dialog.findChild<QWidget*>(AdjustPage(item.page).Name);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible()) << browserName;
        ASSERT_TRUE(WaitForPreview(dialog));
        EXPECT_FALSE(dialog.OriginalLabel()->pixmap().isNull());
        EXPECT_FALSE(dialog.ResultLabel()->pixmap().isNull());
        // A value moved, then Cancel.
        const TIEAdjustParam& first = AdjustPage(item.page).Params[0];
        dialog.SetValue(0, first.Max);
      });
      EXPECT_EQ(Bytes(View().IEBitmap()), before) << browserName;
      EXPECT_EQ(History().UndoCount(), 0) << browserName;
      EXPECT_EQ(History().RedoCount(), 0) << browserName;
    }
  }
}

TEST_F(AdjustDialogTest, OkAppliesThePageWithOneUndoEntryAndUndoRestores) {
  StartOnGradient();
  struct TCase {
    const char* item;
    std::vector<double> values;  // set on the page in order
  } cases[] = {
      {"mnu_Gamma1", {1.8}},
      {"mnu_HSV", {40, -30, 10}},
      {"mnu_Morph1", {1, 2}},
      {"mnu_Rotate", {30, 1, 1}},
      {"mnu_Sharpen1", {2, 1.5, 3}},
  };
  for (const TCase& c : cases) {
    const int undoBefore = History().UndoCount();
    TIEBitmap before;
    before.Assign(View().IEBitmap());
    TIEAdjustOp op = aoContrast;
    WithDialog(Viewer().Menu(c.item) ? Viewer().Menu(c.item) : Browser().Menu(c.item), [&](TfmEffects& dialog) {
      op = dialog.Page();
      for (size_t i = 0; i < c.values.size(); ++i) dialog.SetValue(int(i), c.values[i]);
      EXPECT_EQ(dialog.Values(), c.values) << c.item;
      ASSERT_TRUE(WaitForPreview(dialog));
      // The preview is the operation on the downscaled copy.
      TIEBitmap expected;
      expected.Assign(dialog.PreviewOriginal());
      ASSERT_TRUE(ApplyAdjustment(expected, op, c.values));
      EXPECT_EQ(Bytes(dialog.PreviewResult()), Bytes(expected)) << c.item;
      dialog.OkButton()->click();
    });
    TIEBitmap expected;
    expected.Assign(before);
    ASSERT_TRUE(ApplyAdjustment(expected, op, c.values));
    EXPECT_EQ(Bytes(View().IEBitmap()), Bytes(expected)) << c.item;
    EXPECT_EQ(History().UndoCount(), undoBefore + 1) << c.item;
    if (op == aoRotate) EXPECT_NE(View().IEBitmap().Width(), before.Width());
  }
  // Undo walks back through every change to the picture first shown.
  for (size_t i = 0; i < std::size(cases); ++i) Viewer().Menu("mnu_Undo1")->trigger();
  EXPECT_EQ(Bytes(View().IEBitmap()), Bytes(original));
  EXPECT_EQ(History().UndoCount(), 0);
}

TEST_F(AdjustDialogTest, OkOnASelectionChangesOnlyTheSelectedPixels) {
  StartOnGradient();
  View().SelectRect(QRectF(5, 4, 10, 8));
  ASSERT_TRUE(View().Selected());
  TIEMask mask;
  View().SelectionToMask(mask);
  WithDialog(Viewer().Menu("mnu_Contrast1"), [&](TfmEffects& dialog) {
    dialog.SetValue(0, 50);
    dialog.SetValue(1, 20);
    dialog.OkButton()->click();
  });
  TIEBitmap expected;
  expected.Assign(original);
  AdjustContrast(expected, 50, 20, &mask);
  EXPECT_EQ(Bytes(View().IEBitmap()), Bytes(expected));
  int changed = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool same = std::memcmp(View().IEBitmap().ScanLine(y) + 3 * x, original.ScanLine(y) + 3 * x, 3) == 0;
      if (!mask.GetMaskPixel(x, y)) ASSERT_TRUE(same) << x << "," << y;
      else changed += !same;
    }
  EXPECT_GT(changed, 40);
}

TEST_F(AdjustDialogTest, APictureLessViewOpensNoDialog) {
  Start();  // in the empty folder of pictures
  Viewer().Menu("mnu_Gamma1")->trigger();  // would block in exec() if it opened
  EXPECT_EQ(Viewer().findChild<TfmEffects*>("fmEffects"), nullptr);
  EXPECT_EQ(History().UndoCount(), 0);
}

// The dialog on its own, with a large preview, so that each preview takes a while.
TEST_F(AdjustDialogTest, SliderMovesLeaveTheEventLoopRunningAndTheNewestRequestWins) {
  TfmEffects dialog;
  dialog.SetPreviewSide(2400);
  TIEBitmap big;
  big.Allocate(2400, 1600, ie24Bgr);
  for (int y = 0; y < 1600; ++y)
    for (int x = 0; x < 2400 * 3; ++x) big.ScanLine(y)[x] = uint8_t((x * 7 + y * 13) >> 3);
  dialog.Prepare(big, nullptr, aoRotate);
  dialog.show();
  ASSERT_TRUE(WaitForPreview(dialog));
  const int shown = dialog.PreviewsShown();

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(0);
  dialog.findChild<QSlider*>("sld_angle")->setValue(1250);  // 12.5 degrees, as a drag would
  // The slider's signal returned at once: the preview is still on its way.
  EXPECT_TRUE(dialog.PreviewPending());
  EXPECT_EQ(dialog.PreviewsShown(), shown);
  dialog.findChild<QSlider*>("sld_angle")->setValue(-3300);  // a newer request
  ASSERT_TRUE(WaitForPreview(dialog));
  ticker.stop();
  EXPECT_GT(ticks, 0);  // timers kept firing while the worker computed
  EXPECT_EQ(dialog.PreviewsShown(), shown + 1);  // the first request's result never showed
  EXPECT_DOUBLE_EQ(dialog.findChild<QDoubleSpinBox*>("edt_angle")->value(), -33.0);
  TIEBitmap expected;
  expected.Assign(dialog.PreviewOriginal());
  RotateFree(expected, -33, rbBlack, true);
  EXPECT_EQ(Bytes(dialog.PreviewResult()), Bytes(expected));
}

TEST_F(AdjustDialogTest, ADownscaledPreviewShrinksLengthsInPixels) {
  TfmEffects dialog;
  dialog.SetPreviewSide(100);
  TIEBitmap picture;
  picture.Allocate(400, 200, ie24Bgr);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400 * 3; ++x) picture.ScanLine(y)[x] = uint8_t(x + y * 3);
  dialog.Prepare(picture, nullptr, aoWave);
  ASSERT_EQ(dialog.PreviewOriginal().Width(), 100);
  dialog.SetValue(0, 20);  // amplitude
  dialog.SetValue(1, 80);  // wavelength
  ASSERT_TRUE(WaitForPreview(dialog));
  TIEBitmap expected;
  expected.Assign(dialog.PreviewOriginal());
  Wave(expected, 5, 20, 0, wvHorizontal);  // a quarter of each
  EXPECT_EQ(Bytes(dialog.PreviewResult()), Bytes(expected));
  struct TCase {
    TIEAdjustOp op;
    std::vector<double> values, expected;
  } cases[] = {
      {aoMorph, {1, 9}, {1, 2}},          {aoMorph, {0, 1}, {0, 1}},          {aoSharpen, {1, 4, 3}, {1, 1, 3}},
      {aoSharpen, {1, 0.2, 0}, {1, 0.1, 0}}, {aoGamma, {1.8}, {1.8}},        {aoWave, {8, 4, 90, 1}, {2, 2, 90, 1}},
  };
  for (const TCase& c : cases) EXPECT_EQ(PreviewValues(c.op, c.values, 0.25), c.expected) << AdjustPage(c.op).Name;
}

TEST_F(AdjustDialogTest, WithoutTheFftLibraryItsPageSaysSoAndCannotBeConfirmed) {
  SetFftLibrary("libvelmora-no-such-fftw.so.3");
  {
    TfmEffects dialog;
    TIEBitmap picture;
    picture.Allocate(20, 10, ie24Bgr);
    picture.Fill(128);
    dialog.Prepare(picture, nullptr, aoFft);
    dialog.show();
    auto* message = dialog.findChild<QLabel*>("lblUnavailable");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains("libvelmora-no-such-fftw.so.3")) << message->text().toStdString();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.findChild<QSlider*>("sld_cutoff")->isEnabled());
    dialog.SetPage(aoGamma);  // the other pages still work
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(WaitForPreview(dialog));
  }
  SetFftLibrary("libfftw3.so.3");
}

// The FFT library goes missing while the dialog is open (the page was built with it), for
// as long as the object lives.
struct TFftLibraryGone {
  static constexpr const char* kMissing = "libvelmora-no-such-fftw.so.3";
  TFftLibraryGone() { SetFftLibrary(kMissing); }
  ~TFftLibraryGone() { SetFftLibrary("libfftw3.so.3"); }
};

TEST_F(AdjustDialogTest, APreviewThatCannotRunSaysWhyAndTheDialogStaysUsable) {
  StartOnGradient();
  const std::string before = Bytes(View().IEBitmap());
  WithDialog(Viewer().Menu("mnu_FFT1"), [&](TfmEffects& dialog) {
    ASSERT_EQ(dialog.Page(), aoFft);
    ASSERT_TRUE(WaitForPreview(dialog));
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    auto* status = dialog.findChild<QLabel*>("lblStatus");
    ASSERT_NE(status, nullptr);
    TFftLibraryGone gone;
    dialog.SetValue(1, 45);  // cutoff: a new preview, which cannot run
    ASSERT_TRUE(WaitForPreview(dialog));
    EXPECT_TRUE(status->text().contains(TFftLibraryGone::kMissing)) << status->text().toStdString();
    EXPECT_TRUE(dialog.ResultLabel()->pixmap().isNull());  // no stale result beside the message
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Neither the button nor the Return key confirms what cannot run.
    dialog.OkButton()->click();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Another page previews and may be confirmed; back on the FFT page the reason returns.
    dialog.SetPage(aoGamma);
    dialog.SetValue(0, 2.2);
    ASSERT_TRUE(WaitForPreview(dialog));
    EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
    EXPECT_FALSE(dialog.ResultLabel()->pixmap().isNull());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.SetPage(aoFft);
    ASSERT_TRUE(WaitForPreview(dialog));
    EXPECT_TRUE(status->text().contains(TFftLibraryGone::kMissing)) << status->text().toStdString();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
  });
  EXPECT_EQ(Bytes(View().IEBitmap()), before);
  EXPECT_EQ(History().UndoCount(), 0);
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AdjustDialogTest, OkOnAPageThatCannotRunOnTheFullPictureReportsAndChangesNothing) {
  StartOnGradient();
  const std::string before = Bytes(View().IEBitmap());
  {
    TFftLibraryGone* gone = nullptr;
    WithDialog(Viewer().Menu("mnu_FFT1"), [&](TfmEffects& dialog) {
      ASSERT_TRUE(WaitForPreview(dialog));
      ASSERT_TRUE(dialog.OkButton()->isEnabled());
      gone = new TFftLibraryGone;  // after the preview, before the full picture
      dialog.OkButton()->click();
    });
    delete gone;
  }
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains(TFftLibraryGone::kMissing)) << dialogs.errors[0].toStdString();
  EXPECT_EQ(Bytes(View().IEBitmap()), before);
  EXPECT_EQ(History().UndoCount(), 0);
  // With the library back the same item works again.
  WithDialog(Viewer().Menu("mnu_FFT1"), [&](TfmEffects& dialog) {
    ASSERT_TRUE(WaitForPreview(dialog));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.OkButton()->click();
  });
  EXPECT_EQ(History().UndoCount(), 1);
  EXPECT_NE(Bytes(View().IEBitmap()), before);
}

}  // namespace
}  // namespace velmora::test
