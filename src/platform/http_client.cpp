/*
 * Fetches one resource over plain HTTP, blocking the calling thread until the transfer ends.
 * Curl() fills a table of library functions once per process, and the rest of the code reaches
 * libcurl only through that table. HttpGet sets up a fresh handle for each request and runs it;
 * libcurl then pushes the body into WriteBody, which cuts it into blocks for the caller's sink.
 * The libcurl code and the HTTP status together decide the result.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <mutex>

namespace velmora {

namespace {

// The few libcurl functions a download needs, resolved from the shared library.
struct TCurlApi {
  CURLcode (*GlobalInit)(long) = nullptr;
  CURL* (*EasyInit)() = nullptr;
  CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*EasyPerform)(CURL*) = nullptr;
  CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*EasyCleanup)(CURL*) = nullptr;
  curl_slist* (*SlistAppend)(curl_slist*, const char*) = nullptr;
  void (*SlistFreeAll)(curl_slist*) = nullptr;
  bool Loaded = false;
};

template <typename T>
bool Resolve(void* library, const char* name, T& target) {
  target = reinterpret_cast<T>(dlsym(library, name));
  return target != nullptr;
}

// A failed load is final as well: call_once does not run again, so later calls see Loaded still
// false. The library is never closed, because the table keeps pointers into it.
const TCurlApi& Curl() {
  static TCurlApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = nullptr;
    for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"})
      if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!library) return;
    // The chain stops at the first missing symbol and can leave the table half filled, so callers
    // must test Loaded, not single pointers.
    const bool ok = Resolve(library, "curl_global_init", api.GlobalInit) &&
                    Resolve(library, "curl_easy_init", api.EasyInit) &&
                    Resolve(library, "curl_easy_setopt", api.EasySetopt) &&
                    Resolve(library, "curl_easy_perform", api.EasyPerform) &&
                    Resolve(library, "curl_easy_getinfo", api.EasyGetinfo) &&
                    Resolve(library, "curl_easy_cleanup", api.EasyCleanup) &&
                    Resolve(library, "curl_slist_append", api.SlistAppend) &&
                    Resolve(library, "curl_slist_free_all", api.SlistFreeAll);
    api.Loaded = ok && api.GlobalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return api;
}

struct TSinkContext {
  const std::function<bool(const uint8_t*, size_t)>* Sink;
  size_t BlockSize;
};

// Any return value other than `total` makes libcurl abort the transfer. With BlockSize 4096, a
// 10000-byte delivery reaches the sink as 4096, 4096 and 1808 bytes.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<TSinkContext*>(user);
  const size_t total = size * count;
  for (size_t done = 0; done < total;) {
    const size_t block = std::min(context->BlockSize, total - done);
    if (!(*context->Sink)(reinterpret_cast<const uint8_t*>(data) + done, block)) return 0;
    done += block;
  }
  return total;
}

}  // namespace

bool HttpAvailable() { return Curl().Loaded; }

THttpResult HttpGet(const THttpRequest& request, size_t blockSize,
                    const std::function<bool(const uint8_t*, size_t)>& sink) {
  const TCurlApi& api = Curl();
  if (!api.Loaded) return THttpResult::Unavailable;
  CURL* handle = api.EasyInit();
  if (!handle) return THttpResult::Unavailable;
  const std::string url =
      "http://" + request.Host + ":" + std::to_string(request.Port) + request.Path;
  // Always ask the origin again and keep nothing in a cache.
  curl_slist* headers = api.SlistAppend(nullptr, "Cache-Control: no-cache");
  headers = api.SlistAppend(headers, "Pragma: no-cache");
  // At least 1, since a block size of 0 would keep WriteBody's loop from ever advancing.
  TSinkContext context{&sink, std::max<size_t>(1, blockSize)};
  api.EasySetopt(handle, CURLOPT_URL, url.c_str());
  api.EasySetopt(handle, CURLOPT_PROTOCOLS_STR, "http");
  api.EasySetopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  api.EasySetopt(handle, CURLOPT_USERAGENT, request.Agent.c_str());
  api.EasySetopt(handle, CURLOPT_HTTPHEADER, headers);
  // Only a hint for libcurl's receive buffer; WriteBody enforces the limit.
  api.EasySetopt(handle, CURLOPT_BUFFERSIZE, long(blockSize));
  // Keeps libcurl from using signals for timeouts, which matters in a program with several
  // threads.
  api.EasySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Seconds, for the connection phase only; the download itself has no time limit here.
  api.EasySetopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
  api.EasySetopt(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
  api.EasySetopt(handle, CURLOPT_WRITEDATA, &context);
  if (request.ProxyAddress.empty()) {
    api.EasySetopt(handle, CURLOPT_PROXY, "");  // not even from the environment
  } else {
    api.EasySetopt(handle, CURLOPT_PROXY, request.ProxyAddress.c_str());
    api.EasySetopt(handle, CURLOPT_PROXYUSERNAME, request.ProxyUser.c_str());
    api.EasySetopt(handle, CURLOPT_PROXYPASSWORD, request.ProxyPassword.c_str());
  }
  const CURLcode code = api.EasyPerform(handle);
  long status = 0;
  // Must be read before the handle is freed; stays 0 when no response arrived.
  api.EasyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  api.EasyCleanup(handle);
  // libcurl does not copy the header list, so it has to outlive the transfer.
  api.SlistFreeAll(headers);
  switch (code) {
    case CURLE_OK:
      // An error page is not the picture that was asked for.
      return status >= 400 ? THttpResult::TransferFailed : THttpResult::Ok;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      return THttpResult::ConnectFailed;
    // A sink that returned false ends up here too.
    default:
      return THttpResult::TransferFailed;
  }
}

}  // namespace velmora
