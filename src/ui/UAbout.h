// The about dialog. Created last, it applies the interface language to every window.
#pragma once

#include <QDialog>

namespace velmora {

class TApplication;

class TForm7 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm7(TApplication& app);
  void FormCreate();

 private:
  TApplication& app_;
};

}  // namespace velmora
