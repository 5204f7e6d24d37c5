/*
 * Drives the slide show through the viewer's buttons, the browser's menu and direct calls to
 * SlideShowTick(), then checks the state, the picture shown and the questions asked. The state is
 * not stored in one place: it is worked out from whether the slide-show timer runs and whether
 * app->State.SlideShowActive is set. Calling the tick directly keeps the steps exact; one test
 * lets the Qt timer fire by itself. Questions collect in dialogs.questions, and loops that reuse
 * one app bring the show back to Off before the next round.
 */
#include <QComboBox>
#include <QListView>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "ui/shell_list_model.h"
#include "ui/viewer_fixture.h"
#include "view/TThumbnailView.h"

namespace velmora {
namespace {

// The four combinations of two independent flags, timer running and show active: Running has both,
// Paused only the active flag, TimerOnly only the timer, Off neither.
enum class TShow { Off, Running, Paused, TimerOnly };

const char* Name(TShow s) {
  switch (s) {
    case TShow::Off:
      return "Off";
    case TShow::Running:
      return "Running";
    case TShow::Paused:
      return "Paused";
    case TShow::TimerOnly:
      return "Timer only";
  }
  return "?";
}

class SlideShowTest : public test::ViewerFixture {
 protected:
  // The pictures must exist before a test calls Start(). The tests count on list rows 0, 1 and 2
  // being a.bmp, b.bmp and c.bmp.
  void SetUp() override {
    ViewerFixture::SetUp();
    WriteThreePictures();
  }

