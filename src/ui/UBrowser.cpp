/*
 * Implements the browser window: an address bar above a folder tree and a panel that shows either
 * a file list or thumbnails, with menus built from one table of actions. A folder reaches the
 * views through ShellTree1Change, and a chosen file goes from the visible view to the
 * application's Actions, which show it. Selections made by the program are silenced with flags or
 * signal blockers, so they are not taken for the user's. FormCreate loads bounds, settings and
 * last folder in that order, and closeEvent saves. The window is also the host from which the
 * settings store reads live values.
 */
#include "ui/UBrowser.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <utility>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "raster/iebitmap.h"
#include "platform/qt/dialogs.h"
#include "proc/adjust.h"  // the adjustment dialog's pages
#include "platform/temp_files.h"
#include "ui/UAbout.h"
#include "ui/UChooseDir.h"
#include "ui/UConvert.h"
#include "ui/UOptions.h"
#include "ui/UTools.h"
#include "ui/UViewer.h"
#include "ui/folder_tree_model.h"
#include "ui/shell_list_menus.h"
#include "ui/shell_list_model.h"
#include "ui/window_placement.h"
#include "view/TThumbnailView.h"

namespace velmora {
namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

using A = TActions;
constexpr const char* kMode = "fileView";  // list or thumbnails: exactly one is checked

// clang-format off
const TActionRow kMenuRows[] = {
  {nullptr, "mnu_File", TText::mnu_File, nullptr, "", nullptr, nullptr},
  {"mnu_File", "mnu_Open", TText::mnu_Open, nullptr, "Ctrl+O", nullptr, Call<&A::OpenPictureDialog>},
  // saving, scanning and printing
  {"mnu_File", "mnu_Save", TText::mnu_Save, nullptr, "Ctrl+S", nullptr, Call<&A::SavePictureDialog>},
  {"mnu_File", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_File", "mnu_SelectScanner", TText::mnu_SelectScanner, nullptr, "", nullptr, Call<&A::SelectScanner>},
  {"mnu_File", "mnu_Acquire", TText::mnu_Acquire, nullptr, "", nullptr, Call<&A::Acquire>},
  {"mnu_File", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_File", "mnu_PrinterSetup", TText::mnu_PrinterSetup, nullptr, "", nullptr, Call<&A::PrinterSetup>},
  {"mnu_File", "mnu_PrintPreview", TText::mnu_PrintPreview, nullptr, "", nullptr, Call<&A::PrintPreview>},
  {"mnu_File", "mnu_Print", TText::mnu_Print, nullptr, "", nullptr, Call<&A::Print>},
  {"mnu_File", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_File", "mnu_Exit", TText::mnu_Exit, nullptr, "Ctrl+X", nullptr, Call<&A::ExitProgram>},
  {nullptr, "mnu_View", TText::mnu_View, nullptr, "", nullptr, nullptr},
  {"mnu_View", "mnu_NavPanels", TText::mnu_NavPanels, nullptr, "Ctrl+F1", kSelfChecking, nullptr},
  {"mnu_View", "mnu_FavPanel", TText::mnu_FavPanel, nullptr, "Ctrl+F2", kSelfChecking, Call<&A::ApplyFavPanel>},
  {"mnu_View", "mnu_UseViewer", TText::mnu_UseViewer, nullptr, "Ctrl+F3", kSelfChecking, Call<&A::ToggleViewer>},
  {"mnu_View", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_View", "mnu_TurnList", TText::mnu_TurnList, nullptr, "Shift+F1", kMode, Call<&A::TurnList>},
  {"mnu_View", "mnu_TurnThumb", TText::mnu_TurnThumb, nullptr, "Shift+F2", kMode, Call<&A::TurnThumb>},
  // window layout schemes; the screen sizes keep their captions in every language
  {"mnu_View", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_View", "mnu_Layout", TText::mnu_Layout, nullptr, "", nullptr, nullptr},
  {"mnu_Layout", "mnu_LeftLayout", TText::mnu_LeftLayout, nullptr, "", nullptr, nullptr},
  {"mnu_LeftLayout", "N640x4802", kFixedText, "640x480", "Ctrl+Shift+F1", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Left, ls640x480)); }},
  {"mnu_LeftLayout", "N800x6002", kFixedText, "800x600", "Ctrl+Shift+F2", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Left, ls800x600)); }},
  {"mnu_LeftLayout", "N1024x7682", kFixedText, "1024x768", "Ctrl+Shift+F3", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Left, ls1024x768)); }},
  {"mnu_LeftLayout", "N1280x9602", kFixedText, "1280x960", "Ctrl+Shift+F4", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Left, ls1280x960)); }},
  {"mnu_LeftLayout", "N1280x10242", kFixedText, "1280x1024", "Ctrl+Shift+F5", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Left, ls1280x1024)); }},
  {"mnu_LeftLayout", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_LeftLayout", "mnu_AutoLayoutLeft", TText::mnu_AutoLayoutLeft, nullptr, "Ctrl+Shift+F6", nullptr,
   Call<&A::ApplyAutoLayoutLeft>},
  {"mnu_Layout", "mnu_RightLayout", TText::mnu_RightLayout, nullptr, "", nullptr, nullptr},
  {"mnu_RightLayout", "N640x4801", kFixedText, "640x480", "Ctrl+Shift+F7", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Right, ls640x480)); }},
  {"mnu_RightLayout", "N800x6001", kFixedText, "800x600", "Ctrl+Shift+F8", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Right, ls800x600)); }},
  {"mnu_RightLayout", "N1024x7681", kFixedText, "1024x768", "Ctrl+Shift+F9", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Right, ls1024x768)); }},
  {"mnu_RightLayout", "N1280x9601", kFixedText, "1280x960", "Ctrl+Shift+F10", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Right, ls1280x960)); }},
  {"mnu_RightLayout", "N1280x10241", kFixedText, "1280x1024", "Ctrl+Shift+F11", nullptr,
   [](A& a) { a.ApplyLayoutScheme(FixedLayoutScheme(TLayoutSide::Right, ls1280x1024)); }},
  {"mnu_RightLayout", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_RightLayout", "mnu_AutoLayoutRight", TText::mnu_AutoLayoutRight, nullptr, "Ctrl+Shift+F12", nullptr,
   Call<&A::ApplyAutoLayoutRight>},
  {nullptr, "mnu_Service", TText::mnu_Service, nullptr, "", nullptr, nullptr},
  {"mnu_Service", "mnu_GoTo", TText::mnu_GoTo, nullptr, "Ctrl+G", nullptr, Call<&A::GoToAddress>},
  {"mnu_Service", "mnu_AddFavourite", TText::mnu_AddFavourite, nullptr, "Ctrl+A", nullptr,
   Call<&A::AddFavourite>},
  {"mnu_Service", "mnu_DeleteFavourite", TText::mnu_DeleteFavourite, nullptr, "Shift+Del",
   nullptr, Call<&A::DeleteFavourite>},
  {"mnu_Service", "mnu_DeleteAllFavourites", TText::mnu_DeleteAllFavourites, nullptr, "Ctrl+Del",
   nullptr, Call<&A::ClearFavourites>},
  {"mnu_Service", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  // slide-show
  {"mnu_Service", "mnu_SlideShow", TText::mnu_SlideShow, nullptr, "F4", nullptr, Call<&A::ToggleSlideShow>},
  {"mnu_Service", "mnu_CenterImage", TText::mnu_CenterImage, nullptr, "F9", kSelfChecking,
   Call<&A::ApplyCenterImage>},
  {"mnu_Service", "mnu_AutoZoom", TText::mnu_AutoZoom, nullptr, "F10", kSelfChecking, Call<&A::ApplyAutoFit>},
  {"mnu_Service", "mnu_FullScreen", TText::mnu_FullScreen, nullptr, "F11", nullptr, Call<&A::ToggleFullScreen>},
  {"mnu_Service", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_Service", "mnu_Tools", TText::mnu_Tools, nullptr, "Ctrl+I", nullptr, Call<&A::ShowTools>},
  {"mnu_Service", "mnu_Convert", TText::mnu_Convert, nullptr, "Ctrl+K", nullptr, Call<&A::ShowConverter>},
  {"mnu_Service", "mnu_Preferences", TText::mnu_Preferences, nullptr, "Ctrl+P", nullptr, Call<&A::ShowPreferences>},
  // effects on the viewer's picture
  {nullptr, "mnu_Effects", TText::mnu_Effects, nullptr, "", nullptr, nullptr},
  {"mnu_Effects", "mnu_Undo", TText::mnu_Undo, nullptr, "Ctrl+Z", nullptr, Call<&A::UndoStep>},
  {"mnu_Effects", "mnu_Redo", TText::mnu_Redo, nullptr, "Ctrl+Y", nullptr, Call<&A::RedoStep>},
  {"mnu_Effects", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_Effects", "mnu_FlipHorizontal", TText::mnu_FlipHorizontal, nullptr, "", nullptr,
   Call<&A::EffectFlipHorizontal>},
  {"mnu_Effects", "mnu_FlipVertical", TText::mnu_FlipVertical, nullptr, "", nullptr,
   Call<&A::EffectFlipVertical>},
  {"mnu_Effects", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_Effects", "mnu_RemoveRedEyes", TText::mnu_RemoveRedEyes, nullptr, "", nullptr,
   Call<&A::RemoveRedEyes>},
  {"mnu_Effects", "mnu_ConvertToGray", TText::mnu_ConvertToGray, nullptr, "", nullptr, Call<&A::EffectGray>},
  {"mnu_Effects", "mnu_Negative", TText::mnu_Negative, nullptr, "", nullptr, Call<&A::EffectNegative>},
  {"mnu_Effects", "mnu_Equalize", TText::mnu_Equalize, nullptr, "", nullptr, Call<&A::EffectEqualize>},
  {"mnu_Effects", "mnu_Edge", TText::mnu_Edge, nullptr, "", nullptr, Call<&A::EffectEdge>},
  {"mnu_Effects", "mnu_Emboss", TText::mnu_Emboss, nullptr, "", nullptr, Call<&A::EffectEmboss>},
  {"mnu_Effects", "mnu_Blur", TText::mnu_Blur, nullptr, "", nullptr, Call<&A::EffectBlur>},
  {"mnu_Effects", "mnu_HighPass", TText::mnu_HighPass, nullptr, "", nullptr, nullptr},
  {"mnu_HighPass", "mnu_HPLevel1", TText::mnu_HPLevel1, nullptr, "", nullptr, Call<&A::EffectHighPass1>},
  {"mnu_HighPass", "mnu_HPLevel2", TText::mnu_HPLevel2, nullptr, "", nullptr, Call<&A::EffectHighPass2>},
  {"mnu_HighPass", "mnu_HPLevel3", TText::mnu_HPLevel3, nullptr, "", nullptr, Call<&A::EffectHighPass3>},
  {"mnu_Effects", "mnu_LowPass", TText::mnu_LowPass, nullptr, "", nullptr, nullptr},
  {"mnu_LowPass", "mnu_LPLevel1", TText::mnu_LPLevel1, nullptr, "", nullptr, Call<&A::EffectLowPass1>},
  {"mnu_LowPass", "mnu_LPLevel2", TText::mnu_LPLevel2, nullptr, "", nullptr, Call<&A::EffectLowPass2>},
  {"mnu_Effects", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  // pages of the adjustment dialog
  {"mnu_Effects", "mnu_Contrast", TText::mnu_Contrast, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoContrast); }},
  {"mnu_Effects", "mnu_HSV", kFixedText, "HSV...", "", nullptr,
   [](A& a) { a.ShowAdjustment(aoHsv); }},
  {"mnu_Effects", "mnu_HSL", kFixedText, "HSL...", "", nullptr,
   [](A& a) { a.ShowAdjustment(aoHsl); }},
  {"mnu_Effects", "mnu_RGB", kFixedText, "RGB...", "", nullptr,
   [](A& a) { a.ShowAdjustment(aoRgb); }},
  {"mnu_Effects", "mnu_peEqualize", TText::mnu_peEqualize, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoEqualize); }},
  {"mnu_Effects", "mnu_FFT", TText::mnu_FFT, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoFft); }},
  {"mnu_Effects", "mnu_Gamma", TText::mnu_Gamma, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoGamma); }},
  {"mnu_Effects", "mnu_Sharpen", TText::mnu_Sharpen, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoSharpen); }},
  {"mnu_Effects", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_Effects", "mnu_UserFilter", TText::mnu_UserFilter, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoUserFilter); }},
  {"mnu_Effects", "mnu_BumpMap", TText::mnu_BumpMap, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoBumpMap); }},
  {"mnu_Effects", "mnu_Lens", TText::mnu_Lens, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoLens); }},
  {"mnu_Effects", "mnu_Wave", TText::mnu_Wave, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoWave); }},
  {"mnu_Effects", "mnu_Morph", TText::mnu_Morph, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoMorph); }},
  {"mnu_Effects", "mnu_Rotate", TText::mnu_Rotate, nullptr, "", nullptr,
   [](A& a) { a.ShowAdjustment(aoRotate); }},
  // interface languages: the three items read the same in every language
  {nullptr, "mnu_Language", TText::mnu_Language, nullptr, "", nullptr, nullptr},
  {"mnu_Language", "mnu_Russian", TText::mnu_Russian, nullptr, "", nullptr, Call<&A::SelectRussian>},
  {"mnu_Language", "mnu_English", TText::mnu_English, nullptr, "", nullptr, Call<&A::SelectEnglish>},
  {"mnu_Language", "mnu_Bulgarian", TText::mnu_Bulgarian, nullptr, "", nullptr, Call<&A::SelectBulgarian>},
  {nullptr, "mnu_Help", TText::mnu_Help, nullptr, "", nullptr, nullptr},
  {"mnu_Help", "mnu_Help_Help", TText::mnu_Help_Help, nullptr, "F1", nullptr,
   Call<&A::ShowHelp>},
  {"mnu_Help", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  // No product site exists to open: these three stay hidden (BuildMenus).
  {"mnu_Help", "mnu_Home", TText::mnu_Home, nullptr, "", nullptr, nullptr},
  {"mnu_Help", "mnu_FAQ", kFixedText, "FAQ", "", nullptr, nullptr},
  {"mnu_Help", "mnu_Feedback", TText::mnu_Feedback, nullptr, "", nullptr, nullptr},
  {"mnu_Help", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"mnu_Help", "mnu_About", TText::mnu_About, nullptr, "", nullptr, Call<&A::ShowAbout>},
  // the address bar's popup; its captions are not translated
  {"PopupMenu2", "N2", kFixedText, "Перейти", "Ctrl+G", nullptr, Call<&A::GoToComboText>},
  {"PopupMenu2", kSeparator, kFixedText, nullptr, "", nullptr, nullptr},
  {"PopupMenu2", "N4", kFixedText, "Удалить выбранный путь", "", nullptr, Call<&A::DeleteFavourite>},
};
// clang-format on

