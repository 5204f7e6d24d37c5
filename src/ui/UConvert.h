// The batch converter; its controls are added by the work that owns it.
#pragma once

#include <QDialog>

namespace velmora {

class TApplication;

class TDualListDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TDualListDlg(TApplication& app);
  void FormCreate() {}

 private:
  TApplication& app_;
};

}  // namespace velmora
