// The adjustment dialog, the save dialog with its options pane, the scanner choice and the
// progress window in the three languages: every text is its table entry, nothing is cut
// off, and a dialog opened after a language switch speaks the new language.
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include "imageio/ioparams.h"
#include "language_walk.h"
#include "text_fit.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/scan_dialogs.h"
#include "proc/adjust.h"
#include "ui/UEffects.h"
#include "ui/save_options.h"
#include "viewer_fixture.h"

namespace velmora::test {
namespace {

// For tests that need each language just once. kSwitches ends where it began, so its last pass
// also shows English replacing the texts of another language.
const std::string kCodes[] = {"ENU", "RUS", "BUL"};
// English first, then a switch to each other language on the same window, and back.
const std::string kSwitches[] = {"ENU", "RUS", "BUL", "ENU"};

// No text of the window is cut: its labels, buttons and group boxes (text_fit.h), and the
// entries of its lists and combo boxes, each at least as wide as its text in its font.
void ExpectTextsFit(const TWindowTexts& w, const std::string& code) {
  QWidget* window = w.window;
  // Layouts settle only once the window is shown and its events have run; widths read earlier
  // would mean nothing. The window stays open, and closing it is left to the caller.
  window->show();
  QCoreApplication::processEvents();
  const std::string where = code + ": " + window->objectName().toStdString();
  ExpectNothingClipped(window, where);
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // Widgets hidden inside the window are passed over, so a page is measured only while it is the
    // current one. Callers therefore switch page by page and call this again each time.
    if (!widget->isVisibleTo(window) || InQtOwn(w, widget)) continue;
    const QFontMetrics fm(widget->font());
    const std::string name = where + "/" + widget->objectName().toStdString();
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
      // initFrom() supplies the box's rectangle and state, and the style then tells how much of it
      // is left for text beside the frame and the arrow.
      QStyleOptionComboBox option;
      option.initFrom(box);
      const int room = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
      // Each entry is measured, not just the current one, since a long entry would be cut as soon
      // as it was chosen.
      for (int i = 0; i < box->count(); ++i)
        EXPECT_GE(room, fm.horizontalAdvance(box->itemText(i))) << name << "." << i << " \"" << box->itemText(i).toStdString() << '"';
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
      // The spacing counts on both sides: with a spacing of 2, a text 100 pixels wide needs a
      // viewport of at least 104.
      for (int i = 0; i < list->count(); ++i)
        EXPECT_GE(list->viewport()->width(), fm.horizontalAdvance(list->item(i)->text()) + 2 * list->spacing())
            << name << "." << i << " \"" << list->item(i)->text().toStdString() << '"';
    }
  }
}

// 60 x 40 with every pixel different, so that each page's preview has something to change.
void MakeGradient(TIEBitmap& b) {
  // Pixel x takes bytes 3x to 3x+2 of its row. The first byte gives x and the second y, so no two
  // pixels are alike. Nothing wraps in a byte: the largest values are 59*4 = 236 and 39*6 = 234,
  // and the third runs from 200 down to 200-59-39 = 102.
  b.Allocate(60, 40, ie24Bgr);
  for (int y = 0; y < 40; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < 60; ++x) row[3 * x] = uint8_t(x * 4), row[3 * x + 1] = uint8_t(y * 6), row[3 * x + 2] = uint8_t(200 - x - y);
  }
}

// Keeps the event loop running while it waits, so that a finished preview can be delivered. It
// gives false after 60 s, which callers turn into a failed assertion.
bool WaitForPreview(TfmEffects& dialog) { return QTest::qWaitFor([&] { return !dialog.PreviewPending(); }, 60000); }

class LanguageAdjustTest : public ::testing::Test {
 protected:
  // Widgets cannot be made before the application object exists, and the tests make theirs first
  // thing.
  void SetUp() override { EnsureQtApp(); }
};

// --- the adjustment dialog ----------------------------------------------------------------

