/*
 * Drives scanners through libsane, which is loaded at run time, so its absence shows up only when
 * scanners are listed or a scan is asked for. A scan picks its device, sets mode, depth and
 * resolution, reads one or three frames into memory, and hands them to PictureFromScanFrames,
 * which makes no library calls and builds the bitmap. Library work runs inside a TSaneSession,
 * whose process-wide lock spans sane_init to sane_exit. Teardown relies on scope order: cancel,
 * close, exit, unlock. ScanDevices reports trouble by throwing, while AcquireScan turns standard
 * exceptions into a Failed result.
 */
#include "platform/scanner.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "imageio/ie_limits.h"
#include "raster/iebitmap.h"

namespace velmora {
namespace {

// The few parts of the SANE 1.0 C interface used here (all enums are C ints).
namespace sane {
using Int = int;
using Word = int;
using Handle = void*;
// Only the codes the code branches on are named; a backend may return others, which are handled as
// failures and worded by TSaneSession::Text.
enum Status : int { kGood = 0, kCancelled = 2, kEof = 5 };
struct Device {
  const char* name;
  const char* vendor;
  const char* model;
  const char* type;
};
enum Frame : int { kGray = 0, kRgb = 1, kRed = 2, kGreen = 3, kBlue = 4 };
// The library fills this struct in place, so the order and types of the fields must stay as the
// SANE interface lays them down. The same holds for Device and OptionDescriptor, which are read
// from the library's own memory.
struct Parameters {
  Int format;
  Word lastFrame;
  Int bytesPerLine;
  Int pixelsPerLine;
  Int lines;  // -1: not known before the end
  Int depth;
};
enum ValueType : int { kBool = 0, kInt = 1, kFixed = 2, kString = 3, kButton = 4, kGroup = 5 };
enum ConstraintType : int { kNone = 0, kRange = 1, kWordList = 2, kStringList = 3 };
struct OptionDescriptor {
  const char* name;
  const char* title;
  const char* desc;
  Int type;
  Int unit;
  // In bytes, not elements: a numeric option of size 8 holds two words, and for a string the size
  // includes the terminating null.
  Int size;
  Int cap;
  Int constraintType;
  const void* constraint;  // string list: const char* const*, null-terminated
};
enum Action : int { kGetValue = 0, kSetValue = 1 };
constexpr Int kCapInactive = 1 << 5;
constexpr int kFixedShift = 16;  // SANE_Fixed: 16.16
using AuthCallback = void (*)(const char*, char*, char*);
}  // namespace sane

// The entry points are usable only while loadError is empty; Library() sets that text when the
// library or any one symbol is not found, and TSaneSession checks it before the first call.
struct TSaneLibrary {
  void* handle = nullptr;
  std::string loadError;
  sane::Status (*init)(sane::Int*, sane::AuthCallback) = nullptr;
  void (*exit)() = nullptr;
  sane::Status (*getDevices)(const sane::Device***, sane::Word) = nullptr;
  sane::Status (*open)(const char*, sane::Handle*) = nullptr;
  void (*close)(sane::Handle) = nullptr;
  const sane::OptionDescriptor* (*getOptionDescriptor)(sane::Handle, sane::Int) = nullptr;
  sane::Status (*controlOption)(sane::Handle, sane::Int, sane::Int, void*, sane::Int*) = nullptr;
  sane::Status (*getParameters)(sane::Handle, sane::Parameters*) = nullptr;
  sane::Status (*start)(sane::Handle) = nullptr;
  sane::Status (*read)(sane::Handle, uint8_t*, sane::Int, sane::Int*) = nullptr;
  void (*cancel)(sane::Handle) = nullptr;
  const char* (*strstatus)(sane::Status) = nullptr;
};

// Loaded once and kept: backends may leave threads or handlers behind.
TSaneLibrary& Library() {
  static TSaneLibrary lib;
  static std::once_flag once;
  // call_once makes concurrent first callers wait until every pointer is bound. A failed load is
  // remembered too, so installing the library takes effect only after a restart of the program.
  std::call_once(once, [] {
    for (const char* file : {"libsane.so.1", "libsane.so"}) {
      lib.handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
      if (lib.handle) break;
    }
    if (!lib.handle) {
      // dlerror describes the most recent failure, so the message carries the reason for the
      // second name tried.
      const char* why = dlerror();
      lib.loadError = std::string("the scanning library (libsane) is not installed") + (why ? ": " + std::string(why) : "");
      return;
    }
    // Casts each symbol to the type of the field it fills, so the field declarations in
    // TSaneLibrary decide the call signature. Only the first missing symbol is reported.
    auto bind = [](auto& fn, const char* symbol) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib.handle, symbol));
      if (!fn && lib.loadError.empty()) lib.loadError = std::string("the scanning library lacks ") + symbol;
    };
    bind(lib.init, "sane_init");
    bind(lib.exit, "sane_exit");
    bind(lib.getDevices, "sane_get_devices");
    bind(lib.open, "sane_open");
    bind(lib.close, "sane_close");
    bind(lib.getOptionDescriptor, "sane_get_option_descriptor");
    bind(lib.controlOption, "sane_control_option");
    bind(lib.getParameters, "sane_get_parameters");
    bind(lib.start, "sane_start");
    bind(lib.read, "sane_read");
    bind(lib.cancel, "sane_cancel");
    bind(lib.strstatus, "sane_strstatus");
  });
  return lib;
}

