/*
 * Builds the preferences dialog, fills its controls from app_.Settings and carries the user's
 * choices back. Two paths lead back: the handlers attached in Connect write most fields the moment
 * a control changes, while ConfirmPreferences reads the remaining ones when btOk is clicked and
 * then pushes the settings to the browser, the viewer and the thumbnails. Check marks in the file
 * type list go straight to the associations object instead. Texts come from kCaptions by object
 * name, so the controls have to exist before captions are applied. The constructor shows no stored
 * values; FillPreferences has to run before the user sees the dialog.
 */
#include "ui/UOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "platform/associations.h"
#include "platform/qt/dialogs.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"
#include "view/TThumbnailView.h"

namespace velmora {
namespace {

// clang-format off
// In the order the language step sets them.
const TCaptionRow kCaptions[] = {
  {"fmPreferences", TText::Options_fmPreferences, "Параметры"},
  // page tree, in node order
  {"tvPreferences.0", TText::Options_tvPreferences_0},
  {"tvPreferences.1", TText::Options_tvPreferences_1},
  {"tvPreferences.2", TText::Options_tvPreferences_2},
  {"tvPreferences.3", TText::Options_tvPreferences_3},
  {"tvPreferences.4", TText::Options_tvPreferences_4},
  {"tvPreferences.5", TText::Options_tvPreferences_5},
  // general, file types and viewer pages, up to the background type
  {"gbGeneral", TText::Options_gbGeneral},
  {"cbAtTop", TText::Options_cbAtTop},
  {"lbAtTopDescr", TText::Options_lbAtTopDescr},
  {"cbFileFormat", TText::Options_cbFileFormat},
  {"lbFileFormatDescr", TText::Options_lbFileFormatDescr},
  {"cbSave", TText::Options_cbSave},
  {"lbSave", TText::Options_lbSave},
  {"cbLastPath", TText::Options_cbLastPath},
  {"SlideIntervalCaption", TText::Options_SlideIntervalCaption},
  {"lbInterval", TText::Options_lbInterval},
  {"gbFileTypes", TText::Options_gbFileTypes},
  {"gbFileTypeChoice", TText::Options_gbFileTypeChoice},
  {"btnSellectAll", TText::Options_btnSellectAll},
  {"btnDesellectAll", TText::Options_btnDesellectAll},
  {"lbAttention", TText::Options_lbAttention},
  {"gbViewer", TText::Options_gbViewer},
  {"gbStandQuality", TText::Options_gbStandQuality},
  {"lbSpeed", TText::Options_lbSpeed},
  {"lbQuality", TText::Options_lbQuality},
  {"lbSuperQuality", TText::Options_lbSuperQuality},
  {"cbDelayFilter", TText::Options_cbDelayFilter},
  {"lbDelayFilter", TText::Options_lbDelayFilter},
  {"gbImage", TText::Options_gbImage},
  {"cbCenter", TText::Options_cbCenter},
  {"lbCenter", TText::Options_lbCenter},
  {"cbFit", TText::Options_cbFit},
  {"lbFit", TText::Options_lbFit},
  {"cbExifRotate", TText::Options_cbExifRotate},
  {"cbColorManagement", TText::Options_cbColorManagement},
  {"lbColorManagement", TText::Options_lbColorManagement},
  {"gbBackground", TText::Options_gbBackground},
  {"lbBackType", TText::Options_lbBackType},
  {"lbBackType2", TText::Options_lbBackType2},
  // background types, in index order
  {"cbBackType.0", TText::Options_cbBackType_0},
  {"cbBackType.1", TText::Options_cbBackType_1},
  {"cbBackType.2", TText::Options_cbBackType_2},
  {"cbBackType.3", TText::Options_cbBackType_3},
  {"cbBackType.4", TText::Options_cbBackType_4},
  {"cbBackType.5", TText::Options_cbBackType_5},
  {"cbBackType.6", TText::Options_cbBackType_6},
  {"cbBackType.7", TText::Options_cbBackType_7},
  {"cbBackType.8", TText::Options_cbBackType_8},
  {"cbBackType.9", TText::Options_cbBackType_9},
  {"lbBackColor", TText::Options_lbBackColor},
  {"lbBackColor2", TText::Options_lbBackColor2},
  {"lbGradienColor", TText::Options_lbGradienColor},
  {"lbGradienColor2", TText::Options_lbGradienColor2},
  // colours of both colour lists, in index order; designed with their English names
  {"Color.0", TText::Options_Color_0, "Black"},
  {"Color.1", TText::Options_Color_1, "Maroon"},
  {"Color.2", TText::Options_Color_2, "Green"},
  {"Color.3", TText::Options_Color_3, "Olive"},
  {"Color.4", TText::Options_Color_4, "Navy"},
  {"Color.5", TText::Options_Color_5, "Purple"},
  {"Color.6", TText::Options_Color_6, "Teal"},
  {"Color.7", TText::Options_Color_7, "Gray"},
  {"Color.8", TText::Options_Color_8, "Silver"},
  {"Color.9", TText::Options_Color_9, "Red"},
  {"Color.10", TText::Options_Color_10, "Lime"},
  {"Color.11", TText::Options_Color_11, "Yellow"},
  {"Color.12", TText::Options_Color_12, "Blue"},
  {"Color.13", TText::Options_Color_13, "Fuchsia"},
  {"Color.14", TText::Options_Color_14, "Aqua"},
  {"Color.15", TText::Options_Color_15, "White"},
  {"Color.16", TText::Options_Color_16, "Money Green"},
  {"Color.17", TText::Options_Color_17, "Sky Blue"},
  {"Color.18", TText::Options_Color_18, "Cream"},
  {"Color.19", TText::Options_Color_19, "Medium Gray"},
  // thumbnails: the design texts of this page are placeholders
  {"gbThumbnails", TText::Options_gbThumbnails, "GroupBox1"},
  {"gbSize", TText::Options_gbSize, "GroupBox2"},
  {"rbSmall", TText::Options_rbSmall, "RadioButton1"},
  {"rbNormal", TText::Options_rbNormal, "RadioButton2"},
  {"rbBig", TText::Options_rbBig, "RadioButton3"},
  {"rbCustom", TText::Options_rbCustom, "RadioButton4"},
  {"lbHeight", TText::Options_lbHeight, "Label1"},
  {"lbWidth", TText::Options_lbWidth, "Label2"},
  {"pnThumb", TText::Options_pnThumb, "Panel1"},
  {"gbTQuality", TText::Options_gbTQuality, "GroupBox3"},
  {"lbTSpeed", TText::Options_lbTSpeed, "Label3"},
  {"lbTQuality", TText::Options_lbTQuality, "Label4"},
  {"lbTSuperQuality", TText::Options_lbTSuperQuality, "Label5"},
  {"gbThumbEffects", TText::Options_gbThumbEffects, "GroupBox4"},
  {"cbSoftShadow", TText::Options_cbSoftShadow, "CheckBox1"},
  {"lbSoftShadow", TText::Options_lbSoftShadow, "Label6"},
  // transitions
  {"gbTransition", TText::Options_gbTransition},
  {"cbTransNormal", TText::Options_cbTransNormal},
  {"gbTransNormal", TText::Options_gbTransNormal},
  {"cbTransSS", TText::Options_cbTransSS},
  {"gbTransSS", TText::Options_gbTransSS},
  {"lbTransNormal", TText::Options_lbTransNormal},
  {"lbTransSS", TText::Options_lbTransSS},
  // transition styles of both lists, in index order
  {"TransStyle.0", TText::Options_TransStyle_0},
  {"TransStyle.1", TText::Options_TransStyle_1},
  {"TransStyle.2", TText::Options_TransStyle_2},
  {"TransStyle.3", TText::Options_TransStyle_3},
  // run-time texts
  {"InvalidIntegerMessage", TText::Options_InvalidIntegerMessage},
  {"gbInterval", kRunTimeText},  // SlideIntervalCaption and the interval
  {"lbDurNormal", kRunTimeText},
  {"lbDurSS", kRunTimeText},
  {"btOk", kFixedText, "Ok"},
};
// clang-format on

constexpr int kBackTypeCount = 10;
// FillList builds the keys "TransStyle.0" to "TransStyle.3" from this count, so a new style needs
// both a row in kCaptions and a higher count. kBackTypeCount is tied to the "cbBackType" rows in
// the same way.
constexpr int kTransStyleCount = 4;
// Nodes of the page tree, not pages: there are six nodes but five pages. kPageOf in SelectPage
// needs one entry per node.
constexpr int kPageNodeCount = 6;
// A floor, not a fixed size: FitPages enlarges the dialog when a language needs more room.
constexpr int kDesignWidth = 609, kDesignHeight = 385;
constexpr int kTreeWidth = 150;

// The page tree, which tells the width its nodes need.
class TPageTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  // sizeHintForColumn is protected in the Qt class, so the subclass exists to expose it.
  // RebuildTree casts tvPreferences to this type to call it.
  int ContentWidth() const { return sizeHintForColumn(0); }
};

// Creates a child owned by its Qt parent. The object name is the key that ties a widget to its row
// in kCaptions, so renaming one without the other leaves the control without its text.
template <class T>
T* Make(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(name);
  return widget;
}

// A smaller, paler explanatory label. Word wrap makes its height depend on its width, which is why
// FitPages measures pages with heightForWidth.
QLabel* Note(QWidget* parent, const char* name) {
  auto* label = Make<QLabel>(parent, name);
  label->setWordWrap(true);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// `page` is the jump made by the Page keys or a click beside the handle. setRange also moves the
// value into the range, so a bar starting at 100 reads 100, not 0, as soon as it is made.
QSlider* Bar(QWidget* parent, const char* name, int minimum, int maximum, int page, Qt::Orientation o = Qt::Horizontal) {
  auto* bar = Make<QSlider>(parent, name);
  bar->setOrientation(o);
  bar->setRange(minimum, maximum);
  bar->setPageStep(page);
  return bar;
}

// Items get a swatch but no text; NameColors adds the names later. An item's position is the
// colour index kept in the settings, so the order must match the "Color.N" rows.
QComboBox* ColorList(QWidget* parent, const char* name) {
  auto* box = Make<QComboBox>(parent, name);
  for (int i = 0; i < kViewerColorCount; ++i) {
    QPixmap swatch(16, 12);
    swatch.fill(ViewerColorList(i));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    // A one-pixel outline drawn by drawRect covers one pixel more than the given width and height,
    // so 15 by 11 frames the whole 16 by 12 swatch.
    p.drawRect(0, 0, 15, 11);
    box->addItem(QIcon(swatch), QString());
  }
  return box;
}

// Three labels above a 0..2 filter track bar: aggressive, balanced, quality.
QWidget* FilterRow(QWidget* parent, const char* left, const char* middle, const char* right, QSlider* bar) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(Make<QLabel>(box, left), 0, 0, Qt::AlignLeft);
  grid->addWidget(Make<QLabel>(box, middle), 0, 1, Qt::AlignHCenter);
  grid->addWidget(Make<QLabel>(box, right), 0, 2, Qt::AlignRight);
  // The caller made the bar as a child of its group box; it moves into this row so that it belongs
  // to the widget whose layout places it.
  bar->setParent(box);
  // Spanning all three columns puts the bar's positions 0, 1 and 2 under the left, middle and
  // right label.
  grid->addWidget(bar, 1, 0, 1, 3);
  return box;
}

// An integer as the platform's conversion reads it: optional sign, decimal digits, nothing else.
bool ParseInteger(const QString& text, int* value) {
  // "+72" and "-5" pass; "", "-", "7a" and " 72" fail. The characters are checked by hand because
  // toInt alone would accept surrounding blanks.
  if (text.isEmpty()) return false;
  int i = 0;
  if (text[0] == '-' || text[0] == '+') ++i;
  if (i == text.size()) return false;
  for (int k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  // Digits alone are not enough: "3000000000" passes the loop but does not fit an int, and toInt
  // reports that here.
  bool ok = false;
  *value = text.toInt(&ok);
  return ok;
}

// Throws instead of returning a default, so a malformed size leaves ConfirmPreferences before it
// reaches accept().
int IntegerOf(const QLineEdit* edit) {
  int value = 0;
  if (!ParseInteger(edit->text(), &value))
    throw std::runtime_error("'" + edit->text().toStdString() + "' is not a valid integer value");
  return value;
}

}  // namespace

std::span<const TCaptionRow> PreferencesCaptions() { return kCaptions; }

TfmPreferences::TfmPreferences(TApplication& app)
    : app_(app), classes_(HivePath(TRegRoot::ClassesRoot), TRegRoot::ClassesRoot, false) {
  setObjectName("fmPreferences");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Loaded before the associations object is built on it. A load problem is not reported here;
  // FormCreate collects it and shows it.
  classes_.Load();
  associations_ = std::make_unique<TAssociations>(
      classes_, QCoreApplication::applicationFilePath().toStdString(), UserDesktopPlaces());

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 6);
  tvPreferences = Make<TPageTree>(this, "tvPreferences");
  tvPreferences->setHeaderHidden(true);
  tvPreferences->setRootIsDecorated(false);
  tvPreferences->setItemsExpandable(false);
  tvPreferences->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvPreferences->setFixedWidth(kTreeWidth);
  // Lets eventFilter see the tree's key presses before the tree handles them.
  tvPreferences->installEventFilter(this);
  btOk = Make<QPushButton>(this, "btOk");
  grid->addWidget(tvPreferences, 0, 0);
  grid->addWidget(btOk, 1, 0);

