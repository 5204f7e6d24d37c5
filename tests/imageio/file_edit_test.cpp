// Editing a file through a copy: the original changes only by one rename of a complete
// copy; a failed, refused or thrown edit leaves it and its folder as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "imageio/ie_file_edit.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::TempDir;

// Passes everything to the stream below, but takes only `limit` bytes of writes.
class ShortWrites : public TIEStream {
 public:
  // Holds the inner stream by reference, so that stream must outlive this one. The limit covers
  // all writes together, not each write.
  ShortWrites(TIEStream& inner, int64_t limit) : inner_(inner), room_(limit) {}
  int64_t Read(void* buffer, int64_t count) override { return inner_.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    // The request is cut to the room left, and only what the inner stream really took is charged.
    // With a limit of 3, a 6-byte write passes 3 bytes on and returns 3; the next write passes 0.
    const int64_t n = inner_.Write(buffer, std::min(count, room_));
    room_ -= n;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
  int64_t Size() override { return inner_.Size(); }

 private:
  TIEStream& inner_;
  int64_t room_;
};

// Sorted because directory iteration has no defined order. Comparing the whole folder makes a
// leftover working copy show up as an extra name.
std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<uint8_t> kOriginal = {'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l'};

// Appends a tail through a stream that may stop taking bytes; true when all of it went in.
bool AppendTail(TIEStream& copy, int64_t room) {
  ShortWrites limited(copy, room);
  const uint8_t tail[6] = {'+', 't', 'a', 'i', 'l', '!'};
  // Without the seek the tail would land wherever an earlier read left the position.
  limited.Seek(0, TSeekOrigin::End);
  // A short count becomes false, which is how the edit callback reports failure.
  return limited.Write(tail, 6) == 6;
}

TEST(FileEditTest, TheCopySeesTheOriginalAndReplacesItWhenDone) {
  TempDir dir;
  const std::string file = dir.File("a.bin");
  test::WriteFileBytes(file, kOriginal);
  std::string reason;
  std::vector<uint8_t> seen;
  const bool saved = EditFileThroughCopy(file, TMissingFile::Refuse, [&](TIEStream& copy) {
    seen.resize(size_t(copy.Size()));
    copy.Read(seen.data(), copy.Size());
    // Room for 100 bytes is more than the 6 of the tail, so this edit succeeds.
    return AppendTail(copy, 100);
  }, &reason);
  EXPECT_TRUE(saved) << reason;
  EXPECT_EQ(seen, kOriginal);
  EXPECT_EQ(test::ReadFileBytes(file), (std::vector<uint8_t>{'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l', '+', 't', 'a', 'i', 'l', '!'}));
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.bin"});
}

TEST(FileEditTest, AWriteThatFailsPartWayLeavesTheOriginal) {
  TempDir dir;
  const std::string file = dir.File("a.bin");
  test::WriteFileBytes(file, kOriginal);
  std::string reason;
  // Three bytes of the tail reach the copy before the callback returns false, so an edit made in
  // place would leave 11 bytes instead of 8.
  EXPECT_FALSE(EditFileThroughCopy(file, TMissingFile::Refuse, [](TIEStream& copy) { return AppendTail(copy, 3); },
                                   &reason));
  EXPECT_EQ(test::ReadFileBytes(file), kOriginal);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.bin"});
}

TEST(FileEditTest, AnEditThatThrowsLeavesTheOriginal) {
  TempDir dir;
  const std::string file = dir.File("a.bin");
  test::WriteFileBytes(file, kOriginal);
  std::string reason;
  // The return type is spelled out because the body only throws; it would otherwise be deduced as
  // void, which does not convert to bool. The tail is complete before the throw, so only the
  // exception can keep the original in place.
  EXPECT_THROW(EditFileThroughCopy(file, TMissingFile::Refuse, [](TIEStream& copy) -> bool {
    AppendTail(copy, 100);
    throw std::runtime_error("codec failure");
  }, &reason), std::runtime_error);
  EXPECT_EQ(test::ReadFileBytes(file), kOriginal);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.bin"});
}

TEST(FileEditTest, AMissingFileIsRefusedOrStartedEmpty) {
  TempDir dir;
  const std::string file = dir.File("new.bin");
  std::string reason;
  bool called = false;
  // The assignment both records the call and gives the callback its true result.
  EXPECT_THROW(EditFileThroughCopy(file, TMissingFile::Refuse, [&](TIEStream&) { return called = true; }, &reason),
               EFOpenError);
  EXPECT_FALSE(called);
  // A refused edit must not leave even an empty file behind.
  EXPECT_TRUE(FolderNames(dir.Path()).empty());
  // No stream has size -1, so the 0 expected below also proves that the callback ran.
  int64_t sizeSeen = -1;
  EXPECT_TRUE(EditFileThroughCopy(file, TMissingFile::StartEmpty, [&](TIEStream& copy) {
    sizeSeen = copy.Size();
    return AppendTail(copy, 100);
  }, &reason)) << reason;
  EXPECT_EQ(sizeSeen, 0);
  EXPECT_EQ(test::ReadFileBytes(file), (std::vector<uint8_t>{'+', 't', 'a', 'i', 'l', '!'}));
}

TEST(FileEditTest, ALinkStaysALinkAndItsTargetIsEdited) {
  TempDir dir;
  const std::string target = dir.File("target.bin"), link = dir.File("link.bin");
  test::WriteFileBytes(target, kOriginal);
  std::filesystem::create_symlink(target, link);
  std::string reason;
  ASSERT_TRUE(EditFileThroughCopy(link, TMissingFile::Refuse, [](TIEStream& copy) { return AppendTail(copy, 100); },
                                  &reason)) << reason;
  // A rename onto the link's own path would have put a regular file where the link was.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFileBytes(target).size(), kOriginal.size() + 6);
}

}  // namespace
}  // namespace velmora
