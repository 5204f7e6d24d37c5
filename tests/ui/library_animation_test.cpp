// Animated WebP and JPEG XL files in the viewer: they advance on the frame timer with each
// frame's own delay, as a GIF does; a still one stops the timer.
#include <QSignalSpy>
#include <QTimer>

#include "ui/viewer_fixture.h"

namespace velmora {
namespace {

using test::Quote;

class LibraryAnimationTest : public test::ViewerFixture {
 protected:
  // The format's frame fields: index shown and frame count.
  using Field = int TIOParamsVals::*;

  // Shows the animation, follows its timer for four ticks and then switches to the still picture.
  // Frames must be red, green and blue in that order; index and count pick the format's own
  // members of the parameters, so WebP and JPEG XL share this routine.
  void PlaysWithItsDelays(const char* animation, const char* still, const int (&delays)[3], Field index,
                          Field count) {
    Start();
    app->Actions->ShowPicture(Path(animation));
    app->Actions->WaitForPicture();
    QTimer& timer = app->Form2->Timer1();
    const TIOParamsVals& p = app->PictureIO1->Params();
    ASSERT_EQ(p.*count, 3);
    ASSERT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), delays[0]);
    const QRgb shown[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    EXPECT_EQ(app->Form2->Image1()->RenderRegion(0, 0, 2, 2).pixel(1, 1), shown[0]);
    // Four ticks over three frames show 1, 2, 0, 1, which covers the wrap to the first frame and a
    // step after it.
    for (int tick = 1; tick <= 4; ++tick) {
      QSignalSpy spy(&timer, &QTimer::timeout);
      // The wait runs the event loop that delivers the timeout; when it returns, slots directly
      // connected to the signal have run and the new frame can be checked.
      ASSERT_TRUE(spy.wait(2000)) << tick;
      const int frame = tick % 3;
      EXPECT_EQ(p.*index, frame) << tick;
      EXPECT_EQ(timer.interval(), delays[frame]) << tick;
      EXPECT_EQ(app->Form2->Image1()->RenderRegion(0, 0, 2, 2).pixel(1, 1), shown[frame]) << tick;
    }
    app->Actions->ShowPicture(Path(still));
    app->Actions->WaitForPicture();
    EXPECT_FALSE(timer.isActive());
  }

  // Must stay in step with the pixel values in PlaysWithItsDelays.
  const TIEBgr colours[3] = {MakeBgr(255, 0, 0), MakeBgr(0, 255, 0), MakeBgr(0, 0, 255)};
};

TEST_F(LibraryAnimationTest, WebpFramesAdvanceWithTheirOwnDelays) {
  if (!test::HaveTool("img2webp")) GTEST_SKIP() << "img2webp is needed";
  const int delays[] = {60, 150, 90};
  // Lossless, because the played pixels are compared for exact colour. Each -d applies to the file
  // after it, so the delay comes first.
  std::string command = "img2webp -loop 0 -lossless";
  for (int i = 0; i < 3; ++i) {
    const std::string png = pics.File("f" + std::to_string(i) + ".png");
    test::WriteColourPicture(png, 8, 8, colours[i]);
    command += " -d " + std::to_string(delays[i]) + " " + Quote(png);
  }
  ASSERT_EQ(test::RunCommand(command + " -o " + Quote(pics.File("anim.webp")) + " 2>/dev/null"), 0);
  test::WriteColourPicture(pics.File("still.webp"), 8, 8, colours[0]);
  PlaysWithItsDelays("anim.webp", "still.webp", delays, &TIOParamsVals::WebpImageIndex,
                     &TIOParamsVals::WebpImageCount);
}

TEST_F(LibraryAnimationTest, JxlFramesAdvanceWithTheirOwnDelays) {
  if (!test::HaveTool("cjxl")) GTEST_SKIP() << "cjxl is needed";
  const int delays[] = {60, 150, 90};
  std::string command = "convert";
  for (int i = 0; i < 3; ++i) {
    const std::string png = pics.File("f" + std::to_string(i) + ".png");
    test::WriteColourPicture(png, 8, 8, colours[i]);
    // GIF delays count hundredths of a second, so 60, 150 and 90 ms become 6, 15 and 9; delays
    // here must be multiples of 10.
    command += " -delay " + std::to_string(delays[i] / 10) + " " + Quote(png);
  }
  ASSERT_EQ(test::RunCommand(command + " -loop 0 " + Quote(pics.File("anim.gif"))), 0);
  // The GIF carries the frames and their delays into cjxl; distance 0 keeps the colours exact.
  ASSERT_EQ(test::RunCommand("cjxl -d 0 " + Quote(pics.File("anim.gif")) + " " +
                             Quote(pics.File("anim.jxl")) + " >/dev/null 2>&1"),
            0);
  test::WriteColourPicture(pics.File("still.jxl"), 8, 8, colours[0]);
  PlaysWithItsDelays("anim.jxl", "still.jxl", delays, &TIOParamsVals::JxlImageIndex,
                     &TIOParamsVals::JxlImageCount);
}

}  // namespace
}  // namespace velmora
