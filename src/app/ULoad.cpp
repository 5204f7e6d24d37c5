/*
 * Builds the window set, ties the picture components to the viewer and takes everything down
 * again. The constructor only prepares members and the shared instance pointer; Start then loads
 * the user hive and creates the windows. Window creation handlers and handed-over files go through
 * Run, which turns a standard exception into an error dialog. The destructor detaches the
 * components before the windows go.
 */
#include "app/ULoad.h"

#include <QApplication>
#include <QWidget>
#include <exception>

#include "app/UActions.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "ui/UAbout.h"
#include "ui/UBrowser.h"
#include "ui/UChooseDir.h"
#include "ui/UConvert.h"
#include "ui/UOptions.h"
#include "ui/UTools.h"
#include "ui/UViewer.h"
#include "ui/lang/languages.h"
#include "view/TPictureView.h"

namespace velmora {

TApplication* TApplication::instance_ = nullptr;

TApplication::TApplication(QStringList arguments, Dialogs& dialogs)
    : quit([] { QCoreApplication::exit(0); }),
      CommandLine(std::move(arguments)),
      dialogs(dialogs),
      UserHive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false),
      PictureIO1(std::make_unique<TPictureIO>()),
      Actions(std::make_unique<TActions>(*this)) {
  instance_ = this;
  // No application display name: Qt would append it to every caption, and the viewer's
  // caption is the picture's name, size and format alone.
  QApplication::setApplicationName(kApplicationTitle);
  ProgramFolder = QCoreApplication::applicationDirPath();
}

TApplication::~TApplication() {
  // Both components are attached to Form2's Image1, so they let go of it while that window still
  // exists. ViewIO stays null until Start creates it.
  PictureIO1->AttachView(nullptr);
  if (ViewIO) ViewIO->AttachView(nullptr);
  // The windows go in the reverse order of their creation.
  while (!windows_.empty()) windows_.pop_back();
  if (instance_ == this) instance_ = nullptr;
}

void TApplication::Run(const std::function<void()>& work, QWidget* parent) {
  try {
    work();
  } catch (const std::exception& e) {
    ReportError(QString::fromUtf8(e.what()), parent);
  }
}

void TApplication::ReportError(const QString& text, QWidget* parent) { dialogs.ShowError(parent, text); }

QString TApplication::Text(TText id) const {
  if (KnownLanguage(State.InterfaceLanguage)) return Tr(id, State.InterfaceLanguage);
  return Tr(id, id == TText::Msg_GoToFailed ? TLanguage::Russian : TLanguage::English);
}

void TApplication::HandOver(const QString& path) {
  // Ignored before the browser exists and once closing has begun.
  if (!fmMainForm || State.ClosingDown) return;
  for (QWidget* window : {static_cast<QWidget*>(fmMainForm), static_cast<QWidget*>(Form2)}) {
    if (window == Form2 && State.ViewerHidden) continue;
    window->show();
    // Clears only the minimized bit, so a maximized window comes back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
  }
  if (path.isEmpty()) return;
  // Replaces the start-up arguments, so the path is opened as if it were the only one given.
  CommandLine = QStringList{path};
  Run([this] { Actions->OpenCommandLinePicture(); }, fmMainForm);
}

void TApplication::Start() {
  UserHive.Load();
  const std::string problem = UserHive.TakeLoadProblem();
  if (!problem.empty()) ReportError(QString::fromStdString(problem));

  // The reference is set before FormCreate runs, so the handler can already use it. When
  // FormCreate throws a standard exception, the error is reported, the window stays owned by
  // windows_ and start-up goes on.
  auto create = [this](auto window, auto*& reference) {
    reference = window.get();
    windows_.push_back(std::move(window));
    Run([reference] { reference->FormCreate(); }, reference);
  };
  create(std::make_unique<TfmMainForm>(*this), fmMainForm);
  {
    auto viewer = std::make_unique<TForm2>(*this);
    // Both components are attached, and the viewer shown, before its FormCreate runs.
    PictureIO1->AttachView(viewer->Image1());
    ViewIO = std::make_unique<TPictureIO>();
    ViewIO->AttachView(viewer->Image1());
    viewer->show();
    create(std::move(viewer), Form2);
  }
  create(std::make_unique<TfmPreferences>(*this), fmPreferences);
  create(std::make_unique<TfmImOptions>(*this), fmImOptions);
  create(std::make_unique<TDualListDlg>(*this), DualListDlg);
  create(std::make_unique<TfmChooseDir>(*this), fmChooseDir);
  create(std::make_unique<TForm7>(*this), Form7);
}

}  // namespace velmora
