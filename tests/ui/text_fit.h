// Checks that a window cuts none of its texts: every visible label, button, check box,
// radio button and group box title is at least as wide as its text in its own font, plus
// what the style draws beside the text (a check box's indicator, a button's margins and
// frame); a label is also high enough for its lines, a word-wrapped one for its text
// wrapped at the label's width. Run it after the window is shown, so its layouts have set
// the geometries.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velmora::test {

struct TClippedText {
  std::string widget;  // object name, or the class when it has none
  std::string text;
  QSize need;  // what the text takes, with the style's additions
  QSize have;  // what the widget gives it
};

inline std::string WidgetName(const QWidget* w) {
  return w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString();
}

// The size a text takes in a font, lines broken at line feeds and, given a width, wrapped
// at word boundaries the way QLabel and the styles draw it.
inline QSize TextSize(const QFontMetrics& fm, const QString& text, int wrapWidth = -1) {
  if (wrapWidth < 0) return fm.size(Qt::TextShowMnemonic, text);
  return fm.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text).size();
}

inline bool IsRichText(const QLabel* label) {
  return label->textFormat() == Qt::RichText ||
         (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

inline void CheckLabel(QLabel* label, std::vector<TClippedText>& out) {
  const QString text = label->text();
  const int m = label->margin();
  const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
  QSize need;
  if (IsRichText(label)) {
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    doc.setHtml(text);
    if (label->wordWrap()) doc.setTextWidth(room.width());
    need = QSize(int(std::ceil(label->wordWrap() ? doc.idealWidth() : doc.size().width())),
                 int(std::ceil(doc.size().height())));
  } else {
    const QFontMetrics fm(label->font());
    need = label->wordWrap() ? TextSize(fm, text, room.width()) : TextSize(fm, text);
  }
  if (need.width() > room.width() || need.height() > room.height())
    out.push_back({WidgetName(label), text.toStdString(), need, room.size()});
}

inline void CheckButton(QAbstractButton* button, std::vector<TClippedText>& out) {
  const QString text = button->text();
  QStyle* style = button->style();
  const QFontMetrics fm(button->font());
  const QSize textSize = TextSize(fm, text);
  int need = textSize.width();
  const bool hasIcon = !button->icon().isNull();
  if (qobject_cast<QRadioButton*>(button)) {
    need += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
            style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
  } else if (qobject_cast<QCheckBox*>(button)) {
    need += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
            style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
  } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
    // The style's own size for the text alone; an icon beside it is added by the style too.
    QStyleOptionToolButton opt;
    opt.initFrom(tool);
    opt.text = text;
    opt.font = tool->font();
    opt.toolButtonStyle = hasIcon ? tool->toolButtonStyle() : Qt::ToolButtonTextOnly;
    if (opt.toolButtonStyle == Qt::ToolButtonIconOnly) return;
    opt.icon = tool->icon();
    opt.iconSize = tool->iconSize();
    QSize contents = textSize;
    if (hasIcon && opt.toolButtonStyle == Qt::ToolButtonTextBesideIcon) contents.rwidth() += opt.iconSize.width() + 4;
    need = style->sizeFromContents(QStyle::CT_ToolButton, &opt, contents, tool).width();
  } else {
    // A push button: its margin and frame on both sides, an icon with its gap.
    need += style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
            2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    if (hasIcon) need += button->iconSize().width() + 4;
  }
  if (need > button->width())
    out.push_back({WidgetName(button), text.toStdString(), QSize(need, textSize.height()), button->size()});
}

inline void CheckGroupBox(QGroupBox* box, std::vector<TClippedText>& out) {
  QStyleOptionGroupBox opt;
  opt.initFrom(box);
  opt.text = box->title();
  opt.textAlignment = box->alignment();
  opt.lineWidth = 1;
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (box->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
  if (box->isFlat()) opt.features |= QStyleOptionFrame::Flat;
  const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
  const QRect check = box->isCheckable()
                          ? box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, box)
                          : title;
  const int left = std::min(title.left(), check.left()), right = std::max(title.right(), check.right());
  if (left < 0 || right > box->rect().right())
    out.push_back({WidgetName(box), opt.text.toStdString(), QSize(right - left + 1, title.height()), box->size()});
}

// Every cut text of the window's visible controls.
inline std::vector<TClippedText> ClippedTexts(QWidget* window) {
  std::vector<TClippedText> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->text().isEmpty()) CheckLabel(label, out);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (!button->text().isEmpty()) CheckButton(button, out);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      if (!box->title().isEmpty()) CheckGroupBox(box, out);
    }
  }
  return out;
}

// Fails once for each cut text, naming the control, its text and both sizes.
inline void ExpectNothingClipped(QWidget* window, const std::string& where) {
  for (const TClippedText& c : ClippedTexts(window))
    ADD_FAILURE() << where << ": " << c.widget << " cuts \"" << c.text << "\": needs " << c.need.width() << "x"
                  << c.need.height() << ", has " << c.have.width() << "x" << c.have.height();
}

}  // namespace velmora::test
