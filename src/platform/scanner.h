// Scanning through SANE. libsane is loaded on first use; every call starts the library,
// does its work and ends it again, so a device unplugged meanwhile, a changed
// configuration or a missing library is met afresh by the next call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class TIEBitmap;

struct TScanDevice {
  std::string name;  // what sane_open takes, e.g. "test:0"
  std::string vendor, model, type;
};

// What one acquisition asks of the device; empty / 0 leaves the device's own setting.
struct TScanSettings {
  std::string device;
  std::string mode;    // "Color", "Gray" or "Lineart"
  int depth = 0;       // 1, 8 or 16
  int resolution = 0;  // dots per inch
};

struct TScanResult {
  enum class Status { Done, Cancelled, Failed } status = Status::Failed;
  std::string reason;     // Failed: what went wrong, for the user
  int dpiX = 0, dpiY = 0;  // the device's resolution
  int bitsPerSample = 0, samplesPerPixel = 0;
};

// One frame as a device delivers it: SANE's frame kind (0 gray, 1 RGB, 2 red, 3 green,
// 4 blue), bits per sample, pixels and bytes per row, the rows announced (-1: unknown)
// and the bytes that came.
struct TScanFrame {
  int format = 0;
  int depth = 8;
  int pixelsPerLine = 0;
  int bytesPerLine = 0;
  int lines = -1;
  std::vector<uint8_t> data;
};

// Checks one gray or RGB frame, or a red, a green and a blue one, against what they
// announce and makes the picture of the complete rows. False with *why otherwise.
bool PictureFromScanFrames(const std::vector<TScanFrame>& frames, TIEBitmap& picture, int* bitsPerSample,
                           int* samplesPerPixel, std::string* why);

// Devices the library finds. Throws std::runtime_error with a readable reason when the
// library cannot be loaded or started.
std::vector<TScanDevice> ScanDevices();

// Acquires one picture into `picture` (ie24Bgr for colour, ie8Gray / ie16Gray for gray,
// ie1Bit for line-art). `progress` gets 0..100 and returns false to cancel. `picture` is
// changed only when the result is Done.
TScanResult AcquireScan(const TScanSettings& settings, TIEBitmap& picture, const std::function<bool(int)>& progress);

}  // namespace velmora
