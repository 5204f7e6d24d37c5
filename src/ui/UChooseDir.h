// The folder chooser; its controls are added by the work that owns it.
#pragma once

#include <QDialog>

namespace velmora {

class TApplication;

class TfmChooseDir : public QDialog {
  Q_OBJECT

 public:
  explicit TfmChooseDir(TApplication& app);
  void FormCreate() {}

 private:
  TApplication& app_;
};

}  // namespace velmora
