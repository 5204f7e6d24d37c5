// Temporary-file storage of large rasters, and moving images between locations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "raster/iebitmap.h"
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
    // TIEBitmap keeps both settings as statics, so a change here reaches images of later tests
    // too. The old values are read before the new ones are set, and TearDown puts them back.
    savedOverride_ = TIEBitmap::MinFileSizeOverride();
    savedFolder_ = TIEBitmap::TempFolder();
    // Two levels below the private directory and not created here, so the first image stored in a
    // file depends on the missing parents being made.
    folder_ = (dir_.Path() / "nested" / "cache").string();
    TIEBitmap::SetTempFolder(folder_);
    TIEBitmap::SetMinFileSizeOverride(1000);
  }
  void TearDown() override {
    TIEBitmap::SetMinFileSizeOverride(savedOverride_);
    TIEBitmap::SetTempFolder(savedFolder_);
  }
  // Returns 0 for a folder that does not exist yet, because directory_iterator would throw on it.
  // Each regular file adds 1 and subdirectories add 0.
  int FilesInFolder() const {
    if (!fs::exists(folder_)) return 0;
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) n += entry.is_regular_file();
    return n;
  }
  // Fills whole rows, padding included, with a value that depends on both row and byte, modulo
  // 256: byte 3 of row 1 is 21 + 13 = 34. The row pointer is fetched anew for each y, since asking
  // for another row can release the previous one.
  static void Pattern(TIEBitmap& image) {
    for (int y = 0; y < image.Height(); ++y) {
      uint8_t* row = image.ScanLine(y);
      for (int x = 0; x < image.RowBytes(); ++x) row[x] = uint8_t(x * 7 + y * 13);
    }
  }
  static bool HasPattern(TIEBitmap& image) {
    for (int y = 0; y < image.Height(); ++y) {
      const uint8_t* row = image.ScanLine(y);
      // Only bytes that hold pixels count. A row 9 pixels wide at 8 bits is checked for 9 bytes,
      // so padding may change when an image moves or is copied.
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
  // Declared outside the inner block so that the path can still be looked up after the image's
  // destructor has run.
  std::string name;
  {
    TIEBitmap image(40, 30, ie24Bgr);  // 120 * 30 bytes > 1000
    EXPECT_EQ(image.MinFileSize(), 1000);
    ASSERT_EQ(image.Location(), ieTempFile);
    name = image.TempFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(folder_));
    // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
    // name starts with the prefix.
    EXPECT_EQ(fs::path(name).filename().string().rfind("velmtmp", 0), 0u) << name;
    EXPECT_TRUE(fs::exists(name));
    // The file holds the rows and nothing else: 40 pixels * 3 bytes * 30 rows = 3600 bytes, with
    // no header.
    EXPECT_EQ(fs::file_size(name), uint64_t(120 * 30));
  }
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(FilesInFolder(), 0);
}

TEST_F(TempFileStore, SizeRuleMovesBetweenMemoryAndFile) {
  TIEBitmap image(10, 10, ie8Gray);  // 120 bytes
  EXPECT_EQ(image.Location(), ieInMemory);
  // 100 * 100 bytes exceed the limit of 1000. Allocate applies the size rule afresh on each call,
  // in both directions, and going back to memory must also delete the file.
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
  // Byte 3 of the second stored row is 21 + 13 = 34. Were the rows stored bottom-up, this place
  // would hold row 38, whose value is (21 + 494) % 256 = 3.
  EXPECT_EQ(uint8_t(bytes[size_t(image.RowBytes()) + 3]), uint8_t(3 * 7 + 13));
}