// The window's own caption is the setting BrowserCaption, never translated.
const TCaptionRow kBrowserCaptions[] = {
  {"fmMainForm", kRunTimeText},
};

}  // namespace

std::span<const TCaptionRow> BrowserCaptions() { return kBrowserCaptions; }

// Builds in a fixed order: BuildMenus needs the popup menu made by BuildComponents, and
// BuildShellList needs the list, its model and the menu table.
TfmMainForm::TfmMainForm(TApplication& app)
    : app_(app), store_(app.UserHive, app.Settings, *this), table_(this, app) {
  setObjectName("fmMainForm");
  setWindowTitle(kApplicationTitle);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(324, 763);
  BuildComponents();
  BuildMenus();
  BuildShellList();
  // The tree starts at the folder the program was started in.
  const QString start = QDir::currentPath();
  selectedPath_ = start;
  const QModelIndex index = treeModel_->IndexOf(start);
  // The flag keeps ShellTree1Change from running, so at this point only the tree and the list get
  // the folder; the address bar and the thumbnails are left alone.
  ignoreTreeChange_ = true;
  shellTree1_->setCurrentIndex(index);
  ignoreTreeChange_ = false;
  listModel_->SetFolder(start);
}

TfmMainForm::~TfmMainForm() = default;

// Creates the widgets, models and connections. Parents own the widgets, so the raw pointers kept
// in members need no deleting.
void TfmMainForm::BuildComponents() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  panel4_ = new QWidget(central);
  panel4_->setObjectName("Panel4");
  panel4_->setFixedHeight(23);
  auto* p4 = new QVBoxLayout(panel4_);
  p4->setContentsMargins(0, 0, 0, 0);
  cbFavorites_ = new QComboBox(panel4_);
  cbFavorites_->setObjectName("cbFavorites");
  cbFavorites_->setEditable(true);
  // Typed text must not turn into an entry by itself: the entries are the favourites that
  // Favorites() hands out for saving.
  cbFavorites_->setInsertPolicy(QComboBox::NoInsert);
  cbFavorites_->setToolTip(Utf8("Адресная строка"));
  cbFavorites_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The line edit is a widget of its own with its own context menu, so the policy is set on both
  // it and the combo box.
  cbFavorites_->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
  p4->addWidget(cbFavorites_);
  layout->addWidget(panel4_);

  popupMenu2_ = new QMenu(this);
  popupMenu2_->setObjectName("PopupMenu2");
  // The position is relative to the widget that was clicked. sender() tells whether that was the
  // combo box or its line edit, which lets one handler serve both.
  auto showPopup = [this](const QPoint& pos) {
    popupMenu2_->popup(qobject_cast<QWidget*>(sender())->mapToGlobal(pos));
  };
  connect(cbFavorites_, &QWidget::customContextMenuRequested, this, showPopup);
  connect(cbFavorites_->lineEdit(), &QWidget::customContextMenuRequested, this, showPopup);
  // activated comes only from the user's choice, so filling the box in SetFavorites opens no
  // folder.
  connect(cbFavorites_, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { app_.Run([this, index] { cbFavoritesSelect(index); }, this); });
  // Both get the filter, because Enter may arrive at the box or at its line edit.
  cbFavorites_->installEventFilter(this);
  cbFavorites_->lineEdit()->installEventFilter(this);

  splitter_ = new QSplitter(Qt::Vertical, central);
  splitter_->setObjectName("RzSizePanel1Splitter");
  splitter_->setHandleWidth(7);
  // Neither the tree nor the list can be dragged down to nothing.
  splitter_->setChildrenCollapsible(false);
  rzSizePanel1_ = new QWidget(splitter_);
  rzSizePanel1_->setObjectName("RzSizePanel1");
  auto* treeLayout = new QVBoxLayout(rzSizePanel1_);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  // Our own model: QFileSystemModel re-reads every folder it ever listed, on the
  // interface thread's behalf, which keeps a core busy beside a busy folder.
  treeModel_ = new TFolderTreeModel(this);
  shellTree1_ = new QTreeView(rzSizePanel1_);
  shellTree1_->setObjectName("ShellTree1");
  shellTree1_->setModel(treeModel_);
  shellTree1_->header()->hide();
  treeLayout->addWidget(shellTree1_);
  // The model is told which folders stand open in the view, and the next connection tells it when
  // they close.
  connect(shellTree1_, &QTreeView::expanded, this, [this](const QModelIndex& index) { treeModel_->SetShownOpen(index, true); });
  connect(shellTree1_, &QTreeView::collapsed, this, [this](const QModelIndex& index) { treeModel_->SetShownOpen(index, false); });
  // The folders fill in the background: keep the selected folder in sight.
  connect(treeModel_, &TFolderTreeModel::FolderListed, this,
          [this] { shellTree1_->scrollTo(shellTree1_->currentIndex(), QAbstractItemView::PositionAtCenter); });
  // Connected after setModel, because setModel gives the view a new selection model and a
  // connection to the former one would be lost.
  connect(shellTree1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Moves made by the program and the loss of the current entry are not choices of a
            // folder.
            if (ignoreTreeChange_ || !current.isValid()) return;
            ShellTree1Change(treeModel_->FilePath(current));
          });

  panel3_ = new QWidget(splitter_);
  panel3_->setObjectName("Panel3");
  auto* p3 = new QVBoxLayout(panel3_);
  p3->setContentsMargins(0, 0, 0, 0);
  listModel_ = new TShellListModel(this);
  listModel_->SetFilter(ShellListFilterText());
  shellList1_ = new QListView(panel3_);
  shellList1_->setObjectName("ShellList1");
  shellList1_->setModel(listModel_);
  shellList1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  shellList1_->setDragEnabled(true);
  // Lets the view measure one item for all, which keeps long folders quick to lay out.
  shellList1_->setUniformItemSizes(true);
  p3->addWidget(shellList1_);
  // Only the user's selections come here: the program moves the selection silently.
  connect(shellList1_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // While rows change on disk the selection may shift by itself, and an emptied selection has no
    // file to show.
    if (!changingRows_ && ListSelectedIndex() >= 0) app_.Run([this] { ShellList1Change(); }, this);
  });
  // A refresh of the same folder (files added or removed on disk) keeps the selected file
  // selected, without showing it again.
  connect(listModel_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // The name is remembered only while the model's folder is the one recorded at the last reset;
    // otherwise a file that merely has the same name in another folder would be selected.
    const int row = ListSelectedIndex();
    keptName_ = row >= 0 && keptFolder_ == listModel_->Folder() ? listModel_->Name(row) : QString();
  });
  connect(listModel_, &QAbstractItemModel::modelReset, this, [this] {
    const int row = keptName_.isEmpty() ? -1 : listModel_->RowOf(keptName_);
    keptFolder_ = listModel_->Folder();
    // Row -1 does nothing here, so a file that is gone, or a new folder, leaves the list without a
    // selection from this handler.
    SetListSelectedIndex(row);
  });
  // Rows removed or inserted on disk never show a picture. The selected file deleted: the
  // entry before it becomes the selection, silently, so Next goes on with the file after.
  connect(listModel_, &TShellListModel::AboutToChangeRows, this, [this] {
    changingRows_ = true;
    // Both row and name are taken before the change: the name finds the file if it moved, the row
    // tells where it stood if it is gone.
    changingRow_ = ListSelectedIndex();
    changingName_ = listModel_->Name(changingRow_);
  });
  connect(listModel_, &TShellListModel::Refreshed, this, [this] {
    // A refresh that no AboutToChangeRows announced has no remembered place to restore.
    if (!changingRows_) return;
    // Cleared before any return below, or the user's later selections would stay ignored.
    changingRows_ = false;
    // Nothing was selected before, so nothing is selected now.
    if (changingRow_ < 0) return;
    const int row = listModel_->RowOf(changingName_);
    // SetListSelectedIndex silences itself, but the clear() below relies on this blocker.
    QSignalBlocker silent(shellList1_->selectionModel());
    // With row 5 deleted and 10 entries left, row min(5, 10) - 1 = 4 is selected; if only 3 are
    // left it is row 2. When the first row was deleted there is no entry before it, and the
    // selection is cleared.
    if (row >= 0) SetListSelectedIndex(row);
    else if (changingRow_ > 0) SetListSelectedIndex(std::min(changingRow_, listModel_->Count()) - 1);
    else shellList1_->selectionModel()->clear();
    // With the signals blocked the view does not hear of the change, so the repaint is asked for
    // here.
    shellList1_->viewport()->update();
    // Must come last: it records the entry that is selected now, after the move to the neighbour.
    if (row < 0) MarkDeletedPlace(/*inList=*/true);
  });

  thumbView1_ = new TThumbnailView(panel3_);
  thumbView1_->setObjectName("ThumbView1");
  // The window starts in list mode, so the thumbnails share the panel but stay hidden.
  thumbView1_->hide();
  p3->addWidget(thumbView1_);
  connect(thumbView1_, &TThumbnailView::ThumbnailSelected, this,
          [this](int index) { app_.Run([this, index] { ThumbView1Select(index); }, this); });
  // The thumbnail view adjusts its own selection; only the place of a removed selected file has to
  // be noted here.
  connect(thumbView1_, &TThumbnailView::FolderChanged, this, [this](bool selectedRemoved) {
    if (selectedRemoved) MarkDeletedPlace(/*inList=*/false);
  });
  connect(thumbView1_, &TThumbnailView::ThumbnailDoubleClicked, this,
          [this] { app_.Run([this] { app_.Actions->ShowThumbnailFullScreen(); }, this); });

  splitter_->addWidget(rzSizePanel1_);
  splitter_->addWidget(panel3_);
  splitter_->setSizes({318, 400});
  layout->addWidget(splitter_, 1);
  setCentralWidget(central);

  timer1_.setObjectName("Timer1");
  // The timer is a member as well as a child. Members are destroyed before the QObject base
  // deletes its children, and the timer then takes itself off the parent's list, so it is not
  // deleted twice.
  timer1_.setParent(this);
  // the slide-show timer
  connect(&timer1_, &QTimer::timeout, this, [this] { app_.Run([this] { app_.Actions->SlideShowTick(); }, this); });
}

