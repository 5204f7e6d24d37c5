#include "ui/UViewer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "ui/UBrowser.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

struct TColorEntry {
  const char* name;
  QRgb rgb;
};

constexpr TColorEntry kViewerColors[kViewerColorCount] = {
    {"Black", 0x000000},  {"Maroon", 0x800000}, {"Green", 0x008000},       {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080}, {"Teal", 0x008080},        {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},    {"Lime", 0x00FF00},        {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},       {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xA6CAF0}, {"Cream", 0xFFFBF0}, {"Medium Gray", 0xA0A0A4},
};

QString Utf8(const char* s) { return QString::fromUtf8(s); }

enum TGlyph { gOpen, gSave, gPrevious, gPlay, gPause, gNext, gPlus, gMinus, gArrow, gFx, gMonitor };

// The eleven toolbar pictures, 32 x 32, drawn rather than shipped.
QIcon DrawGlyph(TGlyph glyph) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 70, 120);
  p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(120, 160, 220));
  auto triangle = [&p](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF({a, b, c})); };
  switch (glyph) {
    case gOpen:
      p.setBrush(QColor(240, 200, 90));
      p.drawPolygon(QPolygonF({{3, 9}, {12, 9}, {15, 12}, {29, 12}, {29, 27}, {3, 27}}));
      break;
    case gSave:
      p.drawRect(QRectF(5, 5, 22, 22));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(10, 5, 12, 8));
      break;
    case gPrevious: triangle({24, 6}, {24, 26}, {9, 16}); p.drawLine(QPointF(7, 6), QPointF(7, 26)); break;
    case gPlay: p.setBrush(QColor(90, 170, 90)); triangle({9, 5}, {9, 27}, {27, 16}); break;
    case gPause: p.drawRect(QRectF(8, 6, 5, 20)); p.drawRect(QRectF(19, 6, 5, 20)); break;
    case gNext: triangle({8, 6}, {8, 26}, {23, 16}); p.drawLine(QPointF(25, 6), QPointF(25, 26)); break;
    case gPlus:
      p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(16, 6), QPointF(16, 26));
      p.drawLine(QPointF(6, 16), QPointF(26, 16));
      break;
    case gMinus: p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(6, 16), QPointF(26, 16)); break;
    case gArrow:
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({{9, 4}, {9, 26}, {14, 21}, {18, 29}, {22, 27}, {18, 19}, {25, 19}}));
      break;
    case gFx: {
      QFont font = p.font();
      font.setBold(true);
      font.setPixelSize(17);
      p.setFont(font);
      p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, "FX");
      break;
    }
    case gMonitor:
      p.drawRoundedRect(QRectF(4, 5, 24, 17), 2, 2);
      p.drawLine(QPointF(16, 22), QPointF(16, 26));
      p.drawLine(QPointF(10, 27), QPointF(22, 27));
      break;
  }
  return QIcon(pixmap);
}

struct TButtonRow {
  const char* name;  // "-" for a separator
  TGlyph glyph;
  int menu;          // 0 none, else the drop-down menu number (PopupMenuN)
  void (*run)(TActions&);
};

struct TItemRow {
  int menu;          // PopupMenuN
  const char* name;  // "-" for a separator
  const char* russian;
  const char* english;
  int interaction;   // the TIEMouseInteract it selects; -1 for "Deselect"
};

}  // namespace

QColor ViewerColorList(int index) {
  if (index < 0 || index >= kViewerColorCount) return QColor(Qt::black);
  return QColor(kViewerColors[index].rgb);
}

