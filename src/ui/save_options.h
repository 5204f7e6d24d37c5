// The picture save dialog: a file dialog with the save filter, a preview of the picture
// and the "advanced" pane that edits a parameters record for the chosen format.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>
#include <span>
#include <string>
#include <vector>

#include "ui/caption_table.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace velmora {

class TIOParamsVals;

// The formats the options pane has a page for.
enum class TSaveFormat { None, Jpeg, Tiff, Pcx, Png, Bmp, Tga, Pnm, Gif };

// By the name's extension (the writer it selects); None for other names.
TSaveFormat SaveFormatOfName(const QString& fileName);

// One choice of bits per sample and samples per pixel a format's writer offers.
struct TColourChoice {
  TText caption;
  int bitsPerSample;
  int samplesPerPixel;
};
// The choices of a format, in the order shown; empty where it has none.
std::vector<TColourChoice> ColourChoices(TSaveFormat format);

// The pane: one page per format. Every control writes its field as soon as it changes.
class TSaveOptionsPane : public QWidget {
  Q_OBJECT

 public:
  explicit TSaveOptionsPane(TIOParamsVals& params, QWidget* parent = nullptr);

  // Shows the page of `format`, its controls loaded from the record.
  void ShowFormat(TSaveFormat format);
  TSaveFormat Format() const { return format_; }
  // Sets every text from the string tables: "ENU", "RUS" or "BUL"; "" the design texts;
  // any other code changes nothing.
  void ApplyLanguage(const std::string& code);
  // The rows of the pane's and the dialog's texts by object name ("lbColours" on every
  // page that has one; "cbPngFilter.2" an entry of a list). The colour lists take their
  // entries from ColourChoices.
  static std::span<const TCaptionRow> CaptionRows();

 private:
  QWidget* BuildJpeg();
  QWidget* BuildTiff();
  QWidget* BuildPng();
  QWidget* BuildRle(const char* name);
  QWidget* BuildGif();
  QComboBox* AddColours(QWidget* page, const char* name);
  QLabel* AddLabel(QWidget* page, const char* name);
  void LoadControls();
  void StoreColours(QComboBox* box);

  TIOParamsVals& params_;
  TSaveFormat format_ = TSaveFormat::None;
  bool loading_ = false;
  QStackedWidget* pages_ = nullptr;
  QLabel* nothing_ = nullptr;
  QSpinBox* jpegQuality_ = nullptr;
  QSpinBox* jpegSmoothing_ = nullptr;
  QCheckBox* jpegProgressive_ = nullptr;
  QCheckBox* jpegOptimal_ = nullptr;
  QComboBox* tiffCompression_ = nullptr;
  QSpinBox* pngCompression_ = nullptr;
  QComboBox* pngFilter_ = nullptr;
  QCheckBox* pngInterlaced_ = nullptr;
  QCheckBox* bmpRle_ = nullptr;
  QCheckBox* pcxRle_ = nullptr;
  QCheckBox* tgaRle_ = nullptr;
  QCheckBox* gifTransparent_ = nullptr;
  QLineEdit* gifColour_ = nullptr;
  std::vector<std::pair<TSaveFormat, QWidget*>> pageOf_;
  std::vector<std::pair<TSaveFormat, QComboBox*>> coloursOf_;
};

class TSavePictureDialog : public QDialog {
  Q_OBJECT

 public:
  // `filter`: "description|patterns" pairs; `filterIndex` from 0.
  TSavePictureDialog(QWidget* parent, const QString& filter, int filterIndex, const QImage& preview,
                     TIOParamsVals& params);

  // The dialog's own texts and its options pane's (the file dialog's speak Qt's
  // translations); as TSaveOptionsPane::ApplyLanguage.
  void ApplyLanguage(const std::string& code);

  QFileDialog* FileDialog() const { return files_; }
  TSaveOptionsPane* Options() const { return options_; }
  QPushButton* AdvancedButton() const { return advanced_; }
  QLabel* Preview() const { return preview_; }
  QString FileName() const;
  int FilterIndex() const;

 private:
  void FollowFormat();  // the pane follows the typed name, else the selected entry

  QFileDialog* files_ = nullptr;
  TSaveOptionsPane* options_ = nullptr;
  QPushButton* advanced_ = nullptr;
  QLabel* preview_ = nullptr;
  QStringList entries_;
  QStringList entryExtensions_;
};

}  // namespace velmora