TEST_F(TempFileStore, AccessModeDecidesLoadingAndStoring) {
  TIEBitmap image(50, 40, ie8Gray);
  ASSERT_EQ(image.Location(), ieTempFile);
  image.Fill(10);
  // With read access alone a row is loaded from the file but not stored when it is released.
  image.SetAccess(iedRead);
  image.ScanLine(5)[0] = 99;  // changed in the buffer only
  // Asking for row 6 releases row 5, which is the moment a changed row would be stored. Without
  // this call the next read could be answered from the buffer and prove nothing about the file.
  image.ScanLine(6);
  image.SetAccess(iedRead | iedWrite);
  EXPECT_EQ(image.ScanLine(5)[0], 10);
  // With write access alone the row is stored on release, but its old content need not be loaded
  // first. Hence only byte 0, which the test itself writes, is checked afterwards.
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
  // Each locked row has its own buffer, unlike ScanLine, where the next call may replace the row.
  // Both pointers stay valid until they are passed to ReleaseRow.
  uint8_t* a = image.LockRow(3);
  uint8_t* b = image.LockRow(4);
  image.ScanLine(20);  // does not disturb locked rows
  EXPECT_EQ(a[1], uint8_t(7 + 3 * 13));
  EXPECT_EQ(b[1], uint8_t(7 + 4 * 13));
  // The pattern puts 39 and 52 in these two bytes, so reading 200 later shows that releasing the
  // rows stored the change.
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
    // The smallest source is 64 * 48 = 3072 bytes, so each case starts in a file. The location is
    // not checked after converting: one bit per pixel needs only 8 * 48 = 384 bytes, which is
    // below the limit.
    ASSERT_EQ(onDisk.Location(), ieTempFile);
    Pattern(onDisk);
    TIEBitmap inMemory;
    // Must be set before Assign, because the receiving image's own limit decides where the copied
    // pixels go.
    inMemory.SetMinFileSize(INT64_MAX);
    inMemory.Assign(onDisk);
    ASSERT_EQ(inMemory.Location(), ieInMemory);
    onDisk.ConvertTo(c.to);
    inMemory.ConvertTo(c.to);
    ASSERT_EQ(onDisk.PixelKind(), c.to);
    for (int i = 0; i < onDisk.PaletteCount(); ++i) ASSERT_EQ(onDisk.Palette(i), inMemory.Palette(i));
    for (int y = 0; y < 48; ++y) {
      // Both iterators must point into the same row buffer, so the two ScanLine calls have to name
      // the same row. At 64 pixels wide, even one-bit rows end on a whole byte.
      std::vector<uint8_t> disk(onDisk.ScanLine(y), onDisk.ScanLine(y) + onDisk.Width() * onDisk.BitsPerPixel() / 8);
      ASSERT_EQ(0, std::memcmp(disk.data(), inMemory.ScanLine(y), disk.size())) << c.from << "->" << c.to << " row " << y;
    }
  }
}

TEST_F(TempFileStore, AssignCopiesFileToFile) {
  TIEBitmap source(60, 40, ie24Bgr);
  Pattern(source);
  source.AlphaChannel().Fill(3);
  // The target already owns a file of its own. Assign must copy the content across and not share
  // the source's file, which would be deleted with whichever image goes first.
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
  // The last pixel of the 9 x 7 plane, so a move that drops the final row or column of the alpha
  // values is noticed.
  image.AlphaChannel().ScanLine(6)[8] = 44;
  // Starting from memory, the list goes memory to file, file to platform bitmap, bitmap to memory,
  // memory to bitmap and bitmap to file. Explicit moves ignore the size limit set above.
  for (TIEStorageLocation where : {ieTempFile, ieTBitmap, ieInMemory, ieTBitmap, ieTempFile}) {
    image.MoveToLocation(where);
    ASSERT_EQ(image.Location(), where);
    EXPECT_EQ(where == ieTempFile, !image.TempFileName().empty());
    EXPECT_TRUE(HasPattern(image)) << where;
    EXPECT_EQ(image.Palette(200), MakeBgr(1, 2, 3)) << where;
    EXPECT_EQ(image.AlphaChannel().ScanLine(6)[8], 44) << where;
    // The alpha plane follows its image into a file or memory, but stays in memory while the image
    // is a platform bitmap.
    EXPECT_EQ(image.AlphaChannel().Location(), where == ieTBitmap ? ieInMemory : where);
  }
}