  // The pages come before everything below: the grid, the captions, the lists and Connect all use
  // the pointers these calls set.
  BuildGeneralPage();
  BuildFileTypesPage();
  BuildViewerPage();
  BuildTransitionPage();
  BuildThumbnailsPage();
  // The five pages share one place; exactly one is visible.
  for (QGroupBox* page : {gbGeneral, gbFileTypes, gbViewer, gbTransition, gbThumbnails}) {
    // Column 1 across both rows, beside the tree and the button under it.
    grid->addWidget(page, 0, 1, 2, 1);
    page->setVisible(page == gbGeneral);
  }
  grid->setColumnStretch(1, 1);
  // An empty code stands for the design texts. The tree has no nodes yet; they are made in
  // RebuildTree when ApplyLanguage runs.
  ApplyCaptions(this, kCaptions, "");
  // -1 leaves the list without a selection until FillPreferences or ApplyLanguage supplies the
  // stored index.
  FillList(cbBackType, "cbBackType", kBackTypeCount, "", -1);
  FillList(cbTransNormalStyle, "TransStyle", kTransStyleCount, "", -1);
  FillList(cbTransSSStyle, "TransStyle", kTransStyleCount, "", -1);
  NameColors("");
  // Attached after the controls have their starting values. Making a duration bar already lifts
  // its value from 0 to 100, and with the handlers in place that would overwrite the stored
  // duration with 100.
  Connect();
  resize(kDesignWidth, kDesignHeight);
  FitPages();
}

