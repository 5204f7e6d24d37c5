// Saving a picture to a file: the file appears whole or not at all. A save that fails or is
// given up leaves no file behind and an existing file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "imageio/pictureio.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::TempDir;

std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Picture(TPictureIO& io, int width, int height) {
  io.Bitmap().Allocate(width, height, ie24Bgr);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = io.Bitmap().ScanLine(y);
    for (int x = 0; x < width * 3; ++x) row[x] = uint8_t(x * 7 + y);
  }
}

mode_t Permissions(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

TEST(WholeFileSave, ASavedFileIsCompleteAndNothingElseIsLeft) {
  TempDir dir;
  TPictureIO io;
  Picture(io, 33, 17);
  for (const char* name : {"a.bmp", "a.png", "a.tif", "a.jpg", "a.pcx", "a.tga", "a.ppm", "a.gif"}) {
    io.SaveToFile(dir.File(name));
    EXPECT_FALSE(io.Aborting) << name << ": " << io.AbortReason;
    TPictureIO back;
    back.LoadFromFile(dir.File(name));
    EXPECT_FALSE(back.Aborting) << name << ": " << back.AbortReason;
    EXPECT_EQ(back.Bitmap().Width(), 33) << name;
  }
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a.bmp", "a.gif", "a.jpg", "a.pcx", "a.png",
                                                                "a.ppm", "a.tga", "a.tif"}));
}

TEST(WholeFileSave, AGivenUpSaveLeavesTheOldFileAndNoOther) {
  TempDir dir;
  const std::string name = dir.File("old.bmp");
  test::WriteFileBytes(name, {'o', 'l', 'd'});
  TPictureIO io;
  Picture(io, 2000, 1500);
  int calls = 0;
  io.OnProgress = [&io, &calls](void*, int percent) {
    if (percent > 0 && percent < 100 && ++calls == 2) io.Aborting = true;  // the user's Cancel
  };
  io.SaveToFile(name);
  EXPECT_TRUE(io.Aborting);
  EXPECT_GE(calls, 2);
  EXPECT_EQ(test::ReadFileBytes(name), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"old.bmp"});

  // The same save to a new name leaves nothing at all.
  calls = 0;
  io.SaveToFile(dir.File("new.bmp"));
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"old.bmp"});
}

TEST(WholeFileSave, AFolderThatRefusesFilesGivesTheCreateErrorNamingTheFile) {
  TempDir dir;
  {
    TPictureIO io;
    Picture(io, 4, 4);
    const std::string name = dir.File("missing/x.bmp");
    EXPECT_THROW(io.SaveToFile(name), EFCreateError);
    EXPECT_NE(io.AbortReason.find("Cannot create file \"" + name + "\". No such file or directory"),
              std::string::npos)
        << io.AbortReason;
  }
  if (::geteuid() == 0) return;  // root writes into read-only folders
  const std::filesystem::path locked = dir.Path() / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  TPictureIO io;
  Picture(io, 4, 4);
  const std::string name = (locked / "x.bmp").string();
  EXPECT_THROW(io.SaveToFile(name), EFCreateError);
  EXPECT_TRUE(io.Aborting);
  EXPECT_NE(io.AbortReason.find("Cannot create file \"" + name + "\""), std::string::npos) << io.AbortReason;
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_TRUE(FolderNames(locked).empty());
}

TEST(WholeFileSave, AReplacedFileKeepsItsPermissionsAndALinkStaysALink) {
  TempDir dir;
  TPictureIO io;
  Picture(io, 5, 3);
  const std::string target = dir.File("shared.png");
  test::WriteFileBytes(target, {1, 2, 3});
  ::chmod(target.c_str(), 0640);
  const std::string link = dir.File("link.png");
  std::filesystem::create_symlink(target, link);

  io.SaveToFile(link);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Permissions(target), mode_t(0640));
  TPictureIO back;
  back.LoadFromFile(target);
  EXPECT_EQ(back.Bitmap().Width(), 5);

  // A new file gets the usual permissions of the process's umask.
  const mode_t mask = ::umask(022);
  io.SaveToFile(dir.File("fresh.png"));
  ::umask(mask);
  EXPECT_EQ(Permissions(dir.File("fresh.png")), mode_t(0644));
}

TEST(WholeFileSave, ADeviceIsWrittenInPlaceAndAFolderIsRefused) {
  TPictureIO io;
  Picture(io, 3, 3);
  // A device is never replaced by a rename, whoever runs this.
  io.SaveToFileBMP("/dev/null");
  EXPECT_FALSE(io.Aborting) << io.AbortReason;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  TempDir dir;
  const std::string folder = dir.File("folder.bmp");
  std::filesystem::create_directory(folder);
  EXPECT_THROW(io.SaveToFile(folder), EFCreateError);
  EXPECT_NE(io.AbortReason.find("Is a directory"), std::string::npos) << io.AbortReason;
}

}  // namespace
}  // namespace velmora
