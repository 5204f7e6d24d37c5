// The preferences dialog. Here it holds the controls that the settings store and the
// view actions read and set; its pages are filled in by the preferences work.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace velmora {

class TApplication;

class TfmPreferences : public QDialog {
  Q_OBJECT

 public:
  explicit TfmPreferences(TApplication& app);
  void FormCreate();  // fills the controls from the settings record

  QCheckBox* cbAtTop = nullptr;
  QCheckBox* cbFit = nullptr;
  QCheckBox* cbCenter = nullptr;
  QCheckBox* cbDelayFilter = nullptr;
  QComboBox* cbTransNormalStyle = nullptr;
  QComboBox* cbTransSSStyle = nullptr;

 private:
  TApplication& app_;
};

}  // namespace velmora