// The menu bar and the popup are registered before Build, since kMenuRows names PopupMenu2 as a
// parent without having a row that creates it.
void TfmMainForm::BuildMenus() {
  menuBar()->setObjectName("MainMenu1");
  table_.AddContainer(menuBar());
  table_.AddContainer(popupMenu2_);
  table_.Build(kMenuRows);
  for (const char* name : {"mnu_Home", "mnu_FAQ", "mnu_Feedback"}) Menu(name)->setVisible(false);
  Menu("mnu_UseViewer")->setChecked(true);
  // Agrees with the panel as built. ListMode reads this check to learn which view is in use.
  Menu("mnu_TurnList")->setChecked(true);
}

// The list's context menus hold texts outside kMenuRows, so they are translated separately.
// BuildShellList must have run before.
void TfmMainForm::ApplyLanguage(const std::string& code) {
  table_.ApplyLanguage(code);
  shellMenus_->ApplyLanguage(code);
}

// --- the list as a shell list: context menus, file keys, drops, rename in place ----------

void TfmMainForm::BuildShellList() {
  shellMenus_ = new TShellListMenus(this, app_, shellList1_, listModel_, table_);
  // Queued: the rename refreshes the model, which must not happen inside the editor's commit.
  connect(listModel_, &TShellListModel::RenameRequested, this,
          [this](const QString& path, const QString& newName) {
            app_.Run([this, path, newName] { app_.Actions->ShellRenameTo(path, newName); }, this);
          },
          Qt::QueuedConnection);
}

