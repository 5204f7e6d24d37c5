/*
 * Opens LibRaw on the first call and hands out one shared table of its entry points. Concurrent
 * first callers wait in call_once. On failure Loaded stays false and Missing keeps the first
 * reason, so test Loaded before using a pointer.
 */
#include "codecs/raw/raw_library.h"

#include <dlfcn.h>

#include <mutex>

#include "codecs/libinput/library_input.h"

namespace velmora::rawglue {

namespace {
#define VELMORA_TEXT(x) #x
// The extra macro level lets LIBRAW_SHLIB_CURRENT expand to its number before # turns it into
// text.
#define VELMORA_SONAME(n) "libraw.so." VELMORA_TEXT(n)
}  // namespace

const TRawApi& RawApi() {
  static TRawApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* soname = VELMORA_SONAME(LIBRAW_SHLIB_CURRENT);
    void* library = LibraryDisabled("raw") ? nullptr : dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      api.Missing = std::string(soname) + " is not installed";
      return;
    }
    bool ok = true;
#define VELMORA_RAW_RESOLVE(member, symbol)                                       \
  api.member = reinterpret_cast<decltype(api.member)>(dlsym(library, #symbol));   \
  if (!api.member && ok) {                                                        \
    api.Missing = "LibRaw has no " #symbol;                                       \
    ok = false;                                                                   \
  }
    VELMORA_RAW_FUNCTIONS(VELMORA_RAW_RESOLVE)
#undef VELMORA_RAW_RESOLVE
    api.Loaded = ok;
  });
  return api;
}

}  // namespace velmora::rawglue
