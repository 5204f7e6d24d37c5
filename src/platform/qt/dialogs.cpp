/*
 * Asks the user questions, shows messages and picks files through Qt's modal boxes, or takes the
 * answers from queues when scripted. The file pickers turn "description|patterns" pairs into Qt's
 * filter string, then split it again so that a zero-based index can name the entry selected at
 * first. The Qt questions and pickers block until the window closes, and a dismissed one comes
 * back as a refusal or an empty result. The scripted ones record the question before looking for
 * an answer, so a test sees it even when the queue has run out.
 */
#include "platform/qt/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "ui/lang/languages.h"

namespace velmora {

QString Dialogs::Text(TText id) const {
  return KnownLanguage(Language) ? Tr(id, Language) : Tr(id, TLanguage::English);
}

QString QtFilterFromPairs(const QString& pairs) {
  const QStringList parts = pairs.split('|');
  QStringList entries;
  // Steps over whole pairs: a description left at the end without patterns is dropped, as is the
  // empty part after a closing '|'.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      patterns << p.toLower();
      // A pattern without letters has only one form, so "*.*" is listed once, while "*.jpg" gives
      // "*.jpg *.JPG".
      if (p.toUpper() != p.toLower()) patterns << p.toUpper();
    }
    entries << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return entries.join(";;");
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QString(), text);
}

void QtDialogs::ShowError(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QString(), text);
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& text) {
  // Escape or closing the box counts as No, since only Yes gives true.
  return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtDialogs::AskYesNoInformation(QWidget* parent, const QString& text) {
  return QMessageBox::information(parent, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::OpenFileName(QWidget* parent, const QString& filter, int filterIndex) {
  const QString qtFilter = QtFilterFromPairs(filter);
  const QStringList entries = qtFilter.split(";;");
  // Qt finds the starting entry by its full text, so it is taken from the converted string and not
  // from `filter`. An index out of range leaves it empty and the choice to Qt.
  QString selected = filterIndex >= 0 && filterIndex < entries.size() ? entries[filterIndex] : QString();
  const QString name = QFileDialog::getOpenFileName(parent, QString(), QString(), qtFilter, &selected);
  if (name.isEmpty()) return std::nullopt;
  return name;
}

void QtDialogs::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

bool QtDialogs::OpenDocument(const QUrl& url) { return QDesktopServices::openUrl(url); }

std::optional<QString> QtDialogs::OpenPictureName(QWidget* parent, const QString& filter, int filterIndex,
                                                  const QString& folder, const TPreview& preview) {
  const QString qtFilter = QtFilterFromPairs(filter);
  const QStringList entries = qtFilter.split(";;");
  QFileDialog dialog(parent, QString(), folder, qtFilter);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The desktop's own dialog has no room for our preview pane.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (filterIndex >= 0 && filterIndex < entries.size()) dialog.selectNameFilter(entries[filterIndex]);
  auto* pane = new QLabel(&dialog);
  pane->setObjectName("PreviewPane");
  constexpr int kPaneSide = 220;
  pane->setFixedSize(kPaneSide, kPaneSide);
  pane->setAlignment(Qt::AlignCenter);
  pane->setFrameShape(QFrame::StyledPanel);
  // A new column to the right of the existing ones, spanning all their rows, so the file list
  // keeps its place.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  // `preview` may be captured by reference because the dialog runs and is destroyed within this
  // call.
  QObject::connect(&dialog, &QFileDialog::currentChanged, pane, [pane, &preview](const QString& file) {
    const QImage image = preview ? preview(file) : QImage();
    if (image.isNull()) {
      pane->clear();
      return;
    }
    // The 8 pixels keep the picture off the frame: an 848x424 image is fitted into 212x212 and
    // becomes 212x106.
    pane->setPixmap(QPixmap::fromImage(
        image.scaled(pane->size() - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

bool ScriptedDialogs::AskYesNo(QWidget*, const QString& text) {
  questions.push_back(text);
  if (yesNoAnswers.empty()) return false;
  const bool answer = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return answer;
}

std::optional<QString> ScriptedDialogs::OpenFileName(QWidget*, const QString& filter, int) {
  fileFilters.push_back(filter);
  if (fileAnswers.empty()) return std::nullopt;
  auto answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

// --- batch converter ---

Dialogs::TExistingAnswer QtDialogs::AskExistingOutputs(QWidget* parent, const QString& text,
                                                       const QStringList& buttons) {
  QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent);
  QPushButton* replace = box.addButton(buttons.value(0), QMessageBox::DestructiveRole);
  QPushButton* skip = box.addButton(buttons.value(1), QMessageBox::AcceptRole);
  box.addButton(buttons.value(2), QMessageBox::RejectRole);
  // Enter picks skipping, so replacing files takes a deliberate click. Escape presses the reject
  // button and falls through to Cancel below.
  box.setDefaultButton(skip);
  box.exec();
  if (box.clickedButton() == replace) return TExistingAnswer::ReplaceAll;
  if (box.clickedButton() == skip) return TExistingAnswer::SkipExisting;
  return TExistingAnswer::Cancel;
}

Dialogs::TExistingAnswer ScriptedDialogs::AskExistingOutputs(QWidget*, const QString& text, const QStringList&) {
  existingQuestions.push_back(text);
  // Running out of answers cancels the whole conversion here, unlike the base class, which skips
  // the existing files.
  if (existingAnswers.empty()) return TExistingAnswer::Cancel;
  const TExistingAnswer answer = existingAnswers.front();
  existingAnswers.pop_front();
  return answer;
}

}  // namespace velmora
