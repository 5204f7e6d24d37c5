/*
 * Runs scans against the SANE test backend and checks how raw frames become pictures. ScanDevices
 * lists what the current configuration offers, and AcquireScan takes a device, mode, depth and
 * resolution, fills a picture and reports progress. The ScanFrames tests skip the device and hand
 * made-up frames to PictureFromScanFrames. A PrivateSaneConfig has to be in place before the
 * scanner calls, since it decides which devices exist. Where a scan is refused or cancelled, the
 * checks expect the caller's picture to be left alone.
 */
#include "platform/scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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
  // The explicit empty list selects no backend. The default constructor would give the
  // configuration with device test:0 used by the other tests.
  test::PrivateSaneConfig config(std::vector<std::string>{});
  EXPECT_TRUE(ScanDevices().empty());
}

TEST(Scanner, ADeviceThatIsGoneFailsByNameAndLeavesThePicture) {
  test::PrivateSaneConfig config;  // one device: test:0
  TIEBitmap picture(3, 2, ie8Gray);
  // The settings are device, mode, depth and resolution in dpi. A null progress callback is
  // accepted.
  const TScanResult r = AcquireScan({"test:3", "Color", 8, 50}, picture, nullptr);
  EXPECT_EQ(r.status, TScanResult::Status::Failed);
  EXPECT_NE(r.reason.find("test:3"), std::string::npos) << r.reason;
  EXPECT_EQ(picture.Width(), 3);
}

// The kind describes the resulting picture, while the last two numbers describe what the device
// delivered. They can differ: 16-bit colour ends as ie24Bgr but is reported as 16 bits per sample.
struct AcquireCase {
  const char* what;
  TScanSettings settings;
  std::vector<std::string> conf;
  TIEPixelKind kind;
  int bitsPerSample, samplesPerPixel;
};

TEST(Scanner, AcquiresTheKindSizeAndResolutionAskedFor) {
  ASSERT_TRUE(test::SaneTestBackendInstalled()) << "install libsane1";
  // Line-art is asked for with depth 0 and reported as 1 bit. The three-pass case sends red, green
  // and blue separately and must end in the same kind of picture as a single pass.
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
    // The configuration is rebuilt for each case because the test pattern and the number of passes
    // are backend options, not scan settings.
    test::PrivateSaneConfig config({"test"}, c.conf);
    TIEBitmap picture;
    int calls = 0;
    const TScanResult r = AcquireScan(c.settings, picture, [&](int percent) {
      EXPECT_GE(percent, 0);
      EXPECT_LE(percent, 100);
      ++calls;
      // Returning true lets the scan go on; false would cancel it.
      return true;
    });
    ASSERT_EQ(r.status, TScanResult::Status::Done) << r.reason;
    EXPECT_GT(calls, 0);
    EXPECT_EQ(picture.PixelKind(), c.kind);
    // At 25 dpi, 80 mm is 78.7 pixels, expected as 79, and 100 mm is 98.4, expected as 98. One
    // pixel of slack allows for the device rounding its scan area differently.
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
      // The division leaves out a partly used last byte, whose padding bits are not checked. A
      // line-art row of 157 pixels has 19 full bytes and 5 bits left over.
      const int bytes = (picture.Width() * BitsPerPixelOf(c.kind)) / 8;
      for (int i = 0; i < bytes; ++i) ASSERT_EQ(row[i], 0xFF) << "byte " << i;
    }
  }
}

// Together with the solid white case above, this fixes the polarity: a set bit is white and a
// clear bit is black.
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
  // The callback accepts the first report and refuses the second. 300 dpi makes the scan long
  // enough for a second report to come.
  const TScanResult r = AcquireScan({"test:0", "Gray", 8, 300}, picture, [&](int) { return ++calls < 2; });
  EXPECT_EQ(r.status, TScanResult::Status::Cancelled);
  // Exactly two calls also shows that nothing is reported after the refusal.
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(picture.Width(), 5);
  ASSERT_EQ(picture.Height(), 4);
  // The size and the last pixel of the last row are unchanged, so scanned rows did not go straight
  // into the caller's picture.
  EXPECT_EQ(picture.ScanLine(3)[4], 77);
}

TEST(Scanner, AModeTheDeviceLacksIsRefusedByName) {
  test::PrivateSaneConfig config;
  TIEBitmap picture;
  const TScanResult r = AcquireScan({"test:0", "Infrared", 8, 50}, picture, nullptr);
  EXPECT_EQ(r.status, TScanResult::Status::Failed);
  EXPECT_NE(r.reason.find("Infrared"), std::string::npos) << r.reason;
}

