// Standard input and output as picture files. What comes in is kept in a temporary file
// and read as a file whose format its content tells; what goes out is written to a
// temporary file and then copied to standard output, so the bytes are exactly those a
// file of that name would hold.
#pragma once

#include <string>

namespace velmora::cli {

// A file in the temporary folder, removed with this object.
class TScratchFile {
 public:
  // `suffix` (".bmp") gives the writer its format; the name is unique.
  explicit TScratchFile(const std::string& suffix);
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;
  bool Made() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string name_;
  std::string problem_;
};

// Copies all of standard input into `file`. False with *problem when it could not.
bool SpoolStandardInput(const TScratchFile& file, std::string* problem);
// Copies `file` to standard output. False with *problem when it could not.
bool CopyToStandardOutput(const TScratchFile& file, std::string* problem);

}  // namespace velmora::cli