TEST_F(LanguageAdjustTest, TheAdjustmentDialogShowsEachLanguageOnEveryPageAndNothingIsCut) {
  TfmEffects dialog;
  TIEBitmap picture;
  MakeGradient(picture);
  dialog.Prepare(picture, nullptr, aoContrast);
  const TWindowTexts texts{&dialog, {TfmEffects::CaptionRows()}, {}};
  // The same dialog goes through all four passes, so a text that a switch forgets still shows the
  // language before and fails the comparison.
  for (const std::string& code : kSwitches) {
    SCOPED_TRACE(code);
    dialog.ApplyLanguage(code);
    ExpectWindowTexts(texts, code);
    ExpectEveryListEntry(texts, code);
    auto* pages = dialog.findChild<QListWidget*>("lstPages");
    // Must stop the test on a mismatch, because the loop below uses the list's rows as indexes
    // into AdjustPages().
    ASSERT_EQ(pages->count(), int(AdjustPages().size()));
    for (int i = 0; i < pages->count(); ++i) {
      const TIEAdjustOp op = AdjustPages()[size_t(i)].Op;
      EXPECT_EQ(pages->item(i)->text(), AdjustPageTitle(op, code)) << AdjustPages()[size_t(i)].Name;
      // Brings the page's controls into view; ExpectTextsFit() leaves hidden ones out.
      dialog.SetPage(op);
      ExpectTextsFit(texts, code);
    }
  }
  // picture is declared after dialog and so destroyed before it. Waiting here means that no
  // preview is still pending at that point.
  ASSERT_TRUE(WaitForPreview(dialog));
  dialog.close();
}

TEST_F(LanguageAdjustTest, PageTitlesAreTheMenuItemsWordingOrTheDialogsOwn) {
  const struct {
    TIEAdjustOp page;
    const char* code;
    const char* title;  // nullptr: no title
  } cases[] = {
      {aoContrast, "ENU", "Contrast and Brightness"},   // the menu item's entry, without "..."
      {aoUserFilter, "ENU", "User Filter"},             // and without its mnemonic
      {aoFft, "RUS", "Преобразования Фурье"},
      {aoRotate, "RUS", "Поворот"},
      {aoMorph, "RUS", "Морфологический фильтр"},       // "Морфинг..." is no morphology
      {aoHsv, "ENU", "Hue, saturation, value"},         // the menu item is "HSV..." in every language
      {aoRgb, "BUL", "Червено, зелено, синьо"},
      {aoHsl, "BUL", "Тон, наситеност, светлота"},
      {aoMorph, "", "Морфологический фильтр"},          // the design text
      {aoGamma, "enu", nullptr},                        // no language
  };
  for (const auto& c : cases) {
    // An empty code and an unknown one differ: "" gives the design text, while "enu" gives no
    // title at all, as codes are matched with their case.
    const QString title = AdjustPageTitle(c.page, c.code);
    // isNull() and not isEmpty(): a title that is there but empty would not pass for a missing
    // one.
    if (!c.title) EXPECT_TRUE(title.isNull()) << AdjustPage(c.page).Name << " " << c.code;
    else EXPECT_EQ(title, QString::fromUtf8(c.title)) << AdjustPage(c.page).Name << " " << c.code;
  }
  // A single & marks the mnemonic and goes, while && stands for one real ampersand and becomes &.
  // Closing dots go whether written as three characters or as the one ellipsis character. "Save &&
  // Quit..." thus becomes "Save & Quit", and a plain "Lens" stays as it is.
  const struct {
    const char* caption;
    const char* title;
  } menus[] = {
      {"Us&er Filter...", "User Filter"}, {"Save && Quit...", "Save & Quit"}, {"Gamma\u2026", "Gamma"},
      {"&Open", "Open"},                  {"Lens", "Lens"},
  };
  for (const auto& m : menus) EXPECT_EQ(MenuCaptionAsTitle(QString::fromUtf8(m.caption)), QString::fromUtf8(m.title)) << m.caption;
}

