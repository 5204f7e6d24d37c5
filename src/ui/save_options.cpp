/*
 * Builds the save dialog and its options pane around one parameters record, which the caller owns
 * and the pane edits in place through a reference. The dialog works out a format from the typed
 * name or the selected filter entry and passes it to the pane, which switches page and reloads its
 * controls from the record. User changes go straight back to the record, while loading_ keeps a
 * reload from doing the same. Bits per sample and samples per pixel are one pair of fields shared
 * by the formats, so showing a page can change them. Texts are looked up by object name, so the
 * names set here must match the caption rows.
 */
#include "ui/save_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "imageio/ioparams.h"

namespace velmora {
namespace {

// Ties a file name extension to the page that edits its writer's settings; several extensions may
// lead to one page.
struct TExtensionFormat {
  // Lower case and without a dot, because SaveFormatOfName lowers only the file name before it
  // compares.
  const char* extension;
  TSaveFormat format;
};

// The names whose writer has a page; the extension selects the writer.
constexpr TExtensionFormat kExtensionFormats[] = {
    {"jpg", TSaveFormat::Jpeg}, {"jpeg", TSaveFormat::Jpeg}, {"jpe", TSaveFormat::Jpeg},
    {"tif", TSaveFormat::Tiff}, {"tiff", TSaveFormat::Tiff}, {"fax", TSaveFormat::Tiff},
    {"g3n", TSaveFormat::Tiff}, {"g3f", TSaveFormat::Tiff}, {"pcx", TSaveFormat::Pcx},
    {"png", TSaveFormat::Png},  {"bmp", TSaveFormat::Bmp},  {"dib", TSaveFormat::Bmp},
    {"rle", TSaveFormat::Bmp},  {"tga", TSaveFormat::Tga},  {"targa", TSaveFormat::Tga},
    {"vda", TSaveFormat::Tga},  {"icb", TSaveFormat::Tga},  {"vst", TSaveFormat::Tga},
    {"win", TSaveFormat::Tga},  {"pxm", TSaveFormat::Pnm},  {"ppm", TSaveFormat::Pnm},
    {"pgm", TSaveFormat::Pnm},  {"pbm", TSaveFormat::Pnm},  {"gif", TSaveFormat::Gif},
};

// clang-format off
constexpr TCaptionRow kCaptions[] = {
  {"dlgSave", TText::Save_dlgSave},
  {"btnAdvanced", TText::Save_btnAdvanced},
  {"lbNoOptions", TText::Save_lbNoOptions},
  {"lbJpegQuality", TText::Save_lbJpegQuality},
  {"lbJpegSmoothing", TText::Save_lbJpegSmoothing},
  {"cbJpegProgressive", TText::Save_cbJpegProgressive},
  {"cbJpegOptimalHuffman", TText::Save_cbJpegOptimalHuffman},
  {"lbTiffCompression", TText::Save_lbTiffCompression},
  // TiffCompression 0 .. 8, in the order of its values; the coding names stay as they are
  {"cbTiffCompression.0", TText::Save_TiffUncompressed},
  {"cbTiffCompression.1", TText::Save_TiffHuffman},
  {"cbTiffCompression.2", TText::Save_TiffGroup3},
  {"cbTiffCompression.3", TText::Save_TiffGroup3_2D},
  {"cbTiffCompression.4", TText::Save_TiffGroup4},
  {"cbTiffCompression.5", kFixedText, "LZW"},
  {"cbTiffCompression.6", kFixedText, "Jpeg v.5"},
  {"cbTiffCompression.7", kFixedText, "Jpeg"},
  {"cbTiffCompression.8", kFixedText, "PackBits RLE"},
  {"lbPngCompression", TText::Save_lbPngCompression},
  {"lbPngFilter", TText::Save_lbPngFilter},
  // PngFilter 0 .. 2
  {"cbPngFilter.0", TText::Save_PngFilterNone},
  {"cbPngFilter.1", kFixedText, "Sub"},
  {"cbPngFilter.2", kFixedText, "Paeth"},
  {"cbPngInterlaced", TText::Save_cbPngInterlaced},
  {"cbBmpRle", TText::Save_cbBmpRle},
  {"cbPcxRle", TText::Save_cbPcxRle},
  {"cbTgaRle", TText::Save_cbTgaRle},
  {"cbGifTransparent", TText::Save_cbGifTransparent},
  {"lbGifTransparentColor", TText::Save_lbGifTransparentColor},
  {"lbColours", TText::Save_lbColours},
};
// clang-format on
constexpr int kTiffCompressionCount = 9;
// As with the TIFF count, this must agree with the numbered rows above: entry i takes its text
// from row "cbPngFilter.i", and i is also the value stored in the record.
constexpr int kPngFilterCount = 3;

// The numbers are bits per sample and samples per pixel. Their product is the depth of a pixel: 4
// x 1 gives 16 colours, 8 x 3 gives 24 bits.
constexpr TColourChoice kBilevel{TText::Save_Bilevel, 1, 1};
constexpr TColourChoice k16Colours{TText::Save_16Colours, 4, 1};
constexpr TColourChoice k256Colours{TText::Save_256Colours, 8, 1};
constexpr TColourChoice kTrueColour{TText::Save_TrueColour, 8, 3};

// The text of a row for `code`; "" gives the design text.
QString TextOf(const QString& name, const std::string& code) {
  // The bytes need a variable of their own, since the lookups take a bare pointer into them.
  const QByteArray key = name.toUtf8();
  return code.empty() ? DesignCaptionFor(kCaptions, key.constData()) : CaptionFor(kCaptions, key.constData(), code);
}

// Two digits for each part, red first: r = 255, g = 0, b = 16 gives "#FF0010", the seven
// characters that the validator of the GIF colour field accepts.
QString HexOf(TIEBgr c) { return QString::asprintf("#%02X%02X%02X", c.r, c.g, c.b); }

}  // namespace

TSaveFormat SaveFormatOfName(const QString& fileName) {
  // Only the part after the last dot counts, so "scan.old.TIF" gives "tif". A name without a dot
  // gives an empty suffix, which matches no row and ends as None.
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  for (const TExtensionFormat& e : kExtensionFormats)
    if (suffix == e.extension) return e.format;
  return TSaveFormat::None;
}

// The order matters beyond display: ApplyLanguage pairs captions with list entries by position,
// and LoadControls falls back to the last entry when nothing fits the record.
std::vector<TColourChoice> ColourChoices(TSaveFormat format) {
  switch (format) {
    case TSaveFormat::Tiff:
    case TSaveFormat::Png: return {kBilevel, k256Colours, {TText::Save_65536Grays, 16, 1}, kTrueColour};
    case TSaveFormat::Bmp:
    case TSaveFormat::Pcx:
    case TSaveFormat::Tga: return {kBilevel, k16Colours, k256Colours, kTrueColour};
    case TSaveFormat::Pnm: return {kBilevel, {TText::Save_256Grays, 8, 1}, kTrueColour};
    case TSaveFormat::Gif: return {{TText::Save_TwoColours, 1, 1}, k16Colours, k256Colours};
    // JPEG ends here too; its page has no colour list, so showing it leaves the depth in the
    // record alone.
    default: return {};
  }
}

// --- the pane --------------------------------------------------------------------------

TSaveOptionsPane::TSaveOptionsPane(TIOParamsVals& params, QWidget* parent) : QWidget(parent), params_(params) {
  setObjectName("SaveOptions");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);
  // The label stands in for a page when the format has none. It is not entered in pageOf_, so
  // ShowFormat and ApplyLanguage name it separately.
  nothing_ = new QLabel(pages_);
  nothing_->setObjectName("lbNoOptions");
  pages_->addWidget(nothing_);
  // Registers a finished page under its format. ShowFormat searches pageOf_ and ApplyLanguage
  // walks it, so a page put only into the stack would be neither shown nor translated.
  auto add = [this](TSaveFormat f, const char* name, QWidget* page) {
    page->setObjectName(name);
    pages_->addWidget(page);
    pageOf_.push_back({f, page});
  };
  add(TSaveFormat::Jpeg, "pageJpeg", BuildJpeg());
  add(TSaveFormat::Tiff, "pageTiff", BuildTiff());
  add(TSaveFormat::Png, "pagePng", BuildPng());
  add(TSaveFormat::Bmp, "pageBmp", BuildRle("cbBmpRle"));
  add(TSaveFormat::Pcx, "pagePcx", BuildRle("cbPcxRle"));
  add(TSaveFormat::Tga, "pageTga", BuildRle("cbTgaRle"));
  add(TSaveFormat::Gif, "pageGif", BuildGif());
  {
    auto* page = new QWidget(pages_);
    // The layout has to be on the page before AddColours, which fetches it from there to add its
    // row.
    new QFormLayout(page);
    AddColours(page, "cbPnmColours");
    add(TSaveFormat::Pnm, "pagePnm", page);
  }
  // BuildRle returns just the page, so its check boxes are fetched by the names passed above; a
  // changed name would leave a null pointer for the connections below.
  bmpRle_ = findChild<QCheckBox*>("cbBmpRle");
  pcxRle_ = findChild<QCheckBox*>("cbPcxRle");
  tgaRle_ = findChild<QCheckBox*>("cbTgaRle");
  // The record holds a number here, not a flag. Loading shows any value other than 0 as checked,
  // and a toggle stores 1 or 0.
  connect(bmpRle_, &QCheckBox::toggled, this, [this](bool on) { if (!loading_) params_.BmpCompression = on ? 1 : 0; });
  connect(pcxRle_, &QCheckBox::toggled, this, [this](bool on) { if (!loading_) params_.PcxCompression = on ? 1 : 0; });
  connect(tgaRle_, &QCheckBox::toggled, this, [this](bool on) { if (!loading_) params_.TgaCompressed = on; });
  // The lists grow with the longest entry of the language, and the layout never squeezes them.
  for (QComboBox* box : findChildren<QComboBox*>()) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  }
  // The list entries were added with empty texts and get their first captions here. Both calls
  // reach into controls of several pages, so they must follow the building of all pages.
  ApplyLanguage("");
  ShowFormat(TSaveFormat::None);
}

