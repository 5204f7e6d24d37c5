/*
 * Shows a page of controls for each picture adjustment and previews the chosen one on a shrunk
 * copy of the picture. Prepare must load a picture first; from then on a change of page or value
 * packs the current state into a job for a single worker thread. The worker computes the result
 * and posts it back to the dialog's thread, which drops it if a newer request has been made. A
 * lock guards the waiting job, the running job's cancel flag and the stop flag, while the widgets
 * and the preview's source stay with the dialog's thread.
 */
#include "ui/UEffects.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "raster/ie_resample.h"

namespace velmora {
namespace {

// clang-format off
constexpr TCaptionRow kCaptions[] = {
  {"fmEffects", TText::Adjust_fmEffects},
  {"lstPages", kRunTimeText},  // AdjustPageTitle
  {"lbOriginal", TText::Adjust_lbOriginal},
  {"lbResult", TText::Adjust_lbResult},
  {"btnOK", TText::Adjust_btnOK},
  {"btnCancel", TText::Adjust_btnCancel},
  {"lblStatus", kRunTimeText},       // the page's or the preview's problem
  {"lblUnavailable", kRunTimeText},  // Adjust_FftUnavailable with the library's file
  {"lblWeights", TText::Adjust_lblWeights},
  // a parameter's label, by the parameter's name
  {"lbl_contrast", TText::Adjust_lbl_contrast},
  {"lbl_brightness", TText::Adjust_lbl_brightness},
  {"lbl_hue", TText::Adjust_lbl_hue},
  {"lbl_saturation", TText::Adjust_lbl_saturation},
  {"lbl_value", TText::Adjust_lbl_value},
  {"lbl_lightness", TText::Adjust_lbl_lightness},
  {"lbl_red", TText::Adjust_lbl_red},
  {"lbl_green", TText::Adjust_lbl_green},
  {"lbl_blue", TText::Adjust_lbl_blue},
  {"lbl_low", TText::Adjust_lbl_low},
  {"lbl_high", TText::Adjust_lbl_high},
  {"lbl_mode", TText::Adjust_lbl_mode},
  {"lbl_cutoff", TText::Adjust_lbl_cutoff},
  {"lbl_gamma", TText::Adjust_lbl_gamma},
  {"lbl_amount", TText::Adjust_lbl_amount},
  {"lbl_radius", TText::Adjust_lbl_radius},
  {"lbl_threshold", TText::Adjust_lbl_threshold},
  {"lbl_divisor", TText::Adjust_lbl_divisor},
  {"lbl_bias", TText::Adjust_lbl_bias},
  {"lbl_azimuth", TText::Adjust_lbl_azimuth},
  {"lbl_elevation", TText::Adjust_lbl_elevation},
  {"lbl_depth", TText::Adjust_lbl_depth},
  {"lbl_refraction", TText::Adjust_lbl_refraction},
  {"lbl_x", TText::Adjust_lbl_x},
  {"lbl_y", TText::Adjust_lbl_y},
  {"lbl_amplitude", TText::Adjust_lbl_amplitude},
  {"lbl_wavelength", TText::Adjust_lbl_wavelength},
  {"lbl_phase", TText::Adjust_lbl_phase},
  {"lbl_direction", TText::Adjust_lbl_direction},
  {"lbl_operation", TText::Adjust_lbl_operation},
  {"lbl_angle", TText::Adjust_lbl_angle},
  {"lbl_background", TText::Adjust_lbl_background},
  {"lbl_smoothing", TText::Adjust_lbl_smoothing},
  // the choices of a list, in the order of the parameter's values
  {"cmb_red.0", TText::Adjust_choice_off},
  {"cmb_red.1", TText::Adjust_choice_on},
  {"cmb_green.0", TText::Adjust_choice_off},
  {"cmb_green.1", TText::Adjust_choice_on},
  {"cmb_blue.0", TText::Adjust_choice_off},
  {"cmb_blue.1", TText::Adjust_choice_on},
  {"cmb_mode.0", TText::Adjust_choice_lowpass},
  {"cmb_mode.1", TText::Adjust_choice_highpass},
  {"cmb_direction.0", TText::Adjust_choice_horizontal},
  {"cmb_direction.1", TText::Adjust_choice_vertical},
  {"cmb_operation.0", TText::Adjust_choice_erode},
  {"cmb_operation.1", TText::Adjust_choice_dilate},
  {"cmb_operation.2", TText::Adjust_choice_open},
  {"cmb_operation.3", TText::Adjust_choice_close},
  {"cmb_background.0", TText::Adjust_choice_black},
  {"cmb_background.1", TText::Adjust_choice_white},
  {"cmb_background.2", TText::Adjust_choice_transparent},
  {"cmb_smoothing.0", TText::Adjust_choice_none},
  {"cmb_smoothing.1", TText::Adjust_choice_bilinear},
};

// Ties a page to the text its title is made from. A page missing from the table gets an empty
// title.
struct TPageTitle {
  TIEAdjustOp page;
  TText text;
};
// The menu item's entry where the item names the page as the page list would; the HSV,
// HSL and RGB items keep "HSV..." in every language, and "Морфинг..." is no morphology.
constexpr TPageTitle kPageTitles[] = {
  {aoContrast, TText::mnu_Contrast},   {aoHsv, TText::Adjust_page_Hsv},       {aoHsl, TText::Adjust_page_Hsl},
  {aoRgb, TText::Adjust_page_Rgb},     {aoEqualize, TText::mnu_peEqualize},   {aoFft, TText::mnu_FFT},
  {aoGamma, TText::mnu_Gamma},         {aoSharpen, TText::mnu_Sharpen},       {aoUserFilter, TText::mnu_UserFilter},
  {aoBumpMap, TText::mnu_BumpMap},     {aoLens, TText::mnu_Lens},             {aoWave, TText::mnu_Wave},
  {aoMorph, TText::Adjust_page_Morph}, {aoRotate, TText::mnu_Rotate},
};
// clang-format on

// The text of a row for `code`; "" gives the design text.
QString TextOf(const char* name, const std::string& code) {
  return code.empty() ? DesignCaptionFor(kCaptions, name) : CaptionFor(kCaptions, name, code);
}

// Looks a text up by its id, where TextOf goes through a widget's row. An empty code means Russian
// here.
QString EntryOf(TText id, const std::string& code) {
  return code.empty() ? Tr(id, TLanguage::Russian) : Tr(id, code);
}

}  // namespace

// Turns a menu caption into a heading: "&Contrast..." becomes "Contrast". The closing dots go
// first, written either as three characters or as the single ellipsis character.
QString MenuCaptionAsTitle(QString caption) {
  if (caption.endsWith("...")) caption.chop(3);
  else if (caption.endsWith(QChar(0x2026))) caption.chop(1);
  QString title;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // In "R&&D" the first ampersand is skipped and the second copied, giving "R&D". An ampersand
    // at the very end has nothing to mark and is kept.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;  // "&&" is one ampersand
    title += caption[i];
  }
  return title.trimmed();
}

