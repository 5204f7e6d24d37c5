/*
 * Keeps raster rows in a temporary file with positioned reads and writes, handing out each
 * requested range as its own heap buffer. Create opens and sizes the file first; Map then loads a
 * buffer if read access is asked, and Unmap is the moment a write-mapped buffer reaches the file.
 * Close throws buffers away unsaved and deletes the file. Released buffers go to a small pool that
 * holds one size at a time.
 */
#include "raster/ie_filebuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "raster/iebitmap.h"
#include "platform/temp_files.h"

namespace velmora {

namespace {
constexpr char kTempPrefix[] = "velmtmp";
constexpr int64_t kCopyBlock = 1 << 20;
}  // namespace

TIEFileBuffer::~TIEFileBuffer() { Close(); }

bool TIEFileBuffer::Create(const std::string& folder, int64_t size) {
  Close();
  EnsureTempFolder(folder);
  std::string name;
  const int fd = CreateUniqueTempFile(folder, kTempPrefix, &name);
  if (fd < 0) return false;
  // Reserve the blocks now so that a full disk shows here, not as lost rows later.
  int rc = posix_fallocate(fd, 0, size);
  // posix_fallocate returns its error code instead of setting errno. A file system that cannot
  // reserve blocks, or a size of zero, ends here, and ftruncate then sets just the length.
  if (rc == EOPNOTSUPP || rc == ENOSYS || rc == EINVAL) rc = ::ftruncate(fd, size) == 0 ? 0 : errno;
  if (rc != 0) {
    ::close(fd);
    ::unlink(name.c_str());
    return false;
  }
  fd_ = fd;
  name_ = name;
  size_ = size;
  return true;
}

void TIEFileBuffer::Close() {
  mapped_.clear();
  spare_.clear();
  spareSize_ = 0;
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(name_.c_str());
  }
  fd_ = -1;
  name_.clear();
  size_ = 0;
}

bool TIEFileBuffer::ReadAt(int64_t offset, void* data, int64_t count) {
  auto* out = static_cast<uint8_t*>(data);
  while (count > 0) {
    const ssize_t got = ::pread(fd_, out, size_t(count), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      std::memset(out, 0, size_t(count));  // beyond the end or unreadable: no content
      return false;
    }
    out += got;
    offset += got;
    count -= got;
  }
  return true;
}

bool TIEFileBuffer::WriteAt(int64_t offset, const void* data, int64_t count) {
  const auto* in = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const ssize_t put = ::pwrite(fd_, in, size_t(count), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    offset += put;
    count -= put;
  }
  return true;
}

uint8_t* TIEFileBuffer::Map(int64_t offset, int size, unsigned access) {
  Mapping mapping;
  mapping.offset = offset;
  mapping.size = size;
  mapping.access = access;
  // A pooled buffer still holds an earlier row and a new one is uninitialised. Without read access
  // the caller must therefore fill the whole buffer, because write-back stores all of it.
  if (size == spareSize_ && !spare_.empty()) {
    mapping.buffer = std::move(spare_.back());
    spare_.pop_back();
  } else {
    mapping.buffer.reset(new uint8_t[size_t(std::max(size, 1))]);
  }
  if (access & iedRead) ReadAt(offset, mapping.buffer.get(), size);
  uint8_t* result = mapping.buffer.get();
  mapped_.push_back(std::move(mapping));
  return result;
}

void TIEFileBuffer::WriteBack(Mapping& mapping) {
  if ((mapping.access & iedWrite) && fd_ >= 0) WriteAt(mapping.offset, mapping.buffer.get(), mapping.size);
}

void TIEFileBuffer::Unmap(const uint8_t* buffer) {
  // A pointer that matches no mapping falls through the loop without effect.
  for (size_t i = mapped_.size(); i-- > 0;) {
    if (mapped_[i].buffer.get() != buffer) continue;
    WriteBack(mapped_[i]);
    if (mapped_[i].size != spareSize_) {
      spare_.clear();
      spareSize_ = mapped_[i].size;
    }
    if (spare_.size() < 4) spare_.push_back(std::move(mapped_[i].buffer));
    mapped_.erase(mapped_.begin() + std::ptrdiff_t(i));
    return;
  }
}

void TIEFileBuffer::UnmapAll() {
  while (!mapped_.empty()) Unmap(mapped_.back().buffer.get());
}

bool TIEFileBuffer::CopyFrom(TIEFileBuffer& source) {
  if (!IsOpen() || !source.IsOpen() || source.size_ != size_) return false;
  // Pending source rows must reach the file before its bytes are copied. The destination's own
  // mappings are dropped unsaved, since their late write-back would overwrite the copied content.
  source.UnmapAll();
  mapped_.clear();
  int64_t offset = 0;
  // copy_file_range lets the kernel copy without a trip through user space.
  while (offset < size_) {
    loff_t in = offset, out = offset;
    const ssize_t done = ::copy_file_range(source.fd_, &in, fd_, &out, size_t(size_ - offset), 0);
    // An error or an empty result is not final: the block loop below carries on from the offset
    // already reached.
    if (done <= 0) break;
    offset += done;
  }
  if (offset == size_) return true;
  std::unique_ptr<uint8_t[]> block(new uint8_t[kCopyBlock]);
  while (offset < size_) {
    const int64_t count = std::min(kCopyBlock, size_ - offset);
    if (!source.ReadAt(offset, block.get(), count) || !WriteAt(offset, block.get(), count)) return false;
    offset += count;
  }
  return true;
}

}  // namespace velmora
