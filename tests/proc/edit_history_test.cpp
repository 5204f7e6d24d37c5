// The edit history: bounded undo and redo lists of saved copies, the undo and redo steps,
// and copies kept in temporary files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "proc/edit_history.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A 3 x 2 grey picture whose every pixel holds `version`: what an edit changes.
void MakeVersion(TIEBitmap& picture, int version) {
  picture.Allocate(3, 2, ie8Gray);
  picture.Fill(version);
}

// One pixel is enough, because MakeVersion fills the whole picture with a single value.
int VersionOf(TIEBitmap& picture) { return picture.ScanLine(0)[0]; }

// Runs a script on a picture starting at version 0: 'e' saves undo and makes the next
// version, 'u' an undo step, 'r' a redo step (a returned picture replaces the current one).
struct Scripted {
  TEditHistory history;
  std::unique_ptr<TIEBitmap> current = std::make_unique<TIEBitmap>();
  // Number of the coming edit, used for both its caption and the version it makes. The entry
  // captioned "edit n" therefore holds version n - 1, the picture as it was before that edit.
  int next = 1;

  Scripted() { MakeVersion(*current, 0); }
  void Run(const std::string& script) {
    for (char step : script) {
      if (step == 'e') {
        history.SaveUndo(*current, "edit " + std::to_string(next));
        // The copy has to be saved before this line, which overwrites the pixels in place.
        MakeVersion(*current, next++);
      } else if (step == 'u' || step == 'r') {
        // The current picture is passed in because a step also stores it in the opposite list.
        // With nothing to restore the result is null and the current picture stays, although the
        // opposite list may still have grown.
        auto restored = step == 'u' ? history.UndoStep(*current) : history.RedoStep(*current);
        if (restored) current = std::move(restored);
      }
    }
  }
};

// In the six-edit case versions 0 to 5 are saved and the limit of five drops version 0. Five undos
// walk back from 6 to 1 and store 6, 5, 4, 3, 2 for redo. The sixth finds no undo entry, keeps
// version 1 and stores it too, pushing out version 6, so redo still counts five.
TEST(EditHistory, StepsFollowTheUndoAndRedoLists) {
  struct Case {
    const char* what;
    const char* script;
    int version, undo, redo;
  } cases[] = {
      {"an edit undone", "eu", 0, 0, 1},
      {"an edit undone and redone", "eur", 1, 1, 0},
      {"two edits, both undone, one redone", "eeuur", 1, 1, 1},
      {"six edits keep five: six undos return to the first edit", "eeeeeeuuuuuu", 1, 0, 5},
      {"undo on an empty list keeps the picture and stores a redo entry", "u", 0, 0, 1},
      {"that redo entry restores the same picture", "ur", 0, 1, 0},
      {"redo on an empty list stores an undo entry", "r", 0, 1, 0},
  };
  for (const Case& c : cases) {
    // A fresh history and picture for each case, so counts and version numbers start from zero.
    Scripted s;
    s.Run(c.script);
    EXPECT_EQ(VersionOf(*s.current), c.version) << c.what;
    EXPECT_EQ(s.history.UndoCount(), c.undo) << c.what;
    EXPECT_EQ(s.history.RedoCount(), c.redo) << c.what;
  }
}

TEST(EditHistory, FullListDropsItsOldestEntry) {
  Scripted s;
  s.Run("eeeeee");
  ASSERT_EQ(s.history.UndoCount(), 5);
  // Index 0 is the newest entry and the highest index the oldest. "edit 1" has been dropped, which
  // leaves "edit 6" down to "edit 2".
  EXPECT_EQ(s.history.UndoCaption(0), "edit 6");
  EXPECT_EQ(s.history.UndoCaption(4), "edit 2");
  EXPECT_EQ(VersionOf(*s.history.UndoPicture(4)), 1);
  EXPECT_EQ(s.history.UndoPicture(5), nullptr);
  EXPECT_EQ(s.history.UndoCaption(5), "");
  // A smaller limit drops the oldest of both lists.
  s.Run("uu");
  // Two undos have left edits 4, 3 and 2 to undo and two entries to redo. The new limit removes
  // only "edit 2", since the redo list already fits.
  s.history.SetUndoLimit(2);
  EXPECT_EQ(s.history.UndoCount(), 2);
  EXPECT_EQ(s.history.UndoCaption(0), "edit 4");
  EXPECT_EQ(s.history.UndoCaption(1), "edit 3");
  EXPECT_EQ(s.history.RedoCount(), 2);
  s.history.SetUndoLimit(0);
  // With a limit of zero neither the save nor the step leaves an entry behind.
  s.Run("eu");
  EXPECT_EQ(s.history.UndoCount() + s.history.RedoCount(), 0);
}