QString AdjustPageTitle(TIEAdjustOp page, const std::string& code) {
  if (!code.empty() && !KnownLanguage(code)) return {};
  for (const TPageTitle& t : kPageTitles)
    if (t.page == page) return MenuCaptionAsTitle(EntryOf(t.text, code));
  return {};
}

std::span<const TCaptionRow> TfmEffects::CaptionRows() { return kCaptions; }

// Works on a copy, so the caller's picture keeps its pixel format and alpha channel. It runs on
// the worker as well as on the dialog's thread, and so returns a QImage, since a QPixmap belongs
// to the GUI thread. A picture without pixels gives a null image.
QImage AdjustPreviewImage(TIEBitmap& picture) {
  if (picture.Width() <= 0 || picture.Height() <= 0 || picture.PixelKind() == ieNoPixels) return {};
  TIEBitmap colour;
  colour.Assign(picture);
  colour.RemoveAlphaChannel();
  if (colour.PixelKind() != ie24Bgr) colour.ConvertTo(ie24Bgr);
  QImage image(colour.Width(), colour.Height(), QImage::Format_RGB888);
  for (int y = 0; y < colour.Height(); ++y) {
    const uint8_t* s = colour.ScanLine(y);
    uchar* d = image.scanLine(y);
    // The bitmap stores blue, green, red and the image wants red, green, blue, so the outer two
    // bytes change places. Rows are fetched one by one because QImage pads each to a multiple of
    // four bytes.
    for (int x = 0; x < colour.Width(); ++x) d[3 * x] = s[3 * x + 2], d[3 * x + 1] = s[3 * x + 1], d[3 * x + 2] = s[3 * x];
  }
  return image;
}