TForm2::TForm2(TApplication& app) : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), app_(app) {
  setObjectName("Form2");
  setWindowTitle(Utf8("Просмотр"));
  setAcceptDrops(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Light));
  setPalette(pal);
  resize(734, 738);

  coolBar1_ = new QWidget(this);
  coolBar1_->setObjectName("CoolBar1");
  coolBar1_->setFixedHeight(44);
  auto* band = new QVBoxLayout(coolBar1_);
  band->setContentsMargins(2, 2, 2, 2);
  toolBar1_ = new QToolBar(coolBar1_);
  toolBar1_->setObjectName("ToolBar1");
  toolBar1_->setIconSize(QSize(32, 32));
  toolBar1_->setMinimumHeight(40);
  band->addWidget(toolBar1_);

  panel1_ = new QWidget(this);
  panel1_->setObjectName("Panel1");
  image1_ = new TPictureView(panel1_);
  image1_->setObjectName("Image1");
  image1_->SetBackground(Qt::black);
  image1_->SetScrollBarsVisible(false);
  image1_->SetMouseInteract(miScroll);
  image1_->SetEnableAlphaChannel(true);
  image1_->setFrameShape(QFrame::NoFrame);
  image1_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* inner = new QVBoxLayout(panel1_);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(image1_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(coolBar1_);
  outer->addWidget(panel1_, 1);

  cbBackColor2_ = new QComboBox(this);
  cbBackColor2_->setObjectName("cbBackColor2");
  cbGradientColor2_ = new QComboBox(this);
  cbGradientColor2_->setObjectName("cbGradientColor2");
  for (const TColorEntry& c : kViewerColors) {
    cbBackColor2_->addItem(c.name, QColor(c.rgb));
    cbGradientColor2_->addItem(c.name, QColor(c.rgb));
  }
  cbBackColor2_->hide();
  cbGradientColor2_->hide();

  timer1_.setObjectName("Timer1");
  timer1_.setParent(this);
  timer2_.setObjectName("Timer2");
  timer2_.setParent(this);
  timer2_.setInterval(2000);

  BuildMenus();
  BuildToolBar();

  auto run = [this](auto work) { app_.Run(work, this); };
  connect(&timer1_, &QTimer::timeout, this, [this, run] { run([this] { app_.Actions->FrameTimerTick(); }); });
  connect(image1_, &TPictureView::KeyDown, this, [this, run](QKeyEvent* e) {
    const uint16_t vk = VirtualKeyOf(e->key(), e->modifiers() & Qt::KeypadModifier);
    if (vk) run([this, vk] { app_.Actions->HandleNavigationKey(vk); });
  });
  connect(image1_, &TPictureView::DoubleClicked, this, [this, run] { run([this] { app_.Actions->ToggleFullScreen(); }); });
  connect(image1_, &TPictureView::MouseMoved, this, [] {
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  });
  connect(image1_, &TPictureView::FilesDropped, this,
          [this, run](const QStringList& files) { run([this, files] { app_.Actions->HandleDroppedFiles(files); }); });
  connect(image1_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popupMenu1_->popup(image1_->mapToGlobal(pos)); });
}

TForm2::~TForm2() = default;

void TForm2::BuildToolBar() {
  static const TButtonRow kButtons[] = {
      {"ToolButton10", gOpen, 0, [](TActions& a) { a.OpenPictureDialog(); }},
      {"ToolButton11", gSave, 0, nullptr},
      {"-", gOpen, 0, nullptr},
      {"ToolButton1", gPrevious, 0, [](TActions& a) { a.PreviousPicture(); }},
      {"ToolButton7", gPlay, 0, nullptr},
      {"ToolButton9", gPause, 0, nullptr},
      {"ToolButton2", gNext, 0, [](TActions& a) { a.NextPicture(); }},
      {"-", gOpen, 0, nullptr},
      {"ToolButton4", gPlus, 0, [](TActions& a) { a.ZoomIn(); }},
      {"ToolButton6", gMinus, 0, [](TActions& a) { a.ZoomOut(); }},
      {"-", gOpen, 0, nullptr},
      {"ToolButton14", gArrow, 3, nullptr},
      {"-", gOpen, 0, nullptr},
      {"ToolButton8", gFx, 1, nullptr},
      {"ToolButton13", gMonitor, 2, nullptr},
  };
  for (int g = gOpen; g <= gMonitor; ++g) imageList1_.push_back(DrawGlyph(static_cast<TGlyph>(g)));
  QMenu* menus[] = {nullptr, popupMenu1_, popupMenu2_, popupMenu3_};
  for (const TButtonRow& row : kButtons) {
    if (std::string(row.name) == "-") {
      auto* gap = new QWidget(toolBar1_);
      gap->setFixedWidth(8);
      toolBar1_->addWidget(gap);
      continue;
    }
    auto* button = new QToolButton(toolBar1_);
    button->setObjectName(row.name);
    button->setIcon(imageList1_[row.glyph]);
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(39, 38);
    button->setAutoRaise(true);
    if (row.menu) {
      button->setMenu(menus[row.menu]);
      button->setPopupMode(QToolButton::InstantPopup);
    } else if (row.run) {
      auto work = row.run;
      connect(button, &QToolButton::clicked, this, [this, work] { app_.Run([this, work] { work(*app_.Actions); }, this); });
    } else {
      button->setEnabled(false);  // its action arrives with the slide-show and saving work
    }
    toolBar1_->addWidget(button);
    buttons_[row.name] = button;
  }
}

