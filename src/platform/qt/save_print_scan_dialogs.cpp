// The save, print, print-preview, scanner-choice and progress dialogs of the Dialogs
// interface: the Qt ones and the scripted ones of the tests.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "platform/qt/dialogs.h"
#include "ui/save_options.h"

namespace velmora {
namespace {

class TQtProgress : public TProgressReport {
 public:
  TQtProgress(QWidget* parent, const QString& text) : dialog_(text, QObject::tr("Cancel"), 0, 100, parent) {
    dialog_.setObjectName("dlgProgress");
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(0);
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setValue(0);
  }
  bool Step(int percent) override {
    dialog_.setValue(std::clamp(percent, 0, 100));
    QCoreApplication::processEvents();
    return !dialog_.wasCanceled();
  }

 private:
  QProgressDialog dialog_;
};

class TScriptedProgress : public TProgressReport {
 public:
  explicit TScriptedProgress(ScriptedDialogs& owner) : owner_(owner) {}
  bool Step(int percent) override {
    owner_.progressSteps.push_back(percent);
    return owner_.cancelAtStep < 0 || int(owner_.progressSteps.size()) < owner_.cancelAtStep;
  }

 private:
  ScriptedDialogs& owner_;
};

struct TModeChoice {
  const char* caption;
  const char* mode;
};
constexpr TModeChoice kModes[] = {{"Colour", "Color"}, {"Gray", "Gray"}, {"Line-art", "Lineart"}};

}  // namespace

// --- Qt ---------------------------------------------------------------------------------

std::optional<TSaveAnswer> QtDialogs::SavePictureFileName(QWidget* parent, const TSaveRequest& request,
                                                          TIOParamsVals& params) {
  TSavePictureDialog dialog(parent, request.filter, request.filterIndex, request.preview ? *request.preview : QImage(),
                            params);
  if (dialog.exec() != QDialog::Accepted || dialog.FileName().isEmpty()) return std::nullopt;
  return TSaveAnswer{dialog.FileName(), dialog.FilterIndex()};
}

bool QtDialogs::PrintDialog(QWidget* parent, QPrinter& printer) {
  QPrintDialog dialog(&printer, parent);
  dialog.setObjectName("PrintDialog1");
  return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::PrintPreview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setObjectName("dlgPrintPreview");
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* p) { paint(*p); });
  dialog.exec();
}

std::optional<TScanSettings> QtDialogs::ChooseScanner(QWidget* parent, const std::vector<TScanDevice>& devices,
                                                      const TScanSettings& current) {
  QDialog dialog(parent);
  dialog.setObjectName("dlgSelectSource");
  dialog.setWindowTitle(QObject::tr("Select Source"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("lbSources");
  for (const TScanDevice& d : devices) {
    const QString label = QString("%1 %2 (%3)").arg(QString::fromStdString(d.vendor), QString::fromStdString(d.model),
                                                    QString::fromStdString(d.name));
    list->addItem(label.trimmed());
    if (d.name == current.device) list->setCurrentRow(list->count() - 1);
  }
  if (list->currentRow() < 0) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* form = new QFormLayout;
  auto* mode = new QComboBox(&dialog);
  mode->setObjectName("cbScanMode");
  for (const TModeChoice& m : kModes) {
    mode->addItem(QObject::tr(m.caption), m.mode);
    if (current.mode == m.mode) mode->setCurrentIndex(mode->count() - 1);
  }
  auto* depth = new QComboBox(&dialog);
  depth->setObjectName("cbScanDepth");
  depth->addItem(QObject::tr("8 bits"), 8);
  depth->addItem(QObject::tr("16 bits"), 16);
  if (current.depth == 16) depth->setCurrentIndex(1);
  auto* resolution = new QSpinBox(&dialog);
  resolution->setObjectName("sbScanResolution");
  resolution->setRange(0, 4800);
  resolution->setSpecialValueText(QObject::tr("the scanner's own"));
  resolution->setSuffix(" dpi");
  resolution->setValue(current.resolution);
  form->addRow(QObject::tr("Mode"), mode);
  form->addRow(QObject::tr("Depth"), depth);
  form->addRow(QObject::tr("Resolution"), resolution);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  TScanSettings chosen;
  chosen.device = devices[size_t(list->currentRow())].name;
  chosen.mode = mode->currentData().toString().toStdString();
  chosen.depth = chosen.mode == "Lineart" ? 1 : depth->currentData().toInt();
  chosen.resolution = resolution->value();
  return chosen;
}

std::unique_ptr<TProgressReport> QtDialogs::StartProgress(QWidget* parent, const QString& text) {
  return std::make_unique<TQtProgress>(parent, text);
}

// --- scripted ---------------------------------------------------------------------------

std::optional<TSaveAnswer> ScriptedDialogs::SavePictureFileName(QWidget*, const TSaveRequest& request,
                                                               TIOParamsVals& params) {
  saveRequests.push_back(request);
  savePreviewSizes.push_back(request.preview ? request.preview->size() : QSize());
  if (saveAnswers.empty()) return std::nullopt;
  TScriptedSave answer = std::move(saveAnswers.front());
  saveAnswers.pop_front();
  if (answer.editOptions) answer.editOptions(params);
  if (!answer.fileName) return std::nullopt;
  return TSaveAnswer{*answer.fileName, answer.filterIndex};
}

// The printer a user would pick: a PDF file, A4, 10 mm margins.
static void PrintToPdf(QPrinter& printer, const QString& file) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

bool ScriptedDialogs::PrintDialog(QWidget*, QPrinter& printer) {
  ++printDialogs;
  if (!printToFile.isEmpty()) PrintToPdf(printer, printToFile);
  if (printAnswers.empty()) return false;
  const bool answer = printAnswers.front();
  printAnswers.pop_front();
  return answer;
}

void ScriptedDialogs::PrintPreview(QWidget*, QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
  ++previews;
  const QCursor* cursor = QApplication::overrideCursor();
  previewCursorShapes.push_back(cursor ? int(cursor->shape()) : -1);
  if (!previewError.isEmpty()) throw std::runtime_error(previewError.toStdString());
  // The preview draws its pages; into a file when the test asks for one.
  if (!printToFile.isEmpty()) {
    PrintToPdf(printer, printToFile);
    paint(printer);
  }
}

std::optional<TScanSettings> ScriptedDialogs::ChooseScanner(QWidget*, const std::vector<TScanDevice>& devices,
                                                            const TScanSettings&) {
  scannerLists.push_back(devices);
  if (scannerAnswers.empty()) return std::nullopt;
  auto answer = scannerAnswers.front();
  scannerAnswers.pop_front();
  return answer;
}

std::unique_ptr<TProgressReport> ScriptedDialogs::StartProgress(QWidget*, const QString& text) {
  progressTexts.push_back(text);
  return std::make_unique<TScriptedProgress>(*this);
}

}  // namespace velmora