std::span<const TCaptionRow> TSaveOptionsPane::CaptionRows() { return kCaptions; }

// The label starts without text; its object name is the key by which a caption row finds it.
QLabel* TSaveOptionsPane::AddLabel(QWidget* page, const char* name) {
  auto* label = new QLabel(page);
  label->setObjectName(name);
  return label;
}

void TSaveOptionsPane::ApplyLanguage(const std::string& code) {
  // An unknown code is turned away before any text is touched, so the pane cannot end up in a mix
  // of languages.
  if (!code.empty() && !KnownLanguage(code)) return;
  ApplyCaptions(nothing_, kCaptions, code);
  // Page by page: every page with colours has its own "lbColours".
  for (auto& [f, page] : pageOf_) ApplyCaptions(page, kCaptions, code);
  // List entries have no object name of their own, so the key is the list's name and the position:
  // entry 2 of the filter list looks up "cbPngFilter.2" and becomes "Paeth".
  for (QComboBox* box : {tiffCompression_, pngFilter_})
    for (int i = 0; i < box->count(); ++i) box->setItemText(i, TextOf(box->objectName() + '.' + QString::number(i), code));
  // These captions come from the same ColourChoices that filled the list, matched by position.
  // With an empty code they are taken from the Russian table.
  for (auto& [f, box] : coloursOf_) {
    const std::vector<TColourChoice> choices = ColourChoices(f);
    for (int i = 0; i < box->count() && i < int(choices.size()); ++i)
      box->setItemText(i, code.empty() ? Tr(choices[size_t(i)].caption, TLanguage::Russian) : Tr(choices[size_t(i)].caption, code));
  }
}

