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
    for (int x = 0; x < colour.Width(); ++x) d[3 * x] = s[3 * x + 2], d[3 * x + 1] = s[3 * x + 1], d[3 * x + 2] = s[3 * x];
  }
  return image;
}

std::vector<double> PreviewValues(TIEAdjustOp op, std::vector<double> values, double scale) {
  auto shrink = [&](size_t i, double least) {
    if (i < values.size()) values[i] = std::max(least, values[i] * scale);
  };
  switch (op) {
    case aoWave: shrink(0, 0), shrink(1, 2); break;
    case aoSharpen: shrink(1, 0.1); break;
    case aoMorph:
      if (values.size() > 1) values[1] = std::max(1.0, std::round(values[1] * scale));
      break;
    default: break;
  }
  return values;
}

TfmEffects::TfmEffects(QWidget* parent) : QDialog(parent) {
  setObjectName("fmEffects");
  setWindowTitle("Adjustments");
  setModal(true);

  lstPages_ = new QListWidget(this);
  lstPages_->setObjectName("lstPages");
  lstPages_->setFixedWidth(200);
  stack_ = new QStackedWidget(this);
  pages_.reserve(AdjustPages().size());  // the controls' slots point into it
  for (const TIEAdjustPage& page : AdjustPages()) {
    pages_.push_back(TPageWidgets{&page, {}, nullptr, true});
    lstPages_->addItem(page.Title);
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

  btnOK_ = new QPushButton("OK", this);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  btnCancel_ = new QPushButton("Cancel", this);
  btnCancel_->setObjectName("btnCancel");
  connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* previews = new QGridLayout;
  previews->addWidget(new QLabel("Original", this), 0, 0, Qt::AlignCenter);
  previews->addWidget(new QLabel("Result", this), 0, 1, Qt::AlignCenter);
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

  connect(lstPages_, &QListWidget::currentRowChanged, this, &TfmEffects::PageChanged);
  worker_ = std::thread([this] { WorkerLoop(); });
}

TfmEffects::~TfmEffects() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    if (running_) running_->store(true);
    next_.reset();
  }
  wake_.notify_all();
  worker_.join();
}

