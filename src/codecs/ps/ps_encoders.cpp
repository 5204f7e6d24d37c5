/*
 * Both coders walk their input once and append to the output, so a caller that reuses a buffer for
 * a separate block clears it first. Each call writes its own end marker, even for empty input,
 * which makes the result of one call a complete block.
 */
#include "codecs/ps/ps_encoders.h"

namespace velmora {

void EncodeRunLength(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  constexpr size_t kMaxPiece = 128;
  size_t i = 0;
  while (i < size) {
    size_t run = 1;
    while (i + run < size && run < kMaxPiece && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    // Literal: neighbours differ; it ends with the first byte of the next equal pair.
    size_t j = i, n = 0;
    // A B B B gives the literal 1 A B and then the run 255 B: the first B is taken before the pair
    // is seen.
    while (j < size && n < kMaxPiece) {
      ++n;
      const bool pairFollows = j + 1 < size && data[j] == data[j + 1];
      ++j;
      if (pairFollows) break;
    }
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), data + i, data + i + n);
    i += n;
  }
  out.push_back(128);
}

int64_t EncodeAscii85(const uint8_t* data, size_t size, std::string& out) {
  int64_t groupChars = 0;
  int lineChars = 0;
  for (size_t i = 0; i < size; i += 4) {
    const size_t n = size - i < 4 ? size - i : 4;
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) value = (value << 8) | (k < n ? data[i + k] : 0);
    if (n == 4 && value == 0) {
      out.push_back('z');
      ++groupChars;
      ++lineChars;
    } else {
      char digits[5];
      for (int k = 4; k >= 0; --k) {
        digits[k] = char(value % 85 + 33);
        value /= 85;
      }
      // A lone last byte 0xFF is padded to 0xFF000000 and keeps two of its five digits, "rr".
      out.append(digits, n + 1);
      groupChars += int64_t(n + 1);
      lineChars += int(n + 1);
    }
    if (lineChars > 74) {
      out.append("\r\n");
      lineChars = 0;
    }
  }
  out.append("~>\r\n");
  return groupChars;
}

}  // namespace velmora
