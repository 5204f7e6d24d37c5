// Whole-file loads by name: the bytes are written under an extension of the format table
// and read with LoadFromFile, so the reader the name chooses meets content of any kind
// and, when it refuses it, the reader the content names takes over. The last byte picks
// the extension (every extension of every format, video files left out), so whole
// picture files replay nearly as they are, most of them under a name that lies.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "imageio/codec_api.h"
#include "imageio/pictureio.h"

namespace {

std::vector<std::string> Extensions() {
  std::vector<std::string> all;
  for (const velmora::TIEFormatRow* row : velmora::FormatRows()) {
    if (row->Kind == velmora::ieVideo) continue;  // opened by a video library, not by us
    std::stringstream list(row->Extensions + ";" + row->MoreExtensions);
    for (std::string ext; std::getline(list, ext, ';');) {
      if (ext.empty()) continue;
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      all.push_back(ext);
    }
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> kExtensions = Extensions();
  if (size < 1 || kExtensions.empty()) return 0;
  char pattern[] = "/tmp/velmora-namedfuzz.XXXXXX";
  if (!mkdtemp(pattern)) return 0;
  const std::string folder = pattern;
  const std::string file = folder + "/picture." + kExtensions[data[size - 1] % kExtensions.size()];
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return rmdir(folder.c_str()), 0;
  std::fwrite(data, 1, size - 1, out);
  std::fclose(out);
  velmora::TPictureIO io;
  try {
    io.LoadFromFile(file);
  } catch (const std::exception&) {
    // Codecs other than JPEG and PNG may raise on damaged data; that is a report, not a crash.
  }
  std::remove(file.c_str());
  rmdir(folder.c_str());
  return 0;
}