// Held by TSaneSession for its whole life, because sane_init and sane_exit act on state shared by
// the process: one thread's exit would invalidate another thread's handles. A second session
// opened on the same thread while one is alive would deadlock.
std::mutex& SessionLock() {
  static std::mutex m;
  return m;
}

// Reads what the device still sends, for at most two seconds, so that the cancel that follows
// mostly finds the backend's reader done: backends whose reader thread is cancelled
// asynchronously mid-transfer can leave a lock held, and the process then hangs at sane_exit.
void DrainBeforeCancel(TSaneLibrary& lib, sane::Handle h, std::vector<uint8_t>& chunk) {
  // A steady clock keeps the limit unaffected by changes to the system time. The loop also ends on
  // any status but good, end of frame included; the bytes read are overwritten and dropped.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  sane::Int got = 0;
  while (std::chrono::steady_clock::now() < until &&
         lib.read(h, chunk.data(), sane::Int(chunk.size()), &got) == sane::kGood) {
  }
}

// sane_init .. sane_exit around one piece of work; one at a time in the process.
class TSaneSession {
 public:
  // lock_ is declared before lib_, so the lock is taken before the library is touched. When this
  // constructor throws, the destructor does not run: sane_exit is skipped for a session that never
  // started, and the lock is still released.
  TSaneSession() : lock_(SessionLock()), lib_(Library()) {
    if (!lib_.loadError.empty()) throw std::runtime_error(lib_.loadError);
    sane::Int version = 0;
    const sane::Status st = lib_.init(&version, nullptr);
    if (st != sane::kGood) throw std::runtime_error("the scanning library did not start: " + Text(st));
  }
  // The body runs before the members are destroyed, so sane_exit finishes while the lock is still
  // held.
  ~TSaneSession() { lib_.exit(); }
  TSaneSession(const TSaneSession&) = delete;
  TSaneSession& operator=(const TSaneSession&) = delete;

  TSaneLibrary& Lib() { return lib_; }
  // Falls back to the bare number, such as "status 7", when the library has no wording for the
  // code.
  std::string Text(sane::Status st) const {
    const char* s = lib_.strstatus ? lib_.strstatus(st) : nullptr;
    return s ? std::string(s) : "status " + std::to_string(int(st));
  }

 private:
  std::lock_guard<std::mutex> lock_;
  TSaneLibrary& lib_;
};

