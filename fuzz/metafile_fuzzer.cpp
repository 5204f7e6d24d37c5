// Metafile import: the bytes go to a temporary file that ImportMetafile renders. The last
// byte picks the size rule and the alpha pass; sizes stay small so a huge declared
// picture costs no more than a thin one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imageio/pictureio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  char name[] = "/tmp/velmora-metafile-fuzz-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  const size_t body = size - 1;
  const bool written = write(fd, data, body) == ssize_t(body);
  close(fd);
  if (written) {
    const uint8_t options = data[size - 1];
    velmora::TPictureIO io;
    io.Background = 0x00102030;
    const int side = 1 + (options >> 3);  // 1 .. 32
    const int width = (options & 1) ? side : -1;
    const int height = (options & 2) ? side : -1;
    io.ImportMetafile(name, width, (width < 0 && height < 0) ? side : height, (options & 4) != 0);
  }
  unlink(name);
  return 0;
}
