// The tools window: a narrow column of zoom, rotation and effect buttons that stays above
// the other windows. Every button runs an application action on the viewer's picture.
#pragma once

#include <QWidget>
#include <span>
#include <string>

#include "ui/caption_table.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace velmora {

class TActions;
class TApplication;

// The window's texts in every language, keyed by object name.
std::span<const TCaptionRow> ToolsCaptions();

class TfmImOptions : public QWidget {
  Q_OBJECT

 public:
  explicit TfmImOptions(TApplication& app);
  void FormCreate();  // placed at the stored top and left, 86 pixels wide
  // The texts of one language ("ENU", "RUS", "BUL"); other codes change nothing.
  void ApplyLanguage(const std::string& code);

  QLineEdit* Edit1() const { return edit1_; }
  QToolButton* Button(const char* name) const;  // SpeedButton1..10, sbInvert, sbEmboss, sbEdge

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QLabel* AddLabel(const char* name, int x, int y, int width);
  void FitTexts();
  QToolButton* AddButton(const char* name, int x, int y, int width, int height, void (*run)(TActions&));

  TApplication& app_;
  QLineEdit* edit1_ = nullptr;
};

}  // namespace velmora
