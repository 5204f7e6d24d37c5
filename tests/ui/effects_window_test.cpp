// Effects on the viewer's picture through both effects menus and the tools window, with
// the edit history behind Undo and Redo, and the tools window's zoom box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/UActions.h"
#include "app/ULoad.h"
#include "imageio/pictureio.h"
#include "platform/qt/dialogs.h"
#include "proc/picture_proc.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/UBrowser.h"
#include "ui/UTools.h"
#include "ui/UViewer.h"
#include "view/TPictureView.h"

namespace velmora {
namespace {

// 17 x 11, every pixel different, with a patch of strong red (for the red-eye removal) and
// sharp edges (for the filters), so that each operation gives its own result.
void WritePattern(const std::string& path) {
  // The formulas stay inside 0 to 255 for this size, so the casts below do not wrap. The largest
  // blue is 16 * 13 + 10 * 3 = 238 and the smallest red is 255 - 16 * 11 - 10 * 5 = 29. A larger
  // picture would wrap and could repeat colours.
  TPictureIO io;
  TIEBitmap& b = io.Bitmap();
  b.Allocate(17, 11, ie24Bgr);
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      // The patch covers columns 3 to 6 and rows 2 to 4. The magic wand case repeats these bounds
      // as its own rule, so both must change together.
      const bool red = x >= 3 && x < 7 && y >= 2 && y < 5;
      // Bytes go blue, green, red, as the ie24Bgr kind asks, so the patch's 230 lands in the red
      // channel.
      row[x * 3 + 0] = red ? 20 : uint8_t(x * 13 + y * 3);
      row[x * 3 + 1] = red ? 30 : uint8_t(x < 9 ? 40 + y * 9 : 200 - y * 7);
      row[x * 3 + 2] = red ? 230 : uint8_t(255 - x * 11 - y * 5);
    }
  }
  io.SaveToFile(path);
  // A fatal assertion leaves this helper alone; the calling SetUp carries on, with the failure
  // recorded.
  ASSERT_FALSE(io.Aborting) << path;
}

::testing::AssertionResult Same(TIEBitmap& a, TIEBitmap& b) {
  // Size and kind come first because the row loop uses the byte count and height of `a` for both
  // pictures.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelKind() != b.PixelKind())
    return ::testing::AssertionFailure() << a.Width() << "x" << a.Height() << " kind " << a.PixelKind() << " vs "
                                         << b.Width() << "x" << b.Height() << " kind " << b.PixelKind();
  // Bits are rounded up to whole bytes: 17 pixels of 24 bits give (408 + 7) / 8 = 51. Padding
  // after the last pixel of a row is thus left out of the comparison.
  const int bytes = (a.Width() * a.BitsPerPixel() + 7) / 8;
  for (int y = 0; y < a.Height(); ++y) {
    // The row is copied before `b` is asked for its own, so the comparison does not need two scan
    // line pointers to stay valid at once.
    const std::vector<uint8_t> row(a.ScanLine(y), a.ScanLine(y) + bytes);
    if (std::memcmp(row.data(), b.ScanLine(y), size_t(bytes)) != 0)
      return ::testing::AssertionFailure() << "row " << y << " differs";
  }
  return ::testing::AssertionSuccess();
}

using Op = void (*)(TPictureProc&);

// Each operation is a plain function, so that tables can hold it as an Op and Expected can run it
// on a bitmap without any window.
void FlipH(TPictureProc& p) { p.Flip(fdHorizontal); }
void FlipV(TPictureProc& p) { p.Flip(fdVertical); }
void RedEyes(TPictureProc& p) { p.RemoveRedEyes(); }
void Gray(TPictureProc& p) { p.ConvertToGray(); }
void Negative(TPictureProc& p) { p.Negative(); }
void Equalize(TPictureProc& p) { p.AutoEqualize(); }
void Edge(TPictureProc& p) { p.ApplyFilterPreset(fpEdge); }
void Emboss(TPictureProc& p) { p.ApplyFilterPreset(fpEmboss); }
void Blur(TPictureProc& p) { p.ApplyFilterPreset(fpBlur); }
void HighPass1(TPictureProc& p) { p.ApplyFilterPreset(fpHighPass1); }
void HighPass2(TPictureProc& p) { p.ApplyFilterPreset(fpHighPass2); }
void HighPass3(TPictureProc& p) { p.ApplyFilterPreset(fpHighPass3); }
void LowPass1(TPictureProc& p) { p.ApplyFilterPreset(fpLowPass1); }
void LowPass2(TPictureProc& p) { p.ApplyFilterPreset(fpLowPass2); }
// True turns anticlockwise: the script letter l pairs this function with RotateAnticlockwise.
void TurnLeft(TPictureProc& p) { p.Rotate90(true); }
void TurnRight(TPictureProc& p) { p.Rotate90(false); }
// An operation added to the command table belongs here too, or the check that results can be told
// apart will not cover it.
constexpr Op kEveryOperation[] = {FlipH,     FlipV,     RedEyes,  Gray,     Negative, Equalize, Edge,     Emboss,
                                  Blur,      HighPass1, HighPass2, HighPass3, LowPass1, LowPass2, TurnLeft, TurnRight};