QWidget* TfmEffects::BuildPage(TPageWidgets& widgets) {
  const TIEAdjustPage& page = *widgets.page;
  auto* panel = new QWidget(this);
  panel->setObjectName(page.Name);
  auto* grid = new QGridLayout(panel);
  int row = 0;
  if (page.Op == aoFft) {
    std::string why;
    widgets.available = FftAvailable(&why);
    if (!widgets.available) {
      widgets.message = new QLabel(QString::fromStdString(why), panel);
      widgets.message->setObjectName("lblUnavailable");
      widgets.message->setWordWrap(true);
      grid->addWidget(widgets.message, row++, 0, 1, 3);
    }
  }
  auto* kernel = page.Op == aoUserFilter ? new QGridLayout : nullptr;
  if (kernel) {
    grid->addWidget(new QLabel("Weights (a 3 x 3 filter leaves the outer ring at 0)", panel), row++, 0, 1, 3);
    grid->addLayout(kernel, row++, 0, 1, 3);
  }
  for (size_t i = 0; i < page.Params.size(); ++i) {
    const TIEAdjustParam& p = page.Params[i];
    TControl control;
    const QString name = QString::fromUtf8(p.Name);
    if (!p.Choices.empty()) {
      control.list = new QComboBox(panel);
      control.list->setObjectName("cmb_" + name);
      for (const char* word : p.Choices) control.list->addItem(word);
      connect(control.list, &QComboBox::currentIndexChanged, this, [this] {
        if (!syncing_) RequestPreview();
      });
      grid->addWidget(new QLabel(name, panel), row, 0);
      grid->addWidget(control.list, row++, 1, 1, 2);
      control.list->setEnabled(widgets.available);
      widgets.controls.push_back(control);
      continue;
    }
    control.box = new QDoubleSpinBox(panel);
    control.box->setObjectName("edt_" + name);
    control.box->setDecimals(p.Decimals);
    control.box->setRange(p.Min, p.Max);
    control.box->setSingleStep(p.Decimals ? std::pow(10.0, -p.Decimals) * 10 : 1);
    control.box->setEnabled(widgets.available);
    control.scale = std::pow(10.0, p.Decimals);
    const bool kernelWeight = kernel && i < 25;
    if (!kernelWeight) {
      control.slider = new QSlider(Qt::Horizontal, panel);
      control.slider->setObjectName("sld_" + name);
      control.slider->setRange(int(std::lround(p.Min * control.scale)), int(std::lround(p.Max * control.scale)));
      control.slider->setEnabled(widgets.available);
    }
    const size_t index = widgets.controls.size();
    TPageWidgets* owner = &widgets;
    if (control.slider) {
      connect(control.slider, &QSlider::valueChanged, this, [this, owner, index](int v) {
        if (syncing_) return;
        TControl& c = owner->controls[index];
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
      kernel->addWidget(control.box, int(i) / 5, int(i) % 5);
    } else {
      grid->addWidget(new QLabel(name, panel), row, 0);
      grid->addWidget(control.slider, row, 1);
      grid->addWidget(control.box, row++, 2);
    }
    widgets.controls.push_back(control);
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return panel;
}

void TfmEffects::ResetPage(TPageWidgets& widgets) {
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

void TfmEffects::Prepare(TIEBitmap& picture, const TIEMask* selection, TIEAdjustOp page) {
  const int w = picture.Width(), h = picture.Height();
  const double scale = std::min(1.0, double(previewSide_) / std::max(1, std::max(w, h)));
  const int pw = std::max(1, int(std::lround(w * scale))), ph = std::max(1, int(std::lround(h * scale)));
  previewScale_ = double(pw) / std::max(1, w);
  original_.Assign(picture);
  if (pw != w || ph != h) StretchBitmap(original_, original_, pw, ph, original_.PixelKind() == ie24Bgr);
  selection_.reset();
  if (selection) {
    // The selection at the preview's size, each pixel taking the one under its centre.
    auto mask = std::make_shared<TIEMask>();
    mask->AllocateMask(pw, ph, 8);
    mask->FillMask(0);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x)
        if (selection->GetMaskPixel(int((x + 0.5) * w / pw), int((y + 0.5) * h / ph))) mask->SetMaskPixel(x, y, 255);
    selection_ = mask;
  }
  result_.Assign(original_);
  ShowImage(imgOriginal_, AdjustPreviewImage(original_));
  ShowImage(imgResult_, AdjustPreviewImage(result_));
  for (TPageWidgets& widgets : pages_) ResetPage(widgets);
  shown_ = 0;
  SetPage(page);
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
  btnOK_->setEnabled(pages_[size_t(row)].available);
  lblStatus_->setText(pages_[size_t(row)].available ? QString() : pages_[size_t(row)].message->text());
  RequestPreview();
}

std::vector<double> TfmEffects::Values() const {
  std::vector<double> values;
  const int row = lstPages_->currentRow();
  if (row < 0 || row >= int(pages_.size())) return values;
  for (const TControl& c : pages_[size_t(row)].controls) values.push_back(c.list ? c.list->currentIndex() : c.box->value());
  return values;
}

void TfmEffects::SetValue(int index, double value) {
  const int row = lstPages_->currentRow();
  if (row < 0 || row >= int(pages_.size()) || index < 0 || index >= int(pages_[size_t(row)].controls.size())) return;
  TControl& c = pages_[size_t(row)].controls[size_t(index)];
  if (c.list) c.list->setCurrentIndex(int(value));
  else if (c.slider) c.slider->setValue(int(std::lround(value * c.scale)));
  else c.box->setValue(value);
}

void TfmEffects::RequestPreview() {
  if (original_.Width() <= 0) return;
  const int row = lstPages_->currentRow();
  if (row < 0 || row >= int(pages_.size())) return;
  auto job = std::make_unique<TJob>();
  job->generation = ++generation_;
  job->op = pages_[size_t(row)].page->Op;
  job->values = PreviewValues(job->op, Values(), previewScale_);
  job->picture = std::make_unique<TIEBitmap>();
  job->picture->Assign(original_);
  job->selection = selection_;
  job->cancel = std::make_shared<std::atomic<bool>>(false);
  pending_ = true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (running_) running_->store(true);  // a newer request cancels the one in flight
    next_ = std::move(job);
  }
  wake_.notify_all();
}

void TfmEffects::WorkerLoop() {
  while (true) {
    std::unique_ptr<TJob> job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stop_ || next_; });
      if (stop_) return;
      job = std::move(next_);
      running_ = job->cancel;
    }
    std::string why;
    bool ok = false;
    try {
      ok = ApplyAdjustment(*job->picture, job->op, job->values, job->selection.get(), &why, job->cancel.get());
    } catch (const std::exception& error) {  // out of memory, say: the dialog reports it
      why = error.what();
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      running_.reset();
      if (stop_) return;
    }
    if (job->cancel->load()) continue;
    QImage image = ok ? AdjustPreviewImage(*job->picture) : QImage();
    std::shared_ptr<TIEBitmap> result(job->picture.release());
    const QString problem = ok ? QString() : QString::fromStdString(why);
    QMetaObject::invokeMethod(
        this, [this, g = job->generation, result, image, problem] { Delivered(g, result, image, problem); },
        Qt::QueuedConnection);
  }
}

void TfmEffects::Delivered(uint64_t generation, std::shared_ptr<TIEBitmap> result, QImage image, QString problem) {
  if (generation != generation_) return;  // a newer request is on its way
  pending_ = false;
  // A page whose preview cannot run cannot be confirmed either, until a preview succeeds.
  const int row = lstPages_->currentRow();
  const bool available = row >= 0 && row < int(pages_.size()) && pages_[size_t(row)].available;
  btnOK_->setEnabled(available && problem.isEmpty());
  if (!problem.isEmpty()) {
    lblStatus_->setText(problem);
    ShowImage(imgResult_, QImage());
  } else {
    if (available) lblStatus_->clear();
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
  label->setPixmap(QPixmap::fromImage(image.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace velmora