// Scales the values that depend on picture size, so that the small preview looks like the full
// result. `values` is a copy and the caller's numbers stay at full size. Operations not listed
// pass through unchanged.
std::vector<double> PreviewValues(TIEAdjustOp op, std::vector<double> values, double scale) {
  auto shrink = [&](size_t i, double least) {
    if (i < values.size()) values[i] = std::max(least, values[i] * scale);
  };
  switch (op) {
    case aoWave: shrink(0, 0), shrink(1, 2); break;
    // At a scale of 0.25 a value of 8 becomes 2, while 0.2 would become 0.05 and is held at 0.1.
    case aoSharpen: shrink(1, 0.1); break;
    case aoMorph:
      // Stays a whole number of at least 1: at a scale of 0.25, 3 gives 0.75 and rounds to 1, and
      // 10 gives 2.5 and rounds to 3.
      if (values.size() > 1) values[1] = std::max(1.0, std::round(values[1] * scale));
      break;
    default: break;
  }
  return values;
}

TfmEffects::TfmEffects(QWidget* parent) : QDialog(parent) {
  setObjectName("fmEffects");
  setModal(true);

  lstPages_ = new QListWidget(this);
  lstPages_->setObjectName("lstPages");
  stack_ = new QStackedWidget(this);
  pages_.reserve(AdjustPages().size());  // the controls' slots point into it
  // One index serves pages_, the list's rows and the stack's widgets, so the three are filled
  // together. The rows stay without text until ApplyLanguage.
  for (const TIEAdjustPage& page : AdjustPages()) {
    pages_.push_back(TPageWidgets{&page, nullptr, {}, nullptr, true});
    lstPages_->addItem(QString());
    stack_->addWidget(BuildPage(pages_.back()));
  }

  imgOriginal_ = new QLabel(this);
  imgOriginal_->setObjectName("imgOriginal");
  imgResult_ = new QLabel(this);
  imgResult_->setObjectName("imgResult");
  for (QLabel* label : {imgOriginal_, imgResult_}) {
    label->setFixedSize(previewSide_, previewSide_ * 3 / 4);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
  }
  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName("lblStatus");
  lblStatus_->setWordWrap(true);  // a long reason wraps instead of widening the dialog

  btnOK_ = new QPushButton(this);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  btnCancel_ = new QPushButton(this);
  btnCancel_->setObjectName("btnCancel");
  connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* original = new QLabel(this);
  original->setObjectName("lbOriginal");
  auto* result = new QLabel(this);
  result->setObjectName("lbResult");
  auto* previews = new QGridLayout;
  previews->addWidget(original, 0, 0, Qt::AlignCenter);
  previews->addWidget(result, 0, 1, Qt::AlignCenter);
  previews->addWidget(imgOriginal_, 1, 0);
  previews->addWidget(imgResult_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lblStatus_, 1);
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel_);
  auto* right = new QVBoxLayout;
  right->addLayout(previews);
  right->addWidget(stack_, 1);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lstPages_);
  layout->addLayout(right, 1);

  // Connected after the list is filled, so building the rows cannot call PageChanged on a
  // half-built dialog.
  connect(lstPages_, &QListWidget::currentRowChanged, this, &TfmEffects::PageChanged);
  ApplyLanguage("");
  // Started last, when everything the loop uses is in place.
  worker_ = std::thread([this] { WorkerLoop(); });
}

