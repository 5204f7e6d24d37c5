/*
 * Moves bytes between callers and a disk file, a growing memory block or a borrowed one, and puts
 * finished files in place. A disk stream keeps its own position and one buffer that holds either
 * read-ahead or pending writes, so changing direction first flushes or drops the contents. A
 * failed disk write sticks and makes later writes on that stream return 0. A new regular file is
 * written under a temporary name and takes the target's name only when Commit flushes, closes and
 * renames it; destroying the object without that removes the temporary.
 */
#include "imageio/iestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velmora {

namespace {

// One buffer serves read-ahead and pending writes; conversions stream through it.
constexpr int64_t kFileBufferSize = 64 * 1024;

std::string OpenErrorText(const char* what, const std::string& fileName, int err) {
  return std::string(what) + " \"" + fileName + "\". " + std::strerror(err);
}

// Only a positive offset can overflow, since the base is a size or a position and not negative.
// Seeking before the start lands on 0: base 10 with offset -25 gives 0.
int64_t ClampedTarget(int64_t base, int64_t offset) {
  if (offset > 0 && base > INT64_MAX - offset) return INT64_MAX;
  const int64_t target = base + offset;
  return target < 0 ? 0 : target;
}

// Reads from memory that holds `size` bytes, at *pos.
int64_t ReadFromMemory(const uint8_t* data, int64_t size, int64_t* pos, void* buffer,
                       int64_t count) {
  // Seeks may leave the position beyond the end; such a read delivers 0 bytes and keeps the
  // subtraction below from going negative.
  if (count <= 0 || *pos >= size) return 0;
  const int64_t n = std::min(count, size - *pos);
  std::memcpy(buffer, data + *pos, size_t(n));
  *pos += n;
  return n;
}

int64_t SeekInMemory(int64_t size, int64_t* pos, int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = *pos;
  if (origin == TSeekOrigin::End) base = size;
  *pos = ClampedTarget(base, offset);
  return *pos;
}

}  // namespace

// --- TIEStream ---------------------------------------------------------------------

void TIEStream::ReadBuffer(void* buffer, int64_t count) {
  if (count <= 0) return;
  // One short Read is an error here, with no second try; ReadFully is the variant that keeps
  // asking.
  if (Read(buffer, count) != count) throw EIEStreamError("Stream read error");
}

void TIEStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count <= 0) return;
  if (Write(buffer, count) != count) throw EIEStreamError("Stream write error");
}

int64_t TIEStream::ReadFully(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  // A stream may deliver less than asked without being at its end, so only a result of 0 or less
  // stops the loop. The caller learns of early end from a total below count.
  while (done < count) {
    const int64_t got = Read(out + done, count - done);
    if (got <= 0) break;
    done += got;
  }
  return done;
}

// The flag is cleared on failure but not set on success, so a caller can start it at true, read
// several values and test it once.
uint8_t TIEStream::ReadU8(bool* ok) {
  uint8_t b[1] = {0};
  if (Read(b, 1) != 1) {
    if (ok) *ok = false;
    return 0;
  }
  return b[0];
}

uint16_t TIEStream::ReadU16LE(bool* ok) {
  uint8_t b[2] = {0, 0};
  if (Read(b, 2) != 2) {
    if (ok) *ok = false;
    return 0;
  }
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TIEStream::ReadU32LE(bool* ok) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (Read(b, 4) != 4) {
    if (ok) *ok = false;
    return 0;
  }
  // The casts come before the shifts because a top byte of 128 or more, shifted by 24 as an int,
  // would reach the sign bit.
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// --- TIEFileStream -----------------------------------------------------------------

TIEFileStream::TIEFileStream(const std::string& fileName, Mode mode) : fileName_(fileName) {
  int flags = O_RDONLY;
  if (mode == Mode::Create) flags = O_RDWR | O_CREAT | O_TRUNC;
  if (mode == Mode::ReadWrite) flags = O_RDWR;
  fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  const char* what = mode == Mode::Create ? "Cannot create file" : "Cannot open file";
  if (fd_ < 0) {
    // Saved at once, because building the message could change errno.
    const int err = errno;
    if (mode == Mode::Create) throw EFCreateError(OpenErrorText(what, fileName, err));
    throw EFOpenError(OpenErrorText(what, fileName, err));
  }
  struct stat st {};
  // Opening a directory for reading succeeds, so it has to be caught here. The descriptor is
  // closed by hand because the destructor does not run when a constructor throws.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    if (mode == Mode::Create) throw EFCreateError(OpenErrorText(what, fileName, EISDIR));
    throw EFOpenError(OpenErrorText(what, fileName, EISDIR));
  }
  buf_.resize(size_t(kFileBufferSize));
}