TEST_F(TempFileStore, UncreatableFolderRaises) {
  const std::string blocker = dir_.File("plain-file");
  // The stream is a temporary, so the file is written and closed by the end of this statement. A
  // path below a plain file cannot be created whatever the user's permissions are.
  std::ofstream(blocker) << "x";
  TIEBitmap::SetTempFolder(blocker + "/sub");
  TIEBitmap image;
  try {
    image.Allocate(100, 100, ie24Bgr);
    FAIL() << "no exception";
  } catch (const EIEException& e) {
    EXPECT_STREQ(e.what(), "Cannot Create Directory");
  }
  // An allocation that fails must leave the image empty, not with a size and kind that have no
  // storage behind them.
  EXPECT_EQ(image.PixelKind(), ieNoPixels);
  EXPECT_THROW(EnsureTempFolder(""), EIEException);
}

TEST_F(TempFileStore, DefaultFolderFollowsXdgCache) {
  const char* saved = getenv("XDG_CACHE_HOME");
  // Copied because setenv may overwrite or move the text that getenv points to. Later the pointer
  // itself is only tested for null.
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

// Without a cache folder or a home, pictures go to the system's temporary folder.
TEST_F(TempFileStore, DefaultFolderFallsBackToTheSystemTemporaryFolder) {
  const std::vector<std::string> names = {"XDG_CACHE_HOME", "HOME", "TMPDIR"};
  // The flag separates a variable that was unset from one set to an empty text, so that each can
  // be restored exactly as it was.
  std::vector<std::pair<bool, std::string>> saved;
  for (const std::string& name : names) {
    const char* v = getenv(name.c_str());
    saved.emplace_back(v != nullptr, v ? v : "");
  }
  // The cases below keep pointers into these two strings, so neither may change or go away before
  // the loop ends.
  const std::string tmpdir = dir_.File("system-tmp"), home = dir_.File("home");
  fs::create_directories(tmpdir);
  fs::create_directories(home);
  struct Case {
    const char* what;
    const char* home;  // null: unset
    const char* tmp;   // null: unset
    std::string want;
  } cases[] = {
      {"home does not exist, TMPDIR set", "/nonexistent-velmora-home", tmpdir.c_str(), tmpdir},
      {"home does not exist, TMPDIR empty", "/nonexistent-velmora-home", "", "/tmp"},
      {"home does not exist, no TMPDIR", "/nonexistent-velmora-home", nullptr, "/tmp"},
      {"home exists", home.c_str(), tmpdir.c_str(), home + "/.cache/velmora"},
  };
  unsetenv("XDG_CACHE_HOME");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
    if (c.tmp) setenv("TMPDIR", c.tmp, 1); else unsetenv("TMPDIR");
    EXPECT_EQ(DefaultTempFolder(), c.want);
  }
  // A picture larger than the memory limit is stored there.
  setenv("HOME", "/nonexistent-velmora-home", 1);
  setenv("TMPDIR", tmpdir.c_str(), 1);
  TIEBitmap::SetTempFolder("");
  {
    TIEBitmap image(100, 100, ie8Gray);  // above the fixture's 1000-byte limit
    EXPECT_EQ(image.Location(), ieTempFile);
    // The fallback uses the system folder itself, without the velmora subfolder that the cache
    // locations get.
    EXPECT_EQ(fs::path(image.TempFileName()).parent_path(), fs::path(tmpdir));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (saved[i].first) setenv(names[i].c_str(), saved[i].second.c_str(), 1);
    else unsetenv(names[i].c_str());
  }
}

