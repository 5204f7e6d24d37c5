// The preferences dialog: a page tree on the left and five pages (general, file types,
// viewer, transitions, thumbnails), one shown at a time. Most controls write their setting
// the moment they change; "Ok" reads the rest and pushes the settings into the browser,
// the thumbnail view and the viewer. There is no cancel: closing keeps what was written.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <span>
#include <string>

#include "platform/registry.h"
#include "ui/caption_table.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;
class QVBoxLayout;

namespace velmora {

class TApplication;
class TAssociations;

// The dialog's texts in every language, keyed by object name.
std::span<const TCaptionRow> PreferencesCaptions();

class TfmPreferences : public QDialog {
  Q_OBJECT

 public:
  explicit TfmPreferences(TApplication& app);
  ~TfmPreferences() override;

  void FormCreate();       // FillPreferences
  void FillPreferences();  // the controls from the settings record
  // Ok: the settings into the windows, then closes. Throws (before closing) when a custom
  // thumbnail size is not an integer; the steps before that are done.
  void ConfirmPreferences();
  // The texts of one language ("RUS", "ENU"); other codes change nothing.
  void ApplyLanguage(const std::string& code);
  // The page of the tree node at that position in the whole tree (0 the product name).
  void SelectPage(int nodePosition);
  QGroupBox* VisiblePage() const;
  TAssociations& Associations() { return *associations_; }

  QString SlideIntervalCaption;  // prefix of gbInterval's caption
  QString InvalidIntegerMessage;

  // --- components, by their object names ---
  QTreeWidget* tvPreferences = nullptr;
  QPushButton* btOk = nullptr;
  QGroupBox *gbGeneral = nullptr, *gbFileTypes = nullptr, *gbViewer = nullptr, *gbTransition = nullptr,
            *gbThumbnails = nullptr;
  // general
  QCheckBox *cbAtTop = nullptr, *cbFileFormat = nullptr, *cbSave = nullptr, *cbLastPath = nullptr;
  QLineEdit* Edit1 = nullptr;
  QGroupBox* gbInterval = nullptr;
  QSlider* TrackBar1 = nullptr;
  // file types
  QListWidget* clbFormats = nullptr;
  QPushButton *btnSellectAll = nullptr, *btnDesellectAll = nullptr;
  QLabel* lbAttention = nullptr;
  // viewer
  QSlider* tbZFilter = nullptr;
  QCheckBox *cbDelayFilter = nullptr, *cbCenter = nullptr, *cbFit = nullptr;
  QComboBox *cbBackType = nullptr, *cbBackColor = nullptr, *cbGradientColor = nullptr;
  // Room at the bottom of the viewer page for further viewer check boxes.
  QVBoxLayout* ViewerExtras = nullptr;
  QCheckBox *cbExifRotate = nullptr, *cbColorManagement = nullptr;
  // transitions
  QCheckBox *cbTransNormal = nullptr, *cbTransSS = nullptr;
  QComboBox *cbTransNormalStyle = nullptr, *cbTransSSStyle = nullptr;
  QSlider *tbDurNormal = nullptr, *tbDurSS = nullptr;
  QLabel *lbDurNormal = nullptr, *lbDurSS = nullptr;
  // thumbnails
  QRadioButton *rbSmall = nullptr, *rbNormal = nullptr, *rbBig = nullptr, *rbCustom = nullptr;
  QLineEdit *edWidth = nullptr, *edHeight = nullptr;
  QSlider *tbWidth = nullptr, *tbHeight = nullptr, *tbThumbFilter = nullptr;
  QCheckBox* cbSoftShadow = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildGeneralPage();
  void BuildFileTypesPage();
  void BuildViewerPage();
  void BuildTransitionPage();
  void BuildThumbnailsPage();
  void Connect();
  void RebuildTree(const std::string& code);
  void FillList(QComboBox* box, const char* prefix, int count, const std::string& code, int selected);
  void UpdateIntervalCaption();
  void FitPages();
  void NameColors(const std::string& code);
  void UpdateSizeEdits();
  void SizeEditChanged(QLineEdit* edit, QSlider* bar);
  void SelectAllTypes(bool on);

  TApplication& app_;
  TRegistryHive classes_;
  std::unique_ptr<TAssociations> associations_;
};

}  // namespace velmora
