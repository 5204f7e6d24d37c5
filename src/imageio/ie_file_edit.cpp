#include "imageio/ie_file_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace velmora {

namespace {

constexpr int64_t kCopyBlock = 1 << 20;

// Removes the temporary copy unless it was renamed into place.
class TTemporaryCopy {
 public:
  explicit TTemporaryCopy(std::string name) : name_(std::move(name)) {}
  ~TTemporaryCopy() {
    if (!kept_) ::unlink(name_.c_str());
  }
  TTemporaryCopy(const TTemporaryCopy&) = delete;
  TTemporaryCopy& operator=(const TTemporaryCopy&) = delete;
  const std::string& Name() const { return name_; }
  void Keep() { kept_ = true; }

 private:
  std::string name_;
  bool kept_ = false;
};

bool SyncFile(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string SystemText(int err) { return std::strerror(err); }

// What a newly created file gets: read and write for all, less the process's umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool EditFileThroughCopy(const std::string& fileName, TMissingFile missing,
                         const std::function<bool(TIEStream& copy)>& edit, std::string* reason) {
  // A link is followed, so the file it names is edited and the link stays.
  std::error_code ec;
  std::filesystem::path target = fileName;
  if (std::filesystem::is_symlink(target, ec)) target = std::filesystem::canonical(target, ec);
  if (ec) target = fileName;
  const std::string path = target.string();

  struct stat original {};
  const bool exists = ::stat(path.c_str(), &original) == 0;
  std::unique_ptr<TIEFileStream> source;
  if (exists || missing == TMissingFile::Refuse)
    source = std::make_unique<TIEFileStream>(path, TIEFileStream::Mode::Read);  // raises EFOpenError

  std::string pattern = path + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    *reason = "no temporary file can be made beside it: " + SystemText(errno);
    return false;
  }
  ::close(fd);
  TTemporaryCopy copy(pattern);
  {
    TIEFileStream work(copy.Name(), TIEFileStream::Mode::ReadWrite);
    if (source) {
      std::vector<uint8_t> block(static_cast<size_t>(kCopyBlock));
      const int64_t size = source->Size();
      int64_t copied = 0;
      for (int64_t n; (n = source->Read(block.data(), kCopyBlock)) > 0; copied += n) {
        if (work.Write(block.data(), n) != n) {
          *reason = "the copy to edit could not be written";
          return false;
        }
      }
      source.reset();
      // A copy cut short by a read error would lose the rest of the file when renamed.
      if (copied != size) {
        *reason = "the file could not be read whole (" + std::to_string(copied) + " of " + std::to_string(size) +
                  " bytes)";
        return false;
      }
    }
    work.SetPosition(0);
    if (!edit(work)) return false;
    if (!work.Flush()) {
      *reason = "the disk refused the data";
      return false;
    }
  }
  if (!SyncFile(copy.Name())) {
    *reason = "the edited copy could not be synced to disk: " + SystemText(errno);
    return false;
  }
  // mkstemp made the copy private to us; it takes the original's permissions.
  ::chmod(copy.Name().c_str(), exists ? original.st_mode & 07777 : NewFileMode());
  if (::rename(copy.Name().c_str(), path.c_str()) != 0) {
    *reason = "the edited copy could not replace the file: " + SystemText(errno);
    return false;
  }
  copy.Keep();
  return true;
}

}  // namespace velmora
