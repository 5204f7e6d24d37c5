#include "ui/UTools.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "ui/action_table.h"
#include "ui/caption_table.h"

namespace velmora {
namespace {

// clang-format off
const TCaptionRow kCaptions[] = {
  {"fmImOptions", TText::Tools_fmImOptions},
  {"lbZoom", TText::Tools_lbZoom},
  {"lbRotate", TText::Tools_lbRotate},
  {"lbSharp", TText::Tools_lbSharp},
  {"lbBlur", TText::Tools_lbBlur},
  {"lbMore", TText::Tools_lbMore},
  {"sbInvert", TText::Tools_sbInvert},
  {"sbEmboss", TText::Tools_sbEmboss},
  {"sbEdge", TText::Tools_sbEdge},
  // the digits and "%" stay in every language
  {"Label1", kFixedText, "%"},
  {"SpeedButton5", kFixedText, "1"}, {"SpeedButton6", kFixedText, "2"}, {"SpeedButton7", kFixedText, "3"},
  {"SpeedButton8", kFixedText, "1"}, {"SpeedButton9", kFixedText, "2"}, {"SpeedButton10", kFixedText, "3"},
};
// clang-format on

enum TToolGlyph { tgZoomIn, tgZoomOut, tgTurnLeft, tgTurnRight };

// The four button pictures, 20 x 20, drawn like the viewer's toolbar pictures.
QIcon DrawToolGlyph(TToolGlyph glyph) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 70, 120);
  switch (glyph) {
    case tgZoomIn:
    case tgZoomOut:
      p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12.5, 12.5), QPointF(18, 18));  // handle
      p.setPen(QPen(ink, 1.6));
      p.setBrush(QColor(210, 230, 250));
      p.drawEllipse(QPointF(8, 8), 6, 6);  // lens
      p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(5, 8), QPointF(11, 8));
      if (glyph == tgZoomIn) p.drawLine(QPointF(8, 5), QPointF(8, 11));
      break;
    case tgTurnLeft:
    case tgTurnRight: {
      // Three quarters of a circle, the arrowhead at its upper end pointing the way it turns.
      const bool left = glyph == tgTurnLeft;
      p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
      const QRectF circle(4, 4, 12, 12);
      p.drawArc(circle, left ? 90 * 16 : -180 * 16, 270 * 16);
      // The arc ends at the top of the circle (10, 4); the head points away from it.
      const double dir = left ? -1 : 1;
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawPolygon(QPolygonF({{10 + dir * 5, 4}, {10 - dir * 1, 0}, {10 - dir * 1, 8}}));
      break;
    }
  }
  return QIcon(pixmap);
}

// The zoom box: a click selects the whole text; undo and redo keys go to the program's
// Undo and Redo, not to the text.
class TZoomEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    selectAll();
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
          key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
        event->ignore();
        return true;
      }
    }
    return QLineEdit::event(event);
  }
};

// A caption wider than its button ("Инвертировать" in 78 pixels) gets a smaller font
// rather than being cut off.
void FitText(QToolButton& button) {
  QFont font = button.parentWidget()->font();
  constexpr int kPadding = 6;
  while (font.pointSizeF() > 5 && QFontMetrics(font).horizontalAdvance(button.text()) + kPadding > button.width())
    font.setPointSizeF(font.pointSizeF() - 0.5);
  button.setFont(font);
}

using A = TActions;

}  // namespace