TfmEffects::~TfmEffects() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    // Sets the running job's cancel flag so that the join need not wait for a whole adjustment.
    // The join must finish before the members go away, as the worker uses the lock and posts calls
    // to this object.
    if (running_) running_->store(true);
    next_.reset();
  }
  wake_.notify_all();
  worker_.join();
}

// Builds one control for each parameter, in the order of page.Params. ResetPage, Values and
// SetValue rely on control i belonging to parameter i.
QWidget* TfmEffects::BuildPage(TPageWidgets& widgets) {
  const TIEAdjustPage& page = *widgets.page;
  auto* panel = new QWidget(this);
  panel->setObjectName(page.Name);
  widgets.panel = panel;
  auto* grid = new QGridLayout(panel);
  int row = 0;
  if (page.Op == aoFft) {
    // Without the FFT library the page is still shown, but with its controls disabled and a
    // message on top. The message label exists exactly when `available` is false, and ShowStatus
    // depends on that.
    widgets.available = FftAvailable();
    if (!widgets.available) {
      widgets.message = new QLabel(panel);
      widgets.message->setObjectName("lblUnavailable");
      widgets.message->setWordWrap(true);
      grid->addWidget(widgets.message, row++, 0, 1, 3);
    }
  }
  auto* kernel = page.Op == aoUserFilter ? new QGridLayout : nullptr;
  if (kernel) {
    auto* weights = new QLabel(panel);
    weights->setObjectName("lblWeights");
    weights->setWordWrap(true);
    grid->addWidget(weights, row++, 0, 1, 3);
    grid->addLayout(kernel, row++, 0, 1, 3);
  }
  for (size_t i = 0; i < page.Params.size(); ++i) {
    const TIEAdjustParam& p = page.Params[i];
    TControl control;
    const QString name = QString::fromUtf8(p.Name);
    auto newLabel = [&] {
      auto* label = new QLabel(panel);
      label->setObjectName("lbl_" + name);
      return label;
    };
    if (!p.Choices.empty()) {
      control.list = new QComboBox(panel);
      control.list->setObjectName("cmb_" + name);
      // As wide as the longest choice of the language, never squeezed.
      control.list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      control.list->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
      // The entries are added empty, one per choice, and named in ApplyLanguage. The signal is
      // connected afterwards, because the first entry added changes the current index.
      for (size_t k = 0; k < p.Choices.size(); ++k) control.list->addItem(QString());
      connect(control.list, &QComboBox::currentIndexChanged, this, [this] {
        if (!syncing_) RequestPreview();
      });
      grid->addWidget(newLabel(), row, 0);
      grid->addWidget(control.list, row++, 1, 1, 2);
      control.list->setEnabled(widgets.available);
      widgets.controls.push_back(control);
      continue;
    }
    control.box = new QDoubleSpinBox(panel);
    control.box->setObjectName("edt_" + name);
    // Set before the range, because the box rounds its limits to the decimals in force.
    control.box->setDecimals(p.Decimals);
    control.box->setRange(p.Min, p.Max);
    // The step is ten units of the last decimal: two decimals give 0.1 and one gives 1. Whole
    // numbers step by 1.
    control.box->setSingleStep(p.Decimals ? std::pow(10.0, -p.Decimals) * 10 : 1);
    control.box->setEnabled(widgets.available);
    // Sliders hold only integers, so the value is multiplied: with two decimals the scale is 100,
    // and 1.25 stands at 125.
    control.scale = std::pow(10.0, p.Decimals);
    // The first 25 parameters of the user filter are its weights. They get a box without a slider
    // in a 5 by 5 grid, and the parameters after them get the usual row.
    const bool kernelWeight = kernel && i < 25;
    if (!kernelWeight) {
      control.slider = new QSlider(Qt::Horizontal, panel);
      control.slider->setObjectName("sld_" + name);
      control.slider->setRange(int(std::lround(p.Min * control.scale)), int(std::lround(p.Max * control.scale)));
      control.slider->setEnabled(widgets.available);
    }
    // The slots keep an index and not a pointer to the control, because `controls` may move its
    // elements as it grows. The page itself can be pointed to, since pages_ was reserved in full.
    const size_t index = widgets.controls.size();
    TPageWidgets* owner = &widgets;
    if (control.slider) {
      connect(control.slider, &QSlider::valueChanged, this, [this, owner, index](int v) {
        if (syncing_) return;
        TControl& c = owner->controls[index];
        // Slider and box set each other, and each change would signal back. The flag silences the
        // echo, so one user action makes one preview request and the rounding of one cannot
        // disturb the other.
        syncing_ = true;
        c.box->setValue(v / c.scale);
        syncing_ = false;
        RequestPreview();
      });
    }
    connect(control.box, &QDoubleSpinBox::valueChanged, this, [this, owner, index](double v) {
      if (syncing_) return;
      TControl& c = owner->controls[index];
      syncing_ = true;
      if (c.slider) c.slider->setValue(int(std::lround(v * c.scale)));
      syncing_ = false;
      RequestPreview();
    });
    if (kernelWeight) {
      // Weights fill the grid row by row: parameter 7 goes to row 1, column 2.
      kernel->addWidget(control.box, int(i) / 5, int(i) % 5);  // named by the weights' heading
    } else {
      grid->addWidget(newLabel(), row, 0);
      grid->addWidget(control.slider, row, 1);
      grid->addWidget(control.box, row++, 2);
    }
    widgets.controls.push_back(control);
  }
  // The empty row after the last control takes the spare height and keeps the controls together at
  // the top. Spare width goes to the slider column.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return panel;
}

