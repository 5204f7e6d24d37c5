// The tools window; its tools are added by the effects work.
#pragma once

#include <QWidget>

namespace velmora {

class TApplication;

class TfmImOptions : public QWidget {
  Q_OBJECT

 public:
  explicit TfmImOptions(TApplication& app);
  void FormCreate();  // placed at the stored top and left, 86 pixels wide

 private:
  TApplication& app_;
};

}  // namespace velmora