QWidget* TSaveOptionsPane::BuildJpeg() {
  auto* page = new QWidget(pages_);
  auto* form = new QFormLayout(page);
  jpegQuality_ = new QSpinBox(page);
  jpegQuality_->setObjectName("sbJpegQuality");
  // A new spin box holds 0, so this range moves it to 1 and emits a change. The handler is
  // connected further down, which keeps that step out of the record.
  jpegQuality_->setRange(1, 100);
  form->addRow(AddLabel(page, "lbJpegQuality"), jpegQuality_);
  jpegSmoothing_ = new QSpinBox(page);
  jpegSmoothing_->setObjectName("sbJpegSmoothing");
  jpegSmoothing_->setRange(0, 100);
  form->addRow(AddLabel(page, "lbJpegSmoothing"), jpegSmoothing_);
  jpegProgressive_ = new QCheckBox(page);
  jpegProgressive_->setObjectName("cbJpegProgressive");
  form->addRow(jpegProgressive_);
  jpegOptimal_ = new QCheckBox(page);
  jpegOptimal_->setObjectName("cbJpegOptimalHuffman");
  form->addRow(jpegOptimal_);
  connect(jpegQuality_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { if (!loading_) params_.JpegQuality = v; });
  connect(jpegSmoothing_, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { if (!loading_) params_.JpegSmoothing = v; });
  connect(jpegProgressive_, &QCheckBox::toggled, this, [this](bool on) { if (!loading_) params_.JpegProgressive = on; });
  connect(jpegOptimal_, &QCheckBox::toggled, this, [this](bool on) { if (!loading_) params_.JpegOptimalHuffman = on; });
  return page;
}

