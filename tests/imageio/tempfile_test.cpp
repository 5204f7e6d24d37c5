// Temporary-file storage of large rasters, and moving images between locations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "imageio/iebitmap.h"
#include "platform/memory_status.h"
#include "platform/temp_files.h"
#include "support/test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Small MinFileSize and a private temporary folder for every test; both restored after.
class TempFileStore : public ::testing::Test {
 protected:
  void SetUp() override {
    savedOverride_ = TIEBitmap::MinFileSizeOverride();
    savedFolder_ = TIEBitmap::TempFolder();
    folder_ = (dir_.Path() / "nested" / "cache").string();
    TIEBitmap::SetTempFolder(folder_);
    TIEBitmap::SetMinFileSizeOverride(1000);
  }
  void TearDown() override {
    TIEBitmap::SetMinFileSizeOverride(savedOverride_);
    TIEBitmap::SetTempFolder(savedFolder_);
  }
  int FilesInFolder() const {
    if (!fs::exists(folder_)) return 0;
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) n += entry.is_regular_file();
    return n;
  }
  static void Pattern(TIEBitmap& image) {
    for (int y = 0; y < image.Height(); ++y) {
      uint8_t* row = image.ScanLine(y);
      for (int x = 0; x < image.RowBytes(); ++x) row[x] = uint8_t(x * 7 + y * 13);
    }
  }
  static bool HasPattern(TIEBitmap& image) {
    for (int y = 0; y < image.Height(); ++y) {
      const uint8_t* row = image.ScanLine(y);
      for (int x = 0; x < image.Width() * image.BitsPerPixel() / 8; ++x)
        if (row[x] != uint8_t(x * 7 + y * 13)) return false;
    }
    return true;
  }

  test::TempDir dir_;
  std::string folder_;
  int64_t savedOverride_ = -1;
  std::string savedFolder_;
};

TEST_F(TempFileStore, LargeImageLivesInPrefixedFileThatIsDeletedOnFree) {
  std::string name;
  {
    TIEBitmap image(40, 30, ie24Bgr);  // 120 * 30 bytes > 1000
    EXPECT_EQ(image.MinFileSize(), 1000);
    ASSERT_EQ(image.Location(), ieTempFile);
    name = image.TempFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(folder_));
    EXPECT_EQ(fs::path(name).filename().string().rfind("velmtmp", 0), 0u) << name;
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), uint64_t(120 * 30));
  }
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(FilesInFolder(), 0);
}