std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Owns one open device handle and finds its options by name. It keeps a reference to the session
// and closes through it, so it must be destroyed before the session ends.
class TDevice {
 public:
  TDevice(TSaneSession& session, const std::string& name) : s_(session) {
    const sane::Status st = s_.Lib().open(name.c_str(), &h_);
    if (st != sane::kGood || !h_) {
      h_ = nullptr;
      throw std::runtime_error("the scanner \"" + name + "\" cannot be opened: " + s_.Text(st));
    }
  }
  ~TDevice() {
    if (h_) s_.Lib().close(h_);
  }
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;
  sane::Handle Handle() const { return h_; }

  // Option number of an active option, or -1.
  int Find(const char* name, const sane::OptionDescriptor** out) {
    sane::Int count = 0;
    // In SANE, option 0 holds the number of options, itself included; the named options therefore
    // run from 1 to count - 1.
    if (s_.Lib().controlOption(h_, 0, sane::kGetValue, &count, nullptr) != sane::kGood) return -1;
    for (int i = 1; i < count && i < 10000; ++i) {
      const sane::OptionDescriptor* d = s_.Lib().getOptionDescriptor(h_, i);
      if (!d || !d->name || std::strcmp(d->name, name) != 0) continue;
      // An inactive option counts as absent, so setters refuse it and GetNumber gives 0. Callers
      // look an option up afresh each time, since setting one can change the state of others.
      if (d->cap & sane::kCapInactive) return -1;
      *out = d;
      return i;
    }
    return -1;
  }

  // Sets a numeric option given in whole units; false when absent or refused.
  bool SetNumber(const char* name, int value) {
    const sane::OptionDescriptor* d = nullptr;
    const int n = Find(name, &d);
    if (n < 0 || (d->type != sane::kInt && d->type != sane::kFixed) || d->size < int(sizeof(sane::Word))) return false;
    // Every word of the option gets the same value, so an array option is filled evenly. A
    // fixed-point 300 is sent as 300 << 16 = 19660800.
    std::vector<sane::Word> words(size_t(d->size) / sizeof(sane::Word), d->type == sane::kFixed ? value << sane::kFixedShift : value);
    return s_.Lib().controlOption(h_, n, sane::kSetValue, words.data(), nullptr) == sane::kGood;
  }

  // Reads a numeric option in whole units (fixed-point values rounded); 0 when absent.
  int GetNumber(const char* name) {
    const sane::OptionDescriptor* d = nullptr;
    const int n = Find(name, &d);
    if (n < 0 || (d->type != sane::kInt && d->type != sane::kFixed) || d->size < int(sizeof(sane::Word))) return 0;
    // The extra word leaves room when the size is not a multiple of four bytes.
    std::vector<sane::Word> words(size_t(d->size) / sizeof(sane::Word) + 1, 0);
    if (s_.Lib().controlOption(h_, n, sane::kGetValue, words.data(), nullptr) != sane::kGood) return 0;
    // Adding half a unit before the shift rounds to the nearest: 299.6 is stored as 19634586, plus
    // 32768 gives 19667354, and >> 16 yields 300. The sum is made in 64 bits so that it cannot
    // overflow.
    return d->type == sane::kFixed ? int((int64_t(words[0]) + (1 << (sane::kFixedShift - 1))) >> sane::kFixedShift) : words[0];
  }

  // The string values the option allows (empty when unconstrained or absent).
  std::vector<std::string> Choices(const char* name) {
    const sane::OptionDescriptor* d = nullptr;
    std::vector<std::string> out;
    if (Find(name, &d) < 0 || d->constraintType != sane::kStringList || !d->constraint) return out;
    auto list = static_cast<const char* const*>(d->constraint);
    for (int i = 0; list[i] && i < 1000; ++i) out.push_back(list[i]);
    return out;
  }

  bool SetString(const char* name, const std::string& value) {
    const sane::OptionDescriptor* d = nullptr;
    const int n = Find(name, &d);
    // The size must exceed the text length to leave space for the null: "Color" needs a size of at
    // least 6. The zero-filled buffer supplies that terminator.
    if (n < 0 || d->type != sane::kString || d->size <= int(value.size())) return false;
    std::vector<char> buffer(size_t(d->size), 0);
    std::memcpy(buffer.data(), value.data(), value.size());
    return s_.Lib().controlOption(h_, n, sane::kSetValue, buffer.data(), nullptr) == sane::kGood;
  }