QWidget* TSaveOptionsPane::BuildTiff() {
  auto* page = new QWidget(pages_);
  auto* form = new QFormLayout(page);
  tiffCompression_ = new QComboBox(page);
  tiffCompression_->setObjectName("cbTiffCompression");
  // The entry's data is the value for TiffCompression, and LoadControls selects by position, so
  // the two must stay equal.
  for (int i = 0; i < kTiffCompressionCount; ++i) tiffCompression_->addItem(QString(), i);
  form->addRow(AddLabel(page, "lbTiffCompression"), tiffCompression_);
  // Connected after the entries are in: adding the first one selects it, which would otherwise
  // store 0. Index -1 means no selection and is ignored.
  connect(tiffCompression_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
    if (!loading_ && i >= 0) params_.TiffCompression = uint8_t(tiffCompression_->itemData(i).toInt());
  });
  AddColours(page, "cbTiffColours");
  return page;
}

QWidget* TSaveOptionsPane::BuildPng() {
  auto* page = new QWidget(pages_);
  auto* form = new QFormLayout(page);
  pngCompression_ = new QSpinBox(page);
  pngCompression_->setObjectName("sbPngCompression");
  pngCompression_->setRange(0, 9);
  form->addRow(AddLabel(page, "lbPngCompression"), pngCompression_);
  pngFilter_ = new QComboBox(page);
  pngFilter_->setObjectName("cbPngFilter");
  for (int i = 0; i < kPngFilterCount; ++i) pngFilter_->addItem(QString(), i);
  form->addRow(AddLabel(page, "lbPngFilter"), pngFilter_);
  pngInterlaced_ = new QCheckBox(page);
  pngInterlaced_->setObjectName("cbPngInterlaced");
  form->addRow(pngInterlaced_);
  connect(pngCompression_, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { if (!loading_) params_.PngCompression = v; });
  // The position in the list is itself the value stored, so the entries cannot be reordered
  // without changing what PngFilter means.
  connect(pngFilter_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int i) { if (!loading_ && i >= 0) params_.PngFilter = uint8_t(i); });
  connect(pngInterlaced_, &QCheckBox::toggled, this, [this](bool on) { if (!loading_) params_.PngInterlaced = on; });
  AddColours(page, "cbPngColours");
  return page;
}

