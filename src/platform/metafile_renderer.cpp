#include "platform/metafile_renderer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace velmora {

namespace {

std::mutex gRendererLock;
std::shared_ptr<TMetafileRenderer> gRenderer;

// The toolkit renderer module beside the running program (a build tree), else in
// lib/velmora next to the program's bin folder (an installed tree); or none.
std::shared_ptr<TMetafileRenderer> LoadRendererModule() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return nullptr;
  std::string folder(path, size_t(n));
  folder.resize(folder.find_last_of('/') + 1);
  void* module = nullptr;
  for (const char* place : {"", "../lib/velmora/"}) {
    module = dlopen((folder + place + "libvelmora_metafile_qt.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
  }
  if (!module) return nullptr;
  using TCreate = TMetafileRenderer* (*)();
  auto create = reinterpret_cast<TCreate>(dlsym(module, "VelmoraCreateMetafileRenderer"));
  return create ? std::shared_ptr<TMetafileRenderer>(create()) : nullptr;
}

}  // namespace

void RegisterMetafileRenderer(std::shared_ptr<TMetafileRenderer> renderer) {
  std::lock_guard<std::mutex> lock(gRendererLock);
  gRenderer = std::move(renderer);
}

std::shared_ptr<TMetafileRenderer> RegisteredMetafileRenderer() {
  std::lock_guard<std::mutex> lock(gRendererLock);
  static bool moduleTried = false;
  if (!gRenderer && !moduleTried) {
    moduleTried = true;
    gRenderer = LoadRendererModule();
  }
  return gRenderer;
}

}  // namespace velmora