TEST(MemoryStatus, ReportsAvailableMemoryAndDefaultMinFileSize) {
  const int64_t available = AvailablePhysicalMemory();
  EXPECT_GT(available, 0);
  // This test does not use the fixture, so it must save and restore the override itself. The value
  // -1 turns the override off and lets the limit follow the available memory.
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

namespace velmora {
namespace {

// The same random sequence of operations on an image in memory and one in a temporary
// file must give the same pixels, palette and alpha plane after every step.
class LocationsAgree : public TempFileStore {};

// Goes through sizes, kind, palette and rows, then calls itself for the alpha planes. An ASSERT
// leaves only the current call, so the caller has to look for failures before going on.
void Compare(TIEBitmap& a, TIEBitmap& b, const std::string& step) {
  ASSERT_EQ(a.Width(), b.Width()) << step;
  ASSERT_EQ(a.Height(), b.Height()) << step;
  ASSERT_EQ(a.PixelKind(), b.PixelKind()) << step;
  ASSERT_EQ(a.PaletteCount(), b.PaletteCount()) << step;
  for (int i = 0; i < a.PaletteCount(); ++i) ASSERT_EQ(a.Palette(i), b.Palette(i)) << step << " entry " << i;
  const int bits = a.Width() * a.BitsPerPixel();
  for (int y = 0; y < a.Height(); ++y) {
    std::vector<uint8_t> rowA(a.ScanLine(y), a.ScanLine(y) + a.RowBytes());
    const uint8_t* rowB = b.ScanLine(y);
    for (int i = 0; i < bits / 8; ++i) ASSERT_EQ(rowA[size_t(i)], rowB[i]) << step << " row " << y << " byte " << i;
    if (bits % 8) {
      // Keeps the pixels of a partly used last byte, which start at the high bit. A one-bit row of
      // 11 pixels has 3 bits left: 0xFF00 >> 3 is 0x1FE0, cut to 0xE0. The unused bits may differ.
      const uint8_t keep = uint8_t(0xFF00 >> (bits % 8));
      ASSERT_EQ(rowA[size_t(bits / 8)] & keep, rowB[bits / 8] & keep) << step << " row " << y;
    }
  }
  ASSERT_EQ(a.HasAlphaChannel(), b.HasAlphaChannel()) << step;
  if (a.HasAlphaChannel()) Compare(a.AlphaChannel(), b.AlphaChannel(), step + " (alpha)");
}

void RunRandomOperations(TIEStorageLocation where, const std::vector<TIEPixelKind>& kinds, uint32_t seed) {
  const int kindCount = int(kinds.size());
  // A linear congruential generator that wraps at 32 bits and gives 0 to n - 1, for n above 0. The
  // low 8 bits are dropped because they repeat after short periods.
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  TIEBitmap memory, file;
  memory.SetMinFileSize(INT64_MAX);
  // A limit of 0 sends images of any size to a file. For a platform bitmap the limit is raised
  // instead, so that the size rule does not pull the image into a file.
  file.SetMinFileSize(where == ieTempFile ? 0 : INT64_MAX);
  file.MoveToLocation(where);
  for (int step = 0; step < 120; ++step) {
    std::string name;
    const int op = next(9);
    // Resize and set width can both draw 0, so an image of width 0 is allocated again whatever
    // operation was drawn.
    if (op == 0 || memory.Width() == 0) {
      const int w = 1 + next(40), h = 1 + next(30);
      const TIEPixelKind kind = kinds[size_t(next(kindCount))];
      name = "allocate " + std::to_string(w) + "x" + std::to_string(h) + " kind " + std::to_string(kind);
      memory.Allocate(w, h, kind);
      file.Allocate(w, h, kind);
      for (int y = 0; y < h; ++y) {
        // Same deterministic bytes in both; floats kept within 0..1.
        for (int x = 0; x < memory.RowBytes(); ++x) {
          // Drawn once and written to both images. A separate draw for each would advance the
          // generator and make them differ.
          const uint8_t v = uint8_t(next(256));
          memory.ScanLine(y)[x] = v;
          file.ScanLine(y)[x] = v;
        }
        // Random bytes can form NaN or huge values, so they are replaced with multiples of 0.001.
        // The memcpy calls write the float without accessing the byte row through a float pointer.
        if (kind == ie32f)
          for (int x = 0; x < w; ++x) {
            const float f = float(next(1001)) / 1000.0f;
            std::memcpy(memory.ScanLine(y) + x * 4, &f, 4);
            std::memcpy(file.ScanLine(y) + x * 4, &f, 4);
          }
      }
      for (int i = 0; i < memory.PaletteCount(); ++i) {
        const TIEBgr c = MakeBgr(uint8_t(next(256)), uint8_t(next(256)), uint8_t(next(256)));
        memory.SetPaletteEntry(i, c);
        file.SetPaletteEntry(i, c);
      }
    } else if (op <= 2) {
      const TIEPixelKind kind = kinds[size_t(next(kindCount))];
      const TIEBWConversion bw = next(2) ? ieBwThreshold : ieBwOrderedDither;
      name = "convert to " + std::to_string(kind) + " bw " + std::to_string(bw);
      memory.BWConversion = file.BWConversion = bw;
      memory.QuantizeColors = file.QuantizeColors = next(2) ? 256 : 16;
      memory.ConvertTo(kind);
      file.ConvertTo(kind);
    } else if (op == 3) {
      const int w = next(50), h = next(40), hp = next(3), vp = next(3);
      name = "resize " + std::to_string(w) + "x" + std::to_string(h);
      memory.Resize(w, h, 200, 7, hp, vp);
      file.Resize(w, h, 200, 7, hp, vp);
    } else if (op == 4) {
      name = "alpha";
      memory.AlphaChannel().FillRect(1, 1, 3, 2, 5);
      file.AlphaChannel().FillRect(1, 1, 3, 2, 5);
    } else if (op == 5) {
      // Positions run from -5 to 14 and sizes from 0 to 29, so rectangles may be empty, stick out
      // of the image or overlap their own target. Both images must clip and order the copy alike.
      const int sx = next(20) - 5, sy = next(20) - 5, w = next(30), h = next(30), dx = next(20) - 5, dy = next(20) - 5;
      name = "copy rect within";
      memory.CopyRect(memory, sx, sy, w, h, dx, dy);
      file.CopyRect(file, sx, sy, w, h, dx, dy);
    } else if (op == 6) {
      const int w = next(45);
      name = "set width " + std::to_string(w);
      // New area is undefined: fill it the same way afterwards.
      const int old = memory.Width();
      memory.SetWidth(w);
      file.SetWidth(w);
      if (w > old) {
        memory.FillRect(old, 0, w - 1, memory.Height() - 1, 3);
        file.FillRect(old, 0, w - 1, file.Height() - 1, 3);
      }
    } else if (op == 7) {
      name = "assign through a copy";
      // The copy follows the fixture's 1000-byte limit and may land in memory or in a file. The
      // round trip must change neither the pixels nor the location of the image under test.
      TIEBitmap copy;
      copy.Assign(file);
      file.Assign(copy);
    } else {
      // The corners may lie outside the image or be reversed, for example x1 = 6 with x2 = 0. Both
      // images must treat such a rectangle in the same way.
      const int x1 = next(10) - 3, y1 = next(10) - 3, x2 = next(30), y2 = next(30);
      name = "fill rect";
      memory.FillRect(x1, y1, x2, y2, 1);
      file.FillRect(x1, y1, x2, y2, 1);
    }
    if (file.Width() > 0 && file.Height() > 0 && file.PixelKind() != ieNoPixels)
      EXPECT_EQ(file.Location(), where) << name;
    Compare(memory, file, "step " + std::to_string(step) + ": " + name);
    // Stops at the first difference, since later steps would start from unequal images and only
    // bury the step that caused it.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_F(LocationsAgree, TemporaryFileAndMemory) {
  // The fixed seed repeats the same sequence on every run, so the step number in a failure message
  // is enough to find the operation again.
  RunRandomOperations(ieTempFile, {ie1Bit, ie8Indexed, ie8Gray, ie16Gray, ie24Bgr, ie32f}, 20261222);
}

// A platform bitmap holds 1, 8 and 24 bits only.
TEST_F(LocationsAgree, PlatformBitmapAndMemory) {
  RunRandomOperations(ieTBitmap, {ie1Bit, ie8Indexed, ie8Gray, ie24Bgr}, 777);
}

}  // namespace
}  // namespace velmora
