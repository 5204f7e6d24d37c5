// Message boxes, file dialogs and shell "open" behind one small interface, so that window
// tests answer them with scripted replies.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace velmora {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // The application's default error report: a message box with the error's text.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
  // The same question with the information icon (the slide-show's end of folder).
  virtual bool AskYesNoInformation(QWidget* parent, const QString& text) { return AskYesNo(parent, text); }
  // `filter` is a list of "description|patterns" pairs joined by '|'. Empty when cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter, int filterIndex) = 0;
  virtual void OpenUrl(const QUrl& url) = 0;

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
  std::optional<QString> OpenPictureName(QWidget* parent, const QString& filter, int filterIndex,
                                         const QString& folder, const TPreview& preview) override;
  bool OpenDocument(const QUrl& url) override;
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
};

}  // namespace velmora
