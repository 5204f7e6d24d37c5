/*
 * Fills one process-wide table of libheif entry points through dlopen and dlsym, then hands it to
 * the reader and writer. A library that cannot be opened, lacks a symbol or fails to start leaves
 * Loaded false with the reason in Missing, and later calls do not try again. Callers test Loaded
 * before they use a member.
 */
#include "codecs/heif/heif_library.h"

#include <dlfcn.h>

#include <mutex>

#include "codecs/libinput/library_input.h"

namespace velmora::heifglue {

const THeifApi& HeifApi() {
  static THeifApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = LibraryDisabled("heif") ? nullptr : dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      api.Missing = "libheif.so.1 is not installed";
      return;
    }
    bool ok = true;
#define VELMORA_HEIF_RESOLVE(member, symbol)                                         \
  api.member = reinterpret_cast<decltype(api.member)>(dlsym(library, #symbol));      \
  if (!api.member && ok) {                                                           \
    api.Missing = "the HEIF library has no " #symbol;                                \
    ok = false;                                                                      \
  }
    // Of several missing symbols the first is reported, because ok guards Missing.
    VELMORA_HEIF_FUNCTIONS(VELMORA_HEIF_RESOLVE)
#undef VELMORA_HEIF_RESOLVE
    if (!ok) return;
    const heif_error error = api.Init(nullptr);
    if (error.code != heif_error_Ok) {
      api.Missing = std::string("the HEIF library does not start: ") + error.message;
      return;
    }
    api.Loaded = true;
  });
  return api;
}

}  // namespace velmora::heifglue
