#include "support/sane_config.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace velmora::test {
namespace {

const std::filesystem::path& Folder() {
  static TempDir dir;  // removed when the process ends
  return dir.Path();
}

// libsane unloads its backends at every sane_exit, and the test backend leaves a few
// bytes behind each time, which the leak checker then cannot place. Held open here, the
// backend stays loaded and its memory stays reachable.
void KeepTestBackendLoaded() {
  static void* handle = [] {
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane", "/usr/lib/sane"}) {
      if (void* h = dlopen((std::string(folder) + "/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    }
    return static_cast<void*>(nullptr);
  }();
  (void)handle;
}

void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

}  // namespace

PrivateSaneConfig::PrivateSaneConfig(std::vector<std::string> backends, std::vector<std::string> testConf) {
  KeepTestBackendLoaded();
  WriteLines(Folder() / "dll.conf", backends);
  testConf.insert(testConf.begin(), "number_of_devices 1");  // later lines win
  WriteLines(Folder() / "test.conf", testConf);
  // No trailing colon: only this folder is searched, not /etc/sane.d.
  ::setenv("SANE_CONFIG_DIR", Folder().c_str(), 1);
}

PrivateSaneConfig::~PrivateSaneConfig() {
  WriteLines(Folder() / "dll.conf", {});
  WriteLines(Folder() / "test.conf", {});
}

bool SaneTestBackendInstalled() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane", "/usr/lib/sane"})
    if (std::filesystem::exists(std::string(folder) + "/libsane-test.so.1")) return true;
  return false;
}

}  // namespace velmora::test