 private:
  TSaneSession& s_;
  sane::Handle h_ = nullptr;
};

// The device's name for the mode asked: its own spelling, or a common synonym.
std::string MatchMode(const std::vector<std::string>& choices, const std::string& wanted) {
  static const std::vector<std::vector<std::string>> kSynonyms = {
      {"Color", "Colour", "RGB", "24bit Color"},
      {"Gray", "Grey", "Grayscale", "8bit Gray"},
      {"Lineart", "Binary", "Black & White", "Halftone"},
  };
  // The device's own spelling is returned, not the caller's, because that is the string SetString
  // must send back.
  for (const std::string& c : choices)
    if (SameText(c, wanted)) return c;
  // The order within a group is the order of preference: for "Lineart" on a device offering
  // "Halftone" and "Binary", the result is "Binary". A wanted name found in no group gives an
  // empty string.
  for (const auto& group : kSynonyms) {
    if (std::none_of(group.begin(), group.end(), [&](const std::string& g) { return SameText(g, wanted); })) continue;
    for (const std::string& g : group)
      for (const std::string& c : choices)
        if (SameText(c, g)) return c;
  }
  return {};
}

// SANE frames arrive as rows of bytes_per_line; a frame of unknown length grows row by row.
constexpr int64_t kMaxScanBytes = int64_t(1) << 30;

// Runs twice on a scanned frame: before any data is read, so that sizes are bounded before memory
// is reserved, and again in PictureFromScanFrames, which can be given frames from elsewhere.
bool ValidFrame(const TScanFrame& p, std::string* why) {
  const int channels = p.format == sane::kRgb ? 3 : 1;
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) {
    *why = "the scanner sends " + std::to_string(p.depth) + "-bit samples, which are not read";
    return false;
  }
  if (p.format < sane::kGray || p.format > sane::kBlue) {
    *why = "the scanner sends frames of an unknown kind (" + std::to_string(p.format) + ")";
    return false;
  }
  // A negative line count passes, as it stands for a length not yet known; zero is refused.
  if (p.pixelsPerLine <= 0 || p.pixelsPerLine > kMaxImageSide || p.lines == 0 || p.lines > kMaxImageSide) {
    *why = "the scanner announces a picture of " + std::to_string(p.pixelsPerLine) + " x " + std::to_string(p.lines) +
           " pixels";
    return false;
  }
  // Bits are rounded up to whole bytes: 10 gray pixels at depth 1 need 2 bytes, 100 RGB pixels at
  // depth 8 need 300. Up to 4096 further bytes of row padding are accepted.
  const int64_t needed = (int64_t(p.pixelsPerLine) * channels * p.depth + 7) / 8;
  if (p.bytesPerLine < needed || p.bytesPerLine > needed + 4096) {
    *why = "the scanner's row length " + std::to_string(p.bytesPerLine) + " does not fit " +
           std::to_string(p.pixelsPerLine) + " pixels";
    return false;
  }
  // The limit is per frame. A frame of unknown length skips it here and is held to the same limit
  // by the read loop in AcquireScan.
  if (p.lines > 0 && int64_t(p.bytesPerLine) * p.lines > kMaxScanBytes) {
    *why = "the scan would need more than 1 GiB";
    return false;
  }
  return true;
}

// The copy avoids a misaligned read, as a row may start at an odd address.
uint16_t Sample16(const uint8_t* row, int index) {
  uint16_t v;
  std::memcpy(&v, row + index * 2, 2);  // SANE sends 16-bit samples in the host's order
  return v;
}

}  // namespace

