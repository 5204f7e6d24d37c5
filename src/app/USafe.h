// Run-time state shared by the browser and the viewer; not stored.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <string>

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
  // The code of the interface language applied last; empty before any.
  std::string InterfaceLanguage;
  QString ViewerDefaultCaption = QString::fromUtf8("Просмотр");
  // The designed text until a language is applied.
  QString EndOfFolderQuestion = QString::fromUtf8("Данная папка закончилась.\r\nХотите ли Вы добавить ее адрес к любимым папкам?");
};

}  // namespace velmora
