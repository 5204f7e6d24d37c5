// Message boxes, file dialogs and shell "open" behind one small interface, so that window
// tests answer them with scripted replies.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QSize>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/file_operations.h"
#include "platform/scanner.h"
#include "ui/lang/text_ids.h"

class QImage;
class QPrinter;
class QWidget;

namespace velmora {

class TIOParamsVals;

// --- saving, printing, scanning: types of the dialogs below ---
// What the save dialog shows: the filter ("description|patterns" pairs), the entry
// selected at first (0 is the first), and the picture for the preview.
struct TSaveRequest {
  QString filter;
  int filterIndex = 0;
  const QImage* preview = nullptr;
};
struct TSaveAnswer {
  QString fileName;
  int filterIndex = 0;  // the entry selected when the dialog was accepted
};
// A running progress window with a Cancel button; Step returns false once cancelled.
class TProgressReport {
 public:
  virtual ~TProgressReport() = default;
  virtual bool Step(int percent) = 0;
};

// --- the browser list's file operations: types of the dialogs below ---
// The answer to "a file of this name exists": what to do, and whether for every further
// clash of the same operation too.
struct TConflictAnswer {
  TNameConflict choice = TNameConflict::Skip;
  bool forAll = false;
};
// Label and value lines of a properties window.
using TPropertyRows = std::vector<std::pair<QString, QString>>;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // --- interface language ---
  // The code of the interface language the program applied last ("ENU", "RUS", "BUL"); the
  // texts these dialogs add themselves (titles, buttons, labels) follow it. Empty before
  // any: the English texts as designed.
  std::string Language;
  QString Text(TText id) const;
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // The application's default error report: a message box with the error's text.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
  // The same question with the information icon (the slide-show's end of folder).
  virtual bool AskYesNoInformation(QWidget* parent, const QString& text) { return AskYesNo(parent, text); }
  // `filter` is a list of "description|patterns" pairs joined by '|'. Empty when cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter, int filterIndex) = 0;
  virtual void OpenUrl(const QUrl& url) = 0;

  // --- saving, printing, scanning ---
  // The picture save dialog; its options pane edits `params` for the chosen format.
  // Empty when cancelled (`params` may then hold edits the caller drops).
  virtual std::optional<TSaveAnswer> SavePictureFileName(QWidget* parent, const TSaveRequest& request,
                                                          TIOParamsVals& params) = 0;
  // The print dialog on `printer`; true when the user asked to print.
  virtual bool PrintDialog(QWidget* parent, QPrinter& printer) = 0;
  // The print-preview dialog; `paint` draws the pages on the printer it is given.
  virtual void PrintPreview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter&)>& paint) = 0;
  // The choice of scanner among `devices`, with mode, depth and resolution, starting
  // from `current`. Empty when cancelled.
  virtual std::optional<TScanSettings> ChooseScanner(QWidget* parent, const std::vector<TScanDevice>& devices,
                                                     const TScanSettings& current) = 0;
  virtual std::unique_ptr<TProgressReport> StartProgress(QWidget* parent, const QString& text) = 0;

  // --- batch converter ---
  enum class TExistingAnswer { ReplaceAll, SkipExisting, Cancel };
  // Output files of a conversion already exist (`text` names them): replace them all, skip
  // them, or do not convert; `buttons` are the three choices' captions in that order.
  // Without an answer nothing is replaced.
  virtual TExistingAnswer AskExistingOutputs(QWidget* parent, const QString& text, const QStringList& buttons) {
    return TExistingAnswer::SkipExisting;
  }

  // --- the open dialog's start folder and preview; local documents ---
  // Makes the preview pane's picture of a file; a null image when there is none.
  using TPreview = std::function<QImage(const QString& file)>;
  // The open dialog started in `folder`, with a preview pane beside the file list.
  virtual std::optional<QString> OpenPictureName(QWidget* parent, const QString& filter, int filterIndex,
                                                 const QString& folder, const TPreview& preview) {
    (void)folder, (void)preview;
    return OpenFileName(parent, filter, filterIndex);
  }
  // Opens a local document with the desktop's browser; false when none could be started.
  virtual bool OpenDocument(const QUrl& url) {
    OpenUrl(url);
    return true;
  }

  // --- the browser list's file operations ---
  virtual TConflictAnswer AskNameConflict(QWidget* parent, const QString& fileName) = 0;
  // One line of text, starting from `initial`; empty when cancelled.
  virtual std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& label,
                                         const QString& initial) = 0;
  // The index of the entry chosen among `names`; empty when cancelled.
  virtual std::optional<int> ChooseApplication(QWidget* parent, const QStringList& names) = 0;
  virtual void ShowProperties(QWidget* parent, const QString& title, const TPropertyRows& rows) = 0;
  // Asks the desktop's file manager to show the files selected in their folder; false
  // when none answers.
  virtual bool ShowInFileManager(const QStringList& paths) = 0;
};

// "Desc|*.a;*.b|Desc2|*.c" -> "Desc (*.a *.A *.b *.B);;Desc2 (*.c *.C)": upper-case
// patterns are added because the file system compares names with case.
QString QtFilterFromPairs(const QString& pairs);