void TfmEffects::ResetPage(TPageWidgets& widgets) {
  // The flag holds back a preview for each control, and the caller asks for one at the end. It
  // also stops the box and slider from updating each other, so both are set here.
  syncing_ = true;
  for (size_t i = 0; i < widgets.controls.size(); ++i) {
    const TIEAdjustParam& p = widgets.page->Params[i];
    TControl& c = widgets.controls[i];
    if (c.list) c.list->setCurrentIndex(int(p.Default));
    if (c.box) c.box->setValue(p.Default);
    if (c.slider) c.slider->setValue(int(std::lround(p.Default * c.scale)));
  }
  syncing_ = false;
}

// Loads the picture for a new showing and returns all pages to their defaults. The picture, scale
// and selection must be ready before SetPage, because changing the page already requests a
// preview.
void TfmEffects::Prepare(TIEBitmap& picture, const TIEMask* selection, TIEAdjustOp page) {
  const int w = picture.Width(), h = picture.Height();
  // Pictures are only shrunk, never enlarged. If the side were 200, an 800 by 600 picture would
  // get the scale 0.25 and become 200 by 150.
  const double scale = std::min(1.0, double(previewSide_) / std::max(1, std::max(w, h)));
  // A very long, thin picture could round to zero on its short side, so both sides are at least 1.
  const int pw = std::max(1, int(std::lround(w * scale))), ph = std::max(1, int(std::lround(h * scale)));
  // Taken from the rounded width, so it matches the preview's real size and not the ideal ratio.
  previewScale_ = double(pw) / std::max(1, w);
  original_.Assign(picture);
  if (pw != w || ph != h) StretchBitmap(original_, original_, pw, ph, original_.PixelKind() == ie24Bgr);
  selection_.reset();
  if (selection) {
    // The selection at the preview's size, each pixel taking the one under its centre.
    auto mask = std::make_shared<TIEMask>();
    mask->AllocateMask(pw, ph, 8);
    mask->FillMask(0);
    // Shrinking 800 to 200, column 0 reads (0 + 0.5) * 4 = 2 and column 199 reads 798, so the
    // position stays inside the selection.
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x)
        if (selection->GetMaskPixel(int((x + 0.5) * w / pw), int((y + 0.5) * h / ph))) mask->SetMaskPixel(x, y, 255);
    // A new mask replaces the old one instead of changing it, since a job still running may share
    // the old one.
    selection_ = mask;
  }
  result_.Assign(original_);
  ShowImage(imgOriginal_, AdjustPreviewImage(original_));
  ShowImage(imgResult_, AdjustPreviewImage(result_));
  for (TPageWidgets& widgets : pages_) ResetPage(widgets);
  shown_ = 0;
  SetPage(page);
  // Needed even after SetPage: if that page was already current, its row does not change and
  // PageChanged is not called. When it was called, this request replaces the earlier one.
  RequestPreview();
}

