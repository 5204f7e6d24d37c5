/*
 * Builds the viewer window and turns what the user does in it into calls on the application's
 * actions. A static table of rows describes the menus and the toolbar; the constructor creates the
 * widgets, has the action table build from those rows, and connects the picture view and the two
 * timers. FormCreate comes afterwards, because it applies stored settings to the finished window
 * and then opens a picture. Picture keys, timer ticks, double clicks and drops go through the
 * application's Run, which also receives this window. The colour functions and the two colour
 * boxes share one list, in which the position is the colour's index.
 */
#include "ui/UViewer.h"

#include <QAction>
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
#include "proc/adjust.h"  // the adjustment dialog's pages
#include "ui/UBrowser.h"
#include "ui/window_placement.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

// The colour is written as 0xRRGGBB without alpha bits; QColor's constructor from a QRgb ignores
// alpha, so the resulting colours are opaque.
struct TColorEntry {
  const char* name;
  QRgb rgb;
};

// The position in this list is the stored colour index: 0 is Black, 9 is Red, 19 is Medium Gray.
// Inserting or reordering entries would change the meaning of indexes that are already stored.
constexpr TColorEntry kViewerColors[kViewerColorCount] = {
    {"Black", 0x000000},  {"Maroon", 0x800000}, {"Green", 0x008000},       {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080}, {"Teal", 0x008080},        {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},    {"Lime", 0x00FF00},        {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},       {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xA6CAF0}, {"Cream", 0xFFFBF0}, {"Medium Gray", 0xA0A0A4},
};

// The values double as positions in imageList1_, and the toolbar rows use them as icon numbers.
// gPlay is 3, so its picture must be the fourth one pushed. BuildMenus loops from gOpen to
// gMonitor, so a new glyph has to go between these two or the loop bounds must change.
enum TGlyph { gOpen, gSave, gPrevious, gPlay, gPause, gNext, gPlus, gMinus, gArrow, gFx, gMonitor };

