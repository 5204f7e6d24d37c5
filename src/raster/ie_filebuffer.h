// Temporary-file backing store of a raster: rows live in the file top-down and only the
// rows handed out are held in memory, each in its own buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class TIEFileBuffer {
 public:
  TIEFileBuffer() = default;
  ~TIEFileBuffer();
  TIEFileBuffer(const TIEFileBuffer&) = delete;
  TIEFileBuffer& operator=(const TIEFileBuffer&) = delete;

  // Creates a unique file "<folder>/velmtmp..." of `size` bytes. Throws EIEException
  // "Cannot Create Directory" when the folder cannot be made; false when the file
  // cannot be created or sized (nothing is left behind then).
  bool Create(const std::string& folder, int64_t size);
  // Discards every mapping without writing back, closes and deletes the file.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& FileName() const { return name_; }
  int64_t Size() const { return size_; }

  // Hands out a buffer of `size` bytes for the file range at `offset`, loaded from the
  // file when access has read. It stays valid until Unmap.
  uint8_t* Map(int64_t offset, int size, unsigned access);
  // Writes the buffer back when it was mapped with write access, then drops it.
  void Unmap(const uint8_t* buffer);
  void UnmapAll();

  // Copies the whole content of another store of the same size.
  bool CopyFrom(TIEFileBuffer& source);

  bool ReadAt(int64_t offset, void* data, int64_t count);
  bool WriteAt(int64_t offset, const void* data, int64_t count);

 private:
  struct Mapping {
    int64_t offset = 0;
    int size = 0;
    std::unique_ptr<uint8_t[]> buffer;
    unsigned access = 0;
  };
  void WriteBack(Mapping& mapping);

  int fd_ = -1;
  std::string name_;
  int64_t size_ = 0;
  std::vector<Mapping> mapped_;
  // Released buffers kept for reuse, so walking rows does not allocate per row.
  std::vector<std::unique_ptr<uint8_t[]>> spare_;
  int spareSize_ = 0;
};

}  // namespace velmora
