// The save, print, print-preview, scanner-choice and progress dialogs of the Dialogs
// interface: the Qt ones and the scripted ones of the tests.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "platform/qt/dialogs.h"
#include "platform/qt/scan_dialogs.h"
#include "ui/save_options.h"

namespace velmora {
namespace {

// clang-format off
constexpr TCaptionRow kScanCaptions[] = {
  {"dlgSelectSource", TText::Scan_dlgSelectSource},
  {"lbSources", kRunTimeText},  // the devices' names
  {"lbScanMode", TText::Scan_lbScanMode},
  {"lbScanDepth", TText::Scan_lbScanDepth},
  {"lbScanResolution", TText::Scan_lbScanResolution},
  {"cbScanMode.0", TText::Scan_ModeColour},
  {"cbScanMode.1", TText::Scan_ModeGray},
  {"cbScanMode.2", TText::Scan_ModeLineart},
  {"cbScanDepth.0", TText::Scan_Depth8},
  {"cbScanDepth.1", TText::Scan_Depth16},
  {"sbScanResolution.special", TText::Scan_ScannerResolution},  // shown for 0
};
constexpr TCaptionRow kProgressCaptions[] = {
  {"dlgProgress", kRunTimeText},  // no title of its own
  {"lbProgress", kRunTimeText},   // the caller's text
  {"btnCancel", TText::Progress_btnCancel},
};
// clang-format on

// The SANE modes, in the order of the list's entries.
constexpr const char* kModes[] = {"Color", "Gray", "Lineart"};
// Entry i of this list takes its caption from the row "cbScanDepth.i", so 16 at index 1 shows
// Scan_Depth16. An entry added or moved here needs its caption row changed with it.
constexpr int kDepths[] = {8, 16};

// An empty code picks the design text and another code is looked up as a language. The callers in
// these dialogs filter unknown codes out first.
QString TextOf(std::span<const TCaptionRow> rows, const char* name, const std::string& code) {
  return code.empty() ? DesignCaptionFor(rows, name) : CaptionFor(rows, name, code);
}

// The save, scanner and progress windows open in the language applied last; before any,
// with their design texts.
std::string LanguageOf(const Dialogs& dialogs) { return KnownLanguage(dialogs.Language) ? dialogs.Language : std::string(); }

// The window is a member, not a heap object, so it lives exactly as long as the report: the caller
// closes it by dropping the pointer StartProgress returned.
class TQtProgress : public TProgressReport {
 public:
  // The label and the button are replaced by named widgets, and the dialog takes ownership of
  // both, which is why nothing here deletes them.
  TQtProgress(QWidget* parent, const QString& text, const std::string& language) : dialog_(parent) {
    dialog_.setObjectName("dlgProgress");
    auto* label = new QLabel(text);
    label->setObjectName("lbProgress");
    dialog_.setLabel(label);
    auto* cancel = new QPushButton;
    cancel->setObjectName("btnCancel");
    dialog_.setCancelButton(cancel);
    cancel->setText(TextOf(kProgressCaptions, "btnCancel", KnownLanguage(language) ? language : ""));
    dialog_.setRange(0, 100);
    dialog_.setWindowModality(Qt::WindowModal);
    // With no minimum duration the window does not wait to see whether the work is short; the
    // setValue(0) below starts the progress.
    dialog_.setMinimumDuration(0);
    // Without these two switches, reaching 100 would reset and hide the window while the caller
    // may still be finishing. It stays up until the report is destroyed.
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setValue(0);
  }
  // Returns false once the user has cancelled; the caller must then stop the work itself, as
  // nothing here interrupts it.
  bool Step(int percent) override {
    dialog_.setValue(std::clamp(percent, 0, 100));
    // The caller is busy between steps, so a click on Cancel is delivered here, before
    // wasCanceled() is asked. Other queued events run here too, so the caller's state must be fit
    // for re-entry at a step.
    QCoreApplication::processEvents();
    return !dialog_.wasCanceled();
  }