TEST(EditHistory, CaptionsTravelWithTheStep) {
  Scripted s;
  s.history.SaveUndo(*s.current, "Negative");
  MakeVersion(*s.current, 9);
  // The caption moves to the redo entry, while the picture stored there is the one being left,
  // version 9.
  s.Run("u");
  EXPECT_EQ(s.history.RedoCaption(), "Negative");
  EXPECT_EQ(VersionOf(*s.history.RedoPicture()), 9);
  s.Run("r");
  EXPECT_EQ(s.history.UndoCaption(), "Negative");
  EXPECT_EQ(VersionOf(*s.history.UndoPicture()), 0);
  s.history.ClearUndo();
  s.Run("u");
  EXPECT_EQ(s.history.RedoCaption(), "");  // nothing to undo: no caption
}

TEST(EditHistory, PictureWithoutPixelsIsNotStored) {
  TEditHistory history;
  TIEBitmap empty;
  history.SaveUndo(empty, "x");
  EXPECT_EQ(history.UndoCount(), 0);
  TIEBitmap noRows;
  noRows.Allocate(5, 0, ie24Bgr);
  // A null result alone would prove little, as the undo list is empty anyway. The redo count that
  // follows shows that the picture without rows was not stored.
  EXPECT_EQ(history.UndoStep(noRows), nullptr);
  EXPECT_EQ(history.RedoCount(), 0);
}

TEST(EditHistory, CopiesAreIndependentOfThePicture) {
  TEditHistory history;
  TIEBitmap picture;
  MakeVersion(picture, 7);
  history.SaveUndo(picture, "x");
  // Fill writes into the existing pixels, so a stored entry sharing them would now read 8.
  picture.Fill(8);
  EXPECT_EQ(VersionOf(*history.UndoPicture()), 7);
}

// A picture whose every byte of pixels and alpha is set from its position, of each kind.
void Pattern(TIEBitmap& picture, TIEPixelKind kind, bool alpha) {
  picture.Allocate(37, 23, kind);
  for (int y = 0; y < picture.Height(); ++y) {
    uint8_t* row = picture.ScanLine(y);
    // RowBytes takes in the row padding as well. The cast keeps the sum modulo 256.
    for (int x = 0; x < picture.RowBytes(); ++x) row[x] = uint8_t(x * 31 + y * 17 + kind);
  }
  if (kind == ie8Indexed)
    for (int i = 0; i < 256; ++i) picture.SetPaletteEntry(i, TIEBgr{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  if (alpha) {
    TIEBitmap& a = picture.AlphaChannel();
    for (int y = 0; y < a.Height(); ++y) {
      uint8_t* row = a.ScanLine(y);
      for (int x = 0; x < a.Width(); ++x) row[x] = uint8_t(x * 5 + y);
    }
    // The alpha values reach at most 36 * 5 + 22 = 202, so the plane is not fully opaque and the
    // flag has to say so.
    picture.SetAlphaFull(false);
  }
}

void ExpectSame(TIEBitmap& a, TIEBitmap& b, const std::string& what) {
  ASSERT_EQ(a.Width(), b.Width()) << what;
  ASSERT_EQ(a.Height(), b.Height()) << what;
  ASSERT_EQ(a.PixelKind(), b.PixelKind()) << what;
  // Bytes that carry pixels, rounded up and without row padding: 37 pixels take 5 bytes at 1 bit
  // and 111 at 24 bits.
  const int bytes = (a.Width() * a.BitsPerPixel() + 7) / 8;
  for (int y = 0; y < a.Height(); ++y) {
    // Row a is copied first, so its pointer is no longer needed once ScanLine is called on b.
    std::vector<uint8_t> rowA(a.ScanLine(y), a.ScanLine(y) + bytes);
    ASSERT_EQ(std::memcmp(rowA.data(), b.ScanLine(y), size_t(bytes)), 0) << what << ": row " << y;
  }
  for (int i = 0; i < a.PaletteCount(); ++i) ASSERT_EQ(a.Palette(i), b.Palette(i)) << what << ": palette " << i;
  ASSERT_EQ(a.HasAlphaChannel(), b.HasAlphaChannel()) << what;
  // The alpha plane is a bitmap too and goes through the same checks.
  if (a.HasAlphaChannel()) ExpectSame(a.AlphaChannel(), b.AlphaChannel(), what + " (alpha)");
}

int FilesIn(const fs::path& folder) {
  // The fixture only names the folder and does not create it, so a missing folder counts as
  // holding no files.
  if (!fs::exists(folder)) return 0;
  int n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file();
  return n;
}

// Points the temporary folder, a setting shared by all bitmaps, at a directory of the test's own
// and restores the earlier value afterwards.
class EditHistoryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = TIEBitmap::TempFolder();
    TIEBitmap::SetTempFolder(folder_.string());
  }
  void TearDown() override { TIEBitmap::SetTempFolder(savedFolder_); }

  test::TempDir dir_;
  // Built from dir_, which must stay declared above it because members are initialised in
  // declaration order.
  fs::path folder_ = dir_.Path() / "cache";
  std::string savedFolder_;
};

