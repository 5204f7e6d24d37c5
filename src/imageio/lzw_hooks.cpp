#include "imageio/lzw_hooks.h"

namespace velmora {

// Defined beside the codec table, which names the LZW coders.
TIELzwHooks BuiltinLzwHooks();

TIELzwHooks& DefaultLzwHooks() {
  static TIELzwHooks hooks = BuiltinLzwHooks();
  return hooks;
}

}  // namespace velmora
