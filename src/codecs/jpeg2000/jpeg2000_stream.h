// OpenJPEG streams over a TIEStream, from its position at creation, and quiet handlers.
#pragma once

#include <openjpeg.h>

#include "imageio/ieprogress.h"
#include "imageio/iestream.h"

namespace velmora::j2kglue {

struct StreamContext {
  TIEStream* stream;
  int64_t origin;  // the stream position the library's offset 0 stands for
  TIEProgressRecord* progress;
  bool shortWrite;
};

// Null when OpenJPEG could not create the stream. The context must outlive it.
opj_stream_t* CreateStream(StreamContext& context, bool input);

// Error, warning and information messages are dropped; the first error text is kept
// (lower case, without its line break).
struct Messages {
  char firstError[256];
  bool hadError;

  const char* Or(const char* fallback) const { return hadError && firstError[0] ? firstError : fallback; }
};
void QuietCodec(opj_codec_t* codec, Messages& messages);

}  // namespace velmora::j2kglue
