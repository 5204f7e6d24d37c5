/*
 * Loads libjxl and its thread library at run time and fills one shared table of function pointers.
 * JxlApi does the loading on its first call and returns the same table afterwards, with Loaded
 * telling whether it is usable and Missing why not. TJxlRunner takes its pool functions from that
 * table.
 */
#include "codecs/jxl/jxl_library.h"

#include <dlfcn.h>
#include <jxl/version.h>

#include <mutex>

#include "codecs/libinput/library_input.h"

namespace velmora::jxlglue {

namespace {

#define VELMORA_TEXT(x) #x
// The extra macro level expands the version macros before # turns them into text; versions 0 and
// 10 give "libjxl.so.0.10".
#define VELMORA_SONAME(base, major, minor) base ".so." VELMORA_TEXT(major) "." VELMORA_TEXT(minor)

}  // namespace

const TJxlApi& JxlApi() {
  static TJxlApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* main = VELMORA_SONAME("libjxl", JPEGXL_MAJOR_VERSION, JPEGXL_MINOR_VERSION);
    const char* threads = VELMORA_SONAME("libjxl_threads", JPEGXL_MAJOR_VERSION, JPEGXL_MINOR_VERSION);
    void* library = LibraryDisabled("jxl") ? nullptr : dlopen(main, RTLD_NOW | RTLD_LOCAL);
    void* pool = library ? dlopen(threads, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!library || !pool) {
      api.Missing = std::string(library ? threads : main) + " is not installed";
      return;
    }
    bool ok = true;
// Missing keeps the first absent symbol; later lookups still run but do not overwrite it.
#define VELMORA_JXL_RESOLVE_IN(lib, member, symbol)                              \
  api.member = reinterpret_cast<decltype(api.member)>(dlsym(lib, #symbol));      \
  if (!api.member && ok) {                                                       \
    api.Missing = "the JPEG XL library has no " #symbol;                         \
    ok = false;                                                                  \
  }
#define VELMORA_JXL_RESOLVE(member, symbol) VELMORA_JXL_RESOLVE_IN(library, member, symbol)
#define VELMORA_JXL_RESOLVE_POOL(member, symbol) VELMORA_JXL_RESOLVE_IN(pool, member, symbol)
    VELMORA_JXL_FUNCTIONS(VELMORA_JXL_RESOLVE)
    VELMORA_JXL_THREAD_FUNCTIONS(VELMORA_JXL_RESOLVE_POOL)
#undef VELMORA_JXL_RESOLVE_POOL
#undef VELMORA_JXL_RESOLVE
#undef VELMORA_JXL_RESOLVE_IN
    api.Loaded = ok;
  });
  return api;
}

TJxlRunner::TJxlRunner(uint64_t width, uint64_t height) {
  const TJxlApi& api = JxlApi();
  // Without the library runner_ stays null, and the destructor then has nothing to free.
  if (!api.Loaded) return;
  runner_ = api.RunnerCreate(nullptr);
  if (runner_) api.RunnerSetThreads(runner_, api.RunnerSuggestThreads(width, height));
}

TJxlRunner::~TJxlRunner() {
  if (runner_) JxlApi().RunnerDestroy(runner_);
}

}  // namespace velmora::jxlglue