TEST_F(LanguageAdjustTest, EveryParameterHasALabelRowAndEveryChoiceTheRowOfItsWord) {
  const std::span<const TCaptionRow> rows = TfmEffects::CaptionRows();
  // Null for a name without a row. The test needs that answer as much as a hit, to show that no
  // row follows the last choice.
  auto row = [&](const std::string& name) -> const TCaptionRow* {
    for (const TCaptionRow& r : rows)
      if (name == r.name) return &r;
    return nullptr;
  };
  for (const TIEAdjustPage& page : AdjustPages()) {
    for (size_t i = 0; i < page.Params.size(); ++i) {
      const TIEAdjustParam& p = page.Params[i];
      // Parameters 0 to 24 of this page are skipped; those from 25 on need a label row like the
      // parameters of other pages.
      if (page.Op == aoUserFilter && i < 25) continue;  // the kernel's weights share one heading
      EXPECT_NE(row(std::string("lbl_") + p.Name), nullptr) << page.Name << "/" << p.Name;
      // The English entry of each choice is its word ("Low-pass" for "lowpass"), in the
      // order of the parameter's values, and there is no row beyond the last.
      for (size_t k = 0; k <= p.Choices.size() && !p.Choices.empty(); ++k) {
        // With three choices k runs from 0 to 3: the rows ending in .0, .1 and .2 must exist and
        // .3 must not. A parameter without choices never gets here, as the loop's second condition
        // fails at once.
        const TCaptionRow* choice = row(std::string("cmb_") + p.Name + "." + std::to_string(k));
        if (k == p.Choices.size()) {
          EXPECT_EQ(choice, nullptr) << page.Name << "/" << p.Name << " has a row for a value it does not take";
          continue;
        }
        ASSERT_NE(choice, nullptr) << page.Name << "/" << p.Name << "." << k;
        QString word = Tr(choice->text, TLanguage::English).toLower();
        // Only hyphens are dropped. A space in the English entry would have to be in the
        // parameter's word as well.
        word.remove('-');
        EXPECT_EQ(word, QString(p.Choices[k])) << page.Name << "/" << p.Name << "." << k;
      }
    }
  }
}

TEST_F(LanguageAdjustTest, BeforeALanguageTheDesignTextsShowAndAnUnknownCodeChangesNothing) {
  TfmEffects dialog;
  const TWindowTexts texts{&dialog, {TfmEffects::CaptionRows()}, {}};
  auto* cancel = dialog.CancelButton();
  auto* contrast = dialog.findChild<QLabel*>("lbl_contrast");
  auto* operation = dialog.findChild<QComboBox*>("cmb_operation");
  ASSERT_NE(contrast, nullptr);
  ASSERT_NE(operation, nullptr);
  // The steps run in order on one dialog, and each row tells what shows after its step. "enu"
  // following "BUL" therefore leaves Bulgarian, and "RUS " with its trailing blank leaves English.
  // The empty code is no unknown one: it brings the design texts back.
  const struct {
    const char* apply;  // nullptr: nothing applied yet
    const char* cancel;
    const char* contrast;
    const char* open;
  } steps[] = {
      {nullptr, "Отмена", "Контрастность", "Размыкание"},  // designed in Russian
      {"enu", "Отмена", "Контрастность", "Размыкание"},
      {"BUL", "Отказ", "Контраст", "Отваряне"},
      {"enu", "Отказ", "Контраст", "Отваряне"},
      {"ENU", "Cancel", "Contrast", "Open"},
      {"RUS ", "Cancel", "Contrast", "Open"},
      {"", "Отмена", "Контрастность", "Размыкание"},  // the design texts again
  };
  for (const auto& s : steps) {
    if (s.apply) dialog.ApplyLanguage(s.apply);
    const std::string label = s.apply ? std::string("after \"") + s.apply + '"' : "new";
    EXPECT_EQ(cancel->text(), QString::fromUtf8(s.cancel)) << label;
    EXPECT_EQ(contrast->text(), QString::fromUtf8(s.contrast)) << label;
    EXPECT_EQ(operation->itemText(2), QString::fromUtf8(s.open)) << label;
  }
  // A language's texts leave the values alone: the list still gives the index.
  dialog.ApplyLanguage("BUL");
  dialog.SetPage(aoMorph);
  // Values are addressed by their place on the current page, so the page has to be set first.
  dialog.SetValue(0, mpClose);
  dialog.ApplyLanguage("RUS");
  // Refilling the list's texts could easily reset its selection, so both the list's index and the
  // dialog's value are compared after the switch.
  EXPECT_EQ(operation->currentIndex(), int(mpClose));
  EXPECT_EQ(dialog.Values().at(0), double(mpClose));
}