TIEFileStream::~TIEFileStream() {
  if (fd_ >= 0) {
    // A failure cannot be reported from here, so a caller that must know calls Flush beforehand,
    // as Commit does.
    Flush();
    ::close(fd_);
  }
}

namespace {

int64_t FullPread(int fd, uint8_t* dst, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    // The explicit offset leaves the descriptor's own position unused, which makes pos_ the single
    // truth about where the stream stands.
    const ssize_t n = ::pread(fd, dst + done, size_t(count - done), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t FullPwrite(int fd, const uint8_t* src, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, src + done, size_t(count - done), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

}  // namespace

bool TIEFileStream::Flush() {
  if (!bufDirty_) return !writeFailed_;
  const int64_t written = FullPwrite(fd_, buf_.data(), bufLen_, bufStart_);
  // The failure is remembered for the life of the stream, since the buffered bytes are discarded
  // below and are not tried again.
  if (written != bufLen_) writeFailed_ = true;
  bufDirty_ = false;
  bufLen_ = 0;
  return !writeFailed_;
}

void TIEFileStream::DropReadBuffer() {
  if (!bufDirty_) bufLen_ = 0;
}

bool TIEFileStream::FillReadBuffer() {
  // Pending writes must go out before the buffer is overwritten with file data.
  Flush();
  bufStart_ = pos_;
  bufLen_ = FullPread(fd_, buf_.data(), kFileBufferSize, pos_);
  return bufLen_ > 0;
}

int64_t TIEFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || fd_ < 0) return 0;
  // Bytes still in the buffer are not in the file yet, and the reads below would miss them.
  if (bufDirty_) Flush();
  auto* dst = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // With the buffer covering 65536 to 131071 and pos_ at 70000, the copy starts at buffer offset
    // 4464 and can supply up to 61072 bytes.
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
      const int64_t n = std::min(count - done, bufStart_ + bufLen_ - pos_);
      std::memcpy(dst + done, buf_.data() + (pos_ - bufStart_), size_t(n));
      done += n;
      pos_ += n;
      continue;
    }
    const int64_t rest = count - done;
    if (rest >= kFileBufferSize) {  // large reads skip the copy through the buffer
      const int64_t n = FullPread(fd_, dst + done, rest, pos_);
      done += n;
      pos_ += n;
      break;
    }
    if (!FillReadBuffer()) break;
  }
  return done;
}

int64_t TIEFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || fd_ < 0) return 0;
  const auto* src = static_cast<const uint8_t*>(buffer);
  if (!bufDirty_) {
    bufLen_ = 0;  // read-ahead data would go stale
  } else if (pos_ != bufStart_ + bufLen_) {
    // The buffer describes one unbroken run of bytes, so a write after a seek elsewhere has to
    // send out the old run first.
    if (!Flush()) return 0;
  }
  if (!bufDirty_) {
    bufStart_ = pos_;
    bufLen_ = 0;
  }
  int64_t done = 0;
  while (done < count) {
    const int64_t rest = count - done;
    // Large writes go straight to the file only when nothing is pending, which keeps the order of
    // bytes. With 10 bytes pending, a write of 100000 first tops up the buffer with 65526 and
    // flushes; the other 34474 are then buffered.
    if (bufLen_ == 0 && rest >= kFileBufferSize) {
      const int64_t n = FullPwrite(fd_, src + done, rest, pos_);
      done += n;
      pos_ += n;
      if (n != rest) writeFailed_ = true;
      bufStart_ = pos_;
      break;
    }
    const int64_t n = std::min(rest, kFileBufferSize - bufLen_);
    std::memcpy(buf_.data() + bufLen_, src + done, size_t(n));
    bufLen_ += n;
    bufDirty_ = true;
    done += n;
    pos_ += n;
    if (bufLen_ == kFileBufferSize) {
      if (!Flush()) break;
      // Flush leaves bufStart_ at the old run, so it must move on before the next bytes are
      // buffered.
      bufStart_ = pos_;
    }
  }
  return writeFailed_ ? 0 : done;  // a failed flush loses buffered bytes too
}

int64_t TIEFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = pos_;
  if (origin == TSeekOrigin::End) base = Size();
  // Only the position changes; the buffer stays, and the next Read or Write checks whether it
  // still fits. Positions beyond the end are allowed.
  pos_ = ClampedTarget(base, offset);
  return pos_;
}

int64_t TIEFileStream::Size() {
  if (fd_ < 0) return 0;
  struct stat st {};
  int64_t size = ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : 0;
  // Pending bytes can extend past what the file holds: 100 bytes on disk plus 50 buffered from
  // offset 100 make 150.
  if (bufDirty_) size = std::max(size, bufStart_ + bufLen_);
  return size;
}

