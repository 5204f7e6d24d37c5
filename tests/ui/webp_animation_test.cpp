// An animated WebP in the viewer: it advances on the frame timer with each frame's own
// delay, as a GIF does; a still WebP stops the timer.
#include <QSignalSpy>
#include <QTimer>

#include "ui/viewer_fixture.h"

namespace velmora {
namespace {

using test::Quote;

class WebpAnimationTest : public test::ViewerFixture {};

TEST_F(WebpAnimationTest, FramesAdvanceWithTheirOwnDelays) {
  if (!test::HaveTool("img2webp")) GTEST_SKIP() << "img2webp is needed";
  const TIEBgr colours[] = {MakeBgr(255, 0, 0), MakeBgr(0, 255, 0), MakeBgr(0, 0, 255)};
  // Three different delays, so an interval left over from another frame cannot pass by chance.
  const int delays[] = {60, 150, 90};
  std::string command = "img2webp -loop 0 -lossless";
  for (int i = 0; i < 3; ++i) {
    const std::string png = pics.File("f" + std::to_string(i) + ".png");
    test::WriteColourPicture(png, 8, 8, colours[i]);
    // img2webp applies -d to the images after it, so each delay has to precede its own file.
    command += " -d " + std::to_string(delays[i]) + " " + Quote(png);
  }
  ASSERT_EQ(test::RunCommand(command + " -o " + Quote(pics.File("anim.webp")) + " 2>/dev/null"), 0);
  test::WriteColourPicture(pics.File("still.webp"), 8, 8, colours[0]);
  Start();
  app->Actions->ShowPicture(Path("anim.webp"));
  app->Actions->WaitForPicture();
  QTimer& timer = app->Form2->Timer1();
  ASSERT_EQ(app->PictureIO1->Params().WebpImageCount, 3);
  ASSERT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), delays[0]);
  // The colours can be compared exactly because the animation is encoded with -lossless.
  const QRgb shown[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  EXPECT_EQ(app->Form2->Image1()->RenderRegion(0, 0, 2, 2).pixel(1, 1), shown[0]);
  // Four ticks on three frames give the indices 1, 2, 0, 1, which covers the wrap back to the
  // first frame and one step beyond it.
  for (int tick = 1; tick <= 4; ++tick) {
    // A new spy for each pass waits for one further timeout. By the time wait returns, that
    // emission is over and the directly connected handlers have run.
    QSignalSpy spy(&timer, &QTimer::timeout);
    ASSERT_TRUE(spy.wait(2000)) << tick;
    const int frame = tick % 3;
    EXPECT_EQ(app->PictureIO1->Params().WebpImageIndex, frame) << tick;
    EXPECT_EQ(timer.interval(), delays[frame]) << tick;
    EXPECT_EQ(app->Form2->Image1()->RenderRegion(0, 0, 2, 2).pixel(1, 1), shown[frame]) << tick;
  }
  app->Actions->ShowPicture(Path("still.webp"));
  app->Actions->WaitForPicture();
  EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace velmora
