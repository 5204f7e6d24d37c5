// The viewer on a machine without libwebp, libheif, libjxl or LibRaw (simulated with
// VELMORA_DISABLE_LIBS): such a picture is not shown, the view says which library is
// missing, and the next picture of another format is shown as usual.
#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"
#include "ui/viewer_fixture.h"

namespace velmora {
namespace {

using test::Quote;
using test::ViewerFixture;

class MissingLibraryViewerTest : public ViewerFixture {};

TEST_F(MissingLibraryViewerTest, TheViewSaysWhichLibraryIsMissing) {
  if (!std::getenv("VELMORA_DISABLE_LIBS")) {
    // The loaders read the setting once per process: the test runs again in one of its own.
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(self->test_suite_name()) + "." + self->name();
    std::string out;
    const int status = test::RunCommand("VELMORA_DISABLE_LIBS=webp,heif,jxl,raw " +
                                            Quote(std::filesystem::read_symlink("/proc/self/exe").string()) +
                                            " --gtest_filter=" + filter + " 2>&1",
                                        &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return;
  }
  const std::filesystem::path corpus = std::filesystem::path(VELMORA_SOURCE_DIR) / "fuzz/corpus";
  const struct {
    const char* from;
    const char* name;
    const char* says;
  } cases[] = {
      {"webp/lossy.webp", "lossy.webp", "WebP is not available: libwebp.so."},
      {"heif/small.avif", "small.avif", "AVIF and HEIC are not available: libheif.so."},
      {"jxl/anim.jxl", "anim.jxl", "JPEG XL is not available: libjxl.so."},
      {"raw/linear.dng", "linear.dng", "camera RAW files are not available: libraw.so."},
  };
  for (const auto& c : cases) std::filesystem::copy_file(corpus / c.from, pics.File(c.name));
  test::WriteColourPicture(pics.File("z.bmp"), 20, 10, MakeBgr(0, 200, 0));
  Start({Path("z.bmp")});
  ASSERT_EQ(Shown(), "z.bmp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Actions().ShowPicture(Path(c.name));
    Actions().WaitForPicture();
    const std::string message = View().Message().toStdString();
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find(" is not installed"), std::string::npos) << message;
    EXPECT_EQ(View().IEBitmap().Width() * View().IEBitmap().Height(), 0);
    EXPECT_EQ(Viewer().windowTitle(), QString(c.name));
  }
  Actions().ShowPicture(Path("z.bmp"));
  ASSERT_EQ(Shown(), "z.bmp");
  EXPECT_TRUE(View().Message().isEmpty());
  EXPECT_EQ(View().IEBitmap().Width(), 20);
}

}  // namespace
}  // namespace velmora