// --- TIEMemoryStream ---------------------------------------------------------------

int64_t TIEMemoryStream::Read(void* buffer, int64_t count) {
  return ReadFromMemory(data_.data(), int64_t(data_.size()), &pos_, buffer, count);
}

int64_t TIEMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Keeps the sum below from overflowing, as a seek can place pos_ near INT64_MAX.
  if (pos_ > INT64_MAX - count) return 0;
  const int64_t end = pos_ + count;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  try {
    if (pos_ == int64_t(data_.size())) {
      data_.insert(data_.end(), bytes, bytes + count);  // appending: no zero fill first
      pos_ = end;
      return count;
    }
    // Growing fills a gap with zeros: 5 bytes written at position 20 of a 10-byte stream make 25,
    // with bytes 10 to 19 zero. A refused allocation returns 0 and leaves the position unchanged.
    if (end > int64_t(data_.size())) data_.resize(size_t(end));
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  std::memcpy(data_.data() + pos_, buffer, size_t(count));
  pos_ = end;
  return count;
}

int64_t TIEMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekInMemory(int64_t(data_.size()), &pos_, offset, origin);
}

// --- TIEBorrowedStream -------------------------------------------------------------

int64_t TIEBorrowedStream::Read(void* buffer, int64_t count) {
  return ReadFromMemory(data_, size_, &pos_, buffer, count);
}

int64_t TIEBorrowedStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekInMemory(size_, &pos_, offset, origin);
}

// --- TIENewFile ------------------------------------------------------------------------

namespace {

// The name a link finally leads to; the name itself when it is no link or leads nowhere.
std::string LinkTarget(const std::string& fileName) {
  std::error_code ec;
  const std::filesystem::path name = fileName;
  // Links are resolved because a rename onto a link would replace the link and leave the file it
  // leads to unchanged.
  if (!std::filesystem::is_symlink(name, ec)) return fileName;
  const std::filesystem::path target = std::filesystem::canonical(name, ec);
  return ec ? fileName : target.string();
}

// "dir/.name.<n>": hidden, so folder views do not show it while it is being written.
std::string TemporaryNameFor(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  // The folder is kept so that the later rename stays within one directory: "a/b.png" becomes
  // "a/.b.png" plus the suffix.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const unsigned long long stamp =
      (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[48];
  // The process id separates processes and the counter separates calls within one; the clock bits
  // make leftovers from earlier runs unlikely to collide.
  std::snprintf(suffix, sizeof suffix, ".%x%x%llx.tmp", unsigned(::getpid()), counter++ + attempt,
                stamp & 0xFFFFFF);
  return folder + "." + base + suffix;
}

}  // namespace

TIENewFile::TIENewFile(const std::string& fileName) : target_(LinkTarget(fileName)) {
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw EFCreateError(OpenErrorText("Cannot create file", fileName, EISDIR));
    // A device or pipe is written directly, since a rename would replace it with a plain file.
    // temp_ stays empty, which tells Commit and the destructor that there is nothing to rename or
    // remove.
    if (!S_ISREG(st.st_mode)) {
      stream_ = std::make_unique<TIEFileStream>(fileName, TIEFileStream::Mode::Create);
      return;
    }
    keepMode_ = int(st.st_mode & 07777);
  }
  // Created with 0666 so that the process's umask gives a new file its usual permissions.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryNameFor(target_, attempt);
    // O_EXCL makes the name test and the creation one step, so an existing file is not reused; a
    // taken name leads to another attempt, while other errors end the search.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw EFCreateError(OpenErrorText("Cannot create file", fileName, errno));
    ::close(fd);
    temp_ = name;
    stream_ = std::make_unique<TIEFileStream>(name, TIEFileStream::Mode::ReadWrite);
    return;
  }
  throw EFCreateError(OpenErrorText("Cannot create file", fileName, EEXIST));
}

TIENewFile::~TIENewFile() {
  // The stream is closed first, so its last flush comes before the temporary is removed.
  stream_.reset();
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

// On failure the text is written through reason, which must therefore not be null.
bool TIENewFile::Commit(std::string* reason) {
  if (committed_) return true;
  if (!stream_->Flush()) {
    *reason = "the disk refused the data";
    return false;
  }
  if (temp_.empty()) return committed_ = true;
  // Closing comes after the checked flush and before the rename; the stream must not be used from
  // here on.
  stream_.reset();
  if (keepMode_ >= 0) ::chmod(temp_.c_str(), mode_t(keepMode_));
  // The rename swaps the file in as one step, so other processes opening the name get the old
  // content or the complete new one.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    *reason = std::string("the finished file could not take its name: ") + std::strerror(errno);
    return false;
  }
  temp_.clear();
  return committed_ = true;
}

}  // namespace velmora