class QtDialogs : public Dialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& text) override;
  bool AskYesNoInformation(QWidget* parent, const QString& text) override;
  std::optional<QString> OpenFileName(QWidget* parent, const QString& filter, int filterIndex) override;
  void OpenUrl(const QUrl& url) override;

  // --- saving, printing, scanning ---
  std::optional<TSaveAnswer> SavePictureFileName(QWidget* parent, const TSaveRequest& request,
                                                  TIOParamsVals& params) override;
  bool PrintDialog(QWidget* parent, QPrinter& printer) override;
  void PrintPreview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter&)>& paint) override;
  std::optional<TScanSettings> ChooseScanner(QWidget* parent, const std::vector<TScanDevice>& devices,
                                             const TScanSettings& current) override;
  std::unique_ptr<TProgressReport> StartProgress(QWidget* parent, const QString& text) override;

  // batch converter
  TExistingAnswer AskExistingOutputs(QWidget* parent, const QString& text, const QStringList& buttons) override;

  std::optional<QString> OpenPictureName(QWidget* parent, const QString& filter, int filterIndex,
                                         const QString& folder, const TPreview& preview) override;
  bool OpenDocument(const QUrl& url) override;

  // --- the browser list's file operations ---
  TConflictAnswer AskNameConflict(QWidget* parent, const QString& fileName) override;
  std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& label,
                                 const QString& initial) override;
  std::optional<int> ChooseApplication(QWidget* parent, const QStringList& names) override;
  void ShowProperties(QWidget* parent, const QString& title, const TPropertyRows& rows) override;
  bool ShowInFileManager(const QStringList& paths) override;
};

// Answers from queues; records every question.
class ScriptedDialogs : public Dialogs {
 public:
  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
  bool AskYesNo(QWidget*, const QString& text) override;
  std::optional<QString> OpenFileName(QWidget*, const QString& filter, int filterIndex) override;
  void OpenUrl(const QUrl& url) override { urls.push_back(url); }

  std::vector<QString> messages, errors, questions, fileFilters;
  std::vector<QUrl> urls;
  std::deque<bool> yesNoAnswers;                  // empty: "no"
  std::deque<std::optional<QString>> fileAnswers;  // empty: cancelled

  // --- saving, printing, scanning ---
  std::optional<TSaveAnswer> SavePictureFileName(QWidget*, const TSaveRequest& request, TIOParamsVals& params) override;
  bool PrintDialog(QWidget*, QPrinter& printer) override;
  void PrintPreview(QWidget*, QPrinter& printer, const std::function<void(QPrinter&)>& paint) override;
  std::optional<TScanSettings> ChooseScanner(QWidget*, const std::vector<TScanDevice>& devices,
                                             const TScanSettings& current) override;
  std::unique_ptr<TProgressReport> StartProgress(QWidget*, const QString& text) override;

  // A save answer: the name typed (nullopt: cancelled), the entry chosen and what the
  // user does in the options pane.
  struct TScriptedSave {
    std::optional<QString> fileName;
    int filterIndex = 0;
    std::function<void(TIOParamsVals&)> editOptions;
  };
  std::deque<TScriptedSave> saveAnswers;  // empty: cancelled
  std::vector<TSaveRequest> saveRequests;  // `preview` is only valid during the call
  std::vector<QSize> savePreviewSizes;
  std::deque<bool> printAnswers;  // empty: cancelled
  QString printToFile;            // when set, the printer writes this A4 PDF file, 10 mm margins
  QString previewError;           // when set, the preview raises it
  int printDialogs = 0;
  int previews = 0;
  std::vector<int> previewCursorShapes;  // the application's cursor while each preview ran (-1: none)
  std::deque<std::optional<TScanSettings>> scannerAnswers;  // empty: cancelled
  std::vector<std::vector<TScanDevice>> scannerLists;
  std::vector<QString> progressTexts;
  std::vector<int> progressSteps;
  int cancelAtStep = -1;  // the progress step (from 1) at which the user cancels

  // batch converter
  TExistingAnswer AskExistingOutputs(QWidget*, const QString& text, const QStringList&) override;
  std::vector<QString> existingQuestions;
  std::deque<TExistingAnswer> existingAnswers;  // empty: cancel

  std::optional<QString> OpenPictureName(QWidget* parent, const QString& filter, int filterIndex,
                                         const QString& folder, const TPreview& preview) override {
    openFolders.push_back(folder);
    lastPreview = preview;
    return OpenFileName(parent, filter, filterIndex);
  }
  bool OpenDocument(const QUrl& url) override {
    urls.push_back(url);
    return browserAnswers;
  }
  std::vector<QString> openFolders;
  TPreview lastPreview;
  bool browserAnswers = true;  // false: no browser could be started

  // --- the browser list's file operations ---
  TConflictAnswer AskNameConflict(QWidget*, const QString& fileName) override;
  std::optional<QString> AskText(QWidget*, const QString& title, const QString& label,
                                 const QString& initial) override;
  std::optional<int> ChooseApplication(QWidget*, const QStringList& names) override;
  void ShowProperties(QWidget*, const QString& title, const TPropertyRows& rows) override;
  bool ShowInFileManager(const QStringList& paths) override;
  std::vector<QString> conflictNames;
  std::deque<TConflictAnswer> conflictAnswers;  // empty: skip this one
  std::vector<QString> textLabels;
  std::deque<std::optional<QString>> textAnswers;  // empty: cancelled
  std::vector<QStringList> applicationLists;
  std::deque<std::optional<int>> applicationAnswers;  // empty: cancelled
  std::vector<std::pair<QString, TPropertyRows>> properties;
  std::vector<QStringList> fileManagerRequests;
  bool fileManagerAnswers = false;  // whether a file manager takes ShowItems
};

}  // namespace velmora
