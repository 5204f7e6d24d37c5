// A machine without libwebp, libheif, libjxl or LibRaw, simulated with VELMORA_DISABLE_LIBS
// for this whole executable: reading and writing those formats stops with Aborting and
// says which library is missing, headers included; no file is left half-written, and the
// formats of our own codecs work as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

class DisabledLibraries : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("VELMORA_DISABLE_LIBS", "webp,heif,jxl,raw", 1); }
};
const ::testing::Environment* const kDisabled = ::testing::AddGlobalTestEnvironment(new DisabledLibraries);

std::string Corpus(const char* name) { return (std::filesystem::path(VELMORA_SOURCE_DIR) / "fuzz/corpus" / name).string(); }

bool Says(const std::string& reason, const std::string& start, const std::string& library) {
  const std::string end = " is not installed";
  return reason.rfind(start + ": " + library, 0) == 0 && reason.size() > end.size() &&
         reason.compare(reason.size() - end.size(), end.size(), end) == 0;
}

struct Missing {
  const char* name;
  const char* file;     // a real file of the format, from the fuzz corpus
  const char* reading;  // what a read says before the library's name
  const char* library;  // the start of the library's file name
};
const Missing kReads[] = {
    {"WebP", "webp/lossy.webp", "WebP is not available", "libwebp.so."},
    {"AVIF", "heif/small.avif", "AVIF and HEIC are not available", "libheif.so."},
    {"HEIC", "heif/alpha.heic", "AVIF and HEIC are not available", "libheif.so."},
    {"JPEG XL", "jxl/small-lossless.jxl", "JPEG XL is not available", "libjxl.so."},
    {"camera RAW", "raw/linear.dng", "camera RAW files are not available", "libraw.so."},
};

TEST(MissingLibrary, ReadingStopsWithAbortingAndNamesTheLibrary) {
  for (const Missing& m : kReads) {
    SCOPED_TRACE(m.name);
    TPictureIO io;
    io.LoadFromFile(Corpus(m.file));
    EXPECT_TRUE(io.Aborting);
    EXPECT_TRUE(Says(io.AbortReason, m.reading, m.library)) << io.AbortReason;
    EXPECT_EQ(io.Bitmap().Width() * io.Bitmap().Height(), 0);
    TPictureIO header;
    header.ParamsFromFile(Corpus(m.file));
    EXPECT_TRUE(header.Aborting);
    EXPECT_TRUE(Says(header.AbortReason, m.reading, m.library)) << header.AbortReason;
  }
}

TEST(MissingLibrary, WritingStopsWithAbortingAndLeavesNoFile) {
  const struct {
    const char* ext;
    const char* writing;
    const char* library;
  } cases[] = {
      {".webp", "WebP is not available", "libwebp.so."},
      {".avif", "AVIF writing is not available", "libheif.so."},
      {".heic", "HEIC writing is not available", "libheif.so."},
      {".jxl", "JPEG XL is not available", "libjxl.so."},
  };
  test::TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    TPictureIO io;
    test::MakeColourGradient(io.Bitmap(), 16, 12);
    const std::string out = tmp.File(std::string("out") + c.ext);
    io.SaveToFile(out);
    EXPECT_TRUE(io.Aborting);
    EXPECT_TRUE(Says(io.AbortReason, c.writing, c.library)) << io.AbortReason;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // our own codecs do not need them
  TPictureIO png;
  test::MakeColourGradient(png.Bitmap(), 16, 12);
  png.SaveToFile(tmp.File("out.png"));
  ASSERT_FALSE(png.Aborting) << png.AbortReason;
  TPictureIO back;
  back.LoadFromFile(tmp.File("out.png"));
  EXPECT_FALSE(back.Aborting) << back.AbortReason;
  EXPECT_EQ(back.Bitmap().Width(), 16);
}

// A DNG named .tif whose first directory the TIFF reader cannot show either: the failure
// reported is the missing LibRaw, which is what the user can mend.
TEST(MissingLibrary, ARawFileNamedTifSaysLibRawIsMissing) {
  test::TempDir tmp;
  const std::string tif = tmp.File("cam.tif");
  test::WriteFileBytes(tif, test::ReadFileBytes(Corpus("raw/linear.dng")));
  TPictureIO io;
  io.LoadFromFile(tif);
  EXPECT_TRUE(io.Aborting);
  EXPECT_TRUE(Says(io.AbortReason, "camera RAW files are not available", "libraw.so.")) << io.AbortReason;
}

}  // namespace
}  // namespace velmora
