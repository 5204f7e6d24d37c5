// Pages of multi-page TIFF files replaced and inserted through the IO component: libtiff's
// tools list and decode every page, the pages left alone keep their strips byte for byte,
// and a write that fails part-way leaves the file as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "codecs/tiff/tiff_format.h"
#include "codecs/tiff/tiff_ifd.h"
#include "imageio/pictureio.h"
#include "tiff_test_util.h"

namespace velmora {
namespace {

using test::Quote;
using test::RunCommand;

// The four tools cover the two jobs of the fixture: convert and tiffcp build the input, while
// tiffinfo, tiffcp, tiff2rgba and convert judge the result.
bool HaveTools() {
  return test::HaveTool("tiffcp") && test::HaveTool("tiffinfo") && test::HaveTool("tiff2rgba") &&
         test::HaveTool("convert");
}

// The bytes of every strip of page `page`, in strip order.
std::vector<uint8_t> StripData(const std::string& file, int page) {
  // Returns an empty vector when the header is bad, the page lies past the chain or a strip is cut
  // short. SetUp insists on non-empty reference strips, so such a failure cannot pass as a match.
  TIEFileStream stream(file, TIEFileStream::Mode::Read);
  bool big = false;
  uint32_t first = 0;
  if (!TTiffDirReader::ReadHeader(stream, 0, &big, &first)) return {};
  TTiffDirReader reader(stream, 0, big);
  const std::vector<uint64_t> chain = reader.WalkChain(first);
  if (page >= int(chain.size())) return {};
  std::vector<TTiffEntry> entries;
  reader.ReadDirectory(chain[size_t(page)], entries);
  std::vector<int64_t> offsets, counts;
  for (const TTiffEntry& e : entries) {
    if (e.Tag == kTagStripOffsets) offsets = reader.Ints(e, 100000);
    if (e.Tag == kTagStripByteCounts) counts = reader.Ints(e, 100000);
  }
  std::vector<uint8_t> data;
  // Strip contents are joined without their offsets, so a page whose strips moved within the file
  // still compares equal.
  for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i) {
    std::vector<uint8_t> strip(size_t(counts[i]));
    stream.SetPosition(offsets[i]);
    // A short read drops what was gathered so far, since a partial result would look like real
    // strip data.
    if (!ReadFully(stream, strip.data(), counts[i])) return {};
    data.insert(data.end(), strip.begin(), strip.end());
  }
  return data;
}

int DirectoriesListed(const std::string& file) {
  std::string info;
  // tiffinfo's stderr is merged in so that libtiff's error messages are searched too. The result
  // -1 can equal no expected page count.
  if (RunCommand("tiffinfo " + Quote(file) + " 2>&1", &info) != 0 || info.find("Error") != std::string::npos)
    return -1;
  int n = 0;
  for (size_t at = info.find("TIFF Directory at offset"); at != std::string::npos;
       at = info.find("TIFF Directory at offset", at + 1))
    ++n;
  return n;
}

// Page `page` as libtiff renders it: tiffcp picks the directory, tiff2rgba decodes it.
bool LibtiffPage(const std::string& file, int page, const std::filesystem::path& work, test::Rgba* out) {
  // Both intermediate files are overwritten by the next call. They belong in the work folder,
  // because the tests check the edit folder for leftovers.
  const std::string one = (work / "one.tif").string(), rgba = (work / "one_rgba.tif").string();
  // "file,N" is tiffcp's syntax for directory N, counted from 0. The chain stops at the first
  // failing step, so an image left by an earlier call is not decoded in its place.
  return RunCommand("tiffcp " + Quote(file + "," + std::to_string(page)) + " " + Quote(one) + " 2>/dev/null") == 0 &&
         RunCommand("tiff2rgba -c none " + Quote(one) + " " + Quote(rgba) + " 2>/dev/null") == 0 &&
         test::DecodeWithImageMagick(rgba, out);
}

// Names in a folder, to see that no temporary copy is left behind.
std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before they are compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

constexpr int kNew = -1;  // the page written by the edit

// SetUp records the strips and decoded pixels of the untouched pages, a test edits a copy, and
// ExpectPages compares the copy with those records.
class TiffPageEdit : public ::testing::Test {
 protected:
  // Three distinct pages (sizes, colours, one gray) joined by tiffcp, and the new page.
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies may rely on the members
    // being filled.
    if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick not installed";
    work_ = std::make_unique<test::TempDir>();
    files_ = std::make_unique<test::TempDir>();
    const std::string d = work_->Path().string() + "/";
    // The fixed seed makes the plasma image repeatable. The three pages differ in size, so a page
    // in the wrong place shows up as a size mismatch.
    ASSERT_EQ(RunCommand("convert -size 37x23 -seed 3 plasma:fractal -depth 8 " + Quote(d + "p0.tif")), 0);
    ASSERT_EQ(RunCommand("convert -size 41x29 gradient:white-black -type grayscale -depth 8 " + Quote(d + "p1.tif")), 0);
    ASSERT_EQ(RunCommand("convert -size 29x31 -seed 9 plasma:fractal -depth 8 " + Quote(d + "p2.tif")), 0);
    original_ = d + "three.tif";
    ASSERT_EQ(RunCommand("tiffcp -c lzw " + Quote(d + "p0.tif") + " " + Quote(d + "p1.tif") + " " +
                         Quote(d + "p2.tif") + " " + Quote(original_)),
              0);
    // Checks the input itself, so that a tiffcp problem is not blamed on the edit.
    ASSERT_EQ(DirectoriesListed(original_), 3);
    for (int p = 0; p < 3; ++p) {
      strips_[p] = StripData(original_, p);
      ASSERT_FALSE(strips_[p].empty());
      ASSERT_TRUE(LibtiffPage(original_, p, work_->Path(), &pixels_[p]));
    }
    // 33 x 21 matches none of the original sizes (37 x 23, 41 x 29, 29 x 31), which keeps the new
    // page distinguishable.
    test::MakeColourGradient(picture_.Bitmap(), 33, 21);
    newPixels_ = test::ToRgba(picture_.Bitmap());
  }

