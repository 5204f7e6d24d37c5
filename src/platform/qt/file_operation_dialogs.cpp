// The questions and windows of the browser list's file operations.
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"

namespace velmora {

TConflictAnswer QtDialogs::AskNameConflict(QWidget* parent, const QString& fileName) {
  QMessageBox box(QMessageBox::Question, QString(),
                  Text(TText::FileOps_ConflictQuestion).arg(fileName), QMessageBox::NoButton,
                  parent);
  QPushButton* replace = box.addButton(Text(TText::FileOps_Replace), QMessageBox::DestructiveRole);
  QPushButton* both = box.addButton(Text(TText::FileOps_KeepBoth), QMessageBox::AcceptRole);
  // Skip has the reject role and is also the default button, so both Escape and Enter leave the
  // existing file alone.
  QPushButton* skip = box.addButton(Text(TText::FileOps_Skip), QMessageBox::RejectRole);
  box.setDefaultButton(skip);
  auto* all = new QCheckBox(Text(TText::FileOps_ForAll));
  // The box takes ownership of the check box, which therefore can still be read after exec() and
  // goes away with the box.
  box.setCheckBox(all);
  box.exec();
  TConflictAnswer answer;
  // Read whichever button closed the box: ticking it and pressing Escape means skipping every
  // further clash too.
  answer.forAll = all->isChecked();
  answer.choice = box.clickedButton() == replace ? TNameConflict::Replace
                  : box.clickedButton() == both  ? TNameConflict::KeepBoth
                                                 : TNameConflict::Skip;
  return answer;
}

std::optional<QString> QtDialogs::AskText(QWidget* parent, const QString& title, const QString& label,
                                          const QString& initial) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
  // `ok` tells a cancelled dialog from an accepted empty line; the latter is returned as an empty
  // string, so the caller has to check the text itself.
  if (!ok) return std::nullopt;
  return text;
}

std::optional<int> QtDialogs::ChooseApplication(QWidget* parent, const QStringList& names) {
  QDialog dialog(parent);
  dialog.setWindowTitle(Text(TText::FileOps_OpenWithTitle));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->addItems(names);
  // With the first entry preselected, Open works at once without a click in the list.
  if (!names.isEmpty()) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // A double click accepts like the Open button; the click has already made that item the current
  // row.
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  dialog.resize(360, 420);
  // With no names the current row is -1, so even Open gives an empty result. Otherwise the row
  // equals the index in `names`, because the items are added in that order and the list is not
  // sorted.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return list->currentRow();
}

void QtDialogs::ShowProperties(QWidget* parent, const QString& title, const TPropertyRows& rows) {
  QDialog dialog(parent);
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  for (const auto& [label, value] : rows) {
    auto* text = new QLabel(value);
    // Lets the user select a value with the mouse and copy it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(label + ":", text);
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // Close has the reject role, so the button box emits rejected() for it and never accepted().
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.exec();
}

bool QtDialogs::ShowInFileManager(const QStringList& paths) {
  // org.freedesktop.FileManager1.ShowItems(as uris, s startupId), where a file manager
  // owns the name or can be started for it.
  constexpr char kService[] = "org.freedesktop.FileManager1";
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus there is no one to ask, and interface() may be null, so this comes
  // before the name queries below.
  if (!bus.isConnected() || !bus.interface()) return false;
  const bool running = bus.interface()->isServiceRegistered(kService);
  // A name that nobody owns yet is still good if the bus can start its service; the call below
  // then does so. A failed query yields an empty list and so ends in false.
  if (!running && !bus.interface()->activatableServiceNames().value().contains(kService)) return false;
  QStringList uris;
  for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, "/org/freedesktop/FileManager1", kService, "ShowItems");
  // The arguments must match the signature in number and order, so the startup id is sent even
  // though it is empty.
  call << uris << QString();
  // Blocks the calling thread for up to five seconds. An error or a timeout arrives as an error
  // message, which the type check turns into false.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

// --- scripted ---------------------------------------------------------------------------

TConflictAnswer ScriptedDialogs::AskNameConflict(QWidget*, const QString& fileName) {
  conflictNames.push_back(fileName);
  // The default answer skips this file only, with `forAll` false, so the next clash asks again.
  if (conflictAnswers.empty()) return {};
  const TConflictAnswer answer = conflictAnswers.front();
  conflictAnswers.pop_front();
  return answer;
}

std::optional<QString> ScriptedDialogs::AskText(QWidget*, const QString&, const QString& label, const QString&) {
  textLabels.push_back(label);
  // An exhausted queue and a queued nullopt both mean cancelled; the queued one lets a test cancel
  // once and answer later questions.
  if (textAnswers.empty()) return std::nullopt;
  auto answer = textAnswers.front();
  textAnswers.pop_front();
  return answer;
}

std::optional<int> ScriptedDialogs::ChooseApplication(QWidget*, const QStringList& names) {
  applicationLists.push_back(names);
  if (applicationAnswers.empty()) return std::nullopt;
  // The queued index is handed back without comparing it with `names`, so the test must choose one
  // that fits the list.
  auto answer = applicationAnswers.front();
  applicationAnswers.pop_front();
  return answer;
}

void ScriptedDialogs::ShowProperties(QWidget*, const QString& title, const TPropertyRows& rows) {
  properties.emplace_back(title, rows);
}

bool ScriptedDialogs::ShowInFileManager(const QStringList& paths) {
  fileManagerRequests.push_back(paths);
  // One fixed reply for all calls, not a queue; the request is recorded even when the reply is
  // false.
  return fileManagerAnswers;
}

}  // namespace velmora
