/*
 * Connects libpng's callbacks to the stream and progress classes. A library or read error is
 * stored as text in ErrorState and jumps back to Try, which returns false; a failed write is only
 * flagged, and the library carries on.
 */
#include "codecs/png/png_glue.h"

#include <cctype>
#include <cstring>

namespace velmora::pngglue {

void ErrorFn(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof(state->message), "%s", message && *message ? message : "libpng error");
  // "Not a PNG file" reads as a reason in lower case; "IDAT: ..." keeps its capitals.
  char* m = state->message;
  if (std::isupper(static_cast<unsigned char>(m[0])) && !std::isupper(static_cast<unsigned char>(m[1])))
    m[0] = char(std::tolower(static_cast<unsigned char>(m[0])));
  for (size_t n = std::strlen(m); n > 0 && m[n - 1] == '.'; --n) m[n - 1] = 0;
  // libpng requires that its error handler never returns.
  std::longjmp(state->jump, 1);
}

void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<StreamIo*>(png_get_io_ptr(png));
  size_t done = 0;
  try {
    while (done < length) {  // streams may hand out less than asked
      const int64_t got = io->stream->Read(data + done, int64_t(length - done));
      if (got <= 0) break;
      done += size_t(got);
    }
  } catch (...) {
    // An exception must not unwind through libpng's C frames, so it counts as nothing read. The
    // error is raised after the handler, since jumping out of a catch block would skip its
    // cleanup.
    done = 0;
  }
  if (done != length) {  // nothing to destroy here
    char text[96];
    std::snprintf(text, sizeof text, "file ends early: %zu of %zu bytes read", done, length);
    png_error(png, text);
  }
}

void WriteFn(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<StreamIo*>(png_get_io_ptr(png));
  // After one failure later output is dropped, so Abort reports only the first.
  if (io->shortWrite) return;
  int64_t written = 0;
  try {
    written = io->stream->Write(data, int64_t(length));
  } catch (...) {
    written = -1;
  }
  if (written != int64_t(length)) {
    io->shortWrite = true;
    if (io->progress)
      io->progress->Abort("the stream took %lld of %zu bytes", static_cast<long long>(written > 0 ? written : 0),
                          length);
  }
}

void FlushFn(png_structp) {}

bool Try(ErrorState& state, void (*fn)(void*), void* context) {
  // The jump target is valid only while this frame is active, so library calls that can fail
  // belong inside fn.
  if (setjmp(state.jump)) return false;
  fn(context);
  return true;
}

}  // namespace velmora::pngglue
