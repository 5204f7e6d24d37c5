/*
 * Cuts a PNM header into words and comments, reading through a block buffer. ReadPnmToken pulls
 * bytes with ByteSource::Next, which calls Fill when the buffer runs out; ParsePnmNumber turns a
 * word into a number. The stream runs ahead of the bytes handed out, so SyncStream has to come
 * before raw data is read from the stream directly.
 */
#include "codecs/pnm/pnm_tokens.h"

#include "codecs/pnm/pnm_format.h"

namespace velmora::pnm {
namespace {

constexpr size_t kBlockSize = 64 * 1024;

bool IsWordChar(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Leading and trailing control characters and spaces go, as in a trimmed text line.
std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && uint8_t(text[first]) <= ' ') ++first;
  while (last > first && uint8_t(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

// The comment after its "#": up to a line feed or carriage return, which is consumed.
std::string RestOfLine(ByteSource& source) {
  std::string text;
  // Bytes past the length cap are read but dropped, so the source still ends up behind the line.
  // After CR LF the LF stays unread, and ReadPnmToken skips it.
  for (int c = source.Next(); c >= 0 && c != '\n' && c != '\r'; c = source.Next())
    if (text.size() < size_t(kMaxTokenLength)) text.push_back(char(c));
  return Trimmed(text);
}

}  // namespace

ByteSource::ByteSource(TIEStream& stream, int64_t limit)
    : stream_(stream), base_(stream.Position()), left_(limit) {}

bool ByteSource::Fill() {
  // Moving base_ past the used block before pos_ is cleared keeps Offset() right, also at the end
  // of the stream.
  base_ += int64_t(len_);
  pos_ = len_ = 0;
  if (left_ == 0) return false;
  if (buf_.empty()) buf_.resize(kBlockSize);
  int64_t want = int64_t(buf_.size());
  if (left_ > 0 && left_ < want) want = left_;
  const int64_t got = stream_.Read(buf_.data(), want);
  len_ = got > 0 ? size_t(got) : 0;
  if (left_ > 0) left_ -= int64_t(len_);
  return len_ > 0;
}

void ByteSource::SyncStream() {
  const int64_t offset = Offset();
  stream_.SetPosition(offset);
  base_ = offset;
  pos_ = len_ = 0;
}

Token ReadPnmToken(ByteSource& source) {
  Token token;
  int c = source.Next();
  while (c >= 0 && c != '#' && !IsWordChar(c)) c = source.Next();
  if (c < 0) return token;
  if (c == '#') {
    token.kind = Token::Comment;
    token.text = RestOfLine(source);
    return token;
  }
  token.kind = Token::Word;
  for (; c >= 0 && IsWordChar(c); c = source.Next()) {
    token.text.push_back(char(c));
    // The next byte is not taken yet, so the rest of an overlong word comes back as the next
    // token.
    if (token.text.size() == size_t(kMaxTokenLength)) return token;
  }
  if (c == '#') {
    token.hasTrailingComment = true;
    token.trailingComment = RestOfLine(source);
  }
  return token;
}

int64_t ParsePnmNumber(const std::string& word) {
  // Ten digits cannot overflow the 64-bit sum; 2147483647 passes, 2147483648 gives -1.
  if (word.empty() || word.size() > 10) return -1;
  int64_t value = 0;
  for (char ch : word) {
    if (ch < '0' || ch > '9') return -1;
    value = value * 10 + (ch - '0');
  }
  return value <= INT32_MAX ? value : -1;
}

}  // namespace velmora::pnm