TEST_F(LanguageAdjustTest, WithoutTheFftLibraryThePageSaysSoInEachLanguage) {
  // Set before the dialog is made, because the page is built as available or not at that time. The
  // name is shared beyond this dialog, hence the change back at the end.
  SetFftLibrary("libvelmora-no-such-fftw.so.3");
  {
    TfmEffects dialog;
    TIEBitmap picture;
    MakeGradient(picture);
    dialog.Prepare(picture, nullptr, aoFft);
    const TWindowTexts texts{&dialog, {TfmEffects::CaptionRows()}, {}};
    auto* message = dialog.findChild<QLabel*>("lblUnavailable");
    ASSERT_NE(message, nullptr);
    for (const std::string& code : kCodes) {
      dialog.ApplyLanguage(code);
      // The library's name goes into the translated sentence, so the expected text is put together
      // in the same way for each language.
      const QString expected = Tr(TText::Adjust_FftUnavailable, code).arg("libvelmora-no-such-fftw.so.3");
      EXPECT_EQ(message->text(), expected) << code;
      EXPECT_EQ(dialog.StatusLabel()->text(), expected) << code;
      ExpectWindowTexts(texts, code);
      ExpectTextsFit(texts, code);
    }
    // The dialog opens on the page that cannot work, so there must be nothing to accept.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(WaitForPreview(dialog));
    dialog.close();
  }
  SetFftLibrary("libfftw3.so.3");
}

TEST_F(LanguageAdjustTest, APreviewThatFailsSaysSoInTheLanguageAndAgainAfterASwitch) {
  std::string why;
  // Without the library on this machine the page would be built as unavailable, and no preview
  // could fail later on.
  if (!FftAvailable(&why)) GTEST_SKIP() << why;  // the page must be built as available
  TfmEffects dialog;
  TIEBitmap picture;
  MakeGradient(picture);
  dialog.ApplyLanguage("BUL");
  dialog.Prepare(picture, nullptr, aoGamma);
  ASSERT_TRUE(WaitForPreview(dialog));
  // The status starts out empty, so the message found below must come from the failed preview.
  EXPECT_TRUE(dialog.StatusLabel()->text().isEmpty());
  // The library goes away after the dialog was built: the preview of the FFT page fails.
  SetFftLibrary("libvelmora-no-such-fftw.so.3");
  dialog.SetPage(aoFft);
  ASSERT_TRUE(WaitForPreview(dialog));
  std::string reason;
  // Called only for the reason it writes. That part is not translated: the Bulgarian and the
  // Russian message are expected to carry the same reason.
  FftAvailable(&reason);
  const QString bulgarian = Tr(TText::Adjust_PreviewFailed, "BUL").arg(QString::fromStdString(reason));
  EXPECT_EQ(dialog.StatusLabel()->text(), bulgarian);
  // No preview is waited for after this switch: the message already on show has to be reworded by
  // the switch itself.
  dialog.ApplyLanguage("RUS");
  EXPECT_EQ(dialog.StatusLabel()->text(), Tr(TText::Adjust_PreviewFailed, "RUS").arg(QString::fromStdString(reason)));
  SetFftLibrary("libfftw3.so.3");
  // A preview that works clears the failure.
  dialog.SetValue(1, 40);
  ASSERT_TRUE(WaitForPreview(dialog));
  EXPECT_TRUE(dialog.StatusLabel()->text().isEmpty());
}

// --- the save dialog and its options pane -------------------------------------------------

// The colour lists take their entries from ColourChoices, the others from the rows.
QString SaveListEntry(const TWindowTexts& w, const QString& list, int index, const std::string& code) {
  // These lists hold only the colours their format offers, so the entry at an index has to be
  // looked up in the choices of that format. A list not named here falls through to the caption
  // rows at the end.
  const std::pair<const char*, TSaveFormat> colourLists[] = {
      {"cbTiffColours", TSaveFormat::Tiff}, {"cbPngColours", TSaveFormat::Png}, {"cbBmpColours", TSaveFormat::Bmp},
      {"cbPcxColours", TSaveFormat::Pcx},   {"cbTgaColours", TSaveFormat::Tga}, {"cbPnmColours", TSaveFormat::Pnm},
      {"cbGifColours", TSaveFormat::Gif}};
  for (const auto& [name, format] : colourLists) {
    if (list != name) continue;
    const std::vector<TColourChoice> choices = ColourChoices(format);
    // An index past the last choice gives a null string and not an entry, so asking for one too
    // many does no harm.
    return index < int(choices.size()) ? Tr(choices[size_t(index)].caption, code) : QString();
  }
  return ListEntryFromRows(w, list, index, code);
}

