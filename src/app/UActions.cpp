#include "app/UActions.h"

#include <QDir>
#include <QFileInfo>

#include "imageio/pictureio.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

namespace velmora {

TViewerActions::TViewerActions(TForm2* viewer) : viewer_(viewer), io_(std::make_unique<TPictureIO>()) {
  io_->AttachView(viewer_->Image1());
}

TViewerActions::~TViewerActions() { io_->AttachView(nullptr); }

bool TViewerActions::ShowPicture(const QString& fileName) {
  currentFileName_ = fileName;
  TPictureView* view = viewer_->Image1();
  const std::string name = fileName.toStdString();
  QString failure;
  try {
    io_->LoadFromFile(name);
    if (io_->Aborting) failure = QObject::tr("Cannot read \"%1\": the file is damaged or not a picture format we know.")
                                     .arg(QFileInfo(fileName).fileName());
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
  }
  if (!failure.isEmpty()) {
    view->IEBitmap().Allocate(0, 0, ieNoPixels);
    view->SetMessage(failure);
    view->Update();
    viewer_->setWindowTitle(QFileInfo(fileName).fileName());
    return false;
  }
  view->SetMessage(QString());
  view->Update();
  const TIOParamsVals& p = io_->Params();
  viewer_->setWindowTitle(QStringLiteral("%1 - %2x%3 - %4")
                              .arg(QFileInfo(fileName).fileName())
                              .arg(p.Width)
                              .arg(p.Height)
                              .arg(QString::fromStdString(p.DescriptionText())));
  return true;
}

QString TViewerActions::FirstPictureOfFolder(const QString& folder) const {
  const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString& n : names) {
    if (io_->IsKnownExtension(n.toStdString())) return QDir(folder).filePath(n);
  }
  return {};
}

}  // namespace velmora
