// Whether this process may use a folder: write into it, or create it.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace platform::fs {

// None when this process may write into the folder `path` (and search it),
// or, when it is missing, create it (its nearest existing parent is a
// folder this process may write). Else why not, naming the folder.
Error FolderUsable(const std::string& path);

// Whether this process may create entries in the existing folder `parent`.
bool MayCreateIn(const std::string& parent);

}  // namespace platform::fs