// Looks an action up by the name in its table row; the names used in this code must therefore
// match kMenuRows.
QAction* TfmMainForm::Menu(const char* name) const { return table_.Action(name); }

// --- creation ---------------------------------------------------------------------------

void TfmMainForm::FormCreate() {
  // Defaults are written before anything is loaded, so that a first start finds values to read.
  store_.WriteFirstStartDefaults();
  try {
    store_.LoadBrowserBounds();
    // The window is placed and shown before the other settings are read, so a failure there still
    // leaves a window on the screen to report it.
    ApplyBrowserBounds();
    store_.LoadSettings();
    ApplyBrowserSettings();
  } catch (const std::exception& e) {
    app_.ReportError(QString::fromStdString(e.what()), this);
    // After a failed load the last folder is not restored either, and the folder chosen in the
    // constructor stays.
    return;
  }
  RestoreLastFolder();
}

// Works on the bounds that LoadBrowserBounds has just put into the settings.
void TfmMainForm::ApplyBrowserBounds() {
  const TAppSettings& s = app_.Settings;
  // Stored bounds that would put the frame off every screen are moved inside.
  PlaceWindow(*this, QRect(s.BrowserLeft, s.BrowserTop, s.BrowserWidth, s.BrowserHeight));
  show();
}

// Carries loaded settings into the window, the thumbnail view and the menu checks. It needs
// app_.Actions, which is why this is not done in the constructor.
void TfmMainForm::ApplyBrowserSettings() {
  TAppSettings& s = app_.Settings;
  setWindowTitle(QString::fromStdString(s.BrowserCaption));
  TIEBitmap::SetTempFolder(DefaultTempFolder());
  // This may recreate the native window; SetStayOnTop itself keeps the bounds and shows the window
  // again.
  SetStayOnTop(s.AtTop);
  thumbView1_->SetFilter(static_cast<TResampleFilter>(s.ThumbFilter));
  thumbView1_->SetThumbSize(s.ThumbWidth, s.ThumbHeight);
  Menu("mnu_CenterImage")->setChecked(s.CenterImage);
  Menu("mnu_NavPanels")->setChecked(s.NavPanels);
  Menu("mnu_FavPanel")->setChecked(s.FavPanel);
  // The panel is shown or hidden directly, not left to the menu check set above.
  panel4_->setVisible(s.FavPanel);
  // Every start begins with the list; the view used last is not taken from the settings here.
  Menu("mnu_TurnList")->setChecked(true);
  app_.Actions->ApplySlideInterval();
  Menu("mnu_AutoZoom")->setChecked(s.AutoFit);
}