TEST_F(EditHistoryFiles, LargeCopiesLiveInTemporaryFilesAndRestoreExactly) {
  struct Case {
    const char* what;
    TIEPixelKind kind;
    bool alpha;
  } cases[] = {
      {"1-bit", ie1Bit, false},       {"grey with alpha", ie8Gray, true}, {"indexed with alpha", ie8Indexed, true},
      {"16-bit grey", ie16Gray, false}, {"24-bit with alpha", ie24Bgr, true}, {"float", ie32f, false},
  };
  for (const Case& c : cases) {
    TEditHistory history;
    TIEBitmap picture, original;
    Pattern(picture, c.kind, c.alpha);
    original.Assign(picture);
    // Set after the reference copy is made, so the low threshold applies to the picture under test
    // and the entries saved from it.
    picture.SetMinFileSize(10);  // every plane of this picture is larger
    history.SaveUndo(picture, "edit");
    TIEBitmap* copy = history.UndoPicture();
    ASSERT_NE(copy, nullptr) << c.what;
    EXPECT_EQ(copy->Location(), ieTempFile) << c.what;
    EXPECT_EQ(fs::path(copy->TempFileName()).parent_path(), folder_) << c.what;
    EXPECT_EQ(history.MemoryInUse(), 0) << c.what;
    // An alpha channel is kept in a file of its own, hence two files.
    EXPECT_EQ(FilesIn(folder_), c.alpha ? 2 : 1) << c.what;

    // Wipes the source, so matching pixels can only come from the stored copy.
    picture.Fill(0);
    std::unique_ptr<TIEBitmap> restored = history.UndoStep(picture);
    ASSERT_NE(restored, nullptr) << c.what;
    ExpectSame(*restored, original, c.what);
    EXPECT_EQ(restored->MinFileSize(), 10) << c.what << ": the picture's own threshold comes back";
    // The redo entry made from the filled picture went to a file as well.
    ASSERT_EQ(history.RedoCount(), 1) << c.what;
    EXPECT_EQ(history.RedoPicture()->Location(), ieTempFile) << c.what;
    // Released before the files are counted, so that neither the restored picture nor the history
    // still holds one.
    restored.reset();
    history.Clear();
    EXPECT_EQ(FilesIn(folder_), 0) << c.what << ": files deleted with their entries";
  }
}

TEST_F(EditHistoryFiles, MemoryBudgetSendsFurtherCopiesToFiles) {
  TEditHistory history;
  TIEBitmap picture;
  Pattern(picture, ie24Bgr, false);  // 112 bytes a row, 23 rows
  const int64_t bytes = PictureBytes(picture);
  ASSERT_EQ(bytes, 112 * 23);
  // Room for exactly two copies, 2 * 2576 = 5152 bytes. The third would bring the total to 7728
  // and goes to a file.
  history.SetMemoryBudget(2 * bytes);
  for (int i = 0; i < 3; ++i) history.SaveUndo(picture, "edit");
  // Index 2 is the first copy saved. Copies already in memory stay there when a later one no
  // longer fits.
  EXPECT_EQ(history.UndoPicture(2)->Location(), ieInMemory);
  EXPECT_EQ(history.UndoPicture(1)->Location(), ieInMemory);
  EXPECT_EQ(history.UndoPicture(0)->Location(), ieTempFile);
  EXPECT_EQ(history.MemoryInUse(), 2 * bytes);
  // Emptying the list gives the budget back.
  history.ClearUndo();
  history.SaveUndo(picture, "edit");
  EXPECT_EQ(history.UndoPicture()->Location(), ieInMemory);
}

}  // namespace
}  // namespace velmora