TfmImOptions::TfmImOptions(TApplication& app)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), app_(app) {
  setObjectName("fmImOptions");
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  setFixedSize(86, 266);

  constexpr int kLeft = 4, kInner = 78, kHalf = 38;
  AddLabel("lbZoom", kLeft, 2, kInner);
  edit1_ = new TZoomEdit(this);
  edit1_->setObjectName("Edit1");
  edit1_->setText("100");
  edit1_->setGeometry(kLeft, 16, 60, 20);
  connect(edit1_, &QLineEdit::returnPressed, this, [this] { app_.Run([this] { app_.Actions->ToolsZoomEntered(); }, this); });
  AddLabel("Label1", kLeft + 63, 19, 12);
  AddButton("SpeedButton1", kLeft, 38, kHalf, 24, Call<&A::ToolsZoomIn>)->setIcon(DrawToolGlyph(tgZoomIn));
  AddButton("SpeedButton2", kLeft + kHalf + 2, 38, kHalf, 24, Call<&A::ToolsZoomOut>)->setIcon(DrawToolGlyph(tgZoomOut));

  AddLabel("lbRotate", kLeft, 64, kInner);
  AddButton("SpeedButton4", kLeft, 78, kHalf, 24, Call<&A::RotateAnticlockwise>)->setIcon(DrawToolGlyph(tgTurnLeft));
  AddButton("SpeedButton3", kLeft + kHalf + 2, 78, kHalf, 24, Call<&A::RotateClockwise>)
      ->setIcon(DrawToolGlyph(tgTurnRight));

  // Three buttons of 25 and 26 pixels side by side fill the inner width.
  struct Row {
    const char* label;
    int y;
    const char* names[3];
    void (*runs[3])(TActions&);
  } rows[] = {
      {"lbSharp", 104, {"SpeedButton5", "SpeedButton6", "SpeedButton7"},
       {Call<&A::EffectHighPass1>, Call<&A::EffectHighPass2>, Call<&A::EffectHighPass3>}},
      {"lbBlur", 140, {"SpeedButton8", "SpeedButton9", "SpeedButton10"},
       {Call<&A::EffectLowPass1>, Call<&A::EffectLowPass2>, Call<&A::EffectBlur>}},
  };
  for (const Row& row : rows) {
    AddLabel(row.label, kLeft, row.y, kInner);
    for (int i = 0; i < 3; ++i)
      AddButton(row.names[i], kLeft + i * 26, row.y + 14, i == 2 ? 26 : 25, 20, row.runs[i]);
  }

  AddLabel("lbMore", kLeft, 176, kInner);
  AddButton("sbInvert", kLeft, 190, kInner, 22, Call<&A::EffectNegative>);
  AddButton("sbEmboss", kLeft, 214, kInner, 22, Call<&A::EffectEmboss>);
  AddButton("sbEdge", kLeft, 238, kInner, 22, Call<&A::EffectEdge>);
  ApplyCaptions(this, kCaptions, "");
  FitTexts();
}

std::span<const TCaptionRow> ToolsCaptions() { return kCaptions; }

QLabel* TfmImOptions::AddLabel(const char* name, int x, int y, int width) {
  auto* label = new QLabel(this);
  label->setObjectName(name);
  label->setGeometry(x, y, width, 14);
  return label;
}

QToolButton* TfmImOptions::AddButton(const char* name, int x, int y, int width, int height, void (*run)(TActions&)) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setGeometry(x, y, width, height);
  button->setAutoRaise(true);
  button->setIconSize(QSize(20, 20));
  connect(button, &QToolButton::clicked, this, [this, run] { app_.Run([this, run] { run(*app_.Actions); }, this); });
  return button;
}

QToolButton* TfmImOptions::Button(const char* name) const { return findChild<QToolButton*>(name); }

void TfmImOptions::FormCreate() {
  setGeometry(app_.Settings.ToolsLeft, app_.Settings.ToolsTop, 86, height());
  // The about dialog, created last, applies the language to the windows before it; this
  // window takes it from the settings, which the browser has loaded by now.
  ApplyLanguage(app_.Settings.Language);
}

void TfmImOptions::ApplyLanguage(const std::string& code) {
  if (!KnownLanguage(code)) return;
  ApplyCaptions(this, kCaptions, code);
  FitTexts();
}

void TfmImOptions::FitTexts() {
  for (const char* name : {"sbInvert", "sbEmboss", "sbEdge"}) FitText(*Button(name));
}

void TfmImOptions::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    app_.Run([this] { app_.Actions->ToolsActivated(); }, this);
}

}  // namespace velmora
