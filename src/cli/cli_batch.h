// `velmora-cli batch`: many files into one folder and one format, on several workers.
#pragma once

namespace velmora::cli {

// argv without the program and command names.
int RunBatch(int argc, char** argv);
// The command's help text.
extern const char kBatchHelp[];

}  // namespace velmora::cli