// Serves the formats whose page is one check box and a colour list. The constructor connects the
// box, because each format writes a different field.
QWidget* TSaveOptionsPane::BuildRle(const char* name) {
  auto* page = new QWidget(pages_);
  auto* form = new QFormLayout(page);
  auto* box = new QCheckBox(page);
  box->setObjectName(name);
  form->addRow(box);
  // "cbBmpRle" becomes "cbBmpColours"; the "Bmp" left inside the name tells AddColours which
  // format's choices to load.
  QString colours = QString(name).replace("Rle", "Colours");
  AddColours(page, colours.toLatin1().constData());
  return page;
}

QWidget* TSaveOptionsPane::BuildGif() {
  auto* page = new QWidget(pages_);
  auto* form = new QFormLayout(page);
  gifTransparent_ = new QCheckBox(page);
  gifTransparent_->setObjectName("cbGifTransparent");
  form->addRow(gifTransparent_);
  gifColour_ = new QLineEdit(page);
  gifColour_->setObjectName("edGifTransparentColor");
  // Typing may pass through unfinished values such as "#12F", but only "#" with six hex digits
  // counts as acceptable input.
  gifColour_->setValidator(new QRegularExpressionValidator(QRegularExpression("#[0-9A-Fa-f]{6}"), gifColour_));
  form->addRow(AddLabel(page, "lbGifTransparentColor"), gifColour_);
  connect(gifTransparent_, &QCheckBox::toggled, this, [this](bool on) { if (!loading_) params_.GifTransparent = on; });
  connect(gifColour_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // While the text is incomplete, the record keeps the last complete colour.
    if (loading_ || !gifColour_->hasAcceptableInput()) return;
    // Without the "#", "#FF8000" reads as 0xFF8000. The shifts and the casts to eight bits then
    // split it into 0xFF, 0x80 and 0x00.
    const uint32_t rgb = text.mid(1).toUInt(nullptr, 16);
    params_.GifTransparentColor = MakeBgr(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
  });
  AddColours(page, "cbGifColours");
  return page;
}

// Adds a labelled colour list to a page, reading the format from the list's name: "cbPngColours"
// contains "Png". A name with no known key would give an empty list.
QComboBox* TSaveOptionsPane::AddColours(QWidget* page, const char* name) {
  TSaveFormat format = TSaveFormat::None;
  const QString n(name);
  static const std::pair<const char*, TSaveFormat> kNames[] = {
      {"Tiff", TSaveFormat::Tiff}, {"Png", TSaveFormat::Png}, {"Bmp", TSaveFormat::Bmp}, {"Pcx", TSaveFormat::Pcx},
      {"Tga", TSaveFormat::Tga},   {"Pnm", TSaveFormat::Pnm}, {"Gif", TSaveFormat::Gif}};
  for (const auto& [key, f] : kNames)
    if (n.contains(key)) format = f;
  auto* box = new QComboBox(page);
  box->setObjectName(name);
  // The pair travels with the entry, so StoreColours can write the record without knowing the
  // format.
  for (const TColourChoice& c : ColourChoices(format)) box->addItem(QString(), QList<QVariant>{c.bitsPerSample, c.samplesPerPixel});
  // The cast is unchecked: the page must already have a form layout.
  static_cast<QFormLayout*>(page->layout())->addRow(AddLabel(page, "lbColours"), box);
  // Connected after filling, since adding the first entry selects it and would store that entry's
  // depth.
  connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, box] { StoreColours(box); });
  coloursOf_.push_back({format, box});
  return box;
}

void TSaveOptionsPane::StoreColours(QComboBox* box) {
  // A signal raised by LoadControls must not write back, and an empty or unselected list has no
  // pair to read.
  if (loading_ || box->currentIndex() < 0) return;
  const QList<QVariant> v = box->currentData().toList();
  params_.BitsPerSample = v[0].toInt();
  params_.SamplesPerPixel = v[1].toInt();
}

void TSaveOptionsPane::ShowFormat(TSaveFormat format) {
  // Set before LoadControls, which uses it to decide whose colour list is written to the record.
  format_ = format;
  QWidget* page = nothing_;
  for (auto& [f, p] : pageOf_)
    if (f == format) page = p;
  pages_->setCurrentWidget(page);
  LoadControls();
}

