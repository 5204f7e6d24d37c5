// Frames of video files through FFmpeg (libavformat, libavcodec, libswscale, libavutil),
// loaded with dlopen on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// One decoded frame: top row first, rows of Width * 3 bytes in B, G, R order, or for
// 1-bit frames rows of (Width + 7) / 8 bytes with a set bit meaning white.
struct TVideoFrame {
  int Width = 0;
  int Height = 0;
  int SourceDepth = 24;  // bits per pixel of the stream's own frames: 1, 4, 8, 15, 16, 24, 32
  std::vector<uint8_t> Pixels;
  int RowBytes() const { return SourceDepth == 1 ? (Width + 7) / 8 : Width * 3; }
};

bool VideoAvailable();

class TVideoFile {
 public:
  TVideoFile();
  ~TVideoFile();
  TVideoFile(const TVideoFile&) = delete;
  TVideoFile& operator=(const TVideoFile&) = delete;

  // Opens the file's first video stream; false (and nothing open) on failure.
  bool Open(const std::string& fileName);
  void Close();
  bool IsOpen() const;
  int FrameCount() const;
  // Frame duration as scale / rate seconds.
  int64_t Scale() const;
  int64_t Rate() const;
  // Decodes frame `index` (0-based); false when it cannot be decoded.
  bool ReadFrame(int index, TVideoFrame& frame);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace velmora
