#include "support/sane_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmora::test {

PrivateSaneConfig::PrivateSaneConfig(std::vector<std::string> backends, std::vector<std::string> testConf) {
  {
    std::ofstream dll(dir_.File("dll.conf"));
    for (const std::string& b : backends) dll << b << "\n";
  }
  {
    std::ofstream conf(dir_.File("test.conf"));
    conf << "number_of_devices 1\n";
    for (const std::string& line : testConf) conf << line << "\n";
  }
  if (const char* v = std::getenv("SANE_CONFIG_DIR")) {
    hadValue_ = true;
    saved_ = v;
  }
  // No trailing colon: only this folder is searched, not /etc/sane.d.
  ::setenv("SANE_CONFIG_DIR", dir_.Path().c_str(), 1);
}

PrivateSaneConfig::~PrivateSaneConfig() {
  if (hadValue_) ::setenv("SANE_CONFIG_DIR", saved_.c_str(), 1);
  else ::unsetenv("SANE_CONFIG_DIR");
}

bool SaneTestBackendInstalled() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane", "/usr/lib/sane"})
    if (std::filesystem::exists(std::string(folder) + "/libsane-test.so.1")) return true;
  return false;
}

}  // namespace velmora::test
