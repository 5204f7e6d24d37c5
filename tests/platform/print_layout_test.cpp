/*
 * Checks PlacePictureOnPage, which turns a picture's pixels and dpi into a rectangle in device
 * dots: pixels / dpi * device dpi on each axis, shrunk by one common factor if it overflows, then
 * centred. The cases also pin a shifted area and empty input.
 */
#include "platform/print_layout.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(PrintLayout, PlacesByResolutionShrinksWhatDoesNotFitAndCentres) {
  // A4 printable area at 600 device dots per inch, 0.25 inch margins.
  const TPageRect area{150, 150, 4660, 6716};
  // 6000 x 600 pixels at 300 dpi ask for 12000 x 1200 dots at 600; the width allows 4660, so the
  // height becomes 1200 * 4660 / 12000 = 466.
  struct Case {
    const char* what;
    int w, h, dpiX, dpiY;
    TPageRect expected;
  } cases[] = {
      {"one inch square at 300 dpi", 300, 300, 300, 300, {150 + (4660 - 600) / 2.0, 150 + (6716 - 600) / 2.0, 600, 600}},
      {"different horizontal and vertical resolution", 300, 300, 300, 150,
       {150 + (4660 - 600) / 2.0, 150 + (6716 - 1200) / 2.0, 600, 1200}},
      {"too wide: fitted to the width", 6000, 600, 300, 300, {150, 150 + (6716 - 466) / 2.0, 4660, 466}},
      {"too tall: fitted to the height", 300, 8000, 100, 100, {150 + (4660 - 6716 * 300.0 / 8000) / 2.0, 150, 6716 * 300.0 / 8000, 6716}},
      {"exactly the area", 4660, 6716, 600, 600, {150, 150, 4660, 6716}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TPageRect r = PlacePictureOnPage(c.w, c.h, c.dpiX, c.dpiY, area, 600, 600);
    EXPECT_NEAR(r.x, c.expected.x, 1e-6);
    EXPECT_NEAR(r.y, c.expected.y, 1e-6);
    EXPECT_NEAR(r.width, c.expected.width, 1e-6);
    EXPECT_NEAR(r.height, c.expected.height, 1e-6);
  }
}

TEST(PrintLayout, DeviceResolutionsScaleEachAxis) {
  const TPageRect r = PlacePictureOnPage(100, 100, 100, 100, {0, 0, 1000, 1000}, 200, 400);
  EXPECT_DOUBLE_EQ(r.width, 200);
  EXPECT_DOUBLE_EQ(r.height, 400);
  // One inch is 200 dots across and 400 down, leaving (1000 - 200) / 2 = 400 and (1000 - 400) / 2
  // = 300.
  EXPECT_DOUBLE_EQ(r.x, 400);
  EXPECT_DOUBLE_EQ(r.y, 300);
}

TEST(PrintLayout, AnEmptyPictureOrAreaGivesNothingToDraw) {
  for (const TPageRect& r : {PlacePictureOnPage(0, 10, 72, 72, {0, 0, 100, 100}, 72, 72),
                              PlacePictureOnPage(10, 10, 72, 72, {0, 0, 0, 100}, 72, 72)}) {
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
  }
}

}  // namespace
}  // namespace velmora
