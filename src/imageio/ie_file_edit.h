// Editing a file in place without risking it: the edit works on a copy in the same folder,
// which replaces the original by a rename only once it is complete.
#pragma once

#include <functional>
#include <string>

#include "imageio/iestream.h"

namespace velmora {

enum class TMissingFile { Refuse, StartEmpty };

// Copies fileName to a temporary file beside it and runs `edit` on that copy (positioned
// at 0, read and written). When edit returns true and every byte reached the disk, the
// copy takes the original's permissions and is renamed over it; otherwise the copy is
// removed and the original stays as it was. A missing file raises EFOpenError, unless
// `missing` is StartEmpty (the copy then starts empty). Returns false with *reason set
// when the edit could not be saved; false without a reason when edit returned false.
// Exceptions from edit propagate after the copy is removed.
bool EditFileThroughCopy(const std::string& fileName, TMissingFile missing,
                         const std::function<bool(TIEStream& copy)>& edit, std::string* reason);

}  // namespace velmora
