/*
 * Lets libjpeg read and write engine streams in blocks of kStreamBlock bytes and brings its fatal
 * errors back to the caller as a plain false. InitErrors has to run before the library object is
 * created, and the Attach functions after it, because they take their buffer from that object's
 * pool. From then on the library drives the callbacks, which find their own state by casting the
 * library's manager pointer. Exceptions from a stream are caught inside the callbacks, so none
 * unwinds through the C frames of the library.
 */
#include "codecs/jpeg/jpeg_glue.h"

#include <cctype>
#include <algorithm>
#include <cstring>

namespace velmora::jpegglue {

namespace {

void ErrorExit(j_common_ptr cinfo) {
  // Valid because pub is the first member of ErrorState; the source and destination casts below
  // rely on the same layout.
  auto* state = reinterpret_cast<ErrorState*>(cinfo->err);
  FormatMessageText(state->pub, state->pub.msg_code, state->message, sizeof(state->message));
  (*state->pub.format_message)(cinfo, state->reason);
  // "Premature end..." reads as a reason in lower case; "JPEG parameter..." keeps its capitals.
  char* text = state->reason;
  if (std::isupper(static_cast<unsigned char>(text[0])) && !std::isupper(static_cast<unsigned char>(text[1])))
    text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
  for (size_t n = std::strlen(text); n > 0 && text[n - 1] == '.'; --n) text[n - 1] = 0;
  std::longjmp(state->jump, 1);  // nothing with a destructor lives in this frame
}

void EmitMessage(j_common_ptr cinfo, int level) {
  auto* state = reinterpret_cast<ErrorState*>(cinfo->err);
  // Warnings have level -1: the data is damaged but decoding goes on. This hook replaces the
  // library's own, so it also has to keep num_warnings counting.
  if (level >= 0) return;  // trace messages
  ++state->warnings;
  ++state->pub.num_warnings;
  state->lastWarningCode = state->pub.msg_code;
}

// The library's default prints to stderr; this one keeps it silent.
void OutputMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}

// Does not suspend: at the end of the stream, or when reading fails, it hands over a made-up
// end-of-image marker, so the decoder finishes with what it has. Only an empty first read is also
// reported to progress.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
  int64_t got = 0;
  try {
    got = src->stream->Read(src->buffer, kStreamBlock);
  } catch (...) {
    got = 0;
  }
  if (got <= 0) {
    if (src->startOfFile && src->progress) src->progress->Abort("no data after the start-of-image marker");
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = size_t(got);
  src->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
  if (count <= 0) return;
  // Skipping 70000 with 1000 buffered uses those, then a full block of 65536, then moves 3464 into
  // the next. Past the end each refill still brings two bytes, so the loop ends.
  while (count > long(src->pub.bytes_in_buffer)) {
    count -= long(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

bool WriteAll(StreamDestination* dest, size_t count) {
  int64_t written = 0;
  try {
    written = dest->stream->Write(dest->buffer, int64_t(count));
  } catch (...) {
    written = -1;
  }
  // A short write counts as failure just like an exception, whose -1 is reported as 0 bytes taken.
  if (written != int64_t(count)) {
    dest->failed = true;
    if (dest->progress)
      dest->progress->Abort("the stream took %lld of %zu bytes", static_cast<long long>(std::max<int64_t>(written, 0)),
                            count);
    return false;
  }
  return true;
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBlock;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  // Writes the whole block whatever free_in_buffer says, since the library need not have updated
  // it before this call. A failure is kept in dest->failed; TRUE lets the library carry on, while
  // FALSE would ask it to suspend.
  WriteAll(dest, kStreamBlock);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBlock;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  // Only the used part of the last block goes out: with 65000 bytes free, 536 are written.
  const size_t pending = kStreamBlock - dest->pub.free_in_buffer;
  if (pending > 0) WriteAll(dest, pending);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBlock;
}

}  // namespace

jpeg_error_mgr* InitErrors(ErrorState& state) {
  std::memset(&state, 0, sizeof(state));
  // Fills in every default hook, so the replacements have to follow it.
  jpeg_std_error(&state.pub);
  state.pub.error_exit = ErrorExit;
  state.pub.emit_message = EmitMessage;
  state.pub.output_message = OutputMessage;
  return &state.pub;
}

void FormatMessageText(const jpeg_error_mgr& err, int code, char* out, size_t size) {
  if (size == 0) return;
  const char* format = (code > 0 && code <= err.last_jpeg_message && err.jpeg_message_table)
                           ? err.jpeg_message_table[code]
                           : nullptr;
  if (!format) format = "Corrupted";
  size_t n = 0;
  auto put = [&](char c) {
    // Keeps one byte for the terminator; longer text is cut.
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    // "0x%02x" comes out as "0x?".
    ++p;  // flags, width, precision and length modifiers, then the conversion letter
    while (*p && std::strchr("-+ #0123456789.lhzjt", *p)) ++p;
    // A format that ends inside a conversion stops here; the loop's own step would otherwise run
    // past the terminator.
    if (!*p) break;
    put('?');
  }
  out[n] = 0;
}

std::string MessageText(const jpeg_error_mgr& err, int code) {
  char text[JMSG_LENGTH_MAX + 16];
  FormatMessageText(err, code, text, sizeof(text));
  return text;
}

bool Try(ErrorState& state, void (*fn)(void*), void* context) {
  // The jump is only valid while this frame is alive, which is why the work comes in as a function
  // instead of following a setjmp wrapper that has returned.
  if (setjmp(state.jump)) return false;
  fn(context);
  return true;
}

void AttachSource(j_decompress_ptr cinfo, StreamSource& source, TIEStream& stream,
                  TIEProgressRecord* progress) {
  // A null buffer marks the first attachment, so the struct must be zeroed beforehand. Later ones
  // reuse the block, which lives until the library object is destroyed.
  if (!source.buffer)
    source.buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kStreamBlock));
  source.stream = &stream;
  source.progress = progress;
  source.startOfFile = true;
  source.pub.init_source = InitSource;
  source.pub.fill_input_buffer = FillInputBuffer;
  source.pub.skip_input_data = SkipInputData;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = TermSource;
  // Forces a fill on the first read and drops whatever was left from an earlier stream.
  source.pub.bytes_in_buffer = 0;
  source.pub.next_input_byte = nullptr;
  cinfo->src = &source.pub;
}

void AttachDestination(j_compress_ptr cinfo, StreamDestination& destination, TIEStream& stream,
                       TIEProgressRecord* progress) {
  if (!destination.buffer)
    destination.buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kStreamBlock));
  destination.stream = &stream;
  destination.progress = progress;
  destination.failed = false;
  destination.pub.init_destination = InitDestination;
  destination.pub.empty_output_buffer = EmptyOutputBuffer;
  destination.pub.term_destination = TermDestination;
  cinfo->dest = &destination.pub;
}

}  // namespace velmora::jpegglue
