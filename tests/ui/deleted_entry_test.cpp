// Files deleted while the folder is shown: the thumbnail view follows the folder as the
// list does, and Previous and Next step to the neighbours of a deleted entry's place.
#include <gtest/gtest.h>

#include <QListView>
#include <QTest>
#include <filesystem>

#include "ui/shell_list_model.h"
#include "view/TThumbnailView.h"
#include "viewer_fixture.h"

namespace velmora {
namespace {

using test::WriteColourPicture;

class DeletedEntryTest : public test::ViewerFixture {
 protected:
  void WriteFive() {
    for (int i = 0; i < 5; ++i) {
      const std::string name = std::string(1, char('a' + i)) + ".bmp";
      if (!std::filesystem::exists(pics.File(name))) WriteColourPicture(pics.File(name), 4 + i, 4, MakeBgr(uint8_t(40 * i), 0, 0));
    }
  }
  // The entries of the visible view, in its order (the list's, or the folder's for thumbnails).
  QStringList Entries() {
    QStringList names;
    if (Browser().ListMode()) {
      for (int i = 0; i < Browser().ShellListModel()->Count(); ++i) names << Browser().ShellListModel()->Name(i);
    } else {
      TThumbnailView& thumbs = *Browser().ThumbView1();
      for (int i = 0; i < thumbs.Count(); ++i) names << QFileInfo(thumbs.FileName(i)).fileName();
    }
    return names;
  }
  // A click on the entry, as the user would select it.
  void Choose(int index) {
    if (Browser().ListMode()) Browser().ShellList1()->setCurrentIndex(Browser().ShellListModel()->index(index));
    else Browser().ThumbView1()->SetSelectedIndex(index);
  }
};

// Positions are those of the five entries before the deletion; -1: no other picture is shown.
struct Step {
  const char* what;
  int deleted, selected;
  int previous, previousAgain, next;
};

constexpr Step kSteps[] = {
    {"the shown first entry", 0, 0, 1, 1, 1},
    {"the shown middle entry", 2, 2, 1, 0, 3},
    {"the shown last entry", 4, 4, 3, 2, -1},
    {"the first entry, another shown", 0, 2, 1, 1, 3},
    {"the middle entry, the one after it shown", 2, 3, 1, 0, 4},
    {"the last entry, another shown", 4, 2, 1, 0, 3},
};

TEST_F(DeletedEntryTest, PreviousAndNextGoToTheNeighboursOfADeletedEntrysPlace) {
  for (const bool thumbnails : {false, true}) {
    for (const Step& step : kSteps) {
      for (const bool forward : {false, true}) {
        SCOPED_TRACE(std::string(thumbnails ? "thumbnails: " : "list: ") + step.what + (forward ? ", Next" : ", Previous"));
        app.reset();
        WriteFive();
        Start({QString::fromStdString(pics.Path().string())});
        if (thumbnails) Trigger("mnu_TurnThumb");
        const QStringList before = Entries();
        ASSERT_EQ(before.size(), 5);
        Choose(step.selected);
        ASSERT_EQ(Shown(), before[step.selected]);
        std::filesystem::remove(pics.File(before[step.deleted].toStdString()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Entries().size() == 4; }, 5000));
        EXPECT_FALSE(Entries().contains(before[step.deleted]));
        if (forward) {
          QTest::keyClick(&View(), Qt::Key_Space);
          EXPECT_EQ(Shown(), before[step.next < 0 ? step.selected : step.next]);
        } else {
          QTest::keyClick(&View(), Qt::Key_Backspace);
          EXPECT_EQ(Shown(), before[step.previous]);
          QTest::keyClick(&View(), Qt::Key_Backspace);
          EXPECT_EQ(Shown(), before[step.previousAgain]) << "the second step goes on from the first";
        }
        EXPECT_TRUE(dialogs.errors.empty());
      }
    }
  }
}

// The hidden view follows the folder too; the file selected there going changes nothing
// for the steps in the visible one.
TEST_F(DeletedEntryTest, AFileSelectedInTheHiddenViewGoingLeavesTheStepsAlone) {
  WriteFive();
  Start({QString::fromStdString(pics.Path().string())});
  Trigger("mnu_TurnThumb");
  TThumbnailView& thumbs = *Browser().ThumbView1();
  thumbs.SetSelectedIndex(Entries().indexOf("d.bmp"));
  ASSERT_EQ(Shown(), "d.bmp");
  Trigger("mnu_TurnList");
  Choose(2);
  ASSERT_EQ(Shown(), "c.bmp");
  std::filesystem::remove(pics.File("d.bmp"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Entries().size() == 4 && thumbs.Count() == 4; }, 5000));
  QTest::keyClick(&View(), Qt::Key_Backspace);
  EXPECT_EQ(Shown(), "b.bmp");
}

