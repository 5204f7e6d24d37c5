// The Exec key of a desktop entry on arbitrary bytes: the text up to the first NUL is the
// key, the NUL-separated rest are the files. Quoting each argument and splitting again
// gives the same arguments; a key without field codes gets the files appended exactly as
// they are; expanding never yields an empty program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shell_formats.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = input.find('\0', start);
    parts.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const TExecEntry entry{parts.front(), "Name", "icon", "/apps/x.desktop"};
  const std::vector<std::string> files(parts.begin() + 1, parts.end());

  const auto tokens = SplitExec(entry.exec);
  const auto args = ExpandExec(entry, files);
  if (args.has_value() && !tokens.has_value()) std::abort();
  if (args && (args->empty() || args->front().empty())) std::abort();
  if (!tokens) return 0;

  std::string requoted;
  for (const TExecToken& t : *tokens) requoted += QuoteExecArgument(t.text) + " ";
  const auto again = SplitExec(requoted);
  if (!again || again->size() != tokens->size()) std::abort();
  for (size_t i = 0; i < tokens->size(); ++i)
    if ((*again)[i].text != (*tokens)[i].text) std::abort();

  if (entry.exec.find('%') == std::string::npos && args) {
    if (args->size() != tokens->size() + files.size()) std::abort();
    for (size_t i = 0; i < files.size(); ++i)
      if ((*args)[tokens->size() + i] != files[i]) std::abort();
  }
  (void)ExecTakesManyFiles(*tokens);
  return 0;
}
