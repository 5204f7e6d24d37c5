// Velmora Picture Viewer.
#include <QApplication>
#include <QFileInfo>

#include "app/ULoad.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "platform/qt/dialogs.h"
#include "ui/UBrowser.h"
#include "ui/file_icons.h"

int main(int argc, char** argv) {
  velmora::CatchQuitSignals();
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // the browser's close ends the program
  velmora::ChooseIconTheme();
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  // One copy per user: a later start hands its file or folder to the running one.
  const bool separate = arguments.removeAll("--new-instance") > 0;
  const QString handed = arguments.isEmpty() ? QString() : QFileInfo(arguments.front()).absoluteFilePath();
  if (!separate && velmora::TSingleInstance::HandOverToRunning(handed)) return 0;
  velmora::QtDialogs dialogs;
  velmora::TApplication app(arguments, dialogs);
  velmora::TSingleInstance instance([&app](const QString& path) { app.HandOver(path); });
  // A separate copy beside a running one does not save over that one's settings.
  if (!instance.Listen()) app.SaveAtExit = !separate;
  app.Start();
  // Asked to stop: the browser closes, which saves as the user's close would.
  velmora::TQuitSignals quitSignals([&app] {
    if (app.fmMainForm) app.fmMainForm->close();
  });
  return application.exec();
}