// Fills the controls of every page, not just the visible one, so a later change of page starts
// from the same record.
void TSaveOptionsPane::LoadControls() {
  // The setters below emit their change signals at once, inside the call. The handlers see this
  // flag and leave the record as it is.
  loading_ = true;
  jpegQuality_->setValue(params_.JpegQuality);
  jpegSmoothing_->setValue(params_.JpegSmoothing);
  jpegProgressive_->setChecked(params_.JpegProgressive);
  jpegOptimal_->setChecked(params_.JpegOptimalHuffman);
  // A value beyond the list selects the last entry: 12 with nine entries gives index 8.
  tiffCompression_->setCurrentIndex(std::min<int>(params_.TiffCompression, tiffCompression_->count() - 1));
  pngCompression_->setValue(params_.PngCompression);
  pngFilter_->setCurrentIndex(std::min<int>(params_.PngFilter, pngFilter_->count() - 1));
  pngInterlaced_->setChecked(params_.PngInterlaced);
  bmpRle_->setChecked(params_.BmpCompression != 0);
  pcxRle_->setChecked(params_.PcxCompression != 0);
  tgaRle_->setChecked(params_.TgaCompressed);
  gifTransparent_->setChecked(params_.GifTransparent);
  gifColour_->setText(HexOf(params_.GifTransparentColor));
  for (auto& [f, box] : coloursOf_) {
    // match is the entry equal to the record in both numbers; bits is the last entry seen with the
    // same samples per pixel. For GIF a record of 16 and 1 has no exact match, and bits ends on
    // the 8-bit entry.
    int match = -1, bits = -1;
    for (int i = 0; i < box->count(); ++i) {
      const QList<QVariant> v = box->itemData(i).toList();
      // The exact choice, else the nearest the format has for that many samples.
      if (v[0].toInt() == params_.BitsPerSample && v[1].toInt() == params_.SamplesPerPixel) match = i;
      else if (match < 0 && v[1].toInt() == params_.SamplesPerPixel) bits = i;
    }
    // With neither found, the last entry is taken: true colour (8 and 3) opened on the GIF page
    // selects 256 colours.
    box->setCurrentIndex(match >= 0 ? match : bits >= 0 ? bits : box->count() - 1);
  }
  // Must be cleared before the loop below, because StoreColours returns at once while it is set.
  // That loop makes the fallback stick: a record of 8 and 3 shown on the GIF page becomes 8 and 1,
  // and PNG shown next starts at 256 colours.
  loading_ = false;
  // What the page shows is what will be written.
  for (auto& [f, box] : coloursOf_)
    if (f == format_) StoreColours(box);
}

// --- the dialog ------------------------------------------------------------------------

