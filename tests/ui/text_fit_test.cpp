// The cut-text check itself: a control too small for its text is reported, one the style
// sized is not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "ui/text_fit.h"
#include "support/qt_app.h"

namespace velmora {
namespace {

// Puts single controls of known size on a window and checks that ClippedTexts reports the ones too
// small for their text and no others. Each table row builds its control with make, shows the
// window, sizes the control with place and then compares the number of reports with clipped. Most
// sizes come from the control's own font or size hint, so they follow the font in use. A second
// test covers what must stay out of the report: hidden controls and empty texts.
const QString kLong = QString::fromUtf8("Сохранять содержимое адресной строки в файле по этому пути:");

// One control on an otherwise empty window, placed by `place` after the window is shown.
struct TFitCase {
  const char* name;
  // Receives the window as parent, which then owns the control.
  std::function<QWidget*(QWidget*)> make;
  std::function<void(QWidget*)> place;
  // True stands for exactly one report, false for none.
  bool clipped;
};

// The bare text width, without indicator, margin or frame. A check box resized to it is therefore
// short by its indicator and spacing.
int Advance(QWidget* w, const QString& text) { return QFontMetrics(w->font()).horizontalAdvance(text); }

TEST(TextFit, ReportsExactlyTheControlsTooSmallForTheirText) {
  test::EnsureQtApp();
  auto label = [](bool wrap) {
    return [wrap](QWidget* parent) {
      auto* l = new QLabel(kLong, parent);
      l->setWordWrap(wrap);
      return l;
    };
  };
  auto check = [](QWidget* parent) { return new QCheckBox(kLong, parent); };
  auto radio = [](QWidget* parent) { return new QRadioButton(kLong, parent); };
  auto push = [](QWidget* parent) { return new QPushButton(kLong, parent); };
  auto tool = [](QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(kLong);
    return b;
  };
  auto group = [](QWidget* parent) {
    auto* g = new QGroupBox(kLong, parent);
    new QVBoxLayout(g);
    return g;
  };
  auto natural = [](QWidget* w) { w->resize(w->sizeHint()); };
  auto textWide = [](QWidget* w) { w->resize(Advance(w, kLong), w->sizeHint().height()); };
  auto halfWide = [](QWidget* w) { w->resize(Advance(w, kLong) / 2, w->sizeHint().height()); };
  // A wrapped label one line high at a third of its text's width needs three lines.
  auto oneLineHigh = [](QWidget* w) { w->resize(Advance(w, kLong) / 3, QFontMetrics(w->font()).height()); };
  // The cast holds because only the word-wrapped label row uses this. Height and width must belong
  // together: heightForWidth is asked for the same third of the text width that the label gets.
  auto highEnough = [](QWidget* w) {
    auto* l = static_cast<QLabel*>(w);
    const int width = Advance(w, kLong) / 3;
    l->resize(width, l->heightForWidth(width));
  };
  const TFitCase cases[] = {
      {"label at its size hint", label(false), natural, false},
      {"label half as wide as its text", label(false), halfWide, true},
      {"label a line too low", label(false), [](QWidget* w) { w->resize(w->sizeHint().width(), 4); }, true},
      {"wrapped label one line high", label(true), oneLineHigh, true},
      {"wrapped label as high as its lines", label(true), highEnough, false},
      {"check box at its size hint", check, natural, false},
      {"check box as wide as its text alone", check, textWide, true},
      {"radio button at its size hint", radio, natural, false},
      {"radio button as wide as its text alone", radio, textWide, true},
      {"push button at its size hint", push, natural, false},
      {"push button as wide as its text alone", push, textWide, true},
      {"tool button at its size hint", tool, natural, false},
      {"tool button half as wide as its text", tool, halfWide, true},
      {"group box as wide as its title and more", group,
       [](QWidget* w) { w->resize(Advance(w, kLong) + 40, 60); }, false},
      {"group box half as wide as its title", group, halfWide, true},
  };
  for (const TFitCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<QWidget>();
    window->resize(2000, 400);
    QWidget* control = c.make(window.get());
    control->setObjectName("control");
    // Shown before place runs, so that the size from place is the last one set and the one the
    // check reads.
    window->show();
    c.place(control);
    const std::vector<test::TClippedText> clipped = test::ClippedTexts(window.get());
    // Stops here on a wrong count, so clipped[0] below is never read from an empty vector.
    ASSERT_EQ(clipped.size(), c.clipped ? 1u : 0u);
    if (c.clipped) EXPECT_EQ(clipped[0].widget, "control");
  }
}

TEST(TextFit, HiddenControlsAndEmptyTextsAreLeftOut) {
  test::EnsureQtApp();
  QWidget window;
  auto* hidden = new QLabel(kLong, &window);
  hidden->resize(5, 5);
  // Hidden explicitly, since a child made before its window is shown would appear with it.
  hidden->hide();
  auto* empty = new QPushButton(&window);
  empty->resize(5, 5);
  window.show();
  EXPECT_TRUE(test::ClippedTexts(&window).empty());
  // Only the visibility changes, and the count goes from 0 to 1: the 5 x 5 size was reportable all
  // along. The button without text still adds nothing.
  hidden->show();
  EXPECT_EQ(test::ClippedTexts(&window).size(), 1u);
}

}  // namespace
}  // namespace velmora