TfmPreferences::~TfmPreferences() = default;

void TfmPreferences::BuildGeneralPage() {
  gbGeneral = Make<QGroupBox>(this, "gbGeneral");
  auto* v = new QVBoxLayout(gbGeneral);
  cbAtTop = Make<QCheckBox>(gbGeneral, "cbAtTop");
  v->addWidget(cbAtTop);
  v->addWidget(Note(gbGeneral, "lbAtTopDescr"));
  cbFileFormat = Make<QCheckBox>(gbGeneral, "cbFileFormat");
  v->addWidget(cbFileFormat);
  v->addWidget(Note(gbGeneral, "lbFileFormatDescr"));
  cbSave = Make<QCheckBox>(gbGeneral, "cbSave");
  v->addWidget(cbSave);
  // Editable only while cbSave is checked; Connect and FillPreferences keep the two in step.
  Edit1 = Make<QLineEdit>(gbGeneral, "Edit1");
  v->addWidget(Edit1);
  v->addWidget(Note(gbGeneral, "lbSave"));
  cbLastPath = Make<QCheckBox>(gbGeneral, "cbLastPath");
  v->addWidget(cbLastPath);
  gbInterval = Make<QGroupBox>(gbGeneral, "gbInterval");
  auto* iv = new QVBoxLayout(gbInterval);
  // Page step and tick spacing are both 5, so a page step from 10 lands on the next mark, 15.
  TrackBar1 = Bar(gbInterval, "TrackBar1", 0, 60, 5);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setTickInterval(5);
  iv->addWidget(TrackBar1);
  iv->addWidget(Note(gbInterval, "lbInterval"));
  v->addWidget(gbInterval);
  v->addStretch(1);
}