TSavePictureDialog::TSavePictureDialog(QWidget* parent, const QString& filter, int filterIndex, const QImage& preview,
                                       TIOParamsVals& params)
    : QDialog(parent) {
  setObjectName("dlgSave");
  const QStringList parts = filter.split('|');
  // Steps through description and pattern pairs; a last description without patterns is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    // Qt reads the patterns from the brackets, separated by spaces: "JPEG|*.jpg;*.jpeg" becomes
    // "JPEG (*.jpg *.jpeg)".
    entries_ << parts[i].trimmed() + " (" + patterns.replace(';', ' ') + ")";
    // Keeps the bare first extension, here "jpg", at the same position as its entry, so
    // FilterIndex can address both lists.
    entryExtensions_ << parts[i + 1].section(';', 0, 0).remove("*.");
  }

  files_ = new QFileDialog(this, Qt::Widget);
  files_->setObjectName("dlgSaveFiles");
  // As a plain widget the file dialog sits inside this one instead of opening its own window.
  files_->setWindowFlags(Qt::Widget);
  // A native dialog could not be embedded in the layout, nor would it have the name field looked
  // up below.
  files_->setOption(QFileDialog::DontUseNativeDialog);
  // Overwriting is asked about once the name is final (an extension may still be added).
  files_->setOption(QFileDialog::DontConfirmOverwrite);
  files_->setAcceptMode(QFileDialog::AcceptSave);
  files_->setFileMode(QFileDialog::AnyFile);
  files_->setNameFilters(entries_);
  if (filterIndex >= 0 && filterIndex < entries_.size()) files_->selectNameFilter(entries_[filterIndex]);

  preview_ = new QLabel(this);
  preview_->setObjectName("imgPreview");
  preview_->setFixedSize(180, 180);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameShape(QFrame::StyledPanel);
  // The picture is fitted into 172 x 172, leaving room for the frame, and keeps its proportions:
  // 344 x 172 becomes 172 x 86.
  if (!preview.isNull())
    preview_->setPixmap(QPixmap::fromImage(preview.scaled(preview_->size() - QSize(8, 8), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation)));
  advanced_ = new QPushButton(this);
  advanced_->setObjectName("btnAdvanced");
  advanced_->setCheckable(true);
  // The pane keeps a reference to the record, so the record must outlive this dialog.
  options_ = new TSaveOptionsPane(params, this);
  options_->setVisible(false);
  connect(advanced_, &QPushButton::toggled, this, [this](bool on) {
    // Measured before the pane appears, to learn how much width the pane takes from the file list.
    const int filesWidth = files_->width();
    options_->setVisible(on);
    // Hiding the pane leaves the dialog at its width, and before the dialog is shown there is no
    // real geometry to correct.
    if (!on || !isVisible()) return;
    // The dialog grows by what the pane takes, so the file list keeps its width.
    layout()->activate();
    // If the list shrank from 500 to 380, the dialog grows by 120; a list that did not shrink adds
    // nothing.
    resize(width() + std::max(0, filesWidth - files_->width()), height());
  });

  auto* side = new QVBoxLayout;
  side->addWidget(preview_);
  side->addWidget(advanced_);
  side->addWidget(options_);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(files_, 1);
  layout->addLayout(side);

  connect(files_, &QFileDialog::accepted, this, &QDialog::accept);
  connect(files_, &QFileDialog::rejected, this, &QDialog::reject);
  connect(files_, &QFileDialog::filterSelected, this, [this] { FollowFormat(); });
  // The field is an inner child of Qt's own dialog, found by its object name, so its absence is
  // allowed for; the filter entry then decides the format alone.
  if (auto* name = files_->findChild<QLineEdit*>("fileNameEdit"))
    connect(name, &QLineEdit::textChanged, this, [this] { FollowFormat(); });
  ApplyLanguage("");
  // The filter entry was selected before the signals were connected, so the first format has to be
  // picked up by hand.
  FollowFormat();
}

void TSavePictureDialog::ApplyLanguage(const std::string& code) {
  if (!code.empty() && !KnownLanguage(code)) return;
  setWindowTitle(TextOf("dlgSave", code));
  advanced_->setText(TextOf("btnAdvanced", code));
  options_->ApplyLanguage(code);
}

QString TSavePictureDialog::FileName() const {
  const QStringList chosen = files_->selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

// Gives -1 when the selected text is not in entries_, which must hold exactly the strings given to
// the file dialog.
int TSavePictureDialog::FilterIndex() const { return int(entries_.indexOf(files_->selectedNameFilter())); }

void TSavePictureDialog::FollowFormat() {
  TSaveFormat format = TSaveFormat::None;
  if (auto* name = files_->findChild<QLineEdit*>("fileNameEdit")) format = SaveFormatOfName(name->text());
  const int entry = FilterIndex();
  // A name with no known extension falls back to the filter entry; the "x." turns its bare
  // extension into a file name. So "photo" under a JPEG entry shows the JPEG page, while
  // "photo.png" shows PNG.
  if (format == TSaveFormat::None && entry >= 0) format = SaveFormatOfName("x." + entryExtensions_[entry]);
  // This runs at every keystroke; the test avoids reloading the controls while the format stays
  // the same.
  if (format != options_->Format()) options_->ShowFormat(format);
}

}  // namespace velmora