  QTimer& SlideTimer() { return Browser().Timer1(); }
  // Besides deriving the state, every call checks that the Qt timer agrees with the slide-show
  // timer. At interval 0 the show may count as running while the Qt timer must be inactive.
  TShow State() {
    const bool running = Actions().SlideShowTimerRunning();
    // With a non-zero interval the Qt timer runs exactly when the slide-show timer does.
    EXPECT_EQ(SlideTimer().isActive(), running && SlideTimer().interval() > 0);
    const bool active = app->State.SlideShowActive;
    if (running) return active ? TShow::Running : TShow::TimerOnly;
    return active ? TShow::Paused : TShow::Off;
  }
  // The three ways in: the viewer's play and pause buttons and the browser's F4 item.
  void Play() { Viewer().Button("ToolButton7")->click(); }
  void Pause() { Viewer().Button("ToolButton9")->click(); }
  void F4() { Trigger("mnu_SlideShow"); }
  // Reaches `state` from Off through the operations themselves.
  void Reach(TShow state) {
    // The clicks below give the wanted state only when starting from Off, because both buttons act
    // according to the current state.
    ASSERT_EQ(State(), TShow::Off);
    if (state == TShow::Running) Play();
    if (state == TShow::Paused) {
      Play();
      Pause();
    }
    // Pause switches the timer without setting the active flag, so pressing it in Off starts a
    // bare timer.
    if (state == TShow::TimerOnly) Pause();
    ASSERT_EQ(State(), state) << Name(state);
  }
  // Selecting the row is followed by an explicit ShowPicture() of the current path, and the wait
  // makes sure the load is over before the caller goes on.
  void SelectRow(int row) {
    Browser().SetListSelectedIndex(row);
    Actions().ShowPicture(Actions().CurrentListFilePath());
    Actions().WaitForPicture();
  }
  void SelectThumbnail(int index) {
    Browser().ThumbView1()->SetSelectedIndex(index);  // as a click would: shows it
    Actions().WaitForPicture();
  }
};

// Runs each start state against each event in list and thumbnail mode. Four states times four
// events, less the two skipped pairs, gives 14 cases per mode. For example, from Paused another
// Pause must lead to Running, the same as Play.
TEST_F(SlideShowTest, StatesChangeAsTheTransitionTableSays) {
  struct Row {
    TShow from;
    TShow toggle, pause, endOfFolder;
  } table[] = {
      {TShow::Off, TShow::Running, TShow::TimerOnly, TShow::Off},  // no end without a running timer
      {TShow::Running, TShow::Off, TShow::Paused, TShow::Paused},
      {TShow::Paused, TShow::Running, TShow::Running, TShow::Paused},
      {TShow::TimerOnly, TShow::Off, TShow::Off, TShow::Off},
  };
  // Play and F4 are separate events but share the table's toggle column, so both must act alike.
  // The trace prints the event as a number, so 2 means kPause.
  enum Event { kToggleByButton, kToggleByMenu, kPause, kEndOfFolder };
  for (const bool thumbnails : {false, true}) {
    Start();
    if (thumbnails) Trigger("mnu_TurnThumb");
    for (const Row& row : table) {
      for (const Event event : {kToggleByButton, kToggleByMenu, kPause, kEndOfFolder}) {
        // In Off and Paused the timer does not run, so no tick can come and there is no end of
        // folder to test.
        if (event == kEndOfFolder && (row.from == TShow::Off || row.from == TShow::Paused)) continue;
        SCOPED_TRACE(std::string(thumbnails ? "thumbnails, " : "list, ") + Name(row.from) + ", event " +
                     std::to_string(event));
        // On the last picture the next tick is the end of the folder.
        if (thumbnails)
          SelectThumbnail(2);
        else
          SelectRow(2);
        Reach(row.from);
        // Questions pile up over the rows, so the check compares with the count taken here: one
        // more after the end of the folder, none after the other events.
        const size_t asked = dialogs.questions.size();
        TShow expected = row.endOfFolder;
        switch (event) {
          case kToggleByButton:
            Play();
            expected = row.toggle;
            break;
          case kToggleByMenu:
            F4();
            expected = row.toggle;
            break;
          case kPause:
            Pause();
            expected = row.pause;
            break;
          case kEndOfFolder:
            Actions().SlideShowTick();
            break;
        }
        EXPECT_EQ(State(), expected) << "became " << Name(State());
        EXPECT_EQ(dialogs.questions.size(), asked + (event == kEndOfFolder ? 1 : 0));
        // back to Off for the next row
        if (Actions().SlideShowTimerRunning()) Pause();
        // Pausing a Running show leaves it Paused, with the flag still set; clearing the flag
        // turns that into Off.
        app->State.SlideShowActive = false;
        ASSERT_EQ(State(), TShow::Off);
      }
    }
    app.reset();
  }
}

TEST_F(SlideShowTest, TimerTakesTheIntervalInSecondsAndItsTicksAdvance) {
  Start();
  EXPECT_EQ(SlideTimer().interval(), 5000);  // first start: 5 s
  EXPECT_FALSE(SlideTimer().isActive());
  EXPECT_EQ(Shown(), "a.bmp");
  app->Settings.SlideInterval = 7;
  Actions().ApplySlideInterval();
  EXPECT_EQ(SlideTimer().interval(), 7000);
  // The tick is the timer's: with a short interval the show advances by itself.
  SlideTimer().setInterval(1);
  Play();
  ASSERT_TRUE(SlideTimer().isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == "c.bmp"; }, 60000));
  // In list mode the question comes one tick after c.bmp appears, so it needs a wait of its own.
  // Asking also pauses the show, which is why c.bmp stays.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.questions.empty(); }, 60000));
  EXPECT_EQ(State(), TShow::Paused);
  EXPECT_EQ(Shown(), "c.bmp");
}

TEST_F(SlideShowTest, IntervalOfZeroNeverFires) {
  Start();
  // Zero and negative seconds must both end up as a timer interval of 0.
  for (const int seconds : {0, -3}) {
    SCOPED_TRACE(seconds);
    app->Settings.SlideInterval = seconds;
    Actions().ApplySlideInterval();
    Play();
    // Running, but a timer that is not started never fires: a Qt timer of interval 0
    // would fire at every turn of the event loop.
    EXPECT_EQ(State(), TShow::Running);
    EXPECT_EQ(SlideTimer().interval(), 0);
    EXPECT_FALSE(SlideTimer().isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), "a.bmp");
    // A new interval from the preferences makes the running show advance again.
    app->Settings.SlideInterval = 2;
    // The show is still running here, so applying 2 seconds must also start the Qt timer, not just
    // set its interval.
    Actions().ApplySlideInterval();
    EXPECT_TRUE(SlideTimer().isActive());
    EXPECT_EQ(SlideTimer().interval(), 2000);
    // Toggles Running to Off, so the round with -3 starts from the same state as the round with 0.
    Play();
    EXPECT_EQ(State(), TShow::Off);
  }
}