void TfmMainForm::RestoreLastFolder() {
  // A command line takes precedence over the remembered folder.
  if (!app_.CommandLine.isEmpty() || !app_.Settings.StartInLastPath) return;
  try {
    const QString last = QString::fromStdString(app_.Settings.LastPath);
    SelectPath(last);
    // SelectPath has put the cleaned path into the address bar; this brings back the text as it
    // was stored. The catch below ignores a folder that no longer exists, so the start folder
    // stays.
    cbFavorites_->setEditText(last);
  } catch (const std::exception&) {
  }
}

// Changing a window flag hides a visible window in Qt and can move it, hence the saved geometry
// and the show() afterwards.
void TfmMainForm::SetStayOnTop(bool on) {
  const QRect bounds = geometry();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  setGeometry(bounds);
  show();
}

// --- tree and list ----------------------------------------------------------------------

void TfmMainForm::SelectPath(const QString& folder) {
  // Opens a folder given as text, moving the tree along. Nothing has been changed yet when the
  // check below throws.
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.isDir()) {
    // RestoreLastFolder swallows this exception; from the address bar's list it leaves through
    // app_.Run.
    throw std::runtime_error(app_.Text(TText::Msg_FolderMissing).arg(folder).toStdString());
  }
  // Makes the path absolute and tidies it: /a/./b/../c/ becomes /a/c, the form passed on to the
  // tree and the list.
  const QString path = QDir::cleanPath(info.absoluteFilePath());
  const QModelIndex index = treeModel_->IndexOf(path);
  // A folder that the tree cannot find is still opened in the list below.
  if (index.isValid()) {
    // Moving the tree's current entry would call ShellTree1Change as well; the flag leaves that to
    // the single call at the end.
    ignoreTreeChange_ = true;
    shellTree1_->setCurrentIndex(index);
    shellTree1_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    shellTree1_->expand(index);
    ignoreTreeChange_ = false;
  }
  // Called even if the tree already stood on this folder, so choosing it again still passes it to
  // the list and fills the thumbnails.
  ShellTree1Change(path);
}

