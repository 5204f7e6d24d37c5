/*
 * Builds the about dialog at design coordinates, fills it from a caption table keyed by object
 * name and lets it grow when a text needs more room. The constructor shows the design captions,
 * chosen by an empty language code; ApplyLanguage replaces them later, and showEvent reads the
 * memory figures afresh. Each of these paths ends in Arrange, which starts from the design numbers
 * again and so can run repeatedly. The link lines are built in UpdateLinks, and clicks on them
 * reach the application's dialogs through eventFilter.
 */
#include "ui/UAbout.h"

#include <QEvent>
#include <QWindow>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "platform/memory_status.h"
#include "platform/qt/dialogs.h"
#include "ui/UBrowser.h"
#include "ui/UChooseDir.h"
#include "ui/UConvert.h"
#include "ui/UOptions.h"
#include "ui/UViewer.h"
#include "velmora_version.h"


namespace velmora {
namespace {

// clang-format off
const TCaptionRow kCaptions[] = {
  {"Form7", TText::About_Form7, "О программе"},
  {"Label1", TText::About_Label1, "Версия и дата"},
  {"Label6", TText::About_Label6, "Копирайты"},
  {"Label12", TText::About_Label12, "Home Page"},
  {"Label2", TText::About_Label2, "eMail"},
  {"lbBuildVersion", TText::About_lbBuildVersion, "%1"},
  {"Memo1.credit", TText::About_Memo1_credit},
  {"Memo1.text", TText::About_Memo1_text, "Описание"},
  {"MemoryTotalCaption", TText::About_MemoryTotalCaption},
  {"MemoryLoadCaption", TText::About_MemoryLoadCaption},
  {"lbMemory", kRunTimeText},  // MemoryTotalCaption and the figure
  {"lbFree", kRunTimeText},    // MemoryLoadCaption and the load
  {"Button1", kFixedText, "OK"},
};
// clang-format on

constexpr int kLeft = 128;
// kLeft 128, the 369 pixel column and a margin of 3 add up to exactly this width, so Arrange
// yields the design size while no text grows.
constexpr QSize kDesignSize(500, 375);

// The object name ties the label to its row in kCaptions, so renaming one without the other loses
// the caption. The parent owns the label.
QLabel* Place(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(x, y, w, h);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

// Changes the look only; the click itself is handled in eventFilter.
void MakeLink(QLabel* label) {
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  label->setCursor(Qt::PointingHandCursor);
  label->setStyleSheet("color: #1a4fa0");
}

// The background: a blue band on the left with a small landscape picture on it, as high as
// the dialog.
QPixmap BackgroundPicture(QSize size) {
  QPixmap picture(size);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient spans the given height, so the band still runs from dark to light when Arrange
  // has made the dialog higher.
  QLinearGradient band(0, 0, 0, size.height());
  band.setColorAt(0, QColor(38, 84, 150));
  band.setColorAt(1, QColor(120, 170, 225));
  p.fillRect(0, 0, 118, size.height(), band);
  // The picture keeps fixed coordinates whatever the size. The frame ends at y 88, above
  // lbBuildVersion, which starts at 96.
  const QRectF frame(19, 24, 80, 64);
  p.setPen(QPen(Qt::white, 3));
  p.setBrush(QColor(200, 225, 250));
  p.drawRoundedRect(frame, 6, 6);
  // Without this the sun and the hills would get the frame's white outline too.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 200, 60));
  p.drawEllipse(QPointF(78, 44), 8, 8);
  QPainterPath hills;
  hills.moveTo(22, 85);
  hills.lineTo(45, 55);
  hills.lineTo(60, 72);
  hills.lineTo(72, 62);
  hills.lineTo(96, 85);
  hills.closeSubpath();
  p.setBrush(QColor(60, 130, 80));
  p.drawPath(hills);
  return picture;
}

// An empty code means that no language is applied yet and picks the design caption.
QString Text(const char* name, const std::string& code) {
  return code.empty() ? DesignCaptionFor(kCaptions, name) : CaptionFor(kCaptions, name, code);
}

}  // namespace

std::span<const TCaptionRow> AboutCaptions() { return kCaptions; }

QString BuildVersion() { return QString(kVelmoraVersion); }

// Leaves the dialog complete with design captions but without memory figures, which come with the
// first showing.
TForm7::TForm7(TApplication& app) : app_(app) {
  setObjectName("Form7");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kDesignSize);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  // Created first, because later siblings are stacked above earlier ones: the background must lie
  // beneath all the texts.
  Image1 = Place(this, "Image1", 0, 0, kDesignSize.width(), kDesignSize.height());
  Label1 = Place(this, "Label1", kLeft, 6, 345, 17);
  Label1->setWordWrap(true);
  // The build's own version, under the picture on the band beside the version line.
  lbBuildVersion = Place(this, "lbBuildVersion", 2, 96, 114, 17);
  lbBuildVersion->setAlignment(Qt::AlignCenter);
  lbBuildVersion->setWordWrap(true);
  lbBuildVersion->setStyleSheet("color: white");
  Label6 = Place(this, "Label6", kLeft, 25, 345, 29);
  Label12 = Place(this, "Label12", kLeft, 57, 345, 13);
  Label2 = Place(this, "Label2", kLeft, 77, 345, 13);
  for (QLabel* link : {Label12, Label2}) {
    MakeLink(link);
    link->setMinimumHeight(link->sizeHint().height());
    link->resize(345, std::max(13, link->sizeHint().height()));
    // A QLabel has no clicked signal, so the dialog watches the mouse events of both links itself.
    link->installEventFilter(this);
  }
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(kLeft, 104, 369, 185);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* bevel = new QFrame(this);
  // No member keeps this line; Arrange finds it by this name.
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(kLeft, 336, 369, 2);
  lbMemory = Place(this, "lbMemory", kLeft, 296, 369, 17);
  lbFree = Place(this, "lbFree", kLeft, 315, 369, 17);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(416, 344, 75, 25);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  // Captions go in before Arrange, which measures the texts.
  ApplyCaptions(this, kCaptions, "");
  Memo1->setPlainText(Text("Memo1.text", ""));
  UpdateLinks("");
  Arrange();
}

// The design places of the text column, top to bottom. A text longer than its place makes
// the place higher (pushing the rest down) or the column wider, and the dialog grows with
// them: no language cuts a text.
void TForm7::Arrange() {
  // Design values, not current geometry: otherwise the growth of one call would be added again by
  // the next.
  struct TPlace {
    QWidget* widget;
    int y, width, height;
  };
  auto* bevel = findChild<QFrame*>("Bevel1");
  // The order must stay top to bottom, since shift gathers the growth of the places above.
  const TPlace places[] = {{Label1, 6, 345, 17},      {Label6, 25, 345, 29},  {Label12, 57, 345, 13},
                           {Label2, 77, 345, 13},     {Memo1, 104, 369, 185}, {lbMemory, 296, 369, 17},
                           {lbFree, 315, 369, 17},    {bevel, 336, 369, 2}};
  constexpr int kColumn = 369;
  // A wrapping label keeps its design width and grows in height; other labels may widen to their
  // text.
  auto widthOf = [](const TPlace& p) {
    auto* label = qobject_cast<QLabel*>(p.widget);
    return label && !label->wordWrap() ? std::max(p.width, label->sizeHint().width()) : p.width;
  };
  int column = kColumn;
  for (const TPlace& p : places) column = std::max(column, widthOf(p));
  int shift = 0;
  for (const TPlace& p : places) {
    // Places as wide as the design column follow the widened column, while the 345 pixel ones
    // widen only for their own text.
    const int width = p.width == kColumn ? column : widthOf(p);
    int height = p.height;
    // If Label6 needs 40 pixels instead of 29, shift becomes 11 and Label12 moves from y 57 to 68.
    // Memo1 and the bevel keep their heights.
    if (auto* label = qobject_cast<QLabel*>(p.widget))
      height = std::max(height, label->wordWrap() ? label->heightForWidth(width) : label->sizeHint().height());
    p.widget->setGeometry(kLeft, p.y + shift, width, height);
    shift += height - p.height;
  }
  // This label stands on the band beside the column, so its growth pushes nothing down.
  lbBuildVersion->resize(lbBuildVersion->width(),
                         std::max(17, lbBuildVersion->heightForWidth(lbBuildVersion->width())));
  // A column of 400 gives a width of 128 + 400 + 3 = 531.
  const QSize size(std::max(kDesignSize.width(), kLeft + column + 3), kDesignSize.height() + shift);
  // At the design width this is x 416, the place given in the constructor.
  Button1->move(size.width() - 84, 344 + shift);
  // The background is painted anew only for a new size or the first time, as Arrange also runs at
  // every showing.
  if (size != this->size() || Image1->pixmap().isNull()) {
    setFixedSize(size);
    Image1->setGeometry(0, 0, size.width(), size.height());
    Image1->setPixmap(BackgroundPicture(size));
  }
}

void TForm7::FormCreate() {
  // Created last: every window exists now, and the language applies to them all.
  app_.Actions->ApplyLanguage(app_.Settings.Language);
}

void TForm7::ApplyLanguage(const std::string& code) {
  // An unknown code leaves the current texts as they are.
  if (!KnownLanguage(code)) return;
  ApplyCaptions(this, kCaptions, code);
  Memo1->setPlainText(Text("Memo1.credit", code) + "\n\n" + Text("Memo1.text", code));
  UpdateLinks(code);
  // Only stored here; FillMemoryLines joins the captions with the figures.
  MemoryTotalCaption = Text("MemoryTotalCaption", code);
  MemoryLoadCaption = Text("MemoryLoadCaption", code);
  Arrange();
}

// A link shows its address followed by its caption, and only when the setting names one.
void TForm7::UpdateLinks(const std::string& code) {
  // Trimmed first, so an address of blanks alone counts as empty and hides its link.
  const QString home = QString::fromStdString(app_.Settings.HomePageAddress).trimmed();
  const QString mail = QString::fromStdString(app_.Settings.SupportAddress).trimmed();
  Label12->setText(code.empty() ? Text("Label12", code) : home + Text("Label12", code));
  Label2->setText(code.empty() ? Text("Label2", code) : mail + Text("Label2", code));
  Label12->setVisible(!home.isEmpty());
  Label2->setVisible(!mail.isEmpty());
  // The caption is a pattern whose %1 takes the version. It must follow ApplyCaptions, which works
  // from the same row.
  lbBuildVersion->setText(Text("lbBuildVersion", code).arg(BuildVersion()));
}

void TForm7::FillMemoryLines(const TMemoryStatus& status) {
  // Kilobytes with the locale's thousands separator, always grouped.
  QLocale locale = QLocale::system();
  // The system locale may ask to leave out the separators; clearing the flag brings them back.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  lbMemory->setText(MemoryTotalCaption + locale.toString(qlonglong(status.TotalPhysical / 1024)) + " KB");
  // Only %1 is a place marker; the second percent sign is printed as it is.
  lbFree->setText(MemoryLoadCaption + QString("%1 %").arg(status.MemoryLoad));
  Arrange();
}

void TForm7::showEvent(QShowEvent* event) {
  // Kept above the browser, which may stay on top of every other window.
  if (app_.fmMainForm && app_.fmMainForm->windowHandle()) {
    // Asking for the id creates the native window; before that windowHandle() may be null.
    winId();
    windowHandle()->setTransientParent(app_.fmMainForm->windowHandle());
  }
  FillMemoryLines(GlobalMemoryStatus());
  QDialog::showEvent(event);
}

bool TForm7::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == Label12) {
      // fromUserInput also accepts an address written without a scheme.
      app_.dialogs.OpenUrl(QUrl::fromUserInput(QString::fromStdString(app_.Settings.HomePageAddress).trimmed()));
      return true;
    }
    if (watched == Label2) {
      // The subject is the program's title in quotes, added as a query item so that QUrl takes
      // care of its encoding.
      QUrl mail(QString("mailto:") + QString::fromStdString(app_.Settings.SupportAddress).trimmed());
      QUrlQuery query;
      query.addQueryItem("subject", QString("\"%1\"").arg(kApplicationTitle));
      mail.setQuery(query);
      app_.dialogs.OpenUrl(mail);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velmora
