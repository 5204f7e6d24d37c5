// The adjustment dialog: fourteen pages of picture adjustment with a live preview.
//
// The page list on the left chooses the operation; the original and the result are shown
// side by side above the page's controls (a slider and a number box for each number, a
// list for each choice). The preview is computed on a downscaled copy by a worker thread:
// a newer request cancels the one in flight, so moving a slider never freezes the dialog.
// The dialog itself never touches the picture: the caller applies Values() of Page() to
// the full picture when exec() returns Accepted.
#pragma once

#include <QDialog>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "proc/adjust.h"
#include "raster/iebitmap.h"
#include "ui/caption_table.h"

class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace velmora {

class TfmEffects : public QDialog {
  Q_OBJECT

 public:
  explicit TfmEffects(QWidget* parent = nullptr);
  ~TfmEffects() override;

  // Takes a downscaled copy of `picture` (and of the selection, when given) for the
  // preview, resets every page to its defaults and shows `page`.
  void Prepare(TIEBitmap& picture, const TIEMask* selection, TIEAdjustOp page);
  // The largest side of the preview copy (default 360).
  void SetPreviewSide(int side) { previewSide_ = side; }

  // Sets every text from the string tables: `code` "ENU", "RUS" or "BUL"; "" the design
  // texts; any other code changes nothing. The caller passes Settings.Language each time
  // the dialog is shown.
  void ApplyLanguage(const std::string& code);
  // The rows of the dialog's texts by object name: the fixed controls, each parameter's
  // label ("lbl_radius", one per page that has the parameter) and each choice of a list
  // ("cmb_operation.2"). The page list ("lstPages") is filled with AdjustPageTitle.
  static std::span<const TCaptionRow> CaptionRows();

  TIEAdjustOp Page() const;
  void SetPage(TIEAdjustOp page);
  // The current page's values, one per parameter.
  std::vector<double> Values() const;
  // Sets the current page's parameter `index` as the user would (slider, box or list).
  void SetValue(int index, double value);

  // --- the preview ---
  bool PreviewPending() const { return pending_; }
  int PreviewsShown() const { return shown_; }
  TIEBitmap& PreviewOriginal() { return original_; }
  TIEBitmap& PreviewResult() { return result_; }
  QLabel* StatusLabel() const { return lblStatus_; }
  QLabel* OriginalLabel() const { return imgOriginal_; }
  QLabel* ResultLabel() const { return imgResult_; }
  QPushButton* OkButton() const { return btnOK_; }
  QPushButton* CancelButton() const { return btnCancel_; }

 signals:
  void PreviewShown();

 private:
  struct TControl {
    QSlider* slider = nullptr;
    QDoubleSpinBox* box = nullptr;
    QComboBox* list = nullptr;
    double scale = 1;  // slider steps per unit
  };
  struct TPageWidgets {
    const TIEAdjustPage* page = nullptr;
    QWidget* panel = nullptr;
    std::vector<TControl> controls;
    QLabel* message = nullptr;  // why the page cannot run
    bool available = true;
  };
  struct TJob {
    uint64_t generation = 0;
    TIEAdjustOp op = aoContrast;
    std::vector<double> values;
    std::unique_ptr<TIEBitmap> picture;
    std::shared_ptr<const TIEMask> selection;  // null: the whole picture
    std::shared_ptr<std::atomic<bool>> cancel;
  };

  QWidget* BuildPage(TPageWidgets& widgets);
  void ResetPage(TPageWidgets& widgets);
  void PageChanged(int row);
  void RequestPreview();
  void WorkerLoop();
  void Delivered(uint64_t generation, std::shared_ptr<TIEBitmap> result, QImage image, QString problem);
  void ShowImage(QLabel* label, const QImage& image);
  void ShowStatus();

  QListWidget* lstPages_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* imgOriginal_ = nullptr;
  QLabel* imgResult_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  std::vector<TPageWidgets> pages_;
  bool syncing_ = false;
  std::string language_;  // "" until a language is applied: the design texts
  QString previewProblem_;  // why the newest preview failed; empty: it did not
  int previewSide_ = 360;
  double previewScale_ = 1;  // preview side / picture side

  TIEBitmap original_, result_;
  std::shared_ptr<const TIEMask> selection_;  // at the preview's size; null: none
  bool pending_ = false;
  int shown_ = 0;
  uint64_t generation_ = 0;

  // The worker: the newest request waits in next_, the running one's flag in running_.
  std::mutex lock_;
  std::condition_variable wake_;
  std::unique_ptr<TJob> next_;
  std::shared_ptr<std::atomic<bool>> running_;
  bool stop_ = false;
  std::thread worker_;
};

// The page list's entry for `page` in the language of `code` ("" the design text; null for
// a code that is no language). A page named like the menu item that opens it takes that
// item's entry without its mnemonic and trailing "...".
QString AdjustPageTitle(TIEAdjustOp page, const std::string& code);
// A menu caption as a title: "Us&er Filter..." -> "User Filter".
QString MenuCaptionAsTitle(QString caption);

// The values of a page for a preview `scale` times the picture's size: lengths in pixels
// (wave, sharpening radius, morphology window) shrink with it, so the preview looks like
// the result will.
std::vector<double> PreviewValues(TIEAdjustOp op, std::vector<double> values, double scale);

// The picture (any kind) as a 24-bit QImage.
QImage AdjustPreviewImage(TIEBitmap& picture);

}  // namespace velmora