TEST_F(LanguageAdjustTest, TheSaveDialogAndEveryPageOfItsOptionsShowEachLanguageAndNothingIsCut) {
  TIOParamsVals params;
  QImage preview(20, 10, QImage::Format_RGB32);
  preview.fill(Qt::red);
  TSavePictureDialog dialog(nullptr, "PaintBrush (PCX)|*.pcx|Portable Network Graphics (PNG)|*.png", 0, preview, params);
  // Opens the options pane, whose widgets would otherwise be hidden and left unmeasured.
  dialog.AdvancedButton()->click();
  const TWindowTexts texts{&dialog, {TSaveOptionsPane::CaptionRows()}, {}, {}, {dialog.FileDialog()}};
  // The general check knows only caption rows; this hands it the lookup that covers the colour
  // lists too.
  auto entries = [&](const QString& list, int index, const std::string& code) { return SaveListEntry(texts, list, index, code); };
  // The name Qt gives the input line of its own file dialog. The platform's native dialog has no
  // such child, so the assertion below also shows that Qt's is in use.
  auto* name = dialog.FileDialog()->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  auto* stack = dialog.Options()->findChild<QStackedWidget*>();
  for (const std::string& code : kSwitches) {
    SCOPED_TRACE(code);
    dialog.ApplyLanguage(code);
    EXPECT_EQ(dialog.windowTitle(), Tr(TText::Save_dlgSave, code));
    ExpectWindowTexts(texts, code);
    ExpectEveryListEntry(texts, code, entries);
    // every page of the pane
    for (const char* typed : {"a.jpg", "a.tif", "a.png", "a.bmp", "a.pcx", "a.tga", "a.pgm", "a.gif"}) {
      // The ending of the typed name picks the pane's page, even for formats that the dialog's
      // filter does not offer: only PCX and PNG are listed there. "a.pgm" stands for the PNM page.
      name->setText(typed);
      ExpectTextsFit(texts, code);
    }
    // and the note of a format without options
    dialog.Options()->ShowFormat(TSaveFormat::None);
    EXPECT_EQ(stack->currentWidget()->objectName(), "lbNoOptions");
    ExpectTextsFit(texts, code);
  }
  dialog.close();
}

TEST_F(LanguageAdjustTest, TheOptionsPaneWidensTheDialogInsteadOfSqueezingTheFileList) {
  TIOParamsVals params;
  TSavePictureDialog dialog(nullptr, "PaintBrush (PCX)|*.pcx|Portable PixMap (PGM)|*.pgm", 0, QImage(), params);
  dialog.ApplyLanguage("BUL");  // the longest colour entries
  dialog.show();
  QCoreApplication::processEvents();
  // Taken with the pane still closed and the layout settled; the widths after the click are
  // compared with these.
  const int files = dialog.FileDialog()->width(), whole = dialog.width();
  dialog.AdvancedButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.Options()->isVisible());
  // The file list may stay as wide as it was, but the dialog as a whole must grow, since the room
  // for the pane has to come from somewhere.
  EXPECT_GE(dialog.FileDialog()->width(), files);
  EXPECT_GT(dialog.width(), whole);
  dialog.close();
}

TEST_F(LanguageAdjustTest, TheOptionsKeepTheirValuesAcrossASwitch) {
  TIOParamsVals params;
  TSaveOptionsPane pane(params);
  pane.ApplyLanguage("RUS");
  pane.ShowFormat(TSaveFormat::Tiff);
  auto* compression = pane.findChild<QComboBox*>("cbTiffCompression");
  auto* colours = pane.findChild<QComboBox*>("cbTiffColours");
  // Entry 4 is the Group 4 coding and colour entry 0 is bilevel. The two go together, as Group 4
  // codes bilevel pictures only.
  compression->setCurrentIndex(4);
  colours->setCurrentIndex(0);
  pane.ApplyLanguage("BUL");
  EXPECT_EQ(compression->currentIndex(), 4);
  EXPECT_EQ(compression->currentText(), Tr(TText::Save_TiffGroup4, "BUL"));
  EXPECT_EQ(colours->currentText(), Tr(TText::Save_Bilevel, "BUL"));
  // The pane writes to the caller's parameters as its lists change, so the values are there
  // without any call to store them: coding 4, and one bit per sample for bilevel.
  EXPECT_EQ(params.TiffCompression, 4);
  EXPECT_EQ(params.BitsPerSample, 1);
  // The coding names stay as they are.
  EXPECT_EQ(compression->itemText(5), "LZW");
  pane.ApplyLanguage("ENU");
  EXPECT_EQ(compression->itemText(0), "Uncompressed");
}

