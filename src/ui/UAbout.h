// The about dialog: product name, version and date, the home page and support links (when
// their settings name them), a description, and the machine's physical memory. Created
// last, it applies the interface language to every window.
#pragma once

#include <QDialog>
#include <QString>
#include <span>
#include <string>

#include "ui/caption_table.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class TApplication;
struct TMemoryStatus;

// The dialog's texts in every language, keyed by object name.
std::span<const TCaptionRow> AboutCaptions();
// The version of this build, from the build's project version.
QString BuildVersion();

class TForm7 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm7(TApplication& app);
  void FormCreate();
  void ApplyLanguage(const std::string& code);
  // lbMemory and lbFree from the figures.
  void FillMemoryLines(const TMemoryStatus& status);

  QString MemoryTotalCaption;
  QString MemoryLoadCaption;

  QLabel *Image1 = nullptr, *Label1 = nullptr, *lbBuildVersion = nullptr, *Label6 = nullptr, *Label12 = nullptr,
         *Label2 = nullptr, *lbMemory = nullptr, *lbFree = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateLinks(const std::string& code);
  void Arrange();

  TApplication& app_;
};

}  // namespace velmora