// Files made, removed and renamed in the shown folder come and go in the thumbnail view,
// the thumbnails already made kept and the selection on its file.
TEST_F(DeletedEntryTest, TheThumbnailViewFollowsTheFolder) {
  WriteFive();
  Start({QString::fromStdString(pics.Path().string())});
  Trigger("mnu_TurnThumb");
  TThumbnailView& thumbs = *Browser().ThumbView1();
  ASSERT_TRUE(thumbs.WaitForThumbnails(10000));
  const QStringList before = Entries();
  Choose(before.indexOf("c.bmp"));
  ASSERT_EQ(Shown(), "c.bmp");
  const int decodes = thumbs.DecodeCount() + thumbs.CacheHitCount();
  int changes = 0;
  QObject::connect(&thumbs, &TThumbnailView::FolderChanged, [&](bool) { ++changes; });

  struct Change {
    const char* what;
    std::function<void()> act;
    QStringList present, absent;
  } changes_[] = {
      {"a file removed", [&] { std::filesystem::remove(pics.File("a.bmp")); }, {}, {"a.bmp"}},
      {"a picture added", [&] { WriteColourPicture(pics.File("f.bmp"), 6, 6, MakeBgr(0, 9, 0)); }, {"f.bmp"}, {}},
      {"a picture renamed", [&] { std::filesystem::rename(pics.File("e.bmp"), pics.File("renamed.bmp")); }, {"renamed.bmp"}, {"e.bmp"}},
      {"a file the engine cannot name", [&] { test::WriteFileBytes(pics.File("notes.txt"), {'x'}); }, {}, {"notes.txt"}},
      {"a hidden picture", [&] { WriteColourPicture(pics.File(".hidden.bmp"), 6, 6, MakeBgr(0, 9, 0)); }, {}, {".hidden.bmp"}},
  };
  for (const Change& c : changes_) {
    SCOPED_TRACE(c.what);
    c.act();
    if (!c.present.isEmpty() || !c.absent.isEmpty()) {
      ASSERT_TRUE(QTest::qWaitFor([&] {
        const QStringList now = Entries();
        for (const QString& p : c.present)
          if (!now.contains(p)) return false;
        for (const QString& a : c.absent)
          if (now.contains(a)) return false;
        return true;
      }, 5000));
    }
    QTest::qWait(400);
    const QStringList now = Entries();
    for (const QString& a : c.absent) EXPECT_FALSE(now.contains(a));
    EXPECT_EQ(QFileInfo(thumbs.FileName(thumbs.SelectedIndex())).fileName(), "c.bmp");
    for (int i = 0; i < thumbs.Count(); ++i) EXPECT_EQ(thumbs.Caption(i), QFileInfo(thumbs.FileName(i)).fileName());
  }
  EXPECT_EQ(Entries().size(), 5);  // b c d f renamed
  ASSERT_TRUE(thumbs.WaitForThumbnails(10000));
  for (int i = 0; i < thumbs.Count(); ++i) EXPECT_TRUE(thumbs.IsThumbnailReady(i)) << thumbs.FileName(i).toStdString();
  // only the two new files were made; the others kept their thumbnails
  EXPECT_EQ(thumbs.DecodeCount() + thumbs.CacheHitCount() - decodes, 2);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(Shown(), "c.bmp") << "changes on disk never show a picture";
  // back in the list, which shows hidden files too
  Trigger("mnu_TurnList");
  EXPECT_EQ(Browser().ShellListModel()->Count(), 6);
}

// A burst of new pictures is taken by a few refreshes, not one per file.
TEST_F(DeletedEntryTest, TheThumbnailViewTakesABurstOfFilesTogether) {
  WriteFive();
  Start({QString::fromStdString(pics.Path().string())});
  Trigger("mnu_TurnThumb");
  TThumbnailView& thumbs = *Browser().ThumbView1();
  int changes = 0;
  QObject::connect(&thumbs, &TThumbnailView::FolderChanged, [&](bool) { ++changes; });
  for (int i = 0; i < 20; ++i) WriteColourPicture(pics.File("new" + std::to_string(i) + ".bmp"), 3, 3, MakeBgr(0, 0, 9));
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbs.Count() == 25; }, 5000));
  QTest::qWait(600);
  EXPECT_EQ(thumbs.Count(), 25);
  EXPECT_LT(changes, 10);
  EXPECT_TRUE(thumbs.WaitForThumbnails(10000));
}

}  // namespace
}  // namespace velmora