  // A fresh copy of the three-page file in the folder the edits work in.
  std::string CopyOfOriginal() {
    const std::string file = files_->File("pages.tif");
    // Loops call this once per case under the same file name, so the previous case's result has to
    // be overwritten.
    std::filesystem::copy_file(original_, file, std::filesystem::copy_options::overwrite_existing);
    return file;
  }

  // Page by page, `file` shows `expected` (an original page number or kNew); original
  // pages keep their strips byte for byte.
  void ExpectPages(const std::string& file, const std::vector<int>& expected) {
    // A failed ASSERT leaves this helper only; the calling test goes on with its next statement.
    ASSERT_EQ(DirectoriesListed(file), int(expected.size()));
    EXPECT_EQ(CountTiffPages(file), int(expected.size()));
    for (size_t p = 0; p < expected.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      test::Rgba theirs;
      ASSERT_TRUE(LibtiffPage(file, int(p), work_->Path(), &theirs));
      // With {0, kNew, 2}, page 0 is compared with pixels_[0], page 1 with newPixels_ and page 2
      // with pixels_[2].
      const test::Rgba& want = expected[p] == kNew ? newPixels_ : pixels_[expected[p]];
      const test::RgbaDiff diff = test::CompareRgba(theirs, want);
      EXPECT_TRUE(diff.sameSize && diff.differing == 0) << diff.Describe();
      if (expected[p] != kNew) {
        // Equal pixels would not reveal a page that was decoded and losslessly coded again; equal
        // strip bytes do.
        EXPECT_EQ(StripData(file, int(p)), strips_[expected[p]]);
      }
    }
  }

  // Created in SetUp after the tool check, so a skipped test makes no folders. work_ holds inputs
  // and intermediates, files_ only the file being edited.
  std::unique_ptr<test::TempDir> work_, files_;
  std::string original_;
  std::vector<uint8_t> strips_[3];
  test::Rgba pixels_[3];
  TPictureIO picture_;
  test::Rgba newPixels_;
};

struct PageEditCase {
  const char* name;
  bool insert;  // InsertToFileTIFF, else ReplaceInFileTIFF
  int index;
  // The page order expected after the edit, in the notation ExpectPages takes.
  std::vector<int> pages;
};

TEST_F(TiffPageEdit, PagesAreReplacedAndInsertedInPlace) {
  // Indexes count from 0 while the case names count from 1, so "replace page 2" has index 1. For
  // an insert, the index is the position the new page takes; 3 and 40 both land behind the three
  // existing pages.
  const PageEditCase kCases[] = {
      {"replace page 2", false, 1, {0, kNew, 2}},
      {"replace the first page", false, 0, {kNew, 1, 2}},
      {"replace the last page", false, 2, {0, 1, kNew}},
      {"append after the last", true, 3, {0, 1, 2, kNew}},
      {"an index far past the end appends", true, 40, {0, 1, 2, kNew}},
      {"insert before the first", true, 0, {kNew, 0, 1, 2}},
      {"insert before page 3", true, 2, {0, 1, kNew, 2}},
  };
  for (const PageEditCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the edits from adding up.
    const std::string file = CopyOfOriginal();
    picture_.Params().TiffImageIndex = c.index;
    if (c.insert) {
      picture_.InsertToFileTIFF(file);
    } else {
      picture_.ReplaceInFileTIFF(file);
    }
    ASSERT_FALSE(picture_.Aborting) << picture_.AbortReason;
    ExpectPages(file, c.pages);
    EXPECT_EQ(FolderNames(files_->Path()), std::vector<std::string>{"pages.tif"});
  }
}

