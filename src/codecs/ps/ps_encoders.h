// RunLength (PostScript RunLengthDecode) and ASCII85 encoders, shared by the PostScript
// and PDF writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Appends the RunLength coding of `data` and the end-of-data byte 128 to `out`.
// Runs of 2..128 equal bytes are written as 257 - n and the byte; literals of up to 128
// bytes as n - 1 and the bytes.
void EncodeRunLength(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// Appends the ASCII85 coding of `data` to `out`: groups of four bytes as five characters
// ("z" for a full zero group, n + 1 characters for a last group of n bytes), a CR LF once
// more than 74 characters stand on a line, then "~>" CR LF. Returns the number of group
// characters written (without line breaks and the end marker).
int64_t EncodeAscii85(const uint8_t* data, size_t size, std::string& out);

}  // namespace velmora
