// Velmora Picture Viewer.
#include <QApplication>

#include "app/ULoad.h"
#include "platform/qt/dialogs.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // the browser's close ends the program
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  velmora::QtDialogs dialogs;
  velmora::TApplication app(arguments, dialogs);
  app.Start();
  return application.exec();
}
