/*
 * Drives the application from its menus with scripted dialogs and checks what comes out: saved
 * files, PDFs, scans in the view, registry values and desktop settings. The fixture gives a test
 * its own configuration, picture and output folders and starts an application that has opened
 * a.bmp. A typical test puts a known raster into the view, queues the dialog answers, triggers a
 * menu item, then reads back the recorded dialogs and the result. Answers have to be queued first,
 * because the dialog runs inside the trigger. Many results are also checked by raw bytes or by
 * outside tools such as tiffinfo, pngcheck and pdftoppm, so that a reader and writer sharing one
 * mistake can't agree with each other.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "app/save_actions.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "platform/registry.h"
#include "support/sane_config.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UViewer.h"
#include "ui/save_options.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

// Fixtures for the view: a colour gradient, gray steps, black and white.
enum class TFixture { Colour, Gray, Bilevel };

// The default size is odd on purpose to the checks: 37 pixels of 3 bytes make 111 bytes, which a
// BMP row pads to 112, and 37 one-bit pixels leave 3 unused bits in the fifth byte. Row-padding
// mistakes therefore show up as pixel differences.
void MakeFixture(TIEBitmap& b, TFixture kind, int w = 37, int h = 23) {
  switch (kind) {
    case TFixture::Colour: test::MakeColourGradient(b, w, h); break;
    case TFixture::Gray:
      b.Allocate(w, h, ie24Bgr);
      // The three channels get the same value, so turning the raster into gray later loses
      // nothing. The mask wraps the ramp: x = 36, y = 22 gives 252 + 66 = 318, stored as 62.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memset(b.ScanLine(y) + x * 3, (x * 7 + y * 3) & 0xFF, 3);
      break;
    case TFixture::Bilevel: test::MakeDocumentPage(b, w, h); break;
  }
}

// Uses a new TPictureIO, so nothing held by the running application can influence the result. A
// load failure is recorded without stopping the test, since a fatal assertion can't be used in a
// function that returns a value; fileType may be null when the caller doesn't need it.
test::Rgba Decode(const std::string& path, int* fileType = nullptr) {
  TPictureIO io;
  io.LoadFromFile(path);
  EXPECT_FALSE(io.Aborting) << path << ": " << io.AbortReason;
  if (fileType) *fileType = io.Params().FileType;
  return test::ToRgba(io.Bitmap());
}

// Used where a test must look at header fields that a decoder would hide.
std::vector<uint8_t> Bytes(const std::string& path) { return test::ReadFileBytes(path); }

// Combines four bytes with the lowest first, so 28 00 00 00 gives 40. When fewer than four bytes
// remain it returns 0xFFFFFFFF, which matches none of the expected header values, so a truncated
// file fails the comparison instead of being read past its end.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                            : 0xFFFFFFFF;
}

// Standard error is merged into the output because tools may report there, and the text is needed
// in the failure message. A non-zero exit code fails the test but the output is still returned, so
// later checks run on whatever was printed.
std::string Tool(const std::string& command) {
  std::string out;
  EXPECT_EQ(test::RunCommand(command + " 2>&1", &out), 0) << command << "\n" << out;
  return out;
}

// A JPEG's segments of one marker kind, bytes after the length.
std::vector<std::vector<uint8_t>> JpegSegments(const std::vector<uint8_t>& f, uint8_t marker) {
  // Starts at 2 to skip the two-byte start-of-image marker, which carries no length.
  std::vector<std::vector<uint8_t>> out;
  size_t i = 2;
  while (i + 4 <= f.size() && f[i] == 0xFF) {
    const uint8_t m = f[i + 1];
    // The big-endian length counts its own two bytes but not the marker. With FF DB 00 43 at i,
    // the length is 67, the payload is the 65 bytes from i + 4, and the next marker is at i + 69.
    // The end is clipped to the file size for a truncated segment.
    const size_t len = size_t(f[i + 2]) << 8 | f[i + 3];
    if (m == marker) out.emplace_back(f.begin() + long(i + 4), f.begin() + long(std::min(f.size(), i + 2 + len)));
    // After start of scan comes entropy-coded data without segment lengths, so walking on would
    // misread it as markers.
    if (m == 0xDA) break;
    i += 2 + len;
  }
  return out;
}

class SavePrintScanTest : public ::testing::Test {
 protected:
  // The environment has to be complete before TApplication is built and started, or the
  // application could read and write the user's own settings. The current folder is set to pics
  // and a.bmp is written there before Start, because the application is given no arguments and is
  // expected to have that picture open afterwards.
  void SetUp() override {
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (config.Path() / "data").c_str(), 1);
    ::setenv("VELMORA_MACHINE_REG", config.File("machine.reg").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    savedCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
    TPictureIO io;
    MakeFixture(io.Bitmap(), TFixture::Colour, 40, 30);
    io.SaveToFile(pics.File("a.bmp"));
    app = std::make_unique<TApplication>(QStringList{}, dialogs);
    // Replaced before Start, so a request to quit does not end the test process.
    app->quit = [] {};
    app->Start();
    // Waits for the picture to finish loading; otherwise a late load could replace the raster that
    // a test has just put into the view.
    app->Actions->WaitForPicture();
  }
  // The application goes first, while its folders, environment and dialogs still exist. The
  // working directory is restored here because the temporary folders are members, destroyed after
  // TearDown. The variables are removed rather than restored, including the two that the GNOME
  // test sets, so they can't leak into the next test.
  void TearDown() override {
    app.reset();
    TIEBitmap::SetTempFolder("");
    QDir::setCurrent(savedCwd);
    for (const char* v : {"VELMORA_CONFIG_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                          "VELMORA_MACHINE_REG", "XDG_CURRENT_DESKTOP", "GSETTINGS_BACKEND"})
      ::unsetenv(v);
  }

  TPictureView& View() { return *app->Form2->Image1(); }
  // The view shows `kind` at `dpi`, as an edit or a scan would leave it.
  void Show(TFixture kind, int w = 37, int h = 23, int dpi = 96) {
    // The raster is built apart and assigned whole, replacing whatever the view held. The gray and
    // bilevel fixtures are reduced to one sample per pixel, 8 bits and 1 bit, so a save starts
    // from the real pixel kind and not from 24-bit data that merely looks gray.
    TIEBitmap b;
    MakeFixture(b, kind, w, h);
    if (kind == TFixture::Bilevel) b.ConvertTo(ie1Bit);
    if (kind == TFixture::Gray) b.ConvertTo(ie8Gray);
    View().IEBitmap().Assign(b);
    View().DpiX = View().DpiY = dpi;
    // Called last, after both the raster and the resolution are in place.
    View().Update();
  }
  // Items are spread over two windows, so the main form is asked first and Form2 second. A missing
  // item ends only this helper, as a fatal assertion returns from the function it stands in; the
  // calling test carries on with the failure recorded.
  void Trigger(const char* item) {
    QAction* action = app->fmMainForm->Menu(item);
    if (!action) action = app->Form2->Menu(item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
  }
  // entry is the zero-based position in the save filter, so 0 is JPEG and 3 is PNG. The edit
  // stands for what a user changes in the options pane; left out, the options remain as the dialog
  // received them.
  void SaveAs(const std::string& path, int entry, std::function<void(TIOParamsVals&)> edit = {}) {
    dialogs.saveAnswers.push_back({QString::fromStdString(path), entry, std::move(edit)});
    Trigger("mnu_Save");
  }
  // Joins the recorded errors for failure output, so a failed check shows what the application
  // told the user.
  std::string Errors() const {
    std::string s;
    for (const QString& e : dialogs.errors) s += e.toStdString() + "\n";
    return s;
  }
  std::string Messages() const {
    std::string s;
    for (const QString& e : dialogs.messages) s += e.toStdString() + "\n";
    return s + Errors();
  }
  // Lists one level only and in whatever order the file system gives, so it suits comparisons with
  // an empty folder or a single name.
  std::vector<std::string> FilesIn(const test::TempDir& dir) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    return names;
  }

  // Members are destroyed in reverse order, so app, declared last, goes before the dialogs it was
  // given and before the folders it works in.
  test::TempDir config, pics, out;
  QString savedCwd;
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
};

// --- menus ------------------------------------------------------------------------------

TEST_F(SavePrintScanTest, FileMenuItemsSaveButtonAndWallpaperMenuCarryTheirCaptionsAndShortcut) {
  // Both languages are kept side by side in UTF-8, with & marking the keyboard mnemonic, which is
  // part of the compared text.
  struct Item {
    const char* name;
    const char* russian;
    const char* english;
  } items[] = {
      {"mnu_Save", "&Сохранить как...", "&Save As..."},
      {"mnu_SelectScanner", "&Выбор Источника...", "Select Source..."},
      {"mnu_Acquire", "&Получить", "Acquire"},
      {"mnu_PrinterSetup", "&Настройка Принтера...", "Printer setup..."},
      {"mnu_PrintPreview", "&Просмотр печати...", "Print Preview..."},
      {"mnu_Print", "&Печать...", "Print..."},
      {"mnuWallPaper", "Поместить на рабочий стол", "Set as Wallpaper"},
      {"mnuWPCenter", "По центру", "Center"},
      {"mnuWPTile", "Замостить", "Tile"},
      {"mnuWPStretch", "Растянуть", "Stretch"},
  };
  // Switching on the running windows shows that captions follow a language change without a
  // restart. ENU comes second, so the windows are left in English.
  for (const char* language : {"RUS", "ENU"}) {
    app->fmMainForm->ApplyLanguage(language);
    app->Form2->ApplyLanguage(language);
    for (const Item& i : items) {
      QAction* a = app->fmMainForm->Menu(i.name) ? app->fmMainForm->Menu(i.name) : app->Form2->Menu(i.name);
      ASSERT_NE(a, nullptr) << i.name;
      EXPECT_EQ(a->text(), QString::fromUtf8(std::string(language) == "RUS" ? i.russian : i.english)) << i.name;
    }
  }
  EXPECT_EQ(app->fmMainForm->Menu("mnu_Save")->shortcut(), QKeySequence("Ctrl+S"));
  // The wallpaper items sit in the submenu of the menu that ToolButton13 drops down.
  QMenu* wallpaper = app->Form2->Menu("mnuWallPaper")->menu();
  // Fatal, because the following checks dereference the pointer.
  ASSERT_NE(wallpaper, nullptr);
  EXPECT_EQ(wallpaper->parent(), app->Form2->PopupMenu2());
  EXPECT_TRUE(wallpaper->actions().contains(app->Form2->Menu("mnuWPTile")));
  EXPECT_EQ(app->Form2->Button("ToolButton13")->menu(), app->Form2->PopupMenu2());
  // The save button opens the save dialog.
  app->Form2->Button("ToolButton11")->click();
  // No answer was queued, so the scripted dialog counts as cancelled; the recorded request is the
  // evidence that it opened.
  EXPECT_EQ(dialogs.saveRequests.size(), 1u);
}

// --- saving -----------------------------------------------------------------------------

TEST_F(SavePrintScanTest, TheSaveDialogOffersTheElevenEntriesWithThePcxOneSelectedAndAPreview) {
  Trigger("mnu_Save");
  ASSERT_EQ(dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.saveRequests[0].filter.toStdString(),
            "JPEG Bitmap (JPG)|*.jpg|TIFF Bitmap (TIF)|*.tif|PaintBrush (PCX)|*.pcx|Portable Network Graphics "
            "(PNG)|*.png|Windows Bitmap (BMP)|*.bmp|OS/2 Bitmap (BMP)|*.bmp|Targa Bitmap (TGA)|*.tga|Portable PixMap "
            "(PXM)|*.pxm|Portable PixMap (PPM)|*.ppm|Portable GreyMap (PGM)|*.pgm|Portable Bitmap (PBM)|*.pbm");
  // Counted from zero: 0 is JPG, 1 is TIF, 2 is PCX.
  EXPECT_EQ(dialogs.saveRequests[0].filterIndex, 2);
  EXPECT_FALSE(dialogs.savePreviewSizes[0].isEmpty());
  EXPECT_TRUE(FilesIn(out).empty());  // cancelled
}

TEST_F(SavePrintScanTest, EveryFilterEntryWritesItsFormatAndReadsBack) {
  // The fixture matches what the format can hold: PGM stores gray only and PBM one bit only, so a
  // colour picture would not come back unchanged. JPEG is lossy and gets a tolerance of 24 levels;
  // the remaining entries must be exact.
  struct Case {
    int entry;
    const char* name;
    TFixture fixture;
    int fileType;    // found by content
    int tolerance;   // largest channel difference
  } cases[] = {
      {0, "e.jpg", TFixture::Colour, ioJPEG, 24},  {1, "e.tif", TFixture::Colour, ioTIFF, 0},
      {2, "e.pcx", TFixture::Colour, ioPCX, 0},    {3, "e.png", TFixture::Colour, ioPNG, 0},
      {4, "e.bmp", TFixture::Colour, ioBMP, 0},    {5, "os2.bmp", TFixture::Colour, ioBMP, 0},
      {6, "e.tga", TFixture::Colour, ioTGA, 0},    {7, "e.pxm", TFixture::Colour, ioPXM, 0},
      {8, "e.ppm", TFixture::Colour, ioPXM, 0},    {9, "e.pgm", TFixture::Gray, ioPXM, 0},
      {10, "e.pbm", TFixture::Bilevel, ioPXM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.fixture);
    TIEBitmap shown;
    // A copy taken before saving, so the expectation stays independent of anything the save might
    // do to the view.
    shown.Assign(View().IEBitmap());
    const test::Rgba expected = test::ToRgba(shown);
    SaveAs(out.File(c.name), c.entry);
    ASSERT_TRUE(dialogs.errors.empty()) << Errors();
    TPictureIO detect;
    // Detection goes by content, so a file holding another format than its extension suggests is
    // caught here.
    EXPECT_EQ(detect.DetectFileFormat(out.File(c.name), false), c.fileType);
    const test::RgbaDiff diff = test::CompareRgba(expected, Decode(out.File(c.name)), false);
    EXPECT_TRUE(diff.sameSize) << diff.Describe();
    EXPECT_LE(diff.maxDelta, c.tolerance) << diff.Describe();
  }
  // The header sizes tell the two bitmap entries apart; the netpbm entries write their own kinds.
  EXPECT_EQ(Le32(Bytes(out.File("e.bmp")), 14), 40u);
  // The information header starts right after the 14-byte file header and begins with its own
  // size: 40 for the Windows form, 12 for the OS/2 one. Detection reports ioBMP for both, so the
  // size is what distinguishes them.
  EXPECT_EQ(Le32(Bytes(out.File("os2.bmp")), 14), 12u);
  // The second byte of the netpbm magic: P6 is a binary pixmap, P5 a graymap, P4 a bitmap.
  EXPECT_EQ(Bytes(out.File("e.ppm"))[1], '6');
  EXPECT_EQ(Bytes(out.File("e.pgm"))[1], '5');
  EXPECT_EQ(Bytes(out.File("e.pbm"))[1], '4');
}

TEST_F(SavePrintScanTest, JpegOptionsReachTheFile) {
  Show(TFixture::Colour, 64, 48);
  // Accepted options carry over to the next save, so these four depend on their order. The last
  // one switches progressive off again, and quality stays at 95 from the second save onwards.
  SaveAs(out.File("q10.jpg"), 0, [](TIOParamsVals& p) { p.JpegQuality = 10; });
  SaveAs(out.File("q95.jpg"), 0, [](TIOParamsVals& p) { p.JpegQuality = 95; });
  SaveAs(out.File("prog.jpg"), 0, [](TIOParamsVals& p) { p.JpegProgressive = true; });
  SaveAs(out.File("opt.jpg"), 0, [](TIOParamsVals& p) {
    p.JpegProgressive = false;
    p.JpegOptimalHuffman = true;
  });
  ASSERT_TRUE(dialogs.errors.empty()) << Errors();
  // Quality is seen in the quantization tables, by ImageMagick's estimate and by their values.
  EXPECT_NEAR(std::stoi(Tool("identify -format %Q " + test::Quote(out.File("q10.jpg")))), 10, 2);
  // The estimate is derived from the quantization tables, so a tolerance of 2 allows for rounding.
  EXPECT_NEAR(std::stoi(Tool("identify -format %Q " + test::Quote(out.File("q95.jpg")))), 95, 2);
  // 0xDB marks the quantization tables. Byte 0 of the payload holds precision and table number, so
  // byte 1 is the first divisor; a lower quality means a larger divisor.
  const auto low = JpegSegments(Bytes(out.File("q10.jpg")), 0xDB);
  const auto high = JpegSegments(Bytes(out.File("q95.jpg")), 0xDB);
  ASSERT_FALSE(low.empty());
  ASSERT_FALSE(high.empty());
  EXPECT_GT(low[0][1], high[0][1]);  // the first coefficient's divisor
  // 0xC2 starts a progressive frame, and its absence in opt.jpg shows that the option was really
  // switched off.
  EXPECT_FALSE(JpegSegments(Bytes(out.File("prog.jpg")), 0xC2).empty());  // progressive frame
  EXPECT_TRUE(JpegSegments(Bytes(out.File("opt.jpg")), 0xC2).empty());
  // Optimal tables differ from the standard ones the first file carries.
  EXPECT_NE(JpegSegments(Bytes(out.File("opt.jpg")), 0xC4), JpegSegments(Bytes(out.File("q95.jpg")), 0xC4));
}

TEST_F(SavePrintScanTest, EveryTiffCompressionReachesTheFile) {
  // The CCITT schemes code one-bit pictures, so those rows use the bilevel fixture; the others get
  // colour.
  struct Case {
    int compression;
    TFixture fixture;
    const char* scheme;  // as tiffinfo names it
  } cases[] = {
      {0, TFixture::Colour, "Compression Scheme: None"},
      {1, TFixture::Bilevel, "Compression Scheme: CCITT RLE"},
      {2, TFixture::Bilevel, "Compression Scheme: CCITT Group 3"},
      {3, TFixture::Bilevel, "2-d encoding"},
      {4, TFixture::Bilevel, "Compression Scheme: CCITT Group 4"},
      {5, TFixture::Colour, "Compression Scheme: LZW"},
      {7, TFixture::Colour, "Compression Scheme: JPEG"},
      {8, TFixture::Colour, "Compression Scheme: PackBits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    Show(c.fixture, 64, 40);
    TIEBitmap shown;
    shown.Assign(View().IEBitmap());
    const std::string name = out.File("c" + std::to_string(c.compression) + ".tif");
    // Capturing the loop variable by reference works because the edit is applied while SaveAs is
    // still running.
    SaveAs(name, 1, [&c](TIOParamsVals& p) { p.TiffCompression = uint8_t(c.compression); });
    ASSERT_TRUE(dialogs.errors.empty()) << Errors();
    const std::string info = Tool("tiffinfo " + test::Quote(name));
    // Values 2 and 3 are both reported as CCITT Group 3; the two-dimensional variant is told apart
    // by the text in the options line, which is why that row looks for other words.
    EXPECT_NE(info.find(c.scheme), std::string::npos) << info;
    // JPEG inside TIFF is lossy, so its pixels are not compared.
    if (c.compression != 7) {
      const test::RgbaDiff diff = test::CompareRgba(test::ToRgba(shown), Decode(name), false);
      EXPECT_EQ(diff.maxDelta, 0) << diff.Describe();
    }
  }
}

TEST_F(SavePrintScanTest, PngBmpPcxTgaAndGifOptionsReachTheFile) {
  Show(TFixture::Colour, 40, 20);
  SaveAs(out.File("i.png"), 3, [](TIOParamsVals& p) {
    p.PngInterlaced = true;
    p.PngFilter = 2;
    p.PngCompression = 9;
  });
  // Only interlacing is changed from the save before, so both files must decode to the same pixels
  // although their data is ordered differently.
  SaveAs(out.File("n.png"), 3, [](TIOParamsVals& p) { p.PngInterlaced = false; });
  // RLE8 works on 8-bit palette indexes, so the save also asks for 8 bits and one sample; the
  // shown picture is 24-bit.
  SaveAs(out.File("rle.bmp"), 4, [](TIOParamsVals& p) {
    p.BmpCompression = 1;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
  });
  SaveAs(out.File("one.bmp"), 4, [](TIOParamsVals& p) {
    p.BmpCompression = 0;
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
  });
  SaveAs(out.File("rle.pcx"), 2, [](TIOParamsVals& p) { p.PcxCompression = 1; });
  SaveAs(out.File("raw.pcx"), 2, [](TIOParamsVals& p) { p.PcxCompression = 0; });
  SaveAs(out.File("rle.tga"), 6, [](TIOParamsVals& p) { p.TgaCompressed = true; });
  SaveAs(out.File("raw.tga"), 6, [](TIOParamsVals& p) { p.TgaCompressed = false; });
  // None of the eleven filter entries is GIF, so entry 2 is passed and the .gif extension decides
  // the format. This checks that a known extension takes precedence over the selected entry.
  SaveAs(out.File("t.gif"), 2, [](TIOParamsVals& p) {
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.GifTransparent = true;
    p.GifTransparentColor = MakeBgr(0, 0, 0);
  });
  ASSERT_TRUE(dialogs.errors.empty()) << Errors();
  // The comma matters: "non-interlaced" also contains "interlaced", but not ", interlaced".
  EXPECT_NE(Tool("pngcheck -v " + test::Quote(out.File("i.png"))).find(", interlaced"), std::string::npos);
  EXPECT_NE(Tool("pngcheck -v " + test::Quote(out.File("n.png"))).find("non-interlaced"), std::string::npos);
  EXPECT_EQ(test::CompareRgba(Decode(out.File("i.png")), Decode(out.File("n.png")), false).maxDelta, 0);
  // BMP: the compression field (RLE8 = 1) and the bit count, by the bytes and by ImageMagick.
  EXPECT_EQ(Le32(Bytes(out.File("rle.bmp")), 30), 1u);
  EXPECT_NE(Tool("identify -verbose " + test::Quote(out.File("rle.bmp"))).find("Compression: RLE"), std::string::npos);
  // Offsets count from the start of the file: the bit count is at 28 and the compression field at
  // 30, both inside the 40-byte header that begins at 14.
  EXPECT_EQ(Bytes(out.File("one.bmp"))[28], 1);
  EXPECT_EQ(Le32(Bytes(out.File("one.bmp")), 30), 0u);
  // PCX: the encoding byte; Targa: the image type (10 run-length true colour, 2 plain).
  EXPECT_EQ(Bytes(out.File("rle.pcx"))[2], 1);
  EXPECT_EQ(Bytes(out.File("raw.pcx"))[2], 0);
  EXPECT_EQ(Bytes(out.File("rle.tga"))[2], 10);
  EXPECT_EQ(Bytes(out.File("raw.tga"))[2], 2);
  TPictureIO gif;
  gif.LoadFromFile(out.File("t.gif"));
  ASSERT_FALSE(gif.Aborting) << gif.AbortReason;
  EXPECT_TRUE(gif.Params().GifTransparent);
}

TEST_F(SavePrintScanTest, CancellingWritesNothingAndKeepsTheOptions) {
  // The missing name stands for Cancel, yet the edit still changes the quality to 5. That makes
  // the check meaningful: the change has to be dropped, leaving the value at 80.
  dialogs.saveAnswers.push_back({std::nullopt, 0, [](TIOParamsVals& p) { p.JpegQuality = 5; }});
  Trigger("mnu_Save");
  EXPECT_EQ(dialogs.saveRequests.size(), 1u);
  EXPECT_TRUE(FilesIn(out).empty());
  EXPECT_EQ(app->ViewIO->Params().JpegQuality, 80);
  // Accepted options stay for the next save.
  SaveAs(out.File("k.jpg"), 0, [](TIOParamsVals& p) { p.JpegQuality = 33; });
  EXPECT_EQ(app->ViewIO->Params().JpegQuality, 33);
}

TEST_F(SavePrintScanTest, OverwritingAsksFirst) {
  const std::string name = out.File("old.pcx");
  // Four recognisable bytes that are no picture, so any write to the file is noticed.
  test::WriteFileBytes(name, {'k', 'e', 'e', 'p'});
  dialogs.yesNoAnswers = {false};
  SaveAs(name, 2);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_NE(dialogs.questions[0].indexOf("old.pcx"), -1);
  // The refused save must leave the old content untouched, not just skip the new picture.
  EXPECT_EQ(Bytes(name), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  dialogs.yesNoAnswers = {true};
  SaveAs(name, 2);
  int type = 0;
  Decode(name, &type);
  EXPECT_EQ(type, ioPCX);
  // A new file is written without a question.
  SaveAs(out.File("new.pcx"), 2);
  // Two questions came from the two saves over old.pcx; a third would mean that the new name was
  // asked about as well.
  EXPECT_EQ(dialogs.questions.size(), 2u);
}

TEST_F(SavePrintScanTest, ANameWithoutAKnownExtensionGetsTheEntrysAndOneWithoutAWriterIsRefusedByName) {
  SaveAs(out.File("plain"), 3);
  // ".2" looks like an extension but isn't a known one, so the entry's is appended, giving
  // v.2.jpg, rather than replacing it as v.jpg.
  SaveAs(out.File("v.2"), 0);
  ASSERT_TRUE(dialogs.errors.empty()) << Errors();
  int type = 0;
  Decode(out.File("plain.png"), &type);
  EXPECT_EQ(type, ioPNG);
  Decode(out.File("v.2.jpg"), &type);
  EXPECT_EQ(type, ioJPEG);
  // These extensions are not treated like the unknown ones above: the entry's .pcx is not
  // appended, and the save is refused with an error that contains the file name.
  for (const char* name : {"x.cur", "x.wmf"}) {
    // Cleared on each pass so that the count of one belongs to the current name.
    dialogs.errors.clear();
    SaveAs(out.File(name), 2);
    ASSERT_EQ(dialogs.errors.size(), 1u) << name;
    EXPECT_NE(dialogs.errors[0].indexOf(name), -1) << dialogs.errors[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(out.File(name))) << name;
  }
}

TEST_F(SavePrintScanTest, AFileThatCannotBeCreatedIsReportedAndLeavesNothing) {
  // A regular file stands where the folder should be: even root cannot create inside it.
  test::WriteFileBytes(out.File("notafolder"), {'x'});
  const std::string name = out.File("notafolder") + "/p.png";
  SaveAs(name, 3);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].startsWith("Cannot create file \"")) << dialogs.errors[0].toStdString();
  // The blocking file is the sole thing left, so no partial or temporary file was put beside it.
  EXPECT_EQ(FilesIn(out), std::vector<std::string>{"notafolder"});
}

TEST_F(SavePrintScanTest, AWriterThatFailsIsReportedAndLeavesNoFile) {
  // JPEG stores its width in 16 bits, at most 65535, so 70000 can't be expressed. A height of one
  // row keeps the raster small, at 210000 bytes.
  Show(TFixture::Colour, 70000, 1);  // wider than JPEG can hold
  SaveAs(out.File("wide.jpg"), 0);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  // The wording differs from the "Cannot create file" case: here the folder is writable and the
  // failure comes from the encoder, so anything already written has to be removed.
  EXPECT_TRUE(dialogs.errors[0].startsWith("Cannot save \"")) << dialogs.errors[0].toStdString();
  EXPECT_NE(dialogs.errors[0].indexOf("wide.jpg"), -1) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(FilesIn(out).empty());
}

TEST_F(SavePrintScanTest, AnEditedPictureIsSavedAsShownAndTheViewKeepsIt) {
  Show(TFixture::Gray, 30, 20);
  // An edit the way the effects leave it: the shown raster changed in place.
  TIEBitmap& shown = View().IEBitmap();
  // Inverts in place, one byte per pixel for 8-bit gray: 0 becomes 255 and 44 becomes 211. The
  // picture on disk, a.bmp, knows nothing of this, so a save that went back to the file would be
  // caught.
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) shown.ScanLine(y)[x] = uint8_t(255 - shown.ScanLine(y)[x]);
  TIEBitmap before;
  before.Assign(shown);
  SaveAs(out.File("edited.jpg"), 0, [](TIOParamsVals& p) { p.JpegQuality = 100; });  // the writer needs 24 bits
  SaveAs(out.File("edited.png"), 3);
  ASSERT_TRUE(dialogs.errors.empty()) << Errors();
  // Writing the JPEG takes 24-bit data, so the conversion must happen on a copy; had the view
  // itself been converted, the kind here would no longer be 8-bit gray.
  EXPECT_EQ(View().IEBitmap().PixelKind(), ie8Gray);
  EXPECT_EQ(test::CompareRgba(test::ToRgba(before), test::ToRgba(View().IEBitmap())).differing, 0);
  EXPECT_EQ(test::CompareRgba(test::ToRgba(before), Decode(out.File("edited.png")), false).maxDelta, 0);
  // Even at quality 100 JPEG rounds its coefficients, so a few levels of difference are accepted.
  EXPECT_LE(test::CompareRgba(test::ToRgba(before), Decode(out.File("edited.jpg")), false).maxDelta, 4);
  // Saving under a new name exports the picture; it does not make the new file the current one.
  EXPECT_EQ(app->State.CurrentFileName, QString::fromStdString(pics.File("a.bmp")));
}

TEST_F(SavePrintScanTest, APictureKeepsItsKindUnlessTheOptionsSayOtherwise) {
  // No edit is passed in these saves, so the stored depth follows the shown raster. A writer that
  // turned everything into 24 bits would give 8 and 3 in each row and fail the first three.
  struct Case {
    const char* name;
    int entry;
    TIEPixelKind shown;
    int bits, samples;  // read back
  } cases[] = {
      {"bw.tif", 1, ie1Bit, 1, 1},
      {"gray.png", 3, ie8Gray, 8, 1},
      {"deep.png", 3, ie16Gray, 16, 1},
      {"colour.png", 3, ie24Bgr, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap b;
    test::MakeColourGradient(b, 24, 16);
    b.ConvertTo(c.shown);
    View().IEBitmap().Assign(b);
    View().Update();
    SaveAs(out.File(c.name), c.entry);
    ASSERT_TRUE(dialogs.errors.empty()) << Errors();
    TPictureIO io;
    io.LoadFromFile(out.File(c.name));
    EXPECT_EQ(io.Params().BitsPerSample, c.bits);
    EXPECT_EQ(io.Params().SamplesPerPixel, c.samples);
  }
}

TEST_F(SavePrintScanTest, WithoutAPictureNothingIsAskedOrWritten) {
  // Leaves the view without pixels. The check must come before the save dialog, so the user gets
  // one message and is not asked for a name first.
  View().IEBitmap().Allocate(0, 0, ieNoPixels);
  Trigger("mnu_Save");
  EXPECT_TRUE(dialogs.saveRequests.empty());
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

// --- the real dialog and its options pane ------------------------------------------------

TEST_F(SavePrintScanTest, TheOptionsPaneShowsThePageOfTheChosenFormatAndEditsTheRecord) {
  // The dialog works on this record directly: the steps below read it right after changing a
  // control, without accepting the dialog.
  TIOParamsVals params;
  QImage preview(20, 10, QImage::Format_RGB32);
  preview.fill(Qt::red);
  TSavePictureDialog dialog(app->fmMainForm, SaveDialogFilterText(), kDefaultSaveFilterEntry, preview, params);
  TSaveOptionsPane* pane = dialog.Options();
  // Looks up the current page anew on each call, so it reflects the state after the latest change
  // of name or filter.
  auto page = [pane] { return pane->findChild<QStackedWidget*>()->currentWidget()->objectName(); };
  EXPECT_EQ(page(), "pagePcx");  // the selected entry's format
  EXPECT_FALSE(dialog.Preview()->pixmap().isNull());
  // isVisibleTo asks whether the pane would be seen if the dialog were shown. isVisible would be
  // false throughout, because this test does not open the dialog.
  EXPECT_FALSE(pane->isVisibleTo(&dialog));
  dialog.AdvancedButton()->click();
  EXPECT_TRUE(pane->isVisibleTo(&dialog));

  // This is the object name Qt gives the name field of its own file dialog. A native platform
  // dialog has no such child, so the test relies on the Qt version being used.
  auto* name = dialog.FileDialog()->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  // A step types a name, expects the matching page, changes its controls and then checks the
  // record. All steps share one record, so the colour choices differ on purpose: TIFF leaves 1
  // bit, BMP sets 4, and PGM must then reach 8.
  struct Step {
    const char* typed;
    const char* page;
    std::function<void()> edit;
    std::function<bool()> reached;
  } steps[] = {
      {"a.jpg", "pageJpeg",
       [&] {
         pane->findChild<QSpinBox*>("sbJpegQuality")->setValue(42);
         pane->findChild<QSpinBox*>("sbJpegSmoothing")->setValue(7);
         pane->findChild<QCheckBox*>("cbJpegProgressive")->setChecked(true);
         pane->findChild<QCheckBox*>("cbJpegOptimalHuffman")->setChecked(true);
       },
       [&] { return params.JpegQuality == 42 && params.JpegSmoothing == 7 && params.JpegProgressive && params.JpegOptimalHuffman; }},
      {"a.tiff", "pageTiff",
       [&] {
         auto* box = pane->findChild<QComboBox*>("cbTiffCompression");
         EXPECT_EQ(box->count(), 9);  // every TiffCompression a writer takes, 0 .. 8
         // The position in the list equals the stored value, so index 4 has to arrive as
         // TiffCompression 4.
         box->setCurrentIndex(4);
         pane->findChild<QComboBox*>("cbTiffColours")->setCurrentIndex(0);
       },
       [&] { return params.TiffCompression == 4 && params.BitsPerSample == 1 && params.SamplesPerPixel == 1; }},
      {"a.png", "pagePng",
       [&] {
         pane->findChild<QSpinBox*>("sbPngCompression")->setValue(9);
         pane->findChild<QComboBox*>("cbPngFilter")->setCurrentIndex(2);
         pane->findChild<QCheckBox*>("cbPngInterlaced")->setChecked(true);
       },
       [&] { return params.PngCompression == 9 && params.PngFilter == 2 && params.PngInterlaced; }},
      {"a.bmp", "pageBmp",
       [&] {
         pane->findChild<QCheckBox*>("cbBmpRle")->setChecked(true);
         pane->findChild<QComboBox*>("cbBmpColours")->setCurrentIndex(1);
       },
       [&] { return params.BmpCompression == 1 && params.BitsPerSample == 4 && params.SamplesPerPixel == 1; }},
      {"a.pcx", "pagePcx", [&] { pane->findChild<QCheckBox*>("cbPcxRle")->setChecked(false); },
       [&] { return params.PcxCompression == 0; }},
      {"a.tga", "pageTga", [&] { pane->findChild<QCheckBox*>("cbTgaRle")->setChecked(false); },
       [&] { return !params.TgaCompressed; }},
      {"a.gif", "pageGif",
       [&] {
         pane->findChild<QCheckBox*>("cbGifTransparent")->setChecked(true);
         // The text is in #RRGGBB order, so 10, A0 and FF are red, green and blue, the order in
         // which MakeBgr is given them below.
         pane->findChild<QLineEdit*>("edGifTransparentColor")->setText("#10A0FF");
       },
       [&] { return params.GifTransparent && params.GifTransparentColor == MakeBgr(0x10, 0xA0, 0xFF); }},
      {"a.pgm", "pagePnm", [&] { pane->findChild<QComboBox*>("cbPnmColours")->setCurrentIndex(1); },
       [&] { return params.BitsPerSample == 8 && params.SamplesPerPixel == 1; }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    name->setText(s.typed);
    EXPECT_EQ(page(), s.page);
    // The edit comes after the page check, so controls are changed while their page is the current
    // one.
    s.edit();
    EXPECT_TRUE(s.reached());
  }
  // A name the pane has no page for falls back to the selected entry's format.
  name->setText("plain");
  EXPECT_EQ(page(), "pagePcx");
  dialog.FileDialog()->selectNameFilter(dialog.FileDialog()->nameFilters()[3]);
  // Selecting a filter from code does not emit the signal that a user's choice would, so it is
  // sent by hand to make the pane follow.
  emit dialog.FileDialog()->filterSelected(dialog.FileDialog()->nameFilters()[3]);
  EXPECT_EQ(page(), "pagePng");
  EXPECT_EQ(dialog.FilterIndex(), 3);
}

TEST_F(SavePrintScanTest, TheRealDialogAnswersWithTheNameAndEntryChosen) {
  TIOParamsVals params;
  TSavePictureDialog dialog(app->fmMainForm, SaveDialogFilterText(), kDefaultSaveFilterEntry, QImage(), params);
  dialog.FileDialog()->setDirectory(QString::fromStdString(out.Path().string()));
  dialog.FileDialog()->selectFile("chosen.tga");
  dialog.FileDialog()->selectNameFilter(dialog.FileDialog()->nameFilters()[6]);
  // Queued, because exec blocks in its own event loop: the call is delivered once that loop runs.
  // Accepting the inner file dialog must also close the outer one as accepted, which the next
  // check relies on.
  QMetaObject::invokeMethod(dialog.FileDialog(), "accept", Qt::QueuedConnection);
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(QFileInfo(dialog.FileName()).fileName(), "chosen.tga");
  EXPECT_EQ(dialog.FilterIndex(), 6);
}

// --- printing ---------------------------------------------------------------------------

struct TPixelBox {
  // Both ends belong to the box, hence the + 1 in the sizes: left 10 and right 12 make a width of
  // 3. An empty box gives 1 by 1, so look at left before trusting a size.
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1: none
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// The box of the reddish pixels of a page rendered by pdftoppm at 72 dpi.
TPixelBox RedBox(const std::string& pdf, test::Rgba* page) {
  // With -singlefile the tool writes base.ppm without a page number. At 72 dpi one pixel is one
  // point, so box sizes can be compared with page measures directly. The image stays next to the
  // PDF.
  const std::string base = pdf + "-page";
  Tool("pdftoppm -r 72 -singlefile " + test::Quote(pdf) + " " + test::Quote(base));
  EXPECT_TRUE(test::ReadNetpbm(base + ".ppm", page));
  TPixelBox box;
  for (int y = 0; y < page->height; ++y)
    for (int x = 0; x < page->width; ++x) {
      const uint8_t* p = page->At(x, y);
      // Thresholds instead of pure red, so slight colour changes from rendering still count, while
      // the pale blend at an edge does not.
      if (!(p[0] > 200 && p[1] < 60 && p[2] < 60)) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (x > box.right) box.right = x;
      // Rows are scanned from the top, so the first hit fixes top and the latest one is bottom.
      // Columns need real comparisons, since each row starts again at the left.
      if (box.top < 0) box.top = y;
      box.bottom = y;
    }
  return box;
}

// Fills the view with solid red, which stands out from the white page. The two resolutions are
// separate so that non-square pixels can be tested.
void ShowRed(TPictureView& view, int w, int h, int dpiX, int dpiY) {
  TIEBitmap& b = view.IEBitmap();
  b.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.ScanLine(y) + x * 3;
      // Pixels are stored as blue, green, red, so the third byte carries the colour.
      p[0] = 0, p[1] = 0, p[2] = 255;
    }
  view.DpiX = dpiX;
  view.DpiY = dpiY;
  view.Update();
}

TEST_F(SavePrintScanTest, PrintingPlacesThePictureByItsResolutionCentredAndFitsALargeOne) {
  // A4 is 595.28 x 841.89 points (Qt writes 595 x 842); the scripted printer keeps 10 mm
  // margins on every side.
  struct Case {
    // Size is pixels divided by resolution, times 72. In the second row 100 pixels at 50 dpi are 2
    // inches, or 144 points, and at 100 dpi 1 inch, or 72. The third would be 6000 points wide, so
    // it shrinks to the 595.28 - 56.7 = 538.58 between the margins, and its height by the same
    // factor to 53.86.
    const char* what;
    int w, h, dpiX, dpiY;
    double expectWidth, expectHeight;  // in points (pixels at 72 dpi)
  } cases[] = {
      {"two by one inch", 288, 144, 144, 144, 144, 72},
      {"different resolutions", 100, 100, 50, 100, 144, 72},
      {"wider than the printable area", 6000, 600, 72, 72, 595.28 - 2 * 28.35, (595.28 - 2 * 28.35) / 10},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowRed(View(), c.w, c.h, c.dpiX, c.dpiY);
    const std::string pdf = out.File("p" + std::to_string(n++) + ".pdf");
    dialogs.printToFile = QString::fromStdString(pdf);
    dialogs.printAnswers = {true};
    Trigger("mnu_Print");
    ASSERT_TRUE(dialogs.errors.empty()) << Errors();
    const std::string info = Tool("pdfinfo " + test::Quote(pdf));
    EXPECT_NE(info.find(" pts (A4)"), std::string::npos) << info;
    test::Rgba page;
    const TPixelBox box = RedBox(pdf, &page);
    // Without this the checks below would measure the empty box and give misleading numbers.
    ASSERT_GE(box.left, 0) << "nothing red on the page";
    EXPECT_NEAR(box.Width(), c.expectWidth, 2);
    EXPECT_NEAR(box.Height(), c.expectHeight, 2);
    // The + 1 turns the inclusive right edge into an outer one. A box from 226 to 369 has its
    // centre at 298, against 297.5 for a page 595 pixels wide.
    EXPECT_NEAR((box.left + box.right + 1) / 2.0, page.width / 2.0, 1.5);
    EXPECT_NEAR((box.top + box.bottom + 1) / 2.0, page.height / 2.0, 1.5);
  }
}

TEST_F(SavePrintScanTest, ACancelledPrintAndThePrinterSetupPrintNothing) {
  ShowRed(View(), 72, 72, 72, 72);
  dialogs.printToFile = QString::fromStdString(out.File("none.pdf"));
  Trigger("mnu_Print");  // no answer: cancelled
  dialogs.printAnswers = {true};
  // This dialog is accepted, unlike the one before, and still nothing may be printed: setup just
  // chooses the printer.
  Trigger("mnu_PrinterSetup");
  // Both items are counted as print dialogs, so the two requests are known to have reached the
  // dialogs.
  EXPECT_EQ(dialogs.printDialogs, 2);
  EXPECT_TRUE(FilesIn(out).empty());
}

TEST_F(SavePrintScanTest, ThePreviewRunsUnderTheBusyCursorAndDrawsThePicture) {
  ShowRed(View(), 144, 72, 72, 72);
  dialogs.printToFile = QString::fromStdString(out.File("preview.pdf"));
  Trigger("mnu_PrintPreview");
  ASSERT_EQ(dialogs.previewCursorShapes.size(), 1u);
  // The shape was recorded while the preview was running; the next check looks at the state after
  // it closed.
  EXPECT_EQ(dialogs.previewCursorShapes[0], int(Qt::WaitCursor));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  test::Rgba page;
  const TPixelBox box = RedBox(out.File("preview.pdf"), &page);
  EXPECT_NEAR(box.Width(), 144, 2);
  EXPECT_NEAR(box.Height(), 72, 2);
}

TEST_F(SavePrintScanTest, APreviewThatFailsStillRestoresTheCursor) {
  // Makes the scripted preview fail, to exercise the path where the cursor could be left behind.
  dialogs.previewError = "no printer driver";
  Trigger("mnu_PrintPreview");
  EXPECT_EQ(dialogs.previews, 1);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0], "no printer driver");
  // Override cursors form a stack in Qt, and one left on it would keep the wait cursor over the
  // whole application. A null result means that the stack is empty.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// --- scanning ---------------------------------------------------------------------------

TEST_F(SavePrintScanTest, TheChosenScannerDeliversTheKindAndSizeAskedForIntoTheView) {
  ASSERT_TRUE(test::SaneTestBackendInstalled()) << "install libsane1";
  struct Case {
    // The settings are device, mode, bits per sample and resolution. The rows cover colour, 16-bit
    // gray and one bit, with resolutions that differ, so values left over from the previous scan
    // would be noticed.
    TScanSettings settings;
    const char* picture;
    TIEPixelKind kind;
    int bits, samples;
  } cases[] = {
      {{"test:0", "Color", 8, 25}, "Color pattern", ie24Bgr, 8, 3},
      {{"test:0", "Gray", 16, 30}, "Solid white", ie16Gray, 16, 1},
      {{"test:0", "Lineart", 1, 20}, "Solid black", ie1Bit, 1, 1},
  };
  const QString caption = app->Form2->windowTitle();
  const QString current = app->State.CurrentFileName;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.mode);
    // Lives for one pass of the loop and has to exist before the scanner is selected, since it
    // decides which devices and which test picture SANE offers.
    test::PrivateSaneConfig sane({"test"}, {std::string("test-picture \"") + c.picture + "\""});
    dialogs.scannerAnswers = {c.settings};
    Trigger("mnu_SelectScanner");
    // The lists add up over the loop, so the expected count is the case's position plus one. This
    // needs c to be a reference into the array.
    ASSERT_EQ(dialogs.scannerLists.size(), size_t(&c - cases + 1)) << Messages();
    EXPECT_EQ(dialogs.scannerLists.back()[0].name, "test:0");
    EXPECT_EQ(app->Actions->ScanSource().mode, c.settings.mode);
    // Keeps the steps of the earlier scans from satisfying the checks below.
    dialogs.progressSteps.clear();
    Trigger("mnu_Acquire");
    ASSERT_TRUE(dialogs.errors.empty()) << Errors();
    EXPECT_FALSE(dialogs.progressSteps.empty());
    EXPECT_EQ(dialogs.progressSteps.back(), 100);
    TIEBitmap& b = View().IEBitmap();
    EXPECT_EQ(b.PixelKind(), c.kind);
    // The expected scan area is 80 by 100 mm. At 25 dpi that gives 80 / 25.4 * 25 = 78.7 pixels
    // across and 98.4 down, hence the tolerance of one pixel.
    EXPECT_NEAR(b.Width(), 80 / 25.4 * c.settings.resolution, 1);
    EXPECT_NEAR(b.Height(), 100 / 25.4 * c.settings.resolution, 1);
    EXPECT_EQ(View().DpiX, c.settings.resolution);
    EXPECT_EQ(app->ViewIO->Params().DpiY(), c.settings.resolution);
    EXPECT_EQ(app->ViewIO->Params().BitsPerSample, c.bits);
    EXPECT_EQ(app->ViewIO->Params().SamplesPerPixel, c.samples);
    // The browser's component works on the new raster too.
    EXPECT_EQ(&app->PictureIO1->Bitmap(), &b);
    // A scan replaces the pixels but is not a file, so the title and the current file name stay as
    // they were.
    EXPECT_EQ(app->Form2->windowTitle(), caption);
    EXPECT_EQ(app->State.CurrentFileName, current);
  }
}

TEST_F(SavePrintScanTest, CancellingMidScanLeavesTheView) {
  // A high resolution makes the scan long enough to be interrupted part-way.
  test::PrivateSaneConfig sane({"test"}, {"resolution 300"});
  Show(TFixture::Colour, 21, 13);
  TIEBitmap before;
  before.Assign(View().IEBitmap());
  dialogs.cancelAtStep = 2;
  Trigger("mnu_Acquire");  // no choice made: the first device
  // Exactly two steps: the scan stops when the cancel is seen and reports no further progress.
  EXPECT_EQ(dialogs.progressSteps.size(), 2u);
  EXPECT_TRUE(dialogs.errors.empty()) << Errors();
  // The rows received so far must not reach the view; the old raster stays complete.
  EXPECT_EQ(test::CompareRgba(test::ToRgba(before), test::ToRgba(View().IEBitmap())).differing, 0);
  EXPECT_EQ(View().IEBitmap().Width(), 21);
}

TEST_F(SavePrintScanTest, NoScannerOrAVanishedOneIsToldAndTheViewStays) {
  Show(TFixture::Colour, 21, 13);
  {
    // An explicit empty list means no backend at all, which is different from the default
    // configuration used in the next block. The braces end its life before that one is set up.
    test::PrivateSaneConfig sane(std::vector<std::string>{});
    Trigger("mnu_SelectScanner");
    Trigger("mnu_Acquire");
    EXPECT_TRUE(dialogs.scannerLists.empty());
    // One message for each item triggered: both selecting and acquiring have to report it.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[0].startsWith("No scanner was found")) << dialogs.messages[0].toStdString();
  }
  {
    test::PrivateSaneConfig sane;
    // The choice is remembered by the application after this block ends, and that is what the last
    // part of the test depends on.
    dialogs.scannerAnswers = {TScanSettings{"test:0", "Color", 8, 25}};
    Trigger("mnu_SelectScanner");
  }
  // The chosen device is gone at the next scan.
  test::PrivateSaneConfig none(std::vector<std::string>{});
  Trigger("mnu_Acquire");
  // A chosen device that can't be opened is an error naming the device, whereas having no scanner
  // at all was a plain message.
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].indexOf("test:0"), -1) << dialogs.errors[0].toStdString();
  EXPECT_EQ(View().IEBitmap().Width(), 21);
}

// --- wallpaper --------------------------------------------------------------------------

std::string UserValue(const char* name) {
  TRegistryHive hive(HivePath(TRegRoot::CurrentUser), TRegRoot::CurrentUser, false);
  hive.Load();
  TRegistry reg(hive);
  if (!reg.OpenKey("Control Panel\\Desktop", false) || !reg.ValueExists(name)) return "<none>";
  return reg.ReadString(name);
}

void WriteInstallDir(const std::string& hive, const std::string& folder) {
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next menu action. The folder goes in without escaping, so it must not contain backslashes or
  // quotes.
  std::ofstream(hive) << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\VELM]\n\"Install_Dir\"=\""
                      << folder << "\"\n";
}

TEST_F(SavePrintScanTest, EachPlacementSavesTheBitmapAndWritesItsValues) {
  test::TempDir install;
  WriteInstallDir(config.File("machine.reg"), install.Path().string());
  const std::string bitmap = install.File("Wallpaper.bmp");
  struct Case {
    const char* item;
    const char* tile;
    const char* style;
  } cases[] = {{"mnuWPCenter", "0", "0"}, {"mnuWPTile", "1", "0"}, {"mnuWPStretch", "0", "2"}};
  // Grows before each pass, giving 31, 32 and 33. Since the same file is written each time, the
  // width read back shows that it holds the current picture and not an earlier one.
  int width = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Lets the count of one below refer to this placement alone.
    dialogs.messages.clear();
    Show(TFixture::Colour, ++width, 20);
    Trigger(c.item);
    ASSERT_TRUE(dialogs.errors.empty()) << Errors();
    EXPECT_EQ(UserValue("Wallpaper"), bitmap);
    EXPECT_EQ(UserValue("TileWallpaper"), c.tile);
    EXPECT_EQ(UserValue("WallpaperStyle"), c.style);
    // Each time the same file, now holding this picture.
    int type = 0;
    EXPECT_EQ(Decode(bitmap, &type).width, width);
    EXPECT_EQ(type, ioBMP);
    // Also shows that no temporary file stays behind in the folder.
    EXPECT_EQ(FilesIn(install), std::vector<std::string>{"Wallpaper.bmp"});
    // Not a GNOME desktop: the message says what was written and that the desktop was not told.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].indexOf(QString("TileWallpaper = \"%1\"").arg(c.tile)), -1);
    EXPECT_NE(dialogs.messages[0].indexOf("not told"), -1);
  }
}

TEST_F(SavePrintScanTest, TheWallpaperOfAnEditedPictureHoldsTheEditAndAnEmptyInstallDirUsesTheDataFolder) {
  WriteInstallDir(config.File("machine.reg"), "");
  Show(TFixture::Gray, 16, 8);
  // The fixture's formula gives 5 * 7 + 3 * 3 = 44 at this place, so 200 is a clear change and the
  // exact comparison below fails if the unedited picture was written.
  View().IEBitmap().ScanLine(3)[5] = 200;  // the edit
  TIEBitmap shown;
  shown.Assign(View().IEBitmap());
  Trigger("mnuWPTile");
  ASSERT_TRUE(dialogs.errors.empty()) << Errors();
  const std::string bitmap = (config.Path() / "data" / "velmora" / "Wallpaper.bmp").string();
  EXPECT_EQ(UserValue("Wallpaper"), bitmap);
  // The bitmap may be stored in another pixel kind, so the comparison is by colour, with no
  // difference allowed.
  EXPECT_EQ(test::CompareRgba(test::ToRgba(shown), Decode(bitmap), false).maxDelta, 0);
}

TEST_F(SavePrintScanTest, ABitmapThatCannotBeWrittenLeavesTheDesktopValuesAlone) {
  test::WriteFileBytes(config.File("blocker"), {'x'});
  // The install folder lies beneath a regular file, so it can't be created whatever the user's
  // rights are.
  WriteInstallDir(config.File("machine.reg"), config.File("blocker") + "/sub");
  Trigger("mnuWPStretch");
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.messages.empty());
  // The bitmap has to be written before the registry: values set first would point the desktop at
  // a file that doesn't exist.
  EXPECT_EQ(UserValue("Wallpaper"), "<none>");
  EXPECT_EQ(UserValue("WallpaperStyle"), "<none>");
}

TEST_F(SavePrintScanTest, AGnomeDesktopIsToldThroughGsettings) {
  ASSERT_TRUE(test::HaveTool("gsettings")) << "install libglib2.0-bin and gsettings-desktop-schemas";
  test::TempDir install;
  WriteInstallDir(config.File("machine.reg"), install.Path().string());
  ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  ::setenv("GSETTINGS_BACKEND", "keyfile", 1);  // under XDG_CONFIG_HOME, the test's own folder
  // Asks the outside tool, not the application, for the stored value. The trailing newline is
  // removed so that the text can be compared whole.
  auto get = [](const char* key) {
    std::string value = Tool(std::string("gsettings get org.gnome.desktop.background ") + key);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  // gsettings prints strings in single quotes, so the expected values carry them too.
  const std::string uri = "'file://" + install.File("Wallpaper.bmp") + "'";
  struct Case {
    const char* item;
    const char* option;
  } cases[] = {{"mnuWPTile", "'wallpaper'"}, {"mnuWPStretch", "'stretched'"}, {"mnuWPCenter", "'centered'"}};
  // Each placement has its own option name, while both address keys hold the same file, so the
  // picture shows under the light and the dark style.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Trigger(c.item);
    ASSERT_TRUE(dialogs.errors.empty()) << Errors();
    // With the desktop informed there is nothing for the user to do, unlike the other desktops,
    // where a message appears.
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(get("picture-options"), c.option);
    EXPECT_EQ(get("picture-uri"), uri);
    EXPECT_EQ(get("picture-uri-dark"), uri);
  }
  // Confirms that the settings went into the test's folder and not into those of the person
  // running it.
  EXPECT_TRUE(std::filesystem::exists(config.Path() / "glib-2.0" / "settings" / "keyfile"));
}

}  // namespace
}  // namespace velmora