// The one step that brings the list, the address bar and the thumbnails to a folder, whether it
// was chosen in the tree or given to SelectPath.
void TfmMainForm::ShellTree1Change(const QString& path) {
  // A place noted in the former folder means nothing in the new one.
  deletedPlace_ = false;
  // Set before FillThumbnails is called, so that the window's state already names the new folder
  // by then.
  selectedPath_ = path;
  listModel_->SetFolder(path);
  cbFavorites_->setEditText(path);
  app_.Actions->FillThumbnails();
}

// Returns -1 when nothing is selected; callers test for a negative row.
int TfmMainForm::ListSelectedIndex() const {
  // With several entries selected, the current one (where the keyboard is) counts.
  const QModelIndex current = shellList1_->selectionModel()->currentIndex();
  // The current entry need not be selected: a Ctrl+click that deselects a file leaves the keyboard
  // on it.
  if (current.isValid() && shellList1_->selectionModel()->isSelected(current)) return current.row();
  const QModelIndexList rows = shellList1_->selectionModel()->selectedIndexes();
  // This is the first in the selection model's own order, which need not be the topmost row.
  return rows.isEmpty() ? -1 : rows.front().row();
}

// Selects one row for the program without showing its picture. A row out of range is ignored and
// the selection stays as it was, which lets callers pass -1.
void TfmMainForm::SetListSelectedIndex(int row) {
  if (row < 0 || row >= listModel_->Count()) return;
  const QModelIndex index = listModel_->index(row);
  {
    // Blocking the selection model keeps ShellList1Change from running. The inner scope ends the
    // silence before the view is repainted and scrolled.
    QSignalBlocker silent(shellList1_->selectionModel());
    shellList1_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
  // The list repaints a new selection on those signals: repaint it here instead.
  shellList1_->viewport()->update();
  shellList1_->scrollTo(index);
}

// The blocker keeps ThumbnailSelected from being emitted, so ThumbView1Select does not load the
// picture again.
void TfmMainForm::SetThumbSelectedIndex(int index) {
  QSignalBlocker silent(thumbView1_);
  thumbView1_->SetSelectedIndex(index);
}

// The menu check is the only record of the view in use here; code that switches views has to keep
// it right.
bool TfmMainForm::ListMode() const { return Menu("mnu_TurnList")->isChecked(); }

// Runs for the user's selections only, as SetListSelectedIndex is silent.
void TfmMainForm::ShellList1Change() {
  // The user has picked an entry, so stepping goes on from there and no longer from a deleted
  // file's place.
  deletedPlace_ = false;
  // No picture is loaded while the program closes, nor for the list while the thumbnails are in
  // use.
  if (app_.State.ClosingDown || !ListMode()) return;
  const QString path = app_.Actions->CurrentListFilePath();
  // During a slide show the picture takes the show's own path, so a click on a file does not fall
  // back to the ordinary display.
  if (app_.State.SlideShowActive) app_.Actions->ShowSlidePicture(path);
  else app_.Actions->ShowPicture(path);
}

void TfmMainForm::ThumbView1Select(int index) {
  deletedPlace_ = false;
  if (app_.State.ClosingDown) return;
  // The list gets its path from Actions; here the name is put into the shared state first and
  // shown from there.
  app_.State.CurrentFileName = thumbView1_->FileName(index);
  if (app_.State.SlideShowActive) app_.Actions->ShowSlidePicture(app_.State.CurrentFileName);
  else app_.Actions->ShowPicture(app_.State.CurrentFileName);
}

// --- the place of a deleted entry -------------------------------------------------------

QString TfmMainForm::SelectedEntry() const {
  // The two views may name entries differently, so results are comparable only within one view.
  // MarkDeletedPlace therefore stores the view beside the entry.
  if (ListMode()) return listModel_->Name(ListSelectedIndex());
  return thumbView1_->FileName(thumbView1_->SelectedIndex());
}

// Notes that the selected file was deleted and that its neighbour now holds the selection.
// Stepping forward from that neighbour reaches the file that followed the deleted one.
void TfmMainForm::MarkDeletedPlace(bool inList) {
  if (inList != ListMode()) return;  // the hidden view's selection is not the one stepped from
  deletedPlace_ = true;
  deletedPlaceInList_ = inList;
  // Read after the selection has moved; TakeDeletedPlace compares this name to see whether the
  // selection still stands there.
  deletedPlaceEntry_ = SelectedEntry();
}

// Answers once per deletion whether the selection still stands at the deleted file's place. With
// a, b, c and b deleted, a is selected and noted, and the first call returns true. If the
// selection has silently moved to c in between, the names differ and it returns false.
bool TfmMainForm::TakeDeletedPlace() {
  // Any other move of the selection since, or a switch of view, has left the place.
  const bool standing = deletedPlace_ && deletedPlaceInList_ == ListMode() && deletedPlaceEntry_ == SelectedEntry();
  // Used up even when the answer is no, so a later step cannot meet a stale place.
  deletedPlace_ = false;
  return standing;
}

void TfmMainForm::cbFavoritesSelect(int index) {
  // A combo box gives -1 when it has no entry.
  if (index < 0) return;
  SelectPath(cbFavorites_->itemText(index));
}

// --- window events ----------------------------------------------------------------------

void TfmMainForm::closeEvent(QCloseEvent* event) {
  // Quitting may close the windows once more. The second event is accepted without saving or
  // quitting again.
  if (closed_) {
    event->accept();
    return;
  }
  closed_ = true;
  // Set before saving, so that selection changes from now on load no pictures.
  app_.State.ClosingDown = true;
  // With SaveAtExit off neither the favourites nor the settings are written.
  if (app_.SaveAtExit) {
    store_.SaveFavorites();
    try {
      store_.SaveSettings();
    } catch (const std::exception& e) {
      // A failed save is reported but does not keep the window open.
      app_.ReportError(QString::fromStdString(e.what()), this);
    }
  }
  event->accept();
  // quit is a callable that may be unset; closing then ends only this window.
  if (app_.quit) app_.quit();
}

void TfmMainForm::keyPressEvent(QKeyEvent* event) {
  // Keys that a control leaves unused arrive here too; only the window's own keys, while
  // none of its controls has the focus, navigate.
  if (focusWidget() && focusWidget() != this) return;
  // The vertical arrows are left out of the window's navigation, even when no control has the
  // focus.
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) return;
  // The keypad flag is passed along because keypad keys share Qt key codes with the main keys. A
  // result of 0 means there is no matching key, and nothing happens.
  const uint16_t vk = VirtualKeyOf(event->key(), event->modifiers() & Qt::KeypadModifier);
  if (vk) app_.Run([this, vk] { app_.Actions->HandleNavigationKey(vk); }, this);
}

void TfmMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // This event comes when the window gains and when it loses activation; only the gain moves the
  // focus.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// Gives the keyboard to the visible view whenever the window becomes active, so that arrow keys
// work there without a click.
void TfmMainForm::FormActivate() {
  if (ListMode()) shellList1_->setFocus();
  else thumbView1_->setFocus();
}

// Handles Enter in the address bar. Returning true ends the event there, so a press caught at the
// line edit does not reach the combo box and start GoToAddress twice; other events pass on.
bool TfmMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      app_.Run([this] { app_.Actions->GoToAddress(); }, this);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// --- settings host ----------------------------------------------------------------------

void TfmMainForm::SetBrowserCaptionText(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

// TBounds begins with top and left, while QRect is built from left and top. geometry() leaves out
// the frame.
TBounds TfmMainForm::BrowserBounds() const {
  const QRect g = geometry();
  return {g.top(), g.left(), g.width(), g.height()};
}

// Without a viewer the result is all zeros, from an empty QRect.
TBounds TfmMainForm::ViewerBounds() const {
  // In full screen the viewer's own bounds are the ones it returns to.
  const QRect g = !app_.Form2                ? QRect()
                  : app_.State.FullScreenActive ? app_.State.SavedViewerBounds
                                                : app_.Form2->geometry();
  return {g.top(), g.left(), g.width(), g.height()};
}

// Gives zeros, too, while the tools window does not exist.
TBounds TfmMainForm::ToolsBounds() const {
  const QWidget* tools = app_.fmImOptions;
  const QRect g = tools ? tools->geometry() : QRect();
  return {g.top(), g.left(), g.width(), g.height()};
}

bool TfmMainForm::NavPanelsChecked() const { return Menu("mnu_NavPanels")->isChecked(); }
bool TfmMainForm::FavPanelChecked() const { return Menu("mnu_FavPanel")->isChecked(); }
// The preferences window may not exist when settings are saved; the check then counts as off.
bool TfmMainForm::AtTopChecked() const { return app_.fmPreferences && app_.fmPreferences->cbAtTop->isChecked(); }
bool TfmMainForm::DelayFilterChecked() const {
  return app_.fmPreferences && app_.fmPreferences->cbDelayFilter->isChecked();
}
// Without the preferences window the first entry, index 0, is reported; TransSlideShowSelected
// does the same.
int TfmMainForm::TransNormalSelected() const {
  return app_.fmPreferences ? app_.fmPreferences->cbTransNormalStyle->currentIndex() : 0;
}
int TfmMainForm::TransSlideShowSelected() const {
  return app_.fmPreferences ? app_.fmPreferences->cbTransSSStyle->currentIndex() : 0;
}

// Returns the entries in the order of the box, without text that was typed but not added.
std::vector<std::string> TfmMainForm::Favorites() const {
  std::vector<std::string> items;
  for (int i = 0; i < cbFavorites_->count(); ++i) items.push_back(cbFavorites_->itemText(i).toStdString());
  return items;
}

void TfmMainForm::SetFavorites(const std::vector<std::string>& items) {
  // clear() empties the edit field as well, and adding items may fill it with the first one. The
  // text is kept here and put back at the end, so the address bar goes on showing the same folder.
  const QString text = cbFavorites_->currentText();
  cbFavorites_->clear();
  for (const std::string& item : items) cbFavorites_->addItem(QString::fromStdString(item));
  cbFavorites_->setEditText(text);
}

}  // namespace velmora