void TForm2::BuildMenus() {
  static const TItemRow kItems[] = {
      {3, "mnu_InteractScroll", "Прокрутка", "Scroll", miScroll},
      {3, "-", "", "", -1},
      {3, "mnu_InteractSelect", "Прямоугольник", "Select", miSelect},
      {3, "mnu_InteractPolygon", "Полигон", "Polygon", miSelectPolygon},
      {3, "mnu_InteractCircle", "Окружность", "Circle", miSelectCircle},
      {3, "mnu_InteractLasso", "Лассо", "Lasso", miSelectLasso},
      {3, "mnu_InteractMagicWand", "Волшебная Палочка", "Magic Wand", miSelectMagicWand},
      {3, "-", "", "", -1},
      {3, "mnu_DeSelect", "Снять выделение", "Deselect", -1},
  };
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  popupMenu2_ = new QMenu(this);
  popupMenu2_->setObjectName("PopupMenu2");
  popupMenu3_ = new QMenu(this);
  popupMenu3_->setObjectName("PopupMenu3");
  QMenu* menus[] = {nullptr, popupMenu1_, popupMenu2_, popupMenu3_};
  auto* modes = new QActionGroup(this);
  modes->setExclusive(true);
  for (const TItemRow& row : kItems) {
    QMenu* menu = menus[row.menu];
    if (std::string(row.name) == "-") {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(Utf8(row.russian));
    action->setObjectName(row.name);
    action->setProperty("ru", Utf8(row.russian));
    action->setProperty("en", Utf8(row.english));
    actions_[row.name] = action;
    if (row.interaction >= 0) {
      action->setCheckable(true);
      modes->addAction(action);
      const auto mode = static_cast<TIEMouseInteract>(row.interaction);
      connect(action, &QAction::triggered, this, [this, mode] { app_.Run([this, mode] { app_.Actions->SetInteraction(mode); }, this); });
    } else {
      connect(action, &QAction::triggered, this, [this] { app_.Run([this] { app_.Actions->Deselect(); }, this); });
    }
  }
  Menu("mnu_InteractScroll")->setChecked(true);
}

QToolButton* TForm2::Button(const char* name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

QAction* TForm2::Menu(const char* name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void TForm2::ApplyLanguage(const std::string& code) {
  if (code != "ENU" && code != "RUS") return;
  for (auto& [name, action] : actions_) action->setText(action->property(code == "ENU" ? "en" : "ru").toString());
  app_.State.ViewerDefaultCaption = code == "ENU" ? QString("Viewer") : Utf8("Просмотр");
  // A picture on its way sets the caption when it arrives.
  if (app_.Actions->PictureLoading()) return;
  setWindowTitle(app_.State.CurrentFileName.isEmpty() ? app_.State.ViewerDefaultCaption : app_.Actions->ViewerCaptionText());
}

void TForm2::FormCreate() {
  const TAppSettings& s = app_.Settings;
  setGeometry(s.ViewerLeft, s.ViewerTop, s.ViewerWidth, s.ViewerHeight);
  app_.Actions->ApplyViewSettings();
  app_.State.FullScreenAllowed = true;
  app_.Run([this] {
    if (!app_.CommandLine.isEmpty()) app_.Actions->OpenCommandLinePicture();
    else app_.Actions->OpenFirstPicture();
  }, this);
  app_.State.SavedViewerBounds = QRect();
  app_.State.LastMousePos = QPoint();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) return;
  const uint16_t vk = VirtualKeyOf(event->key(), event->modifiers() & Qt::KeypadModifier);
  if (vk) app_.Run([this, vk] { app_.Actions->HandleNavigationKey(vk); }, this);
}

void TForm2::closeEvent(QCloseEvent* event) {
  // Closing the viewer closes the browser, which ends the program.
  if (app_.fmMainForm) app_.fmMainForm->close();
  event->accept();
}

}  // namespace velmora
