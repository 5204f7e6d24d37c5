// The batch converter: the user moves names of the browsed folder's pictures into the list
// to convert, slides to the options page (format, extension, output folder) and converts
// them. The conversion runs on worker threads; the window stays responsive and can stop it.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ui/caption_table.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace velmora {

class TApplication;
class TBatchConverter;
struct TBatchFileResult;

// The window's texts and messages in every language, keyed by object name.
std::span<const TCaptionRow> ConvertCaptions();

class TDualListDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TDualListDlg(TApplication& app);
  ~TDualListDlg() override;
  void FormCreate() {}
  void ApplyLanguage(const std::string& code);

  // The folder the files are read from (the browser's, taken at each showing) and the
  // folder they are written to (kept between showings).
  QString ConvertSourceFolder;
  QString ConvertOutputFolder;
  // Files converted at once; 0: the usable cores.
  int Workers = 0;

  // --- the lists' helpers ---
  static int FirstSelected(const QListWidget* list);
  // Visits `from` from the last entry to the first; each selected one is appended to `to`
  // (inserted in order when `to` keeps its names sorted) and deleted from `from`.
  void MoveSelected(QListWidget* from, QListWidget* to);
  static void SelectAfterMove(QListWidget* list, int index);

  // --- handlers ---
  void IncludeBtnClick();
  void ExcludeBtnClick();
  void IncAllBtnClick();
  void ExcAllBtnClick();
  void OKBtnClick();
  void CancelBtnClick();
  void Timer1Timer();
  void Timer2Timer();
  void cbFormatSelect(int index);
  void Button2Click();
  void btConvertClick();
  void btStopClick();

  bool Converting() const { return run_ != nullptr; }
  QTimer& Timer1() { return timer1_; }
  QTimer& Timer2() { return timer2_; }

  // The formats offered, in the order of the format box.
  struct TFormatChoice {
    const char* Name;
    int FileType;
    std::vector<const char*> Extensions;
  };
  static const std::vector<TFormatChoice>& FormatChoices();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct TRun;
  void BuildComponents();
  void FormShow();
  void FormClose();
  void AddSorted(QListWidget* list, const QString& name);
  void ShowFirstPage(bool shown);
  void SetRunning(bool running);
  // Ends the run with that number (if it is still the current one): joins its thread and
  // shows what it did.
  void FinishRun(int id);
  QString CompletionText(const std::vector<TBatchFileResult>& results, bool cancelled) const;
  QString Text(const char* name) const;
  void SetTexts(const std::string& code);

  TApplication& app_;
  std::string language_;
  QLabel* srcLabel_ = nullptr;
  QLabel* dstLabel_ = nullptr;
  QListWidget* srcList_ = nullptr;
  QListWidget* dstList_ = nullptr;
  QPushButton* includeBtn_ = nullptr;
  QPushButton* incAllBtn_ = nullptr;
  QPushButton* excludeBtn_ = nullptr;
  QPushButton* exAllBtn_ = nullptr;
  QPushButton* okBtn_ = nullptr;
  QPushButton* cancelBtn_ = nullptr;
  QGroupBox* gbOptions_ = nullptr;
  QComboBox* cbFormat_ = nullptr;
  QComboBox* cbExt_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QPushButton* button2_ = nullptr;
  QProgressBar* progressBar1_ = nullptr;
  QLabel* label3_ = nullptr;
  QLabel* label5_ = nullptr;
  QPushButton* btConvert_ = nullptr;
  QPushButton* btStop_ = nullptr;
  QTimer timer1_, timer2_;
  std::unique_ptr<TRun> run_;
  int runCount_ = 0;
};

}  // namespace velmora
