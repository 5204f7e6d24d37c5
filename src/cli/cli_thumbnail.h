// velmora-cli thumbnail: small upright PNG pictures of many files, made on several threads.
#pragma once

#include <string>

namespace velmora::cli {

// Options and files as given after the command name. Returns the exit status; a usage
// problem comes back as 2 with *problem set, for the caller's usage message.
int RunThumbnail(int argc, char** argv, std::string* problem);

}  // namespace velmora::cli