 private:
  QProgressDialog dialog_;
};

// Opens no window: the steps go into the owner's list, where they can be examined after the report
// itself is gone.
class TScriptedProgress : public TProgressReport {
 public:
  explicit TScriptedProgress(ScriptedDialogs& owner) : owner_(owner) {}
  bool Step(int percent) override {
    owner_.progressSteps.push_back(percent);
    // The step numbered cancelAtStep is the one that cancels: with 3, the first two calls return
    // true and the third false. A negative value turns cancelling off. The count is the length of
    // the owner's list, so steps of an earlier report count too unless the list was cleared.
    return owner_.cancelAtStep < 0 || int(owner_.progressSteps.size()) < owner_.cancelAtStep;
  }

 private:
  // A reference, so the ScriptedDialogs object must outlive the reports it hands out.
  ScriptedDialogs& owner_;
};

}  // namespace

std::span<const TCaptionRow> ProgressCaptionRows() { return kProgressCaptions; }

// --- the scanner choice -----------------------------------------------------------------

TSelectSourceDialog::TSelectSourceDialog(QWidget* parent, const std::vector<TScanDevice>& devices,
                                         const TScanSettings& current)
    : QDialog(parent), devices_(devices) {
  setObjectName("dlgSelectSource");
  auto* layout = new QVBoxLayout(this);
  sources_ = new QListWidget(this);
  sources_->setObjectName("lbSources");
  // The rows are added in the order of devices_ and the list is not sorted; Chosen() relies on
  // this when it uses the row number as an index into devices_.
  for (const TScanDevice& d : devices_) {
    const QString label = QString("%1 %2 (%3)").arg(QString::fromStdString(d.vendor), QString::fromStdString(d.model),
                                                    QString::fromStdString(d.name));
    sources_->addItem(label.trimmed());
    if (d.name == current.device) sources_->setCurrentRow(sources_->count() - 1);
  }
  // When the current device is not among those found, the first one is selected. On an empty list
  // there is no row to select, so the current row stays -1 and Chosen() returns nothing.
  if (sources_->currentRow() < 0) sources_->setCurrentRow(0);
  layout->addWidget(sources_);
  auto* form = new QFormLayout;
  mode_ = new QComboBox(this);
  mode_->setObjectName("cbScanMode");
  for (const char* mode : kModes) {
    // The entry carries the SANE word as its data and gets its visible text from ApplyLanguage
    // below. The choice is read from the data, so it does not depend on the language.
    mode_->addItem(QString(), mode);
    if (current.mode == mode) mode_->setCurrentIndex(mode_->count() - 1);
  }
  depth_ = new QComboBox(this);
  depth_->setObjectName("cbScanDepth");
  // The lists grow with the longest entry of the language, and the layout never squeezes them.
  for (QComboBox* box : {mode_, depth_}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  }
  for (int depth : kDepths) {
    depth_->addItem(QString(), depth);
    // A depth not in the list, such as the 1 that Chosen() reports for Lineart, matches nothing
    // here and leaves the first entry, 8, selected.
    if (current.depth == depth) depth_->setCurrentIndex(depth_->count() - 1);
  }
  resolution_ = new QSpinBox(this);
  resolution_->setObjectName("sbScanResolution");
  // The minimum, 0, doubles as the scanner's own resolution: a spin box shows its special text in
  // place of its lowest value. Raising the minimum would attach that text to a real resolution.
  // Values outside the range are clamped by setValue.
  resolution_->setRange(0, 4800);
  resolution_->setSuffix(" dpi");
  resolution_->setValue(current.resolution);
  // The labels are created without text; their object names tie them to the rows of kScanCaptions.
  for (auto [name, field] : {std::pair<const char*, QWidget*>{"lbScanMode", mode_}, {"lbScanDepth", depth_},
                             {"lbScanResolution", resolution_}}) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    form->addRow(label, field);
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Has to come last: it fills in the texts of the labels, lists and spin box created above, which
  // are blank until then.
  ApplyLanguage("");
}

std::span<const TCaptionRow> TSelectSourceDialog::CaptionRows() { return kScanCaptions; }

void TSelectSourceDialog::ApplyLanguage(const std::string& code) {
  // Leaving before the first change keeps the dialog in one language when the code is unknown.
  if (!code.empty() && !KnownLanguage(code)) return;
  ApplyCaptions(this, kScanCaptions, code);
  // List entries are not widgets with names of their own, so their key is put together from the
  // list's name and the index: the second mode is "cbScanMode.1". The temporary byte array lives
  // to the end of the call, which keeps the pointer valid.
  for (QComboBox* box : {mode_, depth_})
    for (int i = 0; i < box->count(); ++i)
      box->setItemText(i, TextOf(kScanCaptions, (box->objectName() + '.' + QString::number(i)).toUtf8().constData(), code));
  resolution_->setSpecialValueText(TextOf(kScanCaptions, "sbScanResolution.special", code));
}

std::optional<TScanSettings> TSelectSourceDialog::Chosen() const {
  const int row = sources_->currentRow();
  if (row < 0 || row >= int(devices_.size())) return std::nullopt;
  TScanSettings chosen;
  chosen.device = devices_[size_t(row)].name;
  chosen.mode = mode_->currentData().toString().toStdString();
  // Line art has one bit a pixel, so the depth list is ignored for it: with Lineart and 16
  // selected the result is still 1.
  chosen.depth = chosen.mode == "Lineart" ? 1 : depth_->currentData().toInt();
  chosen.resolution = resolution_->value();
  return chosen;
}

// --- Qt ---------------------------------------------------------------------------------

std::optional<TSaveAnswer> QtDialogs::SavePictureFileName(QWidget* parent, const TSaveRequest& request,
                                                          TIOParamsVals& params) {
  // The dialog works on the caller's params directly. A request without a preview passes a null
  // image.
  TSavePictureDialog dialog(parent, request.filter, request.filterIndex, request.preview ? *request.preview : QImage(),
                            params);
  dialog.ApplyLanguage(LanguageOf(*this));
  // Accepting with no file name counts as cancelling, so an answer from here has a name.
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
  // The signal can fire repeatedly while the preview is open, for example after a change of page
  // setup, so paint must be able to draw the whole job again. Capturing it by reference is enough
  // because exec() does not return before the dialog is closed.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* p) { paint(*p); });
  dialog.exec();
}

std::optional<TScanSettings> QtDialogs::ChooseScanner(QWidget* parent, const std::vector<TScanDevice>& devices,
                                                      const TScanSettings& current) {
  TSelectSourceDialog dialog(parent, devices, current);
  dialog.ApplyLanguage(LanguageOf(*this));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

std::unique_ptr<TProgressReport> QtDialogs::StartProgress(QWidget* parent, const QString& text) {
  return std::make_unique<TQtProgress>(parent, text, LanguageOf(*this));
}

// --- scripted ---------------------------------------------------------------------------

std::optional<TSaveAnswer> ScriptedDialogs::SavePictureFileName(QWidget*, const TSaveRequest& request,
                                                               TIOParamsVals& params) {
  // The request is recorded before the answers are looked at, so a save that ends as cancelled is
  // still seen by the test.
  saveRequests.push_back(request);
  savePreviewSizes.push_back(request.preview ? request.preview->size() : QSize());
  // An exhausted queue acts as a user who cancels. Otherwise one answer is used up per call, in
  // the order they were queued.
  if (saveAnswers.empty()) return std::nullopt;
  TScriptedSave answer = std::move(saveAnswers.front());
  saveAnswers.pop_front();
  // Runs before the file name is checked, so a script can change the options and then cancel.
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
  // The printer is set up before the answer is read, so it is directed to the file even when the
  // scripted answer is false.
  if (!printToFile.isEmpty()) PrintToPdf(printer, printToFile);
  if (printAnswers.empty()) return false;
  const bool answer = printAnswers.front();
  printAnswers.pop_front();
  return answer;
}

void ScriptedDialogs::PrintPreview(QWidget*, QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
  ++previews;
  const QCursor* cursor = QApplication::overrideCursor();
  // Records the override cursor in force when the preview opens, or -1 when there is none.
  previewCursorShapes.push_back(cursor ? int(cursor->shape()) : -1);
  // Thrown after the call and its cursor have been recorded, so both can be checked for a preview
  // that fails.
  if (!previewError.isEmpty()) throw std::runtime_error(previewError.toStdString());
  // The preview draws its pages; into a file when the test asks for one.
  if (!printToFile.isEmpty()) {
    PrintToPdf(printer, printToFile);
    paint(printer);
  }
}

std::optional<TScanSettings> ScriptedDialogs::ChooseScanner(QWidget*, const std::vector<TScanDevice>& devices,
                                                            const TScanSettings&) {
  // The list offered is stored even if no answer is queued; a queued answer may itself be empty,
  // which also stands for cancelling.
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