bool PictureFromScanFrames(const std::vector<TScanFrame>& frames, TIEBitmap& out, int* bitsPerSample,
                           int* samplesPerPixel, std::string* why) {
  if (frames.empty() || frames.size() == 2 || frames.size() > 3) {
    *why = frames.empty() ? "the scanner sent no picture" : "the scanner sent " + std::to_string(frames.size()) + " frames";
    return false;
  }
  int h = kMaxImageSide;
  bool seen[3] = {};
  for (const TScanFrame& f : frames) {
    if (!ValidFrame(f, why)) return false;
    if (f.lines > 0 && int64_t(f.data.size()) > int64_t(f.bytesPerLine) * f.lines) {
      *why = "the scanner sent more data than it announced";
      return false;
    }
    // The height is the number of complete rows in the shortest frame, not the announced one: 2550
    // bytes at 100 per row give 25 rows, and the partial last row is dropped. This also settles
    // the height when it was unknown beforehand.
    h = std::min<int64_t>(h, int64_t(f.data.size()) / f.bytesPerLine);
    if (f.pixelsPerLine != frames[0].pixelsPerLine || f.depth != frames[0].depth) {
      *why = "the scanner's colour frames differ in size";
      return false;
    }
    const bool single = f.format == sane::kGray || f.format == sane::kRgb;
    // A gray or RGB frame must come alone, and colour frames must come as three. With repeats
    // refused, three colour frames are sure to be one each of red, green and blue, in whatever
    // order.
    if (single != (frames.size() == 1) || (!single && seen[f.format - sane::kRed])) {
      *why = "the scanner did not send one picture or its three colour frames";
      return false;
    }
    if (!single) seen[f.format - sane::kRed] = true;
  }
  if (h <= 0) {
    *why = "the scanner sent no picture";
    return false;
  }
  const TScanFrame& p = frames.front();
  const int w = p.pixelsPerLine;
  // The sample figures returned describe the scan, not the bitmap: 16-bit colour reports 16 and 3
  // although its pixels are stored with 8 bits per channel. Gray keeps its full depth.
  const bool gray = p.format == sane::kGray;
  *bitsPerSample = p.depth;
  *samplesPerPixel = gray ? 1 : 3;
  if (gray) {
    const TIEPixelKind kind = p.depth == 1 ? ie1Bit : p.depth == 8 ? ie8Gray : ie16Gray;
    out.Allocate(w, h, kind);
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = p.data.data() + size_t(y) * p.bytesPerLine;
      uint8_t* dst = out.ScanLine(y);
      if (p.depth == 1) {
        // SANE's line-art has a bit set for black; ours for white.
        const int bytes = (w + 7) / 8;
        // Whole bytes are inverted, so the unused bits at the end of a row are flipped along with
        // the pixels.
        for (int i = 0; i < bytes; ++i) dst[i] = uint8_t(~src[i]);
      } else if (p.depth == 8) {
        std::memcpy(dst, src, size_t(w));
      } else {
        for (int x = 0; x < w; ++x) {
          const uint16_t v = Sample16(src, x);
          // The low byte goes first whatever the host's order: 0x1234 is stored as 0x34, 0x12.
          dst[x * 2] = uint8_t(v);
          dst[x * 2 + 1] = uint8_t(v >> 8);
        }
      }
    }
    return true;
  }
  // Channel c: from the one RGB frame (sample x * 3 + c), or from the frame of that colour.
  const TScanFrame* source[3] = {&p, &p, &p};
  if (frames.size() == 3)
    for (const TScanFrame& f : frames) source[f.format - sane::kRed] = &f;
  out.Allocate(w, h, ie24Bgr);
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = out.ScanLine(y);
    for (int c = 0; c < 3; ++c) {
      // Each frame is stepped by its own row length, since only width and depth are required to
      // match between colour frames.
      const uint8_t* row = source[c]->data.data() + size_t(y) * source[c]->bytesPerLine;
      for (int x = 0; x < w; ++x) {
        // In an RGB frame the samples are interleaved: green (c = 1) of pixel 2 is sample 7. A
        // single-colour frame has one sample per pixel.
        const int index = frames.size() == 3 ? x : x * 3 + c;
        uint8_t v;
        // The leftmost sample is the highest bit: sample 10 is in byte 1, shifted down by 5. A set
        // bit means full intensity here, so nothing is inverted as it is for line art.
        if (p.depth == 1) v = (row[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
        else if (p.depth == 8) v = row[index];
        else v = uint8_t(Sample16(row, index) >> 8);
        // Swaps the channel order to blue, green, red: red (c = 0) lands at offset 2, blue at
        // offset 0.
        dst[x * 3 + 2 - c] = v;
      }
    }
  }
  return true;
}