void TfmPreferences::BuildFileTypesPage() {
  gbFileTypes = Make<QGroupBox>(this, "gbFileTypes");
  auto* v = new QVBoxLayout(gbFileTypes);
  auto* choice = Make<QGroupBox>(gbFileTypes, "gbFileTypeChoice");
  auto* cv = new QVBoxLayout(choice);
  clbFormats = Make<QListWidget>(choice, "clbFormats");
  // Three columns of eleven: the list flows top to bottom and wraps.
  clbFormats->setFlow(QListView::TopToBottom);
  clbFormats->setWrapping(true);
  clbFormats->setResizeMode(QListView::Adjust);
  clbFormats->setUniformItemSizes(true);
  // Rows follow the order of kAssociations, and the row number is later passed to SetAssociation
  // and IsAssociated as the index. Sorting or filtering this list would tie check marks to the
  // wrong types.
  for (const TAssociationRow& row : kAssociations) {
    // Adding 1 skips the first character of the extension, so ".png" would be listed as "PNG".
    auto* item = new QListWidgetItem(QString(row.Extension + 1).toUpper(), clbFormats);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // Tall enough for the text or the check box, whichever is larger, plus 6 pixels: a 16-pixel font
  // with a 13-pixel indicator gives rows of 22.
  const int rowHeight = std::max(clbFormats->fontMetrics().height(), clbFormats->style()->pixelMetric(QStyle::PM_IndicatorHeight)) + 6;
  clbFormats->setGridSize(QSize(120, rowHeight));
  clbFormats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room for eleven rows plus the frame: 22-pixel rows need 242 pixels, the frame on both sides
  // and 6 spare. In a lower list the rows would wrap into a further column, and the horizontal
  // scroll bar that could reach it is switched off.
  clbFormats->setMinimumHeight(rowHeight * 11 + 2 * clbFormats->frameWidth() + 6);
  cv->addWidget(clbFormats);
  auto* buttons = new QHBoxLayout;
  btnSellectAll = Make<QPushButton>(choice, "btnSellectAll");
  btnDesellectAll = Make<QPushButton>(choice, "btnDesellectAll");
  buttons->addWidget(btnSellectAll);
  buttons->addWidget(btnDesellectAll);
  buttons->addStretch(1);
  cv->addLayout(buttons);
  v->addWidget(choice);
  lbAttention = Make<QLabel>(gbFileTypes, "lbAttention");
  lbAttention->setWordWrap(true);
  v->addWidget(lbAttention);
  v->addStretch(1);
}

void TfmPreferences::BuildViewerPage() {
  gbViewer = Make<QGroupBox>(this, "gbViewer");
  auto* columns = new QHBoxLayout(gbViewer);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  auto* quality = Make<QGroupBox>(gbViewer, "gbStandQuality");
  auto* qv = new QVBoxLayout(quality);
  // Three positions, matching the three labels FilterRow places above the bar. The value goes into
  // ZoomFilter unchanged.
  tbZFilter = Bar(quality, "tbZFilter", 0, 2, 1);
  tbZFilter->setTickPosition(QSlider::TicksBothSides);
  tbZFilter->setTickInterval(1);
  qv->addWidget(FilterRow(quality, "lbSpeed", "lbQuality", "lbSuperQuality", tbZFilter));
  // Has no handler in Connect; its state reaches the settings in ConfirmPreferences, as do cbFit,
  // cbExifRotate, cbColorManagement and the two colour lists.
  cbDelayFilter = Make<QCheckBox>(quality, "cbDelayFilter");
  qv->addWidget(cbDelayFilter);
  qv->addWidget(Note(quality, "lbDelayFilter"));
  left->addWidget(quality);

  auto* image = Make<QGroupBox>(gbViewer, "gbImage");
  auto* iv = new QVBoxLayout(image);
  cbCenter = Make<QCheckBox>(image, "cbCenter");
  iv->addWidget(cbCenter);
  iv->addWidget(Note(image, "lbCenter"));
  cbFit = Make<QCheckBox>(image, "cbFit");
  iv->addWidget(cbFit);
  iv->addWidget(Note(image, "lbFit"));
  left->addWidget(image);
  // Further viewer switches go here, below the picture options.
  ViewerExtras = new QVBoxLayout;
  ViewerExtras->setObjectName("ViewerExtras");
  left->addLayout(ViewerExtras);
  cbExifRotate = Make<QCheckBox>(gbViewer, "cbExifRotate");
  ViewerExtras->addWidget(cbExifRotate);
  cbColorManagement = Make<QCheckBox>(gbViewer, "cbColorManagement");
  ViewerExtras->addWidget(cbColorManagement);
  ViewerExtras->addWidget(Note(gbViewer, "lbColorManagement"));
  left->addStretch(1);

  auto* background = Make<QGroupBox>(gbViewer, "gbBackground");
  auto* bv = new QVBoxLayout(background);
  bv->addWidget(Make<QLabel>(background, "lbBackType"));
  cbBackType = Make<QComboBox>(background, "cbBackType");
  bv->addWidget(cbBackType);
  bv->addWidget(Note(background, "lbBackType2"));
  bv->addWidget(Make<QLabel>(background, "lbBackColor"));
  cbBackColor = ColorList(background, "cbBackColor");
  bv->addWidget(cbBackColor);
  bv->addWidget(Note(background, "lbBackColor2"));
  bv->addWidget(Make<QLabel>(background, "lbGradienColor"));
  cbGradientColor = ColorList(background, "cbGradientColor");
  bv->addWidget(cbGradientColor);
  bv->addWidget(Note(background, "lbGradienColor2"));
  bv->addStretch(1);
  right->addWidget(background);
}

void TfmPreferences::BuildTransitionPage() {
  gbTransition = Make<QGroupBox>(this, "gbTransition");
  auto* v = new QVBoxLayout(gbTransition);
  // Both modes have the same controls, so one lambda builds them and hands the pointers back
  // through its reference parameters. The strings are object names, several of which are also
  // caption keys.
  auto mode = [this, v](const char* check, const char* group, const char* caption, const char* number,
                        const char* style, const char* bar, QCheckBox*& checkBox, QComboBox*& styleList,
                        QSlider*& durationBar, QLabel*& durationLabel) {
    checkBox = Make<QCheckBox>(gbTransition, check);
    v->addWidget(checkBox);
    auto* box = Make<QGroupBox>(gbTransition, group);
    auto* g = new QGridLayout(box);
    styleList = Make<QComboBox>(box, style);
    g->addWidget(styleList, 0, 0, 1, 2);
    g->addWidget(Make<QLabel>(box, caption), 1, 0);
    durationLabel = Make<QLabel>(box, number);
    g->addWidget(durationLabel, 1, 1);
    // Steps of 50 hold for keys, the wheel and page clicks; dragging can still stop in between, at
    // 137 for example, and that value is stored as it is.
    durationBar = Bar(box, bar, 100, 1000, 50);
    durationBar->setSingleStep(50);
    durationBar->setTickPosition(QSlider::TicksBelow);
    durationBar->setTickInterval(50);
    g->addWidget(durationBar, 2, 0, 1, 2);
    g->setColumnStretch(1, 1);
    v->addWidget(box);
  };
  mode("cbTransNormal", "gbTransNormal", "lbTransNormal", "lbDurNormal", "cbTransNormalStyle", "tbDurNormal",
       cbTransNormal, cbTransNormalStyle, tbDurNormal, lbDurNormal);
  mode("cbTransSS", "gbTransSS", "lbTransSS", "lbDurSS", "cbTransSSStyle", "tbDurSS", cbTransSS, cbTransSSStyle,
       tbDurSS, lbDurSS);
  v->addStretch(1);
}

void TfmPreferences::BuildThumbnailsPage() {
  gbThumbnails = Make<QGroupBox>(this, "gbThumbnails");
  auto* v = new QVBoxLayout(gbThumbnails);
  auto* size = Make<QGroupBox>(gbThumbnails, "gbSize");
  auto* g = new QGridLayout(size);
  // The four buttons share the parent `size`, which is what makes Qt treat them as one exclusive
  // group. Giving one another parent would let two be checked together.
  rbSmall = Make<QRadioButton>(size, "rbSmall");
  rbNormal = Make<QRadioButton>(size, "rbNormal");
  rbBig = Make<QRadioButton>(size, "rbBig");
  rbCustom = Make<QRadioButton>(size, "rbCustom");
  g->addWidget(rbSmall, 0, 0, 1, 2);
  g->addWidget(rbNormal, 1, 0, 1, 2);
  g->addWidget(rbBig, 2, 0, 1, 2);
  g->addWidget(rbCustom, 3, 0, 1, 2);
  g->addWidget(Make<QLabel>(size, "lbWidth"), 4, 0);
  edWidth = Make<QLineEdit>(size, "edWidth");
  edWidth->setFixedWidth(48);
  // Matches the bars' minimum, so edit and bar agree from the start. When a preset size is stored,
  // FillPreferences leaves the edits alone and this text remains.
  edWidth->setText("72");
  g->addWidget(edWidth, 4, 1);
  g->addWidget(Make<QLabel>(size, "lbHeight"), 5, 0);
  edHeight = Make<QLineEdit>(size, "edHeight");
  edHeight->setFixedWidth(48);
  edHeight->setText("72");
  g->addWidget(edHeight, 5, 1);
  // The range limits the bar, not the edit: a typed 500 is kept as text while the bar stays where
  // it was.
  tbWidth = Bar(size, "tbWidth", 72, 400, 20);
  g->addWidget(tbWidth, 6, 0, 1, 3);
  tbHeight = Bar(size, "tbHeight", 72, 400, 20, Qt::Vertical);
  tbHeight->setInvertedAppearance(true);  // the smallest height at the top
  g->addWidget(tbHeight, 0, 3, 7, 1);
  auto* thumb = Make<QLabel>(size, "pnThumb");
  thumb->setFixedSize(81, 81);
  thumb->setFrameStyle(QFrame::Panel | QFrame::Raised);
  thumb->setAlignment(Qt::AlignCenter);
  g->addWidget(thumb, 0, 4, 7, 1, Qt::AlignCenter);
  g->setColumnStretch(2, 1);
  v->addWidget(size);

  auto* quality = Make<QGroupBox>(gbThumbnails, "gbTQuality");
  auto* qv = new QVBoxLayout(quality);
  // ConfirmPreferences casts the stored value to TResampleFilter, so a wider range here needs
  // matching values in that type.
  tbThumbFilter = Bar(quality, "tbThumbFilter", 0, 2, 1);
  tbThumbFilter->setTickPosition(QSlider::TicksBothSides);
  tbThumbFilter->setTickInterval(1);
  qv->addWidget(FilterRow(quality, "lbTSpeed", "lbTQuality", "lbTSuperQuality", tbThumbFilter));
  auto* lower = new QHBoxLayout;
  lower->addWidget(quality, 1);
  v->addLayout(lower);

  auto* effects = Make<QGroupBox>(gbThumbnails, "gbThumbEffects");
  auto* ev = new QVBoxLayout(effects);
  cbSoftShadow = Make<QCheckBox>(effects, "cbSoftShadow");
  ev->addWidget(cbSoftShadow);
  ev->addWidget(Note(effects, "lbSoftShadow"));
  lower->addWidget(effects, 1);
  v->addStretch(1);
}

// Which control writes which field at once; the others are read by Ok.
void TfmPreferences::Connect() {
  // The lambdas that capture this reference end up bound to the settings object itself, not to the
  // local name, so they remain valid after Connect returns. The fields they write hold the new
  // value before btOk is clicked.
  TAppSettings& s = app_.Settings;
  // `field` is a pointer to member copied into the handler, so one lambda serves every check box
  // that maps to a single bool.
  auto writes = [this](QCheckBox* box, bool TAppSettings::*field) {
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { app_.Settings.*field = on; });
  };
  writes(cbAtTop, &TAppSettings::AtTop);
  writes(cbFileFormat, &TAppSettings::ShowFileInfo);
  writes(cbSave, &TAppSettings::SavePaths);
  writes(cbLastPath, &TAppSettings::StartInLastPath);
  writes(cbCenter, &TAppSettings::CenterImage);
  writes(cbTransNormal, &TAppSettings::TransitionNormal);
  writes(cbTransSS, &TAppSettings::TransitionSlideShow);
  writes(cbSoftShadow, &TAppSettings::ThumbSoftShadow);
  connect(cbSave, &QCheckBox::toggled, Edit1, &QWidget::setEnabled);
  connect(Edit1, &QLineEdit::textChanged, this, [&s](const QString& text) { s.FavoritesFile = text.toStdString(); });
  connect(TrackBar1, &QSlider::valueChanged, this, [this, &s](int value) {
    s.SlideInterval = value;
    TrackBar1->setToolTip(QString::number(value));
    UpdateIntervalCaption();
  });
  connect(tbZFilter, &QSlider::valueChanged, this, [&s](int value) { s.ZoomFilter = value; });
  connect(tbThumbFilter, &QSlider::valueChanged, this, [&s](int value) { s.ThumbFilter = value; });
  auto index = [this](QComboBox* box, int TAppSettings::*field) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, field](int i) {
      // An index of -1 means nothing is selected. Skipping it keeps a stored index that the list
      // cannot show from being overwritten.
      if (i >= 0) app_.Settings.*field = i;
    });
  };
  index(cbBackType, &TAppSettings::BackgroundType);
  index(cbTransNormalStyle, &TAppSettings::TransStyleNormal);
  index(cbTransSSStyle, &TAppSettings::TransStyleSlideShow);
  auto duration = [this](QSlider* bar, QLabel* label, int TAppSettings::*field) {
    connect(bar, &QSlider::valueChanged, this, [this, label, field](int value) {
      app_.Settings.*field = value;
      label->setText(QString::number(value));
    });
  };
  duration(tbDurNormal, lbDurNormal, &TAppSettings::DurationNormal);
  duration(tbDurSS, lbDurSS, &TAppSettings::DurationSlideShow);
  // A change of choice raises toggled twice, for the button going off and the one going on.
  // UpdateSizeEdits reads the current state each time, so the extra call changes nothing.
  for (QRadioButton* button : {rbSmall, rbNormal, rbBig, rbCustom})
    connect(button, &QRadioButton::toggled, this, [this] { UpdateSizeEdits(); });
  // Edit and bar drive each other without looping. Typing "150" moves the bar to 150, the bar
  // writes "150" back, and since the text is unchanged no further signal follows. Dragging the bar
  // ends the same way, at a setValue that changes nothing.
  connect(edWidth, &QLineEdit::textChanged, this, [this] { SizeEditChanged(edWidth, tbWidth); });
  connect(edHeight, &QLineEdit::textChanged, this, [this] { SizeEditChanged(edHeight, tbHeight); });
  connect(tbWidth, &QSlider::valueChanged, this, [this](int value) { edWidth->setText(QString::number(value)); });
  connect(tbHeight, &QSlider::valueChanged, this, [this](int value) { edHeight->setText(QString::number(value)); });
  // Registers or unregisters a type at once, without waiting for btOk. Code that sets check marks
  // itself has to block this signal.
  connect(clbFormats, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    associations_->SetAssociation(clbFormats->row(item), item->checkState() == Qt::Checked);
  });
  connect(btnSellectAll, &QPushButton::clicked, this, [this] { SelectAllTypes(true); });
  connect(btnDesellectAll, &QPushButton::clicked, this, [this] { SelectAllTypes(false); });
  connect(tvPreferences, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // The node's own position is stored under UserRole by RebuildTree. The item is null when the
    // tree loses its current node, and the shown page then stays.
    if (item) SelectPage(item->data(0, Qt::UserRole).toInt());
  });
  // Wrapped in app_.Run because ConfirmPreferences can throw when a custom size is not a number.
  connect(btOk, &QPushButton::clicked, this, [this] { app_.Run([this] { ConfirmPreferences(); }, this); });
}