TIEAdjustOp TfmEffects::Page() const {
  const int row = lstPages_->currentRow();
  return row >= 0 && row < int(pages_.size()) ? pages_[size_t(row)].page->Op : aoContrast;
}

void TfmEffects::SetPage(TIEAdjustOp page) {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].page->Op == page) lstPages_->setCurrentRow(int(i));
}

void TfmEffects::PageChanged(int row) {
  if (row < 0 || row >= int(pages_.size())) return;
  stack_->setCurrentIndex(row);
  // OK is available as soon as the page opens, before its preview arrives. Delivered withdraws it
  // if the preview reports a problem.
  btnOK_->setEnabled(pages_[size_t(row)].available);
  // The problem belonged to the page being left.
  previewProblem_.clear();
  ShowStatus();
  RequestPreview();
}

// An empty code sets the design texts, and an unknown one leaves the current language alone. The
// choices of a list are looked up as object name, dot and position, for example "cmb_mode.1".
void TfmEffects::ApplyLanguage(const std::string& code) {
  if (!code.empty() && !KnownLanguage(code)) return;
  language_ = code;
  ApplyCaptions(this, kCaptions, code);
  for (size_t i = 0; i < pages_.size(); ++i) {
    TPageWidgets& widgets = pages_[i];
    lstPages_->item(int(i))->setText(AdjustPageTitle(widgets.page->Op, code));
    // Each page's labels by name: "lbl_radius" is on three pages.
    ApplyCaptions(widgets.panel, kCaptions, code);
    for (const TControl& c : widgets.controls)
      if (c.list)
        for (int k = 0; k < c.list->count(); ++k)
          c.list->setItemText(k, TextOf((c.list->objectName() + '.' + QString::number(k)).toUtf8().constData(), code));
    if (widgets.message)
      widgets.message->setText(EntryOf(TText::Adjust_FftUnavailable, code).arg(QString::fromStdString(FftLibrary())));
  }
  // Wide enough for the longest page title of the language.
  lstPages_->setFixedWidth(std::max(200, lstPages_->sizeHintForColumn(0) + 2 * lstPages_->frameWidth() + 24));
  // Comes after the pages have their texts, because the status line copies the text of the
  // unavailable message.
  ShowStatus();
}

// A page that cannot run at all takes precedence over a failed preview, and with neither the line
// is empty.
void TfmEffects::ShowStatus() {
  const int row = lstPages_->currentRow();
  if (row >= 0 && row < int(pages_.size()) && !pages_[size_t(row)].available)
    lblStatus_->setText(pages_[size_t(row)].message->text());
  else if (!previewProblem_.isEmpty())
    lblStatus_->setText(EntryOf(TText::Adjust_PreviewFailed, language_).arg(previewProblem_));
  else
    lblStatus_->clear();
}

// Gives the current page's values at full size, in parameter order, with a list's choice as its
// index. The box is read and not the slider, as it holds the value itself.
std::vector<double> TfmEffects::Values() const {
  std::vector<double> values;
  const int row = lstPages_->currentRow();
  if (row < 0 || row >= int(pages_.size())) return values;
  for (const TControl& c : pages_[size_t(row)].controls) values.push_back(c.list ? c.list->currentIndex() : c.box->value());
  return values;
}

// Changes the control and lets its signal do the rest: a slider updates its box and requests the
// preview. Setting the value already there sends no signal and starts nothing.
void TfmEffects::SetValue(int index, double value) {
  const int row = lstPages_->currentRow();
  if (row < 0 || row >= int(pages_.size()) || index < 0 || index >= int(pages_[size_t(row)].controls.size())) return;
  TControl& c = pages_[size_t(row)].controls[size_t(index)];
  if (c.list) c.list->setCurrentIndex(int(value));
  else if (c.slider) c.slider->setValue(int(std::lround(value * c.scale)));
  else c.box->setValue(value);
}