TEST_F(TempFileStore, SizeRuleMovesBetweenMemoryAndFile) {
  TIEBitmap image(10, 10, ie8Gray);  // 120 bytes
  EXPECT_EQ(image.Location(), ieInMemory);
  image.Allocate(100, 100, ie8Gray);
  EXPECT_EQ(image.Location(), ieTempFile);
  const std::string name = image.TempFileName();
  image.Allocate(10, 10, ie8Gray);
  EXPECT_EQ(image.Location(), ieInMemory);
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(TempFileStore, RowsWrittenThroughScanLineReadBack) {
  TIEBitmap image(50, 40, ie24Bgr);
  ASSERT_EQ(image.Location(), ieTempFile);
  Pattern(image);
  EXPECT_TRUE(HasPattern(image));
  // The file really holds the rows top-down.
  image.ScanLine(0);  // releases the last row written
  std::ifstream file(image.TempFileName(), std::ios::binary);
  std::vector<char> bytes(size_t(image.RowBytes()) * 2);
  file.read(bytes.data(), std::streamsize(bytes.size()));
  EXPECT_EQ(uint8_t(bytes[size_t(image.RowBytes()) + 3]), uint8_t(3 * 7 + 13));
}

TEST_F(TempFileStore, AccessModeDecidesLoadingAndStoring) {
  TIEBitmap image(50, 40, ie8Gray);
  ASSERT_EQ(image.Location(), ieTempFile);
  image.Fill(10);
  image.SetAccess(iedRead);
  image.ScanLine(5)[0] = 99;  // changed in the buffer only
  image.ScanLine(6);
  image.SetAccess(iedRead | iedWrite);
  EXPECT_EQ(image.ScanLine(5)[0], 10);
  image.SetAccess(iedWrite);
  image.ScanLine(5)[0] = 77;
  image.ScanLine(6);
  image.SetAccess(iedRead | iedWrite);
  EXPECT_EQ(image.ScanLine(5)[0], 77);
}

TEST_F(TempFileStore, LockedRowsStayMappedTogether) {
  TIEBitmap image(50, 40, ie8Gray);
  ASSERT_EQ(image.Location(), ieTempFile);
  Pattern(image);
  uint8_t* a = image.LockRow(3);
  uint8_t* b = image.LockRow(4);
  image.ScanLine(20);  // does not disturb locked rows
  EXPECT_EQ(a[1], uint8_t(7 + 3 * 13));
  EXPECT_EQ(b[1], uint8_t(7 + 4 * 13));
  a[0] = b[0] = 200;
  image.ReleaseRow(a);
  image.ReleaseRow(b);
  EXPECT_EQ(image.ScanLine(3)[0], 200);
  EXPECT_EQ(image.ScanLine(4)[0], 200);
}

TEST_F(TempFileStore, ConversionsAndCopiesMatchMemoryImages) {
  struct Case { TIEPixelKind from, to; } cases[] = {
      {ie24Bgr, ie8Gray}, {ie24Bgr, ie1Bit}, {ie8Gray, ie24Bgr}, {ie24Bgr, ie8Indexed}, {ie16Gray, ie32f}};
  for (const auto& c : cases) {
    TIEBitmap onDisk(64, 48, c.from);
    ASSERT_EQ(onDisk.Location(), ieTempFile);
    Pattern(onDisk);
    TIEBitmap inMemory;
    inMemory.SetMinFileSize(INT64_MAX);
    inMemory.Assign(onDisk);
    ASSERT_EQ(inMemory.Location(), ieInMemory);
    onDisk.ConvertTo(c.to);
    inMemory.ConvertTo(c.to);
    ASSERT_EQ(onDisk.PixelKind(), c.to);
    for (int i = 0; i < onDisk.PaletteCount(); ++i) ASSERT_EQ(onDisk.Palette(i), inMemory.Palette(i));
    for (int y = 0; y < 48; ++y) {
      std::vector<uint8_t> disk(onDisk.ScanLine(y), onDisk.ScanLine(y) + onDisk.Width() * onDisk.BitsPerPixel() / 8);
      ASSERT_EQ(0, std::memcmp(disk.data(), inMemory.ScanLine(y), disk.size())) << c.from << "->" << c.to << " row " << y;
    }
  }
}

TEST_F(TempFileStore, AssignCopiesFileToFile) {
  TIEBitmap source(60, 40, ie24Bgr);
  Pattern(source);
  source.AlphaChannel().Fill(3);
  TIEBitmap dest(60, 40, ie24Bgr);
  ASSERT_EQ(dest.Location(), ieTempFile);
  dest.Assign(source);
  EXPECT_EQ(dest.Location(), ieTempFile);
  EXPECT_NE(dest.TempFileName(), source.TempFileName());
  EXPECT_TRUE(HasPattern(dest));
  EXPECT_EQ(dest.AlphaChannel().ScanLine(39)[59], 3);
}

TEST_F(TempFileStore, MoveToLocationKeepsPixelsPaletteAndAlpha) {
  TIEBitmap image;
  image.SetMinFileSize(INT64_MAX);
  image.Allocate(9, 7, ie8Indexed);
  Pattern(image);
  image.SetPaletteEntry(200, MakeBgr(1, 2, 3));
  image.AlphaChannel().ScanLine(6)[8] = 44;
  for (TIEStorageLocation where : {ieTempFile, ieTBitmap, ieInMemory, ieTBitmap, ieTempFile}) {
    image.MoveToLocation(where);
    ASSERT_EQ(image.Location(), where);
    EXPECT_EQ(where == ieTempFile, !image.TempFileName().empty());
    EXPECT_TRUE(HasPattern(image)) << where;
    EXPECT_EQ(image.Palette(200), MakeBgr(1, 2, 3)) << where;
    EXPECT_EQ(image.AlphaChannel().ScanLine(6)[8], 44) << where;
    EXPECT_EQ(image.AlphaChannel().Location(), where == ieTBitmap ? ieInMemory : where);
  }
}

TEST_F(TempFileStore, UncreatableFolderRaises) {
  const std::string blocker = dir_.File("plain-file");
  std::ofstream(blocker) << "x";
  TIEBitmap::SetTempFolder(blocker + "/sub");
  TIEBitmap image;
  try {
    image.Allocate(100, 100, ie24Bgr);
    FAIL() << "no exception";
  } catch (const EIEException& e) {
    EXPECT_STREQ(e.what(), "Cannot Create Directory");
  }
  EXPECT_EQ(image.PixelKind(), ieNoPixels);
  EXPECT_THROW(EnsureTempFolder(""), EIEException);
}

TEST_F(TempFileStore, DefaultFolderFollowsXdgCache) {
  const char* saved = getenv("XDG_CACHE_HOME");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_CACHE_HOME", dir_.File("xdg").c_str(), 1);
  EXPECT_EQ(DefaultTempFolder(), dir_.File("xdg") + "/velmora");
  TIEBitmap::SetTempFolder("");
  {
    TIEBitmap image(100, 100, ie8Gray);
    EXPECT_EQ(fs::path(image.TempFileName()).parent_path(), fs::path(dir_.File("xdg") + "/velmora"));
  }
  if (saved) setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
}

TEST(MemoryStatus, ReportsAvailableMemoryAndDefaultMinFileSize) {
  const int64_t available = AvailablePhysicalMemory();
  EXPECT_GT(available, 0);
  const int64_t saved = TIEBitmap::MinFileSizeOverride();
  TIEBitmap::SetMinFileSizeOverride(-1);
  TIEBitmap image;
  // Half of what is available now; allow for other processes moving the figure.
  EXPECT_GT(image.MinFileSize(), available / 4);
  EXPECT_LT(image.MinFileSize(), available);
  TIEBitmap::SetMinFileSizeOverride(saved);
}

}  // namespace
}  // namespace velmora