// The eleven toolbar pictures, 32 x 32, drawn rather than shipped.
QIcon DrawGlyph(TGlyph glyph) {
  QPixmap pixmap(32, 32);
  // A new pixmap has undefined contents, so it is cleared before the painter starts; the
  // transparent fill also lets the button background show around the shape.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 70, 120);
  // The pen reaches 1.25 pixels beyond each outline. The shapes below keep to coordinates 3 to 29,
  // so even the widest, the folder, spans 1.75 to 30.25 and is not clipped by the 32 pixel square.
  p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(120, 160, 220));
  // The helper draws with whatever pen and brush are current, so a case that wants another fill,
  // such as gPlay, sets its brush before calling it.
  auto triangle = [&p](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF({a, b, c})); };
  switch (glyph) {
    case gOpen:
      p.setBrush(QColor(240, 200, 90));
      p.drawPolygon(QPolygonF({{3, 9}, {12, 9}, {15, 12}, {29, 12}, {29, 27}, {3, 27}}));
      break;
    case gSave:
      p.drawRect(QRectF(5, 5, 22, 22));
      // The body has already been filled with the default blue; the white brush affects only the
      // smaller rectangle drawn over its upper edge.
      p.setBrush(Qt::white);
      p.drawRect(QRectF(10, 5, 12, 8));
      break;
    case gPrevious: triangle({24, 6}, {24, 26}, {9, 16}); p.drawLine(QPointF(7, 6), QPointF(7, 26)); break;
    case gPlay: p.setBrush(QColor(90, 170, 90)); triangle({9, 5}, {9, 27}, {27, 16}); break;
    case gPause: p.drawRect(QRectF(8, 6, 5, 20)); p.drawRect(QRectF(19, 6, 5, 20)); break;
    case gNext: triangle({8, 6}, {8, 26}, {23, 16}); p.drawLine(QPointF(25, 6), QPointF(25, 26)); break;
    case gPlus:
      // Plus and minus are bare strokes without a filled area, so they use a pen of width 4 in
      // place of 2.5.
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
      // The size is given in pixels, not points, so the letters keep their proportion to the 32
      // pixel square whatever the screen's resolution setting.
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

using A = TActions;
// Rows naming this group end up in one exclusive action group, so checking one mode unchecks the
// previous one. In the rows below a parent must come before its children: mnu_HighPass1 precedes
// mnu_HPLevel1, because the submenu is registered as a container only when its own row is built.
// The array has static storage, which matters because the action table keeps pointers to its rows.
constexpr const char* kInteraction = "interaction";  // one mouse interaction mode is checked

// clang-format off
const TActionRow kRows[] = {
  // effects menu: the drop-down of ToolButton8 and the picture's context menu
  {"PopupMenu1", "mnu_Undo1", TText::mnu_Undo, "Undo", "Ctrl+Z", nullptr, Call<&A::UndoStep>},
  {"PopupMenu1", "mnu_Redo1", TText::mnu_Redo, "Redo", "Ctrl+Y", nullptr, Call<&A::RedoStep>},
  {"PopupMenu1", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"PopupMenu1", "mnu_FlipHorizontal1", TText::mnu_FlipHorizontal, "Отразить по горизонтали", "", nullptr,
   Call<&A::EffectFlipHorizontal>},
  {"PopupMenu1", "mnu_FlipVertical1", TText::mnu_FlipVertical, "Отразить по вертикали", "", nullptr,
   Call<&A::EffectFlipVertical>},
  {"PopupMenu1", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"PopupMenu1", "mnu_RemoveRedEyes", TText::mnu_RemoveRedEyes, nullptr, "", nullptr,
   Call<&A::RemoveRedEyes>},
  {"PopupMenu1", "mnu_ConvertToGray1", TText::mnu_ConvertToGray, nullptr, "", nullptr, Call<&A::EffectGray>},
  {"PopupMenu1", "mnu_Negative1", TText::mnu_Negative, nullptr, "", nullptr, Call<&A::EffectNegative>},
  {"PopupMenu1", "mnu_Equalize1", TText::mnu_Equalize, nullptr, "", nullptr, Call<&A::EffectEqualize>},
  {"PopupMenu1", "mnu_Edge1", TText::mnu_Edge, "Углы", "", nullptr, Call<&A::EffectEdge>},
  {"PopupMenu1", "mnu_Emboss1", TText::mnu_Emboss, nullptr, "", nullptr, Call<&A::EffectEmboss>},
  {"PopupMenu1", "mnu_Blur1", TText::mnu_Blur, nullptr, "", nullptr, Call<&A::EffectBlur>},
  {"PopupMenu1", "mnu_HighPass1", TText::mnu_HighPass, nullptr, "", nullptr, nullptr},
  {"mnu_HighPass1", "mnu_HPLevel1", TText::mnu_HPLevel1, nullptr, "", nullptr, Call<&A::EffectHighPass1>},
  {"mnu_HighPass1", "mnu_HPLevel2", TText::mnu_HPLevel2, nullptr, "", nullptr, Call<&A::EffectHighPass2>},
  {"mnu_HighPass1", "mnu_HPLevel3", TText::mnu_HPLevel3, nullptr, "", nullptr, Call<&A::EffectHighPass3>},
  {"PopupMenu1", "mnu_LowPass1", TText::mnu_LowPass, nullptr, "", nullptr, nullptr},
  {"mnu_LowPass1", "mnu_LPLevel1", TText::mnu_LPLevel1, nullptr, "", nullptr, Call<&A::EffectLowPass1>},
  {"mnu_LowPass1", "mnu_LPLevel2", TText::mnu_LPLevel2, nullptr, "", nullptr, Call<&A::EffectLowPass2>},
  {"PopupMenu1", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  // pages of the adjustment dialog
  {"PopupMenu1", "mnu_Contrast1", TText::mnu_Contrast, "Яркость и Контрастность...", "", nullptr,
   [](A& a) { a.ShowAdjustment(aoContrast); }},
  {"PopupMenu1", "mnu_HSV1", kFixedText, "HSV...", "", nullptr,
   [](A& a) { a.ShowAdjustment(aoHsv); }},
  {"PopupMenu1", "mnu_HSL1", kFixedText, "HSL...", "", nullptr,
   [](A& a) { a.ShowAdjustment(aoHsl); }},
  {"PopupMenu1", "mnu_RGB1", kFixedText, "RGB...", "", nullptr,
   [](A& a) { a.ShowAdjustment(aoRgb); }},
  {"PopupMenu1", "mnu_peEqualize1", TText::mnu_peEqualize, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoEqualize); }},
  {"PopupMenu1", "mnu_FFT1", TText::mnu_FFT, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoFft); }},
  {"PopupMenu1", "mnu_Gamma1", TText::mnu_Gamma, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoGamma); }},
  {"PopupMenu1", "mnu_Sharpen1", TText::mnu_Sharpen, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoSharpen); }},
  {"PopupMenu1", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"PopupMenu1", "mnu_UserFilter1", TText::mnu_UserFilter, "UserFilter...", "", nullptr,
   [](A& a) { a.ShowAdjustment(aoUserFilter); }},
  {"PopupMenu1", "mnu_BumpMap1", TText::mnu_BumpMap, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoBumpMap); }},
  {"PopupMenu1", "mnu_Lens1", TText::mnu_Lens, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoLens); }},
  {"PopupMenu1", "mnu_Wave1", TText::mnu_Wave, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoWave); }},
  {"PopupMenu1", "mnu_Morph1", TText::mnu_Morph, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoMorph); }},
  {"PopupMenu1", "mnu_Rotate1", TText::mnu_Rotate, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoRotate); }},
  // interaction menu
  {"PopupMenu3", "mnu_InteractScroll", TText::mnu_InteractScroll, nullptr, "", kInteraction,
   [](A& a) { a.SetInteraction(miScroll); }},
  {"PopupMenu3", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"PopupMenu3", "mnu_InteractSelect", TText::mnu_InteractSelect, nullptr, "", kInteraction,
   [](A& a) { a.SetInteraction(miSelect); }},
  {"PopupMenu3", "mnu_InteractPolygon", TText::mnu_InteractPolygon, nullptr, "", kInteraction,
   [](A& a) { a.SetInteraction(miSelectPolygon); }},
  {"PopupMenu3", "mnu_InteractCircle", TText::mnu_InteractCircle, nullptr, "", kInteraction,
   [](A& a) { a.SetInteraction(miSelectCircle); }},
  {"PopupMenu3", "mnu_InteractLasso", TText::mnu_InteractLasso, nullptr, "", kInteraction,
   [](A& a) { a.SetInteraction(miSelectLasso); }},
  {"PopupMenu3", "mnu_InteractMagicWand", TText::mnu_InteractMagicWand, nullptr, "", kInteraction,
   [](A& a) { a.SetInteraction(miSelectMagicWand); }},
  {"PopupMenu3", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"PopupMenu3", "mnu_DeSelect", TText::mnu_DeSelect, nullptr, "", nullptr, Call<&A::Deselect>},
  // wallpaper menu
  {"PopupMenu2", "mnuWallPaper", TText::mnuWallPaper, nullptr, "", nullptr, nullptr},
  {"mnuWallPaper", "mnuWPCenter", TText::mnuWPCenter, nullptr, "", nullptr, Call<&A::WallpaperCenter>},
  {"mnuWallPaper", "mnuWPTile", TText::mnuWPTile, nullptr, "", nullptr, Call<&A::WallpaperTile>},
  {"mnuWallPaper", "mnuWPStretch", TText::mnuWPStretch, nullptr, "", nullptr, Call<&A::WallpaperStretch>},
  // toolbar: pictures only, no text and no hint
  {"ToolBar1", "ToolButton10", kFixedText, nullptr, "", nullptr, Call<&A::OpenPictureDialog>, gOpen},
  {"ToolBar1", "ToolButton11", kFixedText, nullptr, "", nullptr, Call<&A::SavePictureDialog>, gSave},
  {"ToolBar1", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ToolBar1", "ToolButton1", kFixedText, nullptr, "", nullptr, Call<&A::PreviousPicture>, gPrevious},
  {"ToolBar1", "ToolButton7", kFixedText, nullptr, "", nullptr, Call<&A::ToggleSlideShow>, gPlay},
  {"ToolBar1", "ToolButton9", kFixedText, nullptr, "", nullptr, Call<&A::PauseSlideShow>, gPause},
  {"ToolBar1", "ToolButton2", kFixedText, nullptr, "", nullptr, Call<&A::NextPicture>, gNext},
  {"ToolBar1", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ToolBar1", "ToolButton4", kFixedText, nullptr, "", nullptr, Call<&A::ZoomIn>, gPlus},
  {"ToolBar1", "ToolButton6", kFixedText, nullptr, "", nullptr, Call<&A::ZoomOut>, gMinus},
  {"ToolBar1", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ToolBar1", "ToolButton14", kFixedText, nullptr, "", nullptr, nullptr, gArrow, "PopupMenu3"},
  {"ToolBar1", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"ToolBar1", "ToolButton8", kFixedText, nullptr, "", nullptr, nullptr, gFx, "PopupMenu1"},
  {"ToolBar1", "ToolButton13", kFixedText, nullptr, "", nullptr, nullptr, gMonitor, "PopupMenu2"},
};
// clang-format on

// The window's own caption: the picture's name, size and format, set as pictures are shown.
const TCaptionRow kViewerCaptions[] = {
  {"Form2", kRunTimeText},
};

}  // namespace

std::span<const TCaptionRow> ViewerCaptions() { return kViewerCaptions; }

// The bounds check lets callers pass a stored index unverified: 9 gives red, while -1 and 20 both
// give black.
QColor ViewerColorList(int index) {
  if (index < 0 || index >= kViewerColorCount) return QColor(Qt::black);
  return QColor(kViewerColors[index].rgb);
}

// Outside the list the name is empty although ViewerColorList still returns black, so an empty
// name distinguishes a bad index from the real entry 0, "Black".
QString ViewerColorName(int index) {
  if (index < 0 || index >= kViewerColorCount) return {};
  return QString::fromUtf8(kViewerColors[index].name);
}

// The browser's action table is passed on when that window exists, so a shortcut it has already
// bound is only displayed here and not bound a second time. The browser must therefore be built
// first for this to work; without it the list is empty and this window binds its own shortcuts.
TForm2::TForm2(TApplication& app)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      app_(app),
      table_(this, app, app.fmMainForm ? std::vector<const TActionTable*>{&app.fmMainForm->Table()}
                                       : std::vector<const TActionTable*>{}) {
  setObjectName("Form2");
  setWindowTitle(app.State.ViewerDefaultCaption);
  setAcceptDrops(true);
  QPalette pal = palette();
  // The window background takes the palette's Light colour, so it follows the system's colours
  // instead of a fixed value.
  pal.setColor(QPalette::Window, pal.color(QPalette::Light));
  setPalette(pal);
  resize(734, 738);

  coolBar1_ = new QWidget(this);
  coolBar1_->setObjectName("CoolBar1");
  // The height is the toolbar's minimum of 40 plus the layout's margins of 2 above and 2 below.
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
  // This starting mode has to agree with the menu item that BuildMenus checks, mnu_InteractScroll.
  image1_->SetMouseInteract(miScroll);
  image1_->SetEnableAlphaChannel(true);
  image1_->setFrameShape(QFrame::NoFrame);
  // Only under this policy does Qt emit customContextMenuRequested, which is connected below to
  // open PopupMenu1.
  image1_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* inner = new QVBoxLayout(panel1_);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(image1_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(coolBar1_);
  // The stretch factor gives the picture panel all the height that the fixed toolbar band leaves
  // over.
  outer->addWidget(panel1_, 1);

  // Both boxes are filled in list order, so an item's position equals the colour index and its
  // data holds the colour. They belong to no layout and are hidden explicitly, since child widgets
  // would otherwise appear together with the window.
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

  // The timers are members that also have this window as parent. That causes no double deletion:
  // members are destroyed before the QWidget base deletes its children, and a destroyed timer
  // removes itself from the parent's list.
  timer1_.setObjectName("Timer1");
  timer1_.setParent(this);
  timer2_.setObjectName("Timer2");
  timer2_.setParent(this);
  // The cursor timer ticks every two seconds once started. Neither timer is started in this
  // constructor.
  timer2_.setInterval(2000);

  // The toolbar must exist by now, because BuildMenus registers it as a container for the rows.
  BuildMenus();

  // The handlers copy this small wrapper, which holds nothing but the window pointer, so they stay
  // valid after the constructor returns.
  auto run = [this](auto work) { app_.Run(work, this); };
  connect(&timer1_, &QTimer::timeout, this, [this, run] { run([this] { app_.Actions->FrameTimerTick(); }); });
  connect(image1_, &TPictureView::KeyDown, this, [this, run](QKeyEvent* e) {
    // The keypad flag goes along so that the conversion can take account of it. A result of 0
    // means there is no code to pass on, and the key is dropped.
    const uint16_t vk = VirtualKeyOf(e->key(), e->modifiers() & Qt::KeypadModifier);
    if (vk) run([this, vk] { app_.Actions->HandleNavigationKey(vk); });
  });
  connect(image1_, &TPictureView::DoubleClicked, this, [this, run] { run([this] { app_.Actions->ToggleFullScreen(); }); });
  // full screen: the cursor timer hides the resting cursor, a move over the picture brings it back
  connect(&timer2_, &QTimer::timeout, this, [this, run] { run([this] { app_.Actions->CursorTimerTick(); }); });
  connect(image1_, &TPictureView::MouseMoved, this, [this] { app_.Actions->ShowArrowCursor(); });
  connect(image1_, &TPictureView::FilesDropped, this,
          [this, run](const QStringList& files) { run([this, files] { app_.Actions->HandleDroppedFiles(files); }); });
  // The signal delivers a position relative to the picture view, while popup expects screen
  // coordinates, hence the mapping.
  connect(image1_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popupMenu1_->popup(image1_->mapToGlobal(pos)); });
}

TForm2::~TForm2() = default;

// The order here is fixed: object names are set first, because AddContainer uses them as keys,
// then all containers are registered, then the icons are drawn, and only then are the rows built.
// Toolbar rows refer to the menus by name, as ToolButton14 does to PopupMenu3, and an unregistered
// name makes Build throw.
void TForm2::BuildMenus() {
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  popupMenu2_ = new QMenu(this);
  popupMenu2_->setObjectName("PopupMenu2");
  popupMenu3_ = new QMenu(this);
  popupMenu3_->setObjectName("PopupMenu3");
  for (QMenu* menu : {popupMenu1_, popupMenu2_, popupMenu3_}) table_.AddContainer(menu);
  table_.AddContainer(toolBar1_);
  for (int g = gOpen; g <= gMonitor; ++g) imageList1_.push_back(DrawGlyph(static_cast<TGlyph>(g)));
  table_.Build(kRows, imageList1_);
  // Setting the check mark emits toggled but not triggered, so the item's action does not run; the
  // view was already put into scroll mode by the constructor.
  Menu("mnu_InteractScroll")->setChecked(true);
}

// The result is null for a name that no toolbar row has, and so it is for menu items, which Menu
// looks up.
QToolButton* TForm2::Button(const char* name) const { return table_.Button(name); }

QAction* TForm2::Menu(const char* name) const { return table_.Action(name); }

void TForm2::ApplyLanguage(const std::string& code) {
  // The caption stays as it is: the next picture (or confirmed preferences) sets it.
  table_.ApplyLanguage(code);
}

// Needs the stored settings to be loaded and the actions object to exist. The window is placed and
// the view settings applied before any picture is opened; a picture named on the command line
// takes precedence over the first one.
void TForm2::FormCreate() {
  const TAppSettings& s = app_.Settings;
  // Stored bounds that would put the frame off every screen are moved inside.
  PlaceWindow(*this, QRect(s.ViewerLeft, s.ViewerTop, s.ViewerWidth, s.ViewerHeight));
  app_.Actions->ApplyViewSettings();
  app_.State.FullScreenAllowed = true;
  app_.Run([this] {
    if (!app_.CommandLine.isEmpty()) app_.Actions->OpenCommandLinePicture();
    else app_.Actions->OpenFirstPicture();
  }, this);
  // The saved bounds and mouse position are cleared last, after the opening action has returned,
  // so nothing it may have left in them survives startup.
  app_.State.SavedViewerBounds = QRect();
  app_.State.LastMousePos = QPoint();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // Keys that a control leaves unused arrive here too; only the window's own keys, while
  // none of its controls has the focus, navigate (the picture's keys come through KeyDown).
  if (focusWidget() && focusWidget() != this) return;
  // Up and Down are dropped only on this path; the picture's KeyDown handler forwards them like
  // other keys.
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
