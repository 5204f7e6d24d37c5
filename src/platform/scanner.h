// Scanning through SANE. libsane is loaded on first use; every call starts the library,
// does its work and ends it again, so a device unplugged meanwhile, a changed
// configuration or a missing library is met afresh by the next call.
#pragma once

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

// Devices the library finds. Throws std::runtime_error with a readable reason when the
// library cannot be loaded or started.
std::vector<TScanDevice> ScanDevices();

// Acquires one picture into `picture` (ie24Bgr for colour, ie8Gray / ie16Gray for gray,
// ie1Bit for line-art). `progress` gets 0..100 and returns false to cancel. `picture` is
// changed only when the result is Done.
TScanResult AcquireScan(const TScanSettings& settings, TIEBitmap& picture, const std::function<bool(int)>& progress);

}  // namespace velmora
