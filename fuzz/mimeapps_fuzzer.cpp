// mimeapps.list edits on arbitrary bytes: the first byte picks the MIME type of one of the
// association rows, the rest is the file. Making us the default twice, or taking us out
// twice, must change nothing the second time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/associations.h"
#include "platform/desktop_entry.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string type = kAssociations[data[0] % kAssociationCount].MimeType;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string with = MimeAppsWithDefault(text, type);
  if (MimeAppsWithDefault(with, type) != with) std::abort();
  const std::string without = MimeAppsWithoutDefault(with, type);
  if (MimeAppsWithoutDefault(without, type) != without) std::abort();
  if (MimeAppsWithoutDefault(text, type).size() > text.size()) std::abort();
  return 0;
}
