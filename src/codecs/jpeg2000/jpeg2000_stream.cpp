/*
 * Lets OpenJPEG read and write through a TIEStream and collects the library's messages.
 * CreateStream passes the StreamContext as user data, and the read, write, skip and seek callbacks
 * get it back to reach the stream. QuietCodec hands over a Messages record in the same way, and
 * that record ends up holding the first error text.
 */
#include "codecs/jpeg2000/jpeg2000_stream.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace velmora::j2kglue {

namespace {

constexpr OPJ_SIZE_T kChunk = 1 << 16;

OPJ_SIZE_T ReadFn(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* c = static_cast<StreamContext*>(user);
  int64_t got = 0;
  try {
    got = c->stream->Read(buffer, int64_t(count));
  } catch (...) {
    got = 0;
  }
  // OpenJPEG expects an all-ones count at the end of the data, so zero bytes, a negative result
  // and an exception all end up here. The exception is caught because it must not unwind through C
  // code.
  return got > 0 ? OPJ_SIZE_T(got) : OPJ_SIZE_T(-1);
}

OPJ_SIZE_T WriteFn(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* c = static_cast<StreamContext*>(user);
  int64_t written = 0;
  try {
    written = c->stream->Write(buffer, int64_t(count));
  } catch (...) {
    written = 0;
  }
  // A partial write counts as failure: 60 of 100 bytes sets shortWrite and aborts.
  if (written != int64_t(count)) {
    c->shortWrite = true;
    if (c->progress)
      c->progress->Abort("the stream took %lld of %zu bytes", static_cast<long long>(written > 0 ? written : 0),
                         size_t(count));
    return OPJ_SIZE_T(-1);
  }
  return count;
}

OPJ_OFF_T SkipFn(OPJ_OFF_T count, void* user) {
  auto* c = static_cast<StreamContext*>(user);
  const int64_t before = c->stream->Position();
  const int64_t after = c->stream->Seek(count, TSeekOrigin::Current);
  return OPJ_OFF_T(after - before);
}

OPJ_BOOL SeekFn(OPJ_OFF_T offset, void* user) {
  auto* c = static_cast<StreamContext*>(user);
  if (offset < 0) return OPJ_FALSE;
  // Library offsets count from origin: with origin 100, offset 20 seeks to 120.
  return c->stream->Seek(c->origin + offset, TSeekOrigin::Begin) == c->origin + offset ? OPJ_TRUE : OPJ_FALSE;
}

void Ignore(const char*, void*) {}

void KeepFirstError(const char* message, void* user) {
  auto* m = static_cast<Messages*>(user);
  if (m->hadError) return;
  m->hadError = true;
  std::snprintf(m->firstError, sizeof(m->firstError), "%s", message ? message : "");
  // OpenJPEG ends its texts with a line break, some with a full stop, and starts them in
  // capitals; "A marker ID ..." becomes "a marker ID ...", "JP2H box ..." stays.
  char* text = m->firstError;
  size_t n = std::strlen(text);
  while (n > 0 && (std::isspace(static_cast<unsigned char>(text[n - 1])) || text[n - 1] == '.')) text[--n] = 0;
  // An acronym is recognised by its second capital. Empty text passes through unchanged, since its
  // terminator is not a capital.
  if (std::isupper(static_cast<unsigned char>(text[0])) && !std::isupper(static_cast<unsigned char>(text[1])))
    text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
}

}  // namespace

opj_stream_t* CreateStream(StreamContext& context, bool input) {
  context.origin = context.stream->Position();
  opj_stream_t* s = opj_stream_create(kChunk, input ? OPJ_TRUE : OPJ_FALSE);
  if (!s) return nullptr;
  opj_stream_set_user_data(s, &context, nullptr);
  if (input) {
    // A 1000-byte stream positioned at 100 gives 900. A negative difference becomes 0, as the
    // unsigned cast would turn it into a huge length.
    const int64_t length = context.stream->Size() - context.origin;
    opj_stream_set_user_data_length(s, OPJ_UINT64(length > 0 ? length : 0));
    opj_stream_set_read_function(s, ReadFn);
  } else {
    opj_stream_set_write_function(s, WriteFn);
  }
  opj_stream_set_skip_function(s, SkipFn);
  opj_stream_set_seek_function(s, SeekFn);
  return s;
}

void QuietCodec(opj_codec_t* codec, Messages& messages) {
  opj_set_info_handler(codec, Ignore, nullptr);
  opj_set_warning_handler(codec, Ignore, nullptr);
  opj_set_error_handler(codec, KeepFirstError, &messages);
}

}  // namespace velmora::j2kglue
