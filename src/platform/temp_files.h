// Temporary files of the picture store: unique names with a prefix in a folder that is
// created on demand.
#pragma once

#include <string>

namespace velmora {

// The folder for temporary pictures when none is configured:
// $XDG_CACHE_HOME/velmora, else ~/.cache/velmora; without either, $TMPDIR, else /tmp.
std::string DefaultTempFolder();

// Creates `folder` and any missing parents. Throws EIEException "Cannot Create
// Directory" when the name is empty or the folder cannot be made.
void EnsureTempFolder(const std::string& folder);

// Creates a new unique file "<folder>/<prefix>XXXXXX" (mkstemp) and returns its open
// descriptor with the name in *name; -1 when the file cannot be created.
int CreateUniqueTempFile(const std::string& folder, const std::string& prefix, std::string* name);

}  // namespace velmora