TEST_F(TiffPageEdit, InsertingIntoAMissingFileCreatesIt) {
  const std::string file = files_->File("new.tif");
  // With no file there is no page 5 to insert before, so the new page becomes the single page 0.
  picture_.Params().TiffImageIndex = 5;
  picture_.InsertToFileTIFF(file);
  ASSERT_FALSE(picture_.Aborting) << picture_.AbortReason;
  ExpectPages(file, {kNew});
}

TEST_F(TiffPageEdit, TheFileKeepsItsPermissions) {
  const std::string file = CopyOfOriginal();
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  picture_.Params().TiffImageIndex = 1;
  picture_.ReplaceInFileTIFF(file);
  ASSERT_FALSE(picture_.Aborting) << picture_.AbortReason;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

struct RefusedEdit {
  const char* name;
  const char* make;  // shell command making $F from the three-page file $T; empty: the copy
  bool insert;
  int index;
  const char* reason;
};

TEST_F(TiffPageEdit, RefusedEditsLeaveTheFileAsItWas) {
  // Index 3 is reported as page 4, because this message counts from 1. The same index is valid for
  // an insert, where it appends.
  const RefusedEdit kCases[] = {
      {"replace past the last page", "", false, 3, "page 4 cannot be replaced: the file holds 3 pages"},
      {"big-endian file", "tiffcp -B \"$T\" \"$F\"", true, 1, "pages are added to little-endian files only"},
      {"big-endian file, replace", "tiffcp -B \"$T\" \"$F\"", false, 0, "pages are added to little-endian files only"},
      {"no TIFF at all", "convert -size 8x8 xc:red bmp:\"$F\"", true, 0, "the file to add a page to is no TIFF"},
      {"empty file, replace", ": > \"$F\"", false, 0, "the file holds no page to replace"},
  };
  for (const RefusedEdit& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string file = CopyOfOriginal();
    if (*c.make) {
      // $F is removed first so that the command creates the file itself instead of writing over
      // the copy.
      ASSERT_EQ(RunCommand("T=" + Quote(original_) + " F=" + Quote(file) + "; rm -f \"$F\"; " + c.make), 0);
    }
    // Read after the command has run, so the comparison is with the file the edit was really
    // given.
    const std::vector<uint8_t> before = test::ReadFileBytes(file);
    picture_.Params().TiffImageIndex = c.index;
    if (c.insert) {
      picture_.InsertToFileTIFF(file);
    } else {
      picture_.ReplaceInFileTIFF(file);
    }
    EXPECT_TRUE(picture_.Aborting);
    EXPECT_EQ(picture_.AbortReason, c.reason);
    EXPECT_EQ(test::ReadFileBytes(file), before);
    EXPECT_EQ(FolderNames(files_->Path()), std::vector<std::string>{"pages.tif"});
  }
}

TEST_F(TiffPageEdit, ReplacingInAMissingFileRaisesTheOpenError) {
  const std::string file = files_->File("missing.tif");
  picture_.Params().TiffImageIndex = 0;
  int finished = 0;
  // Counts the notifications: exactly one is expected even though the call leaves by an exception.
  picture_.OnFinishWork = [&](void*) { ++finished; };
  EXPECT_THROW(picture_.ReplaceInFileTIFF(file), EFOpenError);
  EXPECT_TRUE(picture_.Aborting);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(FolderNames(files_->Path()).empty());
}

// The disk stops taking bytes once the copy is written: the new page cannot be finished.
TEST_F(TiffPageEdit, AnInterruptedWriteLeavesTheFileIntact) {
  const std::string file = CopyOfOriginal();
  const std::vector<uint8_t> before = test::ReadFileBytes(file);
  picture_.Params().TiffImageIndex = 1;
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {}, previous {};
  // SIGXFSZ would by default end the test process at the size limit; ignored, the write fails with
  // an error instead.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit limited = saved;
  // Lowering just the soft limit lets an unprivileged process raise it again afterwards.
  limited.rlim_cur = rlim_t(before.size() + 64);  // room for the copy, not for the page
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  picture_.ReplaceInFileTIFF(file);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  // Limit and signal handling are already restored here. ExpectPages below needs that, because the
  // tools it starts inherit both and write files of their own.
  EXPECT_TRUE(picture_.Aborting);
  EXPECT_FALSE(picture_.AbortReason.empty());
  EXPECT_EQ(test::ReadFileBytes(file), before);
  EXPECT_EQ(FolderNames(files_->Path()), std::vector<std::string>{"pages.tif"});
  ExpectPages(file, {0, 1, 2});
}

}  // namespace
}  // namespace velmora