// Joins the two routes to one result: the action as the application runs it, and the same
// operation applied directly to a bitmap.
struct TLetter {
  void (TActions::*action)();
  Op op;  // what the action does to the picture (null: a step of the history)
};

// Script letters: effects, u undo, r redo.
const std::map<char, TLetter>& Letters() {
  // Built on the first call and shared afterwards. Lookups use at(), so a script letter missing
  // here throws instead of passing unnoticed; S and O are handled by the script loop before any
  // lookup.
  static const std::map<char, TLetter> letters = {
      {'n', {&TActions::EffectNegative, Negative}},
      {'g', {&TActions::EffectGray, Gray}},
      {'b', {&TActions::EffectBlur, Blur}},
      {'e', {&TActions::EffectEmboss, Emboss}},
      {'d', {&TActions::EffectEdge, Edge}},
      {'h', {&TActions::EffectHighPass1, HighPass1}},
      {'f', {&TActions::EffectFlipHorizontal, FlipH}},
      {'y', {&TActions::RemoveRedEyes, RedEyes}},
      {'l', {&TActions::RotateAnticlockwise, TurnLeft}},
      {'u', {&TActions::UndoStep, nullptr}},
      {'r', {&TActions::RedoStep, nullptr}},
  };
  return letters;
}

class EffectsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the application object and its windows need a running Qt application.
    test::EnsureQtApp();
    ::setenv("VELMORA_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (config.Path() / "cache").c_str(), 1);
    // The working folder and the file size threshold belong to the whole process, so their old
    // values are kept for TearDown to put back.
    savedCwd = QDir::currentPath();
    savedMinFileSize = TIEBitmap::MinFileSizeOverride();
    // Start passes no arguments, so the current folder decides which pictures the application
    // opens with.
    QDir::setCurrent(QString::fromStdString(pics.Path().string()));
    // Both files hold the same pattern; what tells them apart is the name, which Start checks.
    WritePattern(pics.File("a.bmp"));
    WritePattern(pics.File("b.bmp"));
  }
  void TearDown() override {
    // The application goes first, while its settings folder, working folder and bitmap settings
    // are still those it ran with.
    app.reset();
    TIEBitmap::SetTempFolder("");
    TIEBitmap::SetMinFileSizeOverride(savedMinFileSize);
    // Leaves the picture folder before the TempDir members are destroyed, which happens after
    // TearDown.
    QDir::setCurrent(savedCwd);
    ::unsetenv("VELMORA_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }

  // Starts in the folder of pictures (the first one shown) or in an empty one.
  void Start(bool inEmptyFolder = false) {
    if (inEmptyFolder) QDir::setCurrent(QString::fromStdString(empty.Path().string()));
    app = std::make_unique<TApplication>(QStringList{}, dialogs);
    // Set before Start, so a quit requested through this hook at any later point does nothing to
    // the test run.
    app->quit = [] {};
    app->Start();
    // The picture's parameters and pixels are read just below, so showing it must have finished.
    app->Actions->WaitForPicture();
    // With no picture there is nothing to keep: `original` stays empty, and Expected is of no use
    // in such a test.
    if (inEmptyFolder) return;
    ASSERT_EQ(QFileInfo(QString::fromStdString(app->PictureIO1->Params().FileName)).fileName(), "a.bmp");
    // This copy is the baseline for Expected and for the direct pixel comparisons, so it is taken
    // before any effect runs.
    original.Assign(Picture());
  }
  // The first picture again, with a history emptied by showing it.
  void Reshow() {
    // Effects change the view's bitmap and not the file, so loading the file again brings back the
    // untouched pixels.
    app->Actions->ShowPicture(Path("a.bmp"));
    app->Actions->WaitForPicture();
  }

  TPictureView& View() { return *app->Form2->Image1(); }
  TIEBitmap& Picture() { return View().IEBitmap(); }
  TEditHistory& History() { return app->Actions->EditHistory(); }
  QString Path(const char* name) const { return QString::fromStdString(pics.File(name)); }
  // The first picture after `ops`, computed by the processing component itself.
  std::unique_ptr<TIEBitmap> Expected(const std::vector<Op>& ops) {
    auto picture = std::make_unique<TIEBitmap>();
    // Works on a copy, so `original` stays intact however many results a test computes. An empty
    // list of operations returns that plain copy.
    picture->Assign(original);
    for (Op op : ops) {
      // A new processor for each operation keeps state from passing from one to the next; the
      // picture itself carries the result on.
      TPictureProc proc(*picture);
      op(proc);
    }
    return picture;
  }
  std::unique_ptr<TIEBitmap> Expected(const std::string& letters) {
    std::vector<Op> ops;
    // Only effect letters may be given here: u and r have a null operation, which the loop in the
    // other overload would call.
    for (char c : letters) ops.push_back(Letters().at(c).op);
    return Expected(ops);
  }

  // Members are destroyed in reverse order, so these folders outlive the application and the
  // bitmaps declared below them.
  test::TempDir config, pics, empty;
  QString savedCwd;
  int64_t savedMinFileSize = -1;
  // Declared before `app`, which is handed this object and must not outlive it. Tests queue file
  // answers in it and read the reported errors from it.
  ScriptedDialogs dialogs;
  std::unique_ptr<TApplication> app;
  TIEBitmap original;
};

// Plays short scripts of edits and history steps, then compares the picture and both list lengths.
// The whole table runs twice, since stored copies must come back the same from memory and from
// temporary files.
TEST_F(EffectsWindowTest, EditHistoryFollowsTheEffectsAndTheShownPicture) {
  struct Case {
    const char* what;
    const char* script;    // letters above; S shows the picture again, O opens it by the dialog
    const char* expected;  // the effects whose result the view shows at the end
    // List lengths after the script. In "ngbedhuuuuuu" six edits store six copies, but the list
    // holds five, so the copy from before n is dropped and undo stops at the result of n. The
    // sixth undo finds an empty list, which stores a redo entry as in the "u" case, yet the redo
    // count stays at the limit of five.
    int undo, redo;
  } cases[] = {
      {"negative undone", "nu", "", 0, 1},
      {"negative undone and redone", "nur", "n", 1, 0},
      {"a further negative empties the redo list", "nun", "n", 1, 0},
      {"six edits, six undos: only five are undone", "ngbedhuuuuuu", "n", 0, 5},
      {"flip alone, then undo: nothing to undo, the flip stays", "fu", "f", 0, 1},
      {"negative, flip, undo: the copy saved before the negative returns", "nfu", "", 0, 1},
      {"a flip keeps no undo entry and empties the redo list", "nuf", "f", 0, 0},
      {"undo with an empty list changes nothing and stores a redo entry", "u", "", 0, 1},
      {"redo of that entry shows the same picture", "ur", "", 1, 0},
      {"red-eye removal keeps undo and leaves the redo list", "nuy", "y", 1, 1},
      {"a quarter turn keeps undo; undo turns it back", "lu", "", 0, 1},
      {"a quarter turn leaves the redo list", "nul", "l", 1, 1},
      {"a new picture shown empties both lists", "nnuS", "", 0, 0},
      {"a picture opened by the dialog empties both lists", "nnuO", "", 0, 0},
  };
  struct Storage {
    const char* what;
    int64_t minFileSize;
  } storages[] = {{"in memory", -1}, {"in temporary files", 64}};
  for (const Storage& storage : storages) {
    // Set before Start so that it covers the pictures this application allocates. The pattern has
    // 17 * 11 * 3 = 561 bytes of pixels, well above the threshold of 64.
    TIEBitmap::SetMinFileSizeOverride(storage.minFileSize);
    Start();
    for (const Case& c : cases) {
      const std::string what = std::string(storage.what) + ": " + c.what;
      Reshow();
      // The cases share one application, so each first proves that nothing is left of the one
      // before, neither pixels nor history entries.
      ASSERT_TRUE(Same(Picture(), original)) << what;
      ASSERT_EQ(History().UndoCount() + History().RedoCount(), 0) << what;
      for (const char* s = c.script; *s; ++s) {
        if (*s == 'S') {
          Reshow();
        } else if (*s == 'O') {
          // The answer must be queued before the menu item is triggered, because the dialog takes
          // it during that call.
          dialogs.fileAnswers.push_back(Path("a.bmp"));
          app->fmMainForm->Menu("mnu_Open")->trigger();
        } else {
          // The letter gives a pointer to a member function. The parentheses around the `.*`
          // expression are needed, as the call would otherwise bind first.
          app->Run([&] { ((*app->Actions).*(Letters().at(*s).action))(); });
        }
        if (storage.minFileSize > 0 && History().UndoCount() > 0) {
          // Proves that the second pass really keeps its undo copies on disk; without this check
          // it could silently repeat the first.
          ASSERT_EQ(History().UndoPicture()->Location(), ieTempFile) << what;
        }
      }
      EXPECT_TRUE(Same(Picture(), *Expected(c.expected))) << what;
      EXPECT_EQ(History().UndoCount(), c.undo) << what;
      EXPECT_EQ(History().RedoCount(), c.redo) << what;
    }
    // The streamed message is evaluated on failure alone, so front() is not called on an empty
    // list.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    // Start builds the new application before assigning it over the old one. Resetting here keeps
    // two from existing at once, and drops the old one's bitmaps before the threshold changes.
    app.reset();
  }
}

// The rows of a menu item or tools-window button and the operation it must run.
struct TCommand {
  const char* window;  // "viewer", "browser" or "tools"
  // A name does not identify an item by itself: mnu_RemoveRedEyes and mnu_HPLevel1 exist in both
  // menus, so the window decides where it is looked up.
  const char* name;
  Op op;
};

// The two menus offer the same fourteen operations; the quarter turns are reached from the tools
// window rows.
const TCommand kCommands[] = {
    {"viewer", "mnu_FlipHorizontal1", FlipH},
    {"viewer", "mnu_FlipVertical1", FlipV},
    {"viewer", "mnu_RemoveRedEyes", RedEyes},
    {"viewer", "mnu_ConvertToGray1", Gray},
    {"viewer", "mnu_Negative1", Negative},
    {"viewer", "mnu_Equalize1", Equalize},
    {"viewer", "mnu_Edge1", Edge},
    {"viewer", "mnu_Emboss1", Emboss},
    {"viewer", "mnu_Blur1", Blur},
    {"viewer", "mnu_HPLevel1", HighPass1},
    {"viewer", "mnu_HPLevel2", HighPass2},
    {"viewer", "mnu_HPLevel3", HighPass3},
    {"viewer", "mnu_LPLevel1", LowPass1},
    {"viewer", "mnu_LPLevel2", LowPass2},
    {"browser", "mnu_FlipHorizontal", FlipH},
    {"browser", "mnu_FlipVertical", FlipV},
    {"browser", "mnu_RemoveRedEyes", RedEyes},
    {"browser", "mnu_ConvertToGray", Gray},
    {"browser", "mnu_Negative", Negative},
    {"browser", "mnu_Equalize", Equalize},
    {"browser", "mnu_Edge", Edge},
    {"browser", "mnu_Emboss", Emboss},
    {"browser", "mnu_Blur", Blur},
    {"browser", "mnu_HPLevel1", HighPass1},
    {"browser", "mnu_HPLevel2", HighPass2},
    {"browser", "mnu_HPLevel3", HighPass3},
    {"browser", "mnu_LPLevel1", LowPass1},
    {"browser", "mnu_LPLevel2", LowPass2},
    {"tools", "SpeedButton4", TurnLeft},
    {"tools", "SpeedButton3", TurnRight},
    {"tools", "SpeedButton5", HighPass1},
    {"tools", "SpeedButton6", HighPass2},
    {"tools", "SpeedButton7", HighPass3},
    {"tools", "SpeedButton8", LowPass1},
    {"tools", "SpeedButton9", LowPass2},
    {"tools", "SpeedButton10", Blur},
    {"tools", "sbInvert", Negative},
    {"tools", "sbEmboss", Emboss},
    {"tools", "sbEdge", Edge},
};

TEST_F(EffectsWindowTest, EveryItemAndButtonRunsItsOperationOnTheShownPicture) {
  Start();
  // The fixture tells the operations apart, so an item wired to the wrong one shows.
  const size_t n = std::size(kEveryOperation);
  // Compares each pair once, 16 * 15 / 2 = 120 in all. If two operations gave equal pictures, a
  // swapped item could pass the loop below.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      ASSERT_FALSE(Same(*Expected({kEveryOperation[i]}), *Expected({kEveryOperation[j]})))
          << "operations " << i << " and " << j;

  for (const TCommand& c : kCommands) {
    // Starting from the untouched picture keeps results from piling up, so one wrong command does
    // not spoil the checks after it.
    Reshow();
    const std::string window = c.window;
    if (window == "tools") {
      QToolButton* button = app->fmImOptions->Button(c.name);
      // Fatal, unlike the picture comparison, because the pointer is used on the next line.
      ASSERT_NE(button, nullptr) << c.name;
      button->click();
    } else {
      QAction* item = window == "viewer" ? app->Form2->Menu(c.name) : app->fmMainForm->Menu(c.name);
      ASSERT_NE(item, nullptr) << c.window << " " << c.name;
      EXPECT_TRUE(item->isEnabled()) << c.name;
      item->trigger();
    }
    EXPECT_TRUE(Same(Picture(), *Expected({c.op}))) << c.window << " " << c.name;
  }
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

TEST_F(EffectsWindowTest, UndoAndRedoItemsOfBothMenusStepTheHistory) {
  Start();
  struct Case {
    const char* undo;
    const char* redo;
    // Lambdas without captures convert to this pointer type, so each row brings its own menu
    // lookup.
    QAction* (*find)(TApplication&, const char*);
  } cases[] = {
      {"mnu_Undo1", "mnu_Redo1", [](TApplication& a, const char* n) { return a.Form2->Menu(n); }},
      {"mnu_Undo", "mnu_Redo", [](TApplication& a, const char* n) { return a.fmMainForm->Menu(n); }},
  };
  for (const Case& c : cases) {
    Reshow();
    // Gives the history one entry to step over. The redo check below depends in turn on the undo
    // before it.
    app->Actions->EffectNegative();
    c.find(*app, c.undo)->trigger();
    EXPECT_TRUE(Same(Picture(), original)) << c.undo;
    c.find(*app, c.redo)->trigger();
    EXPECT_TRUE(Same(Picture(), *Expected("n"))) << c.redo;
  }
}

// Applies a negative under four kinds of selection and checks each pixel against a rule written
// without the selection code, then flips to see that the selection no longer matters.
TEST_F(EffectsWindowTest, SelectionLimitsTheColourOperationsButNotTheFlips) {
  Start();
  // Each selection with an independent rule for the pixels it holds (pixel centres inside).
  struct Case {
    const char* what;
    std::function<void(TPictureView&)> select;
    // For the rectangle at 2,1 of size 5 x 4 this means columns 2 to 6 and rows 1 to 4; the far
    // edges are outside.
    std::function<bool(int x, int y)> inside;
  } cases[] = {
      {"rectangle", [](TPictureView& v) { v.SelectRect(QRectF(2, 1, 5, 4)); },
       [](int x, int y) { return x >= 2 && x < 7 && y >= 1 && y < 5; }},
      {"ellipse", [](TPictureView& v) { v.SelectEllipse(QRectF(1, 1, 14, 8)); },
       [](int x, int y) {
         // The ellipse has its centre at 8,5 and radii 7 and 4. Pixel 1,4 gives about 0.86 + 0.02
         // and is inside; pixel 1,2 gives about 0.86 + 0.39 and is outside. No pixel centre falls
         // exactly on the curve, so the strict comparison leaves no doubtful pixel.
         const double dx = (x + 0.5 - 8) / 7, dy = (y + 0.5 - 5) / 4;
         return dx * dx + dy * dy < 1;
       }},
      {"polygon", [](TPictureView& v) { v.SelectPolygon(QPolygonF({{0, 0}, {16, 0}, {0, 10}})); },
       [](int x, int y) { return (x + 0.5) / 16 + (y + 0.5) / 10 < 1; }},
      // The red patch differs from every neighbour by more than the wand's tolerance.
      {"magic wand", [](TPictureView& v) { v.SelectMagicWand(4, 3); },
       [](int x, int y) { return x >= 3 && x < 7 && y >= 2 && y < 5; }},
  };
  for (const Case& c : cases) {
    Reshow();
    c.select(View());
    // Without a selection the operation would take the whole picture, and the failure would then
    // look like a fault of the negative.
    ASSERT_TRUE(View().Selected()) << c.what;
    app->fmMainForm->Menu("mnu_Negative")->trigger();
    TIEBitmap& shown = Picture();
    for (int y = 0; y < shown.Height(); ++y) {
      const std::vector<uint8_t> now(shown.ScanLine(y), shown.ScanLine(y) + shown.Width() * 3);
      const uint8_t* before = original.ScanLine(y);
      for (int x = 0; x < shown.Width(); ++x) {
        const bool in = c.inside(x, y);
        for (int k = 0; k < 3; ++k) {
          // A negative is 255 minus each byte: the patch's 20, 30, 230 becomes 235, 225, 25.
          // Pixels outside must keep their exact bytes.
          const int expected = in ? 255 - before[x * 3 + k] : before[x * 3 + k];
          ASSERT_EQ(now[x * 3 + k], expected) << c.what << ": " << x << "," << y << (in ? " inside" : " outside");
        }
      }
    }
    // The flip mirrors the whole picture, selection or not.
    TIEBitmap negative;
    // The flip changes the shown bitmap in place of this one, so the state before it has to be
    // copied first.
    negative.Assign(shown);
    app->Form2->Menu("mnu_FlipHorizontal1")->trigger();
    for (int y = 0; y < shown.Height(); ++y) {
      const std::vector<uint8_t> now(shown.ScanLine(y), shown.ScanLine(y) + shown.Width() * 3);
      const uint8_t* before = negative.ScanLine(y);
      // Column x must hold what column 16 - x held: column 0 comes from 16, and the middle column
      // 8 stays where it is.
      for (int x = 0; x < shown.Width(); ++x)
        ASSERT_EQ(std::memcmp(&now[x * 3], before + (shown.Width() - 1 - x) * 3, 3), 0) << c.what << ": " << x << "," << y;
    }
    // Keeps this selection from reaching into the next case.
    View().Deselect();
  }
}

// Runs the full command table with nothing loaded. The commands must neither report an error nor
// store an empty picture in the history.
TEST_F(EffectsWindowTest, AViewWithoutAPictureIsLeftAlone) {
  Start(true);
  ASSERT_EQ(Picture().Width(), 0);
  for (const TCommand& c : kCommands) {
    if (std::string(c.window) == "tools") app->fmImOptions->Button(c.name)->click();
    else (std::string(c.window) == "viewer" ? app->Form2->Menu(c.name) : app->fmMainForm->Menu(c.name))->trigger();
  }
  EXPECT_EQ(Picture().Width(), 0);
  EXPECT_EQ(History().UndoCount(), 0);
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

TEST_F(EffectsWindowTest, QuarterTurnSwapsTheSidesInTheCaption) {
  Start();
  // Read once and reused for all four captions, so a turn may change the size part and nothing
  // else.
  const QString description = QString::fromStdString(app->PictureIO1->Params().DescriptionText());
  ASSERT_EQ(app->Form2->windowTitle(), "a.bmp - 17x11 - " + description);
  app->fmImOptions->Button("SpeedButton4")->click();
  EXPECT_EQ(Picture().Width(), 11);
  EXPECT_EQ(app->Form2->windowTitle(), "a.bmp - 11x17 - " + description);
  // The copy in the history has the old dimensions, so undo and redo must refresh the caption as
  // well as the pixels.
  app->Form2->Menu("mnu_Undo1")->trigger();
  EXPECT_EQ(app->Form2->windowTitle(), "a.bmp - 17x11 - " + description);
  app->Form2->Menu("mnu_Redo1")->trigger();
  EXPECT_EQ(app->Form2->windowTitle(), "a.bmp - 11x17 - " + description);
}

TEST_F(EffectsWindowTest, AdjustmentDialogItemsArePresentAndEnabled) {
  Start();
  for (const char* page : {"Contrast", "HSV", "HSL", "RGB", "peEqualize", "FFT", "Gamma", "Sharpen", "UserFilter",
                           "BumpMap", "Lens", "Wave", "Morph", "Rotate"}) {
    // The viewer's item has the browser's name with a 1 added: Contrast gives mnu_Contrast and
    // mnu_Contrast1. The items are looked up without being triggered, so no dialog opens.
    const std::string browserItem = std::string("mnu_") + page, viewerItem = browserItem + "1";
    QAction* b = app->fmMainForm->Menu(browserItem.c_str());
    QAction* v = app->Form2->Menu(viewerItem.c_str());
    ASSERT_NE(b, nullptr) << browserItem;
    ASSERT_NE(v, nullptr) << viewerItem;
    EXPECT_TRUE(b->isEnabled()) << browserItem;
    EXPECT_TRUE(v->isEnabled()) << viewerItem;
  }
  // The FX button drops the effects menu down, which is also the picture's context menu.
  EXPECT_EQ(app->Form2->Button("ToolButton8")->menu(), app->Form2->PopupMenu1());
  // The parent shows that the item belongs to this very menu and not to a second one with equal
  // entries.
  EXPECT_EQ(app->Form2->Menu("mnu_Negative1")->parent(), app->Form2->PopupMenu1());
}

// Makes `window` the active window, as a click on it would.
bool Activate(QWidget* window) {
  // A hidden window cannot become active, so it is shown first. The result is false if activation
  // does not arrive before the wait runs out, and callers assert on it because focus and key
  // handling depend on it.
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

TEST_F(EffectsWindowTest, UndoAndRedoKeysWorkWhicheverWindowIsActive) {
  Start();
  app->Actions->ShowTools();
  struct Case {
    const char* what;
    QWidget* (*window)(TApplication&);
  } cases[] = {
      {"viewer", [](TApplication& a) -> QWidget* { return a.Form2; }},
      {"browser", [](TApplication& a) -> QWidget* { return a.fmMainForm; }},
      {"tools window", [](TApplication& a) -> QWidget* { return a.fmImOptions; }},
  };
  for (const Case& c : cases) {
    Reshow();
    app->Actions->EffectNegative();
    QWidget* window = c.window(*app);
    ASSERT_TRUE(Activate(window)) << c.what;
    // The hardest place for these keys: a line edit has its own undo and redo on them, yet here
    // they must step the picture's history.
    if (window == app->fmImOptions) app->fmImOptions->Edit1()->setFocus();
    // Keys go to the focused widget as they would from a keyboard, or to the window itself if
    // nothing has the focus. This is read after activation, which can move the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Same(Picture(), original)) << c.what << ": Ctrl+Z";
    QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(Same(Picture(), *Expected("n"))) << c.what << ": Ctrl+Y";
  }
}

// Steps are 12.5 up to 100 and 50 above it. At exactly 100 the direction decides: out goes to
// 87.5, in goes to 150.
TEST_F(EffectsWindowTest, ToolsZoomButtonsStepAroundOneHundred) {
  Start();
  TfmImOptions& tools = *app->fmImOptions;
  QLineEdit& edit = *tools.Edit1();
  struct Case {
    const char* what;
    double start;
    const char* button;
    std::vector<const char*> texts;  // the box after each press
  } cases[] = {
      {"out from 100: seven presses to 12.5, the eighth stays", 100, "SpeedButton2",
       {"87.5", "75", "62.5", "50", "37.5", "25", "12.5", "12.5"}},
      {"in from 87.5: 100, then steps of 50", 87.5, "SpeedButton1", {"100", "150", "200"}},
      {"out from 200: steps of 50 down to 100, then 12.5", 200, "SpeedButton2", {"150", "100", "87.5"}},
      {"in from 12.5", 12.5, "SpeedButton1", {"25", "37.5"}},
  };
  for (const Case& c : cases) {
    View().SetZoom(c.start);
    // Exact comparison is fine here, since multiples of 12.5 have exact binary values.
    ASSERT_EQ(View().Zoom(), c.start) << c.what;
    for (size_t i = 0; i < c.texts.size(); ++i) {
      tools.Button(c.button)->click();
      EXPECT_EQ(edit.text(), c.texts[i]) << c.what << ", press " << i + 1;
      // The box and the view must agree after each press, including the one at the lower limit
      // that changes nothing.
      EXPECT_EQ(View().Zoom(), edit.text().toDouble()) << c.what << ", press " << i + 1;
    }
  }
}

TEST_F(EffectsWindowTest, ToolsZoomBoxReadsARealNumberOnEnter) {
  Start();
  TfmImOptions& tools = *app->fmImOptions;
  app->Actions->ShowTools();
  // The key press and the selection check need the box to hold the focus, which requires an active
  // window.
  ASSERT_TRUE(Activate(&tools));
  QLineEdit& edit = *tools.Edit1();
  struct Case {
    const char* text;
    // Rejected and ignored input leaves the 100 set before the case. The row "1e2" also ends at
    // 100, so there the absence of an error is what shows that the text was read. In " 62,5 " the
    // spaces are dropped and the comma counts as a decimal point.
    double zoom;        // the view's zoom afterwards
    const char* error;  // the default error report's text, or null
  } cases[] = {
      {"37.5", 37.5, nullptr},
      {"250", 250, nullptr},
      {" 62,5 ", 62.5, nullptr},
      {"1e2", 100, nullptr},
      {"abc", 100, "'abc' is not a valid floating point value"},
      {"", 100, "'' is not a valid floating point value"},
      {"12.5%", 100, "'12.5%' is not a valid floating point value"},
      {"inf", 100, "'inf' is not a valid floating point value"},
      {"0", 100, nullptr},    // the view ignores it
      {"-50", 100, nullptr},  // likewise
  };
  for (const Case& c : cases) {
    View().SetZoom(100);
    // Errors pile up in the shared dialogs object, and the check below expects exactly one from
    // this case.
    dialogs.errors.clear();
    edit.setText(QString::fromUtf8(c.text));
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(View().Zoom(), c.zoom) << c.text;
    if (c.error) {
      ASSERT_EQ(dialogs.errors.size(), 1u) << c.text;
      EXPECT_EQ(dialogs.errors[0], QString::fromUtf8(c.error));
    } else {
      EXPECT_TRUE(dialogs.errors.empty()) << c.text;
      EXPECT_EQ(edit.selectedText(), edit.text()) << c.text << ": the text is selected again";
    }
  }
}

TEST_F(EffectsWindowTest, ToolsWindowShowsTheRoundedZoomWhenActivatedAndAClickSelectsAll) {
  Start();
  TfmImOptions& tools = *app->fmImOptions;
  EXPECT_FALSE(tools.isVisible());
  app->fmMainForm->Menu("mnu_Tools")->trigger();
  EXPECT_TRUE(tools.isVisible());
  EXPECT_TRUE(tools.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(tools.width(), 86);
  struct Case {
    double zoom;
    const char* text;
  } cases[] = {{62.5, "62"}, {87.5, "88"}, {33.3333, "33"}, {150, "150"}};
  // Zoom is set while the viewer is active, so that activating the tools window afterwards is a
  // real change, the moment at which the box takes the new value. Halves round to the even number:
  // 62.5 shows 62 but 87.5 shows 88.
  for (const Case& c : cases) {
    ASSERT_TRUE(Activate(app->Form2)) << c.text;
    View().SetZoom(c.zoom);
    ASSERT_TRUE(Activate(&tools)) << c.text;
    EXPECT_EQ(tools.Edit1()->text(), c.text) << c.zoom;
  }
  QLineEdit& edit = *tools.Edit1();
  // Activation may have left the text selected, so it is cleared to prove that the click selects
  // it. The 150 is from the last row above.
  edit.deselect();
  QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(3, edit.height() / 2));
  EXPECT_EQ(edit.selectedText(), "150");
}

// Rows run in order on one window: the unknown code follows Russian, so its expected texts are the
// Russian ones left in place. Moving that row would change what it must expect.
TEST_F(EffectsWindowTest, ToolsWindowCaptionsFollowTheLanguage) {
  Start();
  TfmImOptions& tools = *app->fmImOptions;
  struct Case {
    const char* code;
    const char* title, *zoom, *invert;
  } cases[] = {
      {"ENU", "Tool-box", "Zoom", "Invert"},
      {"RUS", "Инструменты", "Масштаб:", "Инвертировать"},
      {"XYZ", "Инструменты", "Масштаб:", "Инвертировать"},  // unknown: nothing changes
  };
  // First start: English.
  EXPECT_EQ(tools.windowTitle(), "Tool-box");
  for (const Case& c : cases) {
    tools.ApplyLanguage(c.code);
    EXPECT_EQ(tools.windowTitle(), QString::fromUtf8(c.title)) << c.code;
    EXPECT_EQ(tools.findChild<QLabel*>("lbZoom")->text(), QString::fromUtf8(c.zoom)) << c.code;
    EXPECT_EQ(tools.Button("sbInvert")->text(), QString::fromUtf8(c.invert)) << c.code;
    // The percent sign and the button's digit are the same in each language, so switching must
    // leave them alone.
    EXPECT_EQ(tools.findChild<QLabel*>("Label1")->text(), "%") << c.code;
    EXPECT_EQ(tools.Button("SpeedButton7")->text(), "3") << c.code;
  }
}

}  // namespace
}  // namespace velmora