std::vector<TScanDevice> ScanDevices() {
  TSaneSession session;
  const sane::Device** list = nullptr;
  // The 0 asks for network scanners as well as local ones.
  const sane::Status st = session.Lib().getDevices(&list, 0);
  if (st != sane::kGood) throw std::runtime_error("the scanners cannot be listed: " + session.Text(st));
  std::vector<TScanDevice> devices;
  // The list and its strings belong to the library and end with the session, so the texts are
  // copied while it is open.
  for (int i = 0; list && list[i] && i < 1000; ++i)
    devices.push_back({Str(list[i]->name), Str(list[i]->vendor), Str(list[i]->model), Str(list[i]->type)});
  return devices;
}

// Changes the caller's picture only on success. The progress callback gets a percentage and stops
// the scan by returning false; an empty one is allowed.
TScanResult AcquireScan(const TScanSettings& settings, TIEBitmap& picture, const std::function<bool(int)>& progress) {
  TScanResult result;
  auto fail = [&result](const std::string& why) {
    result.status = TScanResult::Status::Failed;
    result.reason = why;
    return result;
  };
  try {
    TSaneSession session;
    TSaneLibrary& lib = session.Lib();
    // A device that went away is named here: some backends crash when asked to open one.
    const sane::Device** list = nullptr;
    bool present = false;
    // A listing that fails leaves present false, so it is reported as a scanner that is not
    // connected.
    if (lib.getDevices(&list, 0) == sane::kGood)
      for (int i = 0; list && list[i] && i < 1000; ++i) present = present || Str(list[i]->name) == settings.device;
    if (!present) return fail("the scanner \"" + settings.device + "\" is not connected");
    TDevice device(session, settings.device);
    // Mode is set before depth and resolution because a SANE option can switch others on or off,
    // and Find ignores inactive ones. An empty mode leaves the device's setting alone.
    if (!settings.mode.empty()) {
      const std::vector<std::string> modes = device.Choices("mode");
      std::string mode = MatchMode(modes, settings.mode);
      bool lineartAsGray = false;
      if (mode.empty() && SameText(settings.mode, "Lineart")) {
        // Devices without a line-art mode give it as 1-bit gray.
        mode = MatchMode(modes, "Gray");
        lineartAsGray = !mode.empty();
      }
      if (mode.empty() || !device.SetString("mode", mode)) return fail("the scanner offers no mode \"" + settings.mode + "\"");
      if (lineartAsGray && !device.SetNumber("depth", 1)) return fail("the scanner offers no line-art mode");
    }
    // For line art the requested depth is ignored; applying a depth of 8 would undo the 1-bit gray
    // chosen above.
    const bool lineart = SameText(settings.mode, "Lineart");
    if (settings.depth > 0 && !lineart && !device.SetNumber("depth", settings.depth))
      return fail("the scanner offers no depth of " + std::to_string(settings.depth) + " bits");
    if (settings.resolution > 0 && !device.SetNumber("resolution", settings.resolution))
      return fail("the scanner offers no resolution of " + std::to_string(settings.resolution) + " dpi");
    // Read back rather than copied from the settings, because a device may round the value it was
    // given. A separate axis value wins: resolution 300 with x-resolution 600 and no y-resolution
    // gives 600 x 300.
    int dpi = device.GetNumber("resolution");
    const int dpiX = device.GetNumber("x-resolution");
    const int dpiY = device.GetNumber("y-resolution");
    result.dpiX = dpiX > 0 ? dpiX : dpi;
    result.dpiY = dpiY > 0 ? dpiY : dpi;

    std::vector<TScanFrame> frames;
    const sane::Handle h = device.Handle();
    // Declared after device and session, so on every return below the cancel comes first, then the
    // close, then sane_exit.
    struct TCancelOnExit {
      TSaneLibrary& lib;
      sane::Handle h;
      ~TCancelOnExit() { lib.cancel(h); }  // also ends a complete acquisition
    } cancelOnExit{lib, h};
    std::vector<uint8_t> chunk(64 * 1024);
    int framesExpected = 1;
    int64_t bytesDone = 0;
    int lastPercent = -1;
    // Each turn reads one frame; a three-pass colour scan calls start again for each colour.
    for (;;) {
      sane::Status st = lib.start(h);
      if (st == sane::kCancelled) {
        result.status = TScanResult::Status::Cancelled;
        return result;
      }
      if (st != sane::kGood) return fail("the scan did not start: " + session.Text(st));
      sane::Parameters sp{};
      // Asked after start, since until then SANE promises only an estimate of the size.
      if ((st = lib.getParameters(h, &sp)) != sane::kGood) return fail("the scanner gives no picture size: " + session.Text(st));
      TScanFrame frame;
      frame.format = sp.format;
      frame.depth = sp.depth;
      frame.pixelsPerLine = sp.pixelsPerLine;
      frame.bytesPerLine = sp.bytesPerLine;
      frame.lines = sp.lines;
      std::string why;
      if (!ValidFrame(frame, &why)) return fail(why);
      if (frame.format >= sane::kRed) framesExpected = 3;
      // Zero marks an unknown length; then nothing is reserved and no percentage can be worked
      // out.
      const int64_t frameBytes = frame.lines > 0 ? int64_t(frame.bytesPerLine) * frame.lines : 0;
      if (frameBytes) frame.data.reserve(size_t(frameBytes));
      for (;;) {
        sane::Int got = 0;
        st = lib.read(h, chunk.data(), sane::Int(chunk.size()), &got);
        if (st == sane::kEof) break;
        if (st == sane::kCancelled) {
          result.status = TScanResult::Status::Cancelled;
          return result;
        }
        if (st != sane::kGood) return fail("the scan stopped: " + session.Text(st));
        if (got < 0 || got > sane::Int(chunk.size())) return fail("the scanner returned a bad length");
        // Checked before appending, so the buffer never outgrows the announced size or, for an
        // unknown length, the 1 GiB limit.
        if (int64_t(frame.data.size()) + got > kMaxScanBytes || (frameBytes && int64_t(frame.data.size()) + got > frameBytes))
          return fail("the scanner sends more data than it announced");
        frame.data.insert(frame.data.end(), chunk.data(), chunk.data() + got);
        bytesDone += got;
        if (progress) {
          // Assumes equal colour frames: with three of 1000000 bytes, the end of the first gives
          // 33 percent.
          const int64_t total = frameBytes ? frameBytes * framesExpected : 0;
          const int percent = total ? int(std::min<int64_t>(100, bytesDone * 100 / total)) : 0;
          // With a known size the callback runs only when the percentage changes, starting from 0
          // because lastPercent begins at -1. With an unknown size it runs after every read with
          // 0, so the user can still cancel.
          if (percent != lastPercent || !total) {
            lastPercent = percent;
            if (!progress(percent)) {
              DrainBeforeCancel(lib, h, chunk);
              result.status = TScanResult::Status::Cancelled;
              return result;
            }
          }
        }
      }
      // Gray and RGB frames end the scan whatever the flag says. Colour frames go on until the
      // flag or the third frame, and PictureFromScanFrames refuses an incomplete set.
      const bool last = sp.lastFrame || frame.format <= sane::kRgb;
      frames.push_back(std::move(frame));
      if (last || frames.size() >= 3) break;
    }
    // Built in a local bitmap so that a refused set of frames leaves the caller's picture
    // untouched.
    TIEBitmap made;
    std::string why;
    if (!PictureFromScanFrames(frames, made, &result.bitsPerSample, &result.samplesPerPixel, &why)) return fail(why);
    picture.Assign(made);
    result.status = TScanResult::Status::Done;
    return result;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace velmora
