#include "platform/metafile_renderer.h"

#include <mutex>

namespace velmora {

namespace {
std::mutex gRendererLock;
std::shared_ptr<TMetafileRenderer> gRenderer;
}  // namespace

void RegisterMetafileRenderer(std::shared_ptr<TMetafileRenderer> renderer) {
  std::lock_guard<std::mutex> lock(gRendererLock);
  gRenderer = std::move(renderer);
}

std::shared_ptr<TMetafileRenderer> RegisteredMetafileRenderer() {
  std::lock_guard<std::mutex> lock(gRendererLock);
  return gRenderer;
}

}  // namespace velmora
