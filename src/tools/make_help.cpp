// Build step: README.md -> the help page F1 opens (velmora-make-help README.md help.html).
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/help_page.h"

// Loads the whole input into memory, converts it with MarkdownToHtml and writes the page,
// returning 2 for a wrong argument count and 1 for a file error.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velmora-make-help README.md OUT.html\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << velmora::MarkdownToHtml(text.str(), "Velmora Picture Viewer Help");
  // Closing flushes buffered output, so the check below also catches late write errors.
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