TEST_F(SlideShowTest, ListModeStepsInListOrderAndAsksOneIntervalAfterTheLastPicture) {
  Start();
  Browser().ShellList1()->selectionModel()->clearSelection();
  Play();
  EXPECT_EQ(Shown(), "a.bmp");  // starting shows nothing
  const std::vector<const char*> expected = {"a.bmp", "b.bmp", "c.bmp"};
  for (const char* name : expected) {
    Actions().SlideShowTick();  // with nothing selected the first tick shows the first entry
    EXPECT_EQ(Shown(), name);
    EXPECT_EQ(Browser().ShellListModel()->Name(Browser().ListSelectedIndex()), name);
    EXPECT_TRUE(dialogs.questions.empty()) << name;
    EXPECT_EQ(State(), TShow::Running);
  }
  // Lets reads from the three earlier ticks finish before the spy is attached; a late one for
  // c.bmp would otherwise look like a repeated read.
  WaitUntilIdle();
  QSignalSpy reads(&Actions().PictureLoader(), &TPictureLoader::ReadFinished);
  Actions().SlideShowTick();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], QString("Current folder ends.\r\nDo you want to add the folder to the favourites?"));
  EXPECT_EQ(State(), TShow::Paused);
  // No picture is shown again.
  EXPECT_FALSE(Actions().PictureLoading());
  EXPECT_EQ(Shown(), "c.bmp");
  WaitUntilIdle();
  for (const QList<QVariant>& read : reads) EXPECT_NE(QFileInfo(read[0].toString()).fileName(), "c.bmp");
  // Play resumes; the next tick ends again.
  Play();
  EXPECT_EQ(State(), TShow::Running);
  Actions().SlideShowTick();
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(State(), TShow::Paused);
}

TEST_F(SlideShowTest, StartedOnTheLastEntryTheFirstTickAsksAndShowsNothing) {
  Start();
  SelectRow(2);
  Play();
  const QString caption = Viewer().windowTitle();
  Actions().SlideShowTick();
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_FALSE(Actions().PictureLoading());
  EXPECT_EQ(Shown(), "c.bmp");
  EXPECT_EQ(Viewer().windowTitle(), caption);
  EXPECT_EQ(State(), TShow::Paused);
}

TEST_F(SlideShowTest, EmptyFolderAsksAtTheFirstTickInBothModes) {
  test::TempDir empty;
  QDir::setCurrent(QString::fromStdString(empty.Path().string()));
  for (const bool thumbnails : {false, true}) {
    SCOPED_TRACE(thumbnails ? "thumbnails" : "list");
    // The question list outlives the app that is reset after each mode, so it is emptied to count
    // this mode's question alone.
    dialogs.questions.clear();
    Start();
    if (thumbnails) Trigger("mnu_TurnThumb");
    Play();
    Actions().SlideShowTick();
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(State(), TShow::Paused);
    app.reset();
  }
}

TEST_F(SlideShowTest, YesAddsTheFolderToTheFavouritesEachTime) {
  Start();
  QComboBox& favourites = *Browser().cbFavorites();
  const int before = favourites.count();
  const QString folder = Browser().SelectedPath();
  for (const bool answer : {true, false, true}) {
    SelectRow(2);
    // The answer has to be queued before the tick that asks the question.
    dialogs.yesNoAnswers.push_back(answer);
    Play();
    Actions().SlideShowTick();
    Pause();  // Paused -> Running: stop it again
    Play();
  }
  // Two of the three answers are yes, and the same folder is added both times: duplicates are
  // kept.
  ASSERT_EQ(favourites.count(), before + 2);
  EXPECT_EQ(favourites.itemText(before), folder);
  EXPECT_EQ(favourites.itemText(before + 1), folder);
}

// Unlike list mode, which asks one tick after the last picture, thumbnail mode asks in the tick
// that reaches it. From index 0 the first tick goes to 1 silently, the second goes to 2 and asks.
TEST_F(SlideShowTest, ThumbnailModeAsksTogetherWithTheLastPicture) {
  Start();
  Trigger("mnu_TurnThumb");
  TThumbnailView& thumbs = *Browser().ThumbView1();
  ASSERT_EQ(thumbs.Count(), 3);
  SelectThumbnail(0);
  Play();
  Actions().SlideShowTick();
  EXPECT_EQ(thumbs.SelectedIndex(), 1);
  EXPECT_TRUE(dialogs.questions.empty());
  Actions().SlideShowTick();
  EXPECT_EQ(thumbs.SelectedIndex(), 2);
  EXPECT_EQ(dialogs.questions.size(), 1u);  // in the same tick as the last picture
  EXPECT_EQ(Shown(), QFileInfo(thumbs.FileName(2)).fileName());
  EXPECT_EQ(State(), TShow::Paused);
  thumbs.WaitForThumbnails(5000);
}

