// Application actions: the only way windows reach pictures and codecs.
#pragma once

#include <QString>
#include <memory>

namespace velmora {

class TForm2;
class TPictureIO;

class TViewerActions {
 public:
  explicit TViewerActions(TForm2* viewer);
  ~TViewerActions();

  // Loads a picture into the viewer; on failure the view says why. True when shown.
  bool ShowPicture(const QString& fileName);
  // The first file of a folder (by name) with a picture extension we can read; empty if none.
  QString FirstPictureOfFolder(const QString& folder) const;
  QString CurrentFileName() const { return currentFileName_; }

 private:
  TForm2* viewer_;
  std::unique_ptr<TPictureIO> io_;
  QString currentFileName_;
};

}  // namespace velmora
