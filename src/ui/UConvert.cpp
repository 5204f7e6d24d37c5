/*
 * Moves picture names between two lists, slides the list to convert aside to uncover the options,
 * and runs the conversion as one background batch at a time. Each showing refills the lists from
 * the browser, and the Convert button turns the rows and options into a job owned by run_. The job
 * runs on its own thread and reports back only through queued calls, so the widgets and run_
 * belong to the window's thread. Every run that the window outlives ends in FinishRun, which joins
 * the thread before the results are read and run_ is cleared.
 */
#include "ui/UConvert.h"

#include <QCloseEvent>
#include <algorithm>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "app/ULoad.h"
#include "imageio/batch_convert.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "ui/UBrowser.h"
#include "ui/UChooseDir.h"
#include "ui/caption_table.h"
#include "ui/shell_list_model.h"

namespace velmora {
namespace {

// A slide of 5 pixels per tick takes the list from 195 to 5 in 38 moves, and one more tick sees
// the end and stops. That makes 39 ticks of 30 ms, about 1.2 seconds. The end tests in the timer
// handlers rely on the distance being a multiple of the step.
constexpr int kListLeft = 195;  // design place of the list to convert
constexpr int kSlideStep = 5;
constexpr int kSlideInterval = 30;  // ms
constexpr int kFailuresListed = 20;  // in the completion message; the rest are counted

// clang-format off
const TCaptionRow kCaptions[] = {
  {"DualListDlg", TText::Convert_DualListDlg, "Конвертировние"},
  {"SrcLabel", TText::Convert_SrcLabel},
  {"DstLabel", TText::Convert_DstLabel},
  {"gbOptions", TText::Convert_gbOptions},
  {"Label1", TText::Convert_Label1},
  {"Label2", TText::Convert_Label2},
  {"Label4", TText::Convert_Label4},
  {"btConvert", TText::Convert_btConvert},
  {"OKBtn", TText::Convert_OKBtn},
  {"CancelBtn", TText::Convert_CancelBtn},
  {"btStop", TText::Convert_btStop},
  // the same in every language
  {"IncludeBtn", kFixedText, ">"},
  {"IncAllBtn", kFixedText, ">>"},
  {"ExcludeBtn", kFixedText, "<"},
  {"ExAllBtn", kFixedText, "<<"},
  {"Button2", kFixedText, "..."},
  {"Label3", kFixedText, "0"},
  {"Label5", kRunTimeText},
  // the window's messages
  {"msgDone", TText::Msg_ConvertDone},
  {"msgStopped", TText::Msg_ConvertStopped},
  {"msgNoFormat", TText::Msg_ConvertNoFormat},
  {"msgNoFolder", TText::Msg_ConvertNoFolder},
  {"msgExisting", TText::Msg_ConvertExisting},
  {"msgReplaceAll", TText::Msg_ConvertReplaceAll},
  {"msgSkipExisting", TText::Msg_ConvertSkipExisting},
  {"msgCancel", TText::Msg_ConvertCancel},
  {"msgFailed", TText::Msg_ConvertFailed},
  {"msgSkipped", TText::Msg_ConvertSkipped},
  {"msgNotRun", TText::Msg_ConvertNotRun},
  {"msgMore", TText::Msg_ConvertMore},
};
// clang-format on

// Sorted lists order names as the file list does: without regard to case first.
bool NameLess(const QString& a, const QString& b) {
  // Names that differ only in case fall through to an exact comparison, so "A.png" comes before
  // "a.png" and the order never depends on which was added first.
  const int c = QString::compare(a, b, Qt::CaseInsensitive);
  return c != 0 ? c < 0 : a < b;
}

// The root already ends in a slash, so "/" and "a.png" give "/a.png" and not "//a.png".
QString JoinPath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

}  // namespace

// One batch run. It lives on the heap because its thread keeps a plain pointer to it, so it must
// not be destroyed before that thread is joined. The thread alone writes `results` and the window
// reads them only after the join, which is why they need no lock.
struct TDualListDlg::TRun {
  int id = 0;
  std::unique_ptr<TBatchConverter> converter;
  std::vector<TBatchFileResult> results;
  std::thread thread;
};

// The position in this list is also the row in the format box: btConvertClick and cbFormatSelect
// index it with the box's row. Reordering one without the other would convert to the wrong format.
const std::vector<TDualListDlg::TFormatChoice>& TDualListDlg::FormatChoices() {
  static const std::vector<TFormatChoice> choices = {
      {"TIFF Bitmap", ioTIFF, {".TIF", ".TIFF", ".FAX"}},
      {"JPEG Bitmap", ioJPEG, {".JPG", ".JPEG", ".JPE"}},
      {"Windows Bitmap", ioBMP, {".BMP", ".DIB", ".RLE"}},
      {"Portable Network Graphics", ioPNG, {".PNG"}},
  };
  return choices;
}

// The texts come after the components because they are applied to widgets found by object name.
// SetTexts is called directly, since ApplyLanguage takes only codes that KnownLanguage accepts.
TDualListDlg::TDualListDlg(TApplication& app) : app_(app) {
  setObjectName("DualListDlg");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(345, 252);
  BuildComponents();
  SetTexts("");
}

std::span<const TCaptionRow> ConvertCaptions() { return kCaptions; }

// A std::thread destroyed while still joinable ends the program, so an active run is cancelled and
// joined first. FinishRun is not used here, as it would show a message from a window being
// destroyed. Calls still queued for the window are discarded by Qt.
TDualListDlg::~TDualListDlg() {
  if (run_) {
    run_->converter->Cancel();
    run_->thread.join();
  }
}

void TDualListDlg::BuildComponents() {
  auto label = [](QWidget* parent, const char* name, int x, int y) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->move(x, y);
    l->adjustSize();
    return l;
  };
  auto button = [](QWidget* parent, const char* name, QRect r) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(r);
    // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus.
    // With that off, Enter goes to the one default button, OKBtn.
    b->setAutoDefault(false);
    return b;
  };
  auto list = [this](const char* name, int x) {
    auto* l = new QListWidget(this);
    l->setObjectName(name);
    l->setGeometry(x, 24, 144, 185);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return l;
  };
  srcLabel_ = label(this, "SrcLabel", 8, 8);
  dstLabel_ = label(this, "DstLabel", kListLeft, 8);
  srcList_ = list("SrcList", 8);
  dstList_ = list("DstList", kListLeft);
  // 30 pixels wide rather than 24, so that ">>" and "<<" keep their margins.
  includeBtn_ = button(this, "IncludeBtn", {159, 32, 30, 24});
  incAllBtn_ = button(this, "IncAllBtn", {159, 64, 30, 24});
  excludeBtn_ = button(this, "ExcludeBtn", {159, 96, 30, 24});
  exAllBtn_ = button(this, "ExAllBtn", {159, 128, 30, 24});
  okBtn_ = button(this, "OKBtn", {261, 220, 75, 25});
  okBtn_->setDefault(true);
  cancelBtn_ = button(this, "CancelBtn", {181, 220, 75, 25});

  gbOptions_ = new QGroupBox(this);
  gbOptions_->setObjectName("gbOptions");
  gbOptions_->setGeometry(160, 8, 180, 201);
  gbOptions_->hide();
  label(gbOptions_, "Label1", 8, 18);
  cbFormat_ = new QComboBox(gbOptions_);
  cbFormat_->setObjectName("cbFormat");
  cbFormat_->setEditable(true);
  // Typed text is never added as a new row, which keeps the rows in step with FormatChoices.
  cbFormat_->setInsertPolicy(QComboBox::NoInsert);
  cbFormat_->setGeometry(8, 34, 164, 22);
  for (const TFormatChoice& c : FormatChoices()) cbFormat_->addItem(c.Name);
  // The first item added to an empty box becomes current by itself. Clearing it makes the user
  // choose a format, and btConvertClick refuses to start without one.
  cbFormat_->setCurrentIndex(-1);
  cbFormat_->clearEditText();
  label(gbOptions_, "Label2", 8, 58);
  cbExt_ = new QComboBox(gbOptions_);
  cbExt_->setObjectName("cbExt");
  cbExt_->setEditable(true);
  cbExt_->setInsertPolicy(QComboBox::NoInsert);
  cbExt_->setGeometry(8, 74, 164, 22);
  label(gbOptions_, "Label4", 8, 98);
  edit1_ = new QLineEdit(gbOptions_);
  edit1_->setObjectName("Edit1");
  edit1_->setGeometry(8, 114, 139, 21);
  button2_ = button(gbOptions_, "Button2", {149, 114, 23, 21});
  label3_ = label(gbOptions_, "Label3", 9, 138);
  label5_ = label(gbOptions_, "Label5", 110, 138);
  label5_->setGeometry(110, 138, 60, 14);
  label5_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label3_->hide();
  label5_->hide();
  progressBar1_ = new QProgressBar(gbOptions_);
  progressBar1_->setObjectName("ProgressBar1");
  progressBar1_->setGeometry(9, 154, 161, 9);
  progressBar1_->setTextVisible(false);
  progressBar1_->hide();
  btConvert_ = button(gbOptions_, "btConvert", {8, 168, 104, 25});
  btStop_ = button(gbOptions_, "btStop", {116, 168, 56, 25});
  btStop_->setEnabled(false);

  timer1_.setInterval(kSlideInterval);
  timer2_.setInterval(kSlideInterval);

  connect(includeBtn_, &QPushButton::clicked, this, [this] { IncludeBtnClick(); });
  connect(incAllBtn_, &QPushButton::clicked, this, [this] { IncAllBtnClick(); });
  connect(excludeBtn_, &QPushButton::clicked, this, [this] { ExcludeBtnClick(); });
  connect(exAllBtn_, &QPushButton::clicked, this, [this] { ExcAllBtnClick(); });
  connect(okBtn_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(cancelBtn_, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(&timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(&timer2_, &QTimer::timeout, this, [this] { Timer2Timer(); });
  // `activated` fires only for a choice made by the user, so the index changes made in code do not
  // refill the extensions.
  connect(cbFormat_, &QComboBox::activated, this, [this](int index) { cbFormatSelect(index); });
  // The edit is the way a typed folder reaches ConvertOutputFolder, and setting the text from code
  // passes here as well.
  connect(edit1_, &QLineEdit::textChanged, this, [this](const QString& text) { ConvertOutputFolder = text; });
  connect(button2_, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(btConvert_, &QPushButton::clicked, this, [this] { btConvertClick(); });
  connect(btStop_, &QPushButton::clicked, this, [this] { btStopClick(); });
}

// Before any language the window's own messages speak Russian, like its design texts.
QString TDualListDlg::Text(const char* name) const {
  return language_.empty() ? DesignCaptionFor(kCaptions, name) : CaptionFor(kCaptions, name, language_);
}

void TDualListDlg::ApplyLanguage(const std::string& code) {
  if (KnownLanguage(code)) SetTexts(code);
}

// "" sets the design texts.
void TDualListDlg::SetTexts(const std::string& code) {
  language_ = code;
  ApplyCaptions(this, kCaptions, code);
  for (const char* name : {"SrcLabel", "DstLabel", "Label1", "Label2", "Label4", "Label3"})
    if (auto* l = findChild<QLabel*>(name)) l->adjustSize();
  // Convert and Stop share the bottom row of the options: Convert keeps its design width
  // unless its text needs more, Stop takes the rest.
  auto needs = [](const QPushButton* b) {
    return b->fontMetrics().horizontalAdvance(b->text()) + b->style()->pixelMetric(QStyle::PM_ButtonMargin) +
           2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  };
  constexpr int kRowLeft = 8, kRowWidth = 164, kGap = 4;
  // With a short caption Convert is 104 wide, Stop starts at 8 + 104 + 4 = 116 and gets 164 - 104
  // - 4 = 56, the places given in BuildComponents. A caption needing 120 moves Stop to 132 and
  // leaves it 40, so the row still ends at 172.
  const int convertWidth = std::max(104, needs(btConvert_));
  btConvert_->setGeometry(kRowLeft, 168, convertWidth, 25);
  btStop_->setGeometry(kRowLeft + convertWidth + kGap, 168, kRowWidth - convertWidth - kGap, 25);
}

// --- lists ---------------------------------------------------------------------------------

int TDualListDlg::FirstSelected(const QListWidget* list) {
  // The row is taken before a move and handed to SelectAfterMove afterwards, when the selection
  // itself is gone. With nothing selected the result is -1.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) return i;
  return -1;
}

// Searches from the end, so names that arrive already in order cost one comparison each. The list
// must be sorted beforehand. A name equal to one present goes after it.
void TDualListDlg::AddSorted(QListWidget* list, const QString& name) {
  int at = list->count();
  while (at > 0 && NameLess(name, list->item(at - 1)->text())) --at;
  list->insertItem(at, name);
}

void TDualListDlg::MoveSelected(QListWidget* from, QListWidget* to) {
  // Going backwards keeps the rows still to be visited at their numbers when one is removed. It
  // also means that a, b and c moved together to the list to convert arrive there as c, b, a.
  for (int i = from->count() - 1; i >= 0; --i) {
    if (!from->item(i)->isSelected()) continue;
    const QString name = from->item(i)->text();
    if (to == srcList_) AddSorted(to, name);
    else to->addItem(name);
    // takeItem only detaches the entry and passes its ownership to the caller, so it has to be
    // deleted here.
    delete from->takeItem(i);
  }
}

void TDualListDlg::SelectAfterMove(QListWidget* list, int index) {
  list->setFocus();
  if (index < 0) index = 0;
  // With five entries and the last two moved, the first selected row was 3 and three entries
  // remain, so row 2 is selected. An empty list turns the index into -1 and nothing is selected.
  // Keeping a selection lets repeated clicks move one name after another.
  if (index > list->count() - 1) index = list->count() - 1;
  if (index >= 0) list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void TDualListDlg::IncludeBtnClick() {
  const int i = FirstSelected(srcList_);
  MoveSelected(srcList_, dstList_);
  SelectAfterMove(srcList_, i);
}

void TDualListDlg::ExcludeBtnClick() {
  const int i = FirstSelected(dstList_);
  MoveSelected(dstList_, srcList_);
  SelectAfterMove(dstList_, i);
}

// Appends from first to last, so unlike IncludeBtnClick it keeps the order of the source list.
// Names already in the list to convert stay ahead of the new ones.
void TDualListDlg::IncAllBtnClick() {
  for (int i = 0; i < srcList_->count(); ++i) dstList_->addItem(srcList_->item(i)->text());
  srcList_->clear();
  SelectAfterMove(srcList_, 0);
}

void TDualListDlg::ExcAllBtnClick() {
  for (int i = 0; i < dstList_->count(); ++i) AddSorted(srcList_, dstList_->item(i)->text());
  dstList_->clear();
  SelectAfterMove(dstList_, 0);
}

// --- pages ---------------------------------------------------------------------------------

void TDualListDlg::ShowFirstPage(bool shown) {
  for (QWidget* w : std::initializer_list<QWidget*>{srcList_, includeBtn_, incAllBtn_, excludeBtn_, exAllBtn_, srcLabel_})
    w->setVisible(shown);
}

// Only one slide runs: pressing the other button mid-way turns the list round where it is.
void TDualListDlg::OKBtnClick() {
  timer2_.stop();
  timer1_.start();
}

void TDualListDlg::CancelBtnClick() {
  timer1_.stop();
  timer2_.start();
}

void TDualListDlg::Timer1Timer() {
  // The button states and hidden widgets are set again on each tick, because a slide may start
  // from either end or from the middle after the other button was pressed.
  okBtn_->setEnabled(false);
  cancelBtn_->setEnabled(true);
  ShowFirstPage(false);
  label5_->setText(QString::number(dstList_->count()));
  progressBar1_->setValue(progressBar1_->minimum());
  // The position is tested before moving, so the options appear one tick after the list has
  // reached 5. They start at 160, clear of the list, which then ends at 149.
  if (dstList_->x() < 6) {
    timer1_.stop();
    gbOptions_->show();
    return;
  }
  dstList_->move(dstList_->x() - kSlideStep, dstList_->y());
  dstLabel_->move(dstList_->x(), dstLabel_->y());
}

void TDualListDlg::Timer2Timer() {
  // The options are hidden on the first tick back, before the list slides over their place. OK
  // stays as it is until the list is home at 195.
  cancelBtn_->setEnabled(false);
  gbOptions_->hide();
  if (dstList_->x() > kListLeft - 1) {
    timer2_.stop();
    okBtn_->setEnabled(true);
    ShowFirstPage(true);
    return;
  }
  dstList_->move(dstList_->x() + kSlideStep, dstList_->y());
  dstLabel_->move(dstList_->x(), dstLabel_->y());
}

void TDualListDlg::cbFormatSelect(int index) {
  // A long name shows from its start in the narrow box.
  if (cbFormat_->lineEdit()) cbFormat_->lineEdit()->setCursorPosition(0);
  cbExt_->clear();
  cbExt_->clearEditText();
  if (index < 0 || index >= int(FormatChoices().size())) return;
  for (const char* ext : FormatChoices()[size_t(index)].Extensions) cbExt_->addItem(ext);
  // Adding the first extension selects it, so the box is emptied again. The job then gets an
  // extension only if the user picks or types one.
  cbExt_->setCurrentIndex(-1);
  cbExt_->clearEditText();
}

void TDualListDlg::Button2Click() {
  app_.fmChooseDir->exec();
  // The chooser works on ConvertOutputFolder, not on this edit, so the edit is brought up to date
  // once it closes.
  edit1_->setText(ConvertOutputFolder);
}

// --- showing and closing --------------------------------------------------------------------

void TDualListDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored. Refilling the lists then would lose the user's choice.
  if (!event->spontaneous() && !run_) FormShow();
}

void TDualListDlg::FormShow() {
  ApplyLanguage(app_.Settings.Language);
  // Above the browser, which may stay on top of other windows.
  if (app_.fmMainForm && windowHandle() && app_.fmMainForm->windowHandle())
    windowHandle()->setTransientParent(app_.fmMainForm->windowHandle());
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  srcList_->clear();
  dstList_->clear();
  // The folder and the names are read together from the browser, because btConvertClick later
  // joins each name to this folder. Later browsing does not affect the files chosen here.
  ConvertSourceFolder = app_.fmMainForm->SelectedPath();
  const TShellListModel* files = app_.fmMainForm->ShellListModel();
  for (int i = 0; i < files->Count(); ++i) AddSorted(srcList_, files->Name(i));
}

void TDualListDlg::closeEvent(QCloseEvent* event) {
  // Closing stops a run after the files being converted, and says what was done.
  if (run_) {
    // FinishRun waits for the thread, so closing blocks until the files in progress are done. The
    // thread's own queued FinishRun arrives later, finds no run with its number and does nothing.
    run_->converter->Cancel();
    FinishRun(run_->id);
  }
  FormClose();
  QDialog::closeEvent(event);
}

// Puts the window back on its first page wherever a slide stood, so the next showing starts with
// both lists visible.
void TDualListDlg::FormClose() {
  timer1_.stop();
  timer2_.stop();
  gbOptions_->hide();
  okBtn_->setEnabled(true);
  ShowFirstPage(true);
  dstList_->move(kListLeft, dstList_->y());
  dstLabel_->move(kListLeft, dstLabel_->y());
}

void TDualListDlg::keyPressEvent(QKeyEvent* event) {
  // Esc answers "< Назад" instead of closing the window.
  if (event->key() == Qt::Key_Escape) {
    // Esc is swallowed even when the button is disabled, during a run or on the way back. The base
    // class would reject the dialog.
    if (cancelBtn_->isEnabled()) cancelBtn_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- conversion -----------------------------------------------------------------------------

void TDualListDlg::SetRunning(bool running) {
  for (QWidget* w : std::initializer_list<QWidget*>{btConvert_, cbFormat_, cbExt_, edit1_, button2_, dstList_})
    w->setEnabled(!running);
  if (running) cancelBtn_->setEnabled(false);
  else if (gbOptions_->isVisible()) cancelBtn_->setEnabled(true);
  btStop_->setEnabled(running);
}

void TDualListDlg::btConvertClick() {
  if (run_) return;
  const int count = dstList_->count();
  if (count == 0) {
    app_.dialogs.ShowMessage(this, CompletionText({}, false));
    return;
  }
  // The box is editable, so the text decides, not the current row: "jpeg bitmap" typed by hand
  // finds row 1, as this match ignores case but needs the whole name.
  const int format = cbFormat_->findText(cbFormat_->currentText(), Qt::MatchFixedString);
  if (format < 0) {
    app_.dialogs.ShowError(this, Text("msgNoFormat"));
    return;
  }
  if (!QFileInfo(ConvertOutputFolder).isDir()) {
    app_.dialogs.ShowError(this, Text("msgNoFolder").arg(ConvertOutputFolder));
    return;
  }

  TBatchJob job;
  for (int i = 0; i < count; ++i)
    job.Sources.push_back(JoinPath(ConvertSourceFolder, dstList_->item(i)->text()).toStdString());
  job.OutputFolder = ConvertOutputFolder.toStdString();
  job.FileType = FormatChoices()[size_t(format)].FileType;
  job.Extension = cbExt_->currentText().toStdString();
  job.Workers = Workers;
  job.Existing = TBatchExisting::SkipExisting;  // outputs that appear during the run are kept too
  // Outputs are looked up before anything starts, so Cancel can return with no run and no widget
  // changed. Of 23 existing files, 20 are named and the last line counts the other 3.
  const std::vector<std::string> existing = ExistingBatchOutputs(job);
  if (!existing.empty()) {
    QString text = Text("msgExisting").arg(existing.size());
    for (size_t i = 0; i < existing.size() && i < size_t(kFailuresListed); ++i)
      text += '\n' + QFileInfo(QString::fromStdString(existing[i])).fileName();
    if (existing.size() > size_t(kFailuresListed)) text += '\n' + Text("msgMore").arg(existing.size() - kFailuresListed);
    switch (app_.dialogs.AskExistingOutputs(this, text,
                                            {Text("msgReplaceAll"), Text("msgSkipExisting"), Text("msgCancel")})) {
      case Dialogs::TExistingAnswer::ReplaceAll: job.Existing = TBatchExisting::ReplaceAll; break;
      case Dialogs::TExistingAnswer::SkipExisting: break;
      case Dialogs::TExistingAnswer::Cancel: return;
    }
  }

  progressBar1_->show();
  label3_->show();
  label5_->show();
  label5_->setText(QString::number(count));
  progressBar1_->setRange(0, count);
  progressBar1_->setValue(0);

  // Numbers are not reused within the window, so a late report from an earlier run cannot be taken
  // for one of the current run.
  const int id = ++runCount_;
  // Progress reaches the window through its event queue; a report for a run that has
  // ended (or a window that is gone) is dropped.
  job.OnFileStarted = [this, id](size_t index) {
    QMetaObject::invokeMethod(this, [this, id, index] {
      if (run_ && run_->id == id) dstList_->setCurrentRow(int(index), QItemSelectionModel::ClearAndSelect);
    }, Qt::QueuedConnection);
  };
  job.OnFileFinished = [this, id](size_t, const TBatchFileResult&, size_t done) {
    QMetaObject::invokeMethod(this, [this, id, done] {
      if (run_ && run_->id == id) progressBar1_->setValue(int(done));
    }, Qt::QueuedConnection);
  };
  run_ = std::make_unique<TRun>();
  run_->id = id;
  run_->converter = std::make_unique<TBatchConverter>(std::move(job));
  SetRunning(true);
  // The run is complete before its thread starts. The thread gets the plain pointer and not run_,
  // which only the window's thread may touch.
  TRun* run = run_.get();
  run_->thread = std::thread([this, run, id] {
    run->results = run->converter->Run();
    QMetaObject::invokeMethod(this, [this, id] { FinishRun(id); }, Qt::QueuedConnection);
  });
}

void TDualListDlg::btStopClick() {
  if (!run_) return;
  // Cancel only asks: the run stays current until its thread returns and the queued FinishRun
  // arrives. Disabling the button shows that the request was taken.
  run_->converter->Cancel();
  btStop_->setEnabled(false);
}

void TDualListDlg::FinishRun(int id) {
  // Both closing the window and the end of the thread lead here. The first call clears run_, so
  // the second one stops at this test.
  if (!run_ || run_->id != id) return;
  run_->thread.join();
  // The results are moved out before the reset destroys the run. The reset comes before the
  // message, so the window already counts as idle while the message is open.
  const std::vector<TBatchFileResult> results = std::move(run_->results);
  const bool cancelled = run_->converter->Cancelled();
  run_.reset();
  SetRunning(false);
  const TBatchSummary summary = SummaryOf(results);
  // Progress reports still in the queue are dropped once run_ is empty, so the bar is set from the
  // results. Ten files with three not run give 7.
  progressBar1_->setValue(int(results.size() - summary.NotRun));
  app_.dialogs.ShowMessage(this, CompletionText(results, cancelled));
}

// Builds the closing message: the converted count, then lines for skipped, not run and failed
// files where there are any. The three values of the first sentence go into one arg call, so a
// folder name containing "%2" is not taken for a placeholder.
QString TDualListDlg::CompletionText(const std::vector<TBatchFileResult>& results, bool cancelled) const {
  const TBatchSummary s = SummaryOf(results);
  // The first sentence is the same in every interface language.
  QString text = Text(cancelled ? "msgStopped" : "msgDone")
                     .arg(QString::number(s.Converted), ConvertSourceFolder, ConvertOutputFolder);
  if (s.Skipped) text += '\n' + Text("msgSkipped").arg(s.Skipped);
  if (s.NotRun) text += '\n' + Text("msgNotRun").arg(s.NotRun);
  if (s.Failed) {
    text += "\n\n" + Text("msgFailed").arg(s.Failed);
    size_t listed = 0;
    for (const TBatchFileResult& r : results) {
      if (r.Outcome != TBatchOutcome::Failed) continue;
      // The test comes before the increment, so the 21st failure ends the list: 25 failures give
      // 20 names and "5 more", while exactly 20 give no extra line.
      if (listed++ == size_t(kFailuresListed)) {
        text += '\n' + Text("msgMore").arg(s.Failed - kFailuresListed);
        break;
      }
      text += '\n' + QFileInfo(QString::fromStdString(r.Source)).fileName() + ": " + QString::fromStdString(r.Reason);
    }
  }
  return text;
}

}  // namespace velmora