void TfmPreferences::UpdateSizeEdits() {
  // The edits count only while rbCustom is checked; with a preset, ConfirmPreferences takes the
  // size from the button and ignores them.
  const bool custom = rbCustom->isChecked();
  edWidth->setEnabled(custom);
  edHeight->setEnabled(custom);
}

// A value past the track bar's range leaves it where it is, and so does the edit's own
// text: typing "150" passes through "1" and "15" without the bar snapping the text to 72.
void TfmPreferences::SizeEditChanged(QLineEdit* edit, QSlider* bar) {
  int value = 0;
  // Runs on each change of the text, so emptying the edit or leaving a lone sign brings up the
  // message too.
  if (!ParseInteger(edit->text(), &value)) {
    app_.dialogs.ShowMessage(this, InvalidIntegerMessage);
    return;
  }
  // With the range 72 to 400, "150" moves the bar while "15" and "500" do not. ConfirmPreferences
  // reads the edit, so the typed number counts even where the bar cannot follow.
  if (value >= bar->minimum() && value <= bar->maximum()) bar->setValue(value);
}

void TfmPreferences::SelectAllTypes(bool on) {
  for (int row = 0; row < kAssociationCount; ++row) {
    {
      // Without the blocker each changed mark would also raise itemChanged, and that handler would
      // call SetAssociation a second time. The explicit call below also covers rows whose mark was
      // already right.
      QSignalBlocker quiet(clbFormats);
      clbFormats->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    associations_->SetAssociation(row, on);
  }
}

void TfmPreferences::UpdateIntervalCaption() {
  // Caption and number are joined directly, so any space or colon between them has to be part of
  // the translated text.
  gbInterval->setTitle(SlideIntervalCaption + QString::number(app_.Settings.SlideInterval));
}

void TfmPreferences::FormCreate() {
  // A classes hive that could not be read was set aside: say so once.
  const std::string problem = classes_.TakeLoadProblem();
  if (!problem.empty()) app_.ReportError(QString::fromStdString(problem), this);
  FillPreferences();
}

void TfmPreferences::FillPreferences() {
  const TAppSettings& s = app_.Settings;
  // Each setting raises the control's change handler, which writes the same value back.
  cbFileFormat->setChecked(s.ShowFileInfo);
  cbAtTop->setChecked(s.AtTop);
  cbCenter->setChecked(s.CenterImage);
  cbSave->setChecked(s.SavePaths);
  cbLastPath->setChecked(s.StartInLastPath);
  Edit1->setText(QString::fromStdString(s.FavoritesFile));
  // Set directly because toggled is silent when cbSave already had the stored state.
  Edit1->setEnabled(s.SavePaths);
  tbZFilter->setValue(s.ZoomFilter);
  tbThumbFilter->setValue(s.ThumbFilter);
  // This box and the next three have no handler, so they are simply shown here and read back by
  // ConfirmPreferences.
  cbDelayFilter->setChecked(s.DelayFilter);
  cbFit->setChecked(s.AutoFit);
  cbExifRotate->setChecked(s.ExifAutoRotate);
  cbColorManagement->setChecked(s.ColorManagement);
  // An index past the end of the list shows no selection, and the handler ignores -1, so the
  // stored value survives until the user picks an entry.
  cbBackType->setCurrentIndex(s.BackgroundType < cbBackType->count() ? s.BackgroundType : -1);
  cbBackColor->setCurrentIndex(s.BackColorIndex < cbBackColor->count() ? s.BackColorIndex : -1);
  cbGradientColor->setCurrentIndex(s.GradientColorIndex < cbGradientColor->count() ? s.GradientColorIndex : -1);
  TrackBar1->setValue(s.SlideInterval);
  cbTransNormal->setChecked(s.TransitionNormal);
  cbTransSS->setChecked(s.TransitionSlideShow);
  tbDurNormal->setValue(s.DurationNormal);
  // The label needs its own call: a bar that already stands at the value emits nothing. That
  // happens with a stored 100 right after construction, when the label would stay empty.
  lbDurNormal->setText(QString::number(s.DurationNormal));
  tbDurSS->setValue(s.DurationSlideShow);
  lbDurSS->setText(QString::number(s.DurationSlideShow));
  cbTransNormalStyle->setCurrentIndex(s.TransStyleNormal < kTransStyleCount ? s.TransStyleNormal : -1);
  cbTransSSStyle->setCurrentIndex(s.TransStyleSlideShow < kTransStyleCount ? s.TransStyleSlideShow : -1);
  // The size by the height alone.
  switch (s.ThumbHeight) {
    // The three heights are the presets ConfirmPreferences writes, and both places must change
    // together. A stored 100 by 72 also checks rbSmall, and confirming then stores 72 by 72.
    case 72: rbSmall->setChecked(true); break;
    case 96: rbNormal->setChecked(true); break;
    case 128: rbBig->setChecked(true); break;
    default: {
      rbCustom->setChecked(true);
      const int width = s.ThumbWidth, height = s.ThumbHeight;
      // The bars follow through SizeEditChanged, as far as their range allows.
      edWidth->setText(QString::number(width));
      edHeight->setText(QString::number(height));
      break;
    }
  }
  // Needed even though toggled calls it too, since no signal comes when the right button was
  // already checked.
  UpdateSizeEdits();
  cbSoftShadow->setChecked(s.ThumbSoftShadow);
  // Check marks from the classes hive; setting them registers nothing.
  QSignalBlocker quiet(clbFormats);
  for (int row = 0; row < kAssociationCount; ++row)
    clbFormats->item(row)->setCheckState(associations_->IsAssociated(row) ? Qt::Checked : Qt::Unchecked);
}

void TfmPreferences::ConfirmPreferences() {
  TAppSettings& s = app_.Settings;
  TfmMainForm& browser = *app_.fmMainForm;
  TPictureView* view = app_.Form2->Image1();
  TThumbnailView* thumbs = browser.ThumbView1();
  // Remembered before the settings are applied and set again after ApplyViewSettings, so
  // confirming the dialog leaves the viewer at the zoom it had.
  const double zoom = view->Zoom();
  browser.setWindowTitle(QString::fromStdString(s.BrowserCaption));
  browser.SetStayOnTop(s.AtTop);
  thumbs->SetFilter(static_cast<TResampleFilter>(s.ThumbFilter));
  if (rbCustom->isChecked()) {
    // Either conversion may throw. The browser's title, its stay-on-top state and the thumbnail
    // filter are applied by then; nothing below has run and the dialog has not been accepted.
    s.ThumbWidth = IntegerOf(edWidth);
    s.ThumbHeight = IntegerOf(edHeight);
  } else {
    // The last branch stands for rbNormal: 72 for small, 128 for big, otherwise 96. Presets are
    // square, so one number serves both sides.
    const int side = rbSmall->isChecked() ? 72 : rbBig->isChecked() ? 128 : 96;
    s.ThumbWidth = s.ThumbHeight = side;
  }
  thumbs->SetThumbSize(s.ThumbWidth, s.ThumbHeight);
  thumbs->SetSoftShadow(s.ThumbSoftShadow);
  s.AutoFit = cbFit->isChecked();
  s.ExifAutoRotate = cbExifRotate->isChecked();  // read by Ok; ApplyViewSettings below applies them
  s.ColorManagement = cbColorManagement->isChecked();
  s.BackColorIndex = cbBackColor->currentIndex();
  s.GradientColorIndex = cbGradientColor->currentIndex();
  s.DelayFilter = cbDelayFilter->isChecked();
  browser.Menu("mnu_CenterImage")->setChecked(s.CenterImage);
  // Depends on AutoFit having been read from cbFit above; CenterImage needed no reading because
  // its handler has already stored it.
  browser.Menu("mnu_AutoZoom")->setChecked(s.AutoFit);
  // The slide-show timer.
  app_.Actions->ApplySlideInterval();
  // Comes after the new filter, size and shadow have been handed to the thumbnail view.
  app_.Actions->FillThumbnails();
  app_.Form2->setWindowTitle(app_.Actions->ViewerCaptionText());
  app_.Actions->ApplyViewSettings();
  view->SetZoom(zoom);
  accept();
}

void TfmPreferences::FillList(QComboBox* box, const char* prefix, int count, const std::string& code, int selected) {
  // clear() and the first addItem change the current index, and the handler from Connect would
  // store that. Adding the first entry selects index 0, so each change of language would reset the
  // setting to 0.
  QSignalBlocker quiet(box);
  box->clear();
  for (int i = 0; i < count; ++i) {
    // The prefix "cbBackType" and i = 3 give "cbBackType.3". Both transition lists use the prefix
    // "TransStyle" and so share one set of rows.
    const std::string key = std::string(prefix) + "." + std::to_string(i);
    box->addItem(code.empty() ? DesignCaptionFor(kCaptions, key.c_str()) : CaptionFor(kCaptions, key.c_str(), code));
  }
  // The selection was lost with clear(), so the caller passes the index to restore. Anything
  // outside 0 to count - 1 leaves the list unselected.
  box->setCurrentIndex(selected >= 0 && selected < count ? selected : -1);
}

// Renaming keeps each list's selection, which Ok reads.
void TfmPreferences::NameColors(const std::string& code) {
  // Items are renamed in place rather than rebuilt as in FillList, since clearing the lists would
  // also drop the swatches ColorList painted.
  for (QComboBox* box : {cbBackColor, cbGradientColor})
    for (int i = 0; i < box->count(); ++i) {
      const std::string key = "Color." + std::to_string(i);
      box->setItemText(i, code.empty() ? DesignCaptionFor(kCaptions, key.c_str()) : CaptionFor(kCaptions, key.c_str(), code));
    }
}

void TfmPreferences::RebuildTree(const std::string& code) {
  // The shown page stays; only the selected node is lost.
  QSignalBlocker quiet(tvPreferences);
  tvPreferences->clear();
  auto node = [&code](int position) {
    auto* item = new QTreeWidgetItem;
    const std::string key = "tvPreferences." + std::to_string(position);
    item->setText(0, CaptionFor(kCaptions, key.c_str(), code));
    // SelectPage gets this number back when the node is chosen, so it must be the node's position
    // in kPageOf, not a page index.
    item->setData(0, Qt::UserRole, position);
    return item;
  };
  tvPreferences->addTopLevelItem(node(0));
  QTreeWidgetItem* general = node(1);
  tvPreferences->addTopLevelItem(general);
  // Positions 0 and 1 are top-level nodes; 2 to 5 become children of node 1.
  for (int position = 2; position < kPageNodeCount; ++position) general->addChild(node(position));
  // Expanding takes effect once the item is in the tree, so it follows addTopLevelItem. It also
  // has to precede the width measurement, which leaves out children of a collapsed node.
  general->setExpanded(true);
  tvPreferences->setCurrentItem(nullptr);
  // As wide as its longest node, at least the design width.
  const int frame = 2 * tvPreferences->frameWidth();
  // A node width of 170 with a one-pixel frame on each side gives 172; a result below 150 is
  // raised to kTreeWidth. The cast holds because the constructor creates this widget as a
  // TPageTree.
  tvPreferences->setFixedWidth(std::max(kTreeWidth, static_cast<TPageTree*>(tvPreferences)->ContentWidth() + frame));
}

// The rows from `first` to `last`, both included.
static std::span<const TCaptionRow> Rows(const char* first, const char* last) {
  // Picks a slice by table order, so moving a row in kCaptions can take it out of the range
  // ApplyLanguage updates. Both names must be in the table, with `first` not after `last`: a name
  // that is not found leaves its index at 0.
  const std::span<const TCaptionRow> all(kCaptions);
  size_t from = 0, to = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    if (std::string_view(all[k].name) == first) from = k;
    if (std::string_view(all[k].name) == last) to = k;
  }
  // The end is included, hence the 1: the same name twice yields a single row.
  return all.subspan(from, to + 1 - from);
}