// The arguments are format, bits per sample, pixels per line, bytes per line, line count and data.
// The formats are SANE's frame numbers: 0 gray, 1 RGB, 2 red, 3 green, 4 blue.
TScanFrame Frame(int format, int depth, int ppl, int bpl, int lines, std::vector<uint8_t> data) {
  return TScanFrame{format, depth, ppl, bpl, lines, std::move(data)};
}

TEST(ScanFrames, ThreeColourFramesMakeOneColourPictureAndSixteenBitGrayKeepsItsSamples) {
  TIEBitmap picture;
  int bits = 0, samples = 0;
  std::string why;
  // Blue first: the frames' kinds, not their order, say which channel each one is.
  ASSERT_TRUE(PictureFromScanFrames({Frame(4, 8, 2, 2, 1, {30, 31}), Frame(2, 8, 2, 2, 1, {10, 11}),
                                     Frame(3, 8, 2, 2, 1, {20, 21})},
                                    picture, &bits, &samples, &why))
      << why;
  ASSERT_EQ(picture.PixelKind(), ie24Bgr);
  const uint8_t* row = picture.ScanLine(0);
  // Pixels are stored blue, green, red, so the first pixel takes 30, 20 and 10 from the three
  // frames and the second 31, 21 and 11.
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{30, 20, 10, 31, 21, 11}));
  EXPECT_EQ(samples, 3);
  const uint16_t words[2] = {0x1234, 0xFFFE};  // host order, as SANE sends them
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), words, 4);
  ASSERT_TRUE(PictureFromScanFrames({Frame(0, 16, 2, 4, 1, bytes)}, picture, &bits, &samples, &why)) << why;
  ASSERT_EQ(picture.PixelKind(), ie16Gray);
  row = picture.ScanLine(0);
  // The low byte comes first, so 0x1234 is seen as 34 12. These expected bytes hold on a
  // little-endian host.
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF}));
  EXPECT_EQ(bits, 16);
}

TEST(ScanFrames, AShortScanKeepsItsCompleteRows) {
  TIEBitmap picture;
  int bits = 0, samples = 0;
  std::string why;
  // Ten rows of 4 bytes are announced but 9 bytes arrive. 9 / 4 gives two complete rows and the
  // odd byte is dropped. Each row has one padding byte after its 3 pixels.
  ASSERT_TRUE(PictureFromScanFrames({Frame(0, 8, 3, 4, 10, std::vector<uint8_t>(9, 7))}, picture, &bits, &samples, &why));
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Height(), 2);
}

TEST(ScanFrames, FramesThatDoNotMakeAPictureAreRefusedWithAReason) {
  // Some cases turn on small sums. Four RGB pixels need 12 bytes, not 11; one row of 2 bytes is
  // announced where 4 arrive; and a line count of -1, meaning unknown, still needs at least one
  // complete row.
  struct Case {
    const char* what;
    std::vector<TScanFrame> frames;
  } cases[] = {
      {"no frame", {}},
      {"two frames", {Frame(2, 8, 2, 2, 1, {1, 2}), Frame(3, 8, 2, 2, 1, {1, 2})}},
      {"4-bit samples", {Frame(0, 4, 2, 1, 1, {1})}},
      {"unknown kind", {Frame(7, 8, 2, 2, 1, {1, 2})}},
      {"no pixels per row", {Frame(0, 8, 0, 2, 1, {1, 2})}},
      {"row shorter than its pixels", {Frame(1, 8, 4, 11, 1, std::vector<uint8_t>(11))}},
      {"more data than announced", {Frame(0, 8, 2, 2, 1, {1, 2, 3, 4})}},
      {"not one complete row", {Frame(0, 8, 4, 4, -1, {1, 2, 3})}},
      {"red twice", {Frame(2, 8, 1, 1, 1, {1}), Frame(2, 8, 1, 1, 1, {1}), Frame(4, 8, 1, 1, 1, {1})}},
      {"gray among colour frames", {Frame(2, 8, 1, 1, 1, {1}), Frame(0, 8, 1, 1, 1, {1}), Frame(4, 8, 1, 1, 1, {1})}},
      {"colour frames of different widths", {Frame(2, 8, 1, 1, 1, {1}), Frame(3, 8, 2, 2, 1, {1, 2}), Frame(4, 8, 1, 1, 1, {1})}},
      {"a single red frame", {Frame(2, 8, 1, 1, 1, {1})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The picture starts with a known size, so a refusal that had already reallocated it would
    // show.
    TIEBitmap picture(3, 3, ie8Gray);
    int bits = 0, samples = 0;
    std::string why;
    EXPECT_FALSE(PictureFromScanFrames(c.frames, picture, &bits, &samples, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(picture.Width(), 3);
  }
}

}  // namespace
}  // namespace velmora
