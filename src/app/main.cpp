// Velmora Picture Viewer.
#include <QApplication>
#include <QDir>

#include "app/UActions.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Velmora Picture Viewer");
  velmora::TForm2 viewer;
  velmora::TViewerActions actions(&viewer);
  QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : actions.FirstPictureOfFolder(QDir::currentPath());
  viewer.show();
  if (file.isEmpty()) {
    viewer.Image1()->SetMessage(QObject::tr("No picture to show: give a file name, or start in a folder with pictures."));
  } else {
    actions.ShowPicture(file);
  }
  return app.exec();
}
