// HTTP downloads through libcurl, loaded with dlopen on first use so that programs
// which never download do not depend on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

struct THttpRequest {
  std::string Host;
  int Port = 80;
  std::string Path;  // starts with "/"
  std::string Agent;
  std::string ProxyAddress;  // empty: direct connection
  std::string ProxyUser;
  std::string ProxyPassword;  // never logged
};

enum class THttpResult { Ok, Unavailable, ConnectFailed, TransferFailed };

// True when the library could be loaded (tried once per process).
bool HttpAvailable();

// Sends a GET request and hands the body to `sink` in blocks of at most `blockSize`
// bytes. A sink returning false stops the transfer (TransferFailed).
THttpResult HttpGet(const THttpRequest& request, size_t blockSize,
                    const std::function<bool(const uint8_t*, size_t)>& sink);

}  // namespace velmora