// Packs everything the worker needs into one job, so the worker never reads the controls or
// original_. Before Prepare has loaded a picture there is nothing to preview and it returns.
void TfmEffects::RequestPreview() {
  if (original_.Width() <= 0) return;
  const int row = lstPages_->currentRow();
  if (row < 0 || row >= int(pages_.size())) return;
  auto job = std::make_unique<TJob>();
  job->generation = ++generation_;
  job->op = pages_[size_t(row)].page->Op;
  job->values = PreviewValues(job->op, Values(), previewScale_);
  job->picture = std::make_unique<TIEBitmap>();
  // The adjustment changes the picture in place, so each job gets its own copy.
  job->picture->Assign(original_);
  job->selection = selection_;
  // Each job has its own flag, so cancelling the one in flight cannot stop the one that replaces
  // it.
  job->cancel = std::make_shared<std::atomic<bool>>(false);
  pending_ = true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (running_) running_->store(true);  // a newer request cancels the one in flight
    // Only one job can wait. A job not yet started is destroyed here, so dragging a slider leaves
    // at most one running and the latest waiting.
    next_ = std::move(job);
  }
  wake_.notify_all();
}

void TfmEffects::WorkerLoop() {
  while (true) {
    std::unique_ptr<TJob> job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // The condition is checked before sleeping as well, so a job stored while the worker was
      // busy is found even though its wake-up has passed.
      wake_.wait(hold, [this] { return stop_ || next_; });
      if (stop_) return;
      job = std::move(next_);
      // Published under the same lock that takes the job, so a new request finds each job either
      // waiting or running.
      running_ = job->cancel;
    }
    std::string why;
    bool ok = false;
    try {
      // Runs without the lock, otherwise a new request would block the dialog until the adjustment
      // was done. An exception leaving a thread function would end the program, so it becomes the
      // reason shown.
      ok = ApplyAdjustment(*job->picture, job->op, job->values, job->selection.get(), &why, job->cancel.get());
    } catch (const std::exception& error) {  // out of memory, say: the dialog reports it
      why = error.what();
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_.reset();
      if (stop_) return;
    }
    // A cancelled job delivers nothing, as the request that cancelled it is already waiting.
    if (job->cancel->load()) continue;
    QImage image = ok ? AdjustPreviewImage(*job->picture) : QImage();
    // Shared ownership lets the queued call carry the picture to the dialog's thread, and frees it
    // if the call is never made.
    std::shared_ptr<TIEBitmap> result(job->picture.release());
    const QString problem = ok ? QString() : QString::fromStdString(why);
    QMetaObject::invokeMethod(
        this, [this, g = job->generation, result, image, problem] { Delivered(g, result, image, problem); },
        Qt::QueuedConnection);
  }
}

void TfmEffects::Delivered(uint64_t generation, std::shared_ptr<TIEBitmap> result, QImage image, QString problem) {
  // A request may be made after the worker's last look at the cancel flag, while this call is in
  // the queue. Comparing numbers catches that case.
  if (generation != generation_) return;  // a newer request is on its way
  pending_ = false;
  // A page whose preview cannot run cannot be confirmed either, until a preview succeeds.
  const int row = lstPages_->currentRow();
  const bool available = row >= 0 && row < int(pages_.size()) && pages_[size_t(row)].available;
  btnOK_->setEnabled(available && problem.isEmpty());
  previewProblem_ = problem;
  ShowStatus();
  if (!problem.isEmpty()) {
    // A failed preview blanks the image, but result_ keeps the last successful picture and shown_
    // does not grow. PreviewShown is sent in both cases.
    ShowImage(imgResult_, QImage());
  } else {
    result_.Assign(*result);
    ShowImage(imgResult_, image);
    ++shown_;
  }
  emit PreviewShown();
}

void TfmEffects::ShowImage(QLabel* label, const QImage& image) {
  if (image.isNull()) {
    label->clear();
    return;
  }
  // Fits the image into the label with its proportions kept, so a picture smaller than the label
  // is enlarged here.
  label->setPixmap(QPixmap::fromImage(image.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace velmora
