// A private SANE configuration for a test: dll.conf naming only the backends given
// (`test` by default) and test.conf with the given lines, in a folder of the test run
// that SANE_CONFIG_DIR names. The system's configuration is never read.
//
// SANE reads SANE_CONFIG_DIR once per process, so every configuration of a process uses
// the same folder; the files are rewritten for each one and emptied at its end.
#pragma once

#include <string>
#include <vector>

namespace velmora::test {

class PrivateSaneConfig {
 public:
  // `backends` empty: a configuration without any backend, so no device is found.
  explicit PrivateSaneConfig(std::vector<std::string> backends = {"test"}, std::vector<std::string> testConf = {});
  ~PrivateSaneConfig();
  PrivateSaneConfig(const PrivateSaneConfig&) = delete;
  PrivateSaneConfig& operator=(const PrivateSaneConfig&) = delete;
};

// The `test` backend's library is present (Debian ships it in libsane1).
bool SaneTestBackendInstalled();

}  // namespace velmora::test