// --- the scanner choice and the progress window -------------------------------------------

TEST_F(LanguageAdjustTest, TheScannerChoiceShowsEachLanguageAndAnswersByValueNotByText) {
  // The two devices differ in their name alone. Maker, model and type are the same, so an answer
  // worked out from those could not tell them apart.
  const std::vector<TScanDevice> devices = {{"test:0", "Noname", "frontend-tester", "virtual device"},
                                            {"test:1", "Noname", "frontend-tester", "virtual device"}};
  TSelectSourceDialog dialog(nullptr, devices, {"test:1", "Gray", 16, 300});
  const TWindowTexts texts{&dialog, {TSelectSourceDialog::CaptionRows()}, {}};
  auto* resolution = dialog.findChild<QSpinBox*>("sbScanResolution");
  for (const std::string& code : kCodes) {
    SCOPED_TRACE(code);
    dialog.ApplyLanguage(code);
    ExpectWindowTexts(texts, code);
    ExpectEveryListEntry(texts, code);
    // A spin box shows this text in place of its lowest value. It is a property of the box and not
    // a label or a list entry, so it gets a check of its own.
    EXPECT_EQ(resolution->specialValueText(), Tr(TText::Scan_ScannerResolution, code));
    ExpectTextsFit(texts, code);
  }
  // Read after the switches with nothing chosen by hand: the device, mode and depth given to the
  // constructor must have outlived the change of texts.
  const std::optional<TScanSettings> chosen = dialog.Chosen();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->device, "test:1");
  EXPECT_EQ(chosen->mode, "Gray");
  EXPECT_EQ(chosen->depth, 16);
  // The third entry reads differently in each language, yet the answer must be the fixed word
  // "Lineart". The depth follows the mode, from 16 down to 1.
  dialog.findChild<QComboBox*>("cbScanMode")->setCurrentIndex(2);
  EXPECT_EQ(dialog.Chosen()->mode, "Lineart");
  EXPECT_EQ(dialog.Chosen()->depth, 1);
  dialog.close();
}

TEST_F(LanguageAdjustTest, TheProgressWindowsCancelButtonSpeaksTheLanguageAskedWhenItOpens) {
  QWidget parent;
  parent.setObjectName("parent");
  parent.resize(400, 300);
  parent.show();
  QtDialogs dialogs;
  // Each case opens a new window, so an unknown code has no earlier language to keep: "enu" gives
  // the Russian design text here even though the case before it was Bulgarian.
  const struct {
    const char* code;
    const char* cancel;
  } cases[] = {{"ENU", "Cancel"}, {"RUS", "Отмена"}, {"BUL", "Отказ"}, {"enu", "Отмена"}, {"", "Отмена"}};
  for (const auto& c : cases) {
    dialogs.Language = c.code;
    // The report is released at the end of each pass, so the next pass opens a window of its own
    // in the language set just before.
    std::unique_ptr<TProgressReport> progress = dialogs.StartProgress(&parent, "Scanning from \"test:0\"...");
    EXPECT_TRUE(progress->Step(10));
    auto* window = parent.findChild<QProgressDialog*>("dlgProgress");
    ASSERT_NE(window, nullptr) << c.code;
    auto* cancel = window->findChild<QPushButton*>("btnCancel");
    ASSERT_NE(cancel, nullptr) << c.code;
    EXPECT_EQ(cancel->text(), QString::fromUtf8(c.cancel)) << c.code;
    // The message belongs to the caller and is shown as given, whatever the language.
    EXPECT_EQ(window->labelText(), "Scanning from \"test:0\"...") << c.code;
    // For the other two codes there is no language to compare the table with; their button was
    // checked against the design text above.
    if (KnownLanguage(c.code)) {
      const TWindowTexts texts{window, {ProgressCaptionRows()}, {}};
      ExpectWindowTexts(texts, c.code);
      ExpectTextsFit(texts, c.code);
    }
  }
}