// The order of the language step: title, page tree, the pages' texts with the background
// types after the type's note and the transition styles last, then the stored texts. The
// interval caption keeps its text until the dialog is shown next.
void TfmPreferences::ApplyLanguage(const std::string& code) {
  // Checked before anything changes, so an unknown code leaves all texts as they were.
  if (!KnownLanguage(code)) return;
  const TAppSettings& s = app_.Settings;
  ApplyCaptions(this, Rows("fmPreferences", "fmPreferences"), code);
  RebuildTree(code);
  ApplyCaptions(this, Rows("gbGeneral", "lbBackType2"), code);
  // Belongs to no control: the text is kept in a member and UpdateIntervalCaption puts the number
  // behind it.
  SlideIntervalCaption = CaptionFor(kCaptions, "SlideIntervalCaption", code);
  // The stored index is also the one on screen, because the list's handler writes each choice at
  // once. Rebuilding therefore keeps what the user picked even before btOk. The two transition
  // lists below rely on the same.
  FillList(cbBackType, "cbBackType", kBackTypeCount, code, s.BackgroundType);
  ApplyCaptions(this, Rows("lbBackColor", "lbGradienColor2"), code);
  NameColors(code);
  ApplyCaptions(this, Rows("gbThumbnails", "lbTransSS"), code);
  FillList(cbTransNormalStyle, "TransStyle", kTransStyleCount, code, s.TransStyleNormal);
  FillList(cbTransSSStyle, "TransStyle", kTransStyleCount, code, s.TransStyleSlideShow);
  InvalidIntegerMessage = CaptionFor(kCaptions, "InvalidIntegerMessage", code);
  // New texts change the tree's width and the pages' wrapping, so the size is worked out again
  // once all of them are set.
  FitPages();
}

