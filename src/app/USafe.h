// Run-time state shared by the browser and the viewer; not stored.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

namespace velmora {

struct TViewerState {
  QString CurrentFileName;
  bool SlideShowActive = false;
  bool FullScreenActive = false;
  bool FullScreenAllowed = false;
  bool ClosingDown = false;
  bool ViewerHidden = false;
  QRect SavedViewerBounds;
  QPoint LastMousePos;
  QString ViewerDefaultCaption = QString::fromUtf8("Просмотр");
  // The designed text until a language is applied.
  QString EndOfFolderQuestion = QString::fromUtf8("Данная папка закончилась.\r\nХотите ли Вы добавить ее адрес к любимым папкам?");
};

}  // namespace velmora
