// A private SANE configuration for one test: a folder with dll.conf naming only the
// `test` backend (and test.conf with the given lines), set as SANE_CONFIG_DIR while the
// object lives. The system's configuration is never read.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace velmora::test {

class PrivateSaneConfig {
 public:
  // `backends` empty: a configuration without any backend, so no device is found.
  explicit PrivateSaneConfig(std::vector<std::string> backends = {"test"}, std::vector<std::string> testConf = {});
  ~PrivateSaneConfig();
  PrivateSaneConfig(const PrivateSaneConfig&) = delete;
  PrivateSaneConfig& operator=(const PrivateSaneConfig&) = delete;

 private:
  TempDir dir_;
  std::string saved_;
  bool hadValue_ = false;
};

// The `test` backend's library is present (Debian ships it in libsane1).
bool SaneTestBackendInstalled();

}  // namespace velmora::test
