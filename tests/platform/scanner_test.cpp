#include "platform/scanner.h"

#include <gtest/gtest.h>

#include <cmath>

#include "raster/iebitmap.h"
#include "support/sane_config.h"

namespace velmora {
namespace {

// The test backend scans 80 x 100 mm unless told otherwise.
int ExpectedPixels(double mm, int dpi) { return int(std::lround(mm / 25.4 * dpi)); }

TEST(Scanner, ListsTheTestBackendsDevice) {
  ASSERT_TRUE(test::SaneTestBackendInstalled()) << "install libsane1";
  test::PrivateSaneConfig config;
  const std::vector<TScanDevice> devices = ScanDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "test:0");
  EXPECT_FALSE(devices[0].vendor.empty());
}

TEST(Scanner, AConfigurationWithoutBackendsFindsNoDevice) {
  test::PrivateSaneConfig config(std::vector<std::string>{});
  EXPECT_TRUE(ScanDevices().empty());
}

TEST(Scanner, ADeviceThatIsGoneFailsByNameAndLeavesThePicture) {
  test::PrivateSaneConfig config;  // one device: test:0
  TIEBitmap picture(3, 2, ie8Gray);
  const TScanResult r = AcquireScan({"test:3", "Color", 8, 50}, picture, nullptr);
  EXPECT_EQ(r.status, TScanResult::Status::Failed);
  EXPECT_NE(r.reason.find("test:3"), std::string::npos) << r.reason;
  EXPECT_EQ(picture.Width(), 3);
}

struct AcquireCase {
  const char* what;
  TScanSettings settings;
  std::vector<std::string> conf;
  TIEPixelKind kind;
  int bitsPerSample, samplesPerPixel;
};

TEST(Scanner, AcquiresTheKindSizeAndResolutionAskedFor) {
  ASSERT_TRUE(test::SaneTestBackendInstalled()) << "install libsane1";
  const AcquireCase cases[] = {
      {"colour, 8 bits", {"test:0", "Color", 8, 25}, {"test-picture \"Color pattern\""}, ie24Bgr, 8, 3},
      {"colour, 16 bits", {"test:0", "Color", 16, 30}, {"test-picture \"Color pattern\""}, ie24Bgr, 16, 3},
      {"colour in three passes", {"test:0", "Color", 8, 20}, {"three-pass true", "test-picture \"Color pattern\""},
       ie24Bgr, 8, 3},
      {"gray, 8 bits", {"test:0", "Gray", 8, 40}, {"test-picture \"Solid white\""}, ie8Gray, 8, 1},
      {"gray, 16 bits", {"test:0", "Gray", 16, 45}, {"test-picture \"Solid white\""}, ie16Gray, 16, 1},
      {"line-art", {"test:0", "Lineart", 0, 50}, {"test-picture \"Solid white\""}, ie1Bit, 1, 1},
  };
  for (const AcquireCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::PrivateSaneConfig config({"test"}, c.conf);
    TIEBitmap picture;
    int calls = 0;
    const TScanResult r = AcquireScan(c.settings, picture, [&](int percent) {
      EXPECT_GE(percent, 0);
      EXPECT_LE(percent, 100);
      ++calls;
      return true;
    });
    ASSERT_EQ(r.status, TScanResult::Status::Done) << r.reason;
    EXPECT_GT(calls, 0);
    EXPECT_EQ(picture.PixelKind(), c.kind);
    EXPECT_NEAR(picture.Width(), ExpectedPixels(80, c.settings.resolution), 1);
    EXPECT_NEAR(picture.Height(), ExpectedPixels(100, c.settings.resolution), 1);
    EXPECT_EQ(r.dpiX, c.settings.resolution);
    EXPECT_EQ(r.dpiY, c.settings.resolution);
    EXPECT_EQ(r.bitsPerSample, c.bitsPerSample);
    EXPECT_EQ(r.samplesPerPixel, c.samplesPerPixel);
    if (c.kind == ie24Bgr) {
      bool coloured = false;  // a colour pattern, not gray copied into three channels
      for (int y = 0; y < picture.Height() && !coloured; ++y) {
        const uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x)
          if (row[x * 3] != row[x * 3 + 2] || row[x * 3 + 1] != row[x * 3 + 2]) coloured = true;
      }
      EXPECT_TRUE(coloured);
    } else {
      // Solid white: full scale in every kind (line-art: every bit set, our white).
      const uint8_t* row = picture.ScanLine(picture.Height() / 2);
      const int bytes = (picture.Width() * BitsPerPixelOf(c.kind)) / 8;
      for (int i = 0; i < bytes; ++i) ASSERT_EQ(row[i], 0xFF) << "byte " << i;
    }
  }
}

TEST(Scanner, LineArtBlackIsClearBits) {
  test::PrivateSaneConfig config({"test"}, {"test-picture \"Solid black\""});
  TIEBitmap picture;
  const TScanResult r = AcquireScan({"test:0", "Lineart", 0, 50}, picture, nullptr);
  ASSERT_EQ(r.status, TScanResult::Status::Done) << r.reason;
  ASSERT_EQ(picture.PixelKind(), ie1Bit);
  const uint8_t* row = picture.ScanLine(0);
  for (int i = 0; i < picture.Width() / 8; ++i) ASSERT_EQ(row[i], 0x00) << "byte " << i;
}

TEST(Scanner, CancellingMidScanLeavesThePictureAsItWas) {
  test::PrivateSaneConfig config;
  TIEBitmap picture(5, 4, ie8Gray);
  picture.Fill(77);
  int calls = 0;
  const TScanResult r = AcquireScan({"test:0", "Gray", 8, 300}, picture, [&](int) { return ++calls < 2; });
  EXPECT_EQ(r.status, TScanResult::Status::Cancelled);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(picture.Width(), 5);
  ASSERT_EQ(picture.Height(), 4);
  EXPECT_EQ(picture.ScanLine(3)[4], 77);
}

TEST(Scanner, AModeTheDeviceLacksIsRefusedByName) {
  test::PrivateSaneConfig config;
  TIEBitmap picture;
  const TScanResult r = AcquireScan({"test:0", "Infrared", 8, 50}, picture, nullptr);
  EXPECT_EQ(r.status, TScanResult::Status::Failed);
  EXPECT_NE(r.reason.find("Infrared"), std::string::npos) << r.reason;
}

}  // namespace
}  // namespace velmora