// The dialog is as large as its largest page needs in the language shown, its notes
// wrapped at the page's width, so no page cuts a text and a page switch never resizes it.
// It grows from the design size, never below it.
void TfmPreferences::FitPages() {
  QGroupBox* pages[] = {gbGeneral, gbFileTypes, gbViewer, gbTransition, gbThumbnails};
  // A hidden page does not lay itself out again when a text changes: its size hints and
  // every layout's cached sizes, nested ones included, are refreshed here.
  std::function<void(QLayoutItem*)> invalidate = [&invalidate](QLayoutItem* item) {
    // Walks the layout tree: an item that is itself a layout has its children visited, and itemAt
    // returns null past the last one, which ends the loop.
    item->invalidate();
    if (QLayout* inner = item->layout())
      for (int k = 0; QLayoutItem* child = inner->itemAt(k); ++k) invalidate(child);
  };
  for (QGroupBox* page : pages) {
    for (QWidget* child : page->findChildren<QWidget*>()) {
      child->updateGeometry();
      if (child->layout()) invalidate(child->layout());
    }
    invalidate(page->layout());
  }
  const QMargins m = layout()->contentsMargins();
  const int spacing = static_cast<QGridLayout*>(layout())->horizontalSpacing();
  // Everything in the width that is not the page. A tree of 150, a spacing of 6 and margins of 6
  // on each side make 168, which leaves 441 of the design width of 609 for the page.
  const int side = tvPreferences->width() + spacing + m.left() + m.right();
  int pageWidth = std::max(kDesignWidth, width()) - side;
  // The width is settled over all pages before any height is taken, because a wrapped note gets
  // shorter as the page gets wider.
  for (QGroupBox* page : pages) pageWidth = std::max(pageWidth, page->minimumSizeHint().width());
  int pageHeight = 0;
  for (QGroupBox* page : pages) {
    const int wrapped = page->hasHeightForWidth() ? page->heightForWidth(pageWidth) : page->sizeHint().height();
    pageHeight = std::max({pageHeight, wrapped, page->minimumSizeHint().height()});
  }
  // The page spans both grid rows, so only the outer margins are added to its height.
  const QSize least(std::max(kDesignWidth, pageWidth + side), std::max(kDesignHeight, pageHeight + m.top() + m.bottom()));
  setMinimumSize(least);
  // expandedTo takes the larger value per side, so going back to a language with shorter texts
  // does not shrink the dialog.
  resize(size().expandedTo(least));
}

