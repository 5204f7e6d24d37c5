// Internal plumbing between libjpeg and the engine: the error manager, the stream source
// and destination managers and the guard that turns the library's fatal errors into a
// false return.
//
// libjpeg is C: a fatal error leaves through longjmp. Every library call is made inside
// JpegTry, from code that keeps no object with a destructor alive across the call, so the
// jump never skips a destructor.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "imageio/ieprogress.h"
#include "imageio/iestream.h"

namespace velmora::jpegglue {

inline constexpr int kStreamBlock = 65536;
// Largest expansion of coded bytes into raster bytes we accept for a header: far beyond
// any real photograph, small enough that a tiny file cannot declare gigabytes.
inline constexpr int64_t kMaxJpegExpansion = int64_t(1) << 14;
// Working memory the library may take (progressive coefficient buffers).
inline constexpr long kMaxLibraryMemory = 3L << 30;

struct ErrorState {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 16];  // the table text with "?" for the values
  char reason[JMSG_LENGTH_MAX + 16];   // the library's own text with its values, lower case
  int warnings;
  int lastWarningCode;
};

// Fills pub from jpeg_std_error and replaces the exit, message and output hooks.
jpeg_error_mgr* InitErrors(ErrorState& state);

// The library's text for a code with "?" in place of every number or string it would
// print; "Corrupted" for codes outside the table.
std::string MessageText(const jpeg_error_mgr& err, int code);
void FormatMessageText(const jpeg_error_mgr& err, int code, char* out, size_t size);

// Runs fn(context); false when the library raised a fatal error in it (the message is
// then in state.message).
bool Try(ErrorState& state, void (*fn)(void*), void* context);

struct StreamSource {
  jpeg_source_mgr pub;
  TIEStream* stream;
  TIEProgressRecord* progress;  // may be null
  JOCTET* buffer;
  bool startOfFile;
};

// Attaches (or re-points) the source to a stream; the block buffer comes from the
// library's permanent pool.
void AttachSource(j_decompress_ptr cinfo, StreamSource& source, TIEStream& stream,
                  TIEProgressRecord* progress);

struct StreamDestination {
  jpeg_destination_mgr pub;
  TIEStream* stream;
  TIEProgressRecord* progress;  // may be null
  JOCTET* buffer;
  bool failed;  // a short write happened
};

void AttachDestination(j_compress_ptr cinfo, StreamDestination& destination, TIEStream& stream,
                       TIEProgressRecord* progress);

}  // namespace velmora::jpegglue