// The save and scanner dialogs Qt shows, asked for through the interface.
TEST_F(LanguageAdjustTest, TheSaveAndScannerDialogsOpenInTheLanguageAskedWhenTheyOpen) {
  QtDialogs dialogs;
  for (const std::string& code : kCodes) {
    dialogs.Language = code;
    QString saveTitle, advanced, sourceTitle, mode;
    // The call below does not return while its dialog is open. The timer is therefore set first
    // and fires once the dialog's event loop runs; it copies the texts out and closes the dialog.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      saveTitle = modal->windowTitle();
      // Without the button the string stays empty, and the comparison after the call reports it.
      if (auto* button = modal->findChild<QPushButton*>("btnAdvanced")) advanced = button->text();
      modal->close();
    });
    TIOParamsVals params;
    // Closing the dialog counts as cancelling, so no file name comes back.
    EXPECT_FALSE(dialogs.SavePictureFileName(nullptr, {"PaintBrush (PCX)|*.pcx", 0, nullptr}, params));
    EXPECT_EQ(saveTitle, Tr(TText::Save_dlgSave, code));
    EXPECT_EQ(advanced, Tr(TText::Save_btnAdvanced, code));
    // Set only now that the save dialog has gone; set any earlier, it could fire in that dialog
    // and close the wrong one.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      sourceTitle = modal->windowTitle();
      if (auto* box = modal->findChild<QComboBox*>("cbScanMode")) mode = box->itemText(0);
      modal->close();
    });
    EXPECT_FALSE(dialogs.ChooseScanner(nullptr, {{"test:0", "Noname", "frontend-tester", "virtual device"}}, {}));
    EXPECT_EQ(sourceTitle, Tr(TText::Scan_dlgSelectSource, code));
    EXPECT_EQ(mode, Tr(TText::Scan_ModeColour, code));
  }
}

// --- through the application ------------------------------------------------------------

class LanguageAdjustAppTest : public ViewerFixture {};

TEST_F(LanguageAdjustAppTest, TheDialogsFollowTheLanguageMenuWhenTheyOpen) {
  WriteColourPicture(pics.File("a.bmp"), 40, 30, MakeBgr(200, 100, 50));
  Start();
  ASSERT_EQ(Shown(), "a.bmp");
  // The adjustment dialog, made on demand and kept, takes the language each time it
  // opens; the save, scanner and progress windows take the one the menu applied.
  const struct {
    const char* item;
    std::string code;
  } switches[] = {{"mnu_Russian", "RUS"}, {"mnu_Bulgarian", "BUL"}, {"mnu_English", "ENU"}};
  for (const auto& [item, code] : switches) {
    // The menu item has to reach both the stored setting and the dialogs' interface, as the
    // adjustment dialog and the other windows get their language by separate ways.
    Trigger(item);
    EXPECT_EQ(app->Settings.Language, code);
    EXPECT_EQ(dialogs.Language, code);
    QString title, cancel, page;
    // Also set before the dialog opens, because the menu item below returns only once the dialog
    // is closed. The dialog is looked up inside the callback, since on the first pass it does not
    // exist yet.
    QTimer::singleShot(0, [&] {
      auto* dialog = Viewer().findChild<TfmEffects*>("fmEffects");
      ASSERT_NE(dialog, nullptr);
      title = dialog->windowTitle();
      cancel = dialog->CancelButton()->text();
      page = dialog->findChild<QListWidget*>("lstPages")->currentItem()->text();
      // Ends the dialog so that Trigger() can return. The texts were copied first and are compared
      // outside the callback.
      dialog->CancelButton()->click();
    });
    Trigger("mnu_Wave");
    EXPECT_EQ(title, Tr(TText::Adjust_fmEffects, code));
    EXPECT_EQ(cancel, Tr(TText::Adjust_btnCancel, code));
    EXPECT_EQ(page, AdjustPageTitle(aoWave, code));
  }
}

}  // namespace
}  // namespace velmora::test