void TfmPreferences::SelectPage(int nodePosition) {
  // Maps node to page: nodes 0 and 1 both show gbGeneral, and node 5 shows gbThumbnails at index
  // 4. The order must match the tree captions and the pages array below.
  static constexpr int kPageOf[kPageNodeCount] = {0, 0, 1, 2, 3, 4};
  // Guards the table lookup; a position outside 0 to 5 leaves the shown page as it is.
  if (nodePosition < 0 || nodePosition >= kPageNodeCount) return;
  QGroupBox* pages[] = {gbGeneral, gbFileTypes, gbViewer, gbTransition, gbThumbnails};
  const int shown = kPageOf[nodePosition];
  for (int i = 0; i < 5; ++i) pages[i]->setVisible(i == shown);
}

QGroupBox* TfmPreferences::VisiblePage() const {
  for (QGroupBox* page : {gbGeneral, gbFileTypes, gbViewer, gbTransition, gbThumbnails})
    if (!page->isHidden()) return page;
  return nullptr;
}

void TfmPreferences::showEvent(QShowEvent* event) {
  // Kept above the browser, which may stay on top of every other window.
  if (app_.fmMainForm && app_.fmMainForm->windowHandle()) {
    // Forces the native window to exist; before the first show windowHandle() would otherwise be
    // null on the next line.
    winId();
    windowHandle()->setTransientParent(app_.fmMainForm->windowHandle());
  }
  // ApplyLanguage stores a new interval caption without showing it, so the title is brought up to
  // date here.
  UpdateIntervalCaption();
  FitPages();
  QDialog::showEvent(event);
}

bool TfmPreferences::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvPreferences && event->type() == QEvent::KeyPress) {
    // The filter runs before the tree does, so this is the node that was current before the key.
    // It brings up that node's page even when the key moves nothing; if the key does move,
    // currentItemChanged switches the page afterwards.
    if (QTreeWidgetItem* item = tvPreferences->currentItem()) SelectPage(item->data(0, Qt::UserRole).toInt());
  }
  // The key press is not swallowed here, so the tree can still use it to move between nodes.
  return QDialog::eventFilter(watched, event);
}

}  // namespace velmora
