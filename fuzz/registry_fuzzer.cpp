// Hive text parser on arbitrary bytes. Whatever parses must be written out and read back
// to the same keys and values, and writing that again must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"

using namespace velmora;

namespace {

bool SameKeys(const std::vector<TRegKey>& a, const std::vector<TRegKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].name != b[k].name || a[k].values.size() != b[k].values.size()) return false;
    for (size_t v = 0; v < a[k].values.size(); ++v) {
      const TRegValue& x = a[k].values[v];
      const TRegValue& y = b[k].values[v];
      if (x.name != y.name || x.kind != y.kind || x.dword != y.dword || x.text != y.text) return false;
    }
  }
  return true;
}

std::string Write(const std::vector<TRegKey>& keys) {
  TRegistryHive hive("", TRegRoot::CurrentUser, true);
  for (const TRegKey& key : keys) hive.CreateKey(key.name).values = key.values;
  return hive.Serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TRegKey> keys;
  std::string error;
  if (!TRegistryHive::Parse(text, TRegRoot::CurrentUser, &keys, &error)) return 0;
  const std::string written = Write(keys);
  std::vector<TRegKey> again;
  if (!TRegistryHive::Parse(written, TRegRoot::CurrentUser, &again, &error)) std::abort();
  if (!SameKeys(keys, again)) std::abort();
  if (Write(again) != written) std::abort();
  return 0;
}
