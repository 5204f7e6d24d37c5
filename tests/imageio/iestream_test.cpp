/*
 * Exercises the file, memory and borrowed streams through their shared reading, writing and
 * seeking calls. The file tests write through one stream and compare the result with the bytes on
 * disk or with a second read, using sizes and offsets around 65536 to cross buffer boundaries.
 * Other tests check that buffered data stays visible to later reads and that failures surface as a
 * short count, a false flush or a typed exception. Read and Write return how much they moved,
 * while ReadBuffer and WriteBuffer throw unless the whole count went through.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "imageio/iestream.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// The i >> 8 term keeps the pattern from repeating every 256 bytes: 256 * 31 is a multiple of 256,
// so without it bytes 0 and 256 would be equal. With it they are seed and seed + 1, and a read
// from the wrong block is noticed.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + seed + (i >> 8));
  return v;
}

TEST(IeStream, FileWritesOfEverySizeReadBackExactly) {
  test::TempDir dir;
  const std::string name = dir.File("data.bin");
  // Small writes fill the buffer, big ones go straight through; mixed they cross
  // every buffer boundary.
  const size_t sizes[] = {1, 7, 65535, 1, 65536, 3, 200000, 12, 65537};
  std::vector<uint8_t> expected;
  {
    TIEFileStream out(name, TIEFileStream::Mode::Create);
    uint8_t seed = 0;
    for (size_t n : sizes) {
      // A new seed for each chunk makes swapped or repeated chunks differ from the expected data.
      const std::vector<uint8_t> chunk = Pattern(n, seed++);
      out.WriteBuffer(chunk.data(), int64_t(chunk.size()));
      expected.insert(expected.end(), chunk.begin(), chunk.end());
      // The size must include bytes that are still in the buffer and not yet on disk.
      EXPECT_EQ(out.Size(), int64_t(expected.size()));
    }
    EXPECT_TRUE(out.Flush());
  }
  EXPECT_EQ(test::ReadFileBytes(name), expected);

  TIEFileStream in(name, TIEFileStream::Mode::Read);
  std::vector<uint8_t> back(expected.size());
  int64_t pos = 0;
  // The reads are cut differently from the writes, so the two sets of boundaries do not line up.
  for (size_t n : {size_t(3), size_t(70000), size_t(1), size_t(65536), size_t(100)}) {
    ASSERT_EQ(in.Read(back.data() + pos, int64_t(n)), int64_t(n));
    pos += int64_t(n);
  }
  // The reads above took 135640 of 396632 bytes, which leaves 260992. Asking for 10 more must
  // return 260992 and not fail.
  const int64_t rest = int64_t(expected.size()) - pos;
  EXPECT_EQ(in.Read(back.data() + pos, rest + 10), rest);  // short at the end
  EXPECT_EQ(back, expected);
}

TEST(IeStream, SeeksServeReadsFromAnywhere) {
  test::TempDir dir;
  const std::vector<uint8_t> data = Pattern(300000);
  test::WriteFileBytes(dir.File("s.bin"), data);
  TIEFileStream in(dir.File("s.bin"), TIEFileStream::Mode::Read);
  EXPECT_EQ(in.Size(), int64_t(data.size()));
  // The offsets jump back and forth. A 4-byte read at 65535 or 131071 spans a 65536-byte boundary,
  // and 299999 is the last byte, so only 1 byte comes back there.
  const int64_t offsets[] = {250000, 10, 65535, 65536, 299999, 0, 131071};
  for (int64_t off : offsets) {
    in.SetPosition(off);
    uint8_t b[4] = {};
    const int64_t want = std::min<int64_t>(4, int64_t(data.size()) - off);
    ASSERT_EQ(in.Read(b, 4), want) << off;
    for (int64_t i = 0; i < want; ++i) EXPECT_EQ(b[i], data[size_t(off + i)]) << off;
    EXPECT_EQ(in.Position(), off + want);
  }
  // The three seeks build on each other: 299990 from the end, then 299985, then far before the
  // start.
  EXPECT_EQ(in.Seek(-10, TSeekOrigin::End), int64_t(data.size()) - 10);
  EXPECT_EQ(in.Seek(-5, TSeekOrigin::Current), int64_t(data.size()) - 15);
  EXPECT_EQ(in.Seek(-1000000, TSeekOrigin::Current), 0);  // clamps at the start
}

TEST(IeStream, OverwritingInsideWrittenDataAndReadingItBack) {
  test::TempDir dir;
  const std::string name = dir.File("rw.bin");
  TIEFileStream s(name, TIEFileStream::Mode::Create);
  std::vector<uint8_t> zeros(100000, 0);
  s.WriteBuffer(zeros.data(), int64_t(zeros.size()));
  // Go back and patch a header, as the writers do, then append.
  s.SetPosition(2);
  const uint8_t patch[3] = {7, 8, 9};
  s.WriteBuffer(patch, 3);
  uint8_t check[3] = {};
  // Reads the patch back before any flush, so the stream has to serve bytes it has not been told
  // to write out.
  s.SetPosition(2);
  s.ReadBuffer(check, 3);
  EXPECT_EQ(check[0], 7);
  EXPECT_EQ(check[2], 9);
  s.Seek(0, TSeekOrigin::End);
  s.WriteBuffer(patch, 3);
  EXPECT_EQ(s.Size(), 100003);
  ASSERT_TRUE(s.Flush());
  const std::vector<uint8_t> disk = test::ReadFileBytes(name);
  ASSERT_EQ(disk.size(), 100003u);
  // The patch covers bytes 2 to 4, so byte 4 is its last value and byte 5 must still be zero.
  EXPECT_EQ(disk[4], 9);
  EXPECT_EQ(disk[5], 0);
  EXPECT_EQ(disk[100002], 9);
}

TEST(IeStream, ReadWriteModePatchesAnExistingFile) {
  test::TempDir dir;
  const std::string name = dir.File("patch.bin");
  std::vector<uint8_t> data = Pattern(100000);
  test::WriteFileBytes(name, data);
  {
    TIEFileStream s(name, TIEFileStream::Mode::ReadWrite);
    EXPECT_EQ(s.Size(), 100000);
    uint8_t b[2];
    s.SetPosition(70000);
    s.ReadBuffer(b, 2);  // fills the read-ahead buffer around the patch
    EXPECT_EQ(b[0], data[70000]);
    // The patch starts one byte into the range just read, so the second read sees one old byte and
    // one new one.
    s.SetPosition(70001);
    const uint8_t patch[2] = {0xAA, 0xBB};
    s.WriteBuffer(patch, 2);
    s.SetPosition(70000);
    s.ReadBuffer(b, 2);  // sees the patch, not the stale read-ahead copy
    EXPECT_EQ(b[0], data[70000]);
    EXPECT_EQ(b[1], 0xAA);
  }
  data[70001] = 0xAA;
  data[70002] = 0xBB;
  EXPECT_EQ(test::ReadFileBytes(name), data);
  // ReadWrite needs an existing file and does not create one.
  EXPECT_THROW(TIEFileStream(dir.File("absent.bin"), TIEFileStream::Mode::ReadWrite), EFOpenError);
}

TEST(IeStream, AFullDiskIsReportedNotSwallowed) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  {
    // On Linux every write to /dev/full fails as if the disk had no space left.
    TIEFileStream s("/dev/full", TIEFileStream::Mode::Create);
    const uint8_t small[10] = {};
    s.WriteBuffer(small, 10);  // buffered: the refusal shows at the flush
    EXPECT_FALSE(s.Flush());
  }
  TIEFileStream s("/dev/full", TIEFileStream::Mode::Create);
  // This block is too big to wait in the buffer, so the refusal shows in the write itself and not
  // at a flush.
  const std::vector<uint8_t> big(200000, 1);
  EXPECT_THROW(s.WriteBuffer(big.data(), int64_t(big.size())), EIEStreamError);
}

TEST(IeStream, OpenFailuresNameTheFileAndTheReason) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.bmp");
  try {
    TIEFileStream s(missing, TIEFileStream::Mode::Read);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + missing + "\". No such file or directory");
  }
  try {
    // A plain read-only open of a folder succeeds on Linux, so this failure is worth a case of its
    // own.
    TIEFileStream s(dir.Path().string(), TIEFileStream::Mode::Read);
    FAIL() << "opened a folder as a file";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
  }
  const std::string noFolder = dir.File("no/such/out.bmp");
  try {
    TIEFileStream s(noFolder, TIEFileStream::Mode::Create);
    // Create makes the file but not its folder, and reports this with a different exception type
    // than a failed open.
    FAIL() << "created a file in a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + noFolder + "\". No such file or directory");
  }
}

TEST(IeStream, ShortTransfersRaiseStreamErrors) {
  TIEMemoryStream m(std::vector<uint8_t>{1, 2, 3});
  uint8_t b[4];
  try {
    // Only 3 of the 4 bytes exist; ReadBuffer treats a partial read as an error.
    m.ReadBuffer(b, 4);
    FAIL();
  } catch (const EIEStreamError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  test::FailingStream f(2);
  try {
    f.WriteBuffer(b, 3);
    FAIL();
  } catch (const EIEStreamError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  // The write would fit in the 2 borrowed bytes, so it is refused because of the kind of stream,
  // not for lack of room.
  TIEBorrowedStream r(b, 2);
  EXPECT_THROW(r.WriteBuffer(b, 1), EIEStreamError);
}

TEST(IeStream, MemoryStreamsGrowWhenWrittenPastTheEnd) {
  TIEMemoryStream m;
  // Moving past the end does not grow the data by itself; the write does, and fills the gap of 4
  // bytes with zeros.
  m.SetPosition(4);
  const uint8_t v[2] = {5, 6};
  EXPECT_EQ(m.Write(v, 2), 2);
  EXPECT_EQ(m.Data(), (std::vector<uint8_t>{0, 0, 0, 0, 5, 6}));
  EXPECT_EQ(m.Seek(-100, TSeekOrigin::Current), 0);
  // The 6 bytes plus 10 give position 16. Positions are clamped at the start but not at the end.
  EXPECT_EQ(m.Seek(10, TSeekOrigin::End), 16);
  uint8_t b = 0;
  EXPECT_EQ(m.Read(&b, 1), 0);  // past the end: nothing
}

TEST(IeStream, LittleEndianHelpersReportShortReads) {
  const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB};
  TIEBorrowedStream s(bytes, sizeof bytes);
  bool ok = true;
  EXPECT_EQ(s.ReadU16LE(&ok), 0x1234);
  EXPECT_EQ(s.ReadU32LE(&ok), 0x12345678u);
  EXPECT_EQ(s.ReadU8(&ok), 0xAB);
  EXPECT_TRUE(ok);
  // All 7 bytes are used up, so the value is 0 and the flag drops to false.
  EXPECT_EQ(s.ReadU16LE(&ok), 0);
  EXPECT_FALSE(ok);
  // Set back to true so that the false below can only come from the next call.
  ok = true;
  // Two of the four bytes needed are left; the result must be 0, not a number made from those two.
  s.SetPosition(5);
  EXPECT_EQ(s.ReadU32LE(&ok), 0u);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace velmora
