// The viewer window: a tool window with the toolbar, the picture view Image1 and the
// effects, wallpaper and interaction menus.
#pragma once

#include <QColor>
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/action_table.h"
#include "ui/caption_table.h"

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;

namespace velmora {

class TApplication;
class TPictureView;

// The 16 standard and 4 extended colours behind the stored colour indexes; an index
// outside 0..19 gives black.
QColor ViewerColorList(int index);
inline constexpr int kViewerColorCount = 20;
// The readable name of a colour of that list ("Black", ..., "Medium Gray"); "" outside it.
QString ViewerColorName(int index);

// The viewer's texts that are no menu item, keyed by object name.
std::span<const TCaptionRow> ViewerCaptions();

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(TApplication& app);
  ~TForm2() override;

  void FormCreate();
  void ApplyLanguage(const std::string& code);

  TPictureView* Image1() const { return image1_; }
  QWidget* CoolBar1() const { return coolBar1_; }
  QToolBar* ToolBar1() const { return toolBar1_; }
  QToolButton* Button(const char* name) const;
  QMenu* PopupMenu1() const { return popupMenu1_; }
  QMenu* PopupMenu2() const { return popupMenu2_; }
  QMenu* PopupMenu3() const { return popupMenu3_; }
  QAction* Menu(const char* name) const;  // an item of the three menus by object name
  const TActionTable& Table() const { return table_; }
  QTimer& Timer1() { return timer1_; }   // frame timer of animated GIFs
  QTimer& Timer2() { return timer2_; }   // cursor timer of full screen
  const std::vector<QIcon>& ImageList1() const { return imageList1_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();  // the three menus and the toolbar

  TApplication& app_;
  QWidget* coolBar1_ = nullptr;
  QToolBar* toolBar1_ = nullptr;
  QWidget* panel1_ = nullptr;
  TPictureView* image1_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  QMenu* popupMenu2_ = nullptr;
  QMenu* popupMenu3_ = nullptr;
  QComboBox* cbBackColor2_ = nullptr;
  QComboBox* cbGradientColor2_ = nullptr;
  QTimer timer1_;
  QTimer timer2_;
  std::vector<QIcon> imageList1_;
  TActionTable table_;
};

}  // namespace velmora
