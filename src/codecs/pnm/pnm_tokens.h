// Buffered byte source and header tokens shared by the PNM reader and header test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageio/iestream.h"

namespace velmora::pnm {

// Reads the stream in blocks; Offset() is the logical position, so the stream can be
// set back to the first byte not consumed.
class ByteSource {
 public:
  // limit: bytes it hands out at most (the header test looks no further); -1 for all.
  explicit ByteSource(TIEStream& stream, int64_t limit = -1);
  // Next byte, or -1 at the end of the stream.
  int Next() {
    if (pos_ == len_ && !Fill()) return -1;
    return buf_[pos_++];
  }
  int64_t Offset() const { return base_ + int64_t(pos_); }
  // Puts the stream at Offset() so raw data can be read from it directly.
  void SyncStream();

 private:
  bool Fill();
  TIEStream& stream_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, len_ = 0;
  int64_t base_ = 0;  // stream offset of buf_[0]
  int64_t left_;      // bytes still allowed; -1 without a limit
};

struct Token {
  enum Kind { End, Comment, Word } kind = End;
  std::string text;  // comment text without its "#", trimmed; or the word
  // A word ended by "#" (no space before the comment): that comment, which is consumed
  // with the word so its text cannot turn into header numbers.
  bool hasTrailingComment = false;
  std::string trailingComment;
};

// Skips to the next letter, digit or "#". A comment runs to the end of its line; a word
// is a run of letters and digits, and the byte that ends it is consumed. A word longer
// than any valid one is cut there (it can only be garbage), so a long run of letters is
// never scanned to its end.
Token ReadPnmToken(ByteSource& source);

// The word as a non-negative number; -1 when it is not one (or does not fit an int).
int64_t ParsePnmNumber(const std::string& word);

}  // namespace velmora::pnm
