// The small stream interface every codec reads from and writes to, with file and
// memory streams. Read/Write return what was really transferred; ReadBuffer/WriteBuffer
// raise EIEStreamError when the transfer is short.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "raster/ie_types.h"

namespace velmora {

class EIEStreamError : public EIEException {
 public:
  using EIEException::EIEException;
};

// "Cannot open file "%s". %s" and "Cannot create file "%s". %s".
class EFOpenError : public EIEException {
 public:
  using EIEException::EIEException;
};
class EFCreateError : public EIEException {
 public:
  using EIEException::EIEException;
};

enum class TSeekOrigin { Begin, Current, End };

class TIEStream {
 public:
  virtual ~TIEStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position. Seeking before 0 clamps to 0; past the end is allowed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::Begin); }

  void ReadBuffer(void* buffer, int64_t count);         // throws "Stream read error"
  void WriteBuffer(const void* buffer, int64_t count);  // throws "Stream write error"

  // Reads until `count` bytes arrived or the stream ends, however few bytes each Read
  // returns; gives back how many arrived.
  int64_t ReadFully(void* buffer, int64_t count);
  // True when all `count` bytes arrived.
  bool ReadExact(void* buffer, int64_t count) { return ReadFully(buffer, count) == count; }

  // Little-endian helpers that report a short read through `ok` instead of throwing.
  uint8_t ReadU8(bool* ok);
  uint16_t ReadU16LE(bool* ok);
  uint32_t ReadU32LE(bool* ok);
};

// Buffered file stream. Opening failures raise EFOpenError / EFCreateError with the
// platform's text.
class TIEFileStream : public TIEStream {
 public:
  enum class Mode { Read, Create, ReadWrite };
  TIEFileStream(const std::string& fileName, Mode mode);
  ~TIEFileStream() override;
  TIEFileStream(const TIEFileStream&) = delete;
  TIEFileStream& operator=(const TIEFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // Writes buffered data; false when the platform refused some of it.
  bool Flush();
  const std::string& FileName() const { return fileName_; }

 private:
  bool FillReadBuffer();
  void DropReadBuffer();

  std::string fileName_;
  int fd_ = -1;
  int64_t pos_ = 0;            // logical position
  std::vector<uint8_t> buf_;   // read-ahead or pending write data
  int64_t bufStart_ = 0;       // file offset of buf_[0]
  int64_t bufLen_ = 0;         // valid bytes in buf_
  bool bufDirty_ = false;      // buf_ holds unwritten data
  bool writeFailed_ = false;
};

// A file written whole or not at all. A regular file, new or existing, is written to a
// hidden temporary file in the same folder that takes the name by a rename in Commit: until
// then an existing file stays as it was, and a write that fails or is given up leaves
// nothing behind. A link is followed, so the file it names is replaced and the link stays.
// Anything else (a device such as /dev/stdout, a pipe) is written directly.
class TIENewFile {
 public:
  explicit TIENewFile(const std::string& fileName);  // raises EFCreateError naming fileName
  ~TIENewFile();                                       // removes an uncommitted temporary file
  TIENewFile(const TIENewFile&) = delete;
  TIENewFile& operator=(const TIENewFile&) = delete;

  TIEFileStream& Stream() { return *stream_; }
  // Writes what is buffered and puts the file in place (an existing file's permissions
  // carried over). False with *reason when it could not; the temporary file then goes.
  bool Commit(std::string* reason);
  // The temporary file while one is used (empty for direct writes or after Commit).
  const std::string& TemporaryName() const { return temp_; }

 private:
  std::string target_;
  std::string temp_;
  std::unique_ptr<TIEFileStream> stream_;
  int keepMode_ = -1;  // the replaced file's permission bits, -1 for a new file
  bool committed_ = false;
};

class TIEMemoryStream : public TIEStream {
 public:
  TIEMemoryStream() = default;
  explicit TIEMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  TIEMemoryStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return int64_t(data_.size()); }

  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t>& Data() { return data_; }
  void Clear() { data_.clear(); pos_ = 0; }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Read-only view over memory that someone else owns (fuzzers, mapped data).
class TIEBorrowedStream : public TIEStream {
 public:
  TIEBorrowedStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(int64_t(size)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

}  // namespace velmora