TEST_F(SlideShowTest, EndOfFolderQuestionIsInTheInterfaceLanguageInBothModes) {
  struct Case {
    const char* language;
    const char* question;
  } cases[] = {
      {"ENU", "Current folder ends.\r\nDo you want to add the folder to the favourites?"},
      {"RUS", "Данная папка закончилась.\r\nХотите ли Вы добавить ее адрес к любимым папкам?"},
      {"BUL", "Папката е приключена.\r\nИскате ли да я добавите при избраните?"},
  };
  Start();
  for (const Case& c : cases) {
    Actions().ApplyLanguage(c.language);
    for (const bool thumbnails : {false, true}) {
      SCOPED_TRACE(std::string(c.language) + (thumbnails ? " thumbnails" : " list"));
      Trigger(thumbnails ? "mnu_TurnThumb" : "mnu_TurnList");
      if (thumbnails)
        SelectThumbnail(2);
      else
        SelectRow(2);
      // One app serves all six pairs of language and mode, so earlier questions are dropped before
      // counting.
      dialogs.questions.clear();
      Play();
      Actions().SlideShowTick();
      ASSERT_EQ(dialogs.questions.size(), 1u);
      EXPECT_EQ(dialogs.questions[0], QString::fromUtf8(c.question));
      Play();  // Paused -> Running
      Play();  // -> Off
    }
  }
  Browser().ThumbView1()->WaitForThumbnails(5000);
}

TEST_F(SlideShowTest, PictureThatFailsDoesNotStopTheShow) {
  // Five bytes are too few for a bitmap header, so reading b.bmp fails although the file is there
  // and keeps its place in the list.
  test::WriteFileBytes(pics.File("b.bmp"), {'B', 'M', 1, 2, 3});
  Start();
  Play();
  Actions().SlideShowTick();
  // The message is set by the outcome of the load, so the load must be over before it is checked.
  Actions().WaitForPicture();
  EXPECT_FALSE(View().Message().isEmpty());  // b.bmp could not be read
  EXPECT_EQ(State(), TShow::Running);
  Actions().SlideShowTick();
  EXPECT_EQ(Shown(), "c.bmp");
  EXPECT_TRUE(View().Message().isEmpty());
  EXPECT_EQ(State(), TShow::Running);
}

// The active flag decides, not the timer: Paused still uses the transition, while TimerOnly
// advances without one. With the normal transition switched off, any that runs must come from the
// slide-show settings.
TEST_F(SlideShowTest, PicturesUseTheSlideShowTransitionExactlyWhileTheShowIsActive) {
  Start();
  app->Settings.TransitionNormal = false;
  app->Settings.TransitionSlideShow = true;
  app->Settings.TransStyleSlideShow = 0;
  // Long enough that a started transition is still running when it is checked.
  app->Settings.DurationSlideShow = 60000;
  struct Case {
    TShow state;
    bool transition;
  } cases[] = {{TShow::Running, true}, {TShow::Paused, true}, {TShow::TimerOnly, false}, {TShow::Off, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.state));
    // Starts from row 0 so that the click on row 1 really changes the picture. Any transition left
    // over is stopped before the state is set up, so that it cannot be taken for a new one.
    SelectRow(0);
    View().StopTransition();
    Reach(c.state);
    // A click on a row, as the user selects a picture by hand.
    QListView* list = Browser().ShellList1();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(Browser().ShellListModel()->index(1)).center());
    EXPECT_EQ(Shown(), "b.bmp");
    EXPECT_EQ(View().TransitionRunning(), c.transition);
    View().StopTransition();
    // Only the two states with a running timer can receive a tick.
    if (c.state == TShow::Running || c.state == TShow::TimerOnly) {
      Actions().SlideShowTick();  // and a tick shows the next the same way
      EXPECT_EQ(Shown(), "c.bmp");
      EXPECT_EQ(View().TransitionRunning(), c.transition);
      View().StopTransition();
    }
    if (Actions().SlideShowTimerRunning()) Pause();
    app->State.SlideShowActive = false;
  }
}

}  // namespace
}  // namespace velmora
